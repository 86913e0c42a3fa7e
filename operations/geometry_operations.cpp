// The sized rows (turns, expansion, contraction, doubling, halving), the shapes made from a value and
// the crop of a dark border.
#include <climits>
#include <memory>

#include "engine/core/pixel_format.h"
#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "operands/image_operand.h"
#include "operations/scalar_to_int.h"
#include "operations/sized_operations.h"

using namespace OZOengine::status_codes;
using OZOengine::OZO_Image;

namespace {

// Raises instead of returning null, so callers may use the result directly. The kind is tested as
// well as the class, because a value document can report another kind.
OZO_ValDoc* ValueSource(OZO_Oper& op) {
    OZO_Operand* source = op.sources.empty() ? nullptr : op.sources[0];
    auto* value = dynamic_cast<OZO_ValDoc*>(source);
    if (!value || value->Kind() != OPERAND_VALUE) OZOengine::RaiseStatus(ST_VALUE_OPERAND_EXPECTED);
    return value;
}

// A side that an image can have, or the row's size code.
int Side(int64_t side, int code) {
    // Sides arrive as 64-bit numbers so that the comparison sees the true size: doubling
    // 1500000000 gives 3000000000, above INT_MAX, and is refused instead of wrapping.
    if (side > INT_MAX) OZOengine::RaiseStatus(code);
    return int(side);
}

// A new destination with the recorded id and frame, appended and named.
void AppendNamed(OZO_unitOp& op, std::unique_ptr<OZO_ImgDoc> doc) {
    doc->AssignId(ElementAt(op.destinationIds, 0));
    // The unique_ptr owns the document up to this release, so a failure raised earlier frees it
    // and leaves the operation without a half-made destination.
    op.AddDestination(doc.release());
    op.NameDestination();
}

}  // namespace

// Gives the destination's width and height for a rule, working in 64 bits until Side has checked
// the result. Each side has its own status code, except that a quarter turn uses one for both.
std::pair<int, int> SizedSides(SizeRule rule, int64_t w, int64_t h) {
    switch (rule) {
        case SizeRule::QUARTER_TURN:
            return {Side(h, ST_ROTATED_WIDTH_DIFFERS), Side(w, ST_ROTATED_WIDTH_DIFFERS)};
        case SizeRule::EXPANSION:
            // The integer division makes odd sides grow to an odd size: 5 becomes 5 + 2 * 2 = 9,
            // while 4 becomes 8.
            return {Side(w + 2 * (w / 2), ST_EXPANSION_WIDTH_WRONG), Side(h + 2 * (h / 2), ST_EXPANSION_HEIGHT_WRONG)};
        case SizeRule::CONTRACTION:
            // Rounds odd sides up, 5 becoming 5 - 2 = 3, whereas halving below rounds down and
            // gives 2.
            return {Side(w - w / 2, ST_CONTRACTION_WIDTH_WRONG), Side(h - h / 2, ST_CONTRACTION_HEIGHT_WRONG)};
        case SizeRule::DOUBLING:
            return {Side(2 * w, ST_UPSAMPLING_WIDTH_WRONG), Side(2 * h, ST_UPSAMPLING_HEIGHT_WRONG)};
        case SizeRule::HALVING:
            return {Side(w / 2, ST_DOWNSAMPLING_WIDTH_WRONG), Side(h / 2, ST_DOWNSAMPLING_HEIGHT_WRONG)};
    }
    // Reached only by a rule value outside the cases above.
    OZOengine::RaiseStatus(ST_NOT_FOR_TYPE);
}

// The destination takes the source's pixel type; only its size follows the rule. No pixels are
// computed yet: the row's Execute does that.
void CreateSizedDestination(OZO_unitOp& op, SizeRule rule) {
    const OZO_Image& source = *RequireImageSource(op).Image();
    const auto [width, height] = SizedSides(rule, source.width, source.height);
    auto doc = std::make_unique<OZO_ImgDoc>(ElementAt(op.destinationFrames, 0), width, height, source.TypeCode(), true);
    // A quarter turn swaps the sides, so the remembered original sides must be swapped with them.
    const bool turned = rule == SizeRule::QUARTER_TURN;
    doc->Image()->originalWidth = turned ? source.originalHeight : source.originalWidth;
    doc->Image()->originalHeight = turned ? source.originalWidth : source.originalHeight;
    AppendNamed(op, std::move(doc));
}

