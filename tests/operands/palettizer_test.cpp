/*
 * Unit tests for a palettizer, which holds a colour table, a palette code and a look-up method,
 * and for the helpers that build thresholds and map a value to a level. No fixture is shared, so a
 * test that needs a palettizer builds its own and drives it through range, gamma or palette calls
 * before reading the result back. Colour checks go through one reader that hides whether the table
 * has four-byte or three-byte entries. Expected colours come either from formulas restated in the
 * tests or from literal values. Refused calls are checked for their status code and, in many
 * cases, for the state they must leave alone.
 */
#include "operands/palettizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"

using namespace OZOengine::status_codes;
using OZOengine::PixelValue;

namespace {

// Channels are int rather than uint8_t, so expected values can be written as plain int arithmetic
// inside braces without narrowing errors, and they print as numbers instead of characters.
struct Bgr {
    int b, g, r;
    bool operator==(const Bgr&) const = default;
};

// GoogleTest finds this through argument-dependent lookup and uses it to print both colours when a
// comparison fails.
std::ostream& operator<<(std::ostream& os, const Bgr& c) { return os << "(" << c.b << "," << c.g << "," << c.r << ")"; }

// Entry i of the palettizer's active table.
Bgr EntryOf(const OZO_Palettizer& p, uint64_t i) {
    // The stride differs by table kind: 4 bytes with the fourth ignored, or 3 bytes. The index is
    // not checked, so callers must keep i below Entries(), and a palettizer of kind TABLE_NONE
    // must not be passed, because it would fall through to the three-byte read.
    if (p.TableKind() == TABLE_FOUR_BYTE) {
        const uint8_t* e = p.Palette() + 4 * i;
        return {e[0], e[1], e[2]};
    }
    const uint8_t* e = p.RgbTable() + 3 * i;
    return {e[0], e[1], e[2]};
}

// Palettizers of a four-byte table (8-bit) and of a three-byte table (16-bit).
OZO_Palettizer Eight() { return OZO_Palettizer(8, 256); }
OZO_Palettizer Sixteen() { return OZO_Palettizer(16, 65536); }

}  // namespace

