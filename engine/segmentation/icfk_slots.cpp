// Cluster segmentation within an intensity range on every type: RGB plane by plane, complex real
// then imaginary plane.
#include <cmath>
#include <limits>

#include "engine/images.h"
#include "engine/segmentation/icfk_segment.h"
#include "engine/slot_body.h"

namespace OZOengine {

namespace {

// The window truncated toward zero; one beyond the int range stays beyond the image, NaN is 0.
int WindowOf(double window) {
    if (!(window == window)) return 0;
    if (window >= 2147483647.0) return std::numeric_limits<int>::max();
    if (window <= -2147483648.0) return std::numeric_limits<int>::min();
    return int(window);
}

// The tolerance limited to the type and converted to it (truncated for the integer types).
template <class T>
T ToleranceOf(double tolerance) {
    if constexpr (std::is_same_v<T, double>) return tolerance;
    else return T(std::min(tolerance, double(std::numeric_limits<T>::max())));
}

}  // namespace

int OZO_Image::SegmentICFK(const OZO_Image* source, double windowDiameter, double tolerance) {
    return DispatchSlot<slot::SegmentICFK>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        const int window = WindowOf(windowDiameter);
        if (window == 0) return ST_KERNEL_REFUSED_3014;
        if (window < 0) return ST_KERNEL_SIZE_NEGATIVE;
        if (window % 2 == 0) return ST_MEDIAN_KERNEL_EVEN;
        if (window == 1) return ST_KERNEL_REFUSED_3005;
        // NaN is no tolerance at all.
        if (!(tolerance >= 0)) return ST_VALUE_NOT_POSITIVE;
        const T limited = ToleranceOf<T>(tolerance);
        const int half = window / 2;
        const auto kernel = [&](PlaneView<T> out, ConstPlaneView<T> in) {
            return IcfkSegment(in.data, in.height, in.width, half, limited, out.data);
        };
        if constexpr (P::visit == PlaneVisit::ComplexPair) {
            // The imaginary plane runs only after the real plane succeeded.
            if (const int status = CompareGeometry(this, source)) return status;
            return RunPlanesInOrder<P>(*this, *source, kernel);
        } else {
            return RunPlaneSlot<P>(*this, kernel, source);
        }
    });
}

}  // namespace OZOengine
