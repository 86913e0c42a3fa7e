/*
 * Turns an operation code, or a save's file type, into a new object of the matching class. The
 * code switch is generated from the catalogue's rows, so a class is added there and not here.
 */
#include "operations/operation_families.h"
#include "platform/work_counters.h"

// The caller owns the returned object and must expect null.
OZO_Oper* CreateOperation(int code) {
    ozo::CountWork(ozo::Work().operationsBuilt);
    switch (code) {
// A row of this shape produces no case, so its code reaches the default and gives null.
#define OZO_ROW_CASE_NONE(code, cls)
#define OZO_ROW_CASE_CLASS(code, cls) \
    case code:                        \
        return new cls();
#define OZO_ROW_CASE_OWN OZO_ROW_CASE_CLASS
#define OZO_ROW_CASE_OWN_SHELL OZO_ROW_CASE_CLASS
#define OZO_ROW_CASE_SHELL OZO_ROW_CASE_CLASS
#define OZO_ROW_CASE_PLAIN OZO_ROW_CASE_CLASS
#define OZO_ROW_CASE_VALUE_STATISTIC OZO_ROW_CASE_CLASS
#define OZO_ROW_CASE_TERNARY OZO_ROW_CASE_CLASS
#define OZO_ROW_CASE_TERNARY_BINARY OZO_ROW_CASE_CLASS
#define OZO_ROW_CASE_TERNARY_RGB OZO_ROW_CASE_CLASS
#define OZO_ROW_CASE_COUNTING OZO_ROW_CASE_CLASS
#define OZO_ROW_CASE_SIZED OZO_ROW_CASE_CLASS
#define OZO_ROW_CASE_SHAPE OZO_ROW_CASE_CLASS
#define OZO_ROW_CASE_TYPED OZO_ROW_CASE_CLASS
// Pastes the row's shape onto the prefix: SHELL becomes OZO_ROW_CASE_SHELL, then a case returning
// new cls(). A new shape therefore needs its own alias above, each class a default constructor,
// and each code a single row, since duplicate case labels do not compile.
#define OZO_OPERATION_ROW(code, name, category, src, dst, icons, iconIds, iconLabels, cls, base, cursors, shape, ...) \
    OZO_ROW_CASE_##shape(code, cls)
#include "operations/catalogue/operation_rows.inc"
#undef OZO_OPERATION_ROW
#undef OZO_ROW_CASE_TERNARY_RGB
#undef OZO_ROW_CASE_TERNARY_BINARY
#undef OZO_ROW_CASE_TERNARY
#undef OZO_ROW_CASE_VALUE_STATISTIC
#undef OZO_ROW_CASE_COUNTING
#undef OZO_ROW_CASE_SIZED
#undef OZO_ROW_CASE_SHAPE
#undef OZO_ROW_CASE_TYPED
#undef OZO_ROW_CASE_PLAIN
#undef OZO_ROW_CASE_SHELL
#undef OZO_ROW_CASE_OWN_SHELL
#undef OZO_ROW_CASE_OWN
#undef OZO_ROW_CASE_CLASS
#undef OZO_ROW_CASE_NONE
        default:
            return nullptr;
    }
}

OZO_Oper* CreateSaveOperation(int sourceId, const std::string& path, const OZO_Rect& frame, int fileType) {
    if (fileType == SAVE_VALUE_TEXT) return new OZO_vfsaveOp(sourceId, path, frame, fileType);
    if (fileType == SAVE_HISTOGRAM_TEXT) return new OZO_iSaveHistoTxtOp(sourceId, path, frame, fileType);
    // Any other number ends up here, unchecked.
    return new OZO_ifsaveOp(sourceId, path, frame, fileType);
}
