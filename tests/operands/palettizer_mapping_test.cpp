#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "engine/core/status_codes.h"
#include "operands/display_bitmap.h"
#include "operands/palettizer.h"

using namespace OZOengine::status_codes;
using OZOengine::PixelValue;

namespace {

// Blue, green, red of stored bitmap row y, column x.
std::vector<int> BgrAt(const OZO_BMP& b, int x, int storedRow) {
    const uint8_t* p = b.StoredRow(storedRow) + 3 * x;
    return {p[0], p[1], p[2]};
}

// Picture row y (image row order) of a bitmap of height h.
int Stored(const OZO_BMP& b, int y) { return b.Height() - 1 - y; }

std::vector<int> Grey(int v) { return {v, v, v}; }

// Float (32 bits) and double (64 bits) images.
template <class T>
int MapReal(OZO_Palettizer& p, int w, int h, const T* pixels, OZO_BMP& b) {
    if constexpr (std::is_same_v<T, double>)
        return MapPixelsToBitmap(p, w, h, 64, pixels, b);
    else
        return MapPixelsToBitmap(p, w, h, pixels, b);
}

}  // namespace

// ---- edge cases by hand

TEST(PaletteMapping, SixteenBitLinearGrey) {
    // Values 0 .. 1000, range 0 .. 1000, 256 grey entries: scale 255 / 1000.
    const uint16_t pixels[] = {0, 500, 1000, 3, 4, 999};
    OZO_Palettizer p(16, 1001);
    ASSERT_EQ(p.SetRange(PixelValue::Real(0), PixelValue::Real(1000)), 0);
    OZO_BMP b(3, 2, 16, false, 0);
    ASSERT_EQ(MapPixelsToBitmap(p, 3, 2, pixels, b), 0);
    EXPECT_EQ(BgrAt(b, 0, Stored(b, 0)), Grey(0));
    EXPECT_EQ(BgrAt(b, 1, Stored(b, 0)), Grey(127));
    EXPECT_EQ(BgrAt(b, 2, Stored(b, 0)), Grey(255));
    EXPECT_EQ(BgrAt(b, 2, Stored(b, 1)), Grey(254));  // 999 x 0.255 = 254.7

    // Above the range maximum: the mapping fails; under code 3 it shows at the top entry.
    const uint16_t above[] = {0, 500, 1100, 3, 4, 5};  // 1100 x 0.255 = 280.5
    EXPECT_EQ(MapPixelsToBitmap(p, 3, 2, above, b), ST_COLOUR_INDEX_OUTSIDE_PALETTE);
    ASSERT_EQ(p.ApplyPaletteCode(PALETTE_GREY_SATURATED), 0);
    ASSERT_EQ(MapPixelsToBitmap(p, 3, 2, above, b), 0);
    EXPECT_EQ(BgrAt(b, 2, Stored(b, 0)), Grey(255));
    // Saturation 950: 500 x 255 / 950 = 134.2.
    EXPECT_EQ(BgrAt(b, 1, Stored(b, 0)), Grey(134));

    // A minimum above a pixel gives a negative level, outside the table.
    OZO_Palettizer q(16, 1001);
    ASSERT_EQ(q.SetRange(PixelValue::Real(10), PixelValue::Real(1000)), 0);
    EXPECT_EQ(MapPixelsToBitmap(q, 3, 2, pixels, b), ST_COLOUR_INDEX_OUTSIDE_PALETTE);
    // The clamped method puts it at level 0 and what lies above at the top.
    q.SetLookUpMethod(LOOKUP_CLAMPED);
    EXPECT_EQ(MapPixelsToBitmap(q, 3, 2, above, b), 0);
    EXPECT_EQ(BgrAt(b, 0, Stored(b, 0)), Grey(0));
    EXPECT_EQ(BgrAt(b, 2, Stored(b, 0)), Grey(255));
    // No level of its own for the uniform method on a real image: the linear one.
    q.SetLookUpMethod(LOOKUP_UNIFORM);
    ASSERT_EQ(q.SetRange(PixelValue::Real(0), PixelValue::Real(1000)), 0);
    ASSERT_EQ(MapPixelsToBitmap(q, 3, 2, pixels, b), 0);
    EXPECT_EQ(BgrAt(b, 1, Stored(b, 0)), Grey(127));
}

