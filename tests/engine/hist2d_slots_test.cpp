// Two-dimensional channel-pair histograms of colour images, cell masks and the drawing of a table,
// against counts made here pixel by pixel.
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/statistics/hist_2d.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;

namespace {

// Planes red, green, blue of an RGB image, each n bytes.
struct Rgb {
    // Each plane must hold w * h bytes, because Image joins them without a check.
    int w, h;
    std::vector<uint8_t> r, g, b;
    // The planes are copied into one buffer, so the members stay usable for the counts made from
    // them later.
    std::unique_ptr<OZO_Image> Image() const {
        std::vector<uint8_t> all(r);
        all.insert(all.end(), g.begin(), g.end());
        all.insert(all.end(), b.begin(), b.end());
        return MakeImage(IMG_RGB24, w, h, all);
    }
};

Rgb OneColour(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    const size_t n = size_t(w) * size_t(h);
    return {w, h, std::vector<uint8_t>(n, r), std::vector<uint8_t>(n, g), std::vector<uint8_t>(n, b)};
}

// Random colours from a few levels per channel, so that cells repeat and the largest count is
// shared by several cells (which one is kept then depends on the pixel order).
Rgb RandomColours(int w, int h, unsigned seed, int levels) {
    // levels must be at least 2, since the step is 255 / (levels - 1). Five levels give a step of
    // 63 and the values 0, 63, 126, 189 and 252; 256 levels give a step of 1 and the full byte
    // range. One generator fills the three planes in turn, so the channels differ but a seed
    // repeats them.
    std::mt19937 random(seed);
    Rgb image{w, h, {}, {}, {}};
    for (auto* plane : {&image.r, &image.g, &image.b}) {
        plane->resize(size_t(w) * size_t(h));
        for (auto& v : *plane) v = uint8_t(random() % unsigned(levels) * (255 / (levels - 1)));
    }
    return image;
}

// The table built here pixel by pixel from the definition.
OZO_2dHist1 CountPairs(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second) {
    // The counting starts from the default state of the table, which is also what an empty input
    // returns.
    OZO_2dHist1 t;
    for (size_t i = 0; i < first.size(); ++i) {
        const int u = first[i], v = second[i];
        // The second value picks the row and the first the column. The reference lets the test for
        // a new cell look at the count before it is raised.
        uint32_t& c = t.counts[size_t(v) * 256 + size_t(u)];
        if (c == 0) ++t.occupiedCells;
        ++c;
        // With a strict comparison the cell that reaches the largest count first keeps it. For the
        // pairs A, B, B, A the second B makes B the largest with 2, and the last A only ties, so B
        // stays.
        if (c > t.largestCount) {
            t.largestCount = c;
            t.largestFirst = uint8_t(u);
            t.largestSecond = uint8_t(v);
        }
        t.firstMin = std::min<uint8_t>(t.firstMin, uint8_t(u));
        t.firstMax = std::max<uint8_t>(t.firstMax, uint8_t(u));
        t.secondMin = std::min<uint8_t>(t.secondMin, uint8_t(v));
        t.secondMax = std::max<uint8_t>(t.secondMax, uint8_t(v));
    }
    return t;
}

// The position of the largest cell is compared too, so a table filled in another pixel order can
// fail on a tie even when its counts agree.
void ExpectSameTable(const OZO_2dHist1& got, const OZO_2dHist1& want) {
    EXPECT_EQ(got.occupiedCells, want.occupiedCells);
    EXPECT_EQ(got.firstMin, want.firstMin);
    EXPECT_EQ(got.firstMax, want.firstMax);
    EXPECT_EQ(got.secondMin, want.secondMin);
    EXPECT_EQ(got.secondMax, want.secondMax);
    EXPECT_EQ(got.largestCount, want.largestCount);
    EXPECT_EQ(got.largestFirst, want.largestFirst);
    EXPECT_EQ(got.largestSecond, want.largestSecond);
    EXPECT_EQ(got.counts, want.counts);
}

// Hue, saturation and intensity bytes of one pixel written out from the formula: float arithmetic,
// the arccos of ((R - G) + (R - B)) / 2 over the root, 2 pi minus it when G < B, then value x 255 / s
// truncated.
struct HsiBytes {
    uint8_t h, s, i;
};
HsiBytes DirectHsi(int R, int G, int B) {
    // Black has intensity 0, which would make the saturation below divide 0 by 0.
    if (R == 0 && G == 0 && B == 0) return {0, 0, 0};
    if (R == 255 && G == 255 && B == 255) return {0, 0, 255};
    const float twoPi = 6.2831855f;
    const float I = float(R + G + B) / 765.0f;
    const float S = 1.0f - float(std::min({R, G, B})) / (255.0f * I);
    // The expression under the root equals half the sum of the squared channel differences, so it
    // is 0 just for greys, whose hue then stays 0.
    const float root = std::sqrt(float((R - G) * (R - G) + (R - B) * (G - B)));
    float H = 0.0f;
    if (root != 0.0f) {
        // The arccos covers half the circle, and G < B tells which half is meant. Pure green gives
        // arccos(-0.5), a byte near 85; pure blue gives the same angle, but it is mirrored to a
        // byte near 170.
        H = std::acos(float((R - G) + (R - B)) * 0.5f / root);
        if (G < B) H = twoPi - H;
    }
    // The factor 255 / s is formed first and the product is truncated, so another order of the
    // float operations can move a value near a whole number to the neighbouring byte. Values at or
    // below 0 become 0 before the cast.
    auto byte = [](float v, float s) {
        const float x = v * (255.0f / s);
        return uint8_t(x <= 0.0f ? 0.0f : x);
    };
    return {byte(H, twoPi), byte(S, 1.0f), byte(I, 1.0f)};
}

TEST(Histogram2d, OneColourFillsOneCell) {
    const Rgb rgb = OneColour(5, 4, 10, 20, 30);
    auto image = rgb.Image();
    OZO_2dHist1 redGreen;
    ASSERT_EQ(image->Histogram2dOfChannels(redGreen, 0), 0);
    EXPECT_EQ(redGreen.occupiedCells, 1);
    // 5 x 4 pixels make a count of 20, in row green 20 and column red 10. Count takes the same
    // pair as first, second, so the column comes first there.
    EXPECT_EQ(redGreen.counts[20 * 256 + 10], 20u);
    EXPECT_EQ(redGreen.Count(10, 20), 20u);
    EXPECT_EQ(redGreen.largestCount, 20u);
    EXPECT_EQ(redGreen.largestFirst, 10);
    EXPECT_EQ(redGreen.largestSecond, 20);
    EXPECT_EQ(redGreen.firstMin, 10);
    EXPECT_EQ(redGreen.firstMax, 10);
    EXPECT_EQ(redGreen.secondMin, 20);
    EXPECT_EQ(redGreen.secondMax, 20);

    // Blue is the first value, green the second: row 20, column 30.
    OZO_2dHist1 blueGreen;
    ASSERT_EQ(image->Histogram2dOfChannels(blueGreen, 2), 0);
    EXPECT_EQ(blueGreen.counts[20 * 256 + 30], 20u);
    EXPECT_EQ(blueGreen.occupiedCells, 1);
}

TEST(Histogram2d, EverySelectorEqualsACountOfThePixels) {
    for (unsigned seed : {1u, 2u}) {
        // Seed 1 draws from five levels, so many pixels share cells and ties for the largest count
        // are likely. Seed 2 uses the full byte range, which spreads 3072 pixels over far more
        // cells.
        const Rgb rgb = seed == 1 ? RandomColours(37, 23, seed, 5) : RandomColours(64, 48, seed, 256);
        auto image = rgb.Image();
        std::vector<uint8_t> h, s, i;
        for (size_t k = 0; k < rgb.r.size(); ++k) {
            const HsiBytes b = DirectHsi(rgb.r[k], rgb.g[k], rgb.b[k]);
            h.push_back(b.h);
            s.push_back(b.s);
            i.push_back(b.i);
        }
        // The cases hold references to the planes and to h, s and i, so those vectors must outlive
        // the array. Selector 2 puts blue first and green second, against the order of the planes.
        const struct {
            int selector;
            const std::vector<uint8_t>& first;
            const std::vector<uint8_t>& second;
        } cases[] = {{0, rgb.r, rgb.g}, {1, rgb.r, rgb.b}, {2, rgb.b, rgb.g}, {3, h, i}, {4, h, s}, {5, i, s}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " selector " << c.selector);
            // A fill adds to what the table holds, so each selector needs a fresh one.
            OZO_2dHist1 table;
            const int status = c.selector < 3 ? image->Histogram2dOfChannels(table, c.selector)
                                              : image->Histogram2dOfHsi(table, c.selector);
            ASSERT_EQ(status, 0);
            ExpectSameTable(table, CountPairs(c.first, c.second));
        }
    }
}

