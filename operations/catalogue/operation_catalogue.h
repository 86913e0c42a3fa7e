#pragma once
// The operation catalogue: one row per operation code 0..222 (operation_rows.inc), read here as data.
// The descriptor table, the class declarations and the factory (operations/), the command lookup of
// the project view (workbench/) and the types the operand menus offer each command on (operands/)
// all come from these rows. operations/README.md walks through a row.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "operations/catalogue/operation_descriptor.h"

// The pixel types a menu entry is offered on, one bit per image type code 1..8 (type 9, the
// spectrum, shares the complex bit) and one for value operands.
namespace offer {
inline constexpr unsigned BIN = 1, G8 = 2, G16 = 4, RGB = 8, U32 = 16, FLT = 32, DBL = 64, CPX = 128;
inline constexpr unsigned ALL = 255;
inline constexpr unsigned NB = ALL & ~BIN;
inline constexpr unsigned VAL = 256;
// The bit of an image type code; 0 for an unknown code.
unsigned ImageTypeBit(int typeCode);
}  // namespace offer

// How the class of a row comes about.
enum class OperationShape {
    NONE,             // no class (codes 0 and 3)
    OWN,              // a class of its own, written by hand
    OWN_SHELL,        // a class of its own whose destination creation still refuses (7)
    SHELL,            // its family's record, links and cursors; creating its destination refuses (7)
    PLAIN,            // one image source, a destination like it, filled by the row's engine call
    VALUE_STATISTIC,  // one image source reduced to a value destination by the row's engine call
    TERNARY,          // three sources checked by the base, a destination like source 1 filled by the call
    TERNARY_BINARY,   // as TERNARY, the destination binary of source 1's size
    TERNARY_RGB,      // as TERNARY, the destination 24-bit RGB of source 1's size
    // Two sources, the rule of the row's base creating the destination, the row's engine call:
    COMBINATIONS,               // a call for each of value and value, image and value, value and image, two images
    IMAGE_AND_VALUE,            // the image among the sources with the other's value, an image destination
    IMAGE_AND_VALUE_STATISTIC,  // the same reduced to a value destination
    TWO_IMAGES,                 // two images, the second a kernel, mask or second operand
    CONDITIONAL,                // four sources; the row's test of sources 1 and 2 picks source 3 or 4
    COUNTING,         // a destination typed by the count the creation computes, filled by the transfer
    SIZED,            // a destination of a size by rule and the source's type, filled by the call
    SHAPE,            // a binary shape whose size is the value source's modulus
    TYPED,            // one image source, a destination its base creates (a fixed pixel type), filled by
                      // the row's engine call
};

enum class SourceKind { IMAGE, VALUE, IMAGE_OR_VALUE };

// The record layout of a row (the keys each writes, in order, are those of RecordFields).
enum class RecordLayout { NO_RECORD, SOURCES, SELECTION, SAVE, OPEN, FILE_LIST, SET_VALUE };

// A command that arms the operation and the types its menu entries offer it on (0: no operand menu).
struct CommandOffer {
    int id = 0;
    unsigned types = 0;
};

struct OperationRow {
    OperationDescriptor descriptor;
    const char* className;   // "" for no class
    std::array<int, 3> cursors;  // the first sourceCount - 1 entries are the class's cursor ids
    OperationShape shape;
    std::array<CommandOffer, 2> commands;  // unused entries have id 0
    std::array<SourceKind, 4> sources;     // the first sourceCount entries; source 1's types are its offers'
    RecordLayout record;
    const char* slot;  // the engine slot the call reaches, "" for none
};

// How many operation codes there are: one row each, codes 0 to kOperationCodes - 1.
inline constexpr int kOperationCodes = 0
#define OZO_OPERATION_ROW(...) +1
#include "operations/catalogue/operation_rows.inc"
#undef OZO_OPERATION_ROW
    ;

// Every row, code 0 first, in code order.
std::span<const OperationRow> OperationCatalogue();
// The row of a code; null outside 0..kOperationCodes - 1.
const OperationRow* FindOperationRow(int code);

// The code a command arms, 0 when the id arms none.
int CatalogueCodeForCommand(int id);
// The types the operand menus offer a command on; 0 for a command no operand menu carries.
unsigned OfferedTypes(int commandId);

// One line of a row's record: its key and what it holds.
struct RecordField {
    enum Kind { NUMBER, TEXT, BLOCK };
    std::string key;
    Kind kind;
};
// The record lines of a row in the order its class writes them ("OpCode" first); empty for NO_RECORD.
std::vector<RecordField> RecordFields(const OperationRow& row);

// Every code by its class name (operation_code::OZO_imeanOp is 10); codes 0 and 3, which have no
// class, are operation_code::none and operation_code::replaceFile.
namespace operation_code {
#define OZO_OPERATION_ROW(code, name, category, src, dst, icons, iconIds, iconLabels, cls, ...) \
    inline constexpr int cls = code;
#include "operations/catalogue/operation_rows.inc"
#undef OZO_OPERATION_ROW
}  // namespace operation_code
