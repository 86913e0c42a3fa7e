#pragma once
#include <cstdint>
#include "engine/int_image.h"

namespace OZOengine {

// 16-bit grey image. Its slots are the rows of engine/slot_table.h.
class OZO_Image2 : public OZO_IntImage {
public:
    OZO_Image2(int width, int height);
    // Filled from a same-type source of any size by nearest-neighbour sampling; throws the status
    // when the source cannot be read.
    OZO_Image2(int width, int height, const OZO_Image* source);
    ~OZO_Image2() override;
    // Largest level found by the last scan for the maximum.
    uint16_t maxLevel = 0;
};

}  // namespace OZOengine
