#pragma once
#include <climits>
#include <cmath>

// A scalar parameter read as an int, truncated toward zero. Stored projects carry any number here,
// and a plain cast of NaN, an infinity or a magnitude beyond int is undefined: those read as INT_MIN,
// which every range check that follows refuses.
inline int TruncateToInt(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT_MIN;
    return static_cast<int>(v);
}
