#pragma once
// The spectrum test of complex planes, the ordering of complex values by size and the element-wise
// maximum of two arrays. Pure functions.
#include <cmath>
#include <cstdint>
#include <cstring>

namespace OZOengine {

// True when the planes (real plane of width x height doubles, the imaginary plane right behind it)
// look like the centred transform of a real image: both sides powers of two from 16 to 2^20, the
// imaginary part 0 at the four self-conjugate points, and every value the exact conjugate of its
// mirror about the centre (W / 2, H / 2). A NaN fails every comparison.
inline bool LooksLikeSpectrum(const double* planes, int height, int width) {
    auto sizePasses = [](int n) {
        int64_t p = 4;
        for (int k = 0; k < 19 && p <= int64_t(n) + 9; ++k) p *= 2;
        return p / 2 == n;
    };
    if (!sizePasses(width) || !sizePasses(height)) return false;
    const int64_t W = width, H = height, cx = W / 2, cy = H / 2;
    const double* re = planes;
    const double* im = planes + W * H;
    auto at = [&](int64_t x, int64_t y) { return (((y % H) + H) % H) * W + (((x % W) + W) % W); };
    if (im[at(0, 0)] != 0.0 || im[at(cx, 0)] != 0.0 || im[at(0, cy)] != 0.0 || im[at(cx, cy)] != 0.0) return false;
    auto conjugate = [&](int64_t a, int64_t b) { return re[a] == re[b] && im[a] == -im[b]; };
    for (int64_t y = 1; y < cy; ++y)
        for (int64_t x = 1; x < W; ++x)
            if (!conjugate(at(cx + x, cy + y), at(cx - x, cy - y))) return false;
    for (int64_t y = 1; y < cy; ++y)
        if (!conjugate(at(cx, cy + y), at(cx, cy - y))) return false;
    for (int64_t k = 1; k < cx; ++k)
        if (!conjugate(at(cx + k, cy), at(cx - k, cy)) || !conjugate(at(cx + k, 0), at(cx - k, 0))) return false;
    return true;
}

// Whether b is the larger of two complex values (each given as its real then imaginary part) by
// |re| + |im|, then the real part, then the imaginary part. False when a NaN leaves them unordered;
// as the less-than of a sort it puts values in increasing order.
inline bool ComplexGreater(const double* a, const double* b) {
    const double sa = std::fabs(a[0]) + std::fabs(a[1]), sb = std::fabs(b[0]) + std::fabs(b[1]);
    if (sb > sa) return true;
    if (sb != sa) return false;
    if (b[0] > a[0]) return true;
    return b[0] == a[0] && b[1] > a[1];
}

// The same for records that begin with a real and an imaginary double.
template <class Record>
bool ComplexGreater(const Record& a, const Record& b) {
    double x[2], y[2];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    return ComplexGreater(static_cast<const double*>(x), static_cast<const double*>(y));
}

// output[i] = b[i] when a[i] < b[i], else a[i] (a NaN on either side keeps a[i]).
inline void MaxOfTwoArrays(const double* a, const double* b, double* output, int64_t count) {
    for (int64_t i = 0; i < count; ++i) output[i] = a[i] < b[i] ? b[i] : a[i];
}

}  // namespace OZOengine
