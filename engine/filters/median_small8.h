/*
 * Turns an 8-bit plane into its 3 x 3 or 5 x 5 median one destination row at a time. The entry
 * function picks an instruction set, gives each thread slot its own scratch lanes and collects the
 * source rows around the current one, repeating the border rows above and below. A row function
 * then sorts each column into the lanes, widens the lanes at both ends and combines neighbouring
 * columns into the output. Nothing carries over from one row to the next, so a block of rows may
 * start anywhere.
 */
#pragma once
// The 8-bit median over full 3 x 3 and 5 x 5 windows by minimum and maximum networks, vectorised
// (32 pixels at a time where the processor has AVX2): the same values the window histograms give,
// far faster for windows this small. The frame is edge-replicated, as the rank filter's.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/simd_level.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace small_median_detail {

// A plain choice without side effects, which the vectoriser can turn into a byte minimum. On a tie
// either operand will do, since the two are equal.
inline uint8_t Lo(uint8_t a, uint8_t b) { return a < b ? a : b; }
// Tests the same a < b as Lo, so for any pair the two functions return one operand each. An
// exchange therefore never loses or doubles a value: with a = 9 and b = 4, Lo gives 4 and Hi gives
// 9. The sort macro keeps the minimum in a temporary because Hi still has to read the old a.
inline uint8_t Hi(uint8_t a, uint8_t b) { return a < b ? b : a; }

// Orders a and b: a the smaller.
#define OZO_SORT2(a, b)               \
    do {                              \
        const uint8_t lo_ = Lo(a, b); \
        b = Hi(a, b);                 \
        a = lo_;                      \
    } while (0)

// Sorts five values with the nine exchanges of an optimal network.
#define OZO_SORT5(a, b, c, d, e) \
    do {                         \
        OZO_SORT2(a, b);         \
        OZO_SORT2(d, e);         \
        OZO_SORT2(c, e);         \
        OZO_SORT2(c, d);         \
        OZO_SORT2(a, d);         \
        OZO_SORT2(a, c);         \
        OZO_SORT2(b, e);         \
        OZO_SORT2(b, d);         \
        OZO_SORT2(b, c);         \
    } while (0)

// One destination row of the 3 x 3 median from the rows above, at and below (n columns): each
// column of three sorted, the median of the window is the median of the largest low, the median of
// the middles and the smallest high. Scratch: three rows of n + 2.
#define OZO_MEDIAN3_ROW(Name, Attributes)                                                                      \
    Attributes inline void Name(const uint8_t* a, const uint8_t* b, const uint8_t* c, int n, uint8_t* lo,     \
                                uint8_t* mid, uint8_t* hi, uint8_t* out) {                                    \
        _Pragma("GCC ivdep") for (int x = 0; x < n; ++x) {                                                     \
            uint8_t p = a[x], q = b[x], r = c[x];                                                              \
            OZO_SORT2(p, q);                                                                                   \
            OZO_SORT2(q, r);                                                                                   \
            OZO_SORT2(p, q);                                                                                   \
            lo[x + 1] = p;                                                                                     \
            mid[x + 1] = q;                                                                                    \
            hi[x + 1] = r;                                                                                     \
        }                                                                                                      \
        lo[0] = lo[1], mid[0] = mid[1], hi[0] = hi[1];                                                         \
        lo[n + 1] = lo[n], mid[n + 1] = mid[n], hi[n + 1] = hi[n];                                             \
        _Pragma("GCC ivdep") for (int x = 0; x < n; ++x) {                                                     \
            const uint8_t l = Hi(Hi(lo[x], lo[x + 1]), lo[x + 2]);                                             \
            const uint8_t h = Lo(Lo(hi[x], hi[x + 1]), hi[x + 2]);                                             \
            uint8_t m0 = mid[x], m1 = mid[x + 1];                                                              \
            OZO_SORT2(m0, m1);                                                                                 \
            const uint8_t m = Hi(m0, Lo(m1, mid[x + 2]));                                                      \
            out[x] = Hi(Lo(l, m), Lo(Hi(l, m), h));                                                            \
        }                                                                                                      \
    }

