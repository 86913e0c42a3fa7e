/*
 * Copies a picture into an overlay bitmap and recolours the pixels that meet a condition on their
 * colour or on the image values behind them; a further function writes a 0/1 mask from two byte
 * planes instead. Formats and sizes are checked first and a mismatch is returned as a status code,
 * then the rows are split among parallel tasks. The colour functions mark a 24-bit picture in the
 * same pass as the copy, while an 8-bit one is copied whole and then marked through its colour
 * table.
 */
#include "viewer/overlay_marks.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstring>

#include "engine/core/simd_level.h"
#include "engine/core/status_codes.h"
#include "platform/parallel.h"
#include "viewer/display_ops.h"

using namespace OZOengine::status_codes;

namespace {

// Colours hold blue in the low byte, green in bits 8 .. 15 and red in bits 16 .. 23, matching the
// byte order of a stored 24-bit pixel.
uint8_t Blue(uint32_t c) { return uint8_t(c); }
uint8_t Green(uint32_t c) { return uint8_t(c >> 8); }
uint8_t Red(uint32_t c) { return uint8_t(c >> 16); }

// Yellow on dark colours, dark blue on light ones.
uint32_t MarkFor(uint32_t c) { return MarkColourFor(c); }

// Rows of a few hundred kilobytes per task at least: the pass is bound by memory.
constexpr int64_t kMinRows = 64;

// What a 24-bit pixel must satisfy to be marked: each channel within [low, low + span] (unsigned
// differences), or, for grey, the channel sum within [low, low + span].
struct PixelTest {
    // When set, the channel sum decides and low and span play no part.
    bool grey = false;
    int low[3] = {0, 0, 0};  // blue, green, red
    // The unsigned difference wraps for a channel below low, so one comparison checks both ends:
    // 10 against a low of 20 gives 4294967286, far beyond a span of at most 255.
    unsigned span[3] = {0, 0, 0};
    int sumLow = 0;
    unsigned sumSpan = 0;
    uint8_t mark[3] = {0, 0, 0};
};

// One row copied and marked, written without branches so that it vectorises (built twice: for
// AVX2 and for any x86-64).
#define OZO_MARK_ROW(name, attributes)                                                                     \
    template <bool Grey>                                                                                  \
    attributes void name(const uint8_t* __restrict src, uint8_t* __restrict dst, int64_t w, const PixelTest& t) { \
        const int l0 = t.low[0], l1 = t.low[1], l2 = t.low[2], ls = t.sumLow;                             \
        const unsigned s0 = t.span[0], s1 = t.span[1], s2 = t.span[2], ss = t.sumSpan;                    \
        const uint8_t m0 = t.mark[0], m1 = t.mark[1], m2 = t.mark[2];                                     \
        for (int64_t x = 0; x < w; ++x) {                                                                 \
            const int b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];                            \
            bool m;                                                                                       \
            if constexpr (Grey)                                                                           \
                m = unsigned(b + g + r - ls) <= ss;                                                       \
            else                                                                                          \
                m = (unsigned(b - l0) <= s0) & (unsigned(g - l1) <= s1) & (unsigned(r - l2) <= s2);       \
            dst[3 * x] = m ? m0 : uint8_t(b);                                                             \
            dst[3 * x + 1] = m ? m1 : uint8_t(g);                                                         \
            dst[3 * x + 2] = m ? m2 : uint8_t(r);                                                         \
        }                                                                                                 \
    }
// Source and target rows must not overlap, as __restrict promises the compiler. Grey is a template
// parameter, so the loop carries no test for it. The AVX2 build may run only after HasAvx2 has
// said yes, since other processors cannot execute it.
OZO_MARK_ROW(MarkRowAvx2, __attribute__((target("avx2"))))
OZO_MARK_ROW(MarkRowPlain, )
#undef OZO_MARK_ROW

