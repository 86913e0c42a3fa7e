// Filling an image from a same-type image of another size: nearest-neighbour sampling of any size,
// and doubling and halving in both directions.
#include <cstdint>

#include "engine/filters/resample.h"
#include "engine/filters/resample_nearest.h"
#include "engine/images.h"
#include "engine/slot_body.h"

namespace OZOengine {

namespace {

// A source is present and of the destination's type, and the destination is twice its size.
int CheckDoubled(const OZO_Image& destination, const OZO_Image* source) {
    // Tested first because the lines below dereference the pointer. With several mismatches the
    // first test decides the status: type, then width, then height.
    if (!source) return ST_NO_SOURCE;
    if (source->TypeCode() != destination.TypeCode()) return ST_TYPE_DIFFERS;
    // The product is taken in 64 bits: a source width of 1073741824 doubles to 2147483648, one
    // more than a 32-bit int can hold. A source width of 5 accepts 10 only.
    if (int64_t(destination.width) != 2 * int64_t(source->width)) return ST_UPSAMPLING_WIDTH_WRONG;
    if (int64_t(destination.height) != 2 * int64_t(source->height)) return ST_UPSAMPLING_HEIGHT_WRONG;
    return 0;
}

// As above for half the size, by integer division.
int CheckHalved(const OZO_Image& destination, const OZO_Image* source) {
    if (!source) return ST_NO_SOURCE;
    if (source->TypeCode() != destination.TypeCode()) return ST_TYPE_DIFFERS;
    // The division drops the remainder, so source widths 6 and 7 both need a destination width of
    // 3.
    if (destination.width != source->width / 2) return ST_DOWNSAMPLING_WIDTH_WRONG;
    if (destination.height != source->height / 2) return ST_DOWNSAMPLING_HEIGHT_WRONG;
    return 0;
}

}  // namespace

int OZO_Image::ResampleFrom(const OZO_Image* source) {
    return DispatchSlot<slot::ResampleFrom>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        if (!source) return ST_NO_SOURCE;
        // P comes from the dispatch on this image alone; equal type codes are what let the
        // source's planes be read as T too.
        if (source->TypeCode() != TypeCode()) return ST_TYPE_DIFFERS;
        // Sizes differ by design, so the geometry is checked above and not by the slot body.
        return RunPlanesInOrder<P>(*this, *source, [](PlaneView<T> out, ConstPlaneView<T> in) {
            // Both sizes are passed because no check here ties one to the other.
            return ResampleNearest(in.data, in.height, in.width, out.data, out.height, out.width);
        });
    });
}

int OZO_Image::Upsample(const OZO_Image* source) {
    return DispatchSlot<slot::Upsample>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        // Besides the sizes, this covers the null case, so it has to come before *source is formed
        // below.
        if (const int status = CheckDoubled(*this, source)) return status;
        const int status = RunPlanesInOrder<P>(*this, *source, [](PlaneView<T> out, ConstPlaneView<T> in) {
            // The kernel is given no destination size: that the output holds twice the height and
            // width rests on the check above.
            return UpsampleKernel(in.data, in.height, in.width, out.data);
        });
        // Reset only once the planes have succeeded; a refused source or a failed kernel leaves
        // the marks as they were.
        if (status == 0) spectrumMarks = {};
        return status;
    });
}

// Takes the same sizes as Upsample and differs only in the routine run on each plane.
int OZO_Image::DuplicateXY(const OZO_Image* source) {
    return DispatchSlot<slot::DuplicateXY>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        if (const int status = CheckDoubled(*this, source)) return status;
        const int status = RunPlanesInOrder<P>(*this, *source, [](PlaneView<T> out, ConstPlaneView<T> in) {
            return ResampleNearest(in.data, in.height, in.width, out.data, out.height, out.width);
        });
        if (status == 0) spectrumMarks = {};
        return status;
    });
}

int OZO_Image::HalveByAveraging(const OZO_Image* source) {
    return DispatchSlot<slot::HalveByAveraging>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        if (const int status = CheckHalved(*this, source)) return status;
        const int status = RunPlanesInOrder<P>(*this, *source, [](PlaneView<T> out, ConstPlaneView<T> in) {
            // Only the source's size is passed: for a 7-wide source the kernel gets 7, and the 3
            // output columns are implied by the check.
            return HalveKernel(in.data, in.height, in.width, out.data);
        });
        if (status == 0) spectrumMarks = {};
        return status;
    });
}

int OZO_Image::Downsample(const OZO_Image* source) {
    return DispatchSlot<slot::Downsample>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        if (const int status = CheckHalved(*this, source)) return status;
        const int status = RunPlanesInOrder<P>(*this, *source, [](PlaneView<T> out, ConstPlaneView<T> in) {
            // With odd sizes the ratio is not exactly two: a 7-wide source arrives here as widths
            // 7 and 3.
            return ResampleNearest(in.data, in.height, in.width, out.data, out.height, out.width);
        });
        if (status == 0) spectrumMarks = {};
        return status;
    });
}

}  // namespace OZOengine
