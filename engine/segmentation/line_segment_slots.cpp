// Segmentation along the lines of a binary image, and ridge tracing from a seed mask.
#include <vector>

#include "engine/images.h"
#include "engine/segmentation/skeleton_segment.h"
#include "engine/slot_body.h"
#include "engine/statistics/ridge_trace.h"

namespace OZOengine {

int OZO_Image::SegmentBySkeleton(const OZO_Image* source, const OZO_Image* lineImage) {
    return DispatchSlot<slot::SegmentBySkeleton>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        if (const int status = CompareGeometry(this, source)) return status;
        if (const int status = CheckSize(*this, lineImage)) return status;
        if (lineImage->TypeCode() != IMG_BINARY) return int(ST_CONVERT_NEEDS_1BIT);
        return RunPinnedWork(
            *this, ST_NO_MEMORY_32BIT,
            [&](const PinnedImages& pins) {
                const uint8_t* lines = pins.Pixels<const uint8_t>(2);
                int worst = 0;
                for (int p = 0; p < P::planes; ++p) {
                    const PlaneView<T> out = PlaneOf<T>(*this, pins.Pixels<uint8_t>(0), p);
                    const PlaneView<T> in = PlaneOf<T>(*source, pins.Pixels<uint8_t>(1), p);
                    const int status = SkeletonSegment<T>(in.data, height, width, lines, out.data);
                    worst = WorstStatus(worst, status);
                    // Colour planes all run; the imaginary plane only after the real one succeeded.
                    if (status != 0 && P::visit == PlaneVisit::ComplexPair) break;
                }
                return worst;
            },
            {this, source, lineImage});
    });
}

int OZO_Image::TraceRidgesInto(const uint8_t* seeds, uint8_t* destination) const {
    return DispatchSlot<slot::TraceRidgesInto>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        if constexpr (P::planes == 1) {
            return RunKernel([&] {
                PinnedImages pin{this};
                return TraceRidgesKernel(pin.Pixels<const T>(0), seeds, height, width, destination);
            });
        } else {
            // Colour is traced on the grey level, complex data on the magnitude; the conversion pins
            // the store by itself.
            using Grey = std::conditional_t<P::visit == PlaneVisit::EachPlane, uint8_t, double>;
            std::vector<Grey> grey;
            try {
                grey.resize(size_t(PixelCount()));
            } catch (const std::bad_alloc&) {
                return P::visit == PlaneVisit::EachPlane ? ST_NO_MEMORY_BYTES : ST_NO_MEMORY_DOUBLES;
            }
            return RunKernel([&] {
                ComputeLuminance(grey.data());
                return TraceRidgesKernel(grey.data(), seeds, height, width, destination);
            });
        }
    });
}

int OZO_Image::TraceRidges(const OZO_Image* source, const OZO_Image* seeds) {
    return DispatchSlot<slot::TraceRidges>(*this, [&](auto) {
        if (const int status = CheckSize(*this, seeds)) return status;
        // The grey plane is read at every pixel of the destination: it must be there and as large.
        if (const int status = CheckSize(*this, source)) return status;
        return RunPinnedWork(
            *this, ST_NO_MEMORY_BYTES,
            [&](const PinnedImages& pins) {
                return source->TraceRidgesInto(pins.Pixels<const uint8_t>(1), pins.Pixels<uint8_t>(0));
            },
            {this, seeds});
    });
}

}  // namespace OZOengine
