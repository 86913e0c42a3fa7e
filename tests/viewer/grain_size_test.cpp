// Grain-size counts and numbers on images whose answers follow from their geometry, the table's
// edges, line angles and the intercept count on hand-made label rows.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "tests/support/images.h"
#include "tests/viewer/grain_grid.h"
#include "viewer/grain_size.h"
#include "viewer/image_view_app.h"

namespace {

using namespace OZOengine;
using namespace OZOengine::status_codes;
using ozotest::GrainGrid;
using ozotest::MakeImage;

std::function<int()> Seeded(uint32_t seed) {
    auto generator = std::make_shared<ViewerRandom>(seed);
    return [generator] { return generator->Next(); };
}

// Planimetric numbers by the formula, from the grid's counts.
double E112Planimetric(double grains, double areaMm2) { return 3.321928 * std::log10(grains / areaMm2) - 2.954; }

TEST(GrainSize, GridsGiveTheirGrainCountsAndPlanimetricNumbers) {
    struct Case {
        GrainGrid grid;
        double metresPerPixel;
    };
    // Cut pieces of 1 pixel vanish in the erosion, of 2 pixels stay at the border; grids with and
    // without a line on the border.
    const Case cases[] = {
        {{101, 76, 10, 4}, 0.00001},
        {{64, 64, 8, 0}, 0.000002},
        {{50, 37, 6, 3}, 0.0005},
        {{33, 90, 11, 9}, 0.00003},
        {{40, 40, 7, 1}, 0.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.grid.width << "x" << c.grid.height << " period " << c.grid.period
                                        << " offset " << c.grid.offset);
        const GrainGrid::Counts expected = c.grid.Expected();
        ASSERT_GT(expected.fullyVisible, 0);
        auto image = c.grid.Image();
        GrainSizeCalculator calc(image.get(), c.metresPerPixel, Seeded(1));
        const int status = calc.Run();
        EXPECT_TRUE(status == 0 || status == ST_GRAIN_SIZE_TOO_FEW_INTERCEPTS) << status;
        const int n = expected.fullyVisible + (expected.all - expected.fullyVisible) / 2;
        EXPECT_EQ(calc.fullyVisibleGrains, expected.fullyVisible);
        EXPECT_EQ(calc.fullyVisibleArea, expected.fullyVisibleArea);
        EXPECT_EQ(calc.grainCount, n);
        const double pixelMm2 = c.metresPerPixel * c.metresPerPixel * 1e6;
        const double area = c.grid.width * pixelMm2 * c.grid.height;
        EXPECT_DOUBLE_EQ(calc.imageArea, area);
        EXPECT_NEAR(calc.planimetricE112, E112Planimetric(n, area), 1e-9);
        EXPECT_EQ(calc.planimetricAs1733, GrainSizeTable::PlanimetricG(n / area));
        EXPECT_NEAR(calc.fullyVisibleG, E112Planimetric(expected.fullyVisible, double(expected.fullyVisibleArea) * pixelMm2),
                    1e-9);
        const GrainSizeValues v = calc.Values();
        EXPECT_NEAR(v.fullyVisibleAreaMm2, double(expected.fullyVisibleArea) * pixelMm2, 1e-12 * area);
    }
}

TEST(GrainSize, HandWorkedGrid) {
    // 101 x 76, lines every 10 from 4: columns give 9 inner runs of 9 and border runs of 4 and 6;
    // rows 7 inner runs, a border run of 4 and one of 1 pixel that the erosion removes. 88 objects,
    // 63 inside, N = 63 + 25 / 2 = 75, each inner grain 7 x 7 after erosion. At 10 um a pixel is
    // 0.0001 mm2, the image 0.7676 mm2: N_A = 97.7, G(AS1733) 3.5.
    auto image = GrainGrid{101, 76, 10, 4}.Image();
    GrainSizeCalculator calc(image.get(), 0.00001, Seeded(3));
    (void)calc.Run();
    EXPECT_EQ(calc.fullyVisibleGrains, 63);
    EXPECT_EQ(calc.grainCount, 75);
    EXPECT_EQ(calc.fullyVisibleArea, 63u * 49u);
    EXPECT_NEAR(calc.imageArea, 0.7676, 1e-12);
    EXPECT_EQ(calc.planimetricAs1733, 3.5);
    EXPECT_NEAR(calc.planimetricE112, 3.321928 * std::log10(75 / 0.7676) - 2.954, 1e-12);
}

TEST(GrainSize, GrainsMeetingAtACornerAfterErosionAreTwo) {
    // Two 5 x 5 squares overlapping in 2 x 2 pixels: the erosion leaves two 3 x 3 squares that meet
    // only at a corner, which 4-connected labelling keeps apart.
    std::vector<uint8_t> pixels(14 * 14, 0);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 14; ++x) {
            const bool a = x >= 2 && x <= 6 && y >= 2 && y <= 6, b = x >= 5 && x <= 9 && y >= 5 && y <= 9;
            pixels[size_t(y * 14 + x)] = a || b;
        }
    auto image = MakeImage<uint8_t>(IMG_BINARY, 14, 14, pixels);
    GrainSizeCalculator calc(image.get(), 0.001, Seeded(1));
    (void)calc.Run();
    EXPECT_EQ(calc.fullyVisibleGrains, 2);
    EXPECT_EQ(calc.grainCount, 2);
    EXPECT_EQ(calc.fullyVisibleArea, 18u);
}

