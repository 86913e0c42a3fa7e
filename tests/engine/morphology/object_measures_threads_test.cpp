// Object records measured run by run in parallel bands against a pixel-by-pixel raster pass kept
// here, on labelled random and smooth masks, 4- and 8-connected, at several widths, band counts and
// threads; the records must be bit-identical.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/morphology/object_measures.h"
#include "engine/statistics/label_components.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// The measures as they were taken before the bands: pixel by pixel in raster order, each pixel
// tested against its eight neighbours, the frame always boundary.
std::vector<ObjectRecord> Reference(const std::vector<uint32_t>& labels, int rows, int columns, uint32_t count) {
    std::vector<ObjectRecord> records(count);
    const int64_t stride = columns;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const uint32_t* at = labels.data() + y * stride + x;
            if (*at == 0 || *at > count) continue;
            ObjectRecord& r = records[*at - 1];
            const double dx = x, dy = y;
            r.area += 1.0;
            r.minX = std::min(r.minX, x);
            r.maxX = std::max(r.maxX, x);
            r.minY = std::min(r.minY, y);
            r.maxY = std::max(r.maxY, y);
            r.sumX += dx;
            r.sumY += dy;
            r.sumXSquared += dx * dx;
            r.sumYSquared += dy * dy;
            r.sumXY += dx * dy;
            bool edge = y == 0 || y == rows - 1 || x == 0 || x == columns - 1;
            for (int64_t offset : {-stride - 1, -stride, -stride + 1, int64_t(1), stride + 1, stride, stride - 1,
                                   int64_t(-1)})
                if (!edge && at[offset] == 0) edge = true;
            if (edge) r.boundary += 1.0;
        }
    return records;
}

// density > 0: random at that density; 0: uniform noise box-blurred and cut at 0.5 (large blobs).
std::vector<uint8_t> Mask(int rows, int columns, double density, uint64_t seed) {
    std::mt19937_64 random(seed);
    const size_t n = size_t(rows) * size_t(columns);
    std::vector<uint8_t> mask(n);
    if (density > 0) {
        std::bernoulli_distribution pick(density);
        for (uint8_t& m : mask) m = pick(random) ? 1 : 0;
        return mask;
    }
    std::uniform_real_distribution<float> uniform(0.f, 1.f);
    std::vector<float> a(n), b(n);
    for (float& v : a) v = uniform(random);
    constexpr int r = 3;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            float s = 0;
            for (int k = std::max(0, x - r); k <= std::min(columns - 1, x + r); ++k) s += a[size_t(y) * columns + k];
            b[size_t(y) * columns + x] = s / float(2 * r + 1);
        }
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            float s = 0;
            for (int k = std::max(0, y - r); k <= std::min(rows - 1, y + r); ++k) s += b[size_t(k) * columns + x];
            mask[size_t(y) * columns + x] = s / float(2 * r + 1) > 0.5f ? 1 : 0;
        }
    return mask;
}

void ExpectSameRecords(const std::vector<ObjectRecord>& expected, const std::vector<ObjectRecord>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        const ObjectRecord& e = expected[k];
        const ObjectRecord& a = actual[k];
        SCOPED_TRACE("object " + std::to_string(k + 1));
        ASSERT_EQ(e.area, a.area);
        ASSERT_EQ(e.boundary, a.boundary);
        ASSERT_EQ(e.sumX, a.sumX);
        ASSERT_EQ(e.sumY, a.sumY);
        ASSERT_EQ(e.sumXSquared, a.sumXSquared);
        ASSERT_EQ(e.sumYSquared, a.sumYSquared);
        ASSERT_EQ(e.sumXY, a.sumXY);
        ASSERT_EQ(e.minX, a.minX);
        ASSERT_EQ(e.maxX, a.maxX);
        ASSERT_EQ(e.minY, a.minY);
        ASSERT_EQ(e.maxY, a.maxY);
    }
}

std::vector<ObjectRecord> InBands(const std::vector<uint32_t>& labels, int rows, int columns, uint32_t count,
                                  int bands) {
    std::vector<ObjectRecord> records(count);
    MeasureObjectRecordsInBands(labels.data(), rows, columns, records.data(), count, bands);
    return records;
}

}  // namespace

