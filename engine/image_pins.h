#pragma once
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "engine/basic_image.h"
#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"

namespace OZOengine {

// The size check of a source against the destination, the one every body makes: 700 without a
// source, 702 for another width, 712 for another height. Bodies that compare types add their own
// check after it (CompareGeometry: 728; the conversions: the type they need).
inline int CheckSize(const OZO_BasicImage& destination, const OZO_BasicImage* source) {
    if (!source) return ST_NO_SOURCE;
    if (source->width != destination.width) return ST_WIDTH_DIFFERS;
    if (source->height != destination.height) return ST_HEIGHT_DIFFERS;
    return 0;
}

// The geometry test every operation makes of each source against its destination: 700 without a
// source, 702 for another width, 712 for another height, 728 for another type code.
int CompareGeometry(const OZO_BasicImage* destination, const OZO_BasicImage* source);

// Pins the stores of an operation's images in the order given (destination first, then the sources
// in argument order) and releases them in the same order on every path, a thrown status included.
// Pinning throws ST_CACHE_RESTORE_FAILED when a store cannot give its pixels back; stores pinned before stay released.
class PinnedImages {
public:
    PinnedImages(std::initializer_list<const OZO_BasicImage*> images);
    ~PinnedImages();
    PinnedImages(const PinnedImages&) = delete;
    PinnedImages& operator=(const PinnedImages&) = delete;

    // Pixels of the i-th image as elements of T.
    template <class T>
    T* Pixels(int i) const { return reinterpret_cast<T*>(buffers_[i]); }

private:
    static constexpr int kMax = 6;
    const OZO_BasicImage* images_[kMax] = {};
    uint8_t* buffers_[kMax] = {};
    int count_ = 0;
};

// A slot's pixel work, memory that cannot be had being ST_NO_MEMORY_OBJECT.
template <class Work>
int RunKernel(Work&& work) {
    return GuardedStatus(std::forward<Work>(work), ST_NO_MEMORY_OBJECT);
}

}  // namespace OZOengine
