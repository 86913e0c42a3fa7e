// The red, green and blue planes of a 16-bit Bayer mosaic.
#include <cmath>

#include "engine/demosaic_slots.h"

#include "engine/conversion_body.h"
#include "engine/images.h"
#include "engine/kernels/demosaic.h"
#include "engine/slot_body.h"

namespace OZOengine {

int DemosaicWhiteLevel(OZO_BasicImage& mosaic) {
    const double m = mosaic.GetMaxValue().ToDouble();
    if (!(m > 0.0)) return 255;
    const int n = int(std::log2(m) + 0.5);
    const double p = std::ldexp(1.0, n) - 1.0;
    return m > p ? int(m) : int(p);
}

namespace {

enum class Colour { Red, Green, Blue };

int Demosaic(OZO_Image& destination, const OZO_Image* mosaic, Colour colour) {
    // The mosaic is read as 16-bit pixels of this image's size, and mirrored from rows and columns
    // 1 and 2: another type, another size or a mosaic under 3 x 3 is refused before anything else.
    if (!mosaic) return ST_NO_SOURCE;
    if (mosaic->TypeCode() != IMG_GREY16) return ST_CONVERT_NEEDS_16BIT;
    if (int status = CheckSize(destination, mosaic)) return status;
    if (mosaic->width < 3 || mosaic->height < 3) return ST_MIRROR_BORDER_TOO_WIDE;
    // The maximum is read (and cached) before the pixels are pinned for the work.
    const int white = DemosaicWhiteLevel(const_cast<OZO_Image&>(*mosaic));
    return RunPinnedWork(
        destination, ST_NO_MEMORY_16BIT,
        [&](const PinnedImages& pins) {
            uint16_t* out = pins.Pixels<uint16_t>(0);
            // Only the asked plane is written; the others are not kept.
            return DemosaicBayer16(pins.Pixels<const uint16_t>(1), mosaic->height, mosaic->width, white,
                                   colour == Colour::Red ? out : nullptr, colour == Colour::Green ? out : nullptr,
                                   colour == Colour::Blue ? out : nullptr);
        },
        {&destination, mosaic});
}

}  // namespace

int OZO_Image::DemosaicRed(const OZO_Image* mosaic) {
    return DispatchSlot<slot::DemosaicRed>(*this, [&](auto) { return Demosaic(*this, mosaic, Colour::Red); });
}
int OZO_Image::DemosaicGreen(const OZO_Image* mosaic) {
    return DispatchSlot<slot::DemosaicGreen>(*this, [&](auto) { return Demosaic(*this, mosaic, Colour::Green); });
}
int OZO_Image::DemosaicBlue(const OZO_Image* mosaic) {
    return DispatchSlot<slot::DemosaicBlue>(*this, [&](auto) { return Demosaic(*this, mosaic, Colour::Blue); });
}

}  // namespace OZOengine