// Sizes the shape from the modulus of the source value. Sizes of 0, below 0 and 1 are refused,
// each with its own code, so n is at least 2 when the sides are chosen.
void CreateShapeDestination(OZO_unitOp& op, ShapeKind kind) {
    const int n = KernelSizeOf(ValueSource(op)->Value().Modulus());
    if (n == 0) OZOengine::RaiseStatus(ST_KERNEL_REFUSED_3014);
    if (n < 0) OZOengine::RaiseStatus(ST_KERNEL_SIZE_NEGATIVE);
    if (n == 1) OZOengine::RaiseStatus(ST_KERNEL_REFUSED_3005);
    // Lines are one pixel thick: with n = 7 a vertical line is 1 x 7, a horizontal one 7 x 1, and
    // the other shapes 7 x 7.
    const int width = kind == ShapeKind::VERTICAL_LINE ? 1 : n;
    const int height = kind == ShapeKind::HORIZONTAL_LINE ? 1 : n;
    AppendNamed(op, std::make_unique<OZO_ImgDoc>(ElementAt(op.destinationFrames, 0), width, height,
                                                 int(OZOengine::IMG_BINARY), true));
}

// Draws into the destination made by CreateShapeDestination. Missing operands give a status here
// rather than a raise, and a failed draw returns before the display is refreshed.
int RunShape(OZO_unitOp& op, int (*draw)(OZO_Image& destination, double modulus)) {
    auto* source = op.sources.empty() ? nullptr : dynamic_cast<OZO_ValDoc*>(op.sources[0]);
    if (!source) return ST_VALUE_OPERAND_EXPECTED;
    auto* destination = op.destinations.empty() ? nullptr : dynamic_cast<OZO_ImgOpd*>(op.destinations[0]);
    if (!destination || !destination->Image()) return ST_NO_IMAGE_OPERAND;
    op.BuildLinks();
    op.NameDestination();
    if (int status = draw(*destination->Image(), source->Value().Modulus())) return status;
    return RefreshDestinationDisplay(op);
}

// Crop.
void OZO_iCropOp::CreateDestinations() {
    OZO_Image& source = *RequireImageSource(*this).Image();
    uint32_t firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    OZOengine::RaiseIfFailed(source.FindCropRectangle(&firstRow, &lastRow, &firstColumn, &lastColumn));
    // The bounds as the engine passes them on may be inverted; the copy is one short of them.
    const int64_t width = int64_t(lastColumn) - int64_t(firstColumn);
    // Subtracted in 64 bits so that inverted bounds come out negative: rows 10 to 4 give -6, which
    // the next test refuses, where unsigned arithmetic would give a huge height.
    const int64_t height = int64_t(lastRow) - int64_t(firstRow);
    // The first column and row are tested too, because CopyRegion takes them as int.
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX || firstColumn > uint32_t(INT_MAX) ||
        firstRow > uint32_t(INT_MAX))
        OZOengine::RaiseStatus(ST_CROP_SIZE_WRONG);
    auto doc = std::make_unique<OZO_ImgDoc>(ElementAt(destinationFrames, 0), int(width), int(height),
                                            source.TypeCode(), true);
    // Copied before the document is appended, so a failed copy adds no destination.
    OZOengine::RaiseIfFailed(doc->Image()->CopyRegion(&source, int(firstColumn), int(firstRow)));
    // The crop keeps the source's original size, not its own reduced one.
    doc->Image()->originalWidth = source.originalWidth;
    doc->Image()->originalHeight = source.originalHeight;
    AppendNamed(*this, std::move(doc));
}

// The pixels were already copied in CreateDestinations; what remains is linking, naming and
// showing the result.
int OZO_iCropOp::Execute() {
    if (destinations.empty() || sources.empty()) return ST_NO_IMAGE_OPERAND;
    BuildLinks();
    NameDestination();
    return RefreshDestinationDisplay(*this);
}

// The bodies of the sized and shape rows.
#define OZO_ROW_BODY_SIZED(cls, rule, call)                                                       \
    void cls::CreateDestinations() { CreateSizedDestination(*this, SizeRule::rule); }             \
    int cls::Execute() {                                                                          \
        return RunStandard([](OZO_ImgOpd& dd, OZO_ImgOpd& ss) -> int {                            \
            OZO_Image& d = *dd.Image();                                                           \
            const OZO_Image& s = *ss.Image();                                                     \
            return call;                                                                          \
        });                                                                                       \
    }
// The row's call expression can use d for the destination image and x for the modulus; either may
// go unused, hence the attributes. The lambda must capture nothing, as RunShape takes a plain
// function pointer.
#define OZO_ROW_BODY_SHAPE(cls, kind, call)                                                       \
    void cls::CreateDestinations() { CreateShapeDestination(*this, ShapeKind::kind); }            \
    int cls::Execute() {                                                                          \
        return RunShape(*this, []([[maybe_unused]] OZO_Image& d, [[maybe_unused]] double x) -> int { return call; }); \
    }
#include "operations/row_bodies.inc"
