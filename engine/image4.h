#pragma once
#include <cstdint>
#include "engine/int_image.h"

namespace OZOengine {

// 32-bit unsigned grey image. Its slots are the rows of engine/slot_table.h.
class OZO_Image4 : public OZO_IntImage {
public:
    OZO_Image4(int width, int height);
    // Filled from a same-type source of any size by nearest-neighbour sampling; throws the status
    // when the source cannot be read.
    OZO_Image4(int width, int height, const OZO_Image* source);
    ~OZO_Image4() override;
};

}  // namespace OZOengine
