// The forward, kernel and inverse FFT of images: the spectrum is a complex image of power-of-two sides
// with the zero frequency in the middle; its original size and marks tell the inverse how to read it.
#include <cstdint>
#include <new>

#include "engine/core/image_memory.h"
#include "engine/images.h"
#include "engine/pixel_access.h"
#include "engine/slot_body.h"
#include "engine/transforms/forward_fft.h"
#include "engine/transforms/inverse_fft.h"
#include "engine/transforms/real_dft_2d.h"

namespace OZOengine {

int OZO_Image::FftIntoComplexBuffer(const void* sourcePixels, int sourceHeight, int sourceWidth, int spectrumHeight,
                                    int spectrumWidth, double* destinationBuffer) const {
    return DispatchSlot<slot::FftIntoComplexBuffer>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        try {
            if constexpr (P::code == IMG_RGB24) {
                // The grey mean of the three planes, through the 8-bit kernel.
                const int64_t count = int64_t(sourceWidth) * sourceHeight;
                ImageMemory<uint8_t> grey(static_cast<uint8_t*>(TryAllocateImageMemory(size_t(count))));
                if (!grey) return ST_NO_MEMORY_BYTES;
                const auto* planes = static_cast<const uint8_t*>(sourcePixels);
                GreyFromPlanes(planes, planes + count, planes + 2 * count, count, grey.get());
                return ForwardFftKernel(static_cast<const uint8_t*>(grey.get()), sourceHeight, sourceWidth, spectrumHeight,
                                        spectrumWidth, destinationBuffer);
            } else {
                // A complex source gives its real plane, the first of its buffer.
                return ForwardFftKernel(static_cast<const T*>(sourcePixels), sourceHeight, sourceWidth, spectrumHeight,
                                        spectrumWidth, destinationBuffer);
            }
        } catch (const std::bad_alloc&) {
            return ST_NO_MEMORY;
        }
    });
}

int OZO_Image::ForwardFft(const OZO_Image* source) {
    return DispatchSlot<slot::ForwardFft>(*this, [&](auto) -> int {
        if (!source) return ST_NO_SOURCE;
        if (width < source->width) return ST_ROTATED_WIDTH_DIFFERS;
        if (height < source->height) return ST_ROTATED_HEIGHT_DIFFERS;
        if (!IsDftSize(width) || !IsDftSize(height)) return ST_NOT_FFT_IMAGE;
        const int status = GuardedStatus(
            [&] {
                PinnedImages pins{source, this};
                return source->FftIntoComplexBuffer(pins.Pixels<uint8_t>(0), source->height, source->width, height, width,
                                                    pins.Pixels<double>(1));
            },
            ST_NO_MEMORY);
        // A failed transform writes nothing.
        if (status) return status;
        PixelsChanged();
        originalWidth = source->width;
        originalHeight = source->height;
        spectrumMarks = {SpectrumLayout::Centred, SpectrumSource::Image};
        return 0;
    });
}

int OZO_Image::KernelFft(const OZO_Image* kernel, const OZO_Image* reference) {
    return DispatchSlot<slot::KernelFft>(*this, [&](auto) -> int {
        if (!kernel || !reference) return ST_NO_SOURCE;
        // Only the reference's type and size are used, never its pixels.
        if (reference->TypeCode() != IMG_SPECTRUM || !IsDftSize(reference->width) || !IsDftSize(reference->height))
            return ST_NOT_FFT_IMAGE;
        if (reference->width < kernel->width) return ST_ROTATED_WIDTH_DIFFERS;
        if (reference->height < kernel->height) return ST_ROTATED_HEIGHT_DIFFERS;
        // The transform fills W x H of both planes: the destination must be that large.
        if (const int status = CheckSize(*this, reference)) return status;
        const int64_t count = int64_t(width) * height;
        ImageMemory<double> placed(static_cast<double*>(TryAllocateImageMemory(size_t(count) * sizeof(double))));
        if (!placed) return ST_NO_MEMORY_DOUBLES;
        // The kernel at its odd size, centred on the origin and wrapped around the edges.
        if (const int status = kernel->KernelSpectrumInto(height, width, placed.get())) return status;
        const int status = GuardedStatus(
            [&] {
                PinnedImages pins{this};
                // A source that fills the spectrum: no placement offset and no margins.
                return ForwardFftKernel(static_cast<const double*>(placed.get()), height, width, height, width,
                                        pins.Pixels<double>(0));
            },
            ST_NO_MEMORY);
        if (status) return status;
        PixelsChanged();
        originalWidth = 2 * (kernel->width / 2) + 1;
        originalHeight = 2 * (kernel->height / 2) + 1;
        spectrumMarks = {SpectrumLayout::Centred, SpectrumSource::Kernel};
        return 0;
    });
}

int OZO_Image::InverseFft(const OZO_Image* spectrum) {
    return DispatchSlot<slot::InverseFft>(*this, [&](auto) -> int {
        if (!spectrum) return ST_NO_SOURCE;
        // A spectrum read from a file may have any size; the transform needs powers of two.
        if (spectrum->TypeCode() != IMG_SPECTRUM || !IsDftSize(spectrum->width) || !IsDftSize(spectrum->height))
            return ST_NOT_FFT_IMAGE;
        if (height != spectrum->originalHeight) return ST_FFT_HEIGHT_DIFFERS;
        if (width != spectrum->originalWidth) return ST_FFT_WIDTH_DIFFERS;
        // The crop reads the middle of the spectrum's size; a recorded size above it has no image.
        if (spectrum->originalHeight > spectrum->height || height < 1) return ST_FFT_HEIGHT_DIFFERS;
        if (spectrum->originalWidth > spectrum->width || width < 1) return ST_FFT_WIDTH_DIFFERS;
        const int status = GuardedStatus(
            [&] {
                PinnedImages pins{spectrum, this};
                const InverseFftReading reading{spectrum->spectrumMarks.layout, spectrum->spectrumMarks.source};
                return InverseFftKernel(pins.Pixels<const double>(0), height, width, spectrum->height, spectrum->width,
                                        pins.Pixels<double>(1), reading);
            },
            ST_NO_MEMORY);
        if (status == 0) PixelsChanged();
        return status;
    });
}

}  // namespace OZOengine
