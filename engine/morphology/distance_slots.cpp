// The chamfer distance transform of a binary image, kept on the image, and its taking over into
// the pixels of an integral destination.
#include <new>

#include "engine/core/image_memory.h"
#include "engine/image_b.h"
#include "engine/image_pins.h"
#include "engine/label_takers.h"
#include "engine/morphology/chamfer_distance.h"
#include "engine/slot_body.h"

namespace OZOengine {

namespace {

// Largest distances from here on are too many levels to show.
constexpr int64_t kMostShownDistance = 0x1000000;

}  // namespace

int OZO_ImageB::ComputeDistanceTransform(bool frameFlag) {
    auto hold = cache.Hold();
    int64_t largest = 0;
    const int status = GuardedStatus(
        [&] {
            // The plane of an earlier transform is written over; a failure drops it below.
            // Image memory: a transform after the plane was dropped reuses a freed block, not fresh pages.
            if (!cache.distanceMap)
                cache.distanceMap = MakeImageMemory<int32_t>(size_t(PixelCount() > 0 ? PixelCount() : 1)).release();
            PinnedImages pins{this};
            return ChamferDistanceKernel(pins.Pixels<uint8_t>(0), height, width, cache.distanceMap, frameFlag, &largest);
        },
        ST_NO_MEMORY_32BIT);
    cache.distanceStatus = status;
    if (status != 0) {
        // A failure is never read as a distance, nor leaves the distances of other pixels behind.
        FreeImageMemory(cache.distanceMap);
        cache.distanceMap = nullptr;
        return NOT_COUNTED;
    }
    return largest > kMostShownDistance ? NOT_COUNTED : int(largest);
}

int OZO_Image::TakeDistanceTransform(const OZO_Image* source) {
    return DispatchSlot<slot::TakeDistanceTransform>(*this, [&](auto type) {
        using T = typename decltype(type)::element_type;
        int status = 0;
        {
            // The source's lock is let go before the destination's caches are dropped.
            auto hold = SourceHold(source);
            if (const int status = CheckSize(*this, source)) return status;
            const int32_t* distances = source->cache.distanceMap;
            if (!distances) return source->cache.distanceStatus ? int(source->cache.distanceStatus) : int(ST_NO_DISTANCE_TRANSFORM);
            status = RunKernel([&] {
                PinnedImages pins{this};
                T* out = pins.Pixels<T>(0);
                const int64_t n = PixelCount();
                // The low bits of each distance, as the destination's type holds them.
                for (int64_t i = 0; i < n; ++i) out[i] = T(uint32_t(distances[i]));
                return 0;
            });
        }
        if (status == 0) PixelsChanged();
        return status;
    });
}

}  // namespace OZOengine
