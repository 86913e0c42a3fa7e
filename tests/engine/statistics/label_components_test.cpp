// The labelling kernel: connectivity, raster-order numbering, class merges, worst-case class counts,
// checked on drawn fixtures and against a flood fill on random masks.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/statistics/label_components.h"
#include "tests/support/binary_rows.h"
#include "tests/support/label_reference.h"

using namespace OZOengine;
using ozotest::FloodLabels;
using ozotest::RowsOfLabels;

namespace {

// Runs LabelComponents on masks and checks both results, the returned object count and the plane
// of labels it fills. Small cases are drawn as strings: MaskOf turns them into bytes, and
// RowsOfLabels turns the labels back into rows so that a failure can be read as a picture. Larger
// patterns have counts that follow from their geometry, and random masks are compared with
// FloodLabels. NumberLabelClasses, which turns class representatives into consecutive numbers, is
// tested on its own at the end.
std::vector<uint8_t> MaskOf(const std::vector<std::string>& rows) {
    std::vector<uint8_t> mask;
    for (const std::string& row : rows)
        for (char c : row) mask.push_back(c == '1' ? 1 : 0);
    return mask;
}

// All rows of a mask must be equally long, since the width is read from the first. A connectivity
// of 1 means 4-connected; any other value means 8-connected.
struct LabelCase {
    const char* what;
    std::vector<std::string> mask;
    int connectivity;
    uint32_t count;
    std::vector<std::string> labels;
};

}  // namespace

// Numbers follow the first pixel met in raster order, not the column. In {"0001", "1001"} the
// right object starts in row 0 and gets 1, the left one starts in row 1 and gets 2. The comb opens
// three classes in its first row that meet only in the last, so earlier rows must end up with the
// merged number.
TEST(LabelComponents, DrawnCases) {
    const LabelCase cases[] = {
        {"all background", {"000", "000"}, 0, 0, {"000", "000"}},
        {"all foreground", {"111", "111"}, 1, 1, {"111", "111"}},
        {"corner touch, 8-connected", {"10", "01"}, 0, 1, {"10", "01"}},
        {"corner touch, 4-connected", {"10", "01"}, 1, 2, {"10", "02"}},
        {"any value but 1 is 8-connected", {"10", "01"}, 7, 1, {"10", "01"}},
        {"U whose arms open two classes", {"101", "101", "111"}, 1, 1, {"101", "101", "111"}},
        {"comb joined at the bottom", {"10101", "10101", "11111"}, 1, 1, {"10101", "10101", "11111"}},
        {"later class joins an earlier one through the right", {"0001", "1111"}, 1, 1, {"0001", "1111"}},
        {"up-right and up-left join, 8-connected", {"101", "010"}, 0, 1, {"101", "010"}},
        {"up-right and up-left stay apart, 4-connected", {"101", "010"}, 1, 3, {"102", "030"}},
        {"up-right and left join, 8-connected", {"0010", "1100"}, 0, 1, {"0010", "1100"}},
        {"higher start numbers first, whatever the column", {"0001", "1001"}, 0, 2, {"0001", "2001"}},
        {"same row: the further left numbers first", {"00000", "10100", "10111"}, 1, 2, {"00000", "10200", "10222"}},
        {"staircase, 8-connected", {"0011", "0100", "1000"}, 0, 1, {"0011", "0100", "1000"}},
        {"staircase, 4-connected", {"0011", "0100", "1000"}, 1, 3, {"0011", "0200", "3000"}},
        {"one row", {"1101011"}, 0, 3, {"1102033"}},
        {"one column", {"1", "1", "0", "1"}, 1, 2, {"1", "1", "0", "2"}},
        {"ring around a hole", {"111", "101", "111"}, 1, 1, {"111", "101", "111"}},
        {"object inside a ring", {"11111", "10001", "10101", "10001", "11111"}, 0, 2,
         {"11111", "10001", "10201", "10001", "11111"}},
    };
    for (const LabelCase& c : cases) {
        const int rows = int(c.mask.size());
        const int columns = rows ? int(c.mask[0].size()) : 0;
        std::vector<uint8_t> mask = MaskOf(c.mask);
        // The junk fill makes a background pixel that the kernel fails to set to 0 visible.
        std::vector<uint32_t> labels(mask.size(), 0xdeadbeef);
        EXPECT_EQ(LabelComponents(mask.data(), rows, columns, labels.data(), c.connectivity), c.count) << c.what;
        EXPECT_EQ(RowsOfLabels(labels.data(), columns, rows), c.labels) << c.what;
    }
    // 255 and 2 are both foreground and touch, so they form one object: differing byte values do
    // not split it.
    const uint8_t bytes[4] = {0, 255, 2, 0};
    uint32_t labels[4];
    EXPECT_EQ(LabelComponents(bytes, 1, 4, labels, 1), 1u);
    EXPECT_EQ(std::vector<uint32_t>(labels, labels + 4), (std::vector<uint32_t>{0, 1, 1, 0}));
}

