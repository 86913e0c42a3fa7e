// Mixed-type arithmetic of two images (the combiners, AddImages, MultiplyImages).
#include <optional>

#include "engine/core/image_memory.h"
#include "engine/images.h"
#include "engine/kernels/mixed_arithmetic.h"
#include "engine/slot_body.h"

namespace OZOengine {

namespace {

// The visit is tested before the element type because a complex image also stores doubles: by
// element type alone it would be taken for FirstKind::Double. Whatever is neither colour, complex,
// float nor double counts as Unsigned, whatever its width.
template <class P>
constexpr FirstKind FirstKindOf() {
    if constexpr (P::visit == PlaneVisit::EachPlane) return FirstKind::Rgb;
    else if constexpr (P::visit == PlaneVisit::ComplexPair) return FirstKind::Complex;
    else if constexpr (std::is_same_v<typename P::element_type, float>) return FirstKind::Float;
    else if constexpr (std::is_same_v<typename P::element_type, double>) return FirstKind::Double;
    else return FirstKind::Unsigned;
}

// A colour second source gives Grey because RunCell asks for its kind only when the first source
// is not colour, and b then holds one luminance plane. Colour on colour bypasses this function and
// uses Integer plane by plane.
template <class P>
constexpr SecondKind SecondKindOf() {
    if constexpr (P::visit == PlaneVisit::EachPlane) return SecondKind::Grey;
    else if constexpr (P::visit == PlaneVisit::ComplexPair) return SecondKind::ComplexReal;
    else if constexpr (std::is_same_v<typename P::element_type, float>) return SecondKind::Float;
    else if constexpr (std::is_same_v<typename P::element_type, double>) return SecondKind::Double;
    else return SecondKind::Integer;
}

// The cell (Op, first type FP, second type SP) over n pixels: first planes a, destination planes
// out, second elements b (the grey levels of a colour second source unless the first is colour too).
template <MixedOp Op, class FP, class SP>
void RunCell(const uint8_t* a, const uint8_t* b, uint8_t* out, int64_t n) {
    using D = typename FP::element_type;
    using B = typename SP::element_type;
    const D* first = reinterpret_cast<const D*>(a);
    const B* second = reinterpret_cast<const B*>(b);
    D* destination = reinterpret_cast<D*>(out);
    constexpr FirstKind F = FirstKindOf<FP>();
    constexpr bool extreme = Op == MixedOp::Max || Op == MixedOp::Min;
    // Colour planes lie one after another, n elements each: with n = 100 they start at 0, 100 and
    // 200.
    if constexpr (F == FirstKind::Rgb) {
        if constexpr (SP::visit == PlaneVisit::EachPlane) {
            for (int p = 0; p < 3; ++p)
                MixedPlane<Op, F, SecondKind::Integer>(first + p * n, second + p * n, destination + p * n, n);
        } else {
            // A second source without colour has no plane per channel, so its same elements are
            // combined with each of the three planes.
            for (int p = 0; p < 3; ++p) MixedPlane<Op, F, SecondKindOf<SP>()>(first + p * n, second, destination + p * n, n);
        }
    } else if constexpr (F == FirstKind::Complex) {
        const double* re = first;
        const double* im = first + n;
        double* reOut = destination;
        double* imOut = destination + n;
        if constexpr (SP::visit == PlaneVisit::ComplexPair) {
            // Extremes, products and quotients need both parts of a number at once. Add and
            // subtract do not, so the last branch runs over real and imaginary planes as one
            // stretch of 2 * n doubles.
            if constexpr (extreme) ComplexExtremePlanes<Op>(re, im, second, second + n, reOut, imOut, n);
            else if constexpr (Op == MixedOp::Multiply) ComplexProductPlanes(re, im, second, second + n, reOut, imOut, n);
            else if constexpr (Op == MixedOp::Divide) ComplexQuotientPlanes(re, im, second, second + n, reOut, imOut, n);
            else MixedPlane<Op, F, SecondKind::ComplexReal>(first, second, destination, 2 * n);  // part by part
        } else if constexpr (extreme) {
            // The null pointer stands for the imaginary plane that a real second source does not
            // have.
            ComplexExtremePlanes<Op>(re, im, second, nullptr, reOut, imOut, n);
        } else {
            // Both calls read the same real second elements; the last template argument tells the
            // kernel whether it is working on the real plane (false) or the imaginary one (true).
            MixedPlane<Op, F, SecondKindOf<SP>(), false>(re, second, reOut, n);
            MixedPlane<Op, F, SecondKindOf<SP>(), true>(im, second, imOut, n);
        }
    } else {
        MixedPlane<Op, F, SecondKindOf<SP>()>(first, second, destination, n);
    }
}

template <MixedOp Op>
int CombinePixels(const OZO_Image& first, const OZO_Image* second, OZO_Image* destination) {
    // The caller checks; a mismatch here would write past the destination's pixels.
    int status = destination ? CompareGeometry(destination, &first) : ST_NO_SOURCE;
    // Runs only once the destination has matched the first source, and both checks come before
    // second is dereferenced or anything is written.
    if (!status) status = CheckSize(first, second);
    if (status) return status;
    // A binary first source reaches here only from an edited project file.
    if (first.TypeCode() == IMG_BINARY) return ST_NOT_FOR_TYPE;
    // A binary second source is the 8-bit image its store holds (bytes 0 and 1).
    const int secondCode = second->TypeCode() == IMG_BINARY ? IMG_GREY8 : second->TypeCode();
    const int64_t n = first.PixelCount();
    ImageMemory<uint8_t> grey;
    // Only a first source that is not colour needs the luminance plane. At least one byte is
    // requested, so an empty image does not ask for zero bytes and a null result means that memory
    // ran out.
    if (secondCode == IMG_RGB24 && first.TypeCode() != IMG_RGB24) {
        grey.reset(static_cast<uint8_t*>(TryAllocateImageMemory(size_t(n > 0 ? n : 1))));
        if (!grey) return ST_NO_MEMORY_BYTES;
        second->ComputeLuminance(grey.get());
    }
    // The optional lets the two branches pin different sets while the pins last until the function
    // returns. With a luminance plane the colour source is no longer read, so it is left out;
    // index 2 therefore exists only when grey is empty.
    std::optional<PinnedImages> pins;
    if (grey) pins.emplace(std::initializer_list<const OZO_BasicImage*>{&first, destination});
    else pins.emplace(std::initializer_list<const OZO_BasicImage*>{&first, destination, second});
    const uint8_t* a = pins->Pixels<uint8_t>(0);
    uint8_t* out = pins->Pixels<uint8_t>(1);
    const uint8_t* b = grey ? grey.get() : pins->Pixels<uint8_t>(2);
    // Two nested visits turn the run-time type codes into the template arguments of RunCell, one
    // instance per pair of types. secondCode stays IMG_RGB24 even when b is the luminance plane;
    // SecondKindOf then answers Grey, so only n bytes of b are read.
    VisitPixelType(
        first.TypeCode(),
        [&](auto firstType) {
            using FP = decltype(firstType);
            if constexpr (!FP::binary) {
                VisitPixelType(
                    secondCode,
                    [&](auto secondType) {
                        using SP = decltype(secondType);
                        // Binary types are compiled out: a binary first source has already
                        // returned, and a binary second one has been recoded as IMG_GREY8.
                        if constexpr (!SP::binary) RunCell<Op, FP, SP>(a, b, out, n);
                    },
                    [] {});
            }
        },
        [] {});
    // Must follow the writing, or extremes and labels derived from the old pixels would outlive
    // them.
    destination->PixelsChanged();
    return 0;
}

// A pin that fails is the answer.
template <MixedOp Op>
int Combine(const OZO_Image& first, const OZO_Image* second, OZO_Image* destination) {
    return GuardedStatus([&] { return CombinePixels<Op>(first, second, destination); });
}

// The checks of AddImages, then the combiner.
template <MixedOp Op>
int CheckedCombine(OZO_Image& destination, const OZO_Image* first, const OZO_Image* second) {
    int status = CheckSize(destination, first);
    if (!status) status = CheckSize(destination, second);
    // Not among the checks the callers make, but without it the combiner would write elements of
    // the first source's type into a destination of another.
    if (!status && first->TypeCode() != destination.TypeCode()) status = ST_TYPE_DIFFERS;
    if (status) return status;
    return Combine<Op>(*first, second, &destination);
}

}  // namespace

// In the MixedType methods this image is the first source and stays const; the result goes to the
// destination argument. AddImages and MultiplyImages are the other way round: they write into this
// image.
int OZO_Image::MixedTypeAdd(const OZO_Image* second, OZO_Image* destination) const {
    return Combine<MixedOp::Add>(*this, second, destination);
}
int OZO_Image::MixedTypeSubtract(const OZO_Image* second, OZO_Image* destination) const {
    return Combine<MixedOp::Subtract>(*this, second, destination);
}
int OZO_Image::MixedTypeMultiply(const OZO_Image* second, OZO_Image* destination) const {
    return Combine<MixedOp::Multiply>(*this, second, destination);
}
int OZO_Image::MixedTypeDivide(const OZO_Image* second, OZO_Image* destination) const {
    return Combine<MixedOp::Divide>(*this, second, destination);
}
int OZO_Image::MixedTypeMax(const OZO_Image* second, OZO_Image* destination) const {
    return Combine<MixedOp::Max>(*this, second, destination);
}
int OZO_Image::MixedTypeMin(const OZO_Image* second, OZO_Image* destination) const {
    return Combine<MixedOp::Min>(*this, second, destination);
}

int OZO_Image::AddImages(const OZO_Image* first, const OZO_Image* second) {
    return CheckedCombine<MixedOp::Add>(*this, first, second);
}

int OZO_Image::MultiplyImages(const OZO_Image* first, const OZO_Image* second) {
    // The lambda ignores the argument it is handed, since CombinePixels picks the types from the
    // images' own codes.
    return DispatchSlot<slot::MultiplyImages>(*this, [&](auto) { return CheckedCombine<MixedOp::Multiply>(*this, first, second); });
}

}  // namespace OZOengine
