#include <cstdio>
#include <string>

#include "engine/pixel_store.h"
#include "io/tiff_file.h"

namespace OZOengine {

namespace {

constexpr int kNoCachePath = 200;
constexpr int kCacheWriteFailed = 220;

// The label plane travels in a file of its own beside the swap file.
std::string LabelPath(const std::string& cachePath) { return cachePath + "lab"; }

}  // namespace

int PixelStore::WriteCache() {
    if (cachePath.empty()) return kNoCachePath;
    bool failed = false;
    {
        MutexHold hold(mutex);
        // A pinning thread may still be changing the pixels: a file written now could be torn and
        // would be taken for the image once the pin ends.
        if (pinCount_ > 0) return kSwapOutRefused;
        failed = OZOio::WriteTiffImage(cachePath, width, height, format.typeCode, width, height,
                                       buffer) != 0;
        if (!failed && hasLabel) {
            failed = OZOio::WriteTiffImage(LabelPath(cachePath), width, height, IMG_UINT32, width,
                                           height, labelPlane) != 0;
            if (!failed) labelCached = true;
        }
    }
    if (failed) return kCacheWriteFailed;
    if (SwapOut() != 0) {
        std::remove(cachePath.c_str());
        return kSwapOutRefused;
    }
    return 0;
}

int PixelStore::ReadCache() {
    if (cachePath.empty()) return kNoCachePath;
    if (buffer == nullptr) {
        // Other pinning threads see the pixels only once they are complete.
        uint8_t* pixels = nullptr;
        {
            MutexHold hold(mutex);
            pixels = AllocateBuffer();
            buffer = nullptr;
        }
        const int status =
            pixels ? OZOio::ReadTiffImage(cachePath, width, height, format.typeCode, width, height,
                                          pixels)
                   : kPinFailed;
        if (status != 0) {
            FreeBuffer(pixels);
            MutexHold hold(mutex);
            swapped = false;
            return kPinFailed;
        }
        MutexHold hold(mutex);
        buffer = pixels;
    }
    if (hasLabel && labelCached) {
        const int64_t count = int64_t(width) * int64_t(height);
        int32_t* labels = labelPlane ? labelPlane : new int32_t[static_cast<size_t>(count)];
        if (OZOio::ReadTiffImage(LabelPath(cachePath), width, height, IMG_UINT32, width, height,
                                 labels) != 0) {
            if (labels != labelPlane) delete[] labels;
            FreeLabelPlane();
            MutexHold hold(mutex);
            swapped = false;
            return kPinFailed;
        }
        labelPlane = labels;
        labelCached = false;
    }
    return 0;
}

}  // namespace OZOengine
