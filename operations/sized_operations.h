#pragma once
// One-source operations whose destination size or pixel type is worked out in the creation: the
// counting rows (labels, areas, distances, histogram runs, watersheds), the sized rows (turns,
// expansion, contraction, doubling, halving), the shape rows made from a value, the crop and the
// two FFTs.
#include <cstdint>
#include <utility>

#include "operations/catalogue/operation_catalogue.h"
#include "operations/unit_operations.h"

namespace OZOengine {
class OZO_Image;
}
class OZO_Palettizer;

// What the display refresh does to the new palettizer before the bitmap takes its palette.
enum class DisplayVariant {
    STANDARD,
    LABEL_PALETTE,                // a label palette, set once on a palettizer of the data image first
    LABEL_PALETTE_NO_FIRST_PASS,  // a label palette on the display's palettizer only
    UNIFORM_LOOKUP,               // the uniform look-up method
};

// Counting creation: 900 for a source that is no image, binaryCode (when not 0) for one that is not
// binary, then count(source) = n; n above 16777216 throws limitCode; the destination is 8-bit below
// 256, 16-bit below 65536, else 32-bit, of the source's size. Nothing is appended on a throw.
void CreateCountedDestination(OZO_Oper& op, int binaryCode, int limitCode,
                              int64_t (*count)(OZOengine::OZO_Image& source));
// Links, naming, take(destination, source), then the display refresh of the variant.
int RunCounted(OZO_unitOp& op, int (*take)(OZOengine::OZO_Image& destination, OZOengine::OZO_Image& source),
               DisplayVariant display);
// The display refresh with the variant's palette work between the palettizer and the bitmap.
int RefreshDestinationDisplayAs(OZO_Oper& op, DisplayVariant display);

// Counts that need more than one engine call.
// The labelling's object count; a labelling that failed throws its status (low memory).
int64_t LabelCount(OZOengine::OZO_Image& source, int connectivity);
int64_t LargestObjectArea(OZOengine::OZO_Image& source, int connectivity);  // 7000 when unlabelled
int64_t HistogramRunCount(OZOengine::OZO_Image& source);                    // 7 for a type without runs

// Destination sides of the sized rows from the source's, in 64 bits; a side beyond int throws the
// row's size code.
enum class SizeRule { QUARTER_TURN, EXPANSION, CONTRACTION, DOUBLING, HALVING };
std::pair<int, int> SizedSides(SizeRule rule, int64_t width, int64_t height);
// Sized creation: 900 for a source that is no image; the destination of the rule's size and the
// source's type, its original size the source's (exchanged by a quarter turn); named.
void CreateSizedDestination(OZO_unitOp& op, SizeRule rule);

// The shapes made from a value: a disc n x n, a column 1 x n, a row n x 1.
enum class ShapeKind { CIRCLE, VERTICAL_LINE, HORIZONTAL_LINE };
// 1002 for a source that is no value; n, the value's modulus truncated: 0 throws 3014, negative
// 3012, 1 3005; a binary destination of the kind's size, named.
void CreateShapeDestination(OZO_unitOp& op, ShapeKind kind);
// Links, naming, draw(destination, modulus of the value), display refresh.
int RunShape(OZO_unitOp& op, int (*draw)(OZOengine::OZO_Image& destination, double modulus));

// The padded side of a forward FFT: a power of two of 16 or more is kept; any other side becomes
// the smallest power of two above side + 9, at least 16 and at most 2097152.
int64_t FftPaddedSide(int64_t side);

// The crop of a dark border, made in the creation.
class OZO_iCropOp : public OZO_iunitOp {
public:
    OZO_iCropOp() : OZO_iunitOp(operation_code::OZO_iCropOp) {}
    // 900 for a source that is no image; the finder's or the copy's non-zero status, or 2020 for
    // bounds of no width or height; nothing is appended on a throw.
    void CreateDestinations() override;
    int Execute() override;
};

class OZO_FFTfwOp : public OZO_iunitOp {
public:
    OZO_FFTfwOp() : OZO_iunitOp(operation_code::OZO_FFTfwOp) {}
    // 900 for a source that is no image; a complex spectrum of the padded size recording the source's.
    void CreateDestinations() override;
    int Execute() override;
};

class OZO_FFTrvOp : public OZO_iunitOp {
public:
    OZO_FFTrvOp() : OZO_iunitOp(operation_code::OZO_FFTrvOp) {}
    // 900 for a source that is no image; a recorded original width outside 1..width 1604, height
    // outside 1..height 1602; else a double image of the recorded size.
    void CreateDestinations() override;
    int Execute() override;
};

// The generated classes of the COUNTING, SIZED and SHAPE rows.
#define OZO_ROW_CLASS_COUNTING(code, cls, base, cursors) \
    class cls : public base {                            \
    public:                                              \
        cls() : base(code) {}                            \
        void CreateDestinations() override;              \
        int Execute() override;                          \
    };
#define OZO_ROW_CLASS_SIZED OZO_ROW_CLASS_COUNTING
#define OZO_ROW_CLASS_SHAPE OZO_ROW_CLASS_COUNTING
#include "operations/row_classes.inc"