TEST(Histogram2d, PrimaryAndGreyPixelsGoToTheirHsiCells) {
    // Pixels red, black, white, grey 128: hue/intensity cells worked out by hand (red: hue 0,
    // intensity 255 / 765 -> 85; black 0, 0; white 0, 255; grey 0, 128).
    Rgb rgb{4, 1, {255, 0, 255, 128}, {0, 0, 255, 128}, {0, 0, 255, 128}};
    auto image = rgb.Image();
    OZO_2dHist1 hueIntensity;
    ASSERT_EQ(image->Histogram2dOfHsi(hueIntensity, 3), 0);
    // The arguments are hue, then intensity. All four pixels have hue 0 and are told apart by
    // intensity alone.
    EXPECT_EQ(hueIntensity.Count(0, 85), 1u);
    EXPECT_EQ(hueIntensity.Count(0, 0), 1u);
    EXPECT_EQ(hueIntensity.Count(0, 255), 1u);
    EXPECT_EQ(hueIntensity.Count(0, 128), 1u);
    EXPECT_EQ(hueIntensity.occupiedCells, 4);
    // Intensity/saturation: red is fully saturated; greys have none.
    OZO_2dHist1 intensitySaturation;
    ASSERT_EQ(image->Histogram2dOfHsi(intensitySaturation, 5), 0);
    EXPECT_EQ(intensitySaturation.Count(85, 255), 1u);
    EXPECT_EQ(intensitySaturation.Count(128, 0), 1u);
    EXPECT_EQ(intensitySaturation.Count(255, 0), 1u);
    EXPECT_EQ(intensitySaturation.Count(0, 0), 1u);
}

