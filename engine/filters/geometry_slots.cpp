// Quarter turns, the half-image shift, region copies and border expansion and contraction: pixels
// move unchanged between a source and a destination of another size.
#include <cmath>
#include <cstdint>

#include "engine/filters/geometry.h"
#include "engine/filters/largest_rect.h"
#include "engine/images.h"
#include "engine/kernels/blocks.h"
#include "engine/slot_body.h"

namespace OZOengine {

namespace {


// The turns compare the source's height with the destination's width and its width with the
// destination's height.
int CheckTurned(const OZO_Image& destination, const OZO_Image* source) {
    // Runs before the other checks because they read through source. When several things differ,
    // the first mismatch in this order decides the code returned.
    if (!source) return ST_NO_SOURCE;
    // A source 480 high and 640 wide needs a destination 640 high and 480 wide. The turn kernels
    // take only the source's sizes and derive the destination's row stride from them, so nothing
    // after this check would notice a wrong shape.
    if (source->height != destination.width) return ST_WIDTH_DIFFERS;
    if (source->width != destination.height) return ST_HEIGHT_DIFFERS;
    // Both planes are viewed with the one element type the dispatch chose, so source and
    // destination have to agree on it.
    if (source->TypeCode() != destination.TypeCode()) return ST_TYPE_DIFFERS;
    return 0;
}

// A border width truncated toward zero; one that no int holds can match no image size.
int64_t TruncatedBorder(double border) {
    // 2.9 gives 2 and -2.9 gives -2. NaN and infinities pass through trunc unchanged and are
    // caught by the isfinite test below.
    const double b = std::trunc(border);
    // The range test comes before the conversion because converting a double that int64_t cannot
    // hold is undefined. The substitute 2^40, doubled and added to an int size in 64 bits, exceeds
    // every int, so the callers' size comparisons fail and return their ordinary size codes.
    return std::isfinite(b) && std::fabs(b) < 1e9 ? int64_t(b) : int64_t(1) << 40;
}

}  // namespace

// A source with rows a b c and d e f becomes the three rows c f, b e, a d.
int OZO_Image::RotateLeft90(const OZO_Image* source) {
    return DispatchSlot<slot::RotateLeft90>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        if (const int status = CheckTurned(*this, source)) return status;
        const int status = RunPlanesInOrder<P>(*this, *source, [](PlaneView<T> out, ConstPlaneView<T> in) {
            RotateLeft90Kernel(in.data, in.height, in.width, out.data);
        });
        // Reset only on success, so a call refused by the checks leaves the marks as they were.
        if (status == 0) spectrumMarks = {};
        return status;
    });
}

// A source with rows a b c and d e f becomes the three rows d a, e b, f c.
int OZO_Image::RotateRight90(const OZO_Image* source) {
    return DispatchSlot<slot::RotateRight90>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        if (const int status = CheckTurned(*this, source)) return status;
        const int status = RunPlanesInOrder<P>(*this, *source, [](PlaneView<T> out, ConstPlaneView<T> in) {
            RotateRight90Kernel(in.data, in.height, in.width, out.data);
        });
        if (status == 0) spectrumMarks = {};
        return status;
    });
}

// A row a b c d becomes c d a b, and rows trade places the same way, so a second shift restores
// the image. An odd side is refused by the kernel, whose status also keeps the marks from being
// changed.
int OZO_Image::ShiftHalfImage(const OZO_Image* source) {
    return DispatchSlot<slot::ShiftHalfImage>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        if (const int status = CompareGeometry(this, source)) return status;
        // Copied before any pixel moves, so the result is marked from what the source held on
        // entry, even when source is this image.
        const SpectrumMarks marks = source->spectrumMarks;
        const int status = RunPlanesInOrder<P>(*this, *source, [](PlaneView<T> out, ConstPlaneView<T> in) {
            return ShiftHalfKernel(in.data, in.height, in.width, out.data);
        });
        // The quadrants changed places: a centred spectrum now has its origin in the corner.
        if (status == 0) spectrumMarks = {ShiftedLayout(marks.layout), marks.source};
        return status;
    });
}

// The region's size is this image's own width and height; x and y give its top left corner in the
// source.
int OZO_Image::CopyRegion(const OZO_Image* source, int x, int y) {
    return DispatchSlot<slot::CopyRegion>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        if (!source) return ST_NO_SOURCE;
        if (source->TypeCode() != TypeCode()) return ST_TYPE_DIFFERS;
        // A region reaching past any edge of the source (an interactive selection can) is refused
        // before anything is read.
        if (x < 0 || int64_t(x) + width > source->width) return ST_SUBIMAGE_TOO_WIDE;
        // With a source 100 high and a region 30 high, y = 70 passes and 71 is refused. The sum is
        // taken in 64 bits because a y near the top of int would overflow in 32.
        if (y < 0 || int64_t(y) + height > source->height) return ST_SUBIMAGE_TOO_HIGH;
        const int status = RunPlanesInOrder<P>(*this, *source, [x, y](PlaneView<T> out, ConstPlaneView<T> in) {
            return ExtractSubImage(in.data, in.height, in.width, x, y, out.data, out.height, out.width);
        });
        if (status == 0) spectrumMarks = {};
        return status;
    });
}

