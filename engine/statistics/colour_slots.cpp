// Hue, saturation and intensity of RGB images, RGB from HSI, and the first principal component.
#include <cstring>

#include "engine/conversion_body.h"
#include "engine/core/image_memory.h"
#include "engine/images.h"
#include "engine/slot_body.h"
#include "engine/statistics/colour_transforms.h"

namespace OZOengine {

namespace {

// Computes hue, saturation, intensity or the first principal component of a 24-bit RGB image, and
// builds RGB from float hue, saturation and intensity images. Each public method goes through
// DispatchSlot, which gives the row's default answer for an image type the slot does not list. The
// sources are then checked, and the work runs inside RunPinnedWork. There pins.Pixels(i) follows
// the order of the image list that ends the call, with the destination at 0. Colour planes lie one
// after another, so with n pixels they start at 0, n and 2n.
enum class HsiPart { Hue, Saturation, Intensity };

// The checks of the float and double HSI and principal-component bodies: 700, 702, 712, then a
// source without 24 bits per pixel 387.
int CheckColourSource(const OZO_BasicImage& destination, const OZO_Image* source) {
    // The order of the tests decides which code is reported when a source fails both.
    if (int status = CheckSize(destination, source)) return status;
    if (source->format.bpp != 24) return ST_CONVERT_SOURCE_NOT_24BIT;
    return 0;
}

// One HSI component of an RGB source into this image of type P.
template <class P>
int ExtractHsi(OZO_BasicImage& destination, const OZO_Image* source, HsiPart part) {
    using T = typename P::element_type;
    const int64_t n = destination.PixelCount();
    // Integer destinations take the high bytes of 16-bit components made for the whole image;
    // floating ones are computed pixel by pixel in T.
    if constexpr (!P::floating) {
        if (int status = CheckPairSource(destination, source, IMG_RGB24)) return status;
        if (part == HsiPart::Intensity) {
            // Only the destination is in the pin list here, so index 1 must not be used; the
            // source gets the output pointer and reads its own pixels.
            return RunPinnedWork(
                destination, ST_NO_MEMORY_OBJECT,
                [&](const PinnedImages& pins) {
                    source->ComputeLuminance(pins.Pixels<uint8_t>(0));
                    return 0;
                },
                {&destination});
        }
        return RunPinnedWork(
            destination, ST_NO_MEMORY_16BIT,
            [&](const PinnedImages& pins) -> int {
                const uint8_t* rgb = pins.Pixels<const uint8_t>(1);
                if (!rgb) return ST_BITMAP_24BIT_ACCESS_FAILED;
                // One block holds three 16-bit planes, 6 bytes a pixel, so 1000 pixels take 6000
                // bytes. The owner below releases it on leaving the lambda.
                auto* work = static_cast<uint16_t*>(TryAllocateImageMemory(sizeof(uint16_t) * 3 * size_t(n)));
                if (!work) return ST_NO_MEMORY_16BIT;
                ImageMemory<uint16_t> owner(work);
                RgbToHsi16(rgb, rgb + n, rgb + 2 * n, n, work, work + n, work + 2 * n);
                // RgbToHsi16 leaves saturation in the second plane and hue in the third; the first
                // is filled but not read here. A change to the order of its outputs must be
                // matched in this choice.
                const uint16_t* chosen = part == HsiPart::Hue ? work + 2 * n : work + n;
                uint8_t* out = pins.Pixels<uint8_t>(0);
                ozo::ParallelRowsShared(n, kConvertChunk, [&](int64_t a, int64_t b) {
                    // Keeps the high byte and drops the rest without rounding: 51200 becomes 200,
                    // and 255 becomes 0.
                    for (int64_t i = a; i < b; ++i) out[i] = uint8_t(chosen[i] >> 8);
                });
                return 0;
            },
            {&destination, source});
    } else {
        // This branch tests the bits per pixel, where the integer branch asks for the RGB type
        // through CheckPairSource, so the same bad source can be reported with different codes.
        if (int status = CheckColourSource(destination, source)) return status;
        return RunPinnedWork(
            destination, ST_NO_MEMORY_OBJECT,
            [&](const PinnedImages& pins) -> int {
                const uint8_t* rgb = pins.Pixels<const uint8_t>(1);
                if (!rgb) return ST_BITMAP_24BIT_ACCESS_FAILED;
                const uint8_t *red = rgb, *green = rgb + n, *blue = rgb + 2 * n;
                T* out = pins.Pixels<T>(0);
                ozo::ParallelRowsShared(n, kConvertChunk, [&](int64_t a, int64_t b) {
                    for (int64_t i = a; i < b; ++i) {
                        const int R = red[i], G = green[i], B = blue[i];
                        if (part == HsiPart::Hue) out[i] = T(HueOf<T>(R, G, B));
                        else if (part == HsiPart::Saturation) out[i] = SaturationOf<T>(R, G, B);
                        else out[i] = T(R + G + B) / T(3);
                    }
                });
                return 0;
            },
            {&destination, source});
    }
}

}  // namespace

int OZO_BasicImage::ExtractHue(const OZO_Image* source) {
    return DispatchSlot<slot::ExtractHue>(
        *this, [&](auto type) { return ExtractHsi<decltype(type)>(*this, source, HsiPart::Hue); });
}

int OZO_BasicImage::ExtractSaturation(const OZO_Image* source) {
    return DispatchSlot<slot::ExtractSaturation>(
        *this, [&](auto type) { return ExtractHsi<decltype(type)>(*this, source, HsiPart::Saturation); });
}

int OZO_BasicImage::ExtractIntensity(const OZO_Image* source) {
    return DispatchSlot<slot::ExtractIntensity>(
        *this, [&](auto type) { return ExtractHsi<decltype(type)>(*this, source, HsiPart::Intensity); });
}

// The component is always computed in float. A float image receives it directly, while any other
// listed type goes through a temporary plane that is then converted.
int OZO_Image::FirstPrincipalComponent(const OZO_Image* source) {
    return DispatchSlot<slot::FirstPrincipalComponent>(*this, [&](auto type) {
        using T = typename decltype(type)::element_type;
        if (int status = CheckColourSource(*this, source)) return status;
        return RunPinnedWork(
            *this, ST_NO_MEMORY_FLOATS,
            [&](const PinnedImages& pins) -> int {
                const uint8_t* rgb = pins.Pixels<const uint8_t>(1);
                if (!rgb) return ST_BITMAP_24BIT_ACCESS_FAILED;
                const int64_t n = PixelCount();
                if constexpr (std::is_same_v<T, float>) {
                    // The first component only, straight into this image.
                    PrincipalComponents3(rgb, rgb + n, rgb + 2 * n, height, width, pins.Pixels<float>(0), nullptr,
                                         nullptr);
                } else {
                    // PrincipalComponents3 writes floats, so it cannot write into the double image
                    // itself. The converted values therefore carry no more than float precision.
                    auto* plane = static_cast<float*>(TryAllocateImageMemory(sizeof(float) * size_t(n)));
                    if (!plane) return ST_NO_MEMORY_FLOATS;
                    ImageMemory<float> owner(plane);
                    PrincipalComponents3(rgb, rgb + n, rgb + 2 * n, height, width, plane, nullptr, nullptr);
                    ConvertArray(static_cast<const float*>(plane), pins.Pixels<double>(0), n);
                }
                return 0;
            },
            {this, source});
    });
}

int OZO_Image::Convert24BitTo16Bit(const OZO_Image* source) {
    return DispatchSlot<slot::Convert24BitTo16Bit>(*this, [&](auto) {
        if (int status = CheckPairSource(*this, source, IMG_RGB24)) return status;
        // The cast gives this return the same type as the int status above, which the lambda's
        // deduced return type requires.
        if (source->format.bpp != 24) return int(ST_CONVERT_SOURCE_NOT_24BIT);
        return RunPinnedWork(
            *this, ST_NO_MEMORY_FLOATS,
            [&](const PinnedImages& pins) {
                const uint8_t* rgb = pins.Pixels<const uint8_t>(1);
                const int64_t n = PixelCount();
                // The status of the conversion is passed on as the result, unlike the other
                // bodies, which answer 0 once their work has run.
                return FirstComponentTo16Bit(rgb, rgb + n, rgb + 2 * n, height, width, pins.Pixels<uint16_t>(0));
            },
            {this, source});
    });
}

// The hue image is changed by this call although its parameter is const, so a caller that needs
// the original hue must keep a copy.
int OZO_Image::ComposeFromHsi(const OZO_Image* hue, OZO_Image* saturation, const OZO_Image* intensity) {
    return DispatchSlot<slot::ComposeFromHsi>(*this, [&](auto) {
        // All three sizes are checked before any type, so a size error is reported ahead of a type
        // error.
        for (const OZO_Image* source : {hue, static_cast<const OZO_Image*>(saturation), intensity})
            if (int status = CheckSize(*this, source)) return status;
        // The planes are read as floats: any other type would be read past its end or misread.
        for (const OZO_Image* source : {hue, static_cast<const OZO_Image*>(saturation), intensity})
            if (source->TypeCode() != IMG_FLOAT) return int(ST_CONVERT_NEEDS_FLOAT);
        // The limits themselves pass: exactly 0.0 and 1.0 are accepted. Both tests come before the
        // destination is pinned, so a rejected saturation leaves it unwritten. Hue and intensity
        // have no range test here.
        if (saturation->GetMaxValue().ToDouble() > 1.0) return int(ST_HSI_SATURATION_ABOVE_1);
        if (saturation->GetMinValue().ToDouble() < 0.0) return int(ST_HSI_SATURATION_NEGATIVE);
        // The hue is wrapped into its range and written back, so its derived values go too.
        auto* writableHue = const_cast<OZO_Image*>(hue);
        const int status = RunPinnedWork(
            *this, ST_NO_MEMORY_OBJECT,
            [&](const PinnedImages& pins) {
                const int64_t n = PixelCount();
                uint8_t* out = pins.Pixels<uint8_t>(0);
                // The arguments run intensity, saturation, hue, the reverse of the image list, so
                // the indexes go 3, 2, 1. Hue alone among the sources is taken as writable,
                // because it is wrapped in place. Reordering the list means changing these indexes
                // too.
                HsiToRgb(pins.Pixels<const float>(3), pins.Pixels<const float>(2), pins.Pixels<float>(1), n, out,
                         out + n, out + 2 * n);
                return 0;
            },
            {this, hue, saturation, intensity});
        // Runs whatever the status is, after the pinned work has returned, since values derived
        // from the old hue no longer match once it is rewritten.
        writableHue->PixelsChanged();
        return status;
    });
}

}  // namespace OZOengine
