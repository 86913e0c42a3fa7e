// Taking over the labels and object areas of a labelled source into the pixels of an integral image.
#include "engine/images.h"
#include "engine/label_takers.h"

namespace OZOengine {

int OZO_BasicImage::TakeLabels(const OZO_Image* source) {
    return DispatchSlot<slot::TakeLabels>(*this, [&](auto type) {
        using P = decltype(type);
        // The 8- and 16-bit images keep the low bits of any labelled source's labels; a 32-bit image
        // takes object labels only.
        return TakeLabelsAs<typename P::element_type>(static_cast<OZO_Image*>(this), source, P::code == IMG_UINT32);
    });
}

int OZO_Image::LabelAreas(OZO_Image* source) {
    return DispatchSlot<slot::LabelAreas>(
        *this, [&](auto type) { return LabelAreasAs<typename decltype(type)::element_type>(this, source); });
}

}  // namespace OZOengine
