// Segmentation by a class table over a channel pair, and the float hue, saturation and intensity of
// colours whose values are known by hand.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/segmentation/hist2d_segment.h"

using namespace OZOengine;

namespace {

constexpr double kPi = std::numbers::pi;

// Hue comes from an arccos, which reaches only 0..pi, so colours with G < B take the other half of
// the circle: blue has cos = -1/2 and hue 2 pi - 2 pi / 3 = 4 pi / 3. Where all channels are equal
// the quotient would be 0 / 0, and hue and saturation are expected to be 0 instead.
TEST(RgbToHsi, PrimaryMixedAndGreyColours) {
    // hue by the arccos of ((R-G)+(R-B))/2 over the root of (R-G)^2 + (R-B)(G-B), worked out per colour.
    const struct {
        uint8_t r, g, b;
        double hue, saturation, intensity;
    } cases[] = {
        {255, 0, 0, 0.0, 1.0, 1.0 / 3},            // cos = 1
        {0, 255, 0, 2 * kPi / 3, 1.0, 1.0 / 3},    // cos = -1/2
        {0, 0, 255, 4 * kPi / 3, 1.0, 1.0 / 3},    // cos = -1/2, G < B
        {255, 255, 0, kPi / 3, 1.0, 2.0 / 3},      // cos = 1/2
        {0, 255, 255, kPi, 1.0, 2.0 / 3},          // cos = -1
        {255, 0, 255, 5 * kPi / 3, 1.0, 2.0 / 3},  // cos = 1/2, G < B
        {200, 100, 100, 0.0, 0.25, 400.0 / 765},   // min 100 over mean 133.3
        {0, 0, 0, 0.0, 0.0, 0.0},
        {255, 255, 255, 0.0, 0.0, 1.0},
        {128, 128, 128, 0.0, 0.0, 128.0 / 255},
        {1, 1, 1, 0.0, 0.0, 1.0 / 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.r) << " " << int(c.g) << " " << int(c.b));
        // No expected value is negative, so an output that was left unwritten fails.
        float h = -1, s = -1, i = -1;
        RgbToHsi(&c.r, &c.g, &c.b, 1, &h, &s, &i);
        EXPECT_NEAR(h, c.hue, 2e-6);
        EXPECT_NEAR(s, c.saturation, 2e-7);
        EXPECT_NEAR(i, c.intensity, 1e-7);
    }
}

// Intensity of a grey v is v / 255, and scaling it back truncates. A float result slightly under v
// would therefore give v - 1, so all 256 levels have to survive the round trip exactly.
TEST(RgbToHsi, GreyIntensityBytesAreTheGreyLevels) {
    std::vector<uint8_t> grey(256);
    for (int v = 0; v < 256; ++v) grey[size_t(v)] = uint8_t(v);
    std::vector<float> h(256), s(256), i(256);
    RgbToHsi(grey.data(), grey.data(), grey.data(), 256, h.data(), s.data(), i.data());
    // The fill of 9 differs from the zeros expected for hue and saturation, which shows that zeros
    // are really written.
    std::vector<uint8_t> hb(256, 9), sb(256, 9), ib(256, 9);
    ScaleFloatsToBytes(h.data(), 256, hb.data(), kHueRange);
    ScaleFloatsToBytes(s.data(), 256, sb.data(), 1.0f);
    ScaleFloatsToBytes(i.data(), 256, ib.data(), 1.0f);
    EXPECT_EQ(ib, grey);
    EXPECT_EQ(hb, std::vector<uint8_t>(256, 0));
    EXPECT_EQ(sb, std::vector<uint8_t>(256, 0));
}

// The byte is value / range * 255, cut to an integer and held in 0..255: 0.999 gives 254.7 and so
// 254, 0.0039 gives 0.99 and so 0. Negative values and NaN end at 0, values above the range at
// 255. A range of 0 leaves the output as it was.
TEST(ScaleFloatsToBytes, TruncatesHoldsAndSkipsRangeZero) {
    const std::vector<float> v = {0.0f, 0.5f, 0.999f, 1.0f, 0.0039f, -0.5f, 3.0f, std::nanf("")};
    std::vector<uint8_t> out(v.size(), 9);
    ScaleFloatsToBytes(v.data(), int64_t(v.size()), out.data(), 1.0f);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 127, 254, 255, 0, 0, 255, 0}));
    std::vector<uint8_t> halved(2, 9);
    const float two[] = {1.0f, 2.0f};
    ScaleFloatsToBytes(two, 2, halved.data(), 2.0f);
    EXPECT_EQ(halved, (std::vector<uint8_t>{127, 255}));
    std::vector<uint8_t> untouched(v.size(), 9);
    ScaleFloatsToBytes(v.data(), int64_t(v.size()), untouched.data(), 0.0f);
    EXPECT_EQ(untouched, std::vector<uint8_t>(v.size(), 9));
}

