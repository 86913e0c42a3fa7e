#pragma once
// The one-source family: the bases of every operation with one source and one destination.
#include <functional>

#include "operations/operation.h"

class OZO_ImgOpd;

// One source, one destination.
class OZO_unitOp : public OZO_Oper {
public:
    explicit OZO_unitOp(int code) : OZO_Oper(code) {}
    int ReadRecord(const RecordView& record) override { return ReadSourcesRecord(record, 1); }
    bool TakeRecordOf(const OZO_Oper& read) override { return TakeSourcesRecordOf(read); }
    void WriteRecord() override { WriteSourcesRecord(1); }
    void BuildLinks() override { BuildSourceLinks({0}); }
    void CreateDestinations() override {}
    int Execute() override { return 0; }
    // Destination 1 named from source 1's name, the operation's first letter and its own id.
    void NameDestination();
};

class OZO_iunitOp : public OZO_unitOp {
public:
    using OZO_unitOp::OZO_unitOp;

protected:
    // A new image like source 1 with the recorded id and frame, named; throws 700 without a
    // source and 900 when it is no image.
    void CreateStandardDestination();
    // Links, naming, the engine call on destination 1 with source 1, display refresh; 700 or 900
    // when either is not an image operand with an image. A status thrown by the engine is returned.
    int RunStandard(int (*call)(OZO_ImgOpd& destination, OZO_ImgOpd& source));
    // RunStandard without the display refresh, for operations that refresh in their own way.
    int RunOnImages(const std::function<int(OZO_ImgOpd& destination, OZO_ImgOpd& source)>& call);
};

// Source 1 as an image operand holding an image; raises 700 without a source and 900 for any other.
OZO_ImgOpd& RequireImageSource(OZO_Oper& op);

// Refills destination 1's display from its data image. ST_NO_IMAGE_OPERAND without a destination
// image; otherwise 0, and a display that could not be made is kept on the operation (KeepResult).
int RefreshDestinationDisplay(OZO_Oper& op);
