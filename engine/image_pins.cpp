/*
 * Compares two images' size and type, and keeps an operation's pixel stores pinned for a scope.
 */
#include "engine/image_pins.h"

#include <cassert>

namespace OZOengine {

int CompareGeometry(const OZO_BasicImage* destination, const OZO_BasicImage* source) {
    if (const int status = CheckSize(*destination, source)) return status;
    if (source->format.typeCode != destination->format.typeCode) return ST_TYPE_DIFFERS;
    return 0;
}

PinnedImages::PinnedImages(std::initializer_list<const OZO_BasicImage*> images) {
    assert(images.size() <= size_t(kMax));
    try {
        for (const OZO_BasicImage* image : images) {
            buffers_[count_] = image->store->Pin();
            images_[count_] = image;
            // Counted only after Pin succeeds, so a throw at the third image releases just the
            // first two.
            ++count_;
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so the pins are released here.
        for (int i = 0; i < count_; ++i) UnpinImagePixels(images_[i]);
        throw;
    }
}

PinnedImages::~PinnedImages() {
    for (int i = 0; i < count_; ++i) UnpinImagePixels(images_[i]);
}

}  // namespace OZOengine
