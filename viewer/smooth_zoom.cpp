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
    // The coefficients sum, doubled, to just under 1: truncation would lower constant lines.
    return uint8_t(int(sum + 0.5f));
}

// The same sum as the tables give: each product is the table's entry (one rounded single-precision
// product), added in the same order; the file is built without contraction into fused multiply-adds.
inline uint8_t HalfArithmetic(float m2, float m1, float p0, float p1, float p2, float p3) {
    float sum = kOuter * m2 + kOuter * p3 + kMiddle * m1 + kMiddle * p2 + kInner * p0 + kInner * p1;
    sum = std::min(std::max(sum, 0.0f), 255.0f);
    return uint8_t(int(sum + 0.5f));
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
// bottom-up bitmap top-down); sample k of a row lies at k * step.
struct Rows {
    const uint8_t* base;
    int64_t stride;
    int step;
    const uint8_t* Row(int64_t r) const { return base + r * stride; }
};
struct OutRows {
    uint8_t* base;
    int64_t stride;
    int step;
    uint8_t* Row(int64_t r) const { return base + r * stride; }
};

// Each of `lines` rows of n samples into 2n samples.
void DoubleRows(const Rows& in, int lines, int n, const OutRows& out) {
    const ProductTables& t = Tables();
    ozo::ParallelRows(lines, 64, [&](int64_t first, int64_t end) {
        for (int64_t r = first; r < end; ++r) {
            const uint8_t* p = in.Row(r);
            uint8_t* q = out.Row(r);
            const int a = in.step, b = out.step;
            auto at = [&](int k) { return p[int64_t(Mirror(k, n)) * a]; };
            auto edge = [&](int k) {
                q[int64_t(2 * k) * b] = p[int64_t(k) * a];
                q[int64_t(2 * k + 1) * b] = Half(t, at(k - 2), at(k - 1), at(k), at(k + 1), at(k + 2), at(k + 3));
            };
            const int inner = std::max(2, n - 3);
            for (int k = 0; k < std::min(2, n); ++k) edge(k);
            if (a == 1 && b == 1) {
                for (int k = 2; k < inner; ++k) {
                    q[2 * k] = p[k];
                    q[2 * k + 1] = HalfArithmetic(p[k - 2], p[k - 1], p[k], p[k + 1], p[k + 2], p[k + 3]);
                }
            } else {
                for (int k = 2; k < inner; ++k) {
                    const uint8_t* s = p + int64_t(k) * a;
                    q[int64_t(2 * k) * b] = s[0];
                    q[int64_t(2 * k + 1) * b] = Half(t, s[-2 * a], s[-a], s[0], s[a], s[2 * a], s[3 * a]);
                }
            }
            for (int k = inner; k < n; ++k) edge(k);
        }
    });
}

std::vector<uint8_t>& OddRow(int width) {
    thread_local std::vector<uint8_t> row;
    row.resize(size_t(width));
    return row;
}

// Every column (n samples) of rows `width` samples wide into 2n rows: whole rows at a time, output
// rows 2k and 2k + 1 from input rows k - 2 .. k + 3.
void DoubleColumns(const Rows& in, int n, int width, const OutRows& out) {
    ozo::ParallelRows(n, 16, [&](int64_t first, int64_t end) {
        for (int64_t k = first; k < end; ++k) {
            const uint8_t* r[6];
            for (int d = -2; d <= 3; ++d) r[d + 2] = in.Row(Mirror(int(k) + d, n));
            uint8_t* even = out.Row(2 * k);
            uint8_t* odd = out.Row(2 * k + 1);
            const int a = in.step, b = out.step;
            if (a == 1 && b == 1) {
                std::memcpy(even, r[2], size_t(width));
                for (int x = 0; x < width; ++x)
                    odd[x] = HalfArithmetic(r[0][x], r[1][x], r[2][x], r[3][x], r[4][x], r[5][x]);
            } else {
                // Computed in a row of its own (vectorised), then spread.
                std::vector<uint8_t>& row = OddRow(width);
                for (int x = 0; x < width; ++x)
                    row[size_t(x)] = HalfArithmetic(r[0][x * a], r[1][x * a], r[2][x * a], r[3][x * a], r[4][x * a],
                                                    r[5][x * a]);
                for (int64_t x = 0; x < width; ++x) {
                    even[x * b] = r[2][x * a];
                    odd[x * b] = row[size_t(x)];
                }
            }
        }
    });
}

std::unique_ptr<uint8_t[]> Scratch(size_t bytes) { return std::unique_ptr<uint8_t[]>(new uint8_t[bytes]); }

}  // namespace

uint8_t HalfPositionValue(uint8_t m2, uint8_t m1, uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3) {
    return Half(Tables(), m2, m1, p0, p1, p2, p3);
}

int SmoothDoubleRows(const uint8_t* source, int lines, int length, uint8_t* destination) {
    if (length < 3) return ST_ZOOM_WIDTH_TOO_SMALL;
    DoubleRows({source, length, 1}, lines, length, {destination, 2 * int64_t(length), 1});
    return 0;
}

int SmoothDoubleColumns(const uint8_t* source, int length, int rowLength, uint8_t* destination) {
    if (length < 3) return ST_ZOOM_HEIGHT_TOO_SMALL;
    DoubleColumns({source, rowLength, 1}, length, rowLength, {destination, rowLength, 1});
    return 0;
}

int SmoothDoublePlane(const uint8_t* source, int height, int width, uint8_t* destination) {
    if (width < 3) return ST_ZOOM_WIDTH_TOO_SMALL;
    if (height < 3) return ST_ZOOM_HEIGHT_TOO_SMALL;
    const auto middle = Scratch(size_t(2) * size_t(width) * size_t(height));
    if (const int status = SmoothDoubleRows(source, height, width, middle.get())) return status;
    return SmoothDoubleColumns(middle.get(), height, 2 * width, destination);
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
        const int64_t inStride = int64_t(source.Stride()), midStride = w2;
        const auto middle = Scratch(size_t(w2) * size_t(h));
        if (source.Bits() == 8) {
            // The stored rows as they lie.
            auto out = std::make_unique<OZO_BMP>(w2, h2, 8, true, OZO_BMP::kTableEntries);
            out->SetPalette(source.ColourTable(), OZO_BMP::kTableEntries);
            DoubleRows({source.Pixels(), inStride, 1}, h, w, {middle.get(), midStride, 1});
            DoubleColumns({middle.get(), midStride, 1}, h, w2, {out->Pixels(), int64_t(out->Stride()), 1});
            out->ready = 1;
            return out;
        }
        auto out = std::make_unique<OZO_BMP>(w2, h2, 24, false, 0);
        const int64_t outStride = int64_t(out->Stride());
        // Channel c: byte c of each triple (blue, green, red), rows top-down.
        for (int c = 0; c < 3; ++c) {
            DoubleRows({source.StoredRow(h - 1) + c, -inStride, 3}, h, w, {middle.get(), midStride, 1});
            DoubleColumns({middle.get(), midStride, 1}, h, w2, {out->StoredRow(h2 - 1) + c, -outStride, 3});
        }
        out->ready = 1;
        return out;
    } catch (const std::bad_alloc&) {
        result = ST_NO_MEMORY;
        return nullptr;
    }
}
