#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/pixel_format.h"
#include "engine/core/status_codes.h"

namespace OZOengine {


// How swap files are written and read: (path, width, height, type code, pixels) -> status, 0 for
// success. The image-file library installs its TIFF functions; without them nothing swaps.
struct SwapFileHandlers {
    int (*write)(const std::string& path, int width, int height, int typeCode, const void* pixels) = nullptr;
    int (*read)(const std::string& path, int width, int height, int typeCode, void* pixels) = nullptr;
};
void SetSwapFileHandlers(const SwapFileHandlers& handlers);
SwapFileHandlers GetSwapFileHandlers();

// The pixel buffer of one image, its optional label plane and the state that lets idle images be
// written to a swap file and freed. The mutex guards the flags, never the pixels. Pixels and labels
// come from the image memory allocator (engine/core/image_memory.h).
class PixelStore {
public:
    PixelStore(int width, int height, int typeCode);
    ~PixelStore();
    PixelStore(const PixelStore&) = delete;
    PixelStore& operator=(const PixelStore&) = delete;

    // Marks the store in use and returns its pixels, reloading them from the swap file first when
    // they were swapped out. Throws ST_CACHE_RESTORE_FAILED when a store that had pixels has none.
    uint8_t* Pin();
    void Unpin();
    // Frees the pixels: refused (ST_CACHE_STORE_BUSY) while the store is pinned or kept in memory. When the swap
    // file does not hold the pixels as they are now (a pin may have changed them since it was
    // written) they are written anew first, and refused without a swap-file path, so that no
    // pixels are ever lost.
    int SwapOut();
    // Writes pixels and labels to cachePath and swaps out; reads them back. The files are written
    // without holding the mutex, so a pin meanwhile does not wait for the disk; the pixels are then
    // freed only if nobody pinned the store (or dropped its labels) since the write began, else
    // they stay, the file is not trusted and the answer is 240. One swap-out of a store runs at a
    // time: another that finds one running is refused (240) rather than queued behind the disk.
    int WriteCache();
    int ReadCache();
    uint8_t* AllocateBuffer();
    // Allocates the label plane once, for at least every pixel.
    void AllocateLabelPlane(int64_t count);
    // The label at a pixel; 0 without a label plane or outside the image.
    int32_t GetLabel(int column, int row);
    // Drops the label plane at once (labelPlane null, hasLabel false). While the store is pinned or
    // a swap-out is writing the plane, somebody may still read it: it is freed at the unpin that
    // ends the last pin, or when the write ends.
    void FreeLabelPlane();
    // The label plane now, or null; read under the mutex. Valid while the store is pinned.
    int32_t* LabelPlane();
    bool HasLabels();
    // Puts a complete plane of one label per pixel in place of the old one, which is freed.
    void AdoptLabelPlane(int32_t* labels);
    // An unattached plane of one label per pixel (std::bad_alloc when it cannot be had).
    int32_t* NewLabelPlane() const;
    static void DiscardLabels(int32_t* labels);

    // Pins are counted: a store pinned by anybody is never swapped out.
    bool InUse();
    int PinCount();

    // Frees pixels allocated by AllocateBuffer but never made the store's buffer.
    static void FreeBuffer(uint8_t* pixels);
    static int BytesPerPixel(int bpp);
    static int ChannelsOf(int bpp);

    int width = 0;
    int height = 0;
    int64_t byteSize = 0;
    int channels = 0;
    int64_t planeBytes = 0;
    PixelFormat format;
    uint8_t* buffer = nullptr;
    int32_t* labelPlane = nullptr;
    std::mutex mutex;
    std::string cachePath;
    bool swapped = false;
    bool keepInMemory = true;
    bool hasLabel = false;
    bool labelCached = false;

    // Frees the buffer whatever the flags say; for the destructor path and failed reloads. Waits for
    // a swap-out that is writing the pixels.
    void ReleasePixels();

private:
    // Pixels or labels are missing; call under the mutex.
    bool PixelsAbsent() const { return buffer == nullptr || (hasLabel && labelPlane == nullptr); }
    int ReloadFromCache();
    void RemoveCacheFiles() const;
    // Label planes nobody can be reading any more; under the mutex. The caller frees them unlocked.
    std::vector<int32_t*> TakeFreeableLabelsLocked();

    int pinCount_ = 0;
    // Counts pins and label drops: a swap-out frees the pixels only if it is unchanged by the write.
    uint64_t generation_ = 0;
    // A swap-out is writing the files (it reads the pixels and the plane below unlocked).
    bool writing_ = false;
    // Planes dropped while pinned or being written, freed when neither holds.
    std::vector<int32_t*> detachedLabels_;
    // Held for the whole of a swap-out, so that only one runs and nothing frees what it reads.
    std::mutex writeMutex_;
    // The swap file holds the pixels and labels as they are now.
    bool fileCurrent_ = false;
    // Serialises reloads, so that two pins of a swapped-out store load it once.
    std::mutex reloadMutex_;
};

// A label plane being written: readers of the store keep seeing the old labels until Publish puts
// the complete new plane in their place. Dropped unpublished, it is freed.
class LabelPlaneDraft {
public:
    explicit LabelPlaneDraft(PixelStore& store) : store_(store), labels_(store.NewLabelPlane()) {}
    ~LabelPlaneDraft() { PixelStore::DiscardLabels(labels_); }
    LabelPlaneDraft(const LabelPlaneDraft&) = delete;
    LabelPlaneDraft& operator=(const LabelPlaneDraft&) = delete;

    uint32_t* Labels() const { return reinterpret_cast<uint32_t*>(labels_); }
    void Publish() {
        store_.AdoptLabelPlane(labels_);
        labels_ = nullptr;
    }

private:
    PixelStore& store_;
    int32_t* labels_;
};

}  // namespace OZOengine
