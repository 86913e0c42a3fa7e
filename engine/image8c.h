#pragma once
#include <cstdint>
#include "engine/image.h"

namespace OZOengine {

// Complex image (types 8 and 9): a real and an imaginary plane of doubles. Its slots are the rows of engine/slot_table.h.
class OZO_Image8C : public OZO_Image {
public:
    OZO_Image8C(int width, int height);
    // Filled from a same-type source of any size by nearest-neighbour sampling; throws the status
    // when the source cannot be read.
    OZO_Image8C(int width, int height, const OZO_Image* source);
    ~OZO_Image8C() override;
};

}  // namespace OZOengine
