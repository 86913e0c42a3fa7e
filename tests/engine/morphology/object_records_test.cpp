// Object records of a labelled binary image: the measured sums and boundaries, the ellipse of each
// object, the selections by measure and the object statistics, checked against values computed by
// hand on drawn fixtures.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/morphology/object_measures.h"
#include "engine/morphology/object_shape.h"
#include "tests/support/binary_rows.h"

using namespace OZOengine;
using ozotest::BinaryFromRows;

namespace {

// Splits the bytes into strings of width digits, so a wrong result prints as a drawing. The byte
// count must be a multiple of width, since the inner loop reads a full row without a bounds check,
// and width must be above 0 or the outer loop would not advance.
std::vector<std::string> RowsOfBytes(const std::vector<uint8_t>& bytes, int width) {
    std::vector<std::string> rows;
    for (size_t i = 0; i < bytes.size(); i += size_t(width)) {
        std::string row;
        for (int x = 0; x < width; ++x) row += char('0' + bytes[i + size_t(x)]);
        rows.push_back(row);
    }
    return rows;
}

// Objects of areas 1, 3 and 5, numbered in that order, all touching the frame.
const std::vector<std::string> kThreeObjects = {"1011100", "0000000", "1111100"};

// The drawing must hold exactly one object, with pixels that touch at a corner counted as joined.
// The checks are EXPECT because ASSERT can't be used in a function that returns a value. The
// record is returned by value since the image dies with this call.
ObjectRecord RecordOf(const std::vector<std::string>& rows) {
    auto image = BinaryFromRows(rows);
    EXPECT_EQ(image->LabelObjects(0), 1u);
    EXPECT_EQ(image->MeasureObjects(), 0);
    return image->cache.objects.at(0);
}

}  // namespace

// The square covers x and y 0..1, so only its pixel (1, 1) adds to sumXY. The bar stands at x = 4,
// y = 1 and 2: sumX 4 + 4 = 8, sumYSquared 1 + 4 = 5, sumXY 4 + 8 = 12.
TEST(MeasureObjects, SumsBoxesAndBoundariesByHand) {
    auto image = BinaryFromRows({"11000", "11001", "00001"});
    ASSERT_EQ(image->MeasureObjects(), 0);  // never labelled: labels 8-connected first
    EXPECT_EQ(image->cache.labelConnectivity, 8);
    ASSERT_EQ(image->cache.objects.size(), 2u);
    const ObjectRecord& square = image->cache.objects[0];
    EXPECT_EQ(square.area, 4);
    // Three pixels lie on the frame; (1, 1) does not, but has background to its right, so it
    // counts too.
    EXPECT_EQ(square.boundary, 4);
    EXPECT_EQ(square.sumX, 2);
    EXPECT_EQ(square.sumY, 2);
    EXPECT_EQ(square.sumXSquared, 2);
    EXPECT_EQ(square.sumYSquared, 2);
    EXPECT_EQ(square.sumXY, 1);
    EXPECT_EQ((std::vector<int>{square.minX, square.maxX, square.minY, square.maxY}), (std::vector<int>{0, 1, 0, 1}));
    const ObjectRecord& bar = image->cache.objects[1];
    EXPECT_EQ(bar.area, 2);
    EXPECT_EQ(bar.boundary, 2);
    EXPECT_EQ(bar.sumX, 8);
    EXPECT_EQ(bar.sumY, 3);
    EXPECT_EQ(bar.sumXSquared, 32);
    EXPECT_EQ(bar.sumYSquared, 5);
    EXPECT_EQ(bar.sumXY, 12);
    EXPECT_EQ((std::vector<int>{bar.minX, bar.maxX, bar.minY, bar.maxY}), (std::vector<int>{4, 4, 1, 2}));
    // Measuring gathers sums only; the ellipse waits for ComputeObjectShape.
    EXPECT_FALSE(bar.shapeDone);
    EXPECT_EQ(image->store->PinCount(), 0);
}

