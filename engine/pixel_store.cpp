#include "engine/pixel_store.h"

#include <new>

#include "engine/core/image_memory.h"
#include "engine/core/raise_status.h"

namespace OZOengine {

namespace {

uint8_t* AllocatePixels(int64_t bytes) {
    if (bytes < 0) throw std::bad_alloc();
    // Aligned for vector loads; never zero bytes, so an allocated store always has a buffer.
    return static_cast<uint8_t*>(AllocateImageMemory(static_cast<size_t>(bytes)));
}

void FreePixels(uint8_t* p) { FreeImageMemory(p); }

void FreeLabels(const std::vector<int32_t*>& planes) {
    for (int32_t* plane : planes) FreeImageMemory(plane);
}

}  // namespace

void PixelStore::FreeBuffer(uint8_t* pixels) { FreePixels(pixels); }

int PixelStore::BytesPerPixel(int bpp) { return BytesPerPixelOf(bpp); }

int PixelStore::ChannelsOf(int bpp) { return ChannelsOfBpp(bpp); }

PixelStore::PixelStore(int w, int h, int typeCode) : width(w), height(h) {
    format.typeCode = typeCode;
    format.spectrum = 0;
    if (typeCode <= IMG_SPECTRUM) format.FromTypeCode();
    AllocateBuffer();
}

PixelStore::~PixelStore() {
    // A swap-out still writing would read what is freed here.
    std::lock_guard<std::mutex> write(writeMutex_);
    FreePixels(buffer);
    FreeImageMemory(labelPlane);
    FreeLabels(detachedLabels_);
}

uint8_t* PixelStore::AllocateBuffer() {
    channels = 1;
    const int bytesPerPixel = BytesPerPixel(format.bpp);
    if (bytesPerPixel == 0) {
        buffer = nullptr;
        channels = 0;
        return nullptr;
    }
    channels = ChannelsOf(format.bpp);
    if (width < 0 || height < 0) throw std::bad_alloc();
    int64_t bytes = 0;
    if (__builtin_mul_overflow(int64_t(height) * int64_t(width), int64_t(bytesPerPixel), &bytes))
        throw std::bad_alloc();
    byteSize = bytes;
    planeBytes = byteSize / channels;
    buffer = nullptr;
    buffer = AllocatePixels(byteSize);
    return buffer;
}

uint8_t* PixelStore::Pin() {
    bool absent;
    {
        std::lock_guard hold(mutex);
        ++pinCount_;
        // Whoever pins may change the pixels, so the swap file (even one being written) no longer
        // vouches for them.
        ++generation_;
        fileCurrent_ = false;
        absent = PixelsAbsent();
    }
    if (absent) {
        int status = 0;
        try {
            std::lock_guard<std::mutex> reload(reloadMutex_);
            bool stillAbsent;
            bool wasSwapped;
            {
                std::lock_guard hold(mutex);
                stillAbsent = PixelsAbsent();
                wasSwapped = swapped;
            }
            if (stillAbsent && wasSwapped) status = ReloadFromCache();
        } catch (...) {
            Unpin();
            throw;
        }
        if (status != 0) {
            Unpin();
            RaiseStatus(ST_CACHE_RESTORE_FAILED);
        }
    }
    // A store that had pixels and lost them must not hand out null to a kernel.
    if (channels > 0 && buffer == nullptr) {
        Unpin();
        RaiseStatus(ST_CACHE_RESTORE_FAILED);
    }
    return buffer;
}

void PixelStore::Unpin() {
    std::vector<int32_t*> freeable;
    {
        std::lock_guard hold(mutex);
        if (pinCount_ > 0) --pinCount_;
        freeable = TakeFreeableLabelsLocked();
    }
    FreeLabels(freeable);
}

std::vector<int32_t*> PixelStore::TakeFreeableLabelsLocked() {
    std::vector<int32_t*> freeable;
    if (pinCount_ == 0 && !writing_) freeable.swap(detachedLabels_);
    return freeable;
}

bool PixelStore::InUse() {
    std::lock_guard hold(mutex);
    return pinCount_ > 0;
}

int PixelStore::PinCount() {
    std::lock_guard hold(mutex);
    return pinCount_;
}

int PixelStore::SwapOut() {
    {
        std::lock_guard hold(mutex);
        if (pinCount_ > 0 || keepInMemory) return ST_CACHE_STORE_BUSY;
        if (fileCurrent_) {
            // Swapping out is for memory: the pages go back to the system, not to the reuse cache.
            ReturnImageMemory(buffer);
            buffer = nullptr;
            swapped = true;
            return 0;
        }
        // Pixels that no file holds would be lost.
        if (cachePath.empty()) return ST_CACHE_STORE_BUSY;
    }
    // The file is older than the pixels: write them anew (WriteCache checks the flags again).
    return WriteCache();
}

void PixelStore::AllocateLabelPlane(int64_t count) {
    Pin();
    try {
        bool absent;
        {
            std::lock_guard hold(mutex);
            absent = labelPlane == nullptr && !hasLabel;
        }
        if (absent) {
            if (count < 0) throw std::bad_alloc();
            // Labelling and the swap files fill one label per pixel whatever was asked for.
            const int64_t pixels = int64_t(width) * int64_t(height);
            int32_t* labels = MakeImageMemory<int32_t>(static_cast<size_t>(count > pixels ? count : pixels)).release();
            {
                std::lock_guard hold(mutex);
                absent = labelPlane == nullptr && !hasLabel;
                if (absent) {
                    labelPlane = labels;
                    hasLabel = true;
                }
            }
            // Another thread allocated it meanwhile.
            if (!absent) FreeImageMemory(labels);
        }
    } catch (...) {
        Unpin();
        throw;
    }
    Unpin();
}

void PixelStore::FreeLabelPlane() {
    int32_t* plane = nullptr;
    {
        std::lock_guard hold(mutex);
        // Reserved first, so that a failure leaves the store as it was.
        if (labelPlane) detachedLabels_.reserve(detachedLabels_.size() + 1);
        plane = labelPlane;
        labelPlane = nullptr;
        hasLabel = false;
        labelCached = false;
        fileCurrent_ = false;
        ++generation_;
        // A pin holder may have the pointer, a swap-out may be writing it.
        if (plane && (pinCount_ > 0 || writing_)) {
            detachedLabels_.push_back(plane);
            plane = nullptr;
        }
    }
    FreeImageMemory(plane);
}

int32_t PixelStore::GetLabel(int column, int row) {
    if (column < 0 || row < 0 || column >= width || row >= height) return 0;
    Pin();
    int32_t label = 0;
    {
        // A relabelling replaces the plane under the mutex, so the read sees one whole plane.
        std::lock_guard hold(mutex);
        if (labelPlane) label = labelPlane[int64_t(row) * width + column];
    }
    Unpin();
    return label;
}

int32_t* PixelStore::LabelPlane() {
    std::lock_guard hold(mutex);
    return labelPlane;
}

bool PixelStore::HasLabels() {
    std::lock_guard hold(mutex);
    return hasLabel;
}

int32_t* PixelStore::NewLabelPlane() const {
    const int64_t pixels = int64_t(width) * int64_t(height);
    if (pixels < 0) throw std::bad_alloc();
    return MakeImageMemory<int32_t>(static_cast<size_t>(pixels > 0 ? pixels : 1)).release();
}

void PixelStore::DiscardLabels(int32_t* labels) { FreeImageMemory(labels); }

void PixelStore::AdoptLabelPlane(int32_t* labels) {
    int32_t* old = nullptr;
    {
        std::lock_guard hold(mutex);
        // Reserved first, so that a failure leaves the store as it was.
        if (labelPlane) detachedLabels_.reserve(detachedLabels_.size() + 1);
        old = labelPlane;
        labelPlane = labels;
        hasLabel = labels != nullptr;
        labelCached = false;
        fileCurrent_ = false;
        ++generation_;
        // A pin holder may have the old pointer, a swap-out may be writing it.
        if (old && (pinCount_ > 0 || writing_)) {
            detachedLabels_.push_back(old);
            old = nullptr;
        }
    }
    FreeImageMemory(old);
}

void PixelStore::ReleasePixels() {
    std::lock_guard<std::mutex> write(writeMutex_);
    std::lock_guard hold(mutex);
    FreePixels(buffer);
    buffer = nullptr;
}

}  // namespace OZOengine
