#include "viewer/smooth_zoom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/status_codes.h"
#include "platform/parallel.h"

using namespace OZOengine::status_codes;

namespace {

constexpr float kOuter = 0.0295927003f;
constexpr float kMiddle = -0.135765999f;
constexpr float kInner = 0.606172979f;

struct ProductTables {
    std::array<float, 256> outer{};
    std::array<float, 256> middle{};
    std::array<float, 256> inner{};
    ProductTables() {
        for (int v = 0; v < 256; ++v) {
            outer[size_t(v)] = kOuter * float(v);
            middle[size_t(v)] = kMiddle * float(v);
            inner[size_t(v)] = kInner * float(v);
        }
    }
};

const ProductTables& Tables() {
    static const ProductTables tables;
    return tables;
}

inline uint8_t ToByte(float sum) {
    if (sum > 255.0f) return 255;
    if (!(sum > 0.0f)) return 0;
    return uint8_t(int(sum));
}

// The same sum as the tables give: each product is the table's entry (one rounded single-precision
// product), added in the same order; the file is built without contraction into fused multiply-adds.
inline uint8_t HalfArithmetic(float m2, float m1, float p0, float p1, float p2, float p3) {
    const float sum = kOuter * m2 + kOuter * p3 + kMiddle * m1 + kMiddle * p2 + kInner * p0 + kInner * p1;
    // Clamped after truncation toward zero, in integers (the same byte as clamping the sum first, as
    // the sum lies within -70 .. 325), so that the loops vectorise.
    return uint8_t(std::clamp(int(sum), 0, 255));
}

inline uint8_t Half(const ProductTables& t, uint8_t m2, uint8_t m1, uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3) {
    const float sum = t.outer[m2] + t.outer[p3] + t.middle[m1] + t.middle[p2] + t.inner[p0] + t.inner[p1];
    return ToByte(sum);
}

// Index k of a line of n samples mirrored about the half-sample points beyond its ends (k >= -3,
// k <= n + 2, n >= 3).
inline int Mirror(int k, int n) {
    if (k < 0) return -k - 1;
    if (k >= n) return 2 * n - 1 - k;
    return k;
}

// A view of rows of bytes: row r begins at base + r * stride (the stride may be negative, to walk a
// bottom-up bitmap top-down); channel c of sample x lies at x * channels + c.
struct Rows {
    const uint8_t* base;
    int64_t stride;
    int channels;
    const uint8_t* Row(int64_t r) const { return base + r * stride; }
};
struct OutRows {
    uint8_t* base;
    int64_t stride;
    uint8_t* Row(int64_t r) const { return base + r * stride; }
};

// A line of n contiguous samples into 2n; odd holds n bytes of scratch, so that the inner half values
// are computed in one contiguous (vectorised) pass before they are interleaved with the originals.
void DoubleLine(const uint8_t* p, int n, uint8_t* q, uint8_t* odd) {
    const ProductTables& t = Tables();
    auto at = [&](int k) { return p[Mirror(k, n)]; };
    auto edge = [&](int k) {
        q[2 * k] = p[k];
        q[2 * k + 1] = Half(t, at(k - 2), at(k - 1), at(k), at(k + 1), at(k + 2), at(k + 3));
    };
    const int inner = std::max(2, n - 3);
    for (int k = 0; k < std::min(2, n); ++k) edge(k);
    for (int k = 2; k < inner; ++k) odd[k] = HalfArithmetic(p[k - 2], p[k - 1], p[k], p[k + 1], p[k + 2], p[k + 3]);
    for (int k = 2; k < inner; ++k) {
        q[2 * k] = p[k];
        q[2 * k + 1] = odd[k];
    }
    for (int k = inner; k < n; ++k) edge(k);
}

// The half values between rows r[2] and r[3] of six rows, each `width` bytes.
void HalfRow(const uint8_t* const r[6], int64_t width, uint8_t* odd) {
    // The row pointers in locals: stores of bytes could otherwise change them, which stops vectorising.
    const uint8_t *r0 = r[0], *r1 = r[1], *r2 = r[2], *r3 = r[3], *r4 = r[4], *r5 = r[5];
    for (int64_t x = 0; x < width; ++x) odd[x] = HalfArithmetic(r0[x], r1[x], r2[x], r3[x], r4[x], r5[x]);
}

// Channel c of n samples of `channels` interleaved channels into a line of its own.
void Channel(const uint8_t* p, int n, int channels, int c, uint8_t* line) {
    for (int x = 0; x < n; ++x) line[x] = p[int64_t(x) * channels + c];
}

// Three lines of n samples (blue, green, red) into n triples.
void Triples(const uint8_t* b, const uint8_t* g, const uint8_t* r, size_t n, uint8_t* out) {
    for (size_t x = 0; x < n; ++x) {
        out[3 * x] = b[x];
        out[3 * x + 1] = g[x];
        out[3 * x + 2] = r[x];
    }
}

// Each of `lines` rows of n samples into 2n samples (one channel).
void DoubleRows(const Rows& in, int lines, int n, const OutRows& out) {
    ozo::ParallelRows(lines, 64, [&](int64_t first, int64_t end) {
        std::vector<uint8_t> odd(static_cast<size_t>(n));
        for (int64_t r = first; r < end; ++r) DoubleLine(in.Row(r), n, out.Row(r), odd.data());
    });
}

// Every column (n samples) of rows `width` samples wide into 2n rows (one channel): output rows 2k
// and 2k + 1 from input rows k - 2 .. k + 3.
void DoubleColumns(const Rows& in, int n, int width, const OutRows& out) {
    ozo::ParallelRows(n, 16, [&](int64_t first, int64_t end) {
        for (int64_t k = first; k < end; ++k) {
            const uint8_t* r[6];
            for (int d = -2; d <= 3; ++d) r[d + 2] = in.Row(Mirror(int(k) + d, n));
            std::memcpy(out.Row(2 * k), r[2], size_t(width));
            HalfRow(r, width, out.Row(2 * k + 1));
        }
    });
}

// The whole doubling of a w x h picture of 1 or 3 interleaved channels in one pass over its rows:
// each thread keeps the row-doubled lines its output rows need (input rows k - 2 .. k + 3, which lie
// within six consecutive rows, so row i has slot i mod 6) and writes output rows 2k and 2k + 1
// whole. The bytes equal the row pass followed by the column pass; nothing between the passes
// leaves the cache.
void DoubleBoth(const Rows& in, int w, int h, const OutRows& out) {
    const int channels = in.channels;
    const size_t w2 = 2 * size_t(w);
    ozo::ParallelRows(h, 16, [&](int64_t first, int64_t end) {
        // Six slots of row-doubled lines per channel, the channel's odd row, a channel's input line
        // and the line pass's scratch.
        const size_t slotBytes = w2 * size_t(channels);
        std::vector<uint8_t> store(6 * slotBytes + slotBytes + 2 * size_t(w));
        uint8_t* const lineSlots = store.data();
        uint8_t* const oddRows = lineSlots + 6 * slotBytes;
        uint8_t* const line = oddRows + slotBytes;
        uint8_t* const scratch = line + w;
        auto slotLine = [&](int row, int c) { return lineSlots + size_t(row % 6) * slotBytes + size_t(c) * w2; };
        int held[6] = {-1, -1, -1, -1, -1, -1};
        for (int64_t k = first; k < end; ++k) {
            int rows[6];
            for (int d = -2; d <= 3; ++d) rows[d + 2] = Mirror(int(k) + d, h);
            for (const int row : rows) {
                if (held[row % 6] == row) continue;
                const uint8_t* p = in.Row(row);
                for (int c = 0; c < channels; ++c) {
                    const uint8_t* samples = p;
                    if (channels != 1) {
                        Channel(p, w, channels, c, line);
                        samples = line;
                    }
                    DoubleLine(samples, w, slotLine(row, c), scratch);
                }
                held[row % 6] = row;
            }
            uint8_t* even = out.Row(2 * k);
            uint8_t* odd = out.Row(2 * k + 1);
            if (channels == 1) {
                const uint8_t* r[6];
                for (int i = 0; i < 6; ++i) r[i] = slotLine(rows[i], 0);
                std::memcpy(even, r[2], w2);
                HalfRow(r, int64_t(w2), odd);
                continue;
            }
            for (int c = 0; c < channels; ++c) {
                const uint8_t* r[6];
                for (int i = 0; i < 6; ++i) r[i] = slotLine(rows[i], c);
                HalfRow(r, int64_t(w2), oddRows + size_t(c) * w2);
            }
            // Blue, green and red back into triples.
            Triples(slotLine(rows[2], 0), slotLine(rows[2], 1), slotLine(rows[2], 2), w2, even);
            Triples(oddRows, oddRows + w2, oddRows + 2 * w2, w2, odd);
        }
    });
}

}  // namespace

