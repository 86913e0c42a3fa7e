/*
 * Forwards to the free CompareGeometry, qualified because the bare name would find this member.
 */
#include "engine/int_image.h"

#include "engine/image_pins.h"

namespace OZOengine {

int OZO_IntImage::CompareGeometry(const OZO_BasicImage* other) const {
    return OZOengine::CompareGeometry(this, other);
}

}  // namespace OZOengine
