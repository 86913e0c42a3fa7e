#pragma once
#include <climits>
#include <cmath>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"

// A scalar parameter read as an int, truncated toward zero. Stored projects carry any number here,
// and a plain cast of NaN, an infinity or a magnitude beyond int is undefined: those read as INT_MIN,
// which every range check that follows refuses.
inline int TruncateToInt(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT_MIN;
    return static_cast<int>(v);
}

// A kernel size (a window, a diameter, a length, a radius) read from a scalar, truncated toward zero.
// A magnitude no int holds is refused as too large rather than read as a negative size; NaN reads as
// 0, which the size checks refuse as no size at all.
inline int KernelSizeOf(double v) {
    if (std::isnan(v)) return 0;
    if (!(v > -2147483649.0 && v < 2147483648.0)) OZOengine::RaiseStatus(OZOengine::ST_KERNEL_SIZE_TOO_LARGE);
    return static_cast<int>(v);
}