TEST(Palettizer, ConstructionByBits) {
    struct Case {
        int bits, levels;
        int kind;
        uint64_t entries;
        int code, method;
        double saturation;
    };
    // The saturation column is 0.95 x (levels - 1) with a floor of 1: 0.95 x 1000 = 950 for 1001
    // levels and 0.95 x 2 = 1.9 for 3, while the binary case gives 0.95 and is raised to 1.
    const Case cases[] = {
        {1, 2, TABLE_FOUR_BYTE, 2, PALETTE_BINARY, LOOKUP_LINEAR, 1.0},
        {8, 256, TABLE_FOUR_BYTE, 256, PALETTE_GREY, LOOKUP_LINEAR, 242.25},
        {24, 256, TABLE_NONE, 0xFFFFFF, PALETTE_NONE, LOOKUP_LINEAR, 242.25},
        {16, 1001, TABLE_THREE_BYTE, 256, PALETTE_GREY, LOOKUP_LINEAR, 950.0},
        {32, 3, TABLE_THREE_BYTE, 256, PALETTE_GREY, LOOKUP_LINEAR, 1.9},
        {128, 256, TABLE_THREE_BYTE, 256, PALETTE_GREY, LOOKUP_LINEAR, 242.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        OZO_Palettizer p(c.bits, c.levels);
        EXPECT_EQ(p.TableKind(), c.kind);
        EXPECT_EQ(p.Entries(), c.entries);
        EXPECT_EQ(p.PaletteCode(), c.code);
        EXPECT_EQ(p.LookUpMethod(), c.method);
        // Levels() follows the bit depth and not the constructor's second argument: 1001 levels at
        // 16 bits still report 256. That argument shows up in the range maximum instead, which is
        // 1000 for the same case.
        EXPECT_EQ(p.Levels(), c.bits == 1 ? 2 : c.bits == 24 ? 0xFFFFFF : 256);
        EXPECT_EQ(p.Gamma(), 1.0);
        EXPECT_EQ(p.RangeMinimum().d1, 0.0);
        EXPECT_EQ(p.RangeMaximum().d1, c.levels - 1.0);
        EXPECT_DOUBLE_EQ(p.SaturationLevel().d1, c.saturation);
        EXPECT_FALSE(p.RangeDerived());
        EXPECT_FALSE(p.HasCustomPalette());
        EXPECT_FALSE(p.HasClusterPalette());
        EXPECT_EQ(p.Scale(), 0.0);
    }
    // A tiny range keeps the saturation level at 1.
    EXPECT_EQ(OZO_Palettizer(16, 1).SaturationLevel().d1, 1.0);
}

TEST(Palettizer, BinaryAndGreyTables) {
    OZO_Palettizer binary(1, 2);
    EXPECT_EQ(EntryOf(binary, 0), (Bgr{0, 0, 0}));
    EXPECT_EQ(EntryOf(binary, 1), (Bgr{255, 255, 255}));

    // Grey of 2..256 entries on a three-byte table: entry i = (i, i, i), not stretched.
    for (uint64_t n : {2u, 3u, 100u, 255u, 256u}) {
        // A new palettizer for each size keeps one fill from hiding errors in the next. Resizing
        // comes first because the grey fill covers however many entries the table has at that
        // moment.
        OZO_Palettizer p = Sixteen();
        ASSERT_EQ(p.ResizeTable(n), 0);
        ASSERT_EQ(p.SetGreyPalette(), 0) << n;
        for (uint64_t i = 0; i < n; ++i) ASSERT_EQ(EntryOf(p, i), (Bgr{int(i), int(i), int(i)})) << n << " " << i;
    }
    // Sizes 1 and 257 lie just outside the accepted 2..256. The 24-bit palettizer fails the same
    // upper check, since it reports 0xFFFFFF entries although it has no table.
    OZO_Palettizer one = Sixteen();
    ASSERT_EQ(one.ResizeTable(1), 0);
    EXPECT_EQ(one.SetGreyPalette(), ST_GREY_PALETTE_BELOW_1);
    OZO_Palettizer many = Sixteen();
    ASSERT_EQ(many.ResizeTable(257), 0);
    EXPECT_EQ(many.SetGreyPalette(), ST_GREY_PALETTE_ABOVE_256);
    EXPECT_EQ(OZO_Palettizer(24, 256).SetGreyPalette(), ST_GREY_PALETTE_ABOVE_256);
}

TEST(Palettizer, DistinctColoursOnBothTableKinds) {
    // The list elements are const, so p is a copy of each one. The loop therefore modifies copies
    // and relies on the copy constructor duplicating the tables.
    for (OZO_Palettizer p : {Eight(), Sixteen()}) {
        ASSERT_EQ(p.ApplyPaletteCode(PALETTE_DISTINCT), 0);
        EXPECT_EQ(p.LookUpMethod(), LOOKUP_RANK);
        for (uint64_t j = 0; j < p.Entries(); ++j) {
            // The product is formed in 64 bits and reduced modulo 2^32, then its three low bytes
            // become blue, green and red. Entry 1 is 2 x 8366087 = 0xFF500E, so blue 0x0E, green
            // 0x50, red 0xFF. With 256 entries the largest product is 2141718272, so the modulus
            // changes nothing at this size.
            const uint64_t c = ((j + 1) * 8366087ull) % 4294967296ull;
            ASSERT_EQ(EntryOf(p, j), (Bgr{int(c % 256), int(c / 256 % 256), int(c / 65536 % 256)})) << j;
        }
    }
    // Entry 0: 8366087 = 0x7FA807 -> blue 0x07, green 0xA8, red 0x7F.
    OZO_Palettizer p = Eight();
    ASSERT_EQ(p.SetDistinctPalette(), 0);
    EXPECT_EQ(EntryOf(p, 0), (Bgr{0x07, 0xA8, 0x7F}));
    EXPECT_EQ(OZO_Palettizer(24, 256).SetDistinctPalette(), ST_RGB_PALETTE_TYPE_UNSUPPORTED);
}

TEST(Palettizer, RandomColoursHaveTheirStructure) {
    for (OZO_Palettizer p : {Eight(), Sixteen()}) {
        ASSERT_EQ(p.ApplyPaletteCode(PALETTE_RANDOM), 0);
        EXPECT_EQ(p.PaletteCode(), PALETTE_RANDOM);
        EXPECT_EQ(p.LookUpMethod(), LOOKUP_RANK);
        EXPECT_EQ(EntryOf(p, 0), (Bgr{0, 0, 0}));
        // 255 entries of three channels from a 15-bit generator are not all alike.
        int distinct = 0;
        // This counts the entries that differ from entry 1, not the number of different colours.
        // The limit of 200 out of 254 comparisons leaves room for chance repeats, so the test does
        // not depend on the generator's exact sequence.
        for (uint64_t j = 2; j < p.Entries(); ++j) distinct += !(EntryOf(p, j) == EntryOf(p, 1));
        EXPECT_GT(distinct, 200);
    }
}

TEST(Palettizer, LabelPaletteRepeatsEvery16Labels) {
    OZO_Palettizer p = Eight();
    ASSERT_EQ(p.ApplyPaletteCode(PALETTE_LABELS), 0);
    EXPECT_EQ(p.PaletteCode(), PALETTE_LABELS);
    EXPECT_TRUE(p.LabelFlag());
    // Levels() now equals the range maximum, the highest label: 255 here from the default range
    // 0..255, and 200 further down where the range is set to 0..200.
    EXPECT_EQ(p.Levels(), 255);
    EXPECT_EQ(EntryOf(p, 0), (Bgr{0, 0, 0}));
    for (int k = 1; k < 256; ++k) {
        // Label 0 is black, so the colour pattern starts at label 1 and uses the four low bits of
        // k - 1, which is why it repeats after 16. Bit 8 sets blue to 0 and takes precedence over
        // bit 1. For k = 16, d = 15 has all four bits set and gives (0, 63, 15); for k = 17, d =
        // 16 has none and gives white again.
        const int d = k - 1;
        const Bgr want{(d & 8) ? 0 : (d & 1) ? 127 : 255, (d & 2) ? 63 : 255, (d & 4) ? 15 : 255};
        ASSERT_EQ(EntryOf(p, uint64_t(k)), want) << k;
    }
    EXPECT_EQ(EntryOf(p, 1), EntryOf(p, 17));
    EXPECT_EQ(EntryOf(p, 1), (Bgr{255, 255, 255}));
    EXPECT_EQ(EntryOf(p, 16), (Bgr{0, 63, 15}));

    // Three-byte tables get random colours after a black entry 0.
    OZO_Palettizer q = Sixteen();
    ASSERT_EQ(q.SetRange(PixelValue::Real(0), PixelValue::Real(200)), 0);
    ASSERT_EQ(q.SetLabelPalette(), 0);
    EXPECT_EQ(EntryOf(q, 0), (Bgr{0, 0, 0}));
    EXPECT_EQ(q.Levels(), 200);

    // More labels than entries: only the method changes.
    OZO_Palettizer r = Sixteen();
    ASSERT_EQ(r.SetRange(PixelValue::Real(0), PixelValue::Real(1000)), 0);
    // A snapshot by value is needed here, because a pointer into the table would show the same
    // bytes before and after the call and the comparison could not fail.
    const std::vector<uint8_t> before(r.RgbTable(), r.RgbTable() + 3 * r.Entries());
    ASSERT_EQ(r.SetLabelPalette(), 0);
    EXPECT_EQ(r.LookUpMethod(), LOOKUP_RANK);
    EXPECT_EQ(std::vector<uint8_t>(r.RgbTable(), r.RgbTable() + 3 * r.Entries()), before);

    // Too many labels: refused, nothing changes.
    OZO_Palettizer s = Sixteen();
    // The maximum lies just beyond 0x1000000. The checks that follow make sure the refusal comes
    // before the palette code or the label flag is touched.
    ASSERT_EQ(s.SetRange(PixelValue::Real(0), PixelValue::Real(0x1000000 + 5)), 0);
    EXPECT_EQ(s.SetLabelPalette(), ST_RGB_PALETTE_TOO_LARGE);
    EXPECT_EQ(s.PaletteCode(), PALETTE_GREY);
    EXPECT_FALSE(s.LabelFlag());
}

TEST(Palettizer, ElevationPaletteOnBothTableKinds) {
    OZO_Palettizer longTable = Sixteen();
    ASSERT_EQ(longTable.ApplyPaletteCode(PALETTE_ELEVATION), 0);
    // 513 is one black entry plus two ramps of 256. The first runs from blue to green over entries
    // 1..256, the second from green to red over 257..512, so pure green stands at both 256 and
    // 257.
    ASSERT_EQ(longTable.Entries(), 513u);
    EXPECT_EQ(EntryOf(longTable, 0), (Bgr{0, 0, 0}));
    for (int i = 0; i <= 255; ++i) ASSERT_EQ(EntryOf(longTable, uint64_t(i + 1)), (Bgr{255 - i, i, 0})) << i;
    for (int k = 257; k <= 512; ++k) ASSERT_EQ(EntryOf(longTable, uint64_t(k)), (Bgr{0, 512 - k, k - 257})) << k;

    OZO_Palettizer shortTable = Eight();
    ASSERT_EQ(shortTable.ApplyPaletteCode(PALETTE_ELEVATION), 0);
    ASSERT_EQ(shortTable.Entries(), 256u);
    EXPECT_EQ(EntryOf(shortTable, 0), (Bgr{0, 0, 0}));
    for (int m = 1; m <= 255; ++m) {
        // The short table walks the same ramps in steps of 2 around pure green at 128. Entry 127
        // is (1, 254, 0), entry 129 is (0, 253, 2) and entry 255 is (0, 1, 254), so full blue and
        // full red are not reached.
        const Bgr want = m <= 127 ? Bgr{255 - 2 * m, 2 * m, 0} : m == 128 ? Bgr{0, 255, 0} : Bgr{0, 511 - 2 * m, 2 * m - 256};
        ASSERT_EQ(EntryOf(shortTable, uint64_t(m)), want) << m;
    }
    EXPECT_EQ(OZO_Palettizer(24, 256).ApplyPaletteCode(PALETTE_ELEVATION), ST_ELEVATION_PALETTE_TOO_LARGE);
}

TEST(Palettizer, CircularPaletteOnBothTableKinds) {
    OZO_Palettizer longTable = Sixteen();
    ASSERT_EQ(longTable.ApplyPaletteCode(PALETTE_CIRCULAR), 0);
    ASSERT_EQ(longTable.Entries(), 768u);
    EXPECT_EQ(longTable.LookUpMethod(), LOOKUP_LINEAR);
    // Three ramps of 256 entries run red to green, green to blue and blue to red. Entries 0 and
    // 767 are both pure red, so a cyclic quantity such as an angle shows no colour jump where it
    // wraps.
    for (int j = 0; j <= 255; ++j) {
        ASSERT_EQ(EntryOf(longTable, uint64_t(j)), (Bgr{0, j, 255 - j}));
        ASSERT_EQ(EntryOf(longTable, uint64_t(256 + j)), (Bgr{j, 255 - j, 0}));
        ASSERT_EQ(EntryOf(longTable, uint64_t(512 + j)), (Bgr{255 - j, 0, j}));
    }
    OZO_Palettizer shortTable = Eight();
    ASSERT_EQ(shortTable.ApplyPaletteCode(PALETTE_CIRCULAR), 0);
    // t = 765 / 256; thirds at 85 and 170.
    const double t = 765.0 / 256.0;
    // 256 does not divide by three, so the last third has 86 entries. Its final step is 85 x
    // 2.98828125 = 254.004, cut to 254, which makes entry 255 (1, 0, 254). The cap at 255 is
    // therefore not reached at this size.
    for (int j = 0; j < 256; ++j) {
        Bgr want;
        if (j < 85) {
            const int c = std::min(255, int(j * t));
            want = {0, c, 255 - c};
        } else if (j < 170) {
            const int c = std::min(255, int((j - 85) * t));
            want = {c, 255 - c, 0};
        } else {
            const int c = std::min(255, int((j - 170) * t));
            want = {255 - c, 0, c};
        }
        ASSERT_EQ(EntryOf(shortTable, uint64_t(j)), want) << j;
    }
    EXPECT_EQ(EntryOf(shortTable, 84), (Bgr{0, 251, 4}));  // 84 x 2.98828125 = 251.02
}

TEST(Palettizer, ClusterPalettesFromCentres) {
    // 24-bit sources: (red, green, blue) triples into a four-byte table.
    OZO_Palettizer rgb = Eight();
    const double triples[] = {10.7, 20.2, 30.9, 255.0, 0.0, 128.5};
    // Building only stores the cluster table; the active palette changes when it is applied
    // afterwards. Two clusters give three stored entries because entry 0 is reserved as black.
    // Centres arrive red first but are stored blue first, and fractions are cut off, so 30.9
    // becomes 30.
    ASSERT_EQ(rgb.BuildClusterPalette(24, 2, triples), 0);
    ASSERT_EQ(rgb.ClusterEntries(), 3);
    ASSERT_EQ(rgb.ApplyPaletteCode(PALETTE_CLUSTERS), 0);
    EXPECT_EQ(EntryOf(rgb, 0), (Bgr{0, 0, 0}));
    EXPECT_EQ(EntryOf(rgb, 1), (Bgr{30, 20, 10}));
    EXPECT_EQ(EntryOf(rgb, 2), (Bgr{128, 0, 255}));
    EXPECT_EQ(EntryOf(rgb, 3), (Bgr{3, 3, 3}));  // beyond the clusters: the grey entry stays

    // Grey sources: (v, v, v).
    OZO_Palettizer grey = Eight();
    const double centres[] = {12.9, 200.0};
    ASSERT_EQ(grey.BuildClusterPalette(8, 2, centres), 0);
    ASSERT_EQ(grey.ApplyClusterPalette(), 0);
    EXPECT_EQ(EntryOf(grey, 1), (Bgr{12, 12, 12}));
    EXPECT_EQ(EntryOf(grey, 2), (Bgr{200, 200, 200}));

    // Three-byte tables: f = (centre - lo) x 0xFFFFFF / (hi - lo) spread over the three bytes.
    OZO_Palettizer wide = Sixteen();
    // The centres are deliberately unsorted. The lowest and highest set the scale, here 100 and
    // 300, yet each cluster keeps its own position: the third centre, 200, lands in entry 3. Its
    // value 8388607.5 is cut to 0x7FFFFF, giving (255, 255, 127).
    const double levels[] = {100.0, 300.0, 200.0};
    ASSERT_EQ(wide.BuildClusterPalette(16, 3, levels), 0);
    ASSERT_EQ(wide.ApplyPaletteCode(PALETTE_CLUSTERS), 0);
    EXPECT_EQ(EntryOf(wide, 1), (Bgr{0, 0, 0}));
    EXPECT_EQ(EntryOf(wide, 2), (Bgr{255, 255, 255}));
    const uint32_t half = uint32_t(100.0 * 0xFFFFFF / 200.0);  // 0x7FFFFF
    EXPECT_EQ(EntryOf(wide, 3), (Bgr{int(half & 255), int(half >> 8 & 255), int(half >> 16)}));

    EXPECT_EQ(OZO_Palettizer(24, 256).BuildClusterPalette(24, 1, triples), ST_RGB_PALETTE_TYPE_UNSUPPORTED);
}

TEST(Palettizer, ClusterPalettesStayWithinTheirTables) {
    // More clusters than a three-byte table holds: the table grows to every cluster label.
    OZO_Palettizer wide = Sixteen();
    std::vector<double> centres(600);
    for (size_t k = 0; k < centres.size(); ++k) centres[k] = double(k);
    ASSERT_EQ(wide.BuildClusterPalette(16, 600, centres.data()), 0);
    ASSERT_EQ(wide.ApplyPaletteCode(PALETTE_CLUSTERS), 0);
    // 600 clusters plus the black entry 0. The table has 256 entries before the apply, so applying
    // has to enlarge it first.
    EXPECT_EQ(wide.Entries(), 601u);
    EXPECT_EQ(wide.RgbTableEntries(), 601u);

    // A four-byte palette takes no more than its 256 entries.
    OZO_Palettizer small = Eight();
    ASSERT_EQ(small.BuildClusterPalette(8, 600, centres.data()), 0);
    EXPECT_EQ(small.ApplyPaletteCode(PALETTE_CLUSTERS), 0);
    // Cluster 255 has centre 254, whereas the grey palette would hold 255 in this entry. The value
    // proves that the clusters were copied up to the last entry and the remaining ones dropped.
    EXPECT_EQ(EntryOf(small, 255), (Bgr{254, 254, 254}));

    // The RGB triples of a segmentation into a saved table, then applied.
    OZO_Palettizer triples = Eight();
    ASSERT_EQ(triples.AllocateClusterPalette(2), 0);
    const uint8_t bgr[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The count is in entries, not bytes, includes entry 0 and also becomes Entries(). The bytes
    // are taken in blue, green, red order, so the third triple comes back as entry 2.
    ASSERT_EQ(triples.SetPaletteFromRgb(bgr, 3), 0);
    EXPECT_EQ(triples.Entries(), 3u);
    ASSERT_EQ(triples.ApplyClusterPalette(), 0);
    EXPECT_EQ(EntryOf(triples, 2), (Bgr{7, 8, 9}));
    EXPECT_EQ(triples.SetPaletteFromRgb(bgr, 257), ST_GREY_PALETTE_ABOVE_256);

    OZO_Palettizer none = Sixteen();
    EXPECT_EQ(none.ApplyPaletteCode(PALETTE_CLUSTERS), ST_CLUSTER_PALETTE_BEFORE_CLUSTERS);
    EXPECT_EQ(none.AllocateClusterPalette(0x1000000), ST_RGB_PALETTE_TOO_LARGE);
    EXPECT_FALSE(none.HasClusterPalette());
}

TEST(Palettizer, CustomPalette) {
    OZO_Palettizer p = Eight();
    // Nothing has been stored yet, so the code is refused. It becomes usable once a custom table
    // has been set.
    EXPECT_EQ(p.ApplyPaletteCode(PALETTE_CUSTOM), ST_NO_FILE_PALETTE);
    std::vector<uint8_t> table(16 * 4);
    for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i * 3);
    ASSERT_EQ(p.SetCustomPalette(table.data(), 16), 0);
    EXPECT_EQ(p.PaletteCode(), PALETTE_CUSTOM);
    EXPECT_EQ(p.Entries(), 16u);
    // The comparison covers all 64 bytes, including the fourth byte of each entry, which EntryOf
    // would skip.
    EXPECT_EQ(std::memcmp(p.Palette(), table.data(), table.size()), 0);
    // Stays stored after another code and comes back with code 8.
    ASSERT_EQ(p.ApplyPaletteCode(PALETTE_DISTINCT), 0);
    ASSERT_EQ(p.ApplyPaletteCode(PALETTE_CUSTOM), 0);
    EXPECT_EQ(std::memcmp(p.Palette(), table.data(), table.size()), 0);

    // A binary file's own black and white changes nothing.
    OZO_Palettizer binary(1, 2);
    // The fourth bytes are 9 to show that they play no part in recognising black and white; only
    // the three colour channels count.
    const uint8_t blackWhite[] = {0, 0, 0, 9, 255, 255, 255, 9};
    ASSERT_EQ(binary.SetCustomPalette(blackWhite, 2), 0);
    EXPECT_FALSE(binary.HasCustomPalette());
    EXPECT_EQ(binary.PaletteCode(), PALETTE_BINARY);

    EXPECT_EQ(Sixteen().SetCustomPalette(table.data(), 16), ST_DISPLAY_LUT_WRONG_TYPE);
    EXPECT_EQ(Eight().SetCustomPalette(table.data(), 257), ST_GREY_PALETTE_ABOVE_256);
    OZO_Palettizer wide = Sixteen();
    EXPECT_EQ(wide.ApplyPaletteCode(PALETTE_CUSTOM), ST_NO_FILE_PALETTE);
}

TEST(Palettizer, PaletteCodesByTableKindAndGamma) {
    struct Case {
        int bits;  // 8: four-byte table, 16: three-byte table, 24: none
        double gamma;
        int code;
        int status, method;
        uint64_t entries;
    };
    // Gamma selects LOOKUP_GAMMA for no palette, grey and elevation. The distinct and random
    // palettes use ranks, while saturated grey and circular stay linear whatever the gamma. A
    // refused code leaves the method that SetGamma had already chosen, as in the row with code -1
    // and gamma 2.
    const Case cases[] = {
        {8, 1, PALETTE_NONE, 0, LOOKUP_LINEAR, 256},
        {8, 2, PALETTE_NONE, 0, LOOKUP_GAMMA, 256},
        {8, 1, PALETTE_BINARY, ST_DISPLAY_LUT_NOT_BINARY, LOOKUP_LINEAR, 256},
        {16, 1, PALETTE_BINARY, ST_DISPLAY_LUT_WRONG_TYPE, LOOKUP_LINEAR, 2},  // resized first
        {8, 2, PALETTE_GREY, 0, LOOKUP_GAMMA, 256},
        {16, 2, PALETTE_GREY, 0, LOOKUP_GAMMA, 256},
        {16, 1, PALETTE_GREY, 0, LOOKUP_LINEAR, 256},
        {16, 2, PALETTE_GREY_SATURATED, 0, LOOKUP_LINEAR, 256},
        {8, 2, PALETTE_DISTINCT, 0, LOOKUP_RANK, 256},
        {16, 1, PALETTE_RANDOM, 0, LOOKUP_RANK, 256},
        {16, 2, PALETTE_ELEVATION, 0, LOOKUP_GAMMA, 513},
        {8, 1, PALETTE_ELEVATION, 0, LOOKUP_LINEAR, 256},
        {16, 2, PALETTE_CIRCULAR, 0, LOOKUP_LINEAR, 768},
        {8, 2, PALETTE_CIRCULAR, 0, LOOKUP_LINEAR, 256},
        {16, 1, PALETTE_CLUSTERS, ST_CLUSTER_PALETTE_BEFORE_CLUSTERS, LOOKUP_LINEAR, 256},
        {8, 1, PALETTE_CUSTOM, ST_NO_FILE_PALETTE, LOOKUP_LINEAR, 256},
        {8, 1, 11, ST_PRECALCULATED_PALETTE_UNKNOWN, LOOKUP_LINEAR, 256},
        {16, 2, -1, ST_PRECALCULATED_PALETTE_UNKNOWN, LOOKUP_GAMMA, 256},
        {24, 2, PALETTE_GREY, ST_GREY_PALETTE_ABOVE_256, LOOKUP_GAMMA, 0xFFFFFF},
        {24, 1, PALETTE_DISTINCT, ST_RGB_PALETTE_TYPE_UNSUPPORTED, LOOKUP_LINEAR, 0xFFFFFF},
        {24, 1, PALETTE_CIRCULAR, ST_CIRCULAR_PALETTE_TOO_LARGE, LOOKUP_LINEAR, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "bits " << c.bits << " gamma " << c.gamma << " code " << c.code);
        OZO_Palettizer p(c.bits, 256);
        // Gamma has to be set before the code, because applying a code picks its look-up method
        // from the current gamma, and rank palettes would refuse a gamma other than 1.
        ASSERT_EQ(p.SetGamma(c.gamma), 0);
        const int codeBefore = p.PaletteCode();
        EXPECT_EQ(p.ApplyPaletteCode(c.code), c.status);
        EXPECT_EQ(p.LookUpMethod(), c.method);
        EXPECT_EQ(p.Entries(), c.entries);
        // A refused code keeps the previous palette code, but the entry count may still have
        // changed: a three-byte table given the binary code ends with 2 entries.
        EXPECT_EQ(p.PaletteCode(), c.status == 0 ? c.code : codeBefore);
    }
}

TEST(Palettizer, GammaAndRangeChecks) {
    OZO_Palettizer distinct = Sixteen();
    ASSERT_EQ(distinct.ApplyPaletteCode(PALETTE_DISTINCT), 0);
    EXPECT_EQ(distinct.SetGamma(0.5), ST_GAMMA_NOT_APPLICABLE);
    EXPECT_EQ(distinct.Gamma(), 1.0);
    EXPECT_EQ(distinct.SetGamma(1.0), 0);

    // NaN needs its own check, since a plain "gamma <= 0" is false for it, and positive infinity
    // passes such a test as well. After each refusal the earlier gamma of 3 and its method must
    // still be in place.
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        OZO_Palettizer p = Sixteen();
        ASSERT_EQ(p.SetGamma(3.0), 0);
        EXPECT_EQ(p.SetGamma(bad), ST_GAMMA_NOT_POSITIVE) << bad;
        EXPECT_EQ(p.Gamma(), 3.0);
        EXPECT_EQ(p.LookUpMethod(), LOOKUP_GAMMA);
    }
    // Back to gamma 1 clears the gamma method.
    OZO_Palettizer p = Sixteen();
    ASSERT_EQ(p.SetGamma(2.0), 0);
    ASSERT_EQ(p.SetGamma(1.0), 0);
    EXPECT_EQ(p.LookUpMethod(), LOOKUP_LINEAR);

    ASSERT_EQ(p.SetRange(PixelValue::Real(10), PixelValue::Real(20)), 0);
    // The minimum must be strictly below the maximum, so equal limits are refused too. Both
    // refused calls leave 10..20 untouched.
    EXPECT_EQ(p.SetRange(PixelValue::Real(7), PixelValue::Real(7)), ST_DISPLAY_MIN_ABOVE_MAX);
    EXPECT_EQ(p.SetRange(PixelValue::Real(8), PixelValue::Real(7)), ST_DISPLAY_MIN_ABOVE_MAX);
    EXPECT_EQ(p.RangeMinimum().d1, 10.0);
    EXPECT_EQ(p.RangeMaximum().d1, 20.0);
    // This marks the range as derived from data; setting an explicit range afterwards clears the
    // mark.
    p.SetDerivedMaximum(PixelValue::Real(30));
    EXPECT_TRUE(p.RangeDerived());
    ASSERT_EQ(p.SetRange(PixelValue::Real(0), PixelValue::Real(5)), 0);
    EXPECT_FALSE(p.RangeDerived());
}

