// Whole-image statistics: mean, deviation, sum, the per-channel and channel-ratio moments, and the
// percentile of colour and complex images plane by plane.
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "engine/core/raise_status.h"
#include "engine/images.h"
#include "engine/kernels/sums.h"
#include "engine/slot_body.h"
#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_sorted.h"
#include "engine/statistics/image_statistics.h"
#include "engine/statistics/sum_of_floats.h"

namespace OZOengine {

namespace {

// A work array of n elements of T; `code` is thrown when it cannot be had.
template <class T>
std::unique_ptr<T[]> WorkArray(int64_t n, int code) {
    // An empty image still asks for one element, so a null pointer can only mean a failed
    // allocation. The elements are left unset, and each caller must write them before reading.
    T* p = new (std::nothrow) T[size_t(n > 0 ? n : 1)];
    if (!p) RaiseStatus(code);
    return std::unique_ptr<T[]>(p);
}

// The grey plane (red + green + blue) / 3 of an RGB image, or the magnitudes of a complex one.
std::unique_ptr<uint8_t[]> GreyPlane(const OZO_BasicImage& image) {
    auto grey = WorkArray<uint8_t>(image.PixelCount(), ST_NO_MEMORY_BYTES);
    image.ComputeLuminance(grey.get());
    return grey;
}

std::unique_ptr<double[]> MagnitudePlane(const OZO_BasicImage& image) {
    auto magnitude = WorkArray<double>(image.PixelCount(), ST_NO_MEMORY_DOUBLES);
    image.ComputeLuminance(magnitude.get());
    return magnitude;
}

// Mean of one plane by its type's rule: exact sums for bytes and words, double for the rest.
template <class T>
double PlaneMean(const T* plane, int64_t n) {
    if constexpr (sizeof(T) <= 2) return ParallelExactSum(plane, n) / double(n);
    else return MeanOfArray(plane, n, false);
}

// Pins the image, hands f the first pixel and the pixel count, and returns f's result. The pin is
// a local that ends with this call, so f must finish with the pointer before it returns and must
// not pass it on.
template <class P, class F>
auto WithPixels(const OZO_BasicImage& image, F&& f) {
    PinnedImages pin{&image};
    return f(pin.Pixels<typename P::element_type>(0), image.PixelCount());
}

// Colour pixels are first reduced to one grey byte each, so the result is the mean of values
// already fitted to bytes. It can differ from the average of the three channel means: a pixel of
// 1, 0, 0 has a grey of 1/3, which a byte cannot hold.
template <class P>
PixelValue MeanOf(const OZO_BasicImage& image) {
    if constexpr (P::visit == PlaneVisit::EachPlane) {
        const auto grey = GreyPlane(image);
        return PixelValue::Real(ParallelExactSum(grey.get(), image.PixelCount()) / double(image.PixelCount()));
    } else {
        return WithPixels<P>(image, [](const auto* pixels, int64_t n) {
            // A complex image stores its n real parts first and its n imaginary parts after them,
            // so pixels + n starts the second plane. Each part gets a mean of its own.
            if constexpr (P::visit == PlaneVisit::ComplexPair)
                return PixelValue::Complex(MeanOfArray(pixels, n, false), MeanOfArray(pixels + n, n, false));
            else return PixelValue::Real(PlaneMean(pixels, n));
        });
    }
}

// Takes the same route as MeanOf for each pixel class: the grey plane for colour, the two parts
// separately for complex, the pixels themselves otherwise. A change to one route belongs in both,
// or mean and deviation would describe different data.
template <class P>
PixelValue StdDevOf(const OZO_BasicImage& image) {
    if constexpr (P::visit == PlaneVisit::EachPlane) {
        const auto grey = GreyPlane(image);
        return PixelValue::Real(DeviationOf(VarianceOfArray(grey.get(), image.PixelCount())));
    } else {
        return WithPixels<P>(image, [](const auto* pixels, int64_t n) {
            if constexpr (P::visit == PlaneVisit::ComplexPair)
                return PixelValue::Complex(DeviationOf(VarianceOfArray(pixels, n)),
                                           DeviationOf(VarianceOfArray(pixels + n, n)));
            else return PixelValue::Real(DeviationOf(VarianceOfArray(pixels, n)));
        });
    }
}

// Red, green and blue by fn(plane, n) as a three-double record.
template <class F>
PixelValue PerChannel(const OZO_BasicImage& image, F&& fn) {
    PinnedImages pin{&image};
    const uint8_t* planes = pin.Pixels<uint8_t>(0);
    const int64_t n = image.PixelCount();
    // The channel planes lie back to back, n bytes each, so fn sees one contiguous plane per call
    // and needs no stride.
    return PixelValue::Triple(fn(planes, n), fn(planes + n, n), fn(planes + 2 * n, n));
}

// The three ratio planes R/G, G/B, B/R of an RGB image in float, each handed to fn in turn; 436 when
// a float plane cannot be had.
template <class F>
PixelValue PerRatio(const OZO_BasicImage& image, F&& fn) {
    // All three work arrays are obtained before the image is pinned, so a failed allocation is
    // thrown before any pixel is touched.
    const int64_t n = image.PixelCount();
    auto first = WorkArray<float>(n, ST_NO_MEMORY_FLOATS);
    auto second = WorkArray<float>(n, ST_NO_MEMORY_FLOATS);
    auto ratio = WorkArray<float>(n, ST_NO_MEMORY_FLOATS);
    PinnedImages pin{&image};
    const uint8_t* planes = pin.Pixels<uint8_t>(0);
    double result[3];
    for (int c = 0; c < 3; ++c) {
        const uint8_t* a = planes + c * n;
        // The divisor is the next plane, wrapping at the end: c = 0 pairs planes 0 and 1, c = 1
        // pairs 1 and 2, and c = 2 pairs 2 with 3 % 3 = 0.
        const uint8_t* b = planes + ((c + 1) % 3) * n;
        for (int64_t i = 0; i < n; ++i) {
            first[size_t(i)] = float(a[i]);
            second[size_t(i)] = float(b[i]);
        }
        RatioOfPlanes(first.get(), second.get(), ratio.get(), n);
        // The same ratio array is overwritten on the next pass, so fn has to reduce it to a number
        // here and keep no pointer to it.
        result[c] = fn(ratio.get(), n);
    }
    return PixelValue::Triple(result[0], result[1], result[2]);
}

// Real / imaginary per pixel in double, the largest double where the imaginary part is 0.
std::unique_ptr<double[]> ComplexRatios(const double* re, const double* im, int64_t n) {
    auto ratio = WorkArray<double>(n, ST_NO_MEMORY_DOUBLES);
    // The test against 0.0 also catches negative zero, so neither sign of zero reaches the
    // division. A pixel of 3 + 2i gives 1.5, and one of 3 + 0i gives the largest double.
    for (int64_t i = 0; i < n; ++i)
        ratio[size_t(i)] = im[i] == 0.0 ? std::numeric_limits<double>::max() : re[i] / im[i];
    return ratio;
}

// Serves both ratio slots, with `deviation` choosing the statistic. Colour gives a triple, one
// number per ratio plane; complex gives a single real number, from real over imaginary.
template <class P>
PixelValue RatioStatistic(OZO_Image& image, bool deviation) {
    if constexpr (P::visit == PlaneVisit::EachPlane) {
        return PerRatio(image, [&](const float* r, int64_t n) {
            return deviation ? DeviationOf(VarianceOfArray(r, n)) : MeanOfArray(r, n, true);
        });
    } else if constexpr (P::visit == PlaneVisit::ComplexPair) {
        PinnedImages pin{&image};
        const double* re = pin.Pixels<double>(0);
        const int64_t n = image.PixelCount();
        const auto ratio = ComplexRatios(re, re + n, n);
        return PixelValue::Real(deviation ? DeviationOf(VarianceOfArray(ratio.get(), n))
                                          : MeanOfArray(ratio.get(), n, true));
    } else {
        // With a single channel there is nothing to divide, so the answer is a constant triple for
        // both statistics and no pixel is read.
        return PixelValue::Triple(1.0, 1.0, 1.0);
    }
}

// Chooses the summation by pixel type. Colour is summed over its grey plane, so the result is
// about a third of the total of all channel bytes; complex is summed over magnitudes, so opposite
// values do not cancel.
template <class P>
double SumOf(const OZO_BasicImage& image) {
    using T = typename P::element_type;
    const int64_t n = image.PixelCount();
    if constexpr (P::visit == PlaneVisit::EachPlane) {
        const auto grey = GreyPlane(image);
        return ParallelExactSum(grey.get(), n);
    } else if constexpr (P::visit == PlaneVisit::ComplexPair) {
        const auto magnitude = MagnitudePlane(image);
        return SumPixels(magnitude.get(), n);
    } else {
        PinnedImages pin{&image};
        const T* pixels = pin.Pixels<T>(0);
        if constexpr (sizeof(T) <= 2) return ParallelExactSum(pixels, n);
        else if constexpr (std::is_same_v<T, uint32_t>) return double(SumOfUInts(pixels, n));
        else if constexpr (std::is_same_v<T, float>) return double(SumOfFloats(pixels, n));
        else return SumPixels(pixels, n);
    }
}

}  // namespace

PixelValue OZO_BasicImage::GetMean() {
    // DispatchSlot passes an object of which only the type is used: decltype(type) selects the
    // template for the pixel class.
    return DispatchSlot<slot::GetMean>(*this, [&](auto type) { return MeanOf<decltype(type)>(*this); });
}

PixelValue OZO_Image::GetStdDev() {
    return DispatchSlot<slot::GetStdDev>(*this, [&](auto type) { return StdDevOf<decltype(type)>(*this); });
}

PixelValue OZO_Image::GetChannelMeans() {
    return DispatchSlot<slot::GetChannelMeans>(*this, [&](auto type) {
        using P = decltype(type);
        // Only colour images give three numbers here. The others fall back to the plain mean, so a
        // caller must be ready for a real or complex value as well as a triple.
        if constexpr (P::visit == PlaneVisit::EachPlane)
            return PerChannel(*this, [](const uint8_t* p, int64_t n) { return ParallelExactSum(p, n) / double(n); });
        else return MeanOf<P>(*this);
    });
}

PixelValue OZO_Image::GetChannelStdDevs() {
    return DispatchSlot<slot::GetChannelStdDevs>(*this, [&](auto type) {
        using P = decltype(type);
        if constexpr (P::visit == PlaneVisit::EachPlane)
            return PerChannel(*this, [](const uint8_t* p, int64_t n) { return DeviationOf(VarianceOfArray(p, n)); });
        else return StdDevOf<P>(*this);
    });
}

PixelValue OZO_Image::GetChannelRatioMeans() {
    return DispatchSlot<slot::GetChannelRatioMeans>(
        *this, [&](auto type) { return RatioStatistic<decltype(type)>(*this, false); });
}

PixelValue OZO_Image::GetChannelRatioStdDevs() {
    return DispatchSlot<slot::GetChannelRatioStdDevs>(
        *this, [&](auto type) { return RatioStatistic<decltype(type)>(*this, true); });
}

double OZO_Image::GetSum() {
    return DispatchSlot<slot::GetSum>(*this, [&](auto type) { return SumOf<decltype(type)>(*this); });
}

}  // namespace OZOengine
