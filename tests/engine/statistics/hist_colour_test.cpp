/*
 * Checks a histogram that counts distinct colours by packed key and, beside them, the 256 grey
 * levels of the same pixels. The mode, bin count and colour list come from the colours, while
 * minimum, maximum, value lookups and copied counts come from the grey levels. Pixels enter as
 * red, green and blue planes; ready-made colour records can enter instead, and CountColour adds
 * single colours afterwards. The last test recounts random images with a std::map and compares the
 * results.
 */
#include "engine/statistics/hist_colour.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

using namespace OZOengine;

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// The three planes of a list of pixels, one after the other.
std::vector<uint8_t> PlanesOf(const std::vector<Rgb>& pixels) {
    const size_t n = pixels.size();
    std::vector<uint8_t> planes(3 * n);
    for (size_t i = 0; i < n; ++i) {
        planes[i] = pixels[i].r;
        planes[n + i] = pixels[i].g;
        planes[2 * n + i] = pixels[i].b;
    }
    return planes;
}

OZO_3CHist HistOf(const std::vector<Rgb>& pixels) {
    // These planes are gone once the function returns, so the histogram has to hold its own counts
    // rather than point into them.
    const std::vector<uint8_t> planes = PlanesOf(pixels);
    return OZO_3CHist(planes.data(), int64_t(pixels.size()));
}

}  // namespace

TEST(ColourHist, ModeColourDistinctColoursAndGreyLevels) {
    OZO_3CHist h = HistOf({{10, 20, 30}, {0, 0, 0}, {10, 20, 30}});
    EXPECT_EQ(h.kindTag, OZO_1dHist::KIND_COLOUR);
    EXPECT_EQ(h.GetModeCount(), 2u);
    const PixelValue mode = h.GetModeValue();
    EXPECT_EQ(mode.kind, VALUE_RGB);
    EXPECT_EQ(mode.d1, 10);
    EXPECT_EQ(mode.d2, 20);
    EXPECT_EQ(mode.d3, 30);
    EXPECT_EQ(h.GetBinCount(), 2u);
    EXPECT_EQ(h.GetTotalCount(), 3u);
    EXPECT_EQ(h.GreyHistogram().CountAt(20), 2u);
    EXPECT_EQ(h.GreyHistogram().CountAt(0), 1u);
    EXPECT_EQ(h.GreyHistogram().GetTotalCount(), 3u);
    EXPECT_EQ(h.GetMaxValue().d1, 20);
    EXPECT_EQ(h.GetMaxValue().kind, VALUE_REAL);
    EXPECT_EQ(h.GetMinValue().d1, 0);
    // Packed as blue << 16 | green << 8 | red, ascending.
    ASSERT_EQ(h.Colours().size(), 2u);
    EXPECT_EQ(h.Colours()[0].colour, 0);
    EXPECT_EQ(h.Colours()[1].colour, 30 << 16 | 20 << 8 | 10);
    EXPECT_EQ(h.CountOf(PackColour(10, 20, 30)), 2u);
    EXPECT_EQ(h.CountOf(PackColour(30, 20, 10)), 0u);
}

TEST(ColourHist, ModeIsTheColourThatFirstReachedTheHighestCount) {
    const Rgb a{1, 2, 3}, b{200, 100, 50}, c{7, 7, 7};
    struct Case {
        const char* name;
        std::vector<Rgb> pixels;
        Rgb mode;
        uint32_t count;
    };
    // In A B B A the third pixel brings B to 2 before the fourth does so for A, so B wins although
    // A came first.
    const Case cases[] = {
        {"A B A B", {a, b, a, b}, a, 2},
        {"A B B A", {a, b, b, a}, b, 2},
        {"higher key first", {b, a}, b, 1},
        {"later colour overtakes", {a, a, c, c, c}, c, 3},
        {"many pixels, all tied: the colour whose last pixel comes first", {}, b, 100000},
    };
    // Copied rather than referenced, since the last row arrives empty and gets its pixels inside
    // the loop.
    for (Case k : cases) {
        SCOPED_TRACE(k.name);
        // Enough pixels that the colours are gathered from the table, not from the pixels.
        if (k.pixels.empty())
            for (int i = 0; i < 100000; ++i) k.pixels.insert(k.pixels.end(), {b, c, a});
        // The last row ends in B, C, A, so B is the first to reach 100000.
        OZO_3CHist h = HistOf(k.pixels);
        EXPECT_EQ(h.ModeColour(), PackColour(k.mode.r, k.mode.g, k.mode.b));
        EXPECT_EQ(h.GetModeCount(), k.count);
    }
}