TEST(MeasureObjects, BoundaryPixels) {
    struct Case {
        std::vector<std::string> rows;
        double boundary;
    };
    // A boundary is the area less the pixels with no background among their eight neighbours and
    // not on the frame. The full 5 x 5 square keeps 3 x 3 inside, so 25 - 9 = 16; the block 5 wide
    // and 4 high keeps 3 x 2 inside, so 20 - 6 = 14.
    const Case cases[] = {
        {{"00000", "01110", "01110", "01110", "00000"}, 8},  // the middle pixel is inside
        {{"11111", "11111", "11111", "11111", "11111"}, 16},  // the frame counts whatever its neighbours
        {{"0000", "0110", "0000"}, 2},
        {{"1"}, 1},
        {{"0000000", "0111110", "0111110", "0111110", "0111110", "0000000"}, 14},
    };
    for (const Case& c : cases) EXPECT_EQ(RecordOf(c.rows).boundary, c.boundary) << c.rows[0];
}

TEST(MeasureObjects, MeasuresOnceForTheCurrentLabels) {
    auto image = BinaryFromRows(kThreeObjects);
    ASSERT_EQ(image->MeasureObjects(), 0);
    image->cache.objects[0].area = 42;  // a second call keeps the records
    ASSERT_EQ(image->MeasureObjects(), 0);
    EXPECT_EQ(image->cache.objects[0].area, 42);
    image->ClearObjectRecords();
    EXPECT_TRUE(image->cache.objects.empty());
    ASSERT_EQ(image->MeasureObjects(), 0);
    EXPECT_EQ(image->cache.objects[0].area, 1);
    // Having no objects is a success with an empty list, for the shapes as well.
    auto empty = BinaryFromRows({"00", "00"});
    EXPECT_EQ(empty->MeasureObjects(), 0);
    EXPECT_TRUE(empty->cache.objects.empty());
    EXPECT_EQ(empty->ComputeObjectShapes(), 0);
}

TEST(ComputeObjectShape, AxesOfDrawnObjects) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        double semiMajor, semiMinor;
    };
    // Each semi-axis is 2 * sqrt(eigenvalue / area), with eigenvalues of the centred sums, not yet
    // divided by the area. Diagonal: all three sums are 10, giving 20 and 0, so 2 * sqrt(20 / 5) =
    // 4. Rectangle: 2 * (2.25 + 0.25 + 0.25 + 2.25) = 10 along x and 8 * 0.25 = 2 along y.
    const Case cases[] = {
        {"single pixel", {"010"}, 0, 0},
        {"horizontal line of 5", {"11111"}, 2 * std::sqrt(2.0), 0},  // x variance 10 / 5
        {"vertical line of 5", {"1", "1", "1", "1", "1"}, 2 * std::sqrt(2.0), 0},
        {"diagonal line of 5", {"10000", "01000", "00100", "00010", "00001"}, 4, 0},  // eigenvalues 20 and 0
        {"2 x 2 square", {"11", "11"}, 1, 1},
        {"2 x 4 rectangle", {"1111", "1111"}, 2 * std::sqrt(10.0 / 8), 1},  // eigenvalues 10 and 2
    };
    for (const Case& c : cases) {
        ObjectRecord r = RecordOf(c.rows);
        ComputeObjectShape(r);
        EXPECT_TRUE(r.shapeDone) << c.what;
        EXPECT_NEAR(r.semiMajorAxis, c.semiMajor, 1e-5) << c.what;
        EXPECT_NEAR(r.semiMinorAxis, c.semiMinor, 1e-5) << c.what;
        EXPECT_FALSE(std::isnan(r.semiMinorAxis)) << c.what;
    }
    // The major axis of the rectangle lies along x: eigenvector column 1 is (row 0, column 1).
    ObjectRecord rectangle = RecordOf({"1111", "1111"});
    ComputeObjectShape(rectangle);
    // An eigenvector may point either way along its axis, hence the absolute value. Indices start
    // at 1, with 1 for y and 2 for x.
    EXPECT_NEAR(std::fabs(rectangle.eigenvectors[2][1]), 1.0f, 1e-6);
    EXPECT_NEAR(rectangle.eigenvectors[1][1], 0.0f, 1e-6);
    EXPECT_EQ(rectangle.moments[1][1], 2.0f);  // y variance sum
    EXPECT_EQ(rectangle.moments[2][2], 10.0f);
    EXPECT_EQ(rectangle.moments[1][2], 0.0f);
}

