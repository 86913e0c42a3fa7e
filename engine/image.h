#pragma once
#include <cstdint>

#include "engine/basic_image.h"

namespace OZOengine {

// The full operation interface that every algorithm family implements per pixel type (rows of
// OZO_IMAGE_SLOTS in engine/slot_table.h).
class OZO_Image : public OZO_BasicImage {
public:
    ~OZO_Image() override;

    OZO_IMAGE_SLOTS(OZO_DECLARE_SLOT)

    // Called on the source: runs the destination's conversion for the pair of type codes (equal
    // codes copy), or answers 744.
    [[nodiscard]] int ConvertInto(OZO_Image* destination) const;

protected:
    OZO_Image(int width, int height, int typeCode);
};

}  // namespace OZOengine

