// Generators: constant fill, inscribed ellipse, Gaussian bell and kernel, the binary structuring
// shapes, and the kernel prepared for a convolution through the Fourier transform.
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "engine/images.h"
#include "engine/kernels/generators.h"
#include "engine/kernels/number_rules.h"
#include "engine/kernels/value_arithmetic.h"
#include "engine/kernels/sums.h"
#include "engine/kernels/swap_quadrants.h"
#include "engine/slot_body.h"
#include "engine/statistics/sum_of_floats.h"

namespace OZOengine {

namespace {

template <class P>
constexpr bool IsColour = P::visit == PlaneVisit::EachPlane;
template <class P>
constexpr bool IsComplex = P::visit == PlaneVisit::ComplexPair;

// The destination's pixels, every plane one after another, n per plane.
template <class P, class Work>
int OnOwnPixels(OZO_Image& image, Work&& work) {
    using T = typename P::element_type;
    // n counts the pixels of a single plane, so work fills elements 0 to n - 1 and has to write
    // any further planes itself.
    const int64_t n = image.PixelCount();
    // The pointer comes from the pins, so it must not be kept after work returns. StatusOfCall
    // takes work that returns nothing, as in Fill, as well as work that returns a status, as in
    // MakeEllipse.
    return RunSlotBody(image, ST_NO_MEMORY_OBJECT,
                       [&](const PinnedImages& pins) { return StatusOfCall([&] { return work(n, pins.Pixels<T>(0)); }); });
}

// The ellipse of the first plane copied to the other colour planes, or the imaginary plane zeroed.
template <class P, class T>
void SpreadFirstPlane(T* elements, int64_t n) {
    if constexpr (IsColour<P>) {
        // Planes lie back to back: with n = 100 the copies start at elements 100 and 200. The
        // first plane must be finished before this runs.
        for (int p = 1; p < 3; ++p) std::memcpy(elements + p * n, elements, size_t(n) * sizeof(T));
    } else if constexpr (IsComplex<P>) {
        for (int64_t i = 0; i < n; ++i) elements[n + i] = 0.0;
    }
}

template <class T>
double SumOfPlane(const T* elements, int64_t n) {
    if constexpr (std::is_same_v<T, float>) return double(SumOfFloats(elements, n));
    else return SumPixels(elements, n);
}

}  // namespace

int OZO_Image::Fill(double value) {
    return DispatchSlot<slot::Fill>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        return OnOwnPixels<P>(*this, [&](int64_t n, T* elements) {
            T v;
            if constexpr (std::is_same_v<T, float>) {
                constexpr double largest = double(std::numeric_limits<float>::max());
                // The limits are tested first because converting a double beyond float's range is
                // undefined in C++. 1e300 or infinity becomes the largest float, while NaN fails
                // both comparisons and goes on to ToFloat.
                v = value > largest ? float(largest) : value < -largest ? -float(largest) : ToFloat(value);
            } else if constexpr (std::is_same_v<T, double>) {
                v = value;
            } else {
                v = ClampToUnsigned<T>(value);
            }
            FillElements(elements, n, v);
            SpreadFirstPlane<P>(elements, n);
        });
    });
}

// With normalise the ellipse is drawn twice: first with ones, whose sum tells how many pixels
// share the value, then with value divided by that sum. If the ones add up to 50, a value of 100
// is drawn as 2.
int OZO_Image::MakeEllipse(double value, bool normalise) {
    return DispatchSlot<slot::MakeEllipse>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        if (width == 0) return ST_ELLIPSE_ZERO_X_AXIS;
        if (height == 0) return ST_ELLIPSE_ZERO_Y_AXIS;
        return OnOwnPixels<P>(*this, [&](int64_t n, T* elements) -> int {
            double inside = value;
            if (normalise) {
                if (const int status = EllipseFillKernel<T>(elements, width, height, T(1))) return status;
                // The sum covers the first plane alone, so in a colour image each plane is
                // normalised by itself, not the three together.
                inside = value / SumOfPlane(elements, n);
            }
            if (const int status = EllipseFillKernel<T>(elements, width, height, StoreTruncated<T>(inside))) return status;
            SpreadFirstPlane<P>(elements, n);
            return 0;
        });
    });
}

