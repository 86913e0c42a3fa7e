// Square, circular and separable median filters. Every plane of a colour image is filtered and the
// largest plane status wins; a complex image filters its imaginary plane only once its real plane
// succeeded.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/core/buffer_status.h"
#include "engine/core/image_memory.h"
#include "engine/filters/median_filters.h"
#include "engine/filters/median_rows.h"
#include "engine/images.h"
#include "engine/slot_body.h"

namespace OZOengine {

namespace {

// The window size truncated toward zero (3.7 acts as 3). A NaN counts as 0 and a size past the
// int range as the nearest int, so no conversion sees a value it cannot hold.
int TruncatedSize(double size) {
    if (std::isnan(size)) return 0;
    const double t = std::trunc(size);
    if (t >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(t);
}

// Runs kernel(out, in) over the planes of a type-P pair that passed the checks: every colour plane
// (largest status), the real then, if it succeeded, the imaginary plane of a complex image.
template <class P, class Kernel>
int FilterPlanes(const PinnedImages& pins, const OZO_BasicImage& destination, const OZO_BasicImage& source,
                 Kernel&& kernel) {
    using T = typename P::element_type;
    int status = 0;
    for (int p = 0; p < P::planes; ++p) {
        const PlaneView<T> out = PlaneOf<T>(destination, pins.Pixels<uint8_t>(0), p);
        const PlaneView<T> in = PlaneOf<T>(source, pins.Pixels<uint8_t>(1), p);
        const int plane = kernel(out, ConstPlaneView<T>(in));
        if (P::visit == PlaneVisit::ComplexPair && plane != 0) return plane;
        status = WorstStatus(status, plane);
    }
    return status;
}

template <class P, class Kernel>
int RunMedian(OZO_Image& destination, const OZO_Image* source, Kernel&& kernel) {
    return RunSlotBody(
        destination, ST_NO_MEMORY,
        [&](const PinnedImages& pins) { return FilterPlanes<P>(pins, destination, *source, kernel); }, source);
}

}  // namespace

int OZO_Image::MedianSquare(const OZO_Image* source, double size) {
    return DispatchSlot<slot::MedianSquare>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        const int s = TruncatedSize(size);
        return RunMedian<P>(*this, source, [s](PlaneView<T> out, ConstPlaneView<T> in) {
            return MedianSquareKernel(in.data, out.height, out.width, out.data, s);
        });
    });
}

int OZO_Image::MedianCircular(const OZO_Image* source, double size) {
    return DispatchSlot<slot::MedianCircular>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        const int s = TruncatedSize(size);
        return RunMedian<P>(*this, source, [s](PlaneView<T> out, ConstPlaneView<T> in) {
            return MedianCircularKernel(in.data, out.height, out.width, out.data, s);
        });
    });
}

int OZO_Image::MedianSeparable(const OZO_Image* source, double size) {
    return DispatchSlot<slot::MedianSeparable>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        if (const int status = CompareGeometry(this, source)) return status;
        // The buffer of the row pass comes before any size check and before anything is pinned.
        ImageMemory<T> rows(
            static_cast<T*>(TryAllocateImageMemory(sizeof(T) * size_t(P::planes) * size_t(PixelCount()))));
        if (!rows) return BufferMemoryStatus<T>();
        const int s = TruncatedSize(size);
        const int64_t n = PixelCount();
        return RunPinnedWork(
            *this, ST_NO_MEMORY,
            [&](const PinnedImages& pins) {
                const T* in = pins.Pixels<T>(1);
                T* out = pins.Pixels<T>(0);
                if constexpr (P::visit == PlaneVisit::ComplexPair) {
                    // Rows of the real and the imaginary plane, then their columns; the first
                    // failure ends the work.
                    for (int p = 0; p < 2; ++p)
                        if (const int st = MedianRowsKernel(in + p * n, height, width, rows.get() + p * n, s)) return st;
                    for (int p = 0; p < 2; ++p)
                        if (const int st = MedianColumnsKernel(rows.get() + p * n, height, width, out + p * n, s))
                            return st;
                    return 0;
                } else {
                    int status = 0;
                    for (int p = 0; p < P::planes; ++p) {
                        int plane = MedianRowsKernel(in + p * n, height, width, rows.get() + p * n, s);
                        if (plane == 0) plane = MedianColumnsKernel(rows.get() + p * n, height, width, out + p * n, s);
                        status = WorstStatus(status, plane);
                    }
                    return status;
                }
            },
            {this, source});
    });
}

}  // namespace OZOengine
