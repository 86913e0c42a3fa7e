#pragma once
#include <string>
#include <vector>

#include "engine/core/pixel_value.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/operation.h"

class OZO_ImgOpd;

// One source, one destination.
class OZO_unitOp : public OZO_Oper {
public:
    explicit OZO_unitOp(int code) : OZO_Oper(code) {}
    int ReadRecord(const TextLines& lines) override { return ReadSourcesRecord(lines, 1); }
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
};

// Refills destination 1's display from its data image. ST_NO_IMAGE_OPERAND without a destination
// image; otherwise 0, and a display that could not be made is kept on the operation (KeepResult).
int RefreshDestinationDisplay(OZO_Oper& op);

#include "operations/typed_operations.h"
#include "operations/value_statistics.h"
#include "operations/ternary_operations.h"
#include "operations/histogram_image_operations.h"
#include "operations/selection_operation.h"

#include "operations/binary_operations.h"


// Writing source 1 to a file; no destination.
class OZO_fsaveOp : public OZO_Oper {
public:
    explicit OZO_fsaveOp(int code) : OZO_Oper(code) {}
    OZO_fsaveOp(int code, int sourceId, const std::string& path, const OZO_Rect& frame, int fileType);
    int ReadRecord(const TextLines& lines) override;
    void WriteRecord() override;
    OZO_Point GetIconPosition(int i) const override;
    void RecordSources() override;
    void CreateDestinations() override {}
    int Execute() override { return 0; }
    int fileType = 0;
};

class OZO_ifsaveOp : public OZO_fsaveOp {
public:
    OZO_ifsaveOp() : OZO_fsaveOp(2) {}
    OZO_ifsaveOp(int sourceId, const std::string& path, const OZO_Rect& frame, int fileType)
        : OZO_fsaveOp(2, sourceId, path, frame, fileType) {}
    int Execute() override;
};
class OZO_vfsaveOp : public OZO_fsaveOp {
public:
    OZO_vfsaveOp() : OZO_fsaveOp(43) {}
    OZO_vfsaveOp(int sourceId, const std::string& path, const OZO_Rect& frame, int fileType)
        : OZO_fsaveOp(43, sourceId, path, frame, fileType) {}
    int Execute() override;
};
class OZO_iSaveHistoTxtOp : public OZO_fsaveOp {
public:
    OZO_iSaveHistoTxtOp() : OZO_fsaveOp(188) {}
    OZO_iSaveHistoTxtOp(int sourceId, const std::string& path, const OZO_Rect& frame, int fileType)
        : OZO_fsaveOp(188, sourceId, path, frame, fileType) {}
    int Execute() override;
};

class OZO_ifopenOp : public OZO_Oper {
public:
    OZO_ifopenOp() : OZO_Oper(1) {}
    OZO_ifopenOp(int destinationId, const std::string& path, const OZO_Rect& frame);
    std::string GetDescription() override;
    OZO_Point GetIconPosition(int i) const override;
    int ReadRecord(const TextLines& lines) override;
    void WriteRecord() override;
    void CreateDestinations() override;
    int Execute() override { return 0; }
};

class OZO_ifListOp : public OZO_Oper {
public:
    OZO_ifListOp() : OZO_Oper(122) {}
    std::string GetDescription() override;
    OZO_Point GetIconPosition(int i) const override;
    int ReadRecord(const TextLines& lines) override;
    // Throws ST_PROJECT_NO_BATCH_LIST, after the lines are written, when the list is empty.
    void WriteRecord() override;
    void CreateDestinations() override;
    int Execute() override { return 0; }
    bool HasFileList() const override { return !fileList.empty(); }
    void SetFileList(const std::vector<std::string>& files) override;
    void GetFileList(std::vector<std::string>& out) const override { out = fileList; }
    std::vector<std::string> fileList;
};

class OZO_vsetOp : public OZO_Oper {
public:
    OZO_vsetOp() : OZO_Oper(21) {}
    OZO_vsetOp(int destinationId, const std::string& valueText, const OZO_Rect& frame);
    bool GetCarriedValue(OZOengine::PixelValue& out) override;
    OZO_Point GetIconPosition(int i) const override;
    int ReadRecord(const TextLines& lines) override;
    void WriteRecord() override;
    void CreateDestinations() override;
    int Execute() override { return 0; }
    // Parses the value text and keeps its normalised form.
    void SetValueText(const std::string& text);
    OZOengine::PixelValue value;
    bool valueSet = false;
    std::string valueText;
};

