// The range over which an image's values are shown: NaN and the infinities left out, each part of a
// complex value apart; and what it gives the palettizer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "operands/display_range.h"
#include "operands/palettizer.h"
#include "tests/support/images.h"

using namespace OZOengine::status_codes;
using OZOengine::PixelValue;
using ozotest::MakeImage;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

TEST(FiniteValueRange, LeavesNaNAndTheInfinitiesOut) {
    struct Case {
        const char* name;
        std::vector<double> values;
        double lo, hi;
    };
    const Case cases[] = {
        {"finite only", {4, -2, 3, 0}, -2, 4},
        {"infinities", {kInf, 3, -2, -kInf}, -2, 3},
        {"NaN among them", {kNaN, 7, kInf, 1}, 1, 7},
        {"one finite value", {kInf, 5, kNaN, -kInf}, 5, 5},
        {"all NaN", {kNaN, kNaN, kNaN, kNaN}, 0, 0},
        {"all +inf", {kInf, kInf, kInf, kInf}, 0, 0},
        {"both infinities and NaN", {kInf, -kInf, kNaN, kInf}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<float> floats(c.values.begin(), c.values.end());
        const auto f = MakeImage(6, 2, 2, floats);
        const auto d = MakeImage(7, 2, 2, c.values);
        for (OZOengine::OZO_Image* image : {f.get(), d.get()}) {
            const DisplayRange r = FiniteValueRange(*image);
            EXPECT_EQ(r.minimum.kind, OZOengine::VALUE_REAL) << c.name;
            EXPECT_EQ(r.minimum.d1, c.lo) << c.name << ", type " << image->TypeCode();
            EXPECT_EQ(r.maximum.d1, c.hi) << c.name << ", type " << image->TypeCode();
        }
    }
}

TEST(FiniteValueRange, ComplexPartsApart) {
    // Real parts inf, 2, NaN, -1; imaginary parts 5, -inf, -3, NaN.
    const auto image = MakeImage(8, 2, 2, std::vector<double>{kInf, 2, kNaN, -1, 5, -kInf, -3, kNaN});
    const DisplayRange r = FiniteValueRange(*image);
    EXPECT_EQ(r.minimum.kind, OZOengine::VALUE_COMPLEX);
    EXPECT_EQ(r.minimum.d1, -1.0);
    EXPECT_EQ(r.maximum.d1, 2.0);
    EXPECT_EQ(r.minimum.d2, -3.0);
    EXPECT_EQ(r.maximum.d2, 5.0);
}

TEST(FiniteValueRange, IntegralImagesKeepTheirExtremes) {
    const auto image = MakeImage(3, 2, 2, std::vector<uint16_t>{7, 65535, 0, 9});
    const DisplayRange r = FiniteValueRange(*image);
    EXPECT_EQ(r.minimum.ToDouble(), 0.0);
    EXPECT_EQ(r.maximum.ToDouble(), 65535.0);
}

// The palettizer takes the finite range; a range of one value (or none) is refused and leaves the
// palettizer's range as it was.
TEST(SetRangeFromImage, GivesThePalettizerTheFiniteRange) {
    const auto mixed = MakeImage(6, 2, 2, std::vector<float>{float(kInf), 10, -float(kInf), 0});
    OZO_Palettizer p(32, 256);
    ASSERT_EQ(SetRangeFromImage(p, *mixed), 0);
    EXPECT_EQ(p.RangeMinimum().d1, 0.0);
    EXPECT_EQ(p.RangeMaximum().d1, 10.0);
    const auto nans = MakeImage(6, 2, 2, std::vector<float>(4, float(kNaN)));
    EXPECT_EQ(SetRangeFromImage(p, *nans), ST_DISPLAY_MIN_ABOVE_MAX);
    EXPECT_EQ(p.RangeMinimum().d1, 0.0);
    EXPECT_EQ(p.RangeMaximum().d1, 10.0);
}

// A flat real image (a flat kernel) is shown against 0: 1s white, not the black that the
// palettizer's old range gives them; a flat 0 or an integral image keeps the refusal.
TEST(SetRangeFromImage, AFlatRealImageIsShownAgainstZero) {
    struct Case {
        const char* what;
        std::shared_ptr<OZOengine::OZO_Image> image;
        int status;
        double minimum, maximum;
    };
    const Case cases[] = {
        {"doubles of 1", MakeImage(7, 3, 3, std::vector<double>(9, 1.0)), 0, 0.0, 1.0},
        {"floats of -2.5", MakeImage(6, 2, 2, std::vector<float>(4, -2.5f)), 0, -2.5, 0.0},
        {"doubles of 0", MakeImage(7, 2, 2, std::vector<double>(4, 0.0)), ST_DISPLAY_MIN_ABOVE_MAX, 0.0, 255.0},
        {"16-bit of 9", MakeImage(3, 2, 2, std::vector<uint16_t>(4, 9)), ST_DISPLAY_MIN_ABOVE_MAX, 0.0, 255.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OZO_Palettizer p(32, 256);
        EXPECT_EQ(SetRangeFromImage(p, *c.image), c.status);
        EXPECT_EQ(p.RangeMinimum().d1, c.minimum);
        EXPECT_EQ(p.RangeMaximum().d1, c.maximum);
    }
}

}  // namespace