TEST(HsiPixelToRgb, ConvertsTheGivenEntriesInPlace) {
    // Entries (I, S, H) bytes at 3k, 3k + 1, 3k + 2: grey 200; red (hue 0, saturation 255, intensity
    // 85); green (hue 2 pi / 3 -> byte 85); the fourth is past the count and stays.
    uint8_t palette[] = {200, 0, 0, 85, 255, 0, 85, 255, 85, 1, 2, 3};
    HsiPixelToRgb(palette, 3);
    EXPECT_EQ(palette[0], 200);
    EXPECT_EQ(palette[1], 200);
    EXPECT_EQ(palette[2], 200);
    // The conversion also changes the byte order: an entry goes in as I, S, H and comes out as
    // blue, green, red. The red of entry 1 is therefore byte 3 * 1 + 2 = 5. The bounds leave a
    // little room for the rounding of hue and intensity to bytes.
    EXPECT_GE(palette[5], 254);  // red
    EXPECT_LE(palette[4], 1);
    EXPECT_LE(palette[3], 1);
    EXPECT_LE(palette[8], 1);    // green: red near 0
    EXPECT_GE(palette[7], 253);
    EXPECT_LE(palette[6], 1);
    EXPECT_EQ(palette[9], 1);
    EXPECT_EQ(palette[10], 2);
    EXPECT_EQ(palette[11], 3);
    HsiPixelToRgb(palette, 0);  // nothing
    EXPECT_EQ(palette[0], 200);
}

// Index k reads the three bytes from 3k on. Index 1 starts at byte 3 and finds 30, 20, 10, which
// go to blue, green and red in that order.
TEST(ExpandPaletteIndices, PaintsBlueGreenRedEntries) {
    const uint8_t palette[] = {0, 0, 0, 30, 20, 10, 3, 2, 1};
    const int32_t index[] = {1, 2, 2, 1};
    std::vector<uint8_t> r(4), g(4), b(4);
    ExpandPaletteIndices(index, 4, palette, r.data(), g.data(), b.data());
    EXPECT_EQ(r, (std::vector<uint8_t>{10, 1, 1, 10}));
    EXPECT_EQ(g, (std::vector<uint8_t>{20, 2, 2, 20}));
    EXPECT_EQ(b, (std::vector<uint8_t>{30, 3, 3, 30}));
}

// Three channel planes of equal length, passed to the segmentation as red, green and blue.
struct Planes {
    std::vector<uint8_t> p1, p2, p3;
};

// Class number 0 is a class like the others, not a background: its pixels get ordinal 1. The
// palette needs (classes + 1) * 3 bytes, here 6, because ordinals start at 1 and entry 0 stays
// reserved.
TEST(SegmentByColourClasses, TableOfZerosIsOneClassOfTheMeanColour) {
    const Planes p{{10, 20, 31}, {0, 1, 1}, {255, 254, 254}};
    const std::vector<uint8_t> table(65536, 0);
    std::vector<uint8_t> palette(6, 99), out(3, 9);
    EXPECT_EQ(SegmentByColourClasses(p.p1.data(), p.p2.data(), p.p3.data(), table.data(), 3, 0, palette.data(), out.data()), 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 1, 1}));
    // Means 20.33, 0.67, 254.33 truncated, blue first; entry 0 is never written.
    EXPECT_EQ(palette, (std::vector<uint8_t>{99, 99, 99, 254, 0, 20}));
}

