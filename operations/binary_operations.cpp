/*
 * Checks the sources of two-source and conditional operations, creates their destination operand
 * and runs the image or value calls that fill it. CreateDestinations comes first and raises a
 * status for sources it refuses; Execute then expects the destination in slot 0. The Run shapes
 * link and name that destination, pass the sources to a small callable, and either refresh the
 * display of an image result or park a value in result_ with hasResult_ set, which Publish later
 * hands to the value operand. Conditionals instead copy the chosen operand at creation, so their
 * Execute is left with links, name, palette and display. The macros at the end turn one expression
 * into such an Execute or condition.
 */
#include "operations/binary_operations.h"

#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "operands/image_operand.h"
#include "operations/scalar_to_int.h"

using namespace OZOengine::status_codes;
using OZOengine::OZO_Image;
using OZOengine::PixelValue;

namespace {

int BitsOf(const OZO_Image& image) { return image.format.bpp; }

// Appends the operand made by make, or deletes it when appending fails.
template <class T>
void Append(OZO_Oper& op, std::unique_ptr<T> made, int id) {
    made->AssignId(id);
    // The pointer is still owned here during this call, so an exception from it deletes the
    // operand; ownership is given up only once the call has returned.
    op.AddDestination(made.get());
    made.release();
}

}  // namespace

// Sources and destinations.
bool OZO_binOp::IsImage(int k) const {
    // k counts from 1. A k of 0 wraps to the largest size_t, fails the bounds test and ends as a
    // missing source, just like a k past the end.
    OZO_Operand* source = size_t(k - 1) < sources.size() ? sources[size_t(k - 1)] : nullptr;
    if (!source) OZOengine::RaiseStatus(ST_NO_SOURCE);
    return source->Kind() == OPERAND_IMAGE;
}

// Raises instead of returning null, so callers dereference the result directly. IsImage runs first
// and has already checked the index, which is why sources can be indexed here without another
// test.
OZO_Image* OZO_binOp::SourceImage(int k) const {
    auto* image = IsImage(k) ? dynamic_cast<OZO_ImgOpd*>(sources[size_t(k - 1)]) : nullptr;
    if (!image || !image->Image()) OZOengine::RaiseStatus(ST_NO_SOURCE);
    return image->Image();
}

// The value counterpart of SourceImage. A missing source raises ST_NO_SOURCE from within IsImage,
// while an image, or an operand that is no OZO_ValDoc, raises the status below.
const PixelValue& OZO_binOp::SourceValue(int k) const {
    auto* value = IsImage(k) ? nullptr : dynamic_cast<OZO_ValDoc*>(sources[size_t(k - 1)]);
    if (!value) OZOengine::RaiseStatus(ST_OPERANDS_NOT_IMAGES_OR_VALUES);
    return value->Value();
}

// Builds the combination by OR-ing one enumerator per image source. The comparisons elsewhere hold
// only while kTwoValues is 0 and kTwoImages equals kImageAndValue | kValueAndImage, so renumbering
// the enumerators must keep that. A missing source raises rather than counting as a value.
OZO_binOp::Sources OZO_binOp::Classify() const {
    return Sources((IsImage(1) ? int(Sources::kImageAndValue) : 0) | (IsImage(2) ? int(Sources::kValueAndImage) : 0));
}

// Separates the two refusals: no image at all gives ST_NO_IMAGE_OPERAND, exactly one gives
// ST_BINARY_OP_NEEDS_TWO_IMAGES.
void OZO_binOp::RequireTwoImages() const {
    const bool first = IsImage(1), second = IsImage(2);
    if (!first && !second) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    if (!first || !second) OZOengine::RaiseStatus(ST_BINARY_OP_NEEDS_TWO_IMAGES);
}

void OZO_binOp::AddImageLike(const OZO_Image& like) {
    Append(*this, std::make_unique<OZO_ImgDoc>(ElementAt(destinationFrames, 0), like), ElementAt(destinationIds, 0));
}

