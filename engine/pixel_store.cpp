#include "engine/pixel_store.h"

#include <new>

namespace OZOengine {

namespace {

constexpr std::align_val_t kPixelAlignment{64};

uint8_t* AllocatePixels(int64_t bytes) {
    if (bytes < 0) throw std::bad_alloc();
    // Aligned for vector loads; never zero bytes, so an allocated store always has a buffer.
    return static_cast<uint8_t*>(::operator new(static_cast<size_t>(bytes > 0 ? bytes : 1), kPixelAlignment));
}

void FreePixels(uint8_t* p) {
    if (p) ::operator delete(p, kPixelAlignment);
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
    FreePixels(buffer);
    delete[] labelPlane;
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
        MutexHold hold(mutex);
        ++pinCount_;
        // Whoever pins may change the pixels, so the swap file no longer vouches for them.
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
                MutexHold hold(mutex);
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
            throw int(ST_CACHE_RESTORE_FAILED);
        }
    }
    // A store that had pixels and lost them must not hand out null to a kernel.
    if (channels > 0 && buffer == nullptr) {
        Unpin();
        throw int(ST_CACHE_RESTORE_FAILED);
    }
    return buffer;
}

void PixelStore::Unpin() {
    MutexHold hold(mutex);
    if (pinCount_ > 0) --pinCount_;
}

bool PixelStore::InUse() {
    MutexHold hold(mutex);
    return pinCount_ > 0;
}

int PixelStore::PinCount() {
    MutexHold hold(mutex);
    return pinCount_;
}

int PixelStore::SwapOut() {
    {
        MutexHold hold(mutex);
        if (pinCount_ > 0 || keepInMemory) return ST_CACHE_STORE_BUSY;
        if (fileCurrent_) {
            FreePixels(buffer);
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
        if (labelPlane == nullptr && !hasLabel) {
            if (count < 0) throw std::bad_alloc();
            // Labelling and the swap files fill one label per pixel whatever was asked for.
            const int64_t pixels = int64_t(width) * int64_t(height);
            auto* labels = new int32_t[static_cast<size_t>(count > pixels ? count : pixels)];
            MutexHold hold(mutex);
            labelPlane = labels;
            hasLabel = true;
        }
    } catch (...) {
        Unpin();
        throw;
    }
    Unpin();
}

void PixelStore::FreeLabelPlane() {
    MutexHold hold(mutex);
    delete[] labelPlane;
    labelPlane = nullptr;
    hasLabel = false;
    labelCached = false;
    fileCurrent_ = false;
}

int32_t PixelStore::GetLabel(int column, int row) {
    if (column < 0 || row < 0 || column >= width || row >= height) return 0;
    Pin();
    int32_t label = 0;
    {
        // A relabelling replaces the plane under the mutex, so the read sees one whole plane.
        MutexHold hold(mutex);
        if (labelPlane) label = labelPlane[int64_t(row) * width + column];
    }
    Unpin();
    return label;
}

int32_t* PixelStore::LabelPlane() {
    MutexHold hold(mutex);
    return labelPlane;
}

bool PixelStore::HasLabels() {
    MutexHold hold(mutex);
    return hasLabel;
}

int32_t* PixelStore::NewLabelPlane() const {
    const int64_t pixels = int64_t(width) * int64_t(height);
    if (pixels < 0) throw std::bad_alloc();
    return new int32_t[static_cast<size_t>(pixels > 0 ? pixels : 1)];
}

void PixelStore::FreeLabels(int32_t* labels) { delete[] labels; }

void PixelStore::AdoptLabelPlane(int32_t* labels) {
    int32_t* old;
    {
        MutexHold hold(mutex);
        old = labelPlane;
        labelPlane = labels;
        hasLabel = labels != nullptr;
        labelCached = false;
        fileCurrent_ = false;
    }
    FreeLabels(old);
}

void PixelStore::ReleasePixels() {
    MutexHold hold(mutex);
    FreePixels(buffer);
    buffer = nullptr;
}

}  // namespace OZOengine
