#include "viewer/overlay_marks.h"

#include <algorithm>
#include <cstring>

#include "engine/core/status_codes.h"
#include "platform/parallel.h"
#include "viewer/display_ops.h"

using namespace OZOengine::status_codes;

namespace {

uint8_t Blue(uint32_t c) { return uint8_t(c); }
uint8_t Green(uint32_t c) { return uint8_t(c >> 8); }
uint8_t Red(uint32_t c) { return uint8_t(c >> 16); }

// Yellow on dark colours, dark blue on light ones.
uint32_t MarkFor(uint32_t c) { return int(Red(c)) + int(Green(c)) + int(Blue(c)) <= 384 ? 0xFFFF00u : 0x00007Fu; }

// Rows of a few hundred kilobytes per task at least: the pass is bound by memory.
constexpr int64_t kMinRows = 64;

// The header (and table) copied, then each row copied and, for 24 bits, marked where matches() says.
template <class Matches>
int CopyAndMark(OZO_BMP& overlay, const OZO_BMP& reference, uint32_t mark, Matches matches) {
    if (overlay.BlockSize() != reference.BlockSize()) return ST_BITMAP_COPY_SIZE_DIFFERS;
    if (!overlay.Block() || !reference.Block()) return 0;
    const uint64_t head = uint64_t(reference.Pixels() - reference.Block());
    std::memcpy(overlay.Block(), reference.Block(), head);
    const int h = reference.Height(), w = reference.Width();
    const uint64_t stride = reference.Stride();
    const bool rgb = reference.Bits() == 24 && overlay.Bits() == 24;
    const uint8_t mb = Blue(mark), mg = Green(mark), mr = Red(mark);
    ozo::ParallelRows(h, kMinRows, [&](int64_t firstRow, int64_t endRow) {
        for (int64_t y = firstRow; y < endRow; ++y) {
            const uint8_t* src = reference.StoredRow(int(y));
            uint8_t* dst = overlay.StoredRow(int(y));
            std::memcpy(dst, src, stride);
            if (!rgb) continue;
            for (int64_t x = 0; x < w; ++x) {
                const uint8_t* p = src + 3 * x;
                if (!matches(p[0], p[1], p[2])) continue;
                uint8_t* o = dst + 3 * x;
                o[0] = mb;
                o[1] = mg;
                o[2] = mr;
            }
        }
    });
    return 0;
}

bool Between(uint8_t v, uint8_t a, uint8_t b) { return v >= std::min(a, b) && v <= std::max(a, b); }

}  // namespace

int CopyAndMarkColour(OZO_BMP& overlay, const OZO_BMP& reference, uint32_t colour, bool grey) {
    const int bits = reference.Bits();
    if (bits == 24 && overlay.Bits() != 24) return ST_BITMAP_BPP_DIFFERS;
    const uint8_t r = Red(colour), g = Green(colour), b = Blue(colour);
    const int status = CopyAndMark(overlay, reference, MarkFor(colour), [&](uint8_t pb, uint8_t pg, uint8_t pr) {
        if (grey) return (int(pb) + int(pg) + int(pr)) / 3 == int(r);
        return pb == b && pg == g && pr == r;
    });
    if (status != 0 || bits == 24) return status;
    // An 8-bit picture is marked in its colour table.
    return MarkColour(overlay, colour, bits, reference, grey);
}

int CopyAndMarkColourRange(OZO_BMP& overlay, const OZO_BMP& reference, uint32_t low, uint32_t high, bool grey) {
    const int bits = reference.Bits();
    if (bits == 24 && overlay.Bits() != 24) return ST_BITMAP_BPP_DIFFERS;
    const uint32_t mean = uint32_t((Red(low) + Red(high)) / 2) << 16 | uint32_t((Green(low) + Green(high)) / 2) << 8 |
                          uint32_t((Blue(low) + Blue(high)) / 2);
    const uint8_t rl = Red(low), rh = Red(high), gl = Green(low), gh = Green(high), bl = Blue(low), bh = Blue(high);
    const int status = CopyAndMark(overlay, reference, MarkFor(mean), [&](uint8_t pb, uint8_t pg, uint8_t pr) {
        if (grey) return Between(uint8_t((int(pb) + int(pg) + int(pr)) / 3), rl, rh);
        return Between(pb, bl, bh) && Between(pg, gl, gh) && Between(pr, rl, rh);
    });
    if (status != 0 || bits == 24) return status;
    return MarkColourRange(overlay, low, high, bits, reference, grey);
}

int MarkCellPixels(OZO_BMP& overlay, const uint8_t* first, const uint8_t* second, int width, int height, int a, int b) {
    if (overlay.Bits() != 8) return ST_BITMAP_BPP_DIFFERS;
    if (overlay.Width() != width) return ST_BITMAP_WIDTH_DIFFERS;
    if (overlay.Height() != height) return ST_BITMAP_HEIGHT_DIFFERS;
    if (!overlay.Pixels()) return 0;
    ozo::ParallelRows(height, kMinRows, [&](int64_t firstRow, int64_t endRow) {
        for (int64_t r = firstRow; r < endRow; ++r) {
            const uint8_t* u = first + r * int64_t(width);
            const uint8_t* v = second + r * int64_t(width);
            uint8_t* dst = overlay.StoredRow(int(height - 1 - r));
            for (int64_t x = 0; x < width; ++x) dst[x] = uint8_t(int(u[x]) == a && int(v[x]) == b);
        }
    });
    return 0;
}
