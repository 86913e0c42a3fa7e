// Conversions between pixel types, the RGB channels and colourings, and the complex parts.
#include <cmath>
#include <cstring>

#include "engine/conversion_body.h"
#include "engine/core/raise_status.h"
#include "engine/images.h"
#include "engine/kernels/convert_pixels.h"
#include "engine/pixel_access.h"
#include "engine/slot_body.h"

namespace OZOengine {

namespace {

// The conversion from a source of type SourceCode into a destination of type D: values per the
// pair's rule into the first plane (a complex destination gets 0 in its imaginary plane). A binary
// source byte above 1 stops with 3100, the pixels before it written.
template <int SourceCode, class D>
int ConvertPair(OZO_Image& destination, const OZO_Image* source) {
    using S = typename PixelType<SourceCode>::element_type;
    using T = typename D::element_type;
    // This check has to come before the pinning: it answers a missing source, and its type test is
    // what makes reading the pixels as S below correct. For the complex codes it accepts a
    // spectrum source as well.
    if (int status = CheckPairSource(destination, source, SourceCode)) return status;
    // The list at the end of the call sets the pin numbers: the destination is 0 and the source is
    // 1.
    return RunPinnedWork(
        destination, ST_NO_MEMORY_OBJECT,
        [&](const PinnedImages& pins) -> int {
            const int64_t n = destination.PixelCount();
            const S* in = pins.Pixels<S>(1);
            T* out = pins.Pixels<T>(0);
            int64_t count = n;
            int status = 0;
            if constexpr (SourceCode == IMG_BINARY) {
                // Only the leading run of 0 and 1 bytes is converted. With the bytes 1, 0, 7, 1
                // the count becomes 2: two pixels are written, the rest of the destination is left
                // alone and the status reports the 7.
                count = FirstNonBinaryByte(in, n);
                if (count < n) status = ST_BINARY_ONLY;
            }
            if constexpr (D::visit == PlaneVisit::EachPlane) {
                // The planes lie n apart, not count apart, so the pixels written before a stop are
                // at their proper places in all three planes.
                BinaryToColourPlanes(in, out, out + n, out + 2 * n, count);
            } else {
                ConvertArray(in, out, count);
                // The imaginary plane starts after all n real values, but only count of its values
                // are cleared, so an early stop leaves both planes written equally far.
                if constexpr (D::visit == PlaneVisit::ComplexPair) ZeroDoubles(out + n, count);
            }
            return status;
        },
        {&destination, source});
}

// Copies plane `plane` of an RGB source into this 8-bit (or binary) image.
int ExtractColourPlane(OZO_Image& destination, const OZO_Image* source, int plane) {
    // The type check guarantees three planes in the source, so any plane number from 0 to 2 stays
    // inside its pixels.
    if (int status = CheckPairSource(destination, source, IMG_RGB24)) return status;
    return RunPinnedWork(
        destination, ST_NO_MEMORY_OBJECT,
        [&](const PinnedImages& pins) {
            const int64_t n = destination.PixelCount();
            // Planes follow one another without gaps. In an image of 100 x 50 pixels n is 5000, so
            // plane 2 starts at byte 10000. The product is computed in 64 bits because n is
            // int64_t.
            std::memcpy(pins.Pixels<uint8_t>(0), pins.Pixels<uint8_t>(1) + plane * n, size_t(n));
            return 0;
        },
        {&destination, source});
}

// The checks of a complex part: missing 700, width 702, height 712, not 128 bits per pixel 746.
int CheckComplexPart(const OZO_Image& destination, const OZO_Image* source) {
    // The size is checked first because this is also the step that answers a missing source, whose
    // format is read next. A source wrong in both size and type therefore gives the size status,
    // the reverse of CheckPairSource.
    if (int status = CheckSize(destination, source)) return status;
    // 128 bits are two doubles per pixel, the real and the imaginary value.
    if (source->format.bpp != 128) return ST_CONVERT_NEEDS_COMPLEX;
    return 0;
}

// Writes a complex source's part into this double image by part(source, output).
template <class Part>
int ExtractComplexPart(OZO_BasicImage& destination, const OZO_Image* source, Part&& part) {
    if (int status = CheckComplexPart(static_cast<const OZO_Image&>(destination), source)) return status;
    return RunPinnedWork(
        destination, ST_NO_MEMORY_OBJECT,
        [&](const PinnedImages& pins) {
            // The part gets the start of the real plane; the imaginary plane begins n doubles
            // after it. Output has room for n doubles only.
            part(pins.Pixels<const double>(1), pins.Pixels<double>(0), destination.PixelCount());
            return 0;
        },
        {&destination, source});
}

}  // namespace

// Defines one member function per conversion. The dispatcher hands the lambda a value that stands
// for the destination's pixel type; only its type is used, to pick the ConvertPair instance, while
// the source type is fixed by the macro argument.
#define OZO_CONVERSION_SLOT(Name, SourceCode)                                                            \
    int OZO_Image::Name(const OZO_Image* source) {                                                       \
        return DispatchSlot<slot::Name>(                                                                 \
            *this, [&](auto type) { return ConvertPair<SourceCode, decltype(type)>(*this, source); });   \
    }

// The destination in each name is not passed on: ConvertPair takes the element type and plane
// layout from the dispatched type. A new entry also needs its cell in kTable before ConvertInto
// can reach it.
OZO_CONVERSION_SLOT(ConvertBinaryTo8Bit, IMG_BINARY)
OZO_CONVERSION_SLOT(ConvertBinaryTo16Bit, IMG_BINARY)
OZO_CONVERSION_SLOT(ConvertBinaryTo24Bit, IMG_BINARY)
OZO_CONVERSION_SLOT(ConvertBinaryTo32Bit, IMG_BINARY)
OZO_CONVERSION_SLOT(ConvertBinaryToFloat, IMG_BINARY)
OZO_CONVERSION_SLOT(ConvertBinaryToDouble, IMG_BINARY)
OZO_CONVERSION_SLOT(ConvertBinaryToComplex, IMG_BINARY)
OZO_CONVERSION_SLOT(Convert8BitTo16Bit, IMG_GREY8)
OZO_CONVERSION_SLOT(Convert8BitTo32Bit, IMG_GREY8)
OZO_CONVERSION_SLOT(Convert8BitToFloat, IMG_GREY8)
OZO_CONVERSION_SLOT(Convert8BitToDouble, IMG_GREY8)
OZO_CONVERSION_SLOT(Convert8BitToComplex, IMG_GREY8)
OZO_CONVERSION_SLOT(Convert16BitTo8Bit, IMG_GREY16)
OZO_CONVERSION_SLOT(Convert16BitTo32Bit, IMG_GREY16)
OZO_CONVERSION_SLOT(Convert16BitToFloat, IMG_GREY16)
OZO_CONVERSION_SLOT(Convert16BitToDouble, IMG_GREY16)
OZO_CONVERSION_SLOT(Convert16BitToComplex, IMG_GREY16)
OZO_CONVERSION_SLOT(Convert32BitTo8Bit, IMG_UINT32)
OZO_CONVERSION_SLOT(Convert32BitTo16Bit, IMG_UINT32)
OZO_CONVERSION_SLOT(Convert32BitToFloat, IMG_UINT32)
OZO_CONVERSION_SLOT(Convert32BitToDouble, IMG_UINT32)
OZO_CONVERSION_SLOT(Convert32BitToComplex, IMG_UINT32)
OZO_CONVERSION_SLOT(ConvertFloatTo8Bit, IMG_FLOAT)
OZO_CONVERSION_SLOT(ConvertFloatTo16Bit, IMG_FLOAT)
OZO_CONVERSION_SLOT(ConvertFloatTo32Bit, IMG_FLOAT)
OZO_CONVERSION_SLOT(ConvertFloatToDouble, IMG_FLOAT)
OZO_CONVERSION_SLOT(ConvertFloatToComplex, IMG_FLOAT)
OZO_CONVERSION_SLOT(ConvertDoubleTo8Bit, IMG_DOUBLE)
OZO_CONVERSION_SLOT(ConvertDoubleTo16Bit, IMG_DOUBLE)
OZO_CONVERSION_SLOT(ConvertDoubleTo32Bit, IMG_DOUBLE)
OZO_CONVERSION_SLOT(ConvertDoubleToFloat, IMG_DOUBLE)
OZO_CONVERSION_SLOT(ConvertDoubleToComplex, IMG_DOUBLE)
OZO_CONVERSION_SLOT(ConvertComplexTo8Bit, IMG_COMPLEX)
OZO_CONVERSION_SLOT(ConvertComplexTo16Bit, IMG_COMPLEX)
OZO_CONVERSION_SLOT(ConvertComplexTo32Bit, IMG_COMPLEX)
OZO_CONVERSION_SLOT(ConvertComplexToFloat, IMG_COMPLEX)
OZO_CONVERSION_SLOT(ConvertComplexToDouble, IMG_COMPLEX)

#undef OZO_CONVERSION_SLOT

int OZO_Image::ConvertInto(OZO_Image* destination) const {
    using Conversion = int (OZO_Image::*)(const OZO_Image*);
    // Rows: source type 1 to 8, columns: destination type 1 to 8; complex (8, 9) is one row and
    // one column. Null is an unsupported pair.
    static constexpr Conversion kTable[8][8] = {
        {&OZO_Image::CopySameType, &OZO_Image::ConvertBinaryTo8Bit, &OZO_Image::ConvertBinaryTo16Bit,
         &OZO_Image::ConvertBinaryTo24Bit, &OZO_Image::ConvertBinaryTo32Bit, &OZO_Image::ConvertBinaryToFloat,
         &OZO_Image::ConvertBinaryToDouble, &OZO_Image::ConvertBinaryToComplex},
        {nullptr, &OZO_Image::CopySameType, &OZO_Image::Convert8BitTo16Bit, nullptr, &OZO_Image::Convert8BitTo32Bit,
         &OZO_Image::Convert8BitToFloat, &OZO_Image::Convert8BitToDouble, &OZO_Image::Convert8BitToComplex},
        {nullptr, &OZO_Image::Convert16BitTo8Bit, &OZO_Image::CopySameType, nullptr, &OZO_Image::Convert16BitTo32Bit,
         &OZO_Image::Convert16BitToFloat, &OZO_Image::Convert16BitToDouble, &OZO_Image::Convert16BitToComplex},
        {nullptr, &OZO_Image::Convert24BitTo8Bit, &OZO_Image::Convert24BitTo16Bit, &OZO_Image::CopySameType,
         &OZO_Image::Convert24BitTo32Bit, nullptr, nullptr, nullptr},
        {nullptr, &OZO_Image::Convert32BitTo8Bit, &OZO_Image::Convert32BitTo16Bit, nullptr, &OZO_Image::CopySameType,
         &OZO_Image::Convert32BitToFloat, &OZO_Image::Convert32BitToDouble, &OZO_Image::Convert32BitToComplex},
        {nullptr, &OZO_Image::ConvertFloatTo8Bit, &OZO_Image::ConvertFloatTo16Bit, nullptr,
         &OZO_Image::ConvertFloatTo32Bit, &OZO_Image::CopySameType, &OZO_Image::ConvertFloatToDouble,
         &OZO_Image::ConvertFloatToComplex},
        {nullptr, &OZO_Image::ConvertDoubleTo8Bit, &OZO_Image::ConvertDoubleTo16Bit, nullptr,
         &OZO_Image::ConvertDoubleTo32Bit, &OZO_Image::ConvertDoubleToFloat, &OZO_Image::CopySameType,
         &OZO_Image::ConvertDoubleToComplex},
        {nullptr, &OZO_Image::ConvertComplexTo8Bit, &OZO_Image::ConvertComplexTo16Bit, nullptr,
         &OZO_Image::ConvertComplexTo32Bit, &OZO_Image::ConvertComplexToFloat, &OZO_Image::ConvertComplexToDouble,
         nullptr},
    };
    // The roles are turned round here: this image is the source, and the slot chosen below runs on
    // the destination.
    const int s = TypeCode();
    // Both type codes must be in range before they index the table. A null destination gets the
    // same status as an unsupported pair.
    if (s < IMG_BINARY || s > IMG_SPECTRUM || !destination) return ST_CONVERSION_NOT_SUPPORTED;
    const int d = destination->TypeCode();
    if (d < IMG_BINARY || d > IMG_SPECTRUM) return ST_CONVERSION_NOT_SUPPORTED;
    // Spectrum shares the complex row and column, and the codes start at 1, hence the minus one. A
    // float source (6) and a 16-bit destination (3) read kTable[5][2], ConvertFloatTo16Bit; a
    // spectrum source and a double destination read kTable[7][6], ConvertComplexToDouble.
    const Conversion conversion = kTable[(s == IMG_SPECTRUM ? IMG_COMPLEX : s) - 1][(d == IMG_SPECTRUM ? IMG_COMPLEX : d) - 1];
    // Complex to complex ends here too, as does 8-bit to 24-bit, although Convert8BitTo24Bit can
    // be called directly.
    if (!conversion) return ST_CONVERSION_NOT_SUPPORTED;
    return (destination->*conversion)(this);
}

// ---- RGB

void OZO_Image::WriteGreyLevels(uint8_t* buffer, int64_t count) const {
    // There is no status to return, so missing pixels are reported through RaiseStatus.
    DispatchSlot<slot::WriteGreyLevels>(*this, [&](auto) {
        PinnedImages pin{this};
        const uint8_t* red = pin.Pixels<const uint8_t>(0);
        if (!red) RaiseStatus(ST_PIXELS_NOT_SET);
        // n is the distance between planes and must stay the full pixel count even when fewer
        // pixels are asked for. With 100 pixels and a count of 10, bytes 0 to 9, 100 to 109 and
        // 200 to 209 are read.
        const int64_t n = PixelCount();
        // Never more pixels than the image has.
        GreyFromPlanes(red, red + n, red + 2 * n, count < n ? count : n, buffer);
    });
}

int OZO_Image::Convert24BitTo8Bit(const OZO_Image* source) {
    return DispatchSlot<slot::Convert24BitTo8Bit>(*this, [&](auto) {
        // Equal sizes also mean that the count passed to WriteGreyLevels is the source's own, so
        // its clipping never leaves destination pixels unwritten.
        if (int status = CheckPairSource(*this, source, IMG_RGB24)) return status;
        // Only the destination is pinned here; the source pins itself.
        return RunPinnedWork(
            *this, ST_NO_MEMORY_OBJECT,
            [&](const PinnedImages& pins) {
                source->WriteGreyLevels(pins.Pixels<uint8_t>(0), PixelCount());
                return 0;
            },
            {this});
    });
}

int OZO_Image::Convert24BitTo32Bit(const OZO_Image* source) {
    return DispatchSlot<slot::Convert24BitTo32Bit>(*this, [&](auto) {
        if (int status = CheckPairSource(*this, source, IMG_RGB24)) return status;
        return RunPinnedWork(
            *this, ST_NO_MEMORY_OBJECT,
            [&](const PinnedImages& pins) {
                const int64_t n = PixelCount();
                const uint8_t* in = pins.Pixels<const uint8_t>(1);
                // One packed value per pixel is built from the bytes at i, i + n and i + 2n of the
                // source.
                ColourPlanesToPacked32(in, in + n, in + 2 * n, pins.Pixels<uint32_t>(0), n);
                return 0;
            },
            {this, source});
    });
}

int OZO_Image::ExtractRedChannel(const OZO_Image* source) {
    // Planes are stored in the order red, green, blue, so the channel number is the plane number.
    return DispatchSlot<slot::ExtractRedChannel>(*this, [&](auto) { return ExtractColourPlane(*this, source, 0); });
}
int OZO_Image::ExtractGreenChannel(const OZO_Image* source) {
    return DispatchSlot<slot::ExtractGreenChannel>(*this, [&](auto) { return ExtractColourPlane(*this, source, 1); });
}
int OZO_Image::ExtractBlueChannel(const OZO_Image* source) {
    return DispatchSlot<slot::ExtractBlueChannel>(*this, [&](auto) { return ExtractColourPlane(*this, source, 2); });
}

namespace {

// Colours an 8-bit source through one table per plane.
int ColourFromTables(OZO_Image& destination, const OZO_Image* source, const uint8_t (&tables)[3][256]) {
    // Nothing is checked here: callers must already have verified that the source is 8-bit and of
    // the destination's size. Each table has 256 entries, so every source byte is a valid index.
    return RunPinnedWork(
        destination, ST_NO_MEMORY_OBJECT,
        [&](const PinnedImages& pins) {
            const int64_t n = destination.PixelCount();
            uint8_t* out = pins.Pixels<uint8_t>(0);
            ColourPlanesFromTable(pins.Pixels<const uint8_t>(1), tables[0], tables[1], tables[2], out, out + n,
                                  out + 2 * n, n);
            return 0;
        },
        {&destination, source});
}

}  // namespace

int OZO_Image::Convert8BitTo24Bit(const OZO_Image* source) {
    return DispatchSlot<slot::Convert8BitTo24Bit>(*this, [&](auto) {
        if (int status = CheckPairSource(*this, source, IMG_GREY8)) return status;
        uint8_t tables[3][256];
        // Identity tables repeat the grey level in each plane: 90 becomes 90, 90, 90.
        for (int v = 0; v < 256; ++v) tables[0][v] = tables[1][v] = tables[2][v] = uint8_t(v);
        return ColourFromTables(*this, source, tables);
    });
}

int OZO_Image::Convert8BitTo24BitWithPalette(const OZO_Image* source, const PaletteEntry* palette) {
    return DispatchSlot<slot::Convert8BitTo24BitWithPalette>(*this, [&](auto) {
        // The source is checked before the palette, so when both are unusable the source's status
        // is returned.
        if (int status = CheckPairSource(*this, source, IMG_GREY8)) return status;
        // The cast keeps all the lambda's returns of type int, as its deduced return type
        // requires.
        if (!palette) return int(ST_RGB_NEEDS_FILE_PALETTE);
        uint8_t tables[3][256];
        // All 256 entries are read whatever values the source holds, so a shorter palette would be
        // read past its end. The loop splits the entries into one table per plane.
        for (int v = 0; v < 256; ++v) {
            tables[0][v] = palette[v].red;
            tables[1][v] = palette[v].green;
            tables[2][v] = palette[v].blue;
        }
        return ColourFromTables(*this, source, tables);
    });
}

int OZO_Image::ComposeFromPlanes(const OZO_Image* red, const OZO_Image* green, const OZO_Image* blue) {
    return DispatchSlot<slot::ComposeFromPlanes>(*this, [&](auto) {
        // The planes are checked in the order red, green, blue, and the first unfit one decides
        // the status. Nothing is written until all three have passed.
        for (const OZO_Image* plane : {red, green, blue}) {
            if (int status = CheckSize(*this, plane)) return status;
            // One byte per pixel only: a wider source's first bytes are not its pixels.
            if (plane->TypeCode() != IMG_BINARY && plane->TypeCode() != IMG_GREY8) return int(ST_CONVERT_NEEDS_8BIT);
        }
        return RunPinnedWork(
            *this, ST_NO_MEMORY_OBJECT,
            [&](const PinnedImages& pins) {
                const int64_t n = PixelCount();
                uint8_t* out = pins.Pixels<uint8_t>(0);
                // Pin 0 is this image, so plane p comes from pin p + 1: for p = 1 the green source
                // goes to out + n. Bytes are copied unscaled, so a binary source gives levels 0
                // and 1.
                for (int p = 0; p < 3; ++p) std::memcpy(out + p * n, pins.Pixels<const uint8_t>(p + 1), size_t(n));
                return 0;
            },
            {this, red, green, blue});
    });
}

// ---- complex parts

int OZO_BasicImage::ExtractRealPart(const OZO_Image* source) {
    return DispatchSlot<slot::ExtractRealPart>(*this, [&](auto) {
        return ExtractComplexPart(*this, source, [](const double* in, double* out, int64_t n) {
            // The real plane comes first, so the first n doubles are the whole result.
            std::memcpy(out, in, sizeof(double) * size_t(n));
        });
    });
}

int OZO_BasicImage::ExtractImaginaryPart(const OZO_Image* source) {
    return DispatchSlot<slot::ExtractImaginaryPart>(*this, [&](auto) {
        return ExtractComplexPart(*this, source, [](const double* in, double* out, int64_t n) {
            // Skips the n real values to reach the imaginary plane.
            std::memcpy(out, in + n, sizeof(double) * size_t(n));
        });
    });
}

int OZO_BasicImage::ExtractMagnitude(const OZO_Image* source) {
    return DispatchSlot<slot::ExtractMagnitude>(*this, [&](auto) {
        // The source computes the values itself, straight into the pinned output, so the pointer
        // and count offered are not used. The earlier size check is what makes its pixel count fit
        // the output.
        return ExtractComplexPart(*this, source, [&](const double*, double* out, int64_t) { source->ComputeLuminance(out); });
    });
}

int OZO_BasicImage::ExtractArgument(const OZO_Image* source) {
    return DispatchSlot<slot::ExtractArgument>(*this, [&](auto) {
        // Works like ExtractMagnitude, with the source filling the output through its own
        // ComputeArgument.
        return ExtractComplexPart(*this, source, [&](const double*, double* out, int64_t) { source->ComputeArgument(out); });
    });
}

// ---- same-type operations

int OZO_Image::AbsoluteValue(const OZO_Image* source) {
    return DispatchSlot<slot::AbsoluteValue>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        // The magnitude needs both planes of a pixel at once, so complex images cannot go plane by
        // plane like the others.
        if constexpr (P::visit == PlaneVisit::ComplexPair) {
            return RunSlotBody(
                *this, ST_NO_MEMORY_OBJECT,
                [&](const PinnedImages& pins) {
                    const int64_t n = PixelCount();
                    double* out = pins.Pixels<double>(0);
                    const double* in = pins.Pixels<const double>(1);
                    ComplexMagnitude(out, in, in + n, n);
                    // Cleared only after the magnitudes are done: if the source is this same
                    // image, its imaginary values are still needed until then. A pixel 3 + 4i ends
                    // as 5 + 0i.
                    std::memset(out + n, 0, sizeof(double) * size_t(n));
                    return 0;
                },
                source);
        } else {
            return RunPlaneSlot<P>(
                *this,
                [](PlaneView<T> out, ConstPlaneView<T> in) {
                    const int64_t n = in.PixelCount();
                    if constexpr (P::floating) {
                        // The sign is cleared: -0 gives 0, a NaN stays a NaN.
                        for (int64_t i = 0; i < n; ++i) out.data[i] = std::fabs(in.data[i]);
                    } else {
                        // Non-floating pixels hold no negative values, so their absolute value is
                        // a plain copy.
                        std::memcpy(out.data, in.data, sizeof(T) * size_t(n));
                    }
                },
                source);
        }
    });
}

int OZO_Image::CopyToDoubles(double* output) const {
    return DispatchSlot<slot::CopyToDoubles>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        // The caller's output must hold one double per pixel, whatever the number of planes.
        PinnedImages pin{this};
        const int64_t n = PixelCount();
        const T* in = pin.Pixels<const T>(0);
        if constexpr (P::visit == PlaneVisit::EachPlane) {
            // Each range writes only its own output elements, so the ranges can run in parallel
            // without locking.
            ozo::ParallelRowsShared(n, kConvertChunk, [&](int64_t first, int64_t last) {
                // A colour pixel gives the mean of its three bytes, truncated by the integer
                // division before it becomes a double: 10, 20 and 25 add up to 55 and give 18.
                for (int64_t i = first; i < last; ++i)
                    output[i] = double((unsigned(in[i]) + in[i + n] + in[i + 2 * n]) / 3);
            });
        } else {
            // For a complex image the first n values are the real plane, so the imaginary part is
            // not copied.
            ConvertArray(in, output, n);
        }
        return 0;
    });
}

}  // namespace OZOengine
