// Convolution, edge filters, binomial, isotropic and line smoothing, toggle contrast: one body per
// slot for every type; colour runs each plane, complex the real plane and then the imaginary one.
#include <cmath>
#include <limits>

#include "engine/filters/binomial.h"
#include "engine/filters/convolution.h"
#include "engine/filters/edge_filters.h"
#include "engine/filters/isotropic.h"
#include "engine/filters/range_stats.h"
#include "engine/filters/toggle_contrast.h"
#include "engine/images.h"
#include "engine/real_plane_first.h"
#include "engine/slot_body.h"

namespace OZOengine {

namespace {

// A size argument truncated toward zero; beyond the int range it saturates (and is refused).
int TruncatedSize(double size) {
    // Only NaN differs from itself. It has to be caught first, because both comparisons below are
    // false for NaN and the cast to int would be undefined.
    if (!(size == size)) return 0;
    if (size >= 2147483647.0) return std::numeric_limits<int>::max();
    // The lower bound mirrors the upper one, so -1e12 becomes the smallest int instead of reaching
    // an undefined cast.
    if (size <= -2147483648.0) return std::numeric_limits<int>::min();
    // Only values that fit an int get here, and the cast drops the fraction: 3.9 gives 3 and -0.5
    // gives 0.
    return int(size);
}

// Runs kernel(source pixels, h, w, destination pixels) per plane of type P.
template <class P, class Kernel>
int RunFilter(OZO_Image& destination, const OZO_Image* source, Kernel&& kernel) {
    using T = typename P::element_type;
    // The lambda turns the two plane views into the kernel's argument order, source first and
    // destination last. Height and width come from the source view, and the kernel's return value
    // is the status of that plane.
    return RunPlaneSlot<P>(
        destination,
        [&](PlaneView<T> out, ConstPlaneView<T> in) { return kernel(in.data, in.height, in.width, out.data); },
        source);
}

// Binary and 8-bit pixels are laid out alike, as are complex and spectrum pixels.
int LayoutOf(int code) {
    // Convolve passes both type codes through here before comparing them, so a binary source is
    // accepted for an 8-bit destination and the reverse.
    if (code == IMG_BINARY) return IMG_GREY8;
    if (code == IMG_SPECTRUM) return IMG_COMPLEX;
    return code;
}

// The range statistics per plane, a complex image's real plane first.
template <class P>
int RunRangeStats(OZO_Image& destination, const OZO_Image* source, double windowSize, double range, int kind) {
    // Truncated once, so all planes use the same window; range is handed on as a double,
    // unrounded.
    const int n = TruncatedSize(windowSize);
    return RunRealPlaneFirst<P>(destination, source, [&](auto in, int h, int w, auto out) {
        return RangeStatsDispatch(in, h, w, out, n, range, kind);
    });
}

}  // namespace

// A vertical step of 10 grey levels gives a horizontal response of 4 * 10 = 40 and no vertical
// one, so 40 is stored; a step of 100 gives 400, which an 8-bit image stores as 255. The kernel
// refuses planes under 3 pixels wide or high.
int OZO_Image::SobelMagnitude(const OZO_Image* source) {
    return DispatchSlot<slot::SobelMagnitude>(*this, [&](auto type) {
        using P = decltype(type);
        return RunFilter<P>(*this, source, [](auto in, int h, int w, auto out) { return SobelMagnitudeKernel(in, h, w, out); });
    });
}

// Unlike the Sobel slots, the kernel has no minimum size. For 8-bit rows 10 20 / 30 50 the block
// differences are 50 60 / 40 40, and averaging them back gives 50 55 / 45 47.
int OZO_Image::RobertsModified(const OZO_Image* source) {
    return DispatchSlot<slot::RobertsModified>(*this, [&](auto type) {
        using P = decltype(type);
        return RunFilter<P>(*this, source, [](auto in, int h, int w, auto out) { return RobertsKernel(in, h, w, out); });
    });
}

// Integer types map -pi/2..pi/2 onto their range: in 8 bits an angle of 0 gives 1.5708 * 81.169 =
// 127.5, stored as 127. A flat area, with both responses 0, is stored as 0, or as -pi/2 in
// floating types.
int OZO_Image::GradientDirection(const OZO_Image* source) {
    return DispatchSlot<slot::GradientDirection>(*this, [&](auto type) {
        using P = decltype(type);
        return RunFilter<P>(*this, source,
                            [](auto in, int h, int w, auto out) { return GradientDirectionKernel(in, h, w, out); });
    });
}

int OZO_Image::BinomialLowPass(const OZO_Image* source, double size) {
    // Converted before the dispatch, so the type-specific bodies share one int and the lambda can
    // capture it by value.
    const int s = TruncatedSize(size);
    return DispatchSlot<slot::BinomialLowPass>(*this, [&](auto type) {
        using P = decltype(type);
        return RunFilter<P>(*this, source, [s](auto in, int h, int w, auto out) { return BinomialKernel(in, h, w, out, s); });
    });
}

int OZO_Image::IsotropicLowPass(const OZO_Image* source, double size) {
    const int b = TruncatedSize(size);
    return DispatchSlot<slot::IsotropicLowPass>(*this, [&](auto type) {
        using P = decltype(type);
        return RunFilter<P>(*this, source, [b](auto in, int h, int w, auto out) { return IsoLowPassKernel(in, h, w, out, b); });
    });
}

// Only the length is truncated; the angle stays a double. This kernel takes its parameters before
// the output pointer, while the other sized kernels here take theirs after it.
int OZO_Image::SmoothAlongLine(const OZO_Image* source, double length, double angle) {
    const int L = TruncatedSize(length);
    return DispatchSlot<slot::SmoothAlongLine>(*this, [&](auto type) {
        using P = decltype(type);
        return RunFilter<P>(*this, source, [L, angle](auto in, int h, int w, auto out) {
            return SmoothAlongLineKernel(in, h, w, L, angle, out);
        });
    });
}

int OZO_Image::ToggleContrast(const OZO_Image* source, double windowSize) {
    const int size = TruncatedSize(windowSize);
    return DispatchSlot<slot::ToggleContrast>(*this, [&](auto type) {
        using P = decltype(type);
        return RunFilter<P>(*this, source,
                            [size](auto in, int h, int w, auto out) { return ToggleContrastKernel(in, h, w, out, size); });
    });
}

int OZO_Image::Convolve(const OZO_Image* source, const OZO_Image* kernel, int shape) {
    return DispatchSlot<slot::Convolve>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        // The size check comes first because the work below uses this image's height and width for
        // both planes. The returns in this lambda are cast to int where needed, since its deduced
        // return type must be a single one.
        if (const int status = CheckSize(*this, source)) return status;
        // The source is read as planes of the destination's type: one laid out otherwise would be
        // read beyond its pixels.
        if (LayoutOf(source->TypeCode()) != LayoutOf(TypeCode())) return int(ST_TYPE_DIFFERS);
        // Must precede the kernel->TypeCode() call, which would dereference a null pointer.
        if (!kernel) return int(ST_NO_SOURCE);
        const int kernelType = kernel->TypeCode();
        // With only these two types let through, the choice further down can treat "not double" as
        // float.
        if (kernelType != IMG_FLOAT && kernelType != IMG_DOUBLE) return int(ST_CONVOLUTION_NEEDS_REAL_KERNEL);
        // Only 1 selects the elliptic form; any other value, negative ones included, means not
        // elliptic.
        const bool elliptic = shape == 1;
        return RunPinnedWork(
            *this, ST_NO_MEMORY_OBJECT,
            [&](const PinnedImages& pins) {
                // Starts at 0, the success status, and gathers the outcome of all planes.
                int worst = 0;
                for (int p = 0; p < P::planes; ++p) {
                    // Pin indices follow the list at the end of the call: 0 is this image, 1 the
                    // source, 2 the kernel. Reordering that list means changing the indices too.
                    // The pixels are fetched as bytes, and PlaneOf gives the view of plane p as T.
                    const PlaneView<T> out = PlaneOf<T>(*this, pins.Pixels<uint8_t>(0), p);
                    const PlaneView<T> in = PlaneOf<T>(*source, pins.Pixels<uint8_t>(1), p);
                    const int kh = kernel->height, kw = kernel->width;
                    // The kernel's pixels must be read in its own type, which is independent of T,
                    // so the pointer type and the function are chosen together.
                    const int status =
                        kernelType == IMG_DOUBLE
                            ? ConvolveWithDoubleKernel(in.data, height, width, out.data, pins.Pixels<double>(2), kh, kw, elliptic)
                            : ConvolveWithFloatKernel(in.data, height, width, out.data, pins.Pixels<float>(2), kh, kw, elliptic);
                    // A failing plane does not end the loop: the remaining planes are still
                    // processed and the statuses are merged.
                    worst = WorstStatus(worst, status);
                }
                return worst;
            },
            {this, source, kernel});
    });
}