// A drawn picture, counted by hand. A fully visible grain is an object of the image eroded by the
// 3 x 3 square (border pixels repeated), 4-connected, that does not touch the border: not simply a
// grain of the picture off the border. The 5 x 5 grain A keeps 3 x 3; the dumbbell B, two 4 x 4
// squares joined by a neck one pixel high, falls apart into two of 2 x 2; the bars C, two pixels
// wide, vanish; D touches the border. So 3 fully visible grains (A, B's halves) of 9 + 4 + 4 pixels,
// 4 objects in all (D's rest), N = 3 + (4 - 3) / 2 = 3; a count of the picture's own grains off the
// border would find 4 (A, B, the two bars) of 25 + 34 + 8 + 14 pixels.
TEST(GrainSize, ADrawnPictureCountedByHand) {
    const char* const rows[] = {
        "........................",
        "DDDD..AAAAA..BBBB..BBBB.",
        "DDDD..AAAAA..BBBBBBBBBB.",
        "DDDD..AAAAA..BBBB..BBBB.",
        "DDDD..AAAAA..BBBB..BBBB.",
        "......AAAAA.............",
        "........................",
        "......CC........CCCCCCC.",
        "......CC........CCCCCCC.",
        "......CC................",
        "......CC................",
        "........................",
    };
    const int width = 24, height = 12;
    std::vector<uint8_t> pixels;
    for (const char* row : rows)
        for (int x = 0; x < width; ++x) pixels.push_back(row[x] != '.');
    auto image = MakeImage<uint8_t>(IMG_BINARY, width, height, pixels);
    const double metresPerPixel = 0.001;
    GrainSizeCalculator calc(image.get(), metresPerPixel, Seeded(1));
    (void)calc.Run();
    EXPECT_EQ(calc.fullyVisibleGrains, 3);
    EXPECT_EQ(calc.fullyVisibleArea, 17u);
    EXPECT_EQ(calc.grainCount, 3);
    // The area shown: pixels x (metres per pixel x 1000)^2 square millimetres.
    const double pixelMm2 = 1.0;
    EXPECT_NEAR(calc.fullyVisibleG, E112Planimetric(3, 17 * pixelMm2), 1e-12);
}

