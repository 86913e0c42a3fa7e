// Filling the pixels under a binary mask from the pixels around it: weighted interpolation, lines
// across the mask's contour, and the neighbours' vote. One frame of checks and mask layers.
#include <cmath>
#include <new>
#include <optional>

#include "engine/image.h"
#include "engine/image_pins.h"
#include "engine/morphology/bright_background_fill.h"
#include "engine/morphology/directional_interpolation.h"
#include "engine/morphology/interpolate_under_mask.h"
#include "engine/morphology/mask_layers.h"
#include "engine/morphology/neighbour_fill.h"
#include "engine/slot_body.h"

namespace OZOengine {

namespace {

// 700, 702, 712 for a missing mask or one of another size, 3105 for one that is not binary.
int CheckMask(const OZO_BasicImage& destination, const OZO_Image* mask) {
    if (const int status = CheckSize(destination, mask)) return status;
    if (mask->TypeCode() != IMG_BINARY) return ST_MASK_NOT_BINARY;
    return 0;
}

// The mask's layers from its distance transform with the outside as background: 7115 beyond
// kMostMaskLayers, or the transform's failure.
int MaskLayersOf(OZO_Image* mask, MaskLayers& layers) {
    auto hold = mask->cache.Hold();
    const int largest = mask->ComputeDistanceTransform(true);
    if (largest == NOT_COUNTED && mask->cache.distanceStatus) return mask->cache.distanceStatus;
    if (largest / 5 > kMostMaskLayers || !mask->cache.distanceMap) return ST_INTERPOLATION_MASK_TOO_THICK;
    try {
        layers = LayersFromDistances(mask->cache.distanceMap, mask->height, mask->width, largest / 5);
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_BYTES;
    }
    return 0;
}

// The frame of the layer-wise fillings: the checks of the source and the mask, the mask's layers,
// the mirrored margin the layers need (2011 when it reaches the image's width or height), all before
// anything is written; then kernel(out, in, layers) on each plane in order, the first failure
// ending the work.
template <class P, class Margin, class Kernel>
int FillUnderMask(OZO_Image& destination, const OZO_Image* source, OZO_Image* mask, Margin&& margin, Kernel&& kernel) {
    using T = typename P::element_type;
    if (const int status = CompareGeometry(&destination, source)) return status;
    if (const int status = CheckMask(destination, mask)) return status;
    MaskLayers layers;
    if (const int status = MaskLayersOf(mask, layers)) return status;
    const int m = margin(layers.count);
    if (m >= destination.width || m >= destination.height) return ST_MIRROR_BORDER_TOO_WIDE;
    return RunPlanesInOrder<P>(
        destination, *source,
        [&](PlaneView<T> out, ConstPlaneView<T> in) { return kernel(in.data, out.data, layers); }, mask);
}

// The window radius of the bright-background fill: (largest chamfer distance / 5) x factor,
// truncated; 2770 / 2772 beyond half the width / height (a factor that is not a number too), or the
// failure of the mask's distance transform.
int BrightFillRadius(const OZO_BasicImage& destination, OZO_Image* mask, double factor, int& radius) {
    int largest;
    {
        auto hold = mask->cache.Hold();
        largest = mask->ComputeDistanceTransform(true);
        if (largest == NOT_COUNTED && mask->cache.distanceStatus) return mask->cache.distanceStatus;
    }
    const double r = std::trunc(double(largest / 5) * factor);
    if (!(r <= double(destination.width / 2))) return ST_KERNEL_TOO_WIDE;
    if (!(r <= double(destination.height / 2))) return ST_KERNEL_TOO_HIGH;
    radius = int(r);
    return 0;
}

}  // namespace

int OZO_Image::FillMaskBrightBackground(const OZO_Image* source, OZO_Image* mask, double factor) {
    return DispatchSlot<slot::FillMaskBrightBackground>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        if (const int status = CompareGeometry(this, source)) return status;
        if (const int status = CheckMask(*this, mask)) return status;
        int r = 0;
        if (const int status = BrightFillRadius(*this, mask, factor, r)) return status;
        return RunPinnedWork(
            *this, ST_NO_MEMORY_OBJECT,
            [&](const PinnedImages& pins) {
                const uint8_t* maskBytes = pins.Pixels<uint8_t>(2);
                int status = 0;
                for (int p = 0; p < P::planes; ++p) {
                    const PlaneView<T> out = PlaneOf<T>(*this, pins.Pixels<uint8_t>(0), p);
                    const PlaneView<T> in = PlaneOf<T>(*source, pins.Pixels<uint8_t>(1), p);
                    const int plane = FillMaskBrightBackgroundKernel(in.data, height, width, maskBytes, r, out.data);
                    // Colour planes all run, the largest code wins; the imaginary plane only after the real.
                    if (P::visit == PlaneVisit::ComplexPair && plane) return plane;
                    status = plane > status ? plane : status;
                }
                return status;
            },
            {this, source, mask});
    });
}

int OZO_Image::InterpolateUnderMask(const OZO_Image* source, OZO_Image* mask) {
    return DispatchSlot<slot::InterpolateUnderMask>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        return FillUnderMask<P>(
            *this, source, mask, [](int L) { return L == 0 ? 0 : L + 1; },
            [&](const T* in, T* out, const MaskLayers& layers) {
                return InterpolateUnderMaskKernel(in, height, width, layers, out);
            });
    });
}

int OZO_Image::InterpolateUnderMaskDirectional(const OZO_Image* source, OZO_Image* mask) {
    return DispatchSlot<slot::InterpolateUnderMaskDirectional>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        return FillUnderMask<P>(
            *this, source, mask, [](int L) { return L + 3; },
            [&](const T* in, T* out, const MaskLayers& layers) {
                return InterpolateUnderMaskDirKernel(in, height, width, layers, out);
            });
    });
}

int OZO_Image::FillMaskWithNeighbours(const OZO_Image* source, OZO_Image* mask) {
    return DispatchSlot<slot::FillMaskWithNeighbours>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        return FillUnderMask<P>(
            *this, source, mask, [](int L) { return L == 0 ? 0 : 1; },
            [&](const T* in, T* out, const MaskLayers& layers) {
                return FillMaskWithNeighboursKernel(in, height, width, layers, out);
            });
    });
}

}  // namespace OZOengine