#define OZO_CELL_ROW(name, attributes)                                                                      \
    attributes void name(const uint8_t* __restrict u, const uint8_t* __restrict v, uint8_t* __restrict dst,     \
                         int64_t w, uint8_t a, uint8_t b) {                                                     \
        for (int64_t x = 0; x < w; ++x) dst[x] = uint8_t((u[x] == a) & (v[x] == b));                            \
    }
OZO_CELL_ROW(CellRowAvx2, __attribute__((target("avx2"))))
OZO_CELL_ROW(CellRowPlain, )
#undef OZO_CELL_ROW

bool HasAvx2() { return OZOengine::SimdAtLeast(OZOengine::SimdLevel::Avx2); }

// The header (and table) copied, then each row copied and, for 24 bits, marked.
int CopyAndMark(OZO_BMP& overlay, const OZO_BMP& reference, const PixelTest& test) {
    // Header, table and rows are copied at the same offsets, which needs blocks of equal size.
    if (overlay.BlockSize() != reference.BlockSize()) return ST_BITMAP_COPY_SIZE_DIFFERS;
    // Missing memory on either side is no error: nothing is copied and the status is 0.
    if (!overlay.Block() || !reference.Block()) return 0;
    const uint64_t head = uint64_t(reference.Pixels() - reference.Block());
    std::memcpy(overlay.Block(), reference.Block(), head);
    const int h = reference.Height(), w = reference.Width();
    const uint64_t stride = reference.Stride();
    const bool rgb = reference.Bits() == 24 && overlay.Bits() == 24;
    const bool avx2 = HasAvx2();
    ozo::ParallelRows(h, kMinRows, [&](int64_t firstRow, int64_t endRow) {
        for (int64_t y = firstRow; y < endRow; ++y) {
            const uint8_t* src = reference.StoredRow(int(y));
            uint8_t* dst = overlay.StoredRow(int(y));
            if (!rgb) {
                // The whole row goes over, padding included; marking through the colour table is
                // left to the caller.
                std::memcpy(dst, src, stride);
                continue;
            }
            // The row's padding as it is, then its pixels.
            std::memcpy(dst + 3 * uint64_t(w), src + 3 * uint64_t(w), stride - 3 * uint64_t(w));
            // These write 3 * w bytes. For 5 pixels in a 16-byte row that is 15, and the last byte
            // comes from the copy above.
            if (avx2)
                test.grey ? MarkRowAvx2<true>(src, dst, w, test) : MarkRowAvx2<false>(src, dst, w, test);
            else
                test.grey ? MarkRowPlain<true>(src, dst, w, test) : MarkRowPlain<false>(src, dst, w, test);
        }
    });
    return 0;
}

// The test for channels between low and high (either order), the pixels becoming mark.
PixelTest RangeTest(uint32_t low, uint32_t high, uint32_t mark, bool grey) {
    PixelTest t;
    t.grey = grey;
    const uint8_t lo[3] = {Blue(low), Green(low), Red(low)}, hi[3] = {Blue(high), Green(high), Red(high)};
    for (int c = 0; c < 3; ++c) {
        // Sorted channel by channel, as low may be the larger one in red and the smaller one in
        // blue.
        t.low[c] = std::min(lo[c], hi[c]);
        t.span[c] = unsigned(std::max(lo[c], hi[c]) - t.low[c]);
    }
    // mean(b, g, r) in [a, z] <=> b + g + r in [3a, 3z + 2].
    t.sumLow = 3 * t.low[2];
    // The added 2 admits the remainders of a truncated mean. For 100 .. 101 the sums 300 .. 305
    // pass: 305 / 3 still gives 101, while 306 / 3 gives 102. The grey limits come from the red
    // channel alone.
    t.sumSpan = 3 * t.span[2] + 2;
    t.mark[0] = Blue(mark);
    t.mark[1] = Green(mark);
    t.mark[2] = Red(mark);
    return t;
}

}  // namespace

