// Texture transforms: local variance and NSSD over disc windows, the deviation trend over growing
// discs, and texture directionality. Colour runs each plane (the trend its grey mean), complex the
// real plane and then, when that succeeded, the imaginary one (the trend its magnitude).
#include <algorithm>
#include <cstdint>

#include "engine/core/image_memory.h"
#include "engine/images.h"
#include "engine/pixel_access.h"
#include "engine/real_plane_first.h"
#include "engine/slot_body.h"
#include "engine/transforms/deviation_trend.h"
#include "engine/transforms/local_variance.h"
#include "engine/transforms/texture_directionality.h"

namespace OZOengine {

namespace {

// The source's writer: its own pixels, RGB its grey plane (410 without memory), complex its
// magnitude plane (433).
template <class P, class Out>
int WriteDeviationTrend(const OZO_BasicImage& image, int n, Out* output) {
    using T = typename P::element_type;
    // Colour and complex images are first reduced to one scratch plane, and the other types hand
    // over their own pixels. In each case the kernel sees a single plane of height x width and
    // writes straight to output.
    return RunKernel([&]() -> int {
        const int64_t count = image.PixelCount();
        if constexpr (P::visit == PlaneVisit::EachPlane) {
            // One byte per pixel, filled by ComputeLuminance before the kernel reads it. The plane
            // has to stay in scope until the kernel returns, which is why the call sits inside
            // this branch.
            ImageMemory<uint8_t> grey(static_cast<uint8_t*>(TryAllocateImageMemory(size_t(count))));
            if (!grey) return ST_NO_MEMORY_BYTES;
            image.ComputeLuminance(grey.get());
            return DeviationTrendKernel(static_cast<const uint8_t*>(grey.get()), image.height, image.width, n, output);
        } else if constexpr (P::visit == PlaneVisit::ComplexPair) {
            ImageMemory<double> magnitude(
                static_cast<double*>(TryAllocateImageMemory(size_t(count) * sizeof(double))));
            // A failed allocation returns here, before output is touched. The plane holds count
            // doubles, one magnitude per pixel, and not the 2 * count elements of the complex
            // image itself.
            if (!magnitude) return ST_NO_MEMORY_DOUBLES;
            image.ComputeLuminance(magnitude.get());
            return DeviationTrendKernel(static_cast<const double*>(magnitude.get()), image.height, image.width, n,
                                        output);
        } else {
            // Only this branch reads the image's pixels directly, so only it pins them. The pin
            // must outlive the kernel call.
            PinnedImages pin{&image};
            return DeviationTrendKernel(pin.Pixels<const T>(0), image.height, image.width, n, output);
        }
    });
}

}  // namespace

int OZO_Image::VarianceTransform(const OZO_Image* source, int radius) {
    return DispatchSlot<slot::VarianceTransform>(*this, [&](auto type) {
        return RunRealPlaneFirst<decltype(type)>(*this, source, [&](auto in, int h, int w, auto out) {
            // The last argument picks the result of the shared kernel: 0 gives the local variance
            // and 1, in NssdTransform, the NSSD.
            return LocalVarianceKernel(in, h, w, radius, out, 0);
        });
    });
}

int OZO_Image::NssdTransform(const OZO_Image* source, int radius) {
    return DispatchSlot<slot::NssdTransform>(*this, [&](auto type) {
        return RunRealPlaneFirst<decltype(type)>(*this, source, [&](auto in, int h, int w, auto out) {
            return LocalVarianceKernel(in, h, w, radius, out, 1);
        });
    });
}

// Here the image is the source, so the dispatch goes by the source's type. In the transforms it
// goes by the destination's.
int OZO_Image::DeviationTrendToDouble(int maxRadius, double* output) const {
    return DispatchSlot<slot::DeviationTrendToDouble>(
        *this, [&](auto type) { return WriteDeviationTrend<decltype(type)>(*this, maxRadius, output); });
}

int OZO_Image::DeviationTrendToFloat(int maxRadius, float* output) const {
    return DispatchSlot<slot::DeviationTrendToFloat>(
        *this, [&](auto type) { return WriteDeviationTrend<decltype(type)>(*this, maxRadius, output); });
}

int OZO_Image::DeviationTrendTransform(const OZO_Image* source, int maxRadius) {
    return DispatchSlot<slot::DeviationTrendTransform>(*this, [&](auto type) -> int {
        using P = decltype(type);
        // The type is not compared: the source's writer answers 7 for a precision it does not give.
        if (const int status = CheckSize(*this, source)) return status;
        // Only the destination is pinned here, as index 0. The source's writer gets at its own
        // pixels, through a scratch plane or a pin of its own.
        return RunPinnedWork(
            *this, ST_NO_MEMORY_OBJECT,
            [&](const PinnedImages& pins) {
                // The destination's element type picks the writer. The other branch stores
                // doubles, so it holds only for destinations whose elements are double.
                if constexpr (std::is_same_v<typename P::element_type, float>) {
                    return source->DeviationTrendToFloat(maxRadius, pins.Pixels<float>(0));
                } else {
                    double* out = pins.Pixels<double>(0);
                    const int status = source->DeviationTrendToDouble(maxRadius, out);
                    // The trend is real and fills only the first plane, so the imaginary plane is
                    // cleared, whatever the status was. With 12 pixels the trend takes out[0] to
                    // out[11] and the zeros out[12] to out[23].
                    if constexpr (P::visit == PlaneVisit::ComplexPair)
                        std::fill(out + PixelCount(), out + 2 * PixelCount(), 0.0);
                    return status;
                }
            },
            {this});
    });
}

int OZO_Image::TextureDirectionality(const OZO_Image* source, int windowSize) {
    return DispatchSlot<slot::TextureDirectionality>(*this, [&](auto type) {
        return RunRealPlaneFirst<decltype(type)>(*this, source, [&](auto in, int h, int w, auto out) {
            // The kernel scales by the value range of the plane it is given, so each plane is
            // normalised on its own. It refuses even windows and those above half the width or
            // height: size 5 needs at least 10 x 10 pixels, as 9 / 2 is 4. It works from a padded
            // copy made before the first write.
            return TextureDirectionalityKernel(in, h, w, out, windowSize);
        });
    });
}

}  // namespace OZOengine