TEST(Palettizer, SyncLookUpMethodByCode) {
    struct Case {
        int code, methodBefore;
        double gamma;
        int methodAfter;
    };
    // Each row gives a code, a method forced on it, the gamma and the method expected after the
    // sync. Some pairs are allowed to stand, such as labels with LOOKUP_UNIFORM or saturated grey
    // with LOOKUP_CLAMPED. Others are replaced: a rank look-up under grey turns into gamma or
    // linear depending on the gamma value.
    const Case cases[] = {
        {PALETTE_GREY, LOOKUP_RANK, 2, LOOKUP_GAMMA},   {PALETTE_GREY, LOOKUP_GAMMA, 1, LOOKUP_LINEAR},
        {PALETTE_NONE, LOOKUP_UNIFORM, 1, LOOKUP_LINEAR}, {PALETTE_CIRCULAR, LOOKUP_RANK, 1, LOOKUP_LINEAR},
        {PALETTE_DISTINCT, LOOKUP_LINEAR, 1, LOOKUP_RANK}, {PALETTE_LABELS, LOOKUP_UNIFORM, 1, LOOKUP_UNIFORM},
        {PALETTE_LABELS, LOOKUP_GAMMA, 1, LOOKUP_LINEAR}, {PALETTE_GREY_SATURATED, LOOKUP_CLAMPED, 1, LOOKUP_CLAMPED},
    };
    for (const Case& c : cases) {
        OZO_Palettizer p = Sixteen();
        ASSERT_EQ(p.SetGamma(c.gamma), 0);
        ASSERT_EQ(p.ApplyPaletteCode(c.code), 0);
        // The method is forced after the code is applied, because applying the code would choose a
        // method itself and overwrite this one.
        p.SetLookUpMethod(c.methodBefore);
        p.SyncLookUpMethod();
        EXPECT_EQ(p.LookUpMethod(), c.methodAfter) << c.code << " " << c.methodBefore;
    }
}

