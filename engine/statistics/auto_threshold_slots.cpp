// The automatic single-level thresholds: the public slots of the binary destination check the
// source and pin the destination; the source's worker finds its threshold and marks the pixels
// above it.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/image_histogram.h"
#include "engine/images.h"
#include "engine/slot_body.h"
#include "engine/statistics/auto_threshold.h"
#include "engine/statistics/hist_16bit.h"
#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_sorted.h"
#include "engine/statistics/sis_threshold.h"
#include "engine/statistics/threshold_marks.h"

namespace OZOengine {

namespace {

// The public slot's body: checks, pins the destination and hands its bytes to the worker.
template <class Worker>
int RunThresholdSlot(OZO_BasicImage& destination, const OZO_BasicImage* source, Worker&& worker) {
    if (const int status = CheckSize(destination, source)) return status;
    return RunPinnedWork(
        destination, ST_NO_MEMORY_OBJECT, [&](const PinnedImages& pins) { return worker(pins.Pixels<uint8_t>(0)); },
        {&destination});
}

// pixel > level on one plane of T.
template <class T>
void MarkAboveNumber(const T* pixels, int64_t n, double threshold, uint8_t* dest) {
    MarkAbove(pixels, n, ThresholdForm<T>(threshold), dest);
}

// Magnitude of each complex pixel above the threshold, as the magnitude histogram forms it.
void MarkMagnitudeAbove(const double* re, const double* im, int64_t n, double threshold, uint8_t* dest) {
    ForChunks(n, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) dest[i] = uint8_t(std::sqrt(re[i] * re[i] + im[i] * im[i]) > threshold);
    });
}

template <class P>
int MarkAboveSisOf(const OZO_BasicImage& image, uint8_t* destination) {
    using T = typename P::element_type;
    return RunKernel([&] {
        PinnedImages pin{&image};
        const T* pixels = pin.Pixels<T>(0);
        const int64_t n = image.PixelCount();
        if (!pixels || n == 0) return 0;
        if constexpr (P::planes == 1) {
            double t = 0;
            if (const int status = SisThreshold(pixels, image.height, image.width, &t)) return status;
            MarkAboveNumber(pixels, n, t, destination);
        } else {
            // Every plane's threshold first: a failing plane writes nothing.
            double t[P::planes];
            for (int p = 0; p < P::planes; ++p)
                if (const int status = SisThreshold(pixels + p * n, image.height, image.width, &t[p])) return status;
            MarkAboveNumber(pixels, n, t[0], destination);
            std::vector<uint8_t> work(static_cast<size_t>(n));
            for (int p = 1; p < P::planes; ++p) {
                MarkAboveNumber(pixels + p * n, n, t[p], work.data());
                AndMarks(work.data(), n, destination);
            }
        }
        return 0;
    });
}

// The threshold of one kind of histogram: 0 BCV, 1 IsoData.
template <class Hist>
double HistogramThreshold(const Hist& h, int mode) {
    return mode == 0 ? double(h.FindBcvThreshold()) : double(h.FindIsoDataThreshold());
}

// One 8-bit plane thresholded on a histogram of its own.
void MarkBytePlane(const uint8_t* plane, int64_t n, int mode, uint8_t* dest) {
    const OZO_1dHist1 h(plane, n);
    MarkAboveNumber(plane, n, HistogramThreshold(h, mode), dest);
}

// The worker of the histogram thresholds (mode 0 BCV, 1 IsoData); the histogram stays cached.
template <class P>
int MarkAboveHistogramThreshold(OZO_BasicImage& image, int mode, uint8_t* destination) {
    using T = typename P::element_type;
    return RunKernel([&] {
        const int64_t n = image.PixelCount();
        if (n == 0) return 0;
        if constexpr (P::visit == PlaneVisit::EachPlane) {
            PinnedImages pin{&image};
            const uint8_t* pixels = pin.Pixels<uint8_t>(0);
            if (!pixels) return 0;
            MarkBytePlane(pixels, n, mode, destination);
            std::vector<uint8_t> work(static_cast<size_t>(n));
            for (int p = 1; p < 3; ++p) {
                MarkBytePlane(pixels + p * n, n, mode, work.data());
                AndMarks(work.data(), n, destination);
            }
        } else if constexpr (P::visit == PlaneVisit::ComplexPair) {
            std::shared_ptr<OZO_DblHst> h;
            {
                auto hold = image.cache.Hold();
                image.BuildLuminanceHistogram();
                h = std::dynamic_pointer_cast<OZO_DblHst>(image.cache.histogram);
            }
            if (!h) return 0;
            const double t = HistogramThreshold(*h, mode);
            PinnedImages pin{&image};
            const double* re = pin.Pixels<double>(0);
            if (!re) return 0;
            MarkMagnitudeAbove(re, re + n, n, t, destination);
        } else {
            using Hist = std::conditional_t<
                sizeof(T) == 1, OZO_1dHist1,
                std::conditional_t<sizeof(T) == 2, OZO_1dHist2,
                                   std::conditional_t<std::is_same_v<T, uint32_t>, OZO_UIntHst,
                                                      std::conditional_t<std::is_same_v<T, float>, OZO_FltHst, OZO_DblHst>>>>;
            const auto h = BuiltHistogram<Hist>(image);
            if (!h) return 0;
            const double t = HistogramThreshold(*h, mode);
            PinnedImages pin{&image};
            const T* pixels = pin.Pixels<T>(0);
            if (!pixels) return 0;
            MarkAboveNumber(pixels, n, t, destination);
        }
        return 0;
    });
}

}  // namespace

int OZO_Image::MarkAboveSIS(uint8_t* destination) const {
    return DispatchSlot<slot::MarkAboveSIS>(
        *this, [&](auto type) { return MarkAboveSisOf<decltype(type)>(*this, destination); });
}

int OZO_Image::ThresholdSIS(const OZO_Image* source) {
    return DispatchSlot<slot::ThresholdSIS>(*this, [&](auto) {
        return RunThresholdSlot(*this, source, [&](uint8_t* bytes) { return source->MarkAboveSIS(bytes); });
    });
}

int OZO_Image::MarkAboveBCV(uint8_t* destination) {
    return DispatchSlot<slot::MarkAboveBCV>(
        *this, [&](auto type) { return MarkAboveHistogramThreshold<decltype(type)>(*this, 0, destination); });
}

int OZO_Image::ThresholdBCV(OZO_Image* source) {
    return DispatchSlot<slot::ThresholdBCV>(*this, [&](auto) {
        // The worker answers 0 unless its histogram or a work plane could not be had: that failure
        // is reported, not hidden behind a success.
        return RunThresholdSlot(*this, source, [&](uint8_t* bytes) { return source->MarkAboveBCV(bytes); });
    });
}

int OZO_Image::MarkAboveIsoData(uint8_t* destination) {
    return DispatchSlot<slot::MarkAboveIsoData>(
        *this, [&](auto type) { return MarkAboveHistogramThreshold<decltype(type)>(*this, 1, destination); });
}

int OZO_Image::ThresholdIsoData(OZO_Image* source) {
    return DispatchSlot<slot::ThresholdIsoData>(*this, [&](auto) {
        return RunThresholdSlot(*this, source, [&](uint8_t* bytes) { return source->MarkAboveIsoData(bytes); });
    });
}

}  // namespace OZOengine