// Points on one straight line have a zero second eigenvalue, which single-precision rotations can
// leave slightly negative; the minor axis is then 0, not a square root of a negative number.
TEST(ComputeObjectShape, CollinearPointsHaveNoMinorAxis) {
    // Filled by hand, as the shape needs only the area and the sums. These stay exact in double,
    // but the centred y sum, 25 * 278 * (278 * 278 - 1) / 12 = 44759737.5, needs more bits than a
    // float has.
    ObjectRecord r;
    for (int i = 0; i < 278; ++i) {
        const double x = i, y = 5.0 * i;
        r.area += 1;
        r.sumX += x;
        r.sumY += y;
        r.sumXSquared += x * x;
        r.sumYSquared += y * y;
        r.sumXY += x * y;
    }
    ComputeObjectShape(r);
    EXPECT_EQ(r.semiMinorAxis, 0.0);
    double ratio = 0;
    ASSERT_TRUE(ObjectMeasure(r, 8, ratio));
    // With a minor axis of exactly 0 the ratio is the major axis over itself.
    EXPECT_EQ(ratio, 1.0);
}

TEST(ComputeObjectShape, OnceAndNotForAnEmptyRecord) {
    // With an area of 0 there is nothing to divide by, so the record stays unflagged.
    ObjectRecord empty;
    ComputeObjectShape(empty);
    EXPECT_FALSE(empty.shapeDone);
    EXPECT_EQ(empty.semiMajorAxis, 0);
    ObjectRecord line = RecordOf({"11111"});
    ComputeObjectShape(line);
    // A value no computation would give: if it survives, the second call stopped at shapeDone.
    line.semiMajorAxis = 99;
    ComputeObjectShape(line);
    EXPECT_EQ(line.semiMajorAxis, 99);
}

TEST(ObjectMeasure, KindsOfOneRecord) {
    ObjectRecord r = RecordOf({"0000", "0111", "0111"});  // 2 x 3 block at columns 1..3, rows 1..2
    struct Case { int kind; double value; };
    const double semiMajor = 2 * std::sqrt((4.0) / 6);  // x variance sum 4 (2 per row)
    const double semiMinor = 2 * std::sqrt(1.5 / 6);   // y variance sum 1.5
    // The centroid is 12 / 6 = 2 and 9 / 6 = 1.5. The diagonal takes max - min without adding 1,
    // so sqrt(2 * 2 + 1 * 1). Kinds 6 and 7 are full axes, twice the semi-axes; kind 8 is about
    // (1.633 - 1) / (1.633 + 1) = 0.24.
    const Case cases[] = {
        {1, 6}, {2, 6}, {3, 2}, {4, 1.5}, {5, std::sqrt(5.0)},
        {6, 2 * semiMajor}, {7, 2 * semiMinor}, {8, (semiMajor - semiMinor) / (semiMajor + semiMinor)},
    };
    // No shape was computed beforehand, so kinds 6 to 8 must get it on their own.
    for (const Case& c : cases) {
        double value = -1;
        ASSERT_TRUE(ObjectMeasure(r, c.kind, value)) << c.kind;
        EXPECT_NEAR(value, c.value, 1e-6) << c.kind;
    }
    // A kind outside 1..8 returns false and leaves the caller's value alone.
    for (int kind : {0, 9, -1}) {
        double value = 123;
        EXPECT_FALSE(ObjectMeasure(r, kind, value)) << kind;
        EXPECT_EQ(value, 123) << kind;
    }
    ObjectRecord empty;
    // An empty record still returns true, with the largest finite double in place of a division by
    // zero.
    for (int kind : {3, 4, 8}) {
        double value = 0;
        ASSERT_TRUE(ObjectMeasure(empty, kind, value));
        EXPECT_EQ(value, 1.7976931348623157e308) << kind;
    }
    double ratio = 0;
    ObjectRecord pixel = RecordOf({"1"});
    ASSERT_TRUE(ObjectMeasure(pixel, 8, ratio));
    // Both axes of a pixel are 0, so the ratio is 0 / 0. The call still succeeds, and callers must
    // expect a NaN.
    EXPECT_TRUE(std::isnan(ratio));
}