TEST(Palettizer, ResizeTableAndCopies) {
    OZO_Palettizer p = Sixteen();
    ASSERT_EQ(p.ApplyPaletteCode(PALETTE_DISTINCT), 0);
    const Bgr first = EntryOf(p, 1);
    // Growing keeps the existing 256 entries and fills the new ones, 256..999, with black.
    ASSERT_EQ(p.ResizeTable(1000), 0);
    EXPECT_EQ(EntryOf(p, 1), first);
    EXPECT_EQ(EntryOf(p, 256), (Bgr{0, 0, 0}));
    EXPECT_EQ(EntryOf(p, 999), (Bgr{0, 0, 0}));
    ASSERT_EQ(p.ResizeTable(3), 0);
    EXPECT_EQ(p.Entries(), 3u);
    // Four-byte tables are not resized.
    OZO_Palettizer e = Eight();
    // The call reports success although nothing changes, so callers must read Entries() rather
    // than assume the size they asked for.
    EXPECT_EQ(e.ResizeTable(3), 0);
    EXPECT_EQ(e.Entries(), 256u);

    // A copy owns its tables.
    OZO_Palettizer copy(p);
    const double centre[] = {5.0};
    ASSERT_EQ(copy.BuildClusterPalette(16, 1, centre), 0);
    EXPECT_TRUE(copy.HasClusterPalette());
    EXPECT_FALSE(p.HasClusterPalette());
    ASSERT_EQ(copy.ApplyPaletteCode(PALETTE_GREY), 0);
    EXPECT_EQ(EntryOf(p, 1), first);
    EXPECT_EQ(EntryOf(copy, 1), (Bgr{1, 1, 1}));
}

