#pragma once
#include "engine/image.h"

namespace OZOengine {

// The integral pixel types, which add bitwise logic.
class OZO_IntImage : public OZO_Image {
public:
    using OZO_Image::OZO_Image;

    // 700 without an image, 702 for another width, 712 for another height, 728 for another type;
    // tested in that order.
    int CompareGeometry(const OZO_BasicImage* other) const;

    virtual int AndValue(const OZO_Image* /*source*/, const PixelValue& /*value*/) { return ST_NOT_FOR_TYPE; }
    virtual int AndImages(const OZO_Image* /*first*/, const OZO_Image* /*second*/) { return ST_NOT_FOR_TYPE; }
    virtual int OrValue(const OZO_Image* /*source*/, const PixelValue& /*value*/) { return ST_NOT_FOR_TYPE; }
    virtual int OrImages(const OZO_Image* /*first*/, const OZO_Image* /*second*/) { return ST_NOT_FOR_TYPE; }
    virtual int XorValue(const OZO_Image* /*source*/, const PixelValue& /*value*/) { return ST_NOT_FOR_TYPE; }
    virtual int XorImages(const OZO_Image* /*first*/, const OZO_Image* /*second*/) { return ST_NOT_FOR_TYPE; }
};

}  // namespace OZOengine
