#pragma once
// Edge filters: Sobel magnitude and direction, modified Roberts cross. The image is framed by
// reflection without repeating the edge; rows are independent and split between threads.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/status_codes.h"
#include "engine/kernels/blocks.h"
#include "engine/kernels/window_sums.h"
#include "platform/parallel.h"

namespace OZOengine {

inline constexpr int kSobelVertical[9] = {-1, -2, -1, 0, 0, 0, 1, 2, 1};
inline constexpr int kSobelHorizontal[9] = {-1, 0, 1, -2, 0, 2, -1, 0, 1};

namespace edge_detail {
// The plane framed by one reflected pixel on every side: (h + 2) x (w + 2).
template <class S, class T>
std::vector<S> Framed(const T* plane, int h, int w) {
    const int64_t W = w + 2;
    std::vector<S> f(size_t((int64_t(h) + 2) * W));
    for (int64_t i = 0; i < h + 2; ++i) {
        const T* in = plane + ReflectIndex(i - 1, h) * int64_t(w);
        S* row = f.data() + i * W;
        for (int64_t j = 0; j < W; ++j) row[j] = S(in[ReflectIndex(j - 1, w)]);
    }
    return f;
}
}  // namespace edge_detail

// out(y, x) = the sum over the mask's cells (r, c) of weights[r * 3 + c] * F(y + r - 1, x + c - 1), the
// kernel laid on the image, in int. 2770 / 2772 below 3 pixels.
inline int Convolve3x3Int(const int* plane, int h, int w, int* out, const int* weights, const uint8_t* mask) {
    if (w < 3) return ST_KERNEL_TOO_WIDE;
    if (h < 3) return ST_KERNEL_TOO_HIGH;
    const std::vector<int> f = edge_detail::Framed<int>(plane, h, w);
    const int64_t W = w + 2;
    ozo::ParallelRowsShared(h, 16, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            int* o = out + y * w;
            for (int64_t x = 0; x < w; ++x) o[x] = 0;
            for (int k = 0; k < 9; ++k) {
                if (mask[k] != 1) continue;
                const int* v = f.data() + (y + k / 3) * W + k % 3;
                const int weight = weights[k];
                for (int64_t x = 0; x < w; ++x) o[x] += weight * v[x];
            }
        }
    });
    return 0;
}

// As Convolve3x3Int in double, with the kernel point-reflected through its centre (a convolution).
inline int Convolve3x3Double(const double* plane, int h, int w, double* out, const double* weights,
                             const uint8_t* mask) {
    if (w < 3) return ST_KERNEL_TOO_WIDE;
    if (h < 3) return ST_KERNEL_TOO_HIGH;
    const std::vector<double> f = edge_detail::Framed<double>(plane, h, w);
    const int64_t W = w + 2;
    int64_t reflected[9];
    ReflectedWindowOffsets(mask, 3, 3, reflected, 3);
    ozo::ParallelRowsShared(h, 16, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            double* o = out + y * w;
            for (int64_t x = 0; x < w; ++x) o[x] = 0.0;
            int used = 0;
            for (int k = 0; k < 9; ++k) {
                if (mask[k] != 1) continue;
                const double* v = f.data() + (y + k / 3) * W + k % 3;
                const double weight = weights[4 + reflected[used++]];
                for (int64_t x = 0; x < w; ++x) o[x] += v[x] * weight;
            }
        }
    });
    return 0;
}

