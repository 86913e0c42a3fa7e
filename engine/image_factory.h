#pragma once
#include "engine/image.h"

namespace OZOengine {

// A new, empty image of the given type code (9 carries the spectrum flag); null for a code outside
// 1 to 9. Throws std::bad_alloc when the pixels cannot be had.
OZO_Image* CreateImageOfType(int width, int height, int typeCode);

// A new image of the model's type and the given size, filled from the model by nearest-neighbour
// sampling; null when the model is missing, of an unknown type or its pixels cannot be had.
OZO_Image* CreateImageLike(int width, int height, const OZO_Image* model);

}  // namespace OZOengine
