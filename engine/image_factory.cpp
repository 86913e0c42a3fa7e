#include "engine/image_factory.h"

#include "engine/images.h"

namespace OZOengine {

OZO_Image* CreateImageOfType(int width, int height, int typeCode) {
    return VisitPixelType(
        typeCode,
        [&](auto type) -> OZO_Image* {
            using P = decltype(type);
            auto* image = new ImageClassOf<P::code>(width, height);
            // A spectrum is a complex image whose format carries the flag.
            if constexpr (P::spectrum) image->format = PixelFormat::OfType(IMG_SPECTRUM);
            return image;
        },
        []() -> OZO_Image* { return nullptr; });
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
