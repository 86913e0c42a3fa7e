#include <atomic>
#include <cstdio>
#include <string>

#include "engine/pixel_store.h"

#include <mutex>
#include <vector>

#include "engine/core/image_memory.h"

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

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
void IgnoreReadsBegin() { AnnotateIgnoreReadsBegin(__FILE__, __LINE__); }
void IgnoreReadsEnd() { AnnotateIgnoreReadsEnd(__FILE__, __LINE__); }
#else
void IgnoreReadsBegin() {}
void IgnoreReadsEnd() {}
#endif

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
    // One swap-out at a time; a second one is refused rather than made to wait for the disk.
    std::unique_lock<std::mutex> write(writeMutex_, std::try_to_lock);
    if (!write.owns_lock()) return ST_CACHE_STORE_BUSY;
    const uint8_t* pixels;
    const int32_t* labels;
    uint64_t generation;
    {
        std::lock_guard hold(mutex);
        // A store in use may be changing (the file could be torn); one kept in memory may not go.
        if (pinCount_ > 0 || keepInMemory) return ST_CACHE_STORE_BUSY;
        if (buffer == nullptr) return fileCurrent_ ? 0 : ST_CACHE_WRITE_FAILED;
        // Labels that only a file holds cannot be written from memory.
        if (hasLabel && labelPlane == nullptr) return ST_CACHE_STORE_BUSY;
        fileCurrent_ = false;
        labelCached = false;
        pixels = buffer;
        labels = hasLabel ? labelPlane : nullptr;
        generation = generation_;
        // Nothing frees the pixels or the plane until the write ends: ReleasePixels and the
        // destructor wait for writeMutex_, FreeLabelPlane detaches the plane, and the pixels are
        // freed only by a swap-out.
        writing_ = true;
    }
    // A pin may change pixels while they are written; the generation check below then drops the
    // file, so these reads may race by design and the sanitizer is told so.
    IgnoreReadsBegin();
    bool failed = WriteSwapFile(cachePath, width, height, format.typeCode, pixels) != 0;
    if (!failed && labels) failed = WriteSwapFile(LabelPath(cachePath), width, height, IMG_UINT32, labels) != 0;
    IgnoreReadsEnd();

    int status = 0;
    uint8_t* freed = nullptr;
    std::vector<int32_t*> freeable;
    {
        std::lock_guard hold(mutex);
        writing_ = false;
        freeable = TakeFreeableLabelsLocked();
        if (failed) {
            status = ST_CACHE_WRITE_FAILED;
        } else if (pinCount_ > 0 || keepInMemory || generation_ != generation || buffer != pixels ||
                   labelPlane != labels) {
            // Pinned (or its labels dropped) during the write: the file may be torn or stale.
            status = ST_CACHE_STORE_BUSY;
        } else {
            freed = buffer;
            buffer = nullptr;
            swapped = true;
            fileCurrent_ = true;
            labelCached = labels != nullptr;
        }
    }
    // Swapping out is for memory: the pages go back to the system, not to the reuse cache.
    ReturnImageMemory(freed);
    for (int32_t* plane : freeable) FreeImageMemory(plane);
    // Still under writeMutex_: no other swap-out can be writing these files.
    if (failed) RemoveCacheFiles();
    return status;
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
        std::lock_guard hold(mutex);
        pixelsAbsent = buffer == nullptr;
        labelsAbsent = hasLabel && labelCached;
    }
    if (pixelsAbsent) {
        // Other pinning threads see the pixels only once they are complete.
        uint8_t* pixels = nullptr;
        {
            std::lock_guard hold(mutex);
            pixels = AllocateBuffer();
            buffer = nullptr;
        }
        const int status =
            pixels ? ReadSwapFile(cachePath, width, height, format.typeCode, pixels)
                   : ST_CACHE_RESTORE_FAILED;
        std::lock_guard hold(mutex);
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
            std::lock_guard hold(mutex);
            existing = labelPlane;
        }
        const int64_t count = int64_t(width) * int64_t(height);
        int32_t* labels = existing ? existing : MakeImageMemory<int32_t>(static_cast<size_t>(count)).release();
        const int status =
            ReadSwapFile(LabelPath(cachePath), width, height, IMG_UINT32, labels);
        if (status != 0) {
            if (labels != existing) FreeImageMemory(labels);
            FreeLabelPlane();
            std::lock_guard hold(mutex);
            swapped = false;
            return ST_CACHE_RESTORE_FAILED;
        }
        std::lock_guard hold(mutex);
        labelPlane = labels;
        labelCached = false;
    }
    return 0;
}

}  // namespace OZOengine
