#include <atomic>
#include <cstdio>
#include <string>

#include "engine/pixel_store.h"

namespace OZOengine {

namespace {


// The label plane travels in a file of its own beside the swap file.
std::string LabelPath(const std::string& cachePath) { return cachePath + "lab"; }

using WriteFn = decltype(SwapFileHandlers::write);
using ReadFn = decltype(SwapFileHandlers::read);
std::atomic<WriteFn> gWrite{nullptr};
std::atomic<ReadFn> gRead{nullptr};

int WriteSwapFile(const std::string& path, int width, int height, int typeCode, const void* pixels) {
    const WriteFn write = gWrite.load(std::memory_order_acquire);
    return write ? write(path, width, height, typeCode, pixels) : ST_CACHE_WRITE_FAILED;
}

int ReadSwapFile(const std::string& path, int width, int height, int typeCode, void* pixels) {
    const ReadFn read = gRead.load(std::memory_order_acquire);
    return read ? read(path, width, height, typeCode, pixels) : ST_CACHE_RESTORE_FAILED;
}

}  // namespace

void SetSwapFileHandlers(const SwapFileHandlers& handlers) {
    gWrite.store(handlers.write, std::memory_order_release);
    gRead.store(handlers.read, std::memory_order_release);
}

SwapFileHandlers GetSwapFileHandlers() {
    return {gWrite.load(std::memory_order_acquire), gRead.load(std::memory_order_acquire)};
}

void PixelStore::RemoveCacheFiles() const {
    std::remove(cachePath.c_str());
    std::remove(LabelPath(cachePath).c_str());
}

int PixelStore::WriteCache() {
    if (cachePath.empty()) return ST_CACHE_NAME_UNKNOWN;
    // Writing, the decision and the freeing happen under one hold of the mutex, so no pin can slip
    // in between and change pixels that are about to be dropped.
    MutexHold hold(mutex);
    // A store in use may be changing (the file could be torn); one kept in memory may not go.
    if (pinCount_ > 0 || keepInMemory) return ST_CACHE_STORE_BUSY;
    if (buffer == nullptr) return fileCurrent_ ? 0 : ST_CACHE_WRITE_FAILED;
    fileCurrent_ = false;
    bool failed = WriteSwapFile(cachePath, width, height, format.typeCode, buffer) != 0;
    if (!failed && hasLabel) {
        failed = WriteSwapFile(LabelPath(cachePath), width, height, IMG_UINT32, labelPlane) != 0;
        if (!failed) labelCached = true;
    }
    if (failed) {
        labelCached = false;
        RemoveCacheFiles();
        return ST_CACHE_WRITE_FAILED;
    }
    FreeBuffer(buffer);
    buffer = nullptr;
    swapped = true;
    fileCurrent_ = true;
    return 0;
}

int PixelStore::ReadCache() {
    std::lock_guard<std::mutex> reload(reloadMutex_);
    return ReloadFromCache();
}

int PixelStore::ReloadFromCache() {
    if (cachePath.empty()) return ST_CACHE_NAME_UNKNOWN;
    bool pixelsAbsent;
    bool labelsAbsent;
    {
        MutexHold hold(mutex);
        pixelsAbsent = buffer == nullptr;
        labelsAbsent = hasLabel && labelCached;
    }
    if (pixelsAbsent) {
        // Other pinning threads see the pixels only once they are complete.
        uint8_t* pixels = nullptr;
        {
            MutexHold hold(mutex);
            pixels = AllocateBuffer();
            buffer = nullptr;
        }
        const int status =
            pixels ? ReadSwapFile(cachePath, width, height, format.typeCode, pixels)
                   : ST_CACHE_RESTORE_FAILED;
        MutexHold hold(mutex);
        if (status != 0) {
            FreeBuffer(pixels);
            swapped = false;
            return ST_CACHE_RESTORE_FAILED;
        }
        buffer = pixels;
    }
    if (labelsAbsent) {
        int32_t* existing;
        {
            MutexHold hold(mutex);
            existing = labelPlane;
        }
        const int64_t count = int64_t(width) * int64_t(height);
        int32_t* labels = existing ? existing : new int32_t[static_cast<size_t>(count)];
        const int status =
            ReadSwapFile(LabelPath(cachePath), width, height, IMG_UINT32, labels);
        if (status != 0) {
            if (labels != existing) delete[] labels;
            FreeLabelPlane();
            MutexHold hold(mutex);
            swapped = false;
            return ST_CACHE_RESTORE_FAILED;
        }
        MutexHold hold(mutex);
        labelPlane = labels;
        labelCached = false;
    }
    return 0;
}

}  // namespace OZOengine