TEST(ColourHist, GreyQueriesFollowTheEightBitRules) {
    // Grey levels (r + g + b) / 3 truncated: 0, 1 (1+1+2=4), 254 (254*3+1), 255.
    OZO_3CHist h = HistOf({{0, 0, 0}, {1, 1, 2}, {1, 1, 2}, {254, 254, 255}, {255, 255, 255}});
    const OZO_1dHist1& grey = h.GreyHistogram();
    EXPECT_EQ(grey.CountAt(1), 2u);
    EXPECT_EQ(grey.CountAt(254), 1u);
    EXPECT_EQ(grey.CountAt(255), 1u);
    // The running sums are 1, 3 and 4 on levels 0, 1 and 254. The first above 2 is at level 1; a
    // fraction of 0.8 asks for 4 of the 5 pixels, reached at 254.
    EXPECT_EQ(h.GetValueAtCount(2).d1, 1);
    EXPECT_EQ(h.GetValueAtFraction(0.8).d1, 254);
    EXPECT_EQ(h.GetMaxValue().d1, 255);
    // Sized by grey levels, not by GetBinCount, which reports the number of colours, just 4 here.
    std::vector<uint32_t> counts(256);
    h.CopyCounts(counts.data());
    EXPECT_EQ(counts[1], 2u);
    std::vector<HistogramEntry> entries;
    h.AppendValueCounts(entries);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[3].value, 255);
    std::vector<PixelValue> values(256);
    h.CopyValues(values.data());
    EXPECT_EQ(values[200].d1, 200);
}

TEST(ColourHist, FromRecordsKeepsFirstCountOfARepeatedColour) {
    const std::vector<ColourCount> records = {{500, 4}, {3, 9}, {500, 1}, {70000, 2}};
    OZO_3CHist h(records);
    ASSERT_EQ(h.Colours().size(), 3u);
    EXPECT_EQ(h.Colours()[0].colour, 3);
    EXPECT_EQ(h.Colours()[1].colour, 500);
    EXPECT_EQ(h.Colours()[1].count, 4u);
    EXPECT_EQ(h.Colours()[2].colour, 70000);
    EXPECT_EQ(h.GetTotalCount(), 4u);  // the number of records
    EXPECT_EQ(h.GetBinCount(), 3u);
    // Records set neither the mode count nor the grey levels, even though colour 3 arrives with 9.
    EXPECT_EQ(h.GetModeCount(), 0u);
    EXPECT_EQ(h.GreyHistogram().GetTotalCount(), 0u);
    // A known colour passing the mode count becomes the mode; a new one does not, while others exist.
    h.CountColour(1, 2, 3);
    EXPECT_EQ(h.GetModeCount(), 0u);
    EXPECT_EQ(h.CountOf(PackColour(1, 2, 3)), 1u);
    // (3, 0, 0) packs to key 3, whose 9 becomes 10 and passes the mode count of 0.
    h.CountColour(3, 0, 0);
    EXPECT_EQ(h.ModeColour(), 3);
    EXPECT_EQ(h.GetModeCount(), 10u);
}

