/*
 * Releases and resets the data an image derives from its pixels. Reset nulls each raw pointer it
 * frees, because a later Reset or the destructor frees the same pointers again.
 */
#include "engine/image_cache.h"

#include "engine/core/image_memory.h"
#include "engine/statistics/hist_1d.h"

namespace OZOengine {

ImageCache::~ImageCache() {
    FreeDerivedPlane();
    FreeImageMemory(watershedLabels);
    delete[] clusterCentres;
    FreeImageMemory(distanceMap);
}

void ImageCache::Reset() {
    histogram.reset();
    greyHistogram.reset();
    cachedMax = PixelValue{};
    cachedMin = PixelValue{};
    cachedDisplayMax = PixelValue{};
    FreeDerivedPlane();
    // Clearing the flags marks the counts stale; the arrays in channelCounts stay allocated.
    redCounted = greenCounted = blueCounted = false;
    ForgetObjects();
    labelStatus = 0;
    FreeImageMemory(watershedLabels);
    watershedLabels = nullptr;
    FreeImageMemory(distanceMap);
    distanceMap = nullptr;
    distanceStatus = 0;
}


void ImageCache::FreeDerivedPlane() {
    // Deleted as bytes whatever it holds, so a plane of doubles must also be allocated as a
    // uint8_t array.
    delete[] static_cast<uint8_t*>(derivedPlane);
    derivedPlane = nullptr;
}

void ImageCache::ForgetObjects() {
    objects = ObjectRecords();
    objectCount = NOT_COUNTED;
    labelConnectivity = 0;
}

}  // namespace OZOengine
