#pragma once
// The three-source family: an image and two further sources make one destination image. A row of
// shape TERNARY, TERNARY_BINARY or TERNARY_RGB is a class of one of these bases whose sources are
// checked by its base from the row's source kinds and whose engine call is the row's.
#include <vector>

#include "engine/core/pixel_value.h"
#include "operations/operation.h"

class OZO_ImgOpd;

class OZO_itriOp : public OZO_Oper {
public:
    explicit OZO_itriOp(int code) : OZO_Oper(code) { cursorIds = {104, 244}; }
    int ReadRecord(const RecordView& record) override { return ReadSourcesRecord(record, 3); }
    bool TakeRecordOf(const OZO_Oper& read) override { return TakeSourcesRecordOf(read); }
    void WriteRecord() override { WriteSourcesRecord(3); }
    void BuildLinks() override { BuildSourceLinks({-32, 0, 32}); }
    // Any sources of which one is an image (else 900), the images alike in size and type (else 910):
    // an image like the first of them.
    void CreateDestinations() override;
    int Execute() override { return 0; }
    // Source 1's name, "b", source 2's id, the operation's first letter, the destination's id; the
    // source name from the first of sources 1, 2, 3 that has one.
    void NameDestination();

    // The engine call of a row: the destination, source 1 and sources 2 and 3.
    using Call = int (*)(OZO_ImgOpd& d, OZO_ImgOpd& s1, OZO_Operand& s2, OZO_Operand& s3);
    enum class Destination { LIKE_SOURCE_1, BINARY, RGB };

protected:
    // Throws the status of sources the operation cannot take. By the row's kinds: three images,
    // each bound (905); otherwise source 1 an image (900) and a value source no image (1002).
    virtual void CheckSources();
    // Destination 1 with the recorded id and frame, of source 1's size.
    void CreateTernaryDestination(Destination kind);
    // The checks again, links, naming, the call and the display refresh; a thrown status returned.
    int RunTernary(Call call);
    OZO_Operand& Source(int k);
};

// Windows within an intensity range: source 1 an image, 2 the diameter and 3 the range, values.
class OZO_itriICFKOp : public OZO_itriOp {
public:
    using OZO_itriOp::OZO_itriOp;
    // Sources 2 and 3 no images (1002), the range above 0 (1004).
    void CheckValueSources();

protected:
    void CheckSources() override;
};

class OZO_itriNonHomOp : public OZO_itriOp {
public:
    using OZO_itriOp::OZO_itriOp;
};

// Thresholds by another image's statistics: source 2 the image, source 3 the multiplier.
class OZO_itriThrNonHomOp : public OZO_itriNonHomOp {
public:
    using OZO_itriNonHomOp::OZO_itriNonHomOp;

protected:
    // 900 for source 1 or 2 no image, 902 for sources 2 and 3 both images, 1002 for source 3 one.
    void CheckSources() override;
};

// The value of a value source, and its modulus.
const OZOengine::PixelValue& ValueOf(OZO_Operand& valueOperand);
double ModulusOf(OZO_Operand& valueOperand);


// The TERNARY, TERNARY_BINARY and TERNARY_RGB rows: three sources checked by the base, a destination
// like source 1, binary or RGB of its size, filled by the row's engine call.
#define OZO_ROW_CLASS_TERNARY_OF(code, cls, base, cursors, kind)                \
    class cls : public base {                                                   \
    public:                                                                     \
        cls() : base(code) { cursorIds = std::vector<int> OZO_LIST cursors; }  \
        void CreateDestinations() override {                                   \
            CheckSources();                                                     \
            CreateTernaryDestination(kind);                                     \
        }                                                                       \
        int Execute() override;                                                 \
    };
#define OZO_ROW_CLASS_TERNARY(code, cls, base, cursors) \
    OZO_ROW_CLASS_TERNARY_OF(code, cls, base, cursors, Destination::LIKE_SOURCE_1)
#define OZO_ROW_CLASS_TERNARY_BINARY(code, cls, base, cursors) \
    OZO_ROW_CLASS_TERNARY_OF(code, cls, base, cursors, Destination::BINARY)
#define OZO_ROW_CLASS_TERNARY_RGB(code, cls, base, cursors) \
    OZO_ROW_CLASS_TERNARY_OF(code, cls, base, cursors, Destination::RGB)
#include "operations/row_classes.inc"
#undef OZO_ROW_CLASS_TERNARY_OF
