// Whole-image and masked statistics of every pixel type against values worked out by hand.
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::MakeImage;
using ozotest::StatusOf;

namespace {

// Checks whole-image and masked statistics on tiny images whose pixel lists are given plane by
// plane, so each expected number can be worked out by hand. The results come back as a PixelValue
// whose kind tells how many components count, and ExpectValue compares just those. The first tests
// cover scalar, colour, complex and very large images; the later ones repeat the calls under an
// IMG_BINARY mask, including one that selects nothing. The last test passes unsuitable masks and
// fractions and compares the status that StatusOf reports.
constexpr double kFloatMax = 3.4028234663852886e38;

// The kind decides how far the comparison goes: d1 in every case, d2 from VALUE_RGB upwards, d3
// just for VALUE_RGB and VALUE_TRIPLE. Components left out are not compared at all, so a stray
// value there goes unnoticed.
void ExpectValue(const PixelValue& v, int kind, double d1, double d2 = 0, double d3 = 0) {
    EXPECT_EQ(v.kind, kind);
    EXPECT_DOUBLE_EQ(v.d1, d1);
    if (kind >= VALUE_RGB) {
        EXPECT_DOUBLE_EQ(v.d2, d2);
    }
    if (kind == VALUE_RGB || kind == VALUE_TRIPLE) {
        EXPECT_DOUBLE_EQ(v.d3, d3);
    }
}

TEST(ImageStatisticsTest, ScalarTypes) {
    // Every pixel lies 127.5 from the mean of 510 / 4, so the deviation is 127.5 when dividing by
    // the pixel count; dividing by one less would give about 147.2.
    auto bytes = MakeImage<uint8_t>(IMG_GREY8, 2, 2, {0, 0, 255, 255});
    ExpectValue(bytes->GetMean(), VALUE_REAL, 127.5);
    ExpectValue(bytes->GetStdDev(), VALUE_REAL, 127.5);
    EXPECT_EQ(bytes->GetSum(), 510.0);
    ExpectValue(bytes->GetMinValue(), VALUE_REAL, 0);
    ExpectValue(bytes->GetMaxValue(), VALUE_REAL, 255);
    // Two 0s and two 255s: the fraction answers a value that occurs in the image, the lower of the
    // two middle ones, and does not interpolate to 127.5.
    ExpectValue(bytes->GetValueAtFraction(0.5), VALUE_REAL, 0);
    ExpectValue(bytes->GetChannelMeans(), VALUE_REAL, 127.5);
    ExpectValue(bytes->GetChannelStdDevs(), VALUE_REAL, 127.5);
    ExpectValue(bytes->GetChannelRatioMeans(), VALUE_TRIPLE, 1, 1, 1);
    ExpectValue(bytes->GetChannelRatioStdDevs(), VALUE_TRIPLE, 1, 1, 1);

    auto words = MakeImage<uint16_t>(IMG_GREY16, 3, 1, {1000, 1000, 1000});
    ExpectValue(words->GetMean(), VALUE_REAL, 1000);
    ExpectValue(words->GetStdDev(), VALUE_REAL, 0);
    ExpectValue(words->GetMinValue(), VALUE_REAL, 1000);
    ExpectValue(words->GetMaxValue(), VALUE_REAL, 1000);

    // 5000000000 in all: the sum saturates, the mean does not.
    auto wide = MakeImage<uint32_t>(IMG_UINT32, 2, 1, {4000000000u, 1000000000u});
    // The limit is 2^32 - 1. The mean must therefore come from the unclamped total: half the
    // clamped sum would be 2147483647.5 instead of 2500000000.
    EXPECT_EQ(wide->GetSum(), 4294967295.0);
    ExpectValue(wide->GetMean(), VALUE_REAL, 2500000000.0);
    ExpectValue(wide->GetStdDev(), VALUE_REAL, 1500000000.0);

    auto floats = MakeImage<float>(IMG_FLOAT, 3, 1, {-5.0f, 3.0f, 0.5f});
    // These are the absolute values of the least and greatest pixels, |-5| and |3|. They are not
    // the smallest and largest absolute values, which would be 0.5 and 5.
    EXPECT_EQ(floats->GetMinMagnitude(), 5.0);
    EXPECT_EQ(floats->GetMaxMagnitude(), 3.0);
    ExpectValue(floats->GetMinValue(), VALUE_REAL, -5);
    EXPECT_EQ(floats->GetSum(), -1.5);
    ExpectValue(floats->GetMean(), VALUE_REAL, -0.5);

    auto doubles = MakeImage<double>(IMG_DOUBLE, 2, 1, {1.0, 4.0});
    ExpectValue(doubles->GetStdDev(), VALUE_REAL, 1.5);
    EXPECT_EQ(doubles->GetSum(), 5.0);
    // A double sum that overflows answers the largest double.
    auto huge = MakeImage<double>(IMG_DOUBLE, 2, 1, {1.7e308, 1.7e308});
    EXPECT_EQ(huge->GetSum(), std::numeric_limits<double>::max());
}

TEST(ImageStatisticsTest, ColourImages) {
    // (10, 20, 40) and (30, 20, 10): planes red, green, blue one after the other.
    auto rgb = MakeImage<uint8_t>(IMG_RGB24, 2, 1, {10, 30, 20, 20, 40, 10});
    ExpectValue(rgb->GetChannelMeans(), VALUE_TRIPLE, 20, 20, 25);
    ExpectValue(rgb->GetChannelStdDevs(), VALUE_TRIPLE, 10, 0, 15);
    // Extremes are taken in each plane separately, so (10, 20, 10) and (30, 20, 40) are mixtures
    // that no single pixel holds.
    ExpectValue(rgb->GetMinValue(), VALUE_RGB, 10, 20, 10);
    ExpectValue(rgb->GetMaxValue(), VALUE_RGB, 30, 20, 40);
    // Grey levels (10 + 20 + 40) / 3 = 23 and (30 + 20 + 10) / 3 = 20.
    ExpectValue(rgb->GetMean(), VALUE_REAL, 21.5);
    // Deviation, sum and magnitudes all work on the whole-number grey levels: 23 + 20 = 43, and
    // each level lies 1.5 from 21.5. Keeping the fraction of 70 / 3 would shift every one of them.
    ExpectValue(rgb->GetStdDev(), VALUE_REAL, 1.5);
    EXPECT_EQ(rgb->GetSum(), 43.0);
    EXPECT_EQ(rgb->GetMinMagnitude(), 20.0);
    EXPECT_EQ(rgb->GetMaxMagnitude(), 23.0);
    // Ratios R/G: 0.5, 1.5; G/B: 0.5, 2; B/R: 4, 1/3.
    const PixelValue ratios = rgb->GetChannelRatioMeans();
    EXPECT_EQ(ratios.kind, VALUE_TRIPLE);
    EXPECT_NEAR(ratios.d1, 1.0, 1e-6);
    EXPECT_NEAR(ratios.d2, 1.25, 1e-6);
    EXPECT_NEAR(ratios.d3, (4.0 + 1.0 / 3.0) / 2, 1e-6);
    const PixelValue spread = rgb->GetChannelRatioStdDevs();
    // With two pixels the deviation is half the distance between their ratios: (1.5 - 0.5) / 2 =
    // 0.5 and (2 - 0.5) / 2 = 0.75.
    EXPECT_NEAR(spread.d1, 0.5, 1e-6);
    EXPECT_NEAR(spread.d2, 0.75, 1e-6);
    // Green 0: R/G counts as the largest float.
    auto zeroGreen = MakeImage<uint8_t>(IMG_RGB24, 1, 1, {10, 0, 5});
    // One pixel makes the mean equal to the value used for the division by 0, which shows that it
    // is finite and not infinity.
    EXPECT_FLOAT_EQ(float(zeroGreen->GetChannelRatioMeans().d1), float(kFloatMax));
    // The percentile plane by plane: medians of (1, 9, 5), (7, 2, 2), (3, 3, 8).
    auto three = MakeImage<uint8_t>(IMG_RGB24, 3, 1, {1, 9, 5, 7, 2, 2, 3, 3, 8});
    // Sorted, the planes are (1, 5, 9), (2, 2, 7) and (3, 3, 8). The expected values fit a rank of
    // 0.5 * 3 = 1.5 cut down to 1, so red answers its lowest value 1 and not the middle 5. A
    // fraction of 1.0 reaches the largest.
    ExpectValue(three->GetValueAtFraction(0.5), VALUE_RGB, 1, 2, 3);
    ExpectValue(three->GetValueAtFraction(1.0), VALUE_RGB, 9, 7, 8);
}

TEST(ImageStatisticsTest, ComplexImages) {
    // (3, 4) and (0, 0).
    auto z = MakeImage<double>(IMG_COMPLEX, 2, 1, {3.0, 0.0, 4.0, 0.0});
    // The list holds both real parts, then both imaginary parts. Magnitudes come from the pair,
    // sqrt(9 + 16) = 5, while mean and deviation treat the two parts separately.
    EXPECT_EQ(z->GetMaxMagnitude(), 5.0);
    EXPECT_EQ(z->GetMinMagnitude(), 0.0);
    ExpectValue(z->GetMean(), VALUE_COMPLEX, 1.5, 2.0);
    ExpectValue(z->GetStdDev(), VALUE_COMPLEX, 1.5, 2.0);
    EXPECT_EQ(z->GetSum(), 5.0);
    // Real / imaginary: 0.75 and the largest double for (0, 0).
    const double big = std::numeric_limits<double>::max();
    // Adding 0.75 to the largest double rounds back to it, so the total stays finite and its half
    // is exact. A complex image answers one real ratio, not a triple.
    ExpectValue(z->GetChannelRatioMeans(), VALUE_REAL, big / 2);
    // Per plane percentiles: real (3, 0, 1, 2) -> 1, imaginary (4, 0, -2, 5) -> 0.
    auto p = MakeImage<double>(IMG_COMPLEX, 4, 1, {3.0, 0.0, 1.0, 2.0, 4.0, 0.0, -2.0, 5.0});
    // Each part is ranked by itself: second of (0, 1, 2, 3) and second of (-2, 0, 4, 5). The pair
    // (1, 0) is not a pixel of the image.
    ExpectValue(p->GetValueAtFraction(0.5), VALUE_COMPLEX, 1.0, 0.0);
}

TEST(ImageStatisticsTest, ExactSumsOfLargeImages) {
    // 2^24 pixels of 65535: far beyond 32 bits, and exact.
    std::unique_ptr<OZO_Image> words(CreateImageOfType(4096, 4096, IMG_GREY16));
    uint16_t* w = reinterpret_cast<uint16_t*>(words->store->Pin());
    std::fill(w, w + words->PixelCount(), uint16_t(65535));
    words->store->Unpin();
    // The total is 2^40 - 2^24, below 2^53, so a double holds it exactly and EXPECT_EQ is fair.
    // Unlike the IMG_UINT32 sum above, this one must not stop at 2^32 - 1.
    EXPECT_EQ(words->GetSum(), 65535.0 * 16777216.0);
    ExpectValue(words->GetMean(), VALUE_REAL, 65535.0);
    ExpectValue(words->GetStdDev(), VALUE_REAL, 0.0);
}

TEST(MaskedStatisticsTest, ScalarAndEmptyMasks) {
    auto bytes = MakeImage<uint8_t>(IMG_GREY8, 4, 1, {10, 99, 20, 3});
    auto mask = MakeImage<uint8_t>(IMG_BINARY, 4, 1, {1, 0, 1, 0});
    // The mask keeps 10 and 20. The skipped 99 and 3 lie outside that range on either side, so a
    // leak would show in the least or the greatest value.
    ExpectValue(bytes->GetMaskedMean(mask.get()), VALUE_REAL, 15);
    ExpectValue(bytes->GetMaskedStdDev(mask.get()), VALUE_REAL, 5);
    ExpectValue(bytes->GetMaskedMin(mask.get()), VALUE_REAL, 10);
    ExpectValue(bytes->GetMaskedMax(mask.get()), VALUE_REAL, 20);
    ExpectValue(bytes->GetMaskedValueAtFraction(mask.get(), 0.5), VALUE_REAL, 10);

    auto empty = MakeImage<uint8_t>(IMG_BINARY, 4, 1, {0, 0, 0, 0});
    ExpectValue(bytes->GetMaskedMean(empty.get()), VALUE_REAL, 0);
    // NaN is unequal to itself, so ExpectValue could not check it. An empty mask raises no status:
    // the mean is 0, and the extremes are the opposite ends of the byte range, 255 for the least
    // and 0 for the greatest.
    EXPECT_TRUE(std::isnan(bytes->GetMaskedStdDev(empty.get()).d1));
    ExpectValue(bytes->GetMaskedMin(empty.get()), VALUE_REAL, 255);
    ExpectValue(bytes->GetMaskedMax(empty.get()), VALUE_REAL, 0);
    ExpectValue(bytes->GetMaskedValueAtFraction(empty.get(), 0.5), VALUE_REAL, 3);

    // A constant region: the variance may round below 0, the deviation is 0, never NaN.
    auto flat = MakeImage<double>(IMG_DOUBLE, 3, 1, {0.1, 0.1, 0.1});
    auto all = MakeImage<uint8_t>(IMG_BINARY, 3, 1, {1, 1, 1});
    ExpectValue(flat->GetMaskedStdDev(all.get()), VALUE_REAL, 0);

    auto wide = MakeImage<uint32_t>(IMG_UINT32, 3, 1, {1000, 7, 1000});
    auto ends = MakeImage<uint8_t>(IMG_BINARY, 3, 1, {1, 0, 1});
    ExpectValue(wide->GetMaskedValueAtFraction(ends.get(), 0.5), VALUE_REAL, 1000);
}

TEST(MaskedStatisticsTest, ColourAndComplex) {
    // (10, 200, 30) and (20, 100, 40) under the mask, (0, 0, 0) not.
    auto rgb = MakeImage<uint8_t>(IMG_RGB24, 3, 1, {10, 20, 0, 200, 100, 0, 30, 40, 0});
    auto mask = MakeImage<uint8_t>(IMG_BINARY, 3, 1, {1, 1, 0});
    ExpectValue(rgb->GetMaskedMin(mask.get()), VALUE_RGB, 10, 100, 30);
    ExpectValue(rgb->GetMaskedMax(mask.get()), VALUE_RGB, 20, 200, 40);
    ExpectValue(rgb->GetMaskedValueAtFraction(mask.get(), 1.0), VALUE_RGB, 20, 200, 40);
    // Grey levels 80 and 53.
    ExpectValue(rgb->GetMaskedMean(mask.get()), VALUE_REAL, 66.5);

    // The third pixel, (50, 50), is masked out. The real parts 1 and 3 and the imaginary parts 2
    // and 6 are averaged apart, giving (2, 4) with deviations (1, 2).
    auto z = MakeImage<double>(IMG_COMPLEX, 3, 1, {1.0, 3.0, 50.0, 2.0, 6.0, 50.0});
    ExpectValue(z->GetMaskedMean(mask.get()), VALUE_COMPLEX, 2, 4);
    ExpectValue(z->GetMaskedStdDev(mask.get()), VALUE_COMPLEX, 1, 2);
    ExpectValue(z->GetMaskedMax(mask.get()), VALUE_COMPLEX, 3, 6);
}

TEST(MaskedStatisticsTest, Checks) {
    // Each unsuitable mask below departs from this 2 x 2 image in one respect only, width, height
    // or pixel type, so each status can be tied to one check.
    auto bytes = MakeImage<uint8_t>(IMG_GREY8, 2, 2, {1, 2, 3, 4});
    auto narrow = MakeImage<uint8_t>(IMG_BINARY, 1, 2, {1, 1});
    auto low = MakeImage<uint8_t>(IMG_BINARY, 2, 1, {1, 1});
    auto grey = MakeImage<uint8_t>(IMG_GREY8, 2, 2, {1, 1, 1, 1});
    auto good = MakeImage<uint8_t>(IMG_BINARY, 2, 2, {1, 1, 1, 1});
    struct Case {
        const OZO_Image* mask;
        int expected;
    };
    for (const Case& c : {Case{nullptr, 700}, Case{narrow.get(), 702}, Case{low.get(), 712}, Case{grey.get(), 3105}}) {
        EXPECT_EQ(StatusOf([&] { bytes->GetMaskedMean(c.mask); }), c.expected);
        EXPECT_EQ(StatusOf([&] { bytes->GetMaskedStdDev(c.mask); }), c.expected);
        EXPECT_EQ(StatusOf([&] { bytes->GetMaskedMin(c.mask); }), c.expected);
        EXPECT_EQ(StatusOf([&] { bytes->GetMaskedMax(c.mask); }), c.expected);
        EXPECT_EQ(StatusOf([&] { bytes->GetMaskedValueAtFraction(c.mask, 0.5); }), c.expected);
    }
    // The rank is checked first; its ends are accepted.
    EXPECT_EQ(StatusOf([&] { bytes->GetMaskedValueAtFraction(nullptr, 1.5); }), 10000);
    EXPECT_EQ(StatusOf([&] { bytes->GetMaskedValueAtFraction(nullptr, -0.1); }), 10000);
    // Only acceptance is checked here, as status 0. A fraction of 0.0 times four pixels gives rank
    // 0, before the first value, and must still go through.
    EXPECT_EQ(StatusOf([&] { bytes->GetMaskedValueAtFraction(good.get(), 0.0); }), 0);
    EXPECT_EQ(StatusOf([&] { bytes->GetMaskedValueAtFraction(good.get(), 1.0); }), 0);
}

}  // namespace