// The sides arrive as 64-bit numbers so that a caller's arithmetic can exceed int and still be
// caught here: 2147483647 + 2 * 10 = 2147483667 is refused instead of wrapping. After the range
// test the casts to int lose nothing. Zero and negative sides are refused with the same status.
void OZO_binOp::AddImageOfType(int64_t width, int64_t height, int typeCode, const OZO_Image* originalFrom) {
    if (width <= 0 || width > INT_MAX || height <= 0 || height > INT_MAX) OZOengine::RaiseStatus(ST_NO_MEMORY);
    auto doc = std::make_unique<OZO_ImgDoc>(ElementAt(destinationFrames, 0), int(width), int(height), typeCode, true);
    // The original size is carried over from the source image, not taken from the new sides, so a
    // cropped or expanded result keeps its source's original size. Null leaves what the
    // constructor set, as for a kernel made from two values.
    if (originalFrom) {
        doc->Image()->originalWidth = originalFrom->originalWidth;
        doc->Image()->originalHeight = originalFrom->originalHeight;
    }
    Append(*this, std::move(doc), ElementAt(destinationIds, 0));
}

void OZO_binOp::AddValueDestination(const PixelValue& start) {
    Append(*this, std::make_unique<OZO_ValDoc>(ElementAt(destinationIds, 0), start, ElementAt(destinationFrames, 0)),
           ElementAt(destinationIds, 0));
}

// Null, not an exception, when there is no destination or it is a value operand; callers turn that
// into a status of their own.
OZO_Image* OZO_binOp::DestinationImage() const {
    auto* image = destinations.empty() ? nullptr : dynamic_cast<OZO_ImgOpd*>(destinations[0]);
    return image ? image->Image() : nullptr;
}

// The suffix is b, the second source's id, the first letter of the descriptor's name and the
// destination's id. With second id 7, descriptor name "add" and destination id 9 it is "b7a9",
// joined to the first source's name.
void OZO_binOp::NameDestination() {
    OZO_Operand* first = sources.size() > 0 ? sources[0] : nullptr;
    OZO_Operand* second = sources.size() > 1 ? sources[1] : nullptr;
    OZO_Operand* destination = destinations.empty() ? nullptr : destinations[0];
    if (!first || !second || !destination) OZOengine::RaiseStatus(ST_NO_SOURCE);
    std::string suffix = "b";
    suffix += std::to_string(second->Id());
    // An empty descriptor name adds no letter; without the test a null character would end up
    // inside the suffix.
    if (descriptor.name[0]) suffix += descriptor.name[0];
    suffix += std::to_string(destination->Id());
    destination->SetName(OZO_Name(first->Name(), std::move(suffix)));
    // A source name already set is kept, so naming the same destination again does not replace it.
    // Otherwise the first source's is used, or the second's when the first has none.
    if (destination->SourceName().empty())
        destination->SetSourceName(first->SourceName().empty() ? second->SourceName() : first->SourceName());
}

// Delivers the value parked by RunCombinations or RunImageAndValueStatistic. Clearing the flag
// makes a second call do nothing until another Execute has parked a result; image results never
// set the flag.
void OZO_binOp::Publish() {
    if (!hasResult_) return;
    if (auto* value = dynamic_cast<OZO_ValDoc*>(ElementAt(destinations, 0))) value->SetValue(result_);
    hasResult_ = false;
}

// Non-zero means failure and is passed on before the display is touched, so a failed call does not
// trigger a refresh.
int OZO_binOp::Finish(int status) {
    if (status) return status;
    return RefreshDestinationDisplay(*this);
}

// Creation rules.
void OZO_binOp::CreateDestinations() {
    // This local hides the member vector of the same name inside the function; SourceImage still
    // reads the member.
    const Sources sources = Classify();
    if (sources == Sources::kTwoImages) {
        const OZO_Image& a = *SourceImage(1);
        const OZO_Image& b = *SourceImage(2);
        if (a.width != b.width) OZOengine::RaiseStatus(ST_WIDTH_DIFFERS);
        if (a.height != b.height) OZOengine::RaiseStatus(ST_HEIGHT_DIFFERS);
        // Compares the full type code, which is stricter than the bit depth compared by
        // OZO_ibinOp.
        if (a.TypeCode() != b.TypeCode()) OZOengine::RaiseStatus(ST_NON_HOMOGENEOUS_IMAGES);
    }
    // Two values start with a default PixelValue that Publish later replaces. Otherwise the
    // destination follows the image source, source 1 when both are images.
    if (sources == Sources::kTwoValues) AddValueDestination(PixelValue{});
    else AddImageLike(*SourceImage(sources == Sources::kValueAndImage ? 2 : 1));
}