TEST(ColourHist, CountColourOnAnEmptyHistogram) {
    OZO_3CHist h(std::span<const ColourCount>{});
    EXPECT_EQ(h.GetBinCount(), 0u);
    h.CountColour(9, 8, 7);  // the only colour: the mode
    EXPECT_EQ(h.ModeColour(), PackColour(9, 8, 7));
    EXPECT_EQ(h.GetModeCount(), 1u);
    // The first call only ties the mode at 1; the second makes 2 and takes it over.
    h.CountColour(1, 1, 1);
    h.CountColour(1, 1, 1);
    EXPECT_EQ(h.ModeColour(), PackColour(1, 1, 1));
    EXPECT_EQ(h.GetModeCount(), 2u);
    ASSERT_EQ(h.Colours().size(), 2u);
    // The colour added second has the lower key, 65793 against 460809, so it must go in front to
    // keep the list ascending.
    EXPECT_LT(h.Colours()[0].colour, h.Colours()[1].colour);
}

TEST(ColourHist, SeparatePlanesAndPackedPlanesAgree) {
    const std::vector<uint8_t> red = {1, 2, 3}, green = {4, 5, 6}, blue = {7, 8, 9};
    OZO_3CHist a(red.data(), green.data(), blue.data(), 3);
    const std::vector<uint8_t> planes = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    OZO_3CHist b(planes.data(), 3);
    ASSERT_EQ(a.Colours().size(), 3u);
    // Both layouts describe the pixels (1, 4, 7), (2, 5, 8) and (3, 6, 9); reading the packed
    // bytes as interleaved triples would give (1, 2, 3) first.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(a.Colours()[i].colour, b.Colours()[i].colour);
    EXPECT_EQ(a.Colours()[0].colour, PackColour(1, 4, 7));
}

TEST(ColourHist, LargeImagesMatchReference) {
    // Few pixels (their colours sorted), and more pixels (the colours seen marked and scanned) of few
    // colours, where several may share the top count, and of very many.
    std::mt19937 rng(9);
    // The mask leaves two bits per channel for 64 colours, one bit for 8, or all 24 bits.
    struct Case { const char* name; uint32_t colourMask; size_t n; };
    for (Case c : {Case{"few colours", 0x030303u, 100000}, Case{"few colours, more pixels", 0x010101u, 400000},
                   Case{"many colours", 0xffffffu, 600000}}) {
        SCOPED_TRACE(c.name);
        std::vector<Rgb> pixels(c.n);
        for (auto& p : pixels) {
            const uint32_t v = rng() & c.colourMask;
            p = Rgb{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
        }
        std::map<int32_t, uint32_t> reference;
        std::vector<uint32_t> grey(256);
        for (const Rgb& p : pixels) {
            ++reference[PackColour(p.r, p.g, p.b)];
            ++grey[(p.r + p.g + p.b) / 3];
        }
        // The mode by its definition: of the colours with the largest count, the one whose last pixel
        // comes first.
        uint32_t top = 0;
        for (auto [k, n] : reference) top = std::max(top, n);
        std::map<int32_t, uint32_t> seen;
        // No packed colour is negative, so -1 can stand for none found yet, and the check on it
        // below keeps the first colour to reach the top count.
        int32_t mode = -1;
        for (const Rgb& p : pixels) {
            const int32_t k = PackColour(p.r, p.g, p.b);
            if (++seen[k] == top && mode < 0) mode = k;
        }

        OZO_3CHist h = HistOf(pixels);
        ASSERT_EQ(h.Colours().size(), reference.size());
        size_t i = 0;
        // std::map walks its keys in ascending order, as Colours() does, so one index follows
        // both; the size check above ends the test before that index could run past the end.
        for (auto [k, n] : reference) {
            ASSERT_EQ(h.Colours()[i].colour, k);
            ASSERT_EQ(h.Colours()[i].count, n);
            ++i;
        }
        EXPECT_EQ(h.ModeColour(), mode);
        EXPECT_EQ(h.GetModeCount(), top);
        for (int L = 0; L < 256; ++L) EXPECT_EQ(h.GreyHistogram().CountAt(uint8_t(L)), grey[L]) << L;
    }
}
