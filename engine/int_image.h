#pragma once
#include "engine/image.h"

namespace OZOengine {

// The integral pixel types, which add bitwise logic.
class OZO_IntImage : public OZO_Image {
public:
    // 700 without an image, 702 for another width, 712 for another height, 728 for another type;
    // tested in that order.
    int CompareGeometry(const OZO_BasicImage* other) const;

    OZO_INT_IMAGE_SLOTS(OZO_DECLARE_SLOT)

protected:
    using OZO_Image::OZO_Image;
};

}  // namespace OZOengine