// One destination row of the 5 x 5 median from the five source rows (n columns); scratch: five rows
// of n + 4. Each column of five is sorted; sorting then the five columns' values of each rank across
// the window leaves a table ordered both ways, in which the cell of rank i in its column and j in its
// row has (i + 1)(j + 1) values at or below it and (5 - i)(5 - j) at or above. Six cells thus lie at
// or below the 12th value and six at or above the 14th, and the median of 25 is the 7th of the 13
// others, found by forgetful selection (keep 8, drop the least and the greatest, take the next).
#define OZO_MEDIAN5_ROW(Name, Attributes)                                                                      \
    Attributes inline void Name(const uint8_t* const* rows, int n, uint8_t* const* sorted, uint8_t* out) {    \
        /* Pointers in locals: the byte stores could otherwise alias them and stop the vectoriser. */       \
        const uint8_t *__restrict r0 = rows[0], *__restrict r1 = rows[1], *__restrict r2 = rows[2],            \
                      *__restrict r3 = rows[3], *__restrict r4 = rows[4];                                      \
        uint8_t *__restrict t0 = sorted[0], *__restrict t1 = sorted[1], *__restrict t2 = sorted[2],            \
                *__restrict t3 = sorted[3], *__restrict t4 = sorted[4];                                        \
        _Pragma("GCC ivdep") for (int x = 0; x < n; ++x) {                                                     \
            uint8_t v0 = r0[x], v1 = r1[x], v2 = r2[x], v3 = r3[x], v4 = r4[x];                                \
            OZO_SORT2(v0, v1);                                                                                 \
            OZO_SORT2(v3, v4);                                                                                 \
            OZO_SORT2(v2, v4);                                                                                 \
            OZO_SORT2(v2, v3);                                                                                 \
            OZO_SORT2(v0, v3);                                                                                 \
            OZO_SORT2(v0, v2);                                                                                 \
            OZO_SORT2(v1, v4);                                                                                 \
            OZO_SORT2(v1, v3);                                                                                 \
            OZO_SORT2(v1, v2);                                                                                 \
            t0[x + 2] = v0, t1[x + 2] = v1, t2[x + 2] = v2, t3[x + 2] = v3, t4[x + 2] = v4;                    \
        }                                                                                                      \
        for (int i = 0; i < 5; ++i) {                                                                          \
            uint8_t* s = sorted[i];                                                                            \
            s[0] = s[1] = s[2];                                                                                \
            s[n + 2] = s[n + 3] = s[n + 1];                                                                    \
        }                                                                                                      \
        const uint8_t *__restrict s0 = t0, *__restrict s1 = t1, *__restrict s2 = t2, *__restrict s3 = t3,      \
                      *__restrict s4 = t4;                                                                     \
        uint8_t* __restrict o = out;                                                                           \
    _Pragma("GCC ivdep") for (int x = 0; x < n; ++x) {                                                                              \
        uint8_t m00 = s0[x + 0], m01 = s0[x + 1], m02 = s0[x + 2], m03 = s0[x + 3], m04 = s0[x + 4];           \
        OZO_SORT5(m00, m01, m02, m03, m04);                                                                    \
        uint8_t m10 = s1[x + 0], m11 = s1[x + 1], m12 = s1[x + 2], m13 = s1[x + 3], m14 = s1[x + 4];           \
        OZO_SORT5(m10, m11, m12, m13, m14);                                                                    \
        uint8_t m20 = s2[x + 0], m21 = s2[x + 1], m22 = s2[x + 2], m23 = s2[x + 3], m24 = s2[x + 4];           \
        OZO_SORT5(m20, m21, m22, m23, m24);                                                                    \
        uint8_t m30 = s3[x + 0], m31 = s3[x + 1], m32 = s3[x + 2], m33 = s3[x + 3], m34 = s3[x + 4];           \
        OZO_SORT5(m30, m31, m32, m33, m34);                                                                    \
        uint8_t m40 = s4[x + 0], m41 = s4[x + 1], m42 = s4[x + 2], m43 = s4[x + 3], m44 = s4[x + 4];           \
        OZO_SORT5(m40, m41, m42, m43, m44);                                                                    \
        uint8_t k0 = m03, k1 = m04, k2 = m12, k3 = m13, k4 = m14, k5 = m21, k6 = m22, k7 = m23;                \
        OZO_SORT2(k0, k1);                                                                                     \
        OZO_SORT2(k0, k2);                                                                                     \
        OZO_SORT2(k0, k3);                                                                                     \
        OZO_SORT2(k0, k4);                                                                                     \
        OZO_SORT2(k0, k5);                                                                                     \
        OZO_SORT2(k0, k6);                                                                                     \
        OZO_SORT2(k0, k7);                                                                                     \
        OZO_SORT2(k1, k7);                                                                                     \
        OZO_SORT2(k2, k7);                                                                                     \
        OZO_SORT2(k3, k7);                                                                                     \
        OZO_SORT2(k4, k7);                                                                                     \
        OZO_SORT2(k5, k7);                                                                                     \
        OZO_SORT2(k6, k7);                                                                                     \
        k0 = m30;                                                                                              \
        OZO_SORT2(k0, k1);                                                                                     \
        OZO_SORT2(k0, k2);                                                                                     \
        OZO_SORT2(k0, k3);                                                                                     \
        OZO_SORT2(k0, k4);                                                                                     \
        OZO_SORT2(k0, k5);                                                                                     \
        OZO_SORT2(k0, k6);                                                                                     \
        OZO_SORT2(k1, k6);                                                                                     \
        OZO_SORT2(k2, k6);                                                                                     \
        OZO_SORT2(k3, k6);                                                                                     \
        OZO_SORT2(k4, k6);                                                                                     \
        OZO_SORT2(k5, k6);                                                                                     \
        k0 = m31;                                                                                              \
        OZO_SORT2(k0, k1);                                                                                     \
        OZO_SORT2(k0, k2);                                                                                     \
        OZO_SORT2(k0, k3);                                                                                     \
        OZO_SORT2(k0, k4);                                                                                     \
        OZO_SORT2(k0, k5);                                                                                     \
        OZO_SORT2(k1, k5);                                                                                     \
        OZO_SORT2(k2, k5);                                                                                     \
        OZO_SORT2(k3, k5);                                                                                     \
        OZO_SORT2(k4, k5);                                                                                     \
        k0 = m32;                                                                                              \
        OZO_SORT2(k0, k1);                                                                                     \
        OZO_SORT2(k0, k2);                                                                                     \
        OZO_SORT2(k0, k3);                                                                                     \
        OZO_SORT2(k0, k4);                                                                                     \
        OZO_SORT2(k1, k4);                                                                                     \
        OZO_SORT2(k2, k4);                                                                                     \
        OZO_SORT2(k3, k4);                                                                                     \
        k0 = m40;                                                                                              \
        OZO_SORT2(k0, k1);                                                                                     \
        OZO_SORT2(k0, k2);                                                                                     \
        OZO_SORT2(k0, k3);                                                                                     \
        OZO_SORT2(k1, k3);                                                                                     \
        OZO_SORT2(k2, k3);                                                                                     \
        k0 = m41;                                                                                              \
        o[x] = Hi(Lo(k0, k1), Lo(Hi(k0, k1), k2));                                                           \
    }                                                                                                          \
    }