// The Sobel responses in double: first the vertical kernel's (top minus bottom), then, when that
// succeeded, the horizontal one's (left minus right).
template <class T>
int SobelComponents(const T* source, int h, int w, double* first, double* second) {
    if (w < 3) return ST_KERNEL_TOO_WIDE;
    if (h < 3) return ST_KERNEL_TOO_HIGH;
    const int64_t n = int64_t(h) * w;
    std::vector<double> plane(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) plane[size_t(i)] = double(source[i]);
    const uint8_t mask[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    double kv[9], kh[9];
    for (int k = 0; k < 9; ++k) kv[k] = kSobelVertical[k], kh[k] = kSobelHorizontal[k];
    if (const int status = Convolve3x3Double(plane.data(), h, w, first, kv, mask)) return status;
    return Convolve3x3Double(plane.data(), h, w, second, kh, mask);
}

namespace edge_detail {
// Row by row what SobelComponents computes, with the same products added in the same order: each
// thread frames three source rows at a time instead of the whole plane. row(y, a, b) takes the
// vertical (a) and horizontal (b) responses of row y. Writes go to out, or to a buffer first when
// out overlaps the source.
template <class T, class Row>
void SobelRows(const T* source, int h, int w, Row&& row) {
    const int64_t W = w;
    const uint8_t mask[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    int64_t reflected[9];
    ReflectedWindowOffsets(mask, 3, 3, reflected, 3);
    double kv[9], kh[9];
    for (int k = 0; k < 9; ++k) {
        kv[k] = kSobelVertical[4 + reflected[k]];
        kh[k] = kSobelHorizontal[4 + reflected[k]];
    }
    // A thread's rows and responses serve all its blocks.
    struct Scratch {
        std::vector<double> f, a, b;
    };
    std::vector<Scratch> scratch;
    ozo::ParallelRowsSlotted(h, 16, [&](int64_t team) { scratch.resize(size_t(team)); },
                             [&](int64_t first, int64_t last, int64_t slot) {
        Scratch& mine = scratch[size_t(slot)];
        mine.f.resize(static_cast<size_t>(3 * (W + 2)));
        mine.a.resize(static_cast<size_t>(W));
        mine.b.resize(static_cast<size_t>(W));
        std::vector<double>& f = mine.f;
        std::vector<double>& a = mine.a;
        std::vector<double>& b = mine.b;
        for (int64_t y = first; y < last; ++y) {
            for (int r = 0; r < 3; ++r) {
                const T* in = source + ReflectIndex(y + r - 1, h) * W;
                double* line = f.data() + r * (W + 2);
                line[0] = double(in[1]);
                for (int64_t x = 0; x < W; ++x) line[x + 1] = double(in[x]);
                line[W + 1] = double(in[W - 2]);
            }
            for (auto [o, weights] : {std::pair{a.data(), kv}, std::pair{b.data(), kh}}) {
                for (int64_t x = 0; x < W; ++x) o[x] = 0.0;
                for (int k = 0; k < 9; ++k) {
                    const double* v = f.data() + (k / 3) * (W + 2) + k % 3;
                    const double weight = weights[k];
                    for (int64_t x = 0; x < W; ++x) o[x] += v[x] * weight;
                }
            }
            row(y, a.data(), b.data());
        }
    });
}
}  // namespace edge_detail

namespace edge_detail {
// 8-bit magnitude at column x of rows a (above), b, c (below), the columns reflected at the ends.
inline uint8_t SobelMagnitude8(const uint8_t* a, const uint8_t* b, const uint8_t* c, int64_t x, int64_t w) {
    const int64_t l = ReflectIndex(x - 1, w), r = ReflectIndex(x + 1, w);
    const int32_t gv = (c[l] + 2 * c[x] + c[r]) - (a[l] + 2 * a[x] + a[r]);
    const int32_t gh = (a[r] + 2 * b[r] + c[r]) - (a[l] + 2 * b[l] + c[l]);
    const int32_t m = int32_t(std::sqrt(double(gv * gv + gh * gh)));
    return uint8_t(m > 255 ? 255 : m);
}

#if defined(__SSE2__)
// Sixteen 8-bit magnitudes at columns x .. x + 15 of rows a (above), b, c (below); reads columns
// x - 1 .. x + 16. Components fit int16 and their squares' sum is exact in int32; below 2^16 it is
// exact in float, where the rounded root truncates to the integer root, and from 2^16 on the root
// is at least 256, which the unsigned pack limits to 255 as the scalar loop does.
inline void SobelMagnitude8x16(const uint8_t* a, const uint8_t* b, const uint8_t* c, int64_t x, uint8_t* out) {
    const __m128i zero = _mm_setzero_si128();
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i a0 = load(a + x - 1), a1 = load(a + x), a2 = load(a + x + 1);
    const __m128i b0 = load(b + x - 1), b2 = load(b + x + 1);
    const __m128i c0 = load(c + x - 1), c1 = load(c + x), c2 = load(c + x + 1);
    __m128i half[2];
    for (int k = 0; k < 2; ++k) {
        auto wide = [&](__m128i v) { return k == 0 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero); };
        const __m128i A0 = wide(a0), A1 = wide(a1), A2 = wide(a2), B0 = wide(b0), B2 = wide(b2);
        const __m128i C0 = wide(c0), C1 = wide(c1), C2 = wide(c2);
        const __m128i top = _mm_add_epi16(_mm_add_epi16(A0, A2), _mm_add_epi16(A1, A1));
        const __m128i bottom = _mm_add_epi16(_mm_add_epi16(C0, C2), _mm_add_epi16(C1, C1));
        const __m128i left = _mm_add_epi16(_mm_add_epi16(A0, C0), _mm_add_epi16(B0, B0));
        const __m128i right = _mm_add_epi16(_mm_add_epi16(A2, C2), _mm_add_epi16(B2, B2));
        const __m128i gv = _mm_sub_epi16(bottom, top), gh = _mm_sub_epi16(right, left);
        const __m128i lo = _mm_unpacklo_epi16(gv, gh), hi = _mm_unpackhi_epi16(gv, gh);
        const __m128 slo = _mm_sqrt_ps(_mm_cvtepi32_ps(_mm_madd_epi16(lo, lo)));
        const __m128 shi = _mm_sqrt_ps(_mm_cvtepi32_ps(_mm_madd_epi16(hi, hi)));
        half[k] = _mm_packs_epi32(_mm_cvttps_epi32(slo), _mm_cvttps_epi32(shi));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(half[0], half[1]));
}
#endif
}  // namespace edge_detail

// Magnitude of the Sobel gradient. 8- and 16-bit: exact integer components, the root of their
// exact sum of squares truncated and limited to the type; the rest from SobelComponents in double.
template <class T>
int SobelMagnitudeKernel(const T* source, int h, int w, T* destination) {
    if (w < 3) return ST_KERNEL_TOO_WIDE;
    if (h < 3) return ST_KERNEL_TOO_HIGH;
    const int64_t W = w, N = int64_t(h) * w;
    if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>) {
        // One fused pass over three reflected rows; the components and squares are exact integers,
        // so this equals the two 3 x 3 integer convolutions followed by the root.
        using Acc = std::conditional_t<std::is_same_v<T, uint8_t>, int32_t, int64_t>;
        constexpr int kMax = std::numeric_limits<T>::max();
        const bool overlap = destination < source + N && source < destination + N;
        std::vector<T> result(overlap ? static_cast<size_t>(N) : 0);
        T* target = overlap ? result.data() : destination;
        ozo::ParallelRowsShared(h, 16, [&](int64_t first, int64_t last) {
#if defined(__SSE2__)
            if constexpr (std::is_same_v<T, uint8_t>) {
                // 16 pixels at a time straight from the source rows; the reflected end columns and
                // the tail one at a time.
                for (int64_t y = first; y < last; ++y) {
                    const uint8_t* a = source + ReflectIndex(y - 1, h) * W;
                    const uint8_t* b = source + y * W;
                    const uint8_t* c = source + ReflectIndex(y + 1, h) * W;
                    uint8_t* out = target + y * W;
                    out[0] = edge_detail::SobelMagnitude8(a, b, c, 0, W);
                    int64_t x = 1;
                    for (; x + 16 < W; x += 16) edge_detail::SobelMagnitude8x16(a, b, c, x, out + x);
                    for (; x < W; ++x) out[x] = edge_detail::SobelMagnitude8(a, b, c, x, W);
                }
                return;
            }
#endif
            std::vector<Acc> rows(size_t(3 * (W + 2)));
            for (int64_t y = first; y < last; ++y) {
                for (int r = 0; r < 3; ++r) {
                    const T* in = source + ReflectIndex(y + r - 1, h) * W;
                    Acc* line = rows.data() + r * (W + 2);
                    line[0] = in[1];
                    for (int64_t x = 0; x < W; ++x) line[x + 1] = in[x];
                    line[W + 1] = in[W - 2];
                }
                const Acc* a = rows.data();
                const Acc* b = a + (W + 2);
                const Acc* c = b + (W + 2);
                T* out = target + y * W;
                for (int64_t x = 0; x < W; ++x) {
                    const Acc gv = (c[x] + 2 * c[x + 1] + c[x + 2]) - (a[x] + 2 * a[x + 1] + a[x + 2]);
                    const Acc gh = (a[x + 2] + 2 * b[x + 2] + c[x + 2]) - (a[x] + 2 * b[x] + c[x]);
                    const Acc m = Acc(std::sqrt(double(gv * gv + gh * gh)));
                    out[x] = T(m > kMax ? kMax : m);
                }
            }
        });
        if (overlap) std::copy(result.begin(), result.end(), destination);
        return 0;
    } else {
        const bool overlap = destination < source + N && source < destination + N;
        std::vector<T> result(overlap ? static_cast<size_t>(N) : 0);
        T* target = overlap ? result.data() : destination;
        edge_detail::SobelRows(source, h, w, [&](int64_t y, const double* a, const double* b) {
            T* out = target + y * W;
            for (int64_t x = 0; x < W; ++x) {
                const double m = std::sqrt(a[x] * a[x] + b[x] * b[x]);
                if constexpr (std::is_same_v<T, uint32_t>) out[x] = T(m > 4294967295.0 ? 4294967295.0 : m);
                else if constexpr (std::is_same_v<T, float>) out[x] = float(m > 3.4028234663852886e38 ? 3.4028234663852886e38 : m);
                else out[x] = T(m);
            }
        });
        if (overlap) std::copy(result.begin(), result.end(), destination);
        return 0;
    }
}