TEST(SelectObjects, ByMeasureAboveAndBelow) {
    struct Case {
        int kind;
        double value;
        bool above;
        std::vector<std::string> selected;
    };
    // Both comparisons are strict: the object of area 3 is selected neither above 3 nor below 3. A
    // NaN compares false either way, so the single pixel is missing from both kind 8 cases.
    const Case cases[] = {
        {1, 3, true, {"0000000", "0000000", "1111100"}},
        {1, 3, false, {"1000000", "0000000", "0000000"}},
        {1, 2.5, true, {"0011100", "0000000", "1111100"}},
        {2, 1, true, {"0011100", "0000000", "1111100"}},
        {3, 2.5, true, {"0011100", "0000000", "0000000"}},  // centroid x 0, 3, 2
        {4, 1, true, {"0000000", "0000000", "1111100"}},    // centroid y 0, 0, 2
        {5, 3, true, {"0000000", "0000000", "1111100"}},    // diagonals 0, 2, 4
        {6, 4, true, {"0000000", "0000000", "1111100"}},    // major axes 0, 3.27, 5.66
        {7, -1, true, {"1011100", "0000000", "1111100"}},   // minor axes all 0
        {8, 0.5, true, {"0011100", "0000000", "1111100"}},  // lines 1; the single pixel is no number
        {8, 2, false, {"0011100", "0000000", "1111100"}},
        {0, 0, true, {"0000000", "0000000", "0000000"}},    // unknown kinds select nothing
        {9, 0, false, {"0000000", "0000000", "0000000"}},
    };
    for (const Case& c : cases) {
        auto image = BinaryFromRows(kThreeObjects);
        ASSERT_EQ(image->LabelObjects(0), 3u);  // labelled but not measured yet
        // The expected rows hold only 0 and 1, so a 7 left over would reveal a pixel that was not
        // written. Unknown kinds must clear the output too, and still return 0.
        std::vector<uint8_t> output(21, 7);
        const int status = c.above ? image->SelectObjectsAbove(output.data(), c.value, c.kind)
                                   : image->SelectObjectsBelow(output.data(), c.value, c.kind);
        EXPECT_EQ(status, 0) << c.kind << " " << c.value;
        EXPECT_EQ(RowsOfBytes(output, 7), c.selected) << c.kind << " " << c.value << (c.above ? " above" : " below");
        EXPECT_EQ(image->store->PinCount(), 0);
    }
}

// Unlike MeasureObjects, the selections do not label on demand: they return the status before
// touching the output, and the object count stays unset.
TEST(SelectObjects, WithoutLabelsNothingIsWritten) {
    auto image = BinaryFromRows(kThreeObjects);
    std::vector<uint8_t> output(21, 7);
    EXPECT_EQ(image->SelectObjectsAbove(output.data(), 0, 1), ST_NO_LABELS);
    EXPECT_EQ(image->SelectObjectsBelow(output.data(), 0, 1), ST_NO_LABELS);
    EXPECT_EQ(output, std::vector<uint8_t>(21, 7));
    EXPECT_EQ(image->cache.objectCount, NOT_COUNTED);
}

