#pragma once
#include <cstdint>
#include "engine/image.h"

namespace OZOengine {

// 64-bit floating (double) grey image. Its slots are the rows of engine/slot_table.h.
class OZO_Image8 : public OZO_Image {
public:
    OZO_Image8(int width, int height);
    // Filled from a same-type source of any size by nearest-neighbour sampling; throws the status
    // when the source cannot be read.
    OZO_Image8(int width, int height, const OZO_Image* source);
    ~OZO_Image8() override;
};

}  // namespace OZOengine