TEST(Histogram2d, FillingTwiceDoublesEveryCount) {
    const Rgb rgb = RandomColours(31, 17, 5, 4);
    auto image = rgb.Image();
    OZO_2dHist1 once, twice;
    ASSERT_EQ(image->Histogram2dOfChannels(once, 1), 0);
    ASSERT_EQ(image->Histogram2dOfChannels(twice, 1), 0);
    ASSERT_EQ(image->Histogram2dOfChannels(twice, 1), 0);
    // The assertion stops at the first wrong cell instead of reporting up to 65536 of them.
    for (int cell = 0; cell < OZO_2dHist1::kCells; ++cell) ASSERT_EQ(twice.counts[size_t(cell)], 2 * once.counts[size_t(cell)]);
    // A cell counts as occupied once, when its count leaves 0, so a second fill of the same pixels
    // adds none.
    EXPECT_EQ(twice.occupiedCells, once.occupiedCells);
    EXPECT_EQ(twice.largestCount, 2 * once.largestCount);

    // The second fill of an HSI table adds too.
    OZO_2dHist1 hsi;
    ASSERT_EQ(image->Histogram2dOfHsi(hsi, 4), 0);
    // The value is copied because the second fill changes the same table.
    const uint32_t total = hsi.largestCount;
    ASSERT_EQ(image->Histogram2dOfHsi(hsi, 4), 0);
    EXPECT_EQ(hsi.largestCount, 2 * total);
}

TEST(Histogram2d, SelectorsOutsideTheirRange) {
    auto image = OneColour(3, 3, 1, 2, 3).Image();
    OZO_2dHist1 table;
    // Another channel selector adds nothing and succeeds; another HSI selector is refused.
    for (int selector : {-1, 3, 7}) EXPECT_EQ(image->Histogram2dOfChannels(table, selector), 0) << selector;
    // Selectors 0 to 2 belong to the channel pairs and are refused here, as 6 and -1 are.
    for (int selector : {-1, 0, 2, 6}) EXPECT_EQ(image->Histogram2dOfHsi(table, selector), ST_NOT_FOR_TYPE) << selector;
    // One table goes through all seven calls, so equality with a new one shows that neither the
    // ignored nor the refused selectors touched it.
    ExpectSameTable(table, OZO_2dHist1{});
}

TEST(Histogram2d, AllPairsFillRedGreenGreenBlueBlueRed) {
    const Rgb rgb = RandomColours(29, 13, 9, 6);
    auto image = rgb.Image();
    OZO_2dHist1 rg, gb, br;
    ASSERT_EQ(image->Histograms2dOfAllPairs(rg, gb, br), 0);
    ExpectSameTable(rg, CountPairs(rgb.r, rgb.g));
    ExpectSameTable(gb, CountPairs(rgb.g, rgb.b));
    // Blue is the column and red the row, which is the transpose of the table that selector 1
    // gives for red and blue.
    ExpectSameTable(br, CountPairs(rgb.b, rgb.r));
}

