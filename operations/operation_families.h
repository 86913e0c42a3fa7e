#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pixel_value.h"
#include "operations/binary_operations.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/held_lists.h"
#include "operations/histogram_image_operations.h"
#include "operations/masked_and_segmentation_operations.h"
#include "operations/operation.h"
#include "operations/selection_operation.h"
#include "operations/sized_operations.h"
#include "operations/ternary_operations.h"
#include "operations/typed_operations.h"
#include "operations/unit_operations.h"
#include "operations/value_statistics.h"

// The file types of the saves that write no image, beside the image formats' (OZOio::ImageFileType).
enum SaveFileType : int { SAVE_VALUE_TEXT = 10, SAVE_HISTOGRAM_TEXT = 11 };

// Writing source 1 to a file; no destination.
class OZO_fsaveOp : public OZO_Oper {
public:
    explicit OZO_fsaveOp(int code) : OZO_Oper(code) {}
    OZO_fsaveOp(int code, int sourceId, const std::string& path, const OZO_Rect& frame, int fileType);
    int ReadRecord(const RecordView& record) override;
    bool TakeRecordOf(const OZO_Oper& read) override;
    void WriteRecord() override;
    OZO_Point GetIconPosition(int i) const override;
    void RecordSources() override;
    void CreateDestinations() override {}
    int Execute() override { return 0; }
    int fileType = 0;
};

class OZO_ifsaveOp : public OZO_fsaveOp {
public:
    OZO_ifsaveOp() : OZO_fsaveOp(operation_code::OZO_ifsaveOp) {}
    OZO_ifsaveOp(int sourceId, const std::string& path, const OZO_Rect& frame, int fileType)
        : OZO_fsaveOp(operation_code::OZO_ifsaveOp, sourceId, path, frame, fileType) {}
    int Execute() override;
};
class OZO_vfsaveOp : public OZO_fsaveOp {
public:
    OZO_vfsaveOp() : OZO_fsaveOp(operation_code::OZO_vfsaveOp) {}
    OZO_vfsaveOp(int sourceId, const std::string& path, const OZO_Rect& frame, int fileType)
        : OZO_fsaveOp(operation_code::OZO_vfsaveOp, sourceId, path, frame, fileType) {}
    int Execute() override;
};
class OZO_iSaveHistoTxtOp : public OZO_fsaveOp {
public:
    OZO_iSaveHistoTxtOp() : OZO_fsaveOp(operation_code::OZO_iSaveHistoTxtOp) {}
    OZO_iSaveHistoTxtOp(int sourceId, const std::string& path, const OZO_Rect& frame, int fileType)
        : OZO_fsaveOp(operation_code::OZO_iSaveHistoTxtOp, sourceId, path, frame, fileType) {}
    int Execute() override;
};

class OZO_ifopenOp : public OZO_Oper {
public:
    OZO_ifopenOp() : OZO_Oper(operation_code::OZO_ifopenOp) {}
    OZO_ifopenOp(int destinationId, const std::string& path, const OZO_Rect& frame);
    std::string GetDescription() override;
    OZO_Point GetIconPosition(int i) const override;
    int ReadRecord(const RecordView& record) override;
    void WriteRecord() override;
    void CreateDestinations() override;
    int Execute() override { return 0; }
};

class OZO_ifListOp : public OZO_Oper {
public:
    OZO_ifListOp() : OZO_Oper(operation_code::OZO_ifListOp) {}
    std::string GetDescription() override;
    OZO_Point GetIconPosition(int i) const override;
    int ReadRecord(const RecordView& record) override;
    // Throws ST_PROJECT_NO_BATCH_LIST, after the lines are written, when the list is empty.
    void WriteRecord() override;
    void CreateDestinations() override;
    int Execute() override { return 0; }
    bool HasFileList() const override { return !Files().empty(); }
    void SetFileList(const std::vector<std::string>& files) override;
    void GetFileList(std::vector<std::string>& out) const override { out = Files(); }
    const std::vector<std::string>& Files() const;

private:
    // The list read from a held-list line is shared with the log, not copied, and written back as
    // that line: a pass reads and writes the block in a few lines.
    std::shared_ptr<const std::vector<std::string>> files_;
    std::shared_ptr<const OZO_HeldList> held_;
    std::string heldLine_;
};

class OZO_vsetOp : public OZO_Oper {
public:
    OZO_vsetOp() : OZO_Oper(operation_code::OZO_vsetOp) {}
    OZO_vsetOp(int destinationId, const std::string& valueText, const OZO_Rect& frame);
    bool GetCarriedValue(OZOengine::PixelValue& out) override;
    OZO_Point GetIconPosition(int i) const override;
    int ReadRecord(const RecordView& record) override;
    bool TakeRecordOf(const OZO_Oper& read) override;
    void WriteRecord() override;
    void CreateDestinations() override;
    int Execute() override { return 0; }
    // Parses the value text and keeps its normalised form.
    void SetValueText(const std::string& text);
    OZOengine::PixelValue value;
    std::string valueText;
};

// A second operand showing source 1's image or holding its value; the image copy shares the
// source's pixels and display and never frees them. The destination is whole once created, on the
// GUI thread, so the worker never swaps what the view paints.
class OZO_icopyOp : public OZO_iunitOp {
public:
    OZO_icopyOp() : OZO_iunitOp(operation_code::OZO_icopyOp) {}
    // Throws 700 without a source and 22 for a source that is neither image nor value.
    void CreateDestinations() override;
    int Execute() override;
};

// The classes of the catalogue's rows; each family header declares those of its own shapes
// (typed_operations.h, value_statistics.h, ternary_operations.h, binary_operations.h,
// sized_operations.h), and these two are declared here:
// SHELL  its family's record, links and cursors; creating its destination refuses (7);
// PLAIN  a destination like its image source, filled by the row's engine call.
#define OZO_ROW_CLASS_SHELL(code, cls, base, cursors)                          \
    class cls : public base {                                                  \
    public:                                                                    \
        cls() : base(code) { cursorIds = std::vector<int> OZO_LIST cursors; }  \
        void CreateDestinations() override;                                    \
    };
#define OZO_ROW_CLASS_PLAIN(code, cls, base, cursors)                          \
    class cls : public base {                                                  \
    public:                                                                    \
        cls() : base(code) {}                                                  \
        void CreateDestinations() override { CreateStandardDestination(); }    \
        int Execute() override;                                                \
    };
#include "operations/row_classes.inc"

// A new operation of the code's class, or null for 0, 3 and codes outside 1..222.
OZO_Oper* CreateOperation(int code);
// SAVE_VALUE_TEXT: value save, SAVE_HISTOGRAM_TEXT: histogram save, else image save carrying fileType.
OZO_Oper* CreateSaveOperation(int sourceId, const std::string& path, const OZO_Rect& frame, int fileType);
