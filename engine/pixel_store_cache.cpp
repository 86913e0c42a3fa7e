#include "engine/pixel_store.h"

namespace OZOengine {

// Swap files come with the TIFF files; until then a store cannot be written out or read back.
int PixelStore::WriteCache() { return cachePath.empty() ? 200 : 220; }

int PixelStore::ReadCache() {
    if (cachePath.empty()) return 200;
    swapped = false;
    return kPinFailed;
}

}  // namespace OZOengine