// Needs at least one image. Two images must agree in size and bits per pixel but not in type code,
// so two types of equal depth may be mixed; the destination then follows source 1.
void OZO_ibinOp::CreateDestinations() {
    const bool first = IsImage(1), second = IsImage(2);
    if (first && second) {
        const OZO_Image& a = *SourceImage(1);
        const OZO_Image& b = *SourceImage(2);
        if (a.width != b.width || a.height != b.height || BitsOf(a) != BitsOf(b))
            OZOengine::RaiseStatus(ST_NON_HOMOGENEOUS_IMAGES);
    }
    if (!first && !second) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    AddImageLike(*SourceImage(first ? 1 : 2));
}

// Two images need only equal sides here; their types may differ, and the destination takes source
// 1's.
void OZO_bdifTOp::CreateDestinations() {
    const Sources sources = Classify();
    if (sources == Sources::kTwoImages) {
        const OZO_Image& a = *SourceImage(1);
        const OZO_Image& b = *SourceImage(2);
        if (a.width != b.width || a.height != b.height) OZOengine::RaiseStatus(ST_NON_HOMOGENEOUS_IMAGES);
    }
    if (sources == Sources::kTwoValues) AddValueDestination(PixelValue{});
    else AddImageLike(*SourceImage(sources == Sources::kValueAndImage ? 2 : 1));
}

// Takes exactly one image and one value, in either order, and makes a value destination, as
// RunImageAndValueStatistic requires.
void OZO_vibinOp::CreateDestinations() {
    if (IsImage(1)) {
        if (IsImage(2)) OZOengine::RaiseStatus(ST_BINARY_OP_NEEDS_VALUE);
    } else if (!IsImage(2)) {
        OZOengine::RaiseStatus(ST_BINARY_OP_NEEDS_IMAGE);
    }
    AddValueDestination(PixelValue::Real(0.0));
}

// Exactly one image and one value in either order; the result is binary whatever the image's type.
void OZO_bThrImValOp::CreateDestinations() {
    const bool first = IsImage(1), second = IsImage(2);
    if (first && second) OZOengine::RaiseStatus(ST_BINARY_OP_NEEDS_VALUE);
    if (!first && !second) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    const OZO_Image& image = *SourceImage(first ? 1 : 2);
    AddImageOfType(image.width, image.height, OZOengine::IMG_BINARY, &image);
}

namespace {

// Two images for a kernel or mask member: one image 1010, none 900.
void RequireKernelBelowHalf(const OZO_Image& image, const OZO_Image& kernel) {
    // The halves are integer divisions and equality is refused. For an image 9 wide, 9 / 2 = 4, so
    // a kernel 3 wide passes and one 4 wide does not. An image 1 wide gives 0 and so accepts no
    // kernel.
    if (kernel.width >= image.width / 2) OZOengine::RaiseStatus(ST_KERNEL_TOO_WIDE);
    if (kernel.height >= image.height / 2) OZOengine::RaiseStatus(ST_KERNEL_TOO_HIGH);
}

}  // namespace

// The order is fixed: source 1 is the image and source 2 the kernel, which must share its type
// code. OZO_bdifiOp makes the same size test but leaves the kernel's type open.
void OZO_bnhiOp::CreateDestinations() {
    RequireTwoImages();
    const OZO_Image& image = *SourceImage(1);
    const OZO_Image& kernel = *SourceImage(2);
    if (kernel.TypeCode() != image.TypeCode()) OZOengine::RaiseStatus(ST_TYPE_DIFFERS);
    RequireKernelBelowHalf(image, kernel);
    AddImageLike(image);
}

void OZO_bdifiOp::CreateDestinations() {
    RequireTwoImages();
    const OZO_Image& image = *SourceImage(1);
    RequireKernelBelowHalf(image, *SourceImage(2));
    AddImageLike(image);
}

void OZO_binMskOp::CreateDestinations() {
    const bool first = IsImage(1), second = IsImage(2);
    if (!first && !second) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    // Every member's Execute needs the image first; a value there would build from no image.
    if (!first) OZOengine::RaiseStatus(ST_BINARY_OP_NEEDS_TWO_IMAGES);
    const OZO_Image& image = *SourceImage(1);
    // A value as second source is accepted and skips the mask checks; an image there must be a
    // binary mask of exactly the image's size.
    if (second) {
        const OZO_Image& mask = *SourceImage(2);
        if (mask.width != image.width) OZOengine::RaiseStatus(ST_SOURCE_WIDTHS_DIFFER);
        if (mask.height != image.height) OZOengine::RaiseStatus(ST_SOURCE_HEIGHTS_DIFFER);
        if (mask.TypeCode() != OZOengine::IMG_BINARY) OZOengine::RaiseStatus(ST_MASK_NOT_BINARY);
    }
    AddImageLike(image);
}