TEST(SegmentByColourClasses, BrightRedAndDarkRedClasses) {
    // Class 5 for red above 127 (any green), 0 elsewhere, by red/green.
    std::vector<uint16_t> table(65536, 0);
    // The table is addressed as y * 256 + x, and selector 0 takes red as x and green as y. The
    // pixels with red 127 and 128 lie on either side of the class border.
    for (int y = 0; y < 256; ++y)
        for (int x = 128; x < 256; ++x) table[size_t(y) * 256 + size_t(x)] = 5;
    const Planes p{{10, 200, 20, 255, 127, 128}, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    std::vector<uint8_t> palette(9, 0);
    std::vector<int32_t> out(6, -1);
    EXPECT_EQ(SegmentByColourClasses(p.p1.data(), p.p2.data(), p.p3.data(), table.data(), 6, 0, palette.data(), out.data()), 0);
    EXPECT_EQ(out, (std::vector<int32_t>{1, 2, 1, 2, 1, 2}));
    // Dark: red (10 + 20 + 127) / 3 = 52.3, green 3, blue 9; bright: 194.3, 4, 10.
    EXPECT_EQ(palette, (std::vector<uint8_t>{0, 0, 0, 9, 3, 52, 10, 4, 194}));
}

// Class numbers may have gaps and exceed 16 bits; the output holds their rank among the classes
// met in the image. Here 3, 7 and 1000000 become 1, 2 and 3, although the first pixel belongs to
// class 7.
TEST(SegmentByColourClasses, OrdinalsFollowAscendingClassNumbers) {
    std::vector<uint32_t> table(65536, 1000000);
    table[size_t(0) * 256 + 9] = 7;   // red 9, green 0
    table[size_t(0) * 256 + 4] = 3;   // red 4, green 0
    const Planes p{{9, 4, 9, 50}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    std::vector<uint8_t> palette(12, 0);
    std::vector<int32_t> out(4);
    EXPECT_EQ(SegmentByColourClasses(p.p1.data(), p.p2.data(), p.p3.data(), table.data(), 4, 0, palette.data(), out.data()), 0);
    EXPECT_EQ(out, (std::vector<int32_t>{2, 1, 2, 3}));
    // Byte 3 * ordinal + 2 is the mean red of a class, so bytes 5, 8 and 11 give 4, 9 and 50 for
    // ordinals 1 to 3.
    EXPECT_EQ(palette[5], 4);
    EXPECT_EQ(palette[8], 9);
    EXPECT_EQ(palette[11], 50);
}

TEST(SegmentByColourClasses, EachSelectorReadsItsPairOfPlanes) {
    // A table numbering every cell y * 256 + x: the ordinals sort the pixels by (y, x) of the pair.
    std::vector<uint16_t> table(65536);
    for (size_t k = 0; k < table.size(); ++k) table[k] = uint16_t(k);
    std::mt19937 random(3);
    Planes p;
    // Seven levels per plane (0, 40, .. 240) allow at most 49 cells for 200 pixels, so cells are
    // shared and ordinals stay far below the pixel count.
    for (auto* plane : {&p.p1, &p.p2, &p.p3})
        for (int k = 0; k < 200; ++k) plane->push_back(uint8_t(random() % 7 * 40));
    const struct {
        int selector;
        const std::vector<uint8_t>& x;
        const std::vector<uint8_t>& y;
    } cases[] = {{0, p.p1, p.p2}, {1, p.p1, p.p3}, {2, p.p3, p.p2}, {3, p.p1, p.p3}, {4, p.p1, p.p2}, {5, p.p3, p.p2}};
    for (const auto& c : cases) {
        std::map<int, int> ordinal;  // cell -> ordinal, cells ascending
        // Every occupied cell must be in the map before numbering starts. The map then visits its
        // keys in ascending order, which gives the smallest cell ordinal 1.
        for (size_t k = 0; k < 200; ++k) ordinal[c.y[k] * 256 + c.x[k]] = 0;
        int next = 0;
        for (auto& [cell, o] : ordinal) o = ++next;
        std::vector<int32_t> want, out(200);
        for (size_t k = 0; k < 200; ++k) want.push_back(ordinal[c.y[k] * 256 + c.x[k]]);
        std::vector<uint8_t> palette(size_t(next + 1) * 3);
        EXPECT_EQ(SegmentByColourClasses(p.p1.data(), p.p2.data(), p.p3.data(), table.data(), 200, c.selector, palette.data(),
                                         out.data()),
                  0);
        EXPECT_EQ(out, want) << "selector " << c.selector;
    }
}

TEST(SegmentByColourClasses, UnknownSelectorWritesNothing) {
    const std::vector<uint8_t> table(65536, 0);
    const uint8_t plane[] = {1, 2};
    uint8_t palette[6] = {9, 9, 9, 9, 9, 9};
    uint8_t out[2] = {9, 9};
    // The two values just outside the valid range 0..5. The refusal has to come before any write
    // to the palette or the output.
    for (int selector : {-1, 6}) {
        EXPECT_EQ(SegmentByColourClasses(plane, plane, plane, table.data(), 2, selector, palette, out), ST_NOT_FOR_TYPE);
        EXPECT_EQ(out[0], 9);
        EXPECT_EQ(palette[3], 9);
    }
}

}  // namespace