// Direction of the Sobel gradient, arctan(a / b) of the vertical (a) and horizontal (b) responses,
// scaled onto the type; |b| below the smallest normal float gives +pi/2 when a and b have the same
// strict sign, else -pi/2.
template <class T>
int GradientDirectionKernel(const T* source, int h, int w, T* destination) {
    if (w < 3) return ST_KERNEL_TOO_WIDE;
    if (h < 3) return ST_KERNEL_TOO_HIGH;
    const int64_t W = w, N = int64_t(h) * w;
    constexpr double kHalfPi = 1.5707963267948966;
    double scale = 0.0, top = 0.0;
    if constexpr (std::is_same_v<T, uint8_t>) scale = 81.16902097686662, top = 255;
    else if constexpr (std::is_same_v<T, uint16_t>) scale = 20860.438391054722, top = 65535;
    else if constexpr (std::is_same_v<T, uint32_t>) scale = 1367130550.8345532, top = 4294967295.0;
    const bool overlap = destination < source + N && source < destination + N;
    std::vector<T> result(overlap ? static_cast<size_t>(N) : 0);
    T* target = overlap ? result.data() : destination;
    edge_detail::SobelRows(source, h, w, [&](int64_t y, const double* a, const double* b) {
        T* out = target + y * W;
        for (int64_t x = 0; x < W; ++x) {
            const double av = a[x], bv = b[x];
            if (std::fabs(bv) >= 1.1754943508222875e-38) {
                const double theta = std::atan(av / bv);
                if constexpr (std::is_floating_point_v<T>) out[x] = T(theta);
                else out[x] = T(uint64_t(int64_t((theta + kHalfPi) * scale)));
            } else {
                const bool up = (av > 0 && bv > 0) || (av < 0 && bv < 0);
                if constexpr (std::is_floating_point_v<T>) out[x] = T(up ? kHalfPi : -kHalfPi);
                else out[x] = T(up ? top : 0.0);
            }
        }
    });
    if (overlap) std::copy(result.begin(), result.end(), destination);
    return 0;
}