#if defined(__GNUC__) && defined(__x86_64__)
// Set only where the target attribute and the x86-64 instruction set are both available. The AVX2
// calls further down test the same macro, so those names are mentioned only where they exist. It
// is not undefined with the generator macros, because the code after them still needs it.
#define OZO_SMALL_MEDIAN_DISPATCH 1
// The attribute allows AVX2 instructions in this one function while the rest of the file keeps the
// build's own target. It must therefore be reached only after HasAvx2 returned true; a processor
// without AVX2 would stop on an illegal instruction. The body comes from the same macro as the
// plain variant, so a change to the network reaches both and their results stay equal.
OZO_MEDIAN3_ROW(Median3RowAvx2, __attribute__((target("avx2"))))
OZO_MEDIAN5_ROW(Median5RowAvx2, __attribute__((target("avx2"))))
#endif
OZO_MEDIAN3_ROW(Median3RowPlain, )
OZO_MEDIAN5_ROW(Median5RowPlain, )

#undef OZO_MEDIAN3_ROW
#undef OZO_MEDIAN5_ROW
#undef OZO_SORT5
#undef OZO_SORT2

inline bool HasAvx2() {
#ifdef OZO_SMALL_MEDIAN_DISPATCH
    // The one gate before the AVX2 row functions. Builds without them return false instead, and
    // there the calls themselves are compiled out too.
    return SimdAtLeast(SimdLevel::Avx2);
#else
    return false;
#endif
}

}  // namespace small_median_detail

