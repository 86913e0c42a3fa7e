#include "engine/image_factory.h"

#include "engine/images.h"

namespace OZOengine {

OZO_Image* CreateImageOfType(int width, int height, int typeCode) {
    switch (typeCode) {
    case IMG_BINARY: return new OZO_ImageB(width, height);
    case IMG_GREY8: return new OZO_Image1(width, height);
    case IMG_GREY16: return new OZO_Image2(width, height);
    case IMG_RGB24: return new OZO_Image3(width, height);
    case IMG_UINT32: return new OZO_Image4(width, height);
    case IMG_FLOAT: return new OZO_ImageF(width, height);
    case IMG_DOUBLE: return new OZO_Image8(width, height);
    case IMG_COMPLEX: return new OZO_Image8C(width, height);
    case IMG_SPECTRUM: {
        auto* image = new OZO_Image8C(width, height);
        image->format = PixelFormat::OfType(IMG_SPECTRUM);
        return image;
    }
    default: return nullptr;
    }
}

OZO_Image* CreateImageLike(int width, int height, const OZO_Image* model) {
    if (!model) return nullptr;
    OZO_Image* image = CreateImageOfType(width, height, model->format.typeCode);
    if (!image) return nullptr;
    // The type is final before filling, so a spectrum's copy is filled like any other; a copy that
    // could not be filled is no copy.
    if (image->ResampleFrom(model) != 0) {
        delete image;
        return nullptr;
    }
    return image;
}

}  // namespace OZOengine
