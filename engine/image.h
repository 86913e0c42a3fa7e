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

    // The sum of two images of any pixel types into this one, which has the first source's type:
    // 700, 702, 712 for the first source, then the second; then MixedTypeAdd.
    [[nodiscard]] int AddImages(const OZO_Image* first, const OZO_Image* second);

    // The combiners, called on the first source: this (op) second into destination, element by
    // element by the rule of the two pixel types. 0, 700, 702, 712 or 728 for a destination or
    // second source that does not fit, 410 when the grey levels of a colour second source cannot be
    // held, 7 for a binary first source, 210 when a store cannot reload its pixels.
    [[nodiscard]] int MixedTypeAdd(const OZO_Image* second, OZO_Image* destination) const;
    [[nodiscard]] int MixedTypeSubtract(const OZO_Image* second, OZO_Image* destination) const;
    [[nodiscard]] int MixedTypeMultiply(const OZO_Image* second, OZO_Image* destination) const;
    [[nodiscard]] int MixedTypeDivide(const OZO_Image* second, OZO_Image* destination) const;
    [[nodiscard]] int MixedTypeMax(const OZO_Image* second, OZO_Image* destination) const;
    [[nodiscard]] int MixedTypeMin(const OZO_Image* second, OZO_Image* destination) const;

protected:
    OZO_Image(int width, int height, int typeCode);
};

}  // namespace OZOengine