int OZO_Image::MakeGaussian(double amplitude, double sigma, bool normalise) {
    return DispatchSlot<slot::MakeGaussian>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        return OnOwnPixels<P>(*this, [&](int64_t n, T* elements) {
            // Height comes before width here, while EllipseFillKernel takes width first; swapping
            // them would go unnoticed on square images.
            GaussianFillKernel<T>(amplitude, sigma, height, width, elements, normalise);
            // Colour planes are each drawn and normalised alike, so they are equal.
            SpreadFirstPlane<P>(elements, n);
        });
    });
}

int OZO_Image::MakeGaussianKernel(double sigma) {
    return DispatchSlot<slot::MakeGaussianKernel>(*this, [&](auto) -> int {
        // Zero (or NaN) would normalise 0 / 0 into a kernel of NaNs.
        if (!(sigma > 0.0)) return ST_DEVIATION_NOT_POSITIVE;
        // A height that differs from the width is answered with the width status; the image is not
        // resized to fit.
        if (width != height) return ST_SET_WIDTH_FAILED;
        return MakeGaussian(1.0, sigma, true);
    });
}

int OZO_Image::MakeCircle(double diameter) {
    return DispatchSlot<slot::MakeCircle>(*this, [&](auto) -> int {
        // The diameter must equal both sides exactly: 7.0 fits a 7 by 7 image, 7.5 or NaN is
        // refused here. With the sides equal, the inscribed ellipse is the circle.
        if (!(diameter == double(width))) return ST_SET_WIDTH_FAILED;
        if (!(diameter == double(height))) return ST_SET_HEIGHT_FAILED;
        return MakeEllipse(1.0, false);
    });
}

int OZO_Image::MakeVerticalLine() {
    return DispatchSlot<slot::MakeVerticalLine>(*this, [&](auto) -> int {
        if (width != 1) return ST_SET_WIDTH_FAILED;
        return OnOwnPixels<PixelType<IMG_BINARY>>(*this, [&](int64_t n, uint8_t* elements) { FillElements(elements, n, uint8_t(1)); });
    });
}

int OZO_Image::MakeHorizontalLine() {
    return DispatchSlot<slot::MakeHorizontalLine>(*this, [&](auto) -> int {
        if (height != 1) return ST_SET_HEIGHT_FAILED;
        return OnOwnPixels<PixelType<IMG_BINARY>>(*this, [&](int64_t n, uint8_t* elements) { FillElements(elements, n, uint8_t(1)); });
    });
}

int OZO_Image::KernelSpectrumInto(int referenceHeight, int referenceWidth, double* buffer) const {
    return DispatchSlot<slot::KernelSpectrumInto>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        // Rounds an even size up to the next odd one so the kernel has a middle pixel: 4 becomes
        // 5, 5 stays 5.
        const int64_t oddH = 2 * (int64_t(height) / 2) + 1;
        const int64_t oddW = 2 * (int64_t(width) / 2) + 1;
        // As the callers rely on: the width may not reach the reference's, the height may equal it.
        if (oddW >= referenceWidth) return ST_SEPARABLE_KERNEL_TOO_WIDE;
        if (oddH > referenceHeight) return ST_SEPARABLE_KERNEL_TOO_HIGH;
        return GuardedStatus([&]() -> int {
            PinnedImages pin{this};
            const T* kernel = pin.Pixels<T>(0);
            std::vector<T> odd;
            try {
                // Caught here rather than left to GuardedStatus so that the status can tell the
                // element type: doubles have their own, every other type reports floats.
                odd.assign(size_t(oddH * oddW), T(0));
            } catch (const std::bad_alloc&) {
                return std::is_same_v<T, double> ? ST_NO_MEMORY_DOUBLES : ST_NO_MEMORY_FLOATS;
            }
            if (const int status = MakeOddSizedCopy(kernel, height, width, odd.data())) return status;
            // The kernel goes to the middle of the buffer with zeros around it, then SwapQuadrants
            // rearranges that same buffer in place, so the buffer needs referenceHeight *
            // referenceWidth doubles.
            PlaceCentred(odd.data(), int(oddH), int(oddW), buffer, referenceHeight, referenceWidth, 0.0);
            odd = {};
            return SwapQuadrants(buffer, referenceHeight, referenceWidth, buffer);
        });
    });
}

}  // namespace OZOengine