TEST(GrainSize, InterceptsEqualACountAlongTheSameLines) {
    struct Case {
        GrainGrid grid;
        uint32_t seed;
        int status;
    };
    const Case cases[] = {
        // Small grains: more than 75 intercepts before 11 lines.
        {{200, 150, 8, 5}, 1, 0},
        {{200, 150, 8, 5}, 777, 0},
        {{123, 211, 6, 2}, 42, 0},
        // Grains a third of the image: too few intercepts, yet every number is filled.
        {{90, 90, 30, 10}, 5, ST_GRAIN_SIZE_TOO_FEW_INTERCEPTS},
        {{90, 60, 25, 3}, 9, ST_GRAIN_SIZE_TOO_FEW_INTERCEPTS},
    };
    const double mpp = 0.00002;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.grid.width << "x" << c.grid.height << " seed " << c.seed);
        auto image = c.grid.Image();
        GrainSizeCalculator calc(image.get(), mpp, Seeded(c.seed));
        EXPECT_EQ(calc.Run(), c.status);
        const ozotest::InterceptCount expected = ozotest::CountAlongTestLines(c.grid, c.seed);
        EXPECT_EQ(calc.testLines, expected.lines);
        EXPECT_EQ(calc.intercepts, expected.intercepts);
        EXPECT_NEAR(calc.testLineLength, expected.length, 1e-9);
        ASSERT_GT(expected.intercepts, 0);
        const double meanMm = expected.length / expected.intercepts * mpp * 1000;
        EXPECT_NEAR(calc.interceptE112, -6.643856 * std::log10(meanMm) - 3.288, 1e-9);
        EXPECT_EQ(calc.interceptAs1733, GrainSizeTable::InterceptG(meanMm));
        if (c.status == 0) {
            EXPECT_GT(calc.intercepts, 75);
        }
    }
}

TEST(GrainSize, OneGrainEverywhereGivesNoNumber) {
    // All foreground: one object that the frame swallows; N = 0, so no logarithm of 0.
    auto image = MakeImage<uint8_t>(IMG_BINARY, 20, 15, std::vector<uint8_t>(300, 1));
    GrainSizeCalculator calc(image.get(), 0.0001, Seeded(1));
    EXPECT_EQ(calc.Run(), ST_GRAIN_SIZE_TOO_FEW_INTERCEPTS);
    EXPECT_EQ(calc.fullyVisibleGrains, 0);
    EXPECT_EQ(calc.grainCount, 0);
    EXPECT_EQ(calc.planimetricE112, -1);
    EXPECT_EQ(calc.planimetricAs1733, -1);
    EXPECT_EQ(calc.fullyVisibleG, -1);
    EXPECT_EQ(calc.intercepts, 0);
    EXPECT_EQ(calc.interceptE112, -1);
    EXPECT_EQ(calc.interceptAs1733, -1);
}

TEST(GrainSize, FailuresOfTheErosionAndTheLabelling) {
    struct Case {
        int width, height;
        uint8_t fill;
        int typeCode;
        int status;
    };
    const Case cases[] = {
        {2, 2, 1, IMG_BINARY, 2770},
        {2, 7, 1, IMG_BINARY, 2770},
        {7, 2, 1, IMG_BINARY, 2772},
        {1, 1, 0, IMG_BINARY, 2770},
        {9, 9, 0, IMG_BINARY, ST_NO_BLOBS},
        {9, 9, 1, IMG_GREY8, ST_BINARY_ONLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " type " << c.typeCode);
        auto image = MakeImage<uint8_t>(c.typeCode, c.width, c.height,
                                        std::vector<uint8_t>(size_t(c.width * c.height), c.fill));
        GrainSizeCalculator calc(image.get(), 0.001, Seeded(1));
        EXPECT_EQ(calc.Run(), c.status);
        EXPECT_EQ(calc.planimetricE112, -1);
        EXPECT_EQ(calc.interceptE112, -1);
    }
}

TEST(GrainSize, UncalibratedCountsGrainsButGivesNoPlanimetricNumber) {
    auto image = GrainGrid{60, 60, 10, 5}.Image();
    auto work = ozotest::NewImage(60, 60, IMG_BINARY);
    GrainSizeCalculator calc(image.get(), 0, Seeded(1));
    EXPECT_FALSE(calc.calibrated);
    EXPECT_EQ(calc.ComputePlanimetric(*work), 0);
    EXPECT_EQ(calc.fullyVisibleGrains, (GrainGrid{60, 60, 10, 5}.Expected().fullyVisible));
    EXPECT_EQ(calc.planimetricE112, -1);
    EXPECT_EQ(calc.planimetricAs1733, -1);
    EXPECT_EQ(calc.imageArea, 0);
}