int CopyAndMarkColour(OZO_BMP& overlay, const OZO_BMP& reference, uint32_t colour, bool grey) {
    const int bits = reference.Bits();
    if (bits == 24 && overlay.Bits() != 24) return ST_BITMAP_BPP_DIFFERS;
    // A single colour is a range with equal ends, so the spans are 0. The copy has to come before
    // MarkColour, because it overwrites the overlay's colour table with the reference's.
    const int status = CopyAndMark(overlay, reference, RangeTest(colour, colour, MarkFor(colour), grey));
    if (status != 0 || bits == 24) return status;
    // An 8-bit picture is marked in its colour table.
    return MarkColour(overlay, colour, bits, reference, grey);
}

int CopyAndMarkColourRange(OZO_BMP& overlay, const OZO_BMP& reference, uint32_t low, uint32_t high, bool grey) {
    const int bits = reference.Bits();
    if (bits == 24 && overlay.Bits() != 24) return ST_BITMAP_BPP_DIFFERS;
    // The mark is chosen to stand out against the middle of the range, averaged per channel. Black
    // to white gives 127 three times, a sum of 381, hence yellow.
    const uint32_t mean = uint32_t((Red(low) + Red(high)) / 2) << 16 | uint32_t((Green(low) + Green(high)) / 2) << 8 |
                          uint32_t((Blue(low) + Blue(high)) / 2);
    const int status = CopyAndMark(overlay, reference, RangeTest(low, high, MarkFor(mean), grey));
    if (status != 0 || bits == 24) return status;
    return MarkColourRange(overlay, low, high, bits, reference, grey);
}

uint32_t MarkColourFor(uint32_t c) {
    // 384 is three times 128: a grey of 128 still gets yellow, while one channel a step higher
    // already gives dark blue.
    return int(Red(c)) + int(Green(c)) + int(Blue(c)) <= 384 ? 0xFFFF00u : 0x00007Fu;
}

namespace {

// Row r (from the top) of the values: whether each pixel lies in [low, high].
template <class T>
void InRange(const T* row, int64_t w, double low, double high, uint8_t* in) {
    // NaN fails both comparisons and stays unmarked. The limits are not sorted here, so a low
    // above high marks nothing.
    for (int64_t x = 0; x < w; ++x) {
        // The element types used here, up to 32-bit integers and floats, convert to double without
        // loss, so the limits are compared exactly.
        const double v = double(row[x]);
        in[x] = uint8_t((v >= low) & (v <= high));
    }
}

// Tests the modulus, so the parts 3 and 4 count as 5 and the signs of the parts do not matter.
void ComplexInRange(const double* re, const double* im, int64_t w, double low, double high, uint8_t* in) {
    for (int64_t x = 0; x < w; ++x) {
        const double v = std::sqrt(re[x] * re[x] + im[x] * im[x]);
        in[x] = uint8_t((v >= low) & (v <= high));
    }
}

}  // namespace