TEST(LabelComponents, EmptySizesLabelNothing) {
    uint32_t label = 99;
    // With a size of 0 the null mask must not be read, and the 99 must survive, so nothing is
    // written either.
    EXPECT_EQ(LabelComponents(nullptr, 0, 5, &label, 0), 0u);
    EXPECT_EQ(LabelComponents(nullptr, 5, 0, &label, 1), 0u);
    EXPECT_EQ(label, 99u);
}

// A 4-connected checkerboard opens a class at every other pixel, far more than a quarter of the
// pixels; the tables must hold them all.
TEST(LabelComponents, CheckerboardOpensAClassAtEveryOtherPixel) {
    // Both sides are odd and pixel (0, 0) is foreground, so foreground has one pixel more than
    // background: (77357 + 1) / 2 = 38679.
    const int rows = 301, columns = 257;
    std::vector<uint8_t> mask(size_t(rows) * columns);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) mask[size_t(y) * columns + x] = uint8_t((x + y + 1) % 2);
    std::vector<uint32_t> labels(mask.size());
    const uint32_t foreground = uint32_t((size_t(rows) * columns + 1) / 2);
    EXPECT_EQ(LabelComponents(mask.data(), rows, columns, labels.data(), 1), foreground);
    // Raster order: the k-th foreground pixel is object k.
    uint32_t k = 0;
    bool ordered = true;
    // k advances at foreground pixels only, and goes on after a mismatch. One flag replaces 77357
    // separate assertions.
    for (size_t i = 0; i < mask.size(); ++i) ordered &= labels[i] == (mask[i] ? ++k : 0u);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(LabelComponents(mask.data(), rows, columns, labels.data(), 0), 1u);
    // Isolated pixels 2 apart in both directions are the 8-connected worst case.
    std::vector<uint8_t> dots(mask.size(), 0);
    // Even rows and even columns give 151 * 129 = 19479 objects, slightly more than 77357 / 4, so
    // a table of just a quarter of the pixels would be too small.
    for (int y = 0; y < rows; y += 2)
        for (int x = 0; x < columns; x += 2) dots[size_t(y) * columns + x] = 1;
    EXPECT_EQ(LabelComponents(dots.data(), rows, columns, labels.data(), 0), uint32_t(151 * 129));
}

TEST(LabelComponents, MatchesAFloodFillOnRandomMasks) {
    std::mt19937 random(12345);
    struct Size { int rows, columns; };
    // Widths about multiples of 64 too, where a row's bits cross a word.
    const Size sizes[] = {{1, 1},  {1, 97}, {83, 1},  {7, 63},    {5, 64},
                          {9, 65}, {3, 128}, {4, 129}, {64, 64}, {131, 257}, {300, 200}};
    for (const Size& size : sizes) {
        for (double density : {0.1, 0.45, 0.5, 0.6, 0.9}) {
            std::bernoulli_distribution pick(density);
            // Any byte that is not 0 is foreground.
            std::vector<uint8_t> mask(size_t(size.rows) * size.columns);
            // The value lies in 1 to 255, so a picked pixel can never turn into background.
            for (uint8_t& m : mask) m = pick(random) ? uint8_t(1 + random() % 255) : 0;
            for (int connectivity : {0, 1}) {
                std::vector<uint32_t> expected;
                // The two sides state connectivity differently: the flood fill takes true for
                // 8-connected, the kernel takes 1 for 4-connected.
                const uint32_t n = FloodLabels(mask, size.rows, size.columns, connectivity != 1, expected);
                std::vector<uint32_t> labels(mask.size(), 0xffffffff);
                EXPECT_EQ(LabelComponents(mask.data(), size.rows, size.columns, labels.data(), connectivity), n)
                    << size.rows << "x" << size.columns << " density " << density << " conn " << connectivity;
                EXPECT_TRUE(labels == expected)
                    << size.rows << "x" << size.columns << " density " << density << " conn " << connectivity;
            }
        }
    }
}

TEST(NumberLabelClasses, NumbersDistinctRepresentativesInIncreasingOrder) {
    // The distinct values other than 0 are 3, 7 and 12, which become 1, 2 and 3; 0 stays
    // background and is not counted. The old contents of final must go, and its length becomes the
    // greatest representative plus one, 13.
    const uint32_t representatives[] = {0, 7, 3, 7, 0, 3, 12};
    std::vector<uint32_t> final{99, 99};
    EXPECT_EQ(NumberLabelClasses(representatives, 7, final), 3u);
    std::vector<uint32_t> expected(13, 0);
    expected[3] = 1;
    expected[7] = 2;
    expected[12] = 3;
    EXPECT_EQ(final, expected);
    // Only the first entry, 0, is read now, so the table must shrink from 13 entries to one.
    EXPECT_EQ(NumberLabelClasses(representatives, 1, final), 0u);
    EXPECT_EQ(final, std::vector<uint32_t>{0});
}