// The median of every full side x side window (side 3 or 5), the image framed by edge replication;
// the rows share out over threads and each is computed alike on any count. Source and destination
// must not overlap.
inline void SmallMedian8(const uint8_t* source, int height, int width, uint8_t* destination, int side) {
    using namespace small_median_detail;
    // Rows to reach above and below the centre: 1 for side 3, 2 for side 5. The side is not
    // checked here, and the arrays below hold five entries, so a caller must pass only 3 or 5.
    const int r = side / 2;
    const bool avx2 = HasAvx2();
    // Bytes in one scratch lane: a cell per column plus two margin cells at each end, as the 5 x 5
    // window needs. The 3 x 3 window uses only width + 2 of them.
    const size_t lane = size_t(width + 4);
    std::vector<uint8_t> scratch;
    // The first callback sizes the scratch for the whole team, five lanes to a slot: with width
    // 100 and a team of 4 that is 4 * 5 * 104 = 2080 bytes. It has to finish before any block
    // takes a pointer into the vector, since a later resize could move the storage. A failed
    // resize throws std::bad_alloc, which is not turned into a status here.
    ozo::ParallelRowsSlotted(height, 16, [&](int64_t team) { scratch.resize(size_t(team) * 5 * lane); },
                             [&](int64_t first, int64_t last, int64_t slot) {
        uint8_t* s[5];
        // Slot 2, lane 3 with lanes of 104 bytes starts at (2 * 5 + 3) * 104 = 1352. Blocks
        // running at the same time must have different slots, or they would overwrite each other's
        // sorted columns. The 3 x 3 filter uses lanes 0 to 2 for the low, middle and high values;
        // the 5 x 5 filter uses one lane for each rank.
        for (int i = 0; i < 5; ++i) s[i] = scratch.data() + (size_t(slot) * 5 + size_t(i)) * lane;
        for (int64_t y = first; y < last; ++y) {
            const uint8_t* rows[5];
            // Clamping the row index replicates the top and bottom edges without copying the
            // image. With height 10 and side 5, row 0 reads rows 0, 0, 0, 1, 2 and row 9 reads 7,
            // 8, 9, 9, 9. A plane lower than the window works too, as pointers simply repeat. Side
            // 3 fills only the first three entries. The index is 64-bit, so its product with the
            // width does not overflow an int in a large plane.
            for (int i = -r; i <= r; ++i)
                rows[i + r] = source + std::clamp<int64_t>(y + i, 0, height - 1) * width;
            // Rows are packed, width bytes apart, in both planes. Writing into the source would
            // spoil the result, because the windows of neighbouring rows, perhaps on another
            // thread, still read source row y.
            uint8_t* out = destination + y * width;
            if (side == 3) {
#ifdef OZO_SMALL_MEDIAN_DISPATCH
                if (avx2) {
                    // Take sorted columns (1, 5, 9), (2, 3, 7) and (4, 6, 8). The largest low is
                    // 4, the median of the middles 5, 3, 6 is 5, and the smallest high is 7. The
                    // median of 4, 5 and 7 is 5, which is also the median of all nine values.
                    Median3RowAvx2(rows[0], rows[1], rows[2], width, s[0], s[1], s[2], out);
                    // Skips the plain call below, which would compute the same row again.
                    continue;
                }
#endif
                // The left and right edges are replicated in the lanes, after sorting, because a
                // copied column is already in order. For width 3 the sorted columns sit at cells 1
                // to 3, cell 0 copies cell 1 and cell 4 copies cell 3, so output x always reads
                // cells x to x + 2 with no border case.
                Median3RowPlain(rows[0], rows[1], rows[2], width, s[0], s[1], s[2], out);
            } else {
#ifdef OZO_SMALL_MEDIAN_DISPATCH
                if (avx2) {
                    // The table cell of rank 1 and position 1 has 4 * 4 = 16 of the 25 values at
                    // or above it, itself included, so it can be left out as no higher than the
                    // 10th. Of the 13 kept, the least of any eight has seven at or above it and
                    // cannot lie beyond the middle. Dropping both extremes and taking one more
                    // leaves 7, 6, 5, 4 and finally 3 candidates, whose middle one is the result.
                    Median5RowAvx2(rows, width, s, out);
                    continue;
                }
#endif
                // Near the top and bottom several entries of rows are the same pointer. The
                // restrict qualifiers allow that because those rows are only read; the lanes and
                // the output are written, so they must be distinct from them and from each other.
                Median5RowPlain(rows, width, s, out);
            }
        }
    });
    (void)avx2;
}

}  // namespace OZOengine