TEST(PaletteMapping, DirectColoursAndClusterEntries) {
    const uint32_t pixels[] = {0, 1, 4294967295u, 7};
    OZO_Palettizer p(32, 256);
    ASSERT_EQ(p.ApplyPaletteCode(PALETTE_DISTINCT), 0);
    OZO_BMP b(4, 1, 32, false, 0);
    ASSERT_EQ(MapPixelsToBitmap(p, 4, 1, pixels, b), 0);
    // (v + 1) x 8366087 in 32 bits: 0x7FA807, 0xFF500E, 0 (wrapped), 0x3FD4038.
    EXPECT_EQ(BgrAt(b, 0, 0), (std::vector<int>{0x07, 0xA8, 0x7F}));
    EXPECT_EQ(BgrAt(b, 1, 0), (std::vector<int>{0x0E, 0x50, 0xFF}));
    EXPECT_EQ(BgrAt(b, 2, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(BgrAt(b, 3, 0), (std::vector<int>{0x38, 0x40, 0xFD}));

    // Cluster labels beyond the table are outside it.
    const double centres[] = {10, 20, 30};
    ASSERT_EQ(p.BuildClusterPalette(32, 3, centres), 0);
    ASSERT_EQ(p.ApplyPaletteCode(PALETTE_CLUSTERS), 0);
    const uint32_t labels[] = {0, 1, 2, 3};
    ASSERT_EQ(MapPixelsToBitmap(p, 4, 1, labels, b), 0);
    EXPECT_EQ(BgrAt(b, 0, 0), Grey(0));
    EXPECT_EQ(BgrAt(b, 2, 0), (std::vector<int>{0xFF, 0xFF, 0x7F}));  // (20 - 10) x 0xFFFFFF / 20 = 0x7FFFFF
    EXPECT_EQ(MapPixelsToBitmap(p, 4, 1, pixels, b), ST_COLOUR_INDEX_OUTSIDE_PALETTE);
}

TEST(PaletteMapping, FloatRangeDerivedOnce) {
    const float top = std::numeric_limits<float>::max();
    const float pixels[] = {0, 1, 2, top, 4, 3};
    OZO_Palettizer p(32, 256);
    ASSERT_EQ(p.SetRange(PixelValue::Real(0), PixelValue::Real(double(top))), 0);
    OZO_BMP b(3, 2, 32, false, 0);
    ASSERT_EQ(MapPixelsToBitmap(p, 3, 2, pixels, b), 0);
    EXPECT_TRUE(p.RangeDerived());
    EXPECT_EQ(p.RangeMaximum().d1, 4.0);
    EXPECT_EQ(BgrAt(b, 0, Stored(b, 1)), Grey(255));  // the largest float itself: the top entry
    EXPECT_EQ(BgrAt(b, 1, Stored(b, 1)), Grey(255));  // 4
    EXPECT_EQ(BgrAt(b, 2, Stored(b, 0)), Grey(127));  // 2 x 255 / 4

    // The second mapping keeps the range: 8 is now above it.
    const float larger[] = {0, 1, 2, 8, 4, 3};
    EXPECT_EQ(MapPixelsToBitmap(p, 3, 2, larger, b), ST_COLOUR_INDEX_OUTSIDE_PALETTE);
    EXPECT_EQ(p.RangeMaximum().d1, 4.0);

    // Only the largest float: it stays the maximum.
    const float only[] = {top, top};
    OZO_Palettizer q(32, 256);
    ASSERT_EQ(q.SetRange(PixelValue::Real(0), PixelValue::Real(double(top))), 0);
    OZO_BMP c(2, 1, 32, false, 0);
    ASSERT_EQ(MapPixelsToBitmap(q, 2, 1, only, c), 0);
    EXPECT_EQ(q.RangeMaximum().d1, double(top));
}

// NaN and -inf show at level 0 and +inf at the top level under every look-up method and palette;
// finite values keep their levels, worked here by hand: range 0 .. 10, 256 entries, scale 25.5.
template <class T>
void NonFiniteLevels(int bits) {
    const T nan = std::numeric_limits<T>::quiet_NaN(), inf = std::numeric_limits<T>::infinity();
    // 6 x 1: 2, NaN, +inf, -inf, 10, 4.
    const T pixels[] = {2, nan, inf, -inf, 10, 4};
    struct Case {
        const char* name;
        int code, method;
        double gamma;
        std::vector<int> levels;  // of the six pixels
    };
    const std::vector<Case> cases = {
        // 2 x 25.5 = 51, 4 x 25.5 = 102.
        {"grey, linear", PALETTE_GREY, LOOKUP_LINEAR, 1.0, {51, 0, 255, 0, 255, 102}},
        {"grey, clamped", PALETTE_GREY, LOOKUP_CLAMPED, 1.0, {51, 0, 255, 0, 255, 102}},
        // Saturation at 9.5 (0.95 x 10, the level made at construction): 2 x 255 / 9.5 = 53.7;
        // 10 lies beyond the top and shows there.
        {"grey saturated", PALETTE_GREY_SATURATED, LOOKUP_LINEAR, 1.0, {53, 0, 255, 0, 255, 107}},
        // Thresholds 10 (i / 256)^2: 2 reaches i = 114 (1.983), 4 reaches i = 161 (3.955).
        {"grey, gamma 2", PALETTE_GREY, LOOKUP_GAMMA, 2.0, {114, 0, 255, 0, 255, 161}},
        // Finite values rank among the image's distinct values -inf, 2, 4, 10, +inf.
        {"grey, rank", PALETTE_GREY, LOOKUP_RANK, 1.0, {1, 0, 255, 0, 3, 2}},
        // The uniform method has no level of its own here: the linear one.
        {"grey, uniform", PALETTE_GREY, LOOKUP_UNIFORM, 1.0, {51, 0, 255, 0, 255, 102}},
    };
    for (const Case& c : cases) {
        OZO_Palettizer p(bits, 11);
        ASSERT_EQ(p.SetRange(PixelValue::Real(0), PixelValue::Real(10)), 0);
        ASSERT_EQ(p.SetGamma(c.gamma), 0);
        ASSERT_EQ(p.ApplyPaletteCode(c.code), 0);
        p.SetLookUpMethod(c.method);
        if (c.code == PALETTE_GREY_SATURATED) p.SetSaturationLevel(PixelValue::Real(9.5));
        OZO_BMP b(6, 1, bits, false, 0);
        ASSERT_EQ(MapReal<T>(p, 6, 1, pixels, b), 0) << c.name;
        for (int k = 0; k < 6; ++k) EXPECT_EQ(BgrAt(b, k, 0), Grey(c.levels[size_t(k)])) << c.name << ", pixel " << k;
    }
    // Colour tables: the entries of levels 0 and the last (elevation: 512; circular: 767, whose
    // range is one turn, so the finite values stay below 2 pi).
    const T turn[] = {2, nan, inf, -inf, 1, 4.5};
    for (int code : {PALETTE_DISTINCT, PALETTE_RANDOM, PALETTE_ELEVATION, PALETTE_CIRCULAR}) {
        OZO_Palettizer p(bits, 256);
        ASSERT_EQ(p.SetRange(PixelValue::Real(0), PixelValue::Real(10)), 0);
        ASSERT_EQ(p.ApplyPaletteCode(code), 0);
        if (code == PALETTE_DISTINCT || code == PALETTE_RANDOM) p.SetLookUpMethod(LOOKUP_LINEAR);
        OZO_BMP b(6, 1, bits, false, 0);
        ASSERT_EQ(MapReal<T>(p, 6, 1, turn, b), 0) << code;
        const uint8_t* first = p.RgbTable();
        const uint8_t* last = p.RgbTable() + 3 * (p.Entries() - 1);
        const std::vector<int> bottom{first[0], first[1], first[2]}, top{last[0], last[1], last[2]};
        EXPECT_EQ(BgrAt(b, 1, 0), bottom) << code;
        EXPECT_EQ(BgrAt(b, 2, 0), top) << code;
        EXPECT_EQ(BgrAt(b, 3, 0), bottom) << code;
    }
    // A finite value outside an explicit range keeps its answer: outside the table.
    OZO_Palettizer p(bits, 256);
    ASSERT_EQ(p.SetRange(PixelValue::Real(0), PixelValue::Real(3)), 0);
    OZO_BMP b(6, 1, bits, false, 0);
    EXPECT_EQ(MapReal<T>(p, 6, 1, pixels, b), ST_COLOUR_INDEX_OUTSIDE_PALETTE);
}

TEST(PaletteMapping, NonFiniteValuesOnFloatImages) { NonFiniteLevels<float>(32); }
TEST(PaletteMapping, NonFiniteValuesOnDoubleImages) { NonFiniteLevels<double>(64); }

// Images of nothing but NaN or infinities, their range derived or given.
TEST(PaletteMapping, ImagesWithoutFiniteValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float top = std::numeric_limits<float>::max();
    struct Case {
        const char* name;
        std::vector<float> pixels;
        std::vector<int> levels;
    };
    const Case cases[] = {
        {"all NaN", {nan, nan, nan}, {0, 0, 0}},
        {"all +inf", {inf, inf, inf}, {255, 255, 255}},
        {"all -inf", {-inf, -inf, -inf}, {0, 0, 0}},
        {"both infinities and NaN", {inf, -inf, nan}, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        for (bool derived : {false, true}) {
            OZO_Palettizer p(32, 256);
            if (derived) {
                ASSERT_EQ(p.SetRange(PixelValue::Real(0), PixelValue::Real(double(top))), 0);
            }
            OZO_BMP b(3, 1, 32, false, 0);
            ASSERT_EQ(MapPixelsToBitmap(p, 3, 1, c.pixels.data(), b), 0) << c.name;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(BgrAt(b, k, 0), Grey(c.levels[size_t(k)])) << c.name << " " << k;
            // The derived maximum leaves the infinities out; none is finite, so it stays.
            if (derived) {
                EXPECT_EQ(p.RangeMaximum().d1, double(top)) << c.name;
            }
        }
    }
    // With a finite value among them, the derived maximum is that value.
    OZO_Palettizer p(32, 256);
    ASSERT_EQ(p.SetRange(PixelValue::Real(0), PixelValue::Real(double(top))), 0);
    const float mixed[] = {inf, 5, nan, -inf};
    OZO_BMP b(4, 1, 32, false, 0);
    ASSERT_EQ(MapPixelsToBitmap(p, 4, 1, mixed, b), 0);
    EXPECT_EQ(p.RangeMaximum().d1, 5.0);
    EXPECT_EQ(BgrAt(b, 0, 0), Grey(255));
    EXPECT_EQ(BgrAt(b, 1, 0), Grey(255));
    EXPECT_EQ(BgrAt(b, 2, 0), Grey(0));
    EXPECT_EQ(BgrAt(b, 3, 0), Grey(0));
}

// Complex parts: NaN and -inf at level 0, +inf at the top, by the ramp and by the quantiles.
TEST(PaletteMapping, NonFiniteComplexParts) {
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // 4 x 1: real parts 51 / 25.5 = 2, NaN, +inf, -inf; imaginary parts -inf, +inf, 4, NaN.
    const double pixels[] = {2, nan, inf, -inf, -inf, inf, 4, nan};
    for (int method : {LOOKUP_LINEAR, LOOKUP_UNIFORM}) {
        OZO_Palettizer p(128, 256);
        ASSERT_EQ(p.SetRange(PixelValue::Complex(0, 0), PixelValue::Complex(10, 10)), 0);
        p.SetLookUpMethod(method);
        OZO_BMP b(4, 1, 128, false, 0);
        ASSERT_EQ(MapPixelsToBitmap(p, 4, 1, 128, pixels, b), 0) << method;
        EXPECT_EQ(BgrAt(b, 1, 0), (std::vector<int>{0, 255, 0})) << method;
        EXPECT_EQ(BgrAt(b, 2, 0)[0], 255) << method;
        EXPECT_EQ(BgrAt(b, 3, 0), (std::vector<int>{0, 0, 0})) << method;
        EXPECT_EQ(BgrAt(b, 0, 0)[1], 0) << method;
        if (method == LOOKUP_LINEAR) {
            EXPECT_EQ(BgrAt(b, 0, 0), (std::vector<int>{51, 0, 51}));
            EXPECT_EQ(BgrAt(b, 2, 0), (std::vector<int>{255, 102, 255}));
        }
    }
}

TEST(PaletteMapping, BytesWithGammaAndLabels) {
    // Gamma 2 on the grey palette: L[i] = trunc(255 x (i / 256)^0.5).
    const uint8_t pixels[] = {0, 1, 128, 255};
    OZO_Palettizer p(8, 256);
    ASSERT_EQ(p.SetGamma(2), 0);
    OZO_BMP b(4, 1, 8, true, 256);
    ASSERT_EQ(MapPixelsToBitmap(p, 4, 1, 8, pixels, b), 0);
    EXPECT_EQ(std::vector<int>(b.Pixels(), b.Pixels() + 4), (std::vector<int>{0, 15, 180, 254}));

    // Labels 1 and 17 alike: same colour entries in the bitmap's table.
    const uint8_t labels[] = {1, 17, 2, 0};
    OZO_Palettizer l(8, 256);
    ASSERT_EQ(l.ApplyPaletteCode(PALETTE_LABELS), 0);
    OZO_BMP lb(4, 1, 8, true, 256);
    ASSERT_EQ(MapPixelsToBitmap(l, 4, 1, 8, labels, lb), 0);
    EXPECT_EQ(std::vector<int>(lb.Pixels(), lb.Pixels() + 4), (std::vector<int>{1, 17, 2, 0}));
    const uint8_t* t = lb.ColourTable();
    EXPECT_EQ(std::memcmp(t + 4 * 1, t + 4 * 17, 3), 0);
    EXPECT_NE(std::memcmp(t + 4 * 1, t + 4 * 2, 3), 0);

    // Code 3 on bytes: 242 and above show 255.
    OZO_Palettizer s(8, 256);
    ASSERT_EQ(s.ApplyPaletteCode(PALETTE_GREY_SATURATED), 0);
    const uint8_t bright[] = {241, 242, 250, 255};
    ASSERT_EQ(MapPixelsToBitmap(s, 4, 1, 8, bright, b), 0);
    EXPECT_EQ(std::vector<int>(b.Pixels(), b.Pixels() + 4), (std::vector<int>{241, 255, 255, 255}));

    // RGB images: blue, green, red from the three planes (red first).
    const uint8_t planes[] = {10, 20, 30, 40, 50, 60};  // 2 x 1: red 10 20, green 30 40, blue 50 60
    OZO_Palettizer rgb(24, 256);
    OZO_BMP rb(2, 1, 24, false, 0);
    ASSERT_EQ(MapPixelsToBitmap(rgb, 2, 1, 24, planes, rb), 0);
    EXPECT_EQ(BgrAt(rb, 0, 0), (std::vector<int>{50, 30, 10}));
    EXPECT_EQ(BgrAt(rb, 1, 0), (std::vector<int>{60, 40, 20}));
}

TEST(PaletteMapping, ComplexShowsRealInMagentaAndImaginaryInGreen) {
    // 2 x 1: real parts 100, 255; imaginary parts 50, 0.
    const double pixels[] = {100, 255, 50, 0};
    OZO_Palettizer p(128, 256);
    ASSERT_EQ(p.SetRange(PixelValue::Complex(0, 0), PixelValue::Complex(255, 255)), 0);
    OZO_BMP b(2, 1, 128, false, 0);
    ASSERT_EQ(MapPixelsToBitmap(p, 2, 1, 128, pixels, b), 0);
    EXPECT_EQ(BgrAt(b, 0, 0), (std::vector<int>{100, 50, 100}));
    EXPECT_EQ(BgrAt(b, 1, 0), (std::vector<int>{255, 0, 255}));

    ASSERT_EQ(p.ApplyPaletteCode(PALETTE_RANDOM), 0);
    EXPECT_EQ(MapPixelsToBitmap(p, 2, 1, 128, pixels, b), ST_COMPLEX_NEEDS_GREY_PALETTE);

    // The range's largest double is replaced by the largest parts of the image.
    OZO_Palettizer d(128, 256);
    const double big = std::numeric_limits<double>::max();
    ASSERT_EQ(d.SetRange(PixelValue::Complex(0, 0), PixelValue::Complex(big, big)), 0);
    const double parts[] = {10, 20, big, 5};
    ASSERT_EQ(MapPixelsToBitmap(d, 2, 1, 128, parts, b), 0);
    EXPECT_TRUE(d.RangeDerived());
    EXPECT_EQ(d.RangeMaximum().d1, 20.0);
    EXPECT_EQ(d.RangeMaximum().d2, 5.0);
    EXPECT_EQ(BgrAt(b, 0, 0), (std::vector<int>{127, 255, 127}));  // 10 x 255 / 20; the largest double at the top
}

TEST(PaletteMapping, BitmapChecks) {
    const uint16_t words[12] = {};
    const uint8_t bytes[36] = {};
    const double doubles[24] = {};
    OZO_Palettizer p16(16, 256), p8(8, 256), p24(24, 256), p64(64, 256);
    struct Case {
        const char* what;
        int status;
        std::function<int()> map;
    };
    OZO_BMP wide(5, 3, 16, false, 0), tall(4, 4, 16, false, 0), eight(4, 3, 8, false, 0), fit(4, 3, 16, false, 0);
    const Case cases[] = {
        {"wider", ST_BITMAP_WIDTH_DIFFERS, [&] { return MapPixelsToBitmap(p16, 4, 3, words, wide); }},
        {"taller", ST_BITMAP_HEIGHT_DIFFERS, [&] { return MapPixelsToBitmap(p16, 4, 3, words, tall); }},
        {"16-bit into 8", ST_BITMAP_NOT_24BIT, [&] { return MapPixelsToBitmap(p16, 4, 3, words, eight); }},
        {"double into 8", ST_BITMAP_NOT_24BIT, [&] { return MapPixelsToBitmap(p64, 4, 3, 64, doubles, eight); }},
        {"RGB into 8", ST_BITMAP_BPP_DIFFERS, [&] { return MapPixelsToBitmap(p24, 4, 3, 24, bytes, eight); }},
        {"8-bit into 24", ST_BITMAP_BPP_DIFFERS, [&] { return MapPixelsToBitmap(p8, 4, 3, 8, bytes, fit); }},
        {"bytes wider", ST_BITMAP_WIDTH_DIFFERS, [&] { return MapPixelsToBitmap(p8, 3, 3, 8, bytes, eight); }},
        {"fits", 0, [&] { return MapPixelsToBitmap(p16, 4, 3, words, fit); }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.map(), c.status) << c.what;
}

TEST(PaletteMapping, SamplingAndRowOrder) {
    // 5 x 4 into 2 x 2: fx = 2.5, fy = 2; bitmap (j, i) takes image (0 or 2, 0 or 2).
    std::vector<uint8_t> pixels(20);
    for (int k = 0; k < 20; ++k) pixels[size_t(k)] = uint8_t(k);
    OZO_Palettizer p(8, 256);
    OZO_BMP b(2, 2, 8, true, 256);
    ASSERT_EQ(MapPixelsToBitmap(p, 5, 4, 8, pixels.data(), b), 0);
    EXPECT_EQ(b.StoredRow(1)[0], 0);  // image row 0 in the bitmap's last row
    EXPECT_EQ(b.StoredRow(1)[1], 2);
    EXPECT_EQ(b.StoredRow(0)[0], 10);
    EXPECT_EQ(b.StoredRow(0)[1], 12);
}

// ---- brute force: every bitmap pixel from the per-pixel rules alone

namespace {

struct PaletteState {
    int code, method;
    double gamma;
};

// A palettizer in the given state, or false when the state cannot be reached.
bool Prepare(OZO_Palettizer& p, const PaletteState& s, double lo, double hi, bool complexRange) {
    if (complexRange) {
        if (p.SetRange(PixelValue::Complex(lo, lo), PixelValue::Complex(hi, hi)) != 0) return false;
    } else if (p.SetRange(PixelValue::Real(lo), PixelValue::Real(hi)) != 0) {
        return false;
    }
    if (p.SetGamma(s.gamma) != 0) return false;
    if (s.code == PALETTE_CLUSTERS) {
        std::vector<double> centres(250);
        for (size_t k = 0; k < centres.size(); ++k) centres[k] = double(k * 3 % 251);
        if (p.BuildClusterPalette(16, 250, centres.data()) != 0) return false;
    }
    if (p.ApplyPaletteCode(s.code) != 0) return false;
    p.SetLookUpMethod(s.method);
    return true;
}

std::vector<PaletteState> AllSetups() {
    std::vector<PaletteState> setups;
    for (int code : {0, 2, 3, 4, 5, 6, 7, 9, 10})
        for (int method = 0; method <= 4; ++method)
            for (double gamma : {1.0, 2.0}) setups.push_back({code, method, gamma});
    return setups;
}

// The per-pixel rules of 16-bit, 32-bit, float and double images.
template <class T>
class ScalarReference {
public:
    ScalarReference(const OZO_Palettizer& p, const T* pixels, int64_t count) : p_(p) {
        n_ = int64_t(p.Entries());
        lo_ = p.RangeMinimum().ToDouble();
        hi_ = p.RangeMaximum().ToDouble();
        if constexpr (std::is_floating_point_v<T>) {
            const double sentinel = double(std::numeric_limits<T>::max());
            if (!p.RangeDerived() && hi_ == sentinel) {
                double top = sentinel;
                bool found = false;
                for (int64_t k = 0; k < count; ++k) {
                    const double v = double(pixels[k]);
                    if (v != sentinel && std::isfinite(v) && (!found || v > top)) {
                        top = v;
                        found = true;
                    }
                }
                hi_ = top;
                derived_ = true;
            } else {
                derived_ = p.RangeDerived();
            }
        }
        m_ = std::is_integral_v<T> ? std::trunc(lo_) : lo_;
        const double spanTop = p.PaletteCode() == PALETTE_GREY_SATURATED ? p.SaturationLevel().d1 : hi_;
        scale_ = spanTop - lo_ != 0 ? double(n_ - 1) / (spanTop - lo_) : 0.0;
        // The circular palette spans one turn.
        if (p.PaletteCode() == PALETTE_CIRCULAR) scale_ = double(n_ - 1) / (2 * 3.14159265358979323846);
        if (p.LookUpMethod() == LOOKUP_RANK) {
            for (int64_t k = 0; k < count; ++k)
                if (pixels[k] == pixels[k]) distinct_.push_back(pixels[k]);
            std::sort(distinct_.begin(), distinct_.end());
            distinct_.erase(std::unique(distinct_.begin(), distinct_.end()), distinct_.end());
        }
        for (int64_t i = 0; i < n_ && n_ <= 1024; ++i) {
            const double t = i == 0 ? lo_ : lo_ + (hi_ - lo_) * std::pow(double(i) / double(n_), p.Gamma());
            thresholds_.push_back(std::is_integral_v<T> ? T(std::trunc(std::max(t, 0.0))) : T(t));
        }
    }

    // False when the value lies outside the table.
    bool Colour(T v, std::vector<int>& bgr) const {
        const int code = p_.PaletteCode(), method = p_.LookUpMethod();
        double level;
        if (std::is_integral_v<T> && (code == PALETTE_DISTINCT || code == PALETTE_LABELS)) {
            const uint32_t c = (uint32_t(v) + 1u) * 8366087u;
            bgr = {int(c & 255), int(c >> 8 & 255), int(c >> 16 & 255)};
            return true;
        }
        if (std::is_integral_v<T> && code == PALETTE_CLUSTERS) {
            level = double(v);
        } else if (!std::isfinite(double(v))) {
            // Every method and palette: NaN and -inf at level 0, +inf at the top.
            level = double(v) > 0 ? double(n_ - 1) : 0.0;
        } else if (method == LOOKUP_GAMMA && (code == PALETTE_GREY || code == PALETTE_ELEVATION)) {
            const auto& t = thresholds_;
            if (v < t[1]) {
                level = 0;
            } else if (v > t[size_t(n_ - 1)]) {
                level = double(n_ - 1);
            } else {
                int64_t last = 1;  // the last threshold at or below v, short of the top one
                for (int64_t i = 1; i <= n_ - 2; ++i)
                    if (t[size_t(i)] <= v) last = i;
                level = double(last);
            }
        } else if (method == LOOKUP_RANK) {
            level = double(std::lower_bound(distinct_.begin(), distinct_.end(), v) - distinct_.begin());
        } else if (method == LOOKUP_CLAMPED) {
            if (double(v) <= m_) {
                level = 0;
            } else {
                const double x = (double(v) - m_) * scale_;
                level = std::isfinite(x) ? std::min(std::trunc(x), double(n_ - 1)) : NAN;
            }
        } else if (derived_ && double(v) == double(std::numeric_limits<T>::max())) {
            level = double(n_ - 1);
        } else {
            level = std::trunc((double(v) - m_) * scale_);
        }
        if (!(level >= 0 && level < double(n_))) {
            if (code != PALETTE_GREY_SATURATED) return false;
            level = double(n_ - 1);
        }
        const uint8_t* e = p_.RgbTable() + 3 * size_t(level);
        bgr = {e[0], e[1], e[2]};
        return true;
    }

private:
    const OZO_Palettizer& p_;
    int64_t n_ = 0;
    double lo_ = 0, hi_ = 0, m_ = 0, scale_ = 0;
    bool derived_ = false;
    std::vector<T> distinct_;
    std::vector<T> thresholds_;
};

// The colour of bitmap pixel (j, i) of a w x h image in a bw x bh bitmap, by the sampling rule.
struct Sample {
    int x, y;
};
Sample SampleOf(int j, int i, int w, int h, int bw, int bh) {
    const float fx = float(w) / float(bw), fy = float(h) / float(bh);
    return {int(float(j) * fx), int(float(i) * fy)};
}

// Maps with a copy of the palettizer and compares status and every pixel with the reference.
template <class T, class Map>
void CompareScalar(const OZO_Palettizer& before, const std::vector<T>& image, int w, int h, int bw, int bh, Map map) {
    OZO_Palettizer p(before);
    OZO_BMP bitmap(bw, bh, 32, false, 0);
    const int status = map(p, image.data(), bitmap);
    const ScalarReference<T> ref(before, image.data(), int64_t(image.size()));
    int want = 0;
    std::vector<int> bgr;
    for (int i = 0; i < bh && want == 0; ++i) {
        // Every pixel of a sampled row is converted.
        const int y = SampleOf(0, i, w, h, bw, bh).y;
        for (int x = 0; x < w; ++x)
            if (!ref.Colour(image[size_t(y) * size_t(w) + size_t(x)], bgr)) want = ST_COLOUR_INDEX_OUTSIDE_PALETTE;
    }
    ASSERT_EQ(status, want);
    if (want != 0) return;
    for (int i = 0; i < bh; ++i)
        for (int j = 0; j < bw; ++j) {
            const Sample s = SampleOf(j, i, w, h, bw, bh);
            ref.Colour(image[size_t(s.y) * size_t(w) + size_t(s.x)], bgr);
            ASSERT_EQ(BgrAt(bitmap, j, bh - 1 - i), bgr) << "bitmap pixel " << j << "," << i;
        }
}

template <class T>
std::vector<T> RandomImage(int w, int h, double lo, double hi, uint32_t seed, int specials) {
    std::mt19937 gen(seed);
    std::vector<T> image(size_t(w) * size_t(h));
    std::uniform_real_distribution<double> d(lo, hi);
    for (T& v : image) {
        const double x = d(gen);
        v = std::is_integral_v<T> ? T(std::llround(x)) : T(x);
    }
    if constexpr (std::is_floating_point_v<T>) {
        const T special[] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                             std::numeric_limits<T>::max(), -std::numeric_limits<T>::infinity()};
        for (int k = 0; k < specials; ++k) image[gen() % image.size()] = special[k % 4];
    }
    return image;
}

template <class T>
int MapOf(OZO_Palettizer& p, int w, int h, const T* pixels, OZO_BMP& b) {
    if constexpr (std::is_same_v<T, double>)
        return MapPixelsToBitmap(p, w, h, 64, pixels, b);
    else
        return MapPixelsToBitmap(p, w, h, pixels, b);
}

// Every code and method on small images of odd width, same size and sampled, in several value
// spreads (few distinct values, many, values beyond the range, special floating values).
template <class T>
void BruteForceSmall(int bits, double rangeHi, const std::vector<std::pair<double, int>>& spreads) {
    const int w = 37, h = 23;
    int compared = 0;
    for (const PaletteState& s : AllSetups()) {
        OZO_Palettizer before(bits, int(rangeHi) + 1);
        if (!Prepare(before, s, 0, rangeHi, false)) continue;
        for (size_t k = 0; k < spreads.size(); ++k) {
            const auto [spread, specials] = spreads[k];
            const std::vector<T> image = RandomImage<T>(w, h, 0, spread, uint32_t(k * 7 + 1), specials);
            for (auto [bw, bh] : {std::pair{w, h}, std::pair{12, 7}, std::pair{1, 1}}) {
                SCOPED_TRACE(::testing::Message() << "code " << s.code << " method " << s.method << " gamma " << s.gamma
                                                  << " spread " << spread << " specials " << specials << " bitmap "
                                                  << bw << "x" << bh);
                CompareScalar<T>(before, image, w, h, bw, bh, [&](OZO_Palettizer& p, const T* px, OZO_BMP& b) {
                    return MapOf<T>(p, w, h, px, b);
                });
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 0);
}

}  // namespace

TEST(PaletteMappingBruteForce, SixteenBit) {
    BruteForceSmall<uint16_t>(16, 1000, {{200, 0}, {1000, 0}, {1200, 0}});
}

TEST(PaletteMappingBruteForce, ThirtyTwoBit) {
    BruteForceSmall<uint32_t>(32, 100000, {{200, 0}, {100000, 0}, {4e9, 0}});
}

TEST(PaletteMappingBruteForce, Float) {
    BruteForceSmall<float>(32, 1000, {{200, 0}, {1000, 0}, {1000, 3}});
    // The range maximum at the largest float: derived from the image.
    OZO_Palettizer before(32, 256);
    ASSERT_EQ(before.SetRange(PixelValue::Real(0), PixelValue::Real(double(std::numeric_limits<float>::max()))), 0);
    std::vector<float> image = RandomImage<float>(9, 5, 0, 50, 3, 0);
    image[7] = std::numeric_limits<float>::max();
    CompareScalar<float>(before, image, 9, 5, 9, 5, [](OZO_Palettizer& p, const float* px, OZO_BMP& b) {
        return MapPixelsToBitmap(p, 9, 5, px, b);
    });
}

TEST(PaletteMappingBruteForce, Double) {
    BruteForceSmall<double>(64, 1000, {{200, 0}, {1000, 0}, {1000, 3}});
}

// 4096 x 3000 images into a 120 x 88 thumbnail and a few same-size rows.
TEST(PaletteMappingBruteForce, Thumbnails) {
    const int w = 4096, h = 3000;
    const std::vector<PaletteState> setups = {{2, 0, 1}, {2, 1, 2}, {3, 0, 1}, {9, 1, 2}, {10, 4, 1}};
    auto run = [&](auto tag, int bits, double spread, const std::vector<PaletteState>& states) {
        using T = decltype(tag);
        const std::vector<T> image = RandomImage<T>(w, h, 0, spread, 11, 0);
        for (const PaletteState& s : states) {
            OZO_Palettizer before(bits, 256);
            if (!Prepare(before, s, 0, 1000, false)) continue;
            SCOPED_TRACE(::testing::Message() << "bits " << bits << " code " << s.code << " method " << s.method);
            CompareScalar<T>(before, image, w, h, 120, 88, [&](OZO_Palettizer& p, const T* px, OZO_BMP& b) {
                return MapOf<T>(p, w, h, px, b);
            });
        }
    };
    run(uint16_t{}, 16, 1000, setups);
    run(uint32_t{}, 32, 1000, setups);
    run(float{}, 32, 1000, setups);
    run(double{}, 64, 1000, setups);
    // Few distinct values, so that the rank method fits the table.
    run(uint16_t{}, 16, 200, {{4, 3, 1}, {5, 3, 1}, {2, 3, 1}});
}

// Binary, 8-bit and RGB images: the palette index (or the three bytes) from L of the rules.
TEST(PaletteMappingBruteForce, Bytes) {
    struct Case {
        int bits;
        PaletteState setup;
    };
    std::vector<Case> cases;
    for (int code : {0, 1, 2, 3, 4, 5, 6, 9, 10})
        for (double gamma : {1.0, 0.5, 2.0})
            for (int bits : {1, 8, 24}) cases.push_back({bits, {code, LOOKUP_LINEAR, gamma}});
    for (const Case& c : cases) {
        OZO_Palettizer before(c.bits, c.bits == 1 ? 2 : 256);
        if (before.SetGamma(c.setup.gamma) != 0 || before.ApplyPaletteCode(c.setup.code) != 0) continue;
        const int planes = c.bits == 24 ? 3 : 1;
        for (auto [w, h, bw, bh] : {std::tuple{37, 23, 37, 23}, std::tuple{37, 23, 12, 7}, std::tuple{4096, 3000, 120, 88}}) {
            SCOPED_TRACE(::testing::Message() << "bits " << c.bits << " code " << c.setup.code << " gamma "
                                              << c.setup.gamma << " " << w << "x" << h << " -> " << bw << "x" << bh);
            std::mt19937 gen(uint32_t(w + c.bits));
            std::vector<uint8_t> image(size_t(w) * size_t(h) * size_t(planes));
            for (uint8_t& v : image) v = uint8_t(c.bits == 1 ? gen() % 2 : gen() % 256);
            OZO_Palettizer p(before);
            OZO_BMP bitmap(bw, bh, c.bits, c.bits != 24, 256);
            ASSERT_EQ(MapPixelsToBitmap(p, w, h, c.bits, image.data(), bitmap), 0);

            auto L = [&](int v) {
                const int code = before.PaletteCode();
                if (code == PALETTE_GREY_SATURATED && v >= int(before.SaturationLevel().d1)) return 255;
                if (before.LookUpMethod() == LOOKUP_GAMMA && (code == 0 || code == 2 || code == 9) && v > 0)
                    return int(255.0 * std::pow(v / 256.0, 1.0 / before.Gamma()));
                return v;
            };
            const int64_t plane = int64_t(w) * h;
            for (int i = 0; i < bh; ++i)
                for (int j = 0; j < bw; ++j) {
                    const Sample s = SampleOf(j, i, w, h, bw, bh);
                    const int64_t at = int64_t(s.y) * w + s.x;
                    const uint8_t* got = bitmap.StoredRow(bh - 1 - i) + j * (planes == 3 ? 3 : 1);
                    if (planes == 3) {
                        ASSERT_EQ(got[0], L(image[size_t(at + 2 * plane)]));
                        ASSERT_EQ(got[1], L(image[size_t(at + plane)]));
                        ASSERT_EQ(got[2], L(image[size_t(at)]));
                    } else {
                        ASSERT_EQ(got[0], L(image[size_t(at)])) << j << "," << i;
                    }
                }
            if (planes == 1) {
                EXPECT_EQ(std::memcmp(bitmap.ColourTable(), before.Palette(), size_t(before.Entries()) * 4), 0);
            }
        }
    }
}

// Complex images: levels of both parts by the ramp rule (linear or power ramp) or by the quantiles.
TEST(PaletteMappingBruteForce, Complex) {
    const double top = std::numeric_limits<double>::max();
    for (auto [w, h, bw, bh] : {std::tuple{37, 23, 37, 23}, std::tuple{37, 23, 12, 7}, std::tuple{4096, 3000, 120, 88}}) {
        const int64_t n = int64_t(w) * h;
        std::mt19937 gen(5);
        std::uniform_real_distribution<double> d(-50, 50);
        std::vector<double> image(size_t(2 * n));
        for (double& v : image) v = d(gen);
        // Sorting the planes of the large image for the quantiles is left to the small ones.
        const std::vector<int> methods =
            n > 100000 ? std::vector<int>{LOOKUP_LINEAR} : std::vector<int>{LOOKUP_LINEAR, LOOKUP_UNIFORM, LOOKUP_RANK};
        for (int method : methods)
            for (double gamma : {1.0, 2.0})
                for (bool derive : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << w << "x" << h << " method " << method << " gamma " << gamma
                                                      << " derive " << derive);
                    OZO_Palettizer p(128, 256);
                    ASSERT_EQ(p.SetRange(PixelValue::Complex(-50, -50), PixelValue::Complex(derive ? top : 50, 50)), 0);
                    ASSERT_EQ(p.SetGamma(gamma), 0);
                    p.SetLookUpMethod(method);
                    OZO_BMP bitmap(bw, bh, 128, false, 0);
                    ASSERT_EQ(MapPixelsToBitmap(p, w, h, 128, image.data(), bitmap), 0);

                    const int entries = 256;
                    // A derived maximum takes the largest part of each plane.
                    double hiRe = 50, hiIm = 50;
                    if (derive) {
                        hiRe = *std::max_element(image.begin(), image.begin() + n);
                        hiIm = *std::max_element(image.begin() + n, image.end());
                    }
                    // The quantile thresholds of a plane: the smallest value, then sorted value
                    // step + 2 (the counter starts at the second value) and every step + 1 after it.
                    auto quantiles = [&](const double* plane) {
                        std::vector<double> s(plane, plane + n);
                        std::sort(s.begin(), s.end());
                        std::vector<double> t{s[0]};
                        const int64_t step = n / entries;
                        for (int64_t k = step + 2; k < n && int64_t(t.size()) < entries; k += step + 1) t.push_back(s[size_t(k)]);
                        return t;
                    };
                    const bool uniform = method == LOOKUP_UNIFORM;
                    const std::vector<double> qRe = uniform ? quantiles(image.data()) : std::vector<double>{};
                    const std::vector<double> qIm = uniform ? quantiles(image.data() + n) : std::vector<double>{};
                    auto last = [](const std::vector<double>& t, double v) {
                        const int64_t m = int64_t(t.size());
                        if (m < 2 || v < t[1]) return int64_t(0);
                        if (v > t[size_t(m - 1)]) return m - 1;
                        int64_t at = 1;
                        for (int64_t i = 1; i <= m - 2; ++i)
                            if (t[size_t(i)] <= v) at = i;
                        return at;
                    };
                    auto ramp = [&](double lo, double hi) {
                        std::vector<double> t(entries, 0.0);
                        const int half = entries / 2;
                        t[0] = lo;
                        for (int k = 1; k < half; ++k) t[size_t(half - k)] = lo * std::pow(double(k) / half, gamma);
                        for (int j = 1; j < entries - half; ++j) t[size_t(half + j)] = hi * std::pow(double(j) / (entries - half), gamma);
                        return t;
                    };
                    const std::vector<double> rRe = ramp(-50, hiRe), rIm = ramp(-50, hiIm);
                    auto level = [&](double v, bool real) -> int64_t {
                        if (method == LOOKUP_UNIFORM) return last(real ? qRe : qIm, v);
                        if (gamma != 1.0) return last(real ? rRe : rIm, v);
                        return int64_t(std::trunc((v + 50) * (255.0 / ((real ? hiRe : hiIm) + 50))));
                    };
                    for (int i = 0; i < bh; ++i)
                        for (int j = 0; j < bw; ++j) {
                            const Sample s = SampleOf(j, i, w, h, bw, bh);
                            const int64_t at = int64_t(s.y) * w + s.x;
                            const int64_t lr = level(image[size_t(at)], true), lq = level(image[size_t(n + at)], false);
                            ASSERT_TRUE(lr >= 0 && lr < entries && lq >= 0 && lq < entries);
                            // Grey table: entry k = (k, k, k).
                            ASSERT_EQ(BgrAt(bitmap, j, bh - 1 - i), (std::vector<int>{int(lr), int(lq), int(lr)}))
                                << j << "," << i;
                        }
                }
    }
}