TEST(Palettizer, PrepareScaleByRange) {
    OZO_Palettizer p = Sixteen();
    ASSERT_EQ(p.SetRange(PixelValue::Real(100), PixelValue::Real(1120)), 0);
    p.PrepareScale();
    // The scale is (entries - 1) / (maximum - minimum), here 255 / 1020 = 0.25 entries per unit.
    // LevelScale uses the constructor's 65536 levels instead of the range, hence 255 / 65535.
    EXPECT_DOUBLE_EQ(p.InverseSpan(), 1.0 / 1020);
    EXPECT_DOUBLE_EQ(p.Scale(), 255.0 / 1020);
    EXPECT_DOUBLE_EQ(p.LevelScale(), 255.0 / 65535);

    ASSERT_EQ(p.ApplyPaletteCode(PALETTE_GREY_SATURATED), 0);
    // The scale is not updated by a range or palette change, so it has to be prepared again after
    // each one. The upper limit is now the saturation level 62258.25, set at construction, and not
    // the range maximum 1120.
    p.PrepareScale();  // saturation 0.95 x 65535 - 100
    EXPECT_DOUBLE_EQ(p.Scale(), 255.0 / (65535 * 0.95 - 100));

    ASSERT_EQ(p.ApplyPaletteCode(PALETTE_CIRCULAR), 0);
    p.PrepareScale();
    // The circular palette spreads its 768 entries over a full turn in radians, so the range
    // 100..1120 has no influence here.
    EXPECT_DOUBLE_EQ(p.Scale(), 767.0 / (2 * 3.141592653589793));

    OZO_Palettizer c(128, 256);
    ASSERT_EQ(c.SetRange(PixelValue::Complex(-1, -2), PixelValue::Complex(3, 6)), 0);
    c.PrepareScale();
    // The real and imaginary parts have separate spans, 3 - (-1) = 4 and 6 - (-2) = 8, and
    // therefore separate scales.
    EXPECT_DOUBLE_EQ(c.Scale(), 255.0 / 4);
    EXPECT_DOUBLE_EQ(c.ImaginaryScale(), 255.0 / 8);
}

