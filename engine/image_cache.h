#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/pixel_value.h"
#include "engine/core/status_codes.h"
#include "engine/morphology/object_record.h"

namespace OZOengine {

class OZO_1dHist;

// A histogram handed out by an image; it stays valid while it is held, whatever the image does.
using HistogramRef = std::shared_ptr<const OZO_1dHist>;

// Everything an image keeps that is derived from its pixels: extremes, histograms, the derived plane,
// the RGB channel counts, the binary labelling's count and records, and the kept transforms and
// clusters. One lock guards all of it; each item is built once under the lock, and one reset drops
// what no longer describes the pixels. The lock is taken before any pixel store's mutex, never
// after, and is recursive because building one item may ask for another (the display maximum
// builds the histogram).
class ImageCache {
public:
    ImageCache() = default;
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    std::unique_lock<std::recursive_mutex> Hold() const { return std::unique_lock<std::recursive_mutex>(mutex_); }

    // Drops what was derived from the pixels; the caller holds the lock. The clusters stay: they are
    // the result of an operation, not a cache of the pixels.
    void Reset();

    // Kind 0 (unset) means not computed yet.
    PixelValue cachedMax;
    PixelValue cachedMin;
    PixelValue cachedDisplayMax;
    // Built by BuildHistogram; for a complex image the complex or the magnitude histogram, whichever
    // was asked for last. Replaced, never changed, once handed out.
    std::shared_ptr<OZO_1dHist> histogram;
    // RGB: the histogram of the grey plane, which GetHistogram answers.
    std::shared_ptr<OZO_1dHist> greyHistogram;
    // Grey plane of an RGB image (bytes) or magnitude plane of a complex image (doubles); null when
    // absent.
    void* derivedPlane = nullptr;
    void FreeDerivedPlane();

    // RGB channel counts, filled once each. Made by the first count: only RGB images count, and
    // every other image, a project may hold thousands, is smaller by their 3 KB.
    struct ChannelCounts {
        uint32_t red[256] = {};
        uint32_t green[256] = {};
        uint32_t blue[256] = {};
    };
    std::unique_ptr<ChannelCounts> channelCounts;
    bool redCounted = false;
    bool greenCounted = false;
    bool blueCounted = false;

    // Binary labelling: object count of the last labelling (NOT_COUNTED until then and after a
    // failed one), the connectivity (4 or 8) that produced it, 0 when not labelled, the status of a
    // failed labelling, and the records of objects 1..objectCount once measured.
    int32_t objectCount = NOT_COUNTED;
    int32_t labelConnectivity = 0;
    int32_t labelStatus = 0;
    ObjectRecords objects;
    // Drops count, connectivity and records (the label plane is the store's).
    void ForgetObjects();

    // Kept by their operations for the operations that take them over.
    int32_t clusterCount = 0;
    int32_t* distanceMap = nullptr;  // image memory
    // The failure of the last distance transform, 0 after a successful one.
    int32_t distanceStatus = 0;
    int32_t* watershedLabels = nullptr;  // image memory
    double* clusterCentres = nullptr;

private:
    mutable std::recursive_mutex mutex_;
};

}  // namespace OZOengine