// Modified Roberts: the two absolute cross differences of every 2 x 2 block (doubled single
// differences along the last row and column), averaged back onto the pixels. Always 0.
template <class T>
int RobertsKernel(const T* source, int h, int w, T* destination) {
    const int64_t H = h, W = w;
    if (H <= 0 || W <= 0) return 0;
    constexpr bool kInt = std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>;
    using V = std::conditional_t<kInt, int, double>;
    constexpr double kTop = std::is_same_v<T, uint32_t> ? 4294967295.0
                            : std::is_same_v<T, float>  ? 3.4028234663852886e38
                                                        : 1.7976931348623157e308;
    auto limit = [](V v) -> T {
        if constexpr (kInt) return T(std::min(v, V(std::numeric_limits<T>::max())));
        else return T(v > kTop ? kTop : v);
    };
    auto diff = [](T a, T b) -> V { return a > b ? V(a) - V(b) : V(b) - V(a); };
    const T* P = source;
    // Row y of the block differences T.
    auto differences = [&](int64_t y, T* row) {
        const T* p = P + y * W;
        if (y < H - 1) {
            const T* q = p + W;
            for (int64_t x = 0; x < W - 1; ++x) row[x] = limit(diff(p[x], q[x + 1]) + diff(p[x + 1], q[x]));
            row[W - 1] = limit(2 * diff(p[W - 1], q[W - 1]));
        } else if (W >= 2) {
            for (int64_t x = 0; x < W - 1; ++x) row[x] = limit(2 * diff(p[x], p[x + 1]));
            // The corner copies its left neighbour.
            row[W - 1] = row[W - 2];
        } else {
            // A one-column image has none and takes the one above, T(h - 2, 0); a single pixel gives 0.
            row[0] = H >= 2 ? limit(2 * diff(P[H - 2], P[H - 1])) : T(0);
        }
    };
    // Each output row reads two rows of T: every thread keeps just those two, starting from the
    // row above its first. Results go to a buffer first when the destination overlaps the source.
    const bool overlap = destination < source + H * W && source < destination + H * W;
    std::vector<T> result(overlap ? static_cast<size_t>(H * W) : 0);
    T* target = overlap ? result.data() : destination;
    // Blocks of 16 rows at least keep the row above each block a small extra.
    ozo::ParallelRowsShared(H, 64, [&](int64_t first, int64_t last) {
        std::vector<T> ring(static_cast<size_t>(2 * W));
        T* above = ring.data();
        T* current = ring.data() + W;
        if (first > 0) differences(first - 1, above);
        for (int64_t y = first; y < last; ++y, std::swap(above, current)) {
            differences(y, current);
            const T* b = current;
            const T* a = y > 0 ? above : nullptr;
            T* out = target + y * W;
            if constexpr (kInt) {
                if (!a) {
                    out[0] = b[0];
                    for (int64_t x = 1; x < W; ++x) out[x] = T((int(b[x - 1]) + int(b[x])) >> 1);
                } else {
                    out[0] = T((int(a[0]) + int(b[0])) >> 1);
                    for (int64_t x = 1; x < W; ++x)
                        out[x] = T((int(a[x - 1]) + int(a[x]) + int(b[x - 1]) + int(b[x])) >> 2);
                }
            } else {
                if (!a) {
                    out[0] = b[0];
                    for (int64_t x = 1; x < W; ++x) out[x] = limit((double(b[x - 1]) + double(b[x])) / 2);
                } else {
                    out[0] = limit((double(a[0]) + double(b[0])) / 2);
                    for (int64_t x = 1; x < W; ++x)
                        out[x] = limit((double(a[x - 1]) + double(a[x]) + double(b[x - 1]) + double(b[x])) / 4);
                }
            }
        }
    }, 16);
    if (overlap) std::copy(result.begin(), result.end(), destination);
    return 0;
}

}  // namespace OZOengine