TEST(PaletteLevels, FindLevel) {
    const int t[] = {0, 10, 20, 30, 40};
    struct Case {
        int v;
        int64_t level;
    };
    // Level k covers values from t[k] up to but not including t[k + 1], and values below the table
    // get level 0. The top interval also includes its upper end: 40 still gives 3, and only a
    // value above it, such as 41, gives the last index 4.
    const Case cases[] = {{-5, 0}, {0, 0}, {9, 0}, {10, 1}, {19, 1}, {20, 2}, {29, 2}, {30, 3}, {39, 3}, {40, 3}, {41, 4}};
    for (const Case& c : cases) EXPECT_EQ(FindLevel(c.v, t, 5), c.level) << c.v;
    EXPECT_EQ(FindLevel(7, t, 1), 0);
    // A NaN is below nothing and above nothing: callers decide it before.
    const double d[] = {0.0, 1.0, 2.0};
    EXPECT_EQ(FindLevel(std::nan(""), d, 3), 1);
}

TEST(PaletteLevels, GammaThresholds) {
    uint16_t t[4];
    // Threshold i is lo + (hi - lo) x (i / n)^gamma, cut to the table's type. The divisor is n and
    // not n - 1, so the upper limit itself does not appear: the last of four is 1000 x (3/4)^2 =
    // 562.5, stored as 562.
    FillGammaThresholds(t, 4, 0.0, 1000.0, 2.0);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 62);   // 1000 x (1/4)^2 = 62.5
    EXPECT_EQ(t[2], 250);  // 1000 x (2/4)^2
    EXPECT_EQ(t[3], 562);  // 562.5
    float f[3];
    FillGammaThresholds(f, 3, -1.0, 2.0, 1.0);
    EXPECT_FLOAT_EQ(f[0], -1.0f);
    EXPECT_FLOAT_EQ(f[1], 0.0f);
    EXPECT_FLOAT_EQ(f[2], 1.0f);
    uint32_t u[2];
    FillGammaThresholds(u, 2, -10.0, 10.0, 1.0);
    // The raw value is -10, and converting a negative double to an unsigned type is undefined, so
    // it must be clamped first. The next threshold, -10 + 20 x 1/2, is 0 without clamping.
    EXPECT_EQ(u[0], 0u);  // below the type: its lowest value
    EXPECT_EQ(u[1], 0u);
}