TEST(GrainSizeTable, EdgesOfTheLookUps) {
    const struct {
        double grainsPerMm2;
        double g;
    } planimetric[] = {
        {0, -1}, {3.99, -1}, {4, -1}, {7.99, -1}, {8.7, 0}, {12, 0.5}, {4096.9, 9}, {8191.99, 9},
        {16383.9, 10}, {16384, 11}, {32768, 11}, {1e6, 11},
        // Past int: the comparison stays in double.
        {2147483648.0 + 5, 11}, {1e12, 11},
    };
    for (const auto& c : planimetric) EXPECT_EQ(GrainSizeTable::PlanimetricG(c.grainsPerMm2), c.g) << c.grainsPerMm2;
    const struct {
        double meanMm;
        double g;
    } intercept[] = {
        {0.5, -1}, {0.445, -1}, {0.444, -1}, {0.3, 0}, {0.257, 0.5}, {0.09, 3.5}, {0.0098, 10},
        {0.0097, 10}, {0.0069, 11}, {0.0049, 11}, {0.0001, 11},
    };
    for (const auto& c : intercept) EXPECT_EQ(GrainSizeTable::InterceptG(c.meanMm), c.g) << c.meanMm;
}

TEST(GrainSizeLines, Angles) {
    const double pi = std::numbers::pi;
    const struct {
        OZO_IntPoint a, b;
        double angle;
    } cases[] = {
        {{3, 3}, {3, 3}, 0},
        {{3, 0}, {3, 9}, pi / 2},
        {{3, 9}, {3, 0}, pi / 2},
        {{0, 4}, {9, 4}, 0},
        {{9, 4}, {0, 4}, 0},
        {{0, 0}, {5, 5}, pi / 4},
        {{5, 0}, {0, 5}, -pi / 4},
        {{5, 0}, {4, 99}, -std::atan(99.0)},
    };
    for (const auto& c : cases) EXPECT_NEAR(LineAngle(c.a, c.b), c.angle, 1e-15) << c.b.x << "," << c.b.y;
}

TEST(GrainSizeLines, AcceptanceKeepsLinesAFifteenthOfAHalfTurnApart) {
    const double step = 0.26179938779914946;
    std::vector<GrainTestLine> accepted;
    auto line = [](double angle) {
        GrainTestLine l;
        l.angle = angle;
        return l;
    };
    EXPECT_TRUE(GrainSizeCalculator::AcceptTestLine(line(0), accepted));
    EXPECT_FALSE(GrainSizeCalculator::AcceptTestLine(line(step - 1e-9), accepted));
    EXPECT_FALSE(GrainSizeCalculator::AcceptTestLine(line(-step + 1e-9), accepted));
    EXPECT_TRUE(GrainSizeCalculator::AcceptTestLine(line(step), accepted));
    EXPECT_TRUE(GrainSizeCalculator::AcceptTestLine(line(std::numbers::pi / 2), accepted));
    // No wrap-around: just above -pi/2 is far from pi/2.
    EXPECT_TRUE(GrainSizeCalculator::AcceptTestLine(line(-std::numbers::pi / 2 + 0.01), accepted));
    ASSERT_EQ(accepted.size(), 4u);
    EXPECT_EQ(accepted[1].angle, step);
}

TEST(GrainSizeLines, InterceptsAlongHandMadeLabelRows) {
    // One row of labels, border object 9 at both ends; the line runs along it from left to right.
    struct Case {
        std::vector<int32_t> labels;
        int intercepts;
        double length;
    };
    const Case cases[] = {
        {{9, 9, 0, 5, 5, 0, 0, 6, 6, 0, 9, 9}, 2, 7},
        // Back into the same grain: the boundary run goes on.
        {{9, 5, 0, 5, 0, 6, 9}, 2, 4},
        // Through the border object: the boundary run goes on as well.
        {{9, 5, 0, 9, 0, 6, 0, 9}, 2, 5},
        {{9, 5, 0, 6, 0, 7, 0, 8, 9}, 4, 6},
        {{9, 5, 5, 5, 9}, 1, 2},
        // Only boundary: the length counts, no intercept.
        {{9, 0, 0, 9}, 0, 1},
        {{9, 9, 9, 9}, 0, 0},
        // Off the border object only at the last point: nothing.
        {{9, 9, 5}, 0, 0},
    };
    for (const Case& c : cases) {
        const int n = int(c.labels.size());
        const OZO_BLine line({0, 0}, {n - 1, 0});
        double length = 0.5;
        EXPECT_EQ(GrainSizeCalculator::CountIntercepts(c.labels.data(), n, line, length), c.intercepts) << n;
        EXPECT_DOUBLE_EQ(length, 0.5 + c.length) << n;
    }
}

}  // namespace