// Execute shapes.
int OZO_binOp::RunCombinations(ValuesCall values, ImageValueCall imageValue, ValueImageCall valueImage,
                               ImagesCall images) {
    BuildLinks();
    NameDestination();
    const Sources kind = Classify();
    if (kind == Sources::kTwoValues) {
        // The value is only parked here; the destination operand keeps its old value until
        // Publish.
        result_ = values(SourceValue(1), SourceValue(2));
        hasResult_ = true;
        return 0;
    }
    OZO_Image* d = DestinationImage();
    if (!d) return ST_NO_IMAGE_OPERAND;
    // Each callable receives its arguments in source order, so an operation such as subtraction
    // can tell image minus value from value minus image.
    if (kind == Sources::kImageAndValue) return Finish(imageValue(*d, SourceImage(1), SourceValue(2)));
    if (kind == Sources::kValueAndImage) return Finish(valueImage(*d, SourceValue(1), SourceImage(2)));
    return Finish(images(*d, SourceImage(1), SourceImage(2)));
}

// The callable gets the image first whichever source holds it, so the operation cannot tell the
// order of the sources. Where the order matters, RunCombinations is the shape to use.
int OZO_binOp::RunImageAndValue(ParameterCall call) {
    BuildLinks();
    NameDestination();
    const bool first = IsImage(1);
    if (first && IsImage(2)) return ST_BINARY_OP_NEEDS_VALUE;
    OZO_Image* d = DestinationImage();
    if (!d) return ST_NO_IMAGE_OPERAND;
    return Finish(first ? call(*d, SourceImage(1), SourceValue(2)) : call(*d, SourceImage(2), SourceValue(1)));
}

int OZO_binOp::RunImageAndValueStatistic(StatisticCall call) {
    BuildLinks();
    NameDestination();
    const bool first = IsImage(1);
    if (first && IsImage(2)) return ST_BINARY_OP_NEEDS_VALUE;
    // Tested before the statistic is computed, because Publish drops a result whose destination is
    // not a value operand.
    if (!dynamic_cast<OZO_ValDoc*>(ElementAt(destinations, 0))) return ST_VALUE_OPERAND_EXPECTED;
    result_ = first ? call(SourceImage(1), SourceValue(2)) : call(SourceImage(2), SourceValue(1));
    hasResult_ = true;
    return 0;
}

// Unlike the other shapes, this one raises on wrong sources, a missing destination or a failed
// call; only the status of the display refresh is returned.
int OZO_binOp::RunTwoImages(ImagesCall call) {
    BuildLinks();
    NameDestination();
    if (!IsImage(1) || !IsImage(2)) OZOengine::RaiseStatus(ST_BINARY_OP_NEEDS_TWO_IMAGES);
    OZO_Image* d = DestinationImage();
    if (!d) OZOengine::RaiseStatus(ST_NO_IMAGE_OPERAND);
    OZOengine::RaiseIfFailed(call(*d, SourceImage(1), SourceImage(2)));
    return RefreshDestinationDisplay(*this);
}

// Checks both sources for presence and for the destination's size before calling the member on a
// with b and the destination. Pixel types are not compared here, and problems come back as a
// status, with a tested before b.
int GuardedMixed(MixedCall call, OZO_Image& d, const OZO_Image* a, const OZO_Image* b) {
    for (const OZO_Image* source : {a, b}) {
        if (!source) return ST_NO_SOURCE;
        if (source->width != d.width) return ST_WIDTH_DIFFERS;
        if (source->height != d.height) return ST_HEIGHT_DIFFERS;
    }
    return (a->*call)(b, &d);
}

// Gives the same object under its integer-image type, with no copy and no change of ownership;
// other image types raise ST_NOT_FOR_TYPE.
OZOengine::OZO_IntImage& Integral(OZO_Image& d) {
    auto* integral = dynamic_cast<OZOengine::OZO_IntImage*>(&d);
    if (!integral) OZOengine::RaiseStatus(ST_NOT_FOR_TYPE);
    return *integral;
}

