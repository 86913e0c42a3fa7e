#include "viewer/smooth_zoom.h"

#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/status_codes.h"
#include "platform/parallel.h"

using namespace OZOengine::status_codes;

namespace {

struct ProductTables {
    std::array<float, 256> outer{};
    std::array<float, 256> middle{};
    std::array<float, 256> inner{};
    ProductTables() {
        for (int v = 0; v < 256; ++v) {
            outer[size_t(v)] = 0.0295927003f * float(v);
            middle[size_t(v)] = -0.135765999f * float(v);
            inner[size_t(v)] = 0.606172979f * float(v);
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
    return uint8_t(std::floor(sum + 0.5f));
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

void DoubleLine(const ProductTables& t, const uint8_t* p, int n, uint8_t* q) {
    for (int k = 0; k < n; ++k) {
        q[2 * k] = p[k];
        if (k >= 2 && k + 3 < n) {
            q[2 * k + 1] = Half(t, p[k - 2], p[k - 1], p[k], p[k + 1], p[k + 2], p[k + 3]);
        } else {
            q[2 * k + 1] = Half(t, p[Mirror(k - 2, n)], p[Mirror(k - 1, n)], p[k], p[Mirror(k + 1, n)],
                                p[Mirror(k + 2, n)], p[Mirror(k + 3, n)]);
        }
    }
}

}  // namespace

uint8_t HalfPositionValue(uint8_t m2, uint8_t m1, uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3) {
    return Half(Tables(), m2, m1, p0, p1, p2, p3);
}

int SmoothDoubleRows(const uint8_t* source, int lines, int length, uint8_t* destination) {
    if (length < 3) return ST_ZOOM_WIDTH_TOO_SMALL;
    const ProductTables& t = Tables();
    ozo::ParallelRows(lines, 64, [&](int64_t first, int64_t end) {
        for (int64_t r = first; r < end; ++r)
            DoubleLine(t, source + r * length, length, destination + r * 2 * int64_t(length));
    });
    return 0;
}

int SmoothDoubleColumns(const uint8_t* source, int length, int rowLength, uint8_t* destination) {
    if (length < 3) return ST_ZOOM_HEIGHT_TOO_SMALL;
    const ProductTables& t = Tables();
    const int64_t w = rowLength;
    // Output rows 2k and 2k + 1 from input rows k - 2 .. k + 3: whole rows at a time.
    ozo::ParallelRows(length, 16, [&](int64_t first, int64_t end) {
        for (int64_t k = first; k < end; ++k) {
            const int n = length, kk = int(k);
            const uint8_t* r[6];
            for (int d = -2; d <= 3; ++d) r[d + 2] = source + int64_t(Mirror(kk + d, n)) * w;
            std::memcpy(destination + 2 * k * w, r[2], size_t(w));
            uint8_t* q = destination + (2 * k + 1) * w;
            for (int64_t x = 0; x < w; ++x) q[x] = Half(t, r[0][x], r[1][x], r[2][x], r[3][x], r[4][x], r[5][x]);
        }
    });
    return 0;
}

int SmoothDoublePlane(const uint8_t* source, int height, int width, uint8_t* destination) {
    if (width < 3) return ST_ZOOM_WIDTH_TOO_SMALL;
    if (height < 3) return ST_ZOOM_HEIGHT_TOO_SMALL;
    std::vector<uint8_t> middle(size_t(2) * size_t(width) * size_t(height), 0);
    if (const int status = SmoothDoubleRows(source, height, width, middle.data())) return status;
    return SmoothDoubleColumns(middle.data(), height, 2 * width, destination);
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
        const size_t plane = size_t(w) * size_t(h);
        const size_t doubled = 4 * plane;
        const int w2 = 2 * w, h2 = 2 * h;
        if (source.Bits() == 8) {
            auto out = std::make_unique<OZO_BMP>(w2, h2, 8, true, OZO_BMP::kTableEntries);
            out->SetPalette(source.ColourTable(), OZO_BMP::kTableEntries);
            std::vector<uint8_t> in(plane), big(doubled);
            for (int y = 0; y < h; ++y) std::memcpy(in.data() + size_t(y) * size_t(w), source.StoredRow(y), size_t(w));
            if ((result = SmoothDoublePlane(in.data(), h, w, big.data())) != 0) return nullptr;
            for (int y = 0; y < h2; ++y) std::memcpy(out->StoredRow(y), big.data() + size_t(y) * size_t(w2), size_t(w2));
            out->ready = 1;
            return out;
        }
        auto out = std::make_unique<OZO_BMP>(w2, h2, 24, false, 0);
        std::vector<uint8_t> in(plane), big(doubled);
        // Channel c: byte c of each triple (blue, green, red), rows top-down.
        for (int c = 0; c < 3; ++c) {
            for (int y = 0; y < h; ++y) {
                const uint8_t* s = source.StoredRow(h - 1 - y) + c;
                uint8_t* d = in.data() + size_t(y) * size_t(w);
                for (int x = 0; x < w; ++x) d[x] = s[3 * x];
            }
            if ((result = SmoothDoublePlane(in.data(), h, w, big.data())) != 0) return nullptr;
            ozo::ParallelRows(h2, 64, [&](int64_t first, int64_t end) {
                for (int64_t y = first; y < end; ++y) {
                    const uint8_t* s = big.data() + size_t(y) * size_t(w2);
                    uint8_t* d = out->StoredRow(int(h2 - 1 - y)) + c;
                    for (int x = 0; x < w2; ++x) d[3 * x] = s[x];
                }
            });
        }
        out->ready = 1;
        return out;
    } catch (const std::bad_alloc&) {
        result = ST_NO_MEMORY;
        return nullptr;
    }
}
