// Thresholds at the local mean within an intensity range: the public slots of the binary
// destination check the source and pin the destination; the source's worker compares each pixel's
// window mean with the interval around the pixel.
#include <memory>
#include <vector>

#include "engine/images.h"
#include "engine/slot_body.h"
#include "engine/statistics/local_mean_threshold.h"
#include "engine/statistics/threshold_marks.h"

namespace OZOengine {

namespace {

// Turns a grey, colour or complex image into a byte mask by comparing each pixel with the mean of
// the window around it. The three Threshold slots run on the destination: RunLocalMeanSlot checks
// both images and pins the destination, then hands its bytes to the matching Mark slot of the
// source. That slot dispatches again, this time on the source's pixel type, and MarkLocalMean
// feeds the planes to LocalMeanCompare. The mode number passed down tells the three tests apart.
template <class Worker>
int RunLocalMeanSlot(OZO_BasicImage& destination, const OZO_BasicImage* source, Worker&& worker) {
    // Has to precede the worker, which calls a method on source; a failing status returns before
    // the destination is pinned or written.
    if (const int status = CheckSize(destination, source)) return status;
    return RunPinnedWork(
        destination, ST_NO_MEMORY_OBJECT, [&](const PinnedImages& pins) { return worker(pins.Pixels<uint8_t>(0)); },
        {&destination});
}

// The worker: RGB plane by plane, ANDed (the first failing plane returns its status, earlier ones
// stay written); complex on the magnitude.
template <class P>
int MarkLocalMean(const OZO_BasicImage& image, uint8_t* destination, int b, double range, int mode) {
    using T = typename P::element_type;
    return RunKernel([&] {
        const int64_t n = image.PixelCount();
        const int h = image.height, w = image.width;
        if constexpr (P::visit == PlaneVisit::ComplexPair) {
            std::vector<double> magnitude(static_cast<size_t>(n));
            image.ComputeLuminance(magnitude.data());
            return LocalMeanCompare(magnitude.data(), h, w, destination, b, range, mode);
        } else {
            PinnedImages pin{&image};
            const T* pixels = pin.Pixels<T>(0);
            if (!pixels) return 0;
            // The first plane goes straight into the destination, which gives the AND below its
            // starting marks.
            if (const int status = LocalMeanCompare(pixels, h, w, destination, b, range, mode)) return status;
            if constexpr (P::planes > 1) {
                std::vector<uint8_t> work(static_cast<size_t>(n));
                for (int p = 1; p < P::planes; ++p) {
                    if (const int status = LocalMeanCompare(pixels + p * n, h, w, work.data(), b, range, mode))
                        return status;
                    // A pixel keeps its mark only if each plane marks it: 1, 1, 0 over three
                    // planes ends as 0.
                    AndMarks(work.data(), n, destination);
                }
            }
            return 0;
        }
    });
}

}  // namespace

int OZO_Image::MarkLocalMeanInRange(uint8_t* destination, int windowSize, double range) const {
    return DispatchSlot<slot::MarkLocalMeanInRange>(*this, [&](auto type) {
        return MarkLocalMean<decltype(type)>(*this, destination, windowSize, range, 1);
    });
}

// Mode 3, because the test is on the mean: a pixel stands above its surroundings when the mean
// falls below the interval around it. For pixel 100 and range 10 the interval is 90 to 110, so a
// mean of 85 gives 1 and a mean of 90 gives 0.
int OZO_Image::MarkAboveLocalMean(uint8_t* destination, int windowSize, double range) const {
    return DispatchSlot<slot::MarkAboveLocalMean>(*this, [&](auto type) {
        return MarkLocalMean<decltype(type)>(*this, destination, windowSize, range, 3);
    });
}

// Mode 2, the mean above the interval. A range below 1 is relative: pixel 100 with 0.25 gives 75
// to 125, so a mean of 130 is marked and 125 is not.
int OZO_Image::MarkBelowLocalMean(uint8_t* destination, int windowSize, double range) const {
    return DispatchSlot<slot::MarkBelowLocalMean>(*this, [&](auto type) {
        return MarkLocalMean<decltype(type)>(*this, destination, windowSize, range, 2);
    });
}

int OZO_Image::ThresholdLocalMeanInRange(const OZO_Image* source, int windowSize, double range) {
    return DispatchSlot<slot::ThresholdLocalMeanInRange>(*this, [&](auto) {
        return RunLocalMeanSlot(*this, source,
                                [&](uint8_t* bytes) { return source->MarkLocalMeanInRange(bytes, windowSize, range); });
    });
}

int OZO_Image::ThresholdAboveLocalMean(const OZO_Image* source, int windowSize, double range) {
    return DispatchSlot<slot::ThresholdAboveLocalMean>(*this, [&](auto) {
        return RunLocalMeanSlot(*this, source,
                                [&](uint8_t* bytes) { return source->MarkAboveLocalMean(bytes, windowSize, range); });
    });
}

int OZO_Image::ThresholdBelowLocalMean(const OZO_Image* source, int windowSize, double range) {
    return DispatchSlot<slot::ThresholdBelowLocalMean>(*this, [&](auto) {
        return RunLocalMeanSlot(*this, source,
                                [&](uint8_t* bytes) { return source->MarkBelowLocalMean(bytes, windowSize, range); });
    });
}

}  // namespace OZOengine