// Conditionals.
OZO_Operand& OZO_condOp::Source(int k) const {
    OZO_Operand* source = size_t(k - 1) < sources.size() ? sources[size_t(k - 1)] : nullptr;
    if (!source) OZOengine::RaiseStatus(ST_NO_SOURCE);
    return *source;
}

// The condition is evaluated here, not in Execute, and its outcome is stored as 1 when it holds
// and 2 when not, before the chosen operand is fetched. The destination's kind follows that
// operand, so it can be an image or a value.
void OZO_condOp::CreateDestinations() {
    conditionOutcome = ConditionHolds(Source(1), Source(2)) ? 1 : 2;
    OZO_Operand& chosen = Chosen();
    const int id = ElementAt(destinationIds, 0);
    const OZO_Rect& frame = ElementAt(destinationFrames, 0);
    if (chosen.Kind() == OPERAND_IMAGE) {
        auto* image = dynamic_cast<OZO_ImgOpd*>(&chosen);
        if (!image || !image->Image()) OZOengine::RaiseStatus(ST_NO_SOURCE);
        auto doc = std::make_unique<OZO_ImgDoc>(frame, *image->Image());
        // Fills the new image with the chosen one's data now, since Execute copies no pixels. A
        // failure raises while doc still owns the operand, so nothing is left in the destinations.
        OZOengine::RaiseIfFailed(doc->Image()->CopySameType(image->Image()));
        Append(*this, std::move(doc), id);
    } else {
        auto* value = dynamic_cast<OZO_ValDoc*>(&chosen);
        if (!value) OZOengine::RaiseStatus(ST_OPERANDS_NOT_IMAGES_OR_VALUES);
        Append(*this, std::make_unique<OZO_ValDoc>(id, value->Value(), frame), id);
    }
}

// The suffix is c, the chosen operand's id, up to three letters of the descriptor's name and the
// destination's id: chosen id 4, name "equal" and destination id 12 give "c4equ12". The base name
// comes from source 3 whichever operand was chosen.
void OZO_condOp::NameDestination() {
    OZO_Operand& chosen = Chosen();
    OZO_Operand* destination = ElementAt(destinations, 0);
    std::string suffix = "c";
    suffix += std::to_string(chosen.Id());
    suffix += std::string(descriptor.name).substr(0, 3);
    suffix += std::to_string(destination->Id());
    destination->SetName(OZO_Name(Source(3).Name(), std::move(suffix)));
    if (destination->SourceName().empty()) {
        // The first non-empty source name wins: the chosen operand's, then those of the two
        // compared operands.
        for (OZO_Operand* from : {&chosen, &Source(1), &Source(2)}) {
            if (!from->SourceName().empty()) {
                destination->SetSourceName(from->SourceName());
                break;
            }
        }
    }
}

int OZO_condOp::Execute() {
    BuildLinks();
    NameDestination();
    auto* image = dynamic_cast<OZO_ImgOpd*>(ElementAt(destinations, 0));
    // A value destination got its value at creation, so success is reported with nothing more to
    // do.
    if (!image) return 0;
    auto* chosen = dynamic_cast<OZO_ImgOpd*>(&Chosen());
    if (!chosen) return ST_NO_SOURCE;
    // The palettizer is copied before the display is updated, so the update works with the chosen
    // image's colours. Without a palettizer on the chosen image, the destination's default palette
    // code is used.
    CopyPalettizer(*image, *chosen);
    return KeepResult(
        image->UpdateDisplay(chosen->Palettizer() ? chosen->Palettizer()->PaletteCode() : image->DefaultPaletteCode()));
}

// Orders two values by IsGreater; an image on either side raises rather than counting as false.
bool FirstValueLarger(OZO_Operand& first, OZO_Operand& second) {
    auto* a = dynamic_cast<OZO_ValDoc*>(&first);
    auto* b = dynamic_cast<OZO_ValDoc*>(&second);
    if (!a || !b || first.Kind() == OPERAND_IMAGE || second.Kind() == OPERAND_IMAGE)
        OZOengine::RaiseStatus(ST_CONDITION_NEEDS_VALUES);
    return a->Value().IsGreater(b->Value());
}