// A second operand showing source 1's image or holding its value; the image copy shares the
// source's pixels and display and never frees them. The destination is whole once created, on the
// GUI thread, so the worker never swaps what the view paints.
class OZO_icopyOp : public OZO_iunitOp {
public:
    OZO_icopyOp() : OZO_iunitOp(4) {}
    // Throws 700 without a source and 22 for a source that is neither image nor value.
    void CreateDestinations() override;
    int Execute() override;
};

#include "operations/sized_operations.h"

// The class of every catalogue row that has no class of its own, made from the row by its shape:
// SHELL  its family's record, links and cursors; creating its destination refuses (7);
// PLAIN  a destination like its image source, filled by the row's engine call;
// VALUE_STATISTIC  a value destination holding the row's statistic of its image source;
// TERNARY, TERNARY_BINARY, TERNARY_RGB  three sources checked by the base, a destination like
//     source 1, binary or RGB of its size, filled by the row's engine call;
// COUNTING, SIZED, SHAPE  see sized_operations.h;
// TYPED  a destination of the type its base creates, filled by the row's engine call.
#define OZO_LIST(...) {__VA_ARGS__}
#define OZO_ROW_CLASS_NONE(code, cls, base, cursors)
#define OZO_ROW_CLASS_OWN(code, cls, base, cursors)
#define OZO_ROW_CLASS_OWN_SHELL(code, cls, base, cursors)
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
#define OZO_ROW_CLASS_TYPED(code, cls, base, cursors)                          \
    class cls : public base {                                                  \
    public:                                                                    \
        cls() : base(code) {}                                                  \
        int Execute() override;                                                \
    };
#define OZO_ROW_CLASS_VALUE_STATISTIC(code, cls, base, cursors)                \
    class cls : public base {                                                  \
    public:                                                                    \
        cls() : base(code) {}                                                  \
        int Execute() override;                                                \
    };
#define OZO_ROW_CLASS_TERNARY_OF(code, cls, base, cursors, kind)                            \
    class cls : public base {                                                               \
    public:                                                                                 \
        cls() : base(code) { cursorIds = std::vector<int> OZO_LIST cursors; }              \
        void CreateDestinations() override {                                               \
            CheckSources();                                                                 \
            CreateTernaryDestination(kind);                                                 \
        }                                                                                   \
        int Execute() override;                                                             \
    };
#define OZO_ROW_CLASS_TERNARY(code, cls, base, cursors) \
    OZO_ROW_CLASS_TERNARY_OF(code, cls, base, cursors, Destination::LIKE_SOURCE_1)
#define OZO_ROW_CLASS_TERNARY_BINARY(code, cls, base, cursors) \
    OZO_ROW_CLASS_TERNARY_OF(code, cls, base, cursors, Destination::BINARY)
#define OZO_ROW_CLASS_TERNARY_RGB(code, cls, base, cursors) \
    OZO_ROW_CLASS_TERNARY_OF(code, cls, base, cursors, Destination::RGB)
#define OZO_OPERATION_ROW(code, name, category, src, dst, icons, iconIds, iconLabels, cls, base, cursors, shape, ...) \
    OZO_ROW_CLASS_##shape(code, cls, base, cursors)
#include "operations/catalogue/operation_rows.inc"
#undef OZO_OPERATION_ROW
#undef OZO_ROW_CLASS_TERNARY_RGB
#undef OZO_ROW_CLASS_TERNARY_BINARY
#undef OZO_ROW_CLASS_TERNARY
#undef OZO_ROW_CLASS_TERNARY_OF
#undef OZO_ROW_CLASS_VALUE_STATISTIC
#undef OZO_ROW_CLASS_TYPED
#undef OZO_ROW_CLASS_PLAIN
#undef OZO_ROW_CLASS_SHELL
#undef OZO_ROW_CLASS_OWN_SHELL
#undef OZO_ROW_CLASS_OWN
#undef OZO_ROW_CLASS_NONE
#undef OZO_LIST

// A new operation of the code's class, or null for 0, 3 and codes outside 1..222.
OZO_Oper* CreateOperation(int code);
// fileType 10: value save, 11: histogram save, else image save carrying fileType.
OZO_Oper* CreateSaveOperation(int sourceId, const std::string& path, const OZO_Rect& frame, int fileType);