uint8_t HalfPositionValue(uint8_t m2, uint8_t m1, uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3) {
    return Half(Tables(), m2, m1, p0, p1, p2, p3);
}

int SmoothDoubleRows(const uint8_t* source, int lines, int length, uint8_t* destination) {
    if (length < 3) return ST_ZOOM_WIDTH_TOO_SMALL;
    DoubleRows({source, length, 1}, lines, length, {destination, 2 * int64_t(length)});
    return 0;
}

int SmoothDoubleColumns(const uint8_t* source, int length, int rowLength, uint8_t* destination) {
    if (length < 3) return ST_ZOOM_HEIGHT_TOO_SMALL;
    DoubleColumns({source, rowLength, 1}, length, rowLength, {destination, rowLength});
    return 0;
}

int SmoothDoublePlane(const uint8_t* source, int height, int width, uint8_t* destination) {
    if (width < 3) return ST_ZOOM_WIDTH_TOO_SMALL;
    if (height < 3) return ST_ZOOM_HEIGHT_TOO_SMALL;
    DoubleBoth({source, width, 1}, width, height, {destination, 2 * int64_t(width)});
    return 0;
}

std::unique_ptr<OZO_BMP> SmoothDoubleBitmap(const OZO_BMP& source, int* status) {
    int dummy = 0;
    int& result = status ? *status : dummy;
    result = 0;
    const int w = source.Width(), h = source.Height();
    if (w < 3) {
        result = ST_ZOOM_WIDTH_TOO_SMALL;
        return nullptr;
    }
    if (h < 3) {
        result = ST_ZOOM_HEIGHT_TOO_SMALL;
        return nullptr;
    }
    if (!source.Pixels() || (source.Bits() != 8 && source.Bits() != 24)) {
        result = ST_BPP_NOT_SUPPORTED;
        return nullptr;
    }
    try {
        const int w2 = 2 * w, h2 = 2 * h;
        const int64_t inStride = int64_t(source.Stride());
        if (source.Bits() == 8) {
            // The stored rows as they lie.
            auto out = std::make_unique<OZO_BMP>(w2, h2, 8, true, OZO_BMP::kTableEntries);
            out->SetPalette(source.ColourTable(), OZO_BMP::kTableEntries);
            DoubleBoth({source.Pixels(), inStride, 1}, w, h, {out->Pixels(), int64_t(out->Stride())});
            out->SetReady(true);
            return out;
        }
        auto out = std::make_unique<OZO_BMP>(w2, h2, 24, false, 0);
        // The channels (blue, green, red) of the triples each doubled, rows top-down.
        DoubleBoth({source.StoredRow(h - 1), -inStride, 3}, w, h, {out->StoredRow(h2 - 1), -int64_t(out->Stride())});
        out->SetReady(true);
        return out;
    } catch (const std::bad_alloc&) {
        result = ST_NO_MEMORY;
        return nullptr;
    }
}
