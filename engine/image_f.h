#pragma once
#include <cstdint>
#include "engine/image.h"

namespace OZOengine {

// 32-bit floating (float) grey image. Its slots are the rows of engine/slot_table.h.
class OZO_ImageF : public OZO_Image {
public:
    OZO_ImageF(int width, int height);
    // Filled from a same-type source of any size by nearest-neighbour sampling; throws the status
    // when the source cannot be read.
    OZO_ImageF(int width, int height, const OZO_Image* source);
    ~OZO_ImageF() override;
};

}  // namespace OZOengine