int OZO_Image::ExpandHalf(const OZO_Image* source) {
    return DispatchSlot<slot::ExpandHalf>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        if (!source) return ST_NO_SOURCE;
        if (source->TypeCode() != TypeCode()) return ST_TYPE_DIFFERS;
        const int W = source->width, H = source->height;
        // The half is an integer division, so a source 5 wide needs 5 + 2 * 2 = 9 columns, not 10,
        // and a source 1 wide gets no margin.
        if (int64_t(width) != int64_t(W) + 2 * (W / 2)) return ST_EXPANSION_WIDTH_WRONG;
        if (int64_t(height) != int64_t(H) + 2 * (H / 2)) return ST_EXPANSION_HEIGHT_WRONG;
        // The image is placed first and the margins filled second: the rows above and below are
        // copied from the first and last image rows once their sides are filled. Both steps agree
        // on the position, since for a height of 5 the kernel's (9 - 5) / 2 equals the 5 / 2 used
        // here.
        const int status = RunPlanesInOrder<P>(*this, *source, [](PlaneView<T> out, ConstPlaneView<T> in) {
            const int placed = CopyBlock(in.data, in.height, in.width, 0, 0, in.height, in.width, out.data, out.height,
                                         out.width, in.height / 2, in.width / 2);
            if (placed) return placed;
            return ExpandReplicateKernel(in.data, in.height, in.width, out.data, out.height, out.width);
        });
        if (status == 0) spectrumMarks = {};
        return status;
    });
}

int OZO_Image::ContractQuarter(const OZO_Image* source) {
    return DispatchSlot<slot::ContractQuarter>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        if (!source) return ST_NO_SOURCE;
        if (source->TypeCode() != TypeCode()) return ST_TYPE_DIFFERS;
        // The size rule of ExpandHalf with the roles exchanged: a result 5 wide needs a source 9
        // wide, and one 4 wide needs 8. A source 6 or 7 wide fits no result.
        if (int64_t(source->width) != int64_t(width) + 2 * (width / 2)) return ST_CONTRACTION_WIDTH_WRONG;
        if (int64_t(source->height) != int64_t(height) + 2 * (height / 2)) return ST_CONTRACTION_HEIGHT_WRONG;
        const int status = RunPlanesInOrder<P>(*this, *source, [](PlaneView<T> out, ConstPlaneView<T> in) {
            return CopyBlock(in.data, in.height, in.width, out.width / 2, out.height / 2, out.height, out.width,
                             out.data, out.height, out.width, 0, 0);
        });
        if (status == 0) spectrumMarks = {};
        return status;
    });
}

int OZO_Image::ExpandMirrorBorder(const OZO_Image* source, double border) {
    return DispatchSlot<slot::ExpandMirrorBorder>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        const int64_t b = TruncatedBorder(border);
        if (!source) return ST_NO_SOURCE;
        if (source->TypeCode() != TypeCode()) return ST_TYPE_DIFFERS;
        // A border of 2.9 counts as 2, so a source 10 wide needs a destination 14 wide.
        if (int64_t(width) != source->width + 2 * b) return ST_EXPANSION_WIDTH_WRONG;
        if (int64_t(height) != source->height + 2 * b) return ST_EXPANSION_HEIGHT_WRONG;
        // The reflection does not repeat the edge, so it reaches b elements beyond it.
        if (b >= source->width || b >= source->height) return ST_MIRROR_BORDER_TOO_WIDE;
        // The border itself is not passed on: the checked sizes already fix it as half their
        // difference on both axes.
        const int status = RunPlanesInOrder<P>(*this, *source, [](PlaneView<T> out, ConstPlaneView<T> in) {
            return PadMirrored(in.data, in.height, in.width, out.height, out.width, out.data);
        });
        if (status == 0) spectrumMarks = {};
        return status;
    });
}

int OZO_Image::CropBorder(const OZO_Image* source, double border) {
    return DispatchSlot<slot::CropBorder>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        const int64_t b = TruncatedBorder(border);
        if (!source) return ST_NO_SOURCE;
        if (source->TypeCode() != TypeCode()) return ST_TYPE_DIFFERS;
        // A source 640 wide with a border of 10 needs a destination 620 wide.
        if (int64_t(source->width) != width + 2 * b) return ST_CONTRACTION_WIDTH_WRONG;
        if (int64_t(source->height) != height + 2 * b) return ST_CONTRACTION_HEIGHT_WRONG;
        // Narrowing b to int loses nothing, because the 2^40 substitute has already failed the
        // size checks.
        const int status = RunPlanesInOrder<P>(*this, *source, [b](PlaneView<T> out, ConstPlaneView<T> in) {
            return CopyBlock(in.data, in.height, in.width, int(b), int(b), out.height, out.width, out.data, out.height,
                             out.width, 0, 0);
        });
        if (status == 0) spectrumMarks = {};
        return status;
    });
}

}  // namespace OZOengine

namespace OZOengine {

// There is no status to return, so a caller cannot tell a failure from a kernel result equal to an
// empty IntRect.
IntRect OZO_Image::LargestRectInMask() const {
    return DispatchSlot<slot::LargestRectInMask>(*this, [&](auto) {
        // A mask that cannot be pinned or a run list that cannot be held has no rectangle.
        try {
            // Built inside the try so that a failure to pin is caught too, and kept in scope until
            // the kernel has finished reading. The pixels are read as bytes whatever type the
            // dispatch passes.
            PinnedImages pins{this};
            return LargestRectInMaskKernel(pins.Pixels<uint8_t>(0), height, width);
        } catch (...) {
            return IntRect{};
        }
    });
}

}  // namespace OZOengine
