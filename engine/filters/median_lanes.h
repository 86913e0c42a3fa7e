#pragma once
// Running medians of many lines at once (16-bit and float, short windows). Each lane of a block
// keeps one line's window sorted; a step takes the leaving value out and puts the entering one in
// with comparisons and selections only, the same for every lane, so the compiler runs a block's
// lanes together. The window holds exactly the line's values, so its middle is the exact median.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "engine/core/simd_level.h"
#include "engine/core/status_codes.h"
#include "platform/parallel.h"

namespace OZOengine::median_lanes {

// Signed keys in the values' order (plain SSE2 has signed 16-bit minimum and maximum). Floats put
// -0.0 just below +0.0, as the sorted row windows do.
template <class T>
struct Key;
template <>
struct Key<uint16_t> {
    using type = int16_t;
    static int16_t To(uint16_t v) { return int16_t(v ^ 0x8000); }
    static uint16_t From(int16_t k) { return uint16_t(uint16_t(k) ^ 0x8000); }
};
template <>
struct Key<float> {
    using type = int32_t;
    static int32_t Flip(int32_t b) { return b ^ ((b >> 31) & 0x7fffffff); }
    static int32_t To(float v) {
        int32_t b;
        std::memcpy(&b, &v, sizeof b);
        return Flip(b);
    }
    static float From(int32_t k) {
        const int32_t b = Flip(k);
        float v;
        std::memcpy(&v, &b, sizeof v);
        return v;
    }
};

// Floats as their own keys, for images without -0.0: then the plain order is total on what occurs
// and equal values have equal bits, and SSE's minimum and maximum take one instruction each.
struct PlainFloat {
    using type = float;
    static float To(float v) { return v; }
    static float From(float k) { return k; }
};

// What a float image holds that the windows must know of, found in one pass the compiler vectorises.
struct FloatScan {
    bool nan = false;
    bool negativeZero = false;
};
inline FloatScan ScanFloats(const float* p, int64_t n) {
    uint32_t nan = 0, negativeZero = 0;
    for (int64_t i = 0; i < n; ++i) {
        uint32_t b;
        std::memcpy(&b, p + i, sizeof b);
        nan |= uint32_t((b & 0x7fffffffu) > 0x7f800000u);
        negativeZero |= uint32_t(b == 0x80000000u);
    }
    return {nan != 0, negativeZero != 0};
}

template <class T>
inline constexpr bool kServed = std::is_same_v<T, uint16_t> || std::is_same_v<T, float>;

// Windows up to this length take the lanes; the cost of a step grows with the window.
constexpr int kLongestLaneWindow = 32;

// Lanes of one block: 64 bytes of keys.
template <class K>
inline constexpr int kLanes = int(64 / sizeof(K));

// The window of every lane: w[j * B + l] is lane l's j-th smallest value. The steps run on W bytes
// of keys at a time (GCC's vector types, so the lanes surely run together): 16 bytes everywhere,
// 32 and 64 in the AVX2 and AVX-512 forms below. Minimum, maximum and selection give the same keys
// at any width.
// Puts in[l] into every lane's sorted window of n values (n + 1 after).
template <class K, int B, int W>
__attribute__((always_inline)) inline void InsertBody(K* w, int n, const K* in) {
    typedef K V __attribute__((vector_size(W)));
    constexpr int N = int(W / sizeof(K));
    for (int c = 0; c < B; c += N) {
        V x, above;
        __builtin_memcpy(&x, in + c, W);
        __builtin_memcpy(&above, w + (n - 1) * B + c, W);
        V top = above > x ? above : x;
        __builtin_memcpy(w + n * B + c, &top, W);
        for (int j = n - 1; j >= 1; --j) {
            V below;
            __builtin_memcpy(&below, w + (j - 1) * B + c, W);
            const V m = above < x ? above : x;
            const V t = below > m ? below : m;
            __builtin_memcpy(w + j * B + c, &t, W);
            above = below;
        }
        const V bottom = above < x ? above : x;
        __builtin_memcpy(w + c, &bottom, W);
    }
}

// Replaces out[l] (present in lane l's window of s values) by in[l] in every lane.
template <class K, int B, int W>
__attribute__((always_inline)) inline void ReplaceBody(K* w, int s, const K* out, const K* in) {
    typedef K V __attribute__((vector_size(W)));
    constexpr int N = int(W / sizeof(K));
    constexpr K lowest = std::is_floating_point_v<K> ? -std::numeric_limits<K>::infinity()
                                                     : std::numeric_limits<K>::lowest();
    // r is the window without `out`; the new window is r with `in` put in place, built in one pass
    // from the bottom, each row read before it is written.
    for (int c = 0; c < B; c += N) {
        V o, x, a;
        __builtin_memcpy(&o, out + c, W);
        __builtin_memcpy(&x, in + c, W);
        __builtin_memcpy(&a, w + c, W);
        V prev = V{} + lowest;
        for (int j = 0; j < s - 1; ++j) {
            V b;
            __builtin_memcpy(&b, w + (j + 1) * B + c, W);
            const V r = a < o ? a : b;
            const V m = r < x ? r : x;
            const V t = prev > m ? prev : m;
            __builtin_memcpy(w + j * B + c, &t, W);
            prev = r;
            a = b;
        }
        const V t = prev > x ? prev : x;
        __builtin_memcpy(w + (s - 1) * B + c, &t, W);
    }
}

template <class K, int B>
void InsertSse2(K* w, int n, const K* in) {
    InsertBody<K, B, 16>(w, n, in);
}
template <class K, int B>
void ReplaceSse2(K* w, int s, const K* out, const K* in) {
    ReplaceBody<K, B, 16>(w, s, out, in);
}

#if defined(__GNUC__) && defined(__x86_64__)
#define OZO_MEDIAN_LANES_DISPATCH 1
template <class K, int B>
__attribute__((target("avx2"))) void InsertAvx2(K* w, int n, const K* in) {
    InsertBody<K, B, 32>(w, n, in);
}
template <class K, int B>
__attribute__((target("avx2"))) void ReplaceAvx2(K* w, int s, const K* out, const K* in) {
    ReplaceBody<K, B, 32>(w, s, out, in);
}
template <class K, int B>
__attribute__((target("avx512f,avx512bw"))) void InsertAvx512(K* w, int n, const K* in) {
    InsertBody<K, B, 64>(w, n, in);
}
template <class K, int B>
__attribute__((target("avx512f,avx512bw"))) void ReplaceAvx512(K* w, int s, const K* out, const K* in) {
    ReplaceBody<K, B, 64>(w, s, out, in);
}
#endif

// 2 with AVX-512 (with its 16-bit lanes), 1 with AVX2, else 0: the widest steps this processor runs.
inline int VectorLevel() {
#ifdef OZO_MEDIAN_LANES_DISPATCH
    return int(SimdLevelNow());
#else
    return 0;
#endif
}

// The steps of one vector level, chosen when the block is compiled.
template <class K, int B, int Level>
inline void Insert(K* w, int n, const K* in) {
#ifdef OZO_MEDIAN_LANES_DISPATCH
    if constexpr (Level == 2) return InsertAvx512<K, B>(w, n, in);
    if constexpr (Level == 1) return InsertAvx2<K, B>(w, n, in);
#endif
    InsertSse2<K, B>(w, n, in);
}
template <class K, int B, int Level>
inline void Replace(K* w, int s, const K* out, const K* in) {
#ifdef OZO_MEDIAN_LANES_DISPATCH
    if constexpr (Level == 2) return ReplaceAvx512<K, B>(w, s, out, in);
    if constexpr (Level == 1) return ReplaceAvx2<K, B>(w, s, out, in);
#endif
    ReplaceSse2<K, B>(w, s, out, in);
}

// An even window's result is the smaller of the results half a pixel before and after, compared as
// values (so equal zeros keep the first).
template <class T>
inline T Smaller(T before, T after) {
    return after < before ? after : before;
}

// Median along rows, B rows at a time: a block's rows are framed and turned into lanes, then
// slid together. Source and destination may be the same buffer.
template <class T, class KeyOf, int Level>
void Rows(const T* source, int height, int width, T* destination, int s) {
    using K = typename KeyOf::type;
    constexpr int B = kLanes<K>;
    const int hs = s / 2;
    const bool even = s % 2 == 0;
    const int positions = width + (even ? 1 : 0);
    const int framed = positions + s - 1;
    const int64_t blocks = (int64_t(height) + B - 1) / B;
    struct Scratch {
        std::vector<K> lines, w;
        std::vector<T> before;
    };
    std::vector<Scratch> scratch;
    ozo::ParallelRowsSlotted(blocks, 1, [&](int64_t team) { scratch.resize(size_t(team)); },
                             [&](int64_t first, int64_t last, int64_t slot) {
        Scratch& mine = scratch[size_t(slot)];
        mine.lines.resize(size_t(framed) * B);
        mine.w.resize(size_t(s + 1) * B);
        mine.before.resize(B);
        std::vector<K>& lines = mine.lines;
        std::vector<K>& w = mine.w;
        std::vector<T>& before = mine.before;
        for (int64_t b = first; b < last; ++b) {
            const int64_t r0 = b * B;
            const int n = int(std::min<int64_t>(B, height - r0));
            for (int l = 0; l < B; ++l) {
                const T* in = source + (r0 + std::min(l, n - 1)) * int64_t(width);
                K* lane = lines.data() + l;
                for (int x = 0; x < hs; ++x) lane[x * B] = KeyOf::To(in[0]);
                for (int x = 0; x < width; ++x) lane[(x + hs) * B] = KeyOf::To(in[x]);
                for (int x = hs + width; x < framed; ++x) lane[x * B] = KeyOf::To(in[width - 1]);
            }
            K* win = w.data();
            std::copy(lines.data(), lines.data() + B, win);
            for (int t = 1; t < s; ++t) Insert<K, B, Level>(win, t, lines.data() + size_t(t) * B);
            const K* middle = win + (s / 2) * B;
            for (int q = 0; q < positions; ++q) {
                if (q > 0) Replace<K, B, Level>(win, s, lines.data() + size_t(q - 1) * B, lines.data() + size_t(q + s - 1) * B);
                for (int l = 0; l < n; ++l) {
                    const T v = KeyOf::From(middle[l]);
                    T* out = destination + (r0 + l) * int64_t(width);
                    if (!even) {
                        out[q] = v;
                    } else {
                        if (q > 0) out[q - 1] = Smaller(before[l], v);
                        before[l] = v;
                    }
                }
            }
        }
    });
}

// Median along columns, a strip of G blocks of B columns at a time, reading rows straight down; a
// strip is wide enough that each row visited serves many lanes. The keys that entered are kept in a
// ring of s rows, so the leaving ones are never read back from the source, which may be the
// destination. Apart from each other, strips are also cut into bands of positions, each priming its
// own window, so that there are blocks enough for threads to share; not in place, where a band
// would read rows that the band above has written.
template <class T, class KeyOf, int Level>
void Columns(const T* source, int height, int width, T* destination, int s) {
    using K = typename KeyOf::type;
    constexpr int B = kLanes<K>;
    constexpr int G = 8;
    constexpr int SB = G * B;
    const int hs = s / 2;
    const bool even = s % 2 == 0;
    const int positions = height + (even ? 1 : 0);
    const size_t windowSize = size_t(s + 1) * B;
    const int64_t strips = (int64_t(width) + SB - 1) / SB;
    const int64_t pixels = int64_t(height) * width;
    const auto s0 = reinterpret_cast<uintptr_t>(source), d0 = reinterpret_cast<uintptr_t>(destination);
    const uintptr_t bytes = uintptr_t(pixels) * sizeof(T);
    const bool overlap = s0 < d0 + bytes && d0 < s0 + bytes;
    constexpr int64_t kUnits = 128;  // enough blocks to share out over a machine's threads
    const int64_t bands = overlap ? 1
        : std::clamp<int64_t>((kUnits + strips - 1) / strips, 1, std::max<int64_t>(1, positions / std::max(256, 8 * s)));
    auto bandStart = [&](int64_t k) { return positions / bands * k + std::min<int64_t>(k, positions % bands); };
    struct Scratch {
        std::vector<K> ring, w, leaving;
        std::vector<T> before;
    };
    std::vector<Scratch> scratch;
    ozo::ParallelRowsSlotted(strips * bands, 1, [&](int64_t team) { scratch.resize(size_t(team)); },
                             [&](int64_t first, int64_t last, int64_t slot) {
        Scratch& mine = scratch[size_t(slot)];
        mine.ring.resize(size_t(s) * SB);
        mine.w.resize(windowSize * G);
        mine.before.resize(SB);
        mine.leaving.resize(SB);
        std::vector<K>& ring = mine.ring;
        std::vector<K>& w = mine.w;
        std::vector<T>& before = mine.before;
        std::vector<K>& leaving = mine.leaving;
        for (int64_t unit = first; unit < last; ++unit) {
            const int64_t strip = unit % strips, band = unit / strips;
            const int q0 = int(bandStart(band)), q1 = int(bandStart(band + 1));
            // An even window's band starts a position early, for the result before its first row.
            const int start = even && q0 > 0 ? q0 - 1 : q0;
            const int64_t c0 = strip * SB;
            const int n = int(std::min<int64_t>(SB, width - c0));
            const int blocks = (n + B - 1) / B;
            // Entry e of the column (e = 0 at the top frame) is row e - hs, held within the image.
            auto load = [&](int e, K* keys) {
                const int row = std::clamp(e - hs, 0, height - 1);
                const T* in = source + int64_t(row) * width + c0;
                for (int l = 0; l < n; ++l) keys[l] = KeyOf::To(in[l]);
                for (int l = n; l < blocks * B; ++l) keys[l] = keys[n - 1];
            };
            for (int e = start; e < start + s; ++e) {
                K* keys = ring.data() + size_t(e % s) * SB;
                load(e, keys);
                for (int g = 0; g < blocks; ++g) {
                    K* win = w.data() + windowSize * size_t(g);
                    if (e == start) {
                        std::copy(keys + g * B, keys + (g + 1) * B, win);
                    } else {
                        Insert<K, B, Level>(win, e - start, keys + g * B);
                    }
                }
            }
            for (int q = start; q < q1; ++q) {
                if (q > start) {
                    K* slotKeys = ring.data() + size_t((q - 1) % s) * SB;
                    std::copy(slotKeys, slotKeys + blocks * B, leaving.data());
                    load(q + s - 1, slotKeys);
                    for (int g = 0; g < blocks; ++g)
                        Replace<K, B, Level>(w.data() + windowSize * size_t(g), s, leaving.data() + g * B, slotKeys + g * B);
                }
                for (int g = 0; g < blocks; ++g) {
                    const K* middle = w.data() + windowSize * size_t(g) + (s / 2) * B;
                    const int lanes = std::min(B, n - g * B);
                    if (!even) {
                        T* out = destination + int64_t(q) * width + c0 + g * B;
                        for (int l = 0; l < lanes; ++l) out[l] = KeyOf::From(middle[l]);
                    } else {
                        T* out = destination + int64_t(q - 1) * width + c0 + g * B;
                        T* lastValues = before.data() + g * B;
                        for (int l = 0; l < lanes; ++l) {
                            const T v = KeyOf::From(middle[l]);
                            if (q > start) out[l] = Smaller(lastValues[l], v);
                            lastValues[l] = v;
                        }
                    }
                }
            }
        }
    });
}

}  // namespace OZOengine::median_lanes