TEST(Histogram2d, CellMasksMarkThePixelsOfOnePair) {
    // Pixels (r, g, b): the masks look at red/green, green/blue and blue/red.
    Rgb rgb{3, 2, {10, 10, 30, 10, 0, 10}, {20, 20, 20, 21, 20, 20}, {30, 31, 30, 30, 30, 30}};
    auto image = rgb.Image();
    const struct {
        // The masks share one signature, so a member pointer lets a single loop run them. The two
        // numbers follow the order in the mask's name: for blue/red, a is the blue value and b the
        // red.
        int (OZO_BasicImage::*slot)(uint8_t*, int, int);
        int a, b;
        std::vector<uint8_t> want;
    } cases[] = {
        {&OZO_BasicImage::MaskRedGreenCell, 10, 20, {1, 1, 0, 0, 0, 1}},
        {&OZO_BasicImage::MaskGreenBlueCell, 20, 30, {1, 0, 1, 0, 1, 1}},
        {&OZO_BasicImage::MaskBlueRedCell, 30, 10, {1, 0, 0, 1, 0, 1}},
        {&OZO_BasicImage::MaskBlueRedCell, 10, 30, {0, 0, 0, 0, 0, 0}},
        {&OZO_BasicImage::MaskRedGreenCell, 266, 20, {0, 0, 0, 0, 0, 0}},  // no byte is 266
    };
    for (const auto& c : cases) {
        // The mask starts at 7, so pixels outside the cell have to be written as 0 and not just
        // skipped. The value 266 would match red 10 if it were cut to a byte, and pixels 0, 1 and
        // 5 would then be marked.
        std::vector<uint8_t> mask(6, 7);
        EXPECT_EQ(((*image).*c.slot)(mask.data(), c.a, c.b), 0);
        EXPECT_EQ(mask, c.want) << c.a << ", " << c.b;
    }
}

TEST(Render2dHistogram, CountsAsPixelsOfEachWidth) {
    // 300 pixels of one colour: the cell holds 300; another cell gets 70000 by hand.
    auto image = OneColour(20, 15, 7, 9, 0).Image();
    OZO_2dHist1 table;
    ASSERT_EQ(image->Histogram2dOfChannels(table, 0), 0);
    // Just the count is changed; occupiedCells and largestCount keep their old values, so the
    // drawing has to follow the counts alone.
    table.counts[255 * 256 + 3] = 70000;
    const struct {
        int type;
        // The names give row and column: 300 pixels with red 7 and green 9 sit in row 9, column 7.
        // Narrow types keep the low bits, so 300 - 256 = 44 in a byte and 70000 - 65536 = 4464 in
        // 16 bits.
        uint32_t at9x7, at255x3;
    } cases[] = {
        {IMG_GREY8, 300 & 0xff, 70000 & 0xff},   // 44, 112
        {IMG_BINARY, 300 & 0xff, 70000 & 0xff},
        {IMG_GREY16, 300, 70000 & 0xffff},       // 4464
        {IMG_UINT32, 300, 70000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto out = ozotest::NewImage(256, 256, c.type);
        ASSERT_EQ(out->Render2dHistogram(table), 0);
        // Pixels of each width are widened to 32 bits so that one expected vector serves the four
        // types.
        std::vector<uint32_t> pixels;
        if (c.type == IMG_GREY16)
            for (uint16_t v : ElementsOf<uint16_t>(*out)) pixels.push_back(v);
        else if (c.type == IMG_UINT32)
            pixels = ElementsOf<uint32_t>(*out);
        else
            for (uint8_t v : ElementsOf<uint8_t>(*out)) pixels.push_back(v);
        // Cells without a count have to be drawn as 0, not left as they were.
        std::vector<uint32_t> want(256 * 256, 0u);
        want[9 * 256 + 7] = c.at9x7;
        want[255 * 256 + 3] = c.at255x3;
        EXPECT_EQ(pixels, want);
    }
}

TEST(Render2dHistogram, RefusesOtherSizesAndTypes) {
    OZO_2dHist1 table;
    table.counts[0] = 5;
    auto low = ozotest::NewImage(256, 255, IMG_GREY8);
    auto narrow = ozotest::NewImage(255, 256, IMG_GREY8);
    // With both sides wrong the width is reported, so it is checked before the height.
    auto both = ozotest::NewImage(255, 255, IMG_GREY16);
    EXPECT_EQ(low->Render2dHistogram(table), ST_HISTOGRAM_HEIGHT_NOT_256);
    EXPECT_EQ(narrow->Render2dHistogram(table), ST_HISTOGRAM_WIDTH_NOT_256);
    EXPECT_EQ(both->Render2dHistogram(table), ST_HISTOGRAM_WIDTH_NOT_256);
    for (int type : {IMG_FLOAT, IMG_DOUBLE, IMG_COMPLEX, IMG_RGB24}) {
        auto out = ozotest::NewImage(256, 256, type);
        // These images have the right size, so the type is the sole reason for the refusal, and
        // the pixels must stay as they were.
        std::vector<uint8_t> before = ElementsOf<uint8_t>(*out);
        EXPECT_EQ(out->Render2dHistogram(table), ST_NOT_FOR_TYPE) << type;
        EXPECT_EQ(ElementsOf<uint8_t>(*out), before) << type;
    }
}

}  // namespace
