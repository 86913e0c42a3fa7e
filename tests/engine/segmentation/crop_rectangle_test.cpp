// Crop rectangle kernels: profile slopes, edge search, row refinement and the rectangle fit.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/segmentation/crop_rectangle.h"

using namespace OZOengine;

namespace {

// h x w image, 0 outside rows and columns [lo, hi], value inside.
template <class T>
std::vector<T> Frame(int h, int w, int lo, int hi, T value) {
    std::vector<T> v(size_t(h) * size_t(w), T(0));
    for (int i = lo; i <= hi; ++i)
        for (int j = lo; j <= hi; ++j) v[size_t(i) * size_t(w) + size_t(j)] = value;
    return v;
}

template <class T>
CropBounds Crop(const std::vector<T>& pixels, int h, int w, int* status = nullptr) {
    CropBounds b{77, 77, 77, 77};
    const int s = FindCropRectangleKernel(pixels.data(), h, w, &b.firstRow, &b.lastRow, &b.firstColumn, &b.lastColumn);
    if (status) *status = s;
    else EXPECT_EQ(s, 0);
    return b;
}

template <class T>
class CropKernel : public ::testing::Test {};
using Elements = ::testing::Types<uint8_t, uint16_t, uint32_t, float, double>;
TYPED_TEST_SUITE(CropKernel, Elements);

// A sharp step puts every bound one pixel inside the bright square.
TYPED_TEST(CropKernel, SharpFrameGivesBoundsOneInside) {
    const CropBounds b = Crop(Frame<TypeParam>(100, 100, 10, 89, TypeParam(200)), 100, 100);
    EXPECT_EQ(b.firstRow, 11u);
    EXPECT_EQ(b.lastRow, 88u);
    EXPECT_EQ(b.firstColumn, 11u);
    EXPECT_EQ(b.lastColumn, 88u);
}

// A flat image has no rise and no fall: every profile answers 3 and n - 3.
TYPED_TEST(CropKernel, FlatImageGivesThreeAndNMinusThree) {
    const CropBounds b = Crop(std::vector<TypeParam>(20 * 30, TypeParam(9)), 20, 30);
    EXPECT_EQ(b.firstRow, 3u);
    EXPECT_EQ(b.lastRow, 17u);
    EXPECT_EQ(b.firstColumn, 3u);
    EXPECT_EQ(b.lastColumn, 27u);
}

// Profiles under 8 values have no border to search: the whole extent.
TYPED_TEST(CropKernel, NarrowImagesHaveNoBorder) {
    std::mt19937 random(5);
    for (const auto& [h, w] : std::vector<std::pair<int, int>>{{7, 7}, {7, 30}, {30, 7}, {1, 1}, {2, 9}}) {
        std::vector<TypeParam> v(size_t(h * w));
        for (auto& x : v) x = TypeParam(random() % 200);
        const CropBounds b = Crop(v, h, w);
        if (w < 8) {
            EXPECT_EQ(b.firstColumn, 0u) << h << "x" << w;
            EXPECT_EQ(b.lastColumn, uint32_t(w - 1)) << h << "x" << w;
        }
        if (h < 8) {
            EXPECT_EQ(b.firstRow, 0u) << h << "x" << w;
            EXPECT_EQ(b.lastRow, uint32_t(h - 1)) << h << "x" << w;
        }
    }
}

// Columns are intersected over the two halves, rows united: a square only in the upper half moves
// the column bounds of that half, which win against the flat lower half's 3 and n - 3 only inward.
TEST(CropKernelHalves, ColumnsIntersectRowsUnite) {
    const int h = 60, w = 60;
    std::vector<uint8_t> v(size_t(h * w), 0);
    for (int i = 5; i < 25; ++i)  // upper half, columns 20..39
        for (int j = 20; j < 40; ++j) v[size_t(i * w + j)] = 100;
    for (int i = 35; i < 55; ++i)  // lower half, columns 10..49
        for (int j = 10; j < 50; ++j) v[size_t(i * w + j)] = 100;
    const CropBounds b = Crop(v, h, w);
    EXPECT_EQ(b.firstColumn, 21u);  // the narrower square
    EXPECT_EQ(b.lastColumn, 38u);
    EXPECT_EQ(b.firstRow, 6u);  // the union of the row extents
    EXPECT_EQ(b.lastRow, 53u);
}

TEST(SmoothedProfileSlope, MeanThenForwardDifference) {
    const double p[] = {0, 3, 6, 12, 3};
    double s[5];
    SmoothedProfileSlope(p, s, 5);
    // Means (k = 1..3): 3, 7, 7; with the repeated ends: 3, 3, 7, 7, 7. Differences: 0, 4, 0, 0, 0.
    const double expected[] = {0, 4, 0, 0, 0};
    for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(s[k], expected[k]) << k;
}

TEST(FirstRisePeak, IndexAfterTheFirstMaximumAboveTheThreshold) {
    struct Case {
        std::vector<double> v;
        double m, t;
        int expected;
    } cases[] = {
        {{0, 0, 5, 9, 9, 2, 10, 1}, 10, 0, 5},  // above 2 from index 2, first fall after index 4
        {{0, 1, 2, 3, 4}, 4, 0, 0},             // rises to the end: nothing found
        {{0, 0, 0, 0}, 0, 0, 0},                // nothing above the threshold
        {{9, 1, 1}, 9, 0, 1},                   // the scan starts at index 1 at least
        {{0, 3, 2, 8, 1}, 10, 5, 2},            // threshold (10 - 5) / 5 = 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstRisePeak(c.m, c.v.data(), c.t, int(c.v.size())), c.expected);
}

TEST(RowCentralDifference, InnerDifferencesAndHalvedEnds) {
    const uint8_t v[] = {10, 0, 30, 30, 5};  // unsigned: negative differences must survive
    double q[5];
    RowCentralDifference(v, q, 5);
    const double expected[] = {10, 20, 30, -25, -12.5};
    for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(q[k], expected[k]) << k;
}

TEST(CropMedianWindow, QuarterWidthMadeOdd) {
    const std::pair<int, int> cases[] = {{40, 11}, {44, 11}, {8, 3}, {12, 3}, {15, 3}, {16, 5}, {23, 5}, {7, 1}};
    for (const auto& [w, n] : cases) EXPECT_EQ(CropMedianWindow(w), n) << w;
}

// Rows of a crop refinement: 12 rows of 20, dark border, bright block.
std::vector<double> RefineImage() {
    std::vector<double> v(12 * 20, 10.0);
    for (int i = 2; i < 10; ++i)
        for (int j = 4; j < 16; ++j) v[size_t(i * 20 + j)] = 200.0;
    return v;
}

TEST(CropMaskRefine, MiddleRowNotBrighterThanBorderGivesNoRuns) {
    const std::vector<double> v(12 * 20, 10.0);
    std::vector<CropRun> runs{{1, 2, 3}};
    EXPECT_EQ(CropMaskRefine(v.data(), 12, 20, 10.0, 0.5, 4, 15, 2, 9, runs), 0);
    EXPECT_EQ(runs, (std::vector<CropRun>{{1, 2, 3}}));  // untouched
}

TEST(CropMaskRefine, BrightEndsGiveTheWholeSegment) {
    const std::vector<double> v = RefineImage();
    std::vector<CropRun> runs{{7, 7, 7}};
    // L = 4 and R = 15 are both bright in rows 2..9; row B = 9 itself is not refined.
    EXPECT_EQ(CropMaskRefine(v.data(), 12, 20, 10.0, 1.0, 4, 15, 2, 9, runs), 0);
    std::vector<CropRun> expected;
    for (int r = 2; r < 9; ++r) expected.push_back({r, 4, 15});
    EXPECT_EQ(runs, expected);
}

TEST(CropMaskRefine, RowWithoutEdgesGivesNoRun) {
    // Bright everywhere but at column R: the left search finds its pixel at once (start 0) and the
    // right search ends before R with a flat gradient (end c - 1).
    std::vector<double> v(5 * 20, 200.0);
    for (int i = 0; i < 5; ++i) v[size_t(i * 20 + 15)] = 0.0;
    std::vector<CropRun> runs;
    EXPECT_EQ(CropMaskRefine(v.data(), 5, 20, 10.0, 1.0, 4, 15, 0, 4, runs), 0);
    EXPECT_TRUE(runs.empty());
}

TEST(FitRectangleToRuns, SingleRunIsItsOwnRectangle) {
    int a = 0, b = 0, top = 0, bottom = 0;
    EXPECT_TRUE(FitRectangleToRuns({{6, 3, 17}}, a, b, top, bottom));
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 17);
    EXPECT_EQ(top, 6);
    EXPECT_EQ(bottom, 6);
    EXPECT_FALSE(FitRectangleToRuns({}, a, b, top, bottom));
    EXPECT_FALSE(FitRectangleToRuns({{1, 9, 5}}, a, b, top, bottom));  // inverted reference
}

TEST(FitRectangleToRuns, WalksNarrowAndStop) {
    // Four runs: sorted by width the reference is position 3 (the widest). Walking up from it, each
    // overlap must stay wider than 0.98 of the reference width.
    int a = 0, b = 0, top = 0, bottom = 0;
    const std::vector<CropRun> runs{{0, 0, 100}, {1, 1, 100}, {2, 0, 101}, {3, 50, 60}};
    EXPECT_TRUE(FitRectangleToRuns(runs, a, b, top, bottom));
    // Reference row 2 [0, 101), e = 98. Up: row 1 -> [1, 100) width 99 > 98, accepted; row 0 is the
    // first run: top 0. Down: row 3 overlaps 10, the walk stops; bottom row 2 is not the last, so
    // the sweep below looks at row 3 (width 10, not wider than e): bottom = the last run's row.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 100);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 3);
}

TEST(FitRectangleToRuns, EqualWidthsTakeTheEarlierRowAsReference) {
    // All widths equal: sorted stably, position 3 is the fourth run in row order (row 13).
    const std::vector<CropRun> runs{{10, 0, 10}, {11, 5, 15}, {12, 20, 30}, {13, 40, 50}, {14, 60, 70}};
    int a = 0, b = 0, top = 0, bottom = 0;
    EXPECT_TRUE(FitRectangleToRuns(runs, a, b, top, bottom));
    // Reference [40, 50), e = 9. Up: row 12 does not overlap, the walk stops and the sweep above
    // takes row 10's end (10) as b, top row 10. Down: row 14 does not overlap; the sweep below takes
    // its first column 60 as a, bottom row 14.
    EXPECT_EQ(a, 60);
    EXPECT_EQ(b, 10);
    EXPECT_EQ(top, 10);
    EXPECT_EQ(bottom, 14);
}

// The turn and its undoing: source rows [T, B) are turned columns [h - B, h - T), and turned rows
// [a, b) are source columns [a, b) — painted in the turned geometry and turned back they land on the
// source rectangle.
TEST(RotateMaskBack90, UndoesTheQuarterTurnAndMapsBounds) {
    const int h = 6, w = 9;
    std::mt19937 random(3);
    std::vector<uint8_t> mask(size_t(h * w)), turned(mask.size()), back(mask.size());
    for (auto& x : mask) x = uint8_t(random() & 1);
    RotateRight90Kernel(mask.data(), h, w, turned.data());
    RotateMaskBack90(turned.data(), w, h, back.data());
    EXPECT_EQ(back, mask);

    // Rows 1..3 (T = 1, B = 4) and columns 2..6 of the source: in the turned geometry rows 2..6 over
    // columns [h - B, h - T) = [2, 5).
    std::vector<uint8_t> painted(size_t(h * w), 0), expected(size_t(h * w), 0);
    for (int i = 2; i <= 6; ++i)
        for (int j = h - 4; j < h - 1; ++j) painted[size_t(i * h + j)] = 1;
    for (int i = 1; i < 4; ++i)
        for (int j = 2; j <= 6; ++j) expected[size_t(i * w + j)] = 1;
    RotateMaskBack90(painted.data(), w, h, back.data());
    EXPECT_EQ(back, expected);
}

// The crop mask from a median image: a source 100 wide cannot have more runs than N / 100, so the
// mask is the rectangle, both bounds inclusive.
TEST(CropMaskFromMedian, WideSourceGivesTheRectangle) {
    const int h = 100, w = 100;
    const std::vector<uint8_t> v = Frame<uint8_t>(h, w, 10, 89, 200);
    const CropBounds b{11, 88, 12, 87};
    std::vector<uint8_t> mask(size_t(h * w), 9);
    EXPECT_EQ(CropMaskFromMedian(v.data(), h, w, b, mask.data()), 0);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            ASSERT_EQ(mask[size_t(i * w + j)], (i >= 11 && i <= 88 && j >= 12 && j <= 87) ? 1 : 0) << i << "," << j;
}

}  // namespace