namespace OZOengine::median_lanes {

// One pass with the steps of a vector level.
template <class T, class KeyOf>
void Pass(bool columns, const T* source, int height, int width, T* destination, int s, int level) {
    auto run = [&](auto form) {
        constexpr int L = decltype(form)::value;
        if (columns) {
            Columns<T, KeyOf, L>(source, height, width, destination, s);
        } else {
            Rows<T, KeyOf, L>(source, height, width, destination, s);
        }
    };
    if (level >= 2) return run(std::integral_constant<int, 2>{});
    if (level == 1) return run(std::integral_constant<int, 1>{});
    run(std::integral_constant<int, 0>{});
}

// The rows or the columns pass, with the cheapest keys that keep the order exact, on the steps of
// the given vector level (at most VectorLevel(); every level gives the same bits). A float image
// holding a NaN is refused with 3032 before anything is written: no window would order it.
template <class T>
int Run(bool columns, const T* source, int height, int width, T* destination, int s, int level = VectorLevel()) {
    if constexpr (std::is_same_v<T, float>) {
        const FloatScan scan = ScanFloats(source, int64_t(height) * width);
        if (scan.nan) return ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED;
        if (!scan.negativeZero) {
            Pass<T, PlainFloat>(columns, source, height, width, destination, s, level);
            return 0;
        }
    }
    Pass<T, Key<T>>(columns, source, height, width, destination, s, level);
    return 0;
}

}  // namespace OZOengine::median_lanes