TEST(PaletteLevels, QuantileTable) {
    // 12 values, 3 entries: step 4. The counter passes 4 at the seventh value (7) and again five
    // values later (12).
    const double values[] = {11, 3, 7, 1, 9, 5, 2, 8, 4, 10, 6, 12};
    // Filled with -1, which is not among the input values, so an entry that was left unwritten
    // would show up.
    double t[3] = {-1, -1, -1};
    EXPECT_EQ(BuildQuantileTable(values, 12, t, 3), 3);
    EXPECT_EQ(t[0], 1.0);
    EXPECT_EQ(t[1], 7.0);
    EXPECT_EQ(t[2], 12.0);
    // Few values (step 0): the unused entries keep the smallest value.
    double few[4];
    // The return value counts the entries filled from the data. Sorted, the input is 3, 7, 11: the
    // smallest and the largest are taken and 7 is skipped.
    EXPECT_EQ(BuildQuantileTable(values, 3, few, 4), 2);
    EXPECT_EQ(few[0], 3.0);
    EXPECT_EQ(few[1], 11.0);
    EXPECT_EQ(few[2], 3.0);
    EXPECT_EQ(few[3], 3.0);

    // NaNs sort last and never break the sort.
    std::vector<double> withNan(5000);
    // Every third value is NaN. An ordinary less-than is not a valid ordering once NaNs are
    // present, and std::sort has undefined behaviour with one, so the sort needs a comparison that
    // places them explicitly.
    for (size_t k = 0; k < withNan.size(); ++k) withNan[k] = k % 3 ? double((k * 7919) % 1000) : std::nan("");
    std::vector<double> q(16);
    const int64_t kept = BuildQuantileTable(withNan.data(), int64_t(withNan.size()), q.data(), 16);
    EXPECT_GE(kept, 2);
    EXPECT_LE(kept, 16);
    EXPECT_EQ(q[0], 0.0);
    for (int64_t k = 1; k < kept; ++k) {
        // NaNs sort last, so upper entries may be NaN, and any comparison with them is false. When
        // q[k] is a number, the entry before it is one too, so skipping on q[k] alone is enough.
        if (std::isnan(q[size_t(k)])) {
            continue;
        }
        EXPECT_LE(q[size_t(k - 1)], q[size_t(k)]);
    }
}