// The range slots from here on differ only in the slot tag and the kind constant. The dispatched
// value serves only to name the plane type through decltype.
int OZO_Image::LocalMeanInRange(const OZO_Image* source, double windowSize, double range) {
    return DispatchSlot<slot::LocalMeanInRange>(*this, [&](auto type) {
        return RunRangeStats<decltype(type)>(*this, source, windowSize, range, kRangeMean);
    });
}

int OZO_Image::LocalMedianInRange(const OZO_Image* source, double windowSize, double range) {
    return DispatchSlot<slot::LocalMedianInRange>(*this, [&](auto type) {
        return RunRangeStats<decltype(type)>(*this, source, windowSize, range, kRangeMedian);
    });
}

// Takes the same window and range arguments as LocalMedianInRange; the kind constant alone selects
// the other statistic.
int OZO_Image::LocalMedianOutsideRange(const OZO_Image* source, double windowSize, double range) {
    return DispatchSlot<slot::LocalMedianOutsideRange>(*this, [&](auto type) {
        return RunRangeStats<decltype(type)>(*this, source, windowSize, range, kRangeMedianOutside);
    });
}

int OZO_Image::LocalVarianceInRange(const OZO_Image* source, double windowSize, double range) {
    return DispatchSlot<slot::LocalVarianceInRange>(*this, [&](auto type) {
        return RunRangeStats<decltype(type)>(*this, source, windowSize, range, kRangeVariance);
    });
}

int OZO_Image::MaximizeContrastInRange(const OZO_Image* source, double windowSize, double range) {
    return DispatchSlot<slot::MaximizeContrastInRange>(*this, [&](auto type) {
        return RunRangeStats<decltype(type)>(*this, source, windowSize, range, kRangeContrast);
    });
}

int OZO_Image::LocalMinInRange(const OZO_Image* source, double windowSize, double range) {
    return DispatchSlot<slot::LocalMinInRange>(*this, [&](auto type) {
        return RunRangeStats<decltype(type)>(*this, source, windowSize, range, kRangeMin);
    });
}

int OZO_Image::LocalMaxInRange(const OZO_Image* source, double windowSize, double range) {
    return DispatchSlot<slot::LocalMaxInRange>(*this, [&](auto type) {
        return RunRangeStats<decltype(type)>(*this, source, windowSize, range, kRangeMax);
    });
}

}  // namespace OZOengine