TEST(MeasureObjectsInBands, EqualThePixelPassOnLabelledMasks) {
    struct Case {
        int rows, columns;
        double density;
    };
    // Widths around a word of row bits and one past a long row, each sparse, busy and smooth; a
    // single row and a single column.
    std::vector<Case> cases = {{1, 65, 0.5}, {5, 1, 0.5}, {67, 64, 0}};
    for (int columns : {63, 64, 65, 4097})
        for (double density : {0.05, 0.5, 0.0}) cases.push_back({columns > 100 ? 33 : 70, columns, density});
    uint64_t seed = 1;
    for (const Case& c : cases) {
        const std::vector<uint8_t> mask = Mask(c.rows, c.columns, c.density, seed++);
        for (int connectivity : {1, 0}) {
            SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.columns << " density " << c.density
                                              << " connectivity " << connectivity);
            std::vector<uint32_t> labels(mask.size());
            const uint32_t count = LabelComponents(mask.data(), c.rows, c.columns, labels.data(), connectivity);
            const std::vector<ObjectRecord> expected = Reference(labels, c.rows, c.columns, count);
            std::vector<ObjectRecord> byPixels(count);
            MeasureObjectRecordsByPixels(labels.data(), c.rows, c.columns, byPixels.data(), count);
            ExpectSameRecords(expected, byPixels);
            // One-row bands put a seam under every row; 7 cuts objects at uneven places.
            for (int bands : {1, 2, 7, 8, c.rows}) {
                for (int threads : {1, 2, 8}) {
                    SCOPED_TRACE(::testing::Message() << bands << " bands, " << threads << " threads");
                    ozo::ScopedThreadLimit limit(threads);
                    ExpectSameRecords(expected, InBands(labels, c.rows, c.columns, count, bands));
                }
            }
            for (int threads : {1, 2, 8}) {
                ozo::ScopedThreadLimit limit(threads);
                ObjectRecords records = MeasureNewObjectRecords(labels.data(), c.rows, c.columns, count);
                ExpectSameRecords(expected, std::vector<ObjectRecord>(records.begin(), records.end()));
                // New records are set up by the measuring itself, also those of objects not in the
                // plane.
                std::vector<ObjectRecord> withAbsent = expected;
                withAbsent.resize(expected.size() + 3);
                ObjectRecords fresh = MeasureNewObjectRecords(labels.data(), c.rows, c.columns, count + 3);
                ExpectSameRecords(withAbsent, std::vector<ObjectRecord>(fresh.begin(), fresh.end()));
            }
        }
    }
}

TEST(MeasureObjectsInBands, ObjectsAcrossSeams) {
    // A U whose arms join only in the last row, a bar down through every seam, a ring around a hole
    // and a pixel that touches the ring only at a corner.
    const std::vector<std::string> drawn = {
        "100010011101", "100010010101", "100010011101", "100010000001", "100010000001",
        "100010011100", "100010010100", "111110011100", "000000000011",
    };
    const int rows = int(drawn.size()), columns = int(drawn[0].size());
    std::vector<uint8_t> mask;
    for (const std::string& row : drawn)
        for (char c : row) mask.push_back(c == '1');
    for (int connectivity : {1, 0}) {
        std::vector<uint32_t> labels(mask.size());
        const uint32_t count = LabelComponents(mask.data(), rows, columns, labels.data(), connectivity);
        const std::vector<ObjectRecord> expected = Reference(labels, rows, columns, count);
        for (int bands = 1; bands <= rows; ++bands) {
            SCOPED_TRACE(::testing::Message() << "connectivity " << connectivity << ", " << bands << " bands");
            ozo::ScopedThreadLimit limit(8);
            ExpectSameRecords(expected, InBands(labels, rows, columns, count, bands));
        }
    }
}

TEST(MeasureObjectsInBands, PlanesNotNumberedInRasterOrder) {
    // Labels in any order, neighbours of different labels within a run, objects in pieces and labels
    // above the count (skipped) must all give the pixel pass's records.
    const int rows = 50, columns = 130;
    std::mt19937_64 random(99);
    std::uniform_int_distribution<uint32_t> pick(0, 12);
    std::vector<uint32_t> labels(size_t(rows) * columns);
    for (uint32_t& l : labels) l = pick(random);
    // Long runs of one label too, across word edges.
    std::fill(labels.begin() + 3 * columns + 10, labels.begin() + 3 * columns + 120, 4u);
    std::fill(labels.begin() + 40 * columns + 60, labels.begin() + 41 * columns + 70, 11u);
    const uint32_t count = 10;
    const std::vector<ObjectRecord> expected = Reference(labels, rows, columns, count);
    for (int bands : {1, 3, rows}) {
        ozo::ScopedThreadLimit limit(bands == 1 ? 1 : 8);
        ExpectSameRecords(expected, InBands(labels, rows, columns, count, bands));
    }
}

TEST(MeasureObjectsInBands, SumsPastTwoToThe53KeepTheRasterRounding) {
    // One object filling two rows so long that its sum of x^2 passes 2^53: the raster order rounds
    // partial sums, so a sum gathered otherwise would differ in its last bits.
    const int rows = 2, columns = 320000;
    std::vector<uint32_t> labels(size_t(rows) * columns, 1);
    const std::vector<ObjectRecord> expected = Reference(labels, rows, columns, 1);
    const int64_t c = columns;
    const double exact = double(rows * ((c - 1) * c / 2 * (2 * c - 1) / 3));
    ASSERT_GT(exact, 9007199254740992.0);
    ASSERT_NE(expected[0].sumXSquared, exact);  // the fixture shows the rounding
    for (int bands : {1, 2}) {
        ozo::ScopedThreadLimit limit(bands);
        ExpectSameRecords(expected, InBands(labels, rows, columns, 1, bands));
    }
}