// Comparing an image with a value raises instead of answering false. Two images are unequal when
// either lacks its data.
bool OperandsEqual(OZO_Operand& first, OZO_Operand& second) {
    const bool images = first.Kind() == OPERAND_IMAGE;
    if (images != (second.Kind() == OPERAND_IMAGE)) OZOengine::RaiseStatus(ST_EQUALITY_OPERANDS_MIXED);
    if (images) {
        auto* a = dynamic_cast<OZO_ImgOpd*>(&first);
        auto* b = dynamic_cast<OZO_ImgOpd*>(&second);
        return a && b && a->Image() && b->Image() && a->Image()->EqualsImage(b->Image());
    }
    auto* a = dynamic_cast<OZO_ValDoc*>(&first);
    auto* b = dynamic_cast<OZO_ValDoc*>(&second);
    if (!a || !b) OZOengine::RaiseStatus(ST_OPERANDS_NOT_IMAGES_OR_VALUES);
    const PixelValue& x = a->Value();
    const PixelValue& y = b->Value();
    // Values of different kinds are unequal even if their numbers agree: real 1 does not equal
    // complex 1 + 0i.
    if (x.kind != y.kind) return false;
    // Compares just the components each kind lists here, exactly and without tolerance, so the sum
    // 0.1 + 0.2 differs from 0.3 and a NaN equals nothing. Any other kind is unequal even to
    // itself.
    switch (x.kind) {
        case OZOengine::VALUE_REAL:
            return x.d1 == y.d1;
        case OZOengine::VALUE_COMPLEX:
            return x.d1 == y.d1 && x.d2 == y.d2;
        case OZOengine::VALUE_RGB:
        case OZOengine::VALUE_TRIPLE:
            return x.d1 == y.d1 && x.d2 == y.d2 && x.d3 == y.d3;
        default:
            return false;
    }
}

// The bodies of the catalogue's two-source rows.
#define OZO_ROW_BODY_COMBINATIONS(cls, values, imageValue, valueImage, images)                               \
    int cls::Execute() {                                                                                    \
        return RunCombinations(                                                                             \
            []([[maybe_unused]] const PixelValue& v1, [[maybe_unused]] const PixelValue& v2) -> PixelValue { \
                return values;                                                                              \
            },                                                                                              \
            []([[maybe_unused]] OZO_Image& d, [[maybe_unused]] OZO_Image* a,                                \
               [[maybe_unused]] const PixelValue& v2) -> int { return imageValue; },                        \
            []([[maybe_unused]] OZO_Image& d, [[maybe_unused]] const PixelValue& v1,                        \
               [[maybe_unused]] OZO_Image* b) -> int { return valueImage; },                                \
            []([[maybe_unused]] OZO_Image& d, [[maybe_unused]] OZO_Image* a,                                \
               [[maybe_unused]] OZO_Image* b) -> int { return images; });                                   \
    }
// The expression is variadic so that it may contain top-level commas, as in a brace list or
// template arguments. The lambda captures nothing, so a row can use d, s and v but not the
// operation's own members.
#define OZO_ROW_BODY_IMAGE_AND_VALUE(cls, ...)                                                        \
    int cls::Execute() {                                                                             \
        return RunImageAndValue([](OZO_Image& d, OZO_Image* s, const PixelValue& v) -> int {          \
            return __VA_ARGS__;                                                                       \
        });                                                                                           \
    }
// The row's expression yields a PixelValue, not a status, and sees no destination image; a failure
// inside it can only leave as an exception.
#define OZO_ROW_BODY_IMAGE_AND_VALUE_STATISTIC(cls, ...)                                              \
    int cls::Execute() {                                                                             \
        return RunImageAndValueStatistic([](OZO_Image* s, const PixelValue& v) -> PixelValue {        \
            return __VA_ARGS__;                                                                       \
        });                                                                                           \
    }
// In a row, a is source 1 and b is source 2, and the expression's non-zero status is raised by
// RunTwoImages.
#define OZO_ROW_BODY_TWO_IMAGES(cls, ...)                                                             \
    int cls::Execute() {                                                                             \
        return RunTwoImages([](OZO_Image& d, OZO_Image* a, OZO_Image* b) -> int { return __VA_ARGS__; }); \
    }
// Defines the condition alone; creation, naming and Execute are those of OZO_condOp. Here a and b
// are the first two sources as plain operands, so the expression has to deal with their kinds, as
// FirstValueLarger and OperandsEqual do.
#define OZO_ROW_BODY_CONDITIONAL(cls, ...) \
    bool cls::ConditionHolds(OZO_Operand& a, OZO_Operand& b) { return __VA_ARGS__; }
#include "operations/row_bodies.inc"