TEST(ObjectStatistics, CountsMeansAndAreas) {
    auto image = BinaryFromRows(kThreeObjects);
    // The image was never labelled, so this call has to do it.
    EXPECT_EQ(image->GetObjectCount(0), 3);
    EXPECT_EQ(image->GetMeanObjectArea(0), 3.0);
    EXPECT_EQ(image->GetMeanObjectDiagonal(0), 2.0);  // (0 + 2 + 4) / 3
    EXPECT_EQ(image->GetMaxObjectArea(0), 5u);
    struct Case { int label; uint32_t area; };
    // Labels count from 1, so label 2 is the object of area 3. Background, negative labels and
    // those past the count give 0, however large.
    for (Case c : {Case{-1, 0}, Case{0, 0}, Case{1, 1}, Case{2, 3}, Case{3, 5}, Case{4, 0}, Case{1 << 30, 0}})
        EXPECT_EQ(image->GetObjectArea(c.label), c.area) << c.label;

    auto empty = BinaryFromRows({"000", "000"});
    EXPECT_EQ(empty->GetObjectCount(0), 0);
    // Without objects the means are 0, not 0 / 0.
    EXPECT_EQ(empty->GetMeanObjectArea(0), 0.0);
    EXPECT_EQ(empty->GetMeanObjectDiagonal(0), 0.0);
    EXPECT_EQ(empty->GetMaxObjectArea(0), 0u);
    EXPECT_EQ(empty->GetObjectArea(1), 0u);
}

// The two pixels meet only at a corner. Labelled with 1 they are two objects; the later calls pass
// 0, which would join them into one of area 2, but must keep the labels already there.
TEST(ObjectStatistics, KeepTheConnectivityOfTheLabellingMade) {
    auto image = BinaryFromRows({"10", "01"});
    ASSERT_EQ(image->LabelObjects(1), 2u);
    EXPECT_EQ(image->GetObjectCount(0), 2);
    EXPECT_EQ(image->GetMeanObjectArea(0), 1.0);
}

TEST(ComputeObjectShapes, FillsEveryRecord) {
    auto image = BinaryFromRows(kThreeObjects);
    ASSERT_EQ(image->MeasureObjects(), 0);
    EXPECT_EQ(image->ComputeObjectShapes(), 0);
    for (const ObjectRecord& r : image->cache.objects) EXPECT_TRUE(r.shapeDone);
    EXPECT_NEAR(image->cache.objects[2].semiMajorAxis, 2 * std::sqrt(2.0), 1e-6);
}

TEST(GetEmptyBlobRecord, TheMeasuredRecordOnceLabelled) {
    auto image = BinaryFromRows(kThreeObjects);
    EXPECT_EQ(image->GetEmptyBlobRecord(0).area, 0);  // not labelled: an empty record, and no labelling
    EXPECT_EQ(image->cache.objectCount, NOT_COUNTED);
    ASSERT_EQ(image->LabelObjects(0), 3u);
    // The index counts from 0, unlike the label of GetObjectArea, so 2 is the third object: its x
    // run 0..4 and sum to 10.
    const ObjectRecord r = image->GetEmptyBlobRecord(2);
    EXPECT_EQ(r.area, 5);
    EXPECT_EQ(r.sumX, 10);
    EXPECT_EQ(r.minY, 2);
    // An index outside the list gives a fresh record, whose box is inside out: minima at the
    // largest int and maxima at the smallest, so that the first pixel measured replaces both.
    const ObjectRecord outside = image->GetEmptyBlobRecord(3);
    EXPECT_EQ(outside.area, 0);
    EXPECT_EQ(outside.minX, 2147483647);
    EXPECT_EQ(image->GetEmptyBlobRecord(-1).maxY, -2147483647 - 1);
}