// Selects by the image's values instead of the displayed colours, and writes 24-bit pixels even
// from an 8-bit reference. Unlike CopyAndMark it leaves the overlay's header and row padding
// alone.
int CopyAndMarkValues(OZO_BMP& overlay, const OZO_BMP& reference, const ValuePlane& values, double low, double high,
                      uint32_t mark) {
    if (overlay.Bits() != 24 || (reference.Bits() != 8 && reference.Bits() != 24)) return ST_BITMAP_BPP_DIFFERS;
    const int w = reference.Width(), h = reference.Height();
    if (overlay.Width() != w || values.width != w) return ST_BITMAP_WIDTH_DIFFERS;
    if (overlay.Height() != h || values.height != h) return ST_BITMAP_HEIGHT_DIFFERS;
    // Without pixels or values the overlay stays as it was, and the status is still 0.
    if (!overlay.Pixels() || !reference.Pixels() || !values.data) return 0;
    const uint8_t* table = reference.ColourTable();
    const uint8_t m[3] = {Blue(mark), Green(mark), Red(mark)};
    const int64_t n = int64_t(w) * h;
    ozo::ParallelRows(h, kMinRows, [&](int64_t firstRow, int64_t endRow) {
        // A buffer for each task, reused from row to row, so tasks share no scratch memory.
        std::vector<uint8_t> in(static_cast<size_t>(w));
        for (int64_t r = firstRow; r < endRow; ++r) {
            // The values lie row after row without padding, unlike the bitmap's rows.
            const int64_t at = r * w;
            switch (values.kind) {
                case ValuePlane::kBytes: InRange(static_cast<const uint8_t*>(values.data) + at, w, low, high, in.data()); break;
                case ValuePlane::kWords: InRange(static_cast<const uint16_t*>(values.data) + at, w, low, high, in.data()); break;
                case ValuePlane::kUInts: InRange(static_cast<const uint32_t*>(values.data) + at, w, low, high, in.data()); break;
                case ValuePlane::kFloats: InRange(static_cast<const float*>(values.data) + at, w, low, high, in.data()); break;
                case ValuePlane::kDoubles: InRange(static_cast<const double*>(values.data) + at, w, low, high, in.data()); break;
                case ValuePlane::kComplexPairs: {
                    const double* re = static_cast<const double*>(values.data);
                    // Despite the kind's name the parts are not interleaved: the imaginary ones
                    // follow as a second plane, n values after the real ones.
                    ComplexInRange(re + at, re + n + at, w, low, high, in.data());
                    break;
                }
            }
            // Bitmap rows are stored from the bottom and values from the top: with a height of
            // 100, value row 0 belongs to stored row 99.
            const int stored = int(h - 1 - r);
            const uint8_t* src = reference.StoredRow(stored);
            uint8_t* dst = overlay.StoredRow(stored);
            for (int64_t x = 0; x < w; ++x) {
                // A table entry takes 4 bytes starting with blue, green and red, so index 7 reads
                // bytes 28 .. 30. Without a table the pixel's own three bytes are the colour.
                const uint8_t* c = table ? table + 4 * src[x] : src + 3 * x;
                for (int k = 0; k < 3; ++k) dst[3 * x + k] = in[size_t(x)] ? m[k] : c[k];
            }
        }
    });
    return 0;
}

// Writes 1 where first holds a and second holds b at the same pixel, and 0 elsewhere, so the
// overlay's own colour table decides how the mask looks. Both planes hold width bytes per row, top
// row first.
int MarkCellPixels(OZO_BMP& overlay, const uint8_t* first, const uint8_t* second, int width, int height, int a, int b) {
    if (overlay.Bits() != 8) return ST_BITMAP_BPP_DIFFERS;
    if (overlay.Width() != width) return ST_BITMAP_WIDTH_DIFFERS;
    if (overlay.Height() != height) return ST_BITMAP_HEIGHT_DIFFERS;
    if (!overlay.Pixels()) return 0;
    // Values outside a byte match nothing.
    if (a < 0 || a > 255 || b < 0 || b > 255) {
        // Cast to a byte, 256 would become 0 and match pixels it should not, so such values clear
        // the mask here.
        for (int r = 0; r < height; ++r) std::memset(overlay.StoredRow(r), 0, size_t(width));
        return 0;
    }
    // Asked once ahead of the tasks, as the answer is the same for all rows.
    const bool avx2 = HasAvx2();
    ozo::ParallelRows(height, kMinRows, [&](int64_t firstRow, int64_t endRow) {
        for (int64_t r = firstRow; r < endRow; ++r) {
            const uint8_t* u = first + r * int64_t(width);
            const uint8_t* v = second + r * int64_t(width);
            uint8_t* dst = overlay.StoredRow(int(height - 1 - r));
            if (avx2)
                CellRowAvx2(u, v, dst, width, uint8_t(a), uint8_t(b));
            else
                CellRowPlain(u, v, dst, width, uint8_t(a), uint8_t(b));
        }
    });
    return 0;
}