TEST(PaletteLevels, DisplayLevelRamp) {
    const DisplayLevelRamp ramp(-4, 8, 8, 2);
    // Gamma is applied outward from zero, with half of the entries on each side. Below zero the
    // values are -4 x (3/4)^2 = -2.25, then -1 and -0.25; above it 8 x (1/4)^2 = 0.5, then 2 and
    // 4.5. The maximum 8 is not an entry. These numbers are exact in binary, which the vector
    // comparison with == requires.
    const std::vector<double> want{-4, -2.25, -1, -0.25, 0, 0.5, 2, 4.5};
    EXPECT_EQ(ramp.Table(), want);
    EXPECT_EQ(ramp.Span(), 12.0);
    EXPECT_DOUBLE_EQ(ramp.Scale(), 7.0 / 12);

    const DisplayLevelRamp linear(2, 6, 5, 1);
    EXPECT_EQ(linear.Scale(), 1.0);
    // A span of 0 must give scale 0 instead of dividing 4 by it.
    const DisplayLevelRamp flat(3, 3 - 1e-6, 5, 1);  // reversed by less than 1e-5: no span
    EXPECT_EQ(flat.Span(), 0.0);
    EXPECT_EQ(flat.Scale(), 0.0);

    // Returns the status raised by the constructor, or 0 if it completes, so a missing exception
    // appears as a wrong status rather than ending the test.
    auto thrown = [](double lo, double hi, int count) {
        try {
            DisplayLevelRamp r(lo, hi, count, 1.0);
        } catch (const OZOengine::RaisedStatus& raised) {
            return raised.Status();
        }
        return 0;
    };
    EXPECT_EQ(thrown(0, 1, 0), ST_DISPLAY_MIN_ABOVE_MAX);
    EXPECT_EQ(thrown(0, 1, -3), ST_DISPLAY_MIN_ABOVE_MAX);
    // Reversed by 0.1, far more than the tolerance the flat ramp relies on, so this one is refused
    // instead of being treated as an empty span.
    EXPECT_EQ(thrown(1, 0.9, 4), ST_DISPLAY_MIN_ABOVE_MAX);
}
