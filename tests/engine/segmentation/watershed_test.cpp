// Watershed: the flooding's answers on small rows, the labels a destination takes, every type against
// the regional minima of its data, the order-only dependence on the values, and the pixel queue.
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/segmentation/watershed.h"
#include "engine/statistics/colour_transforms.h"
#include "tests/engine/segmentation/watershed_literal.h"
#include "tests/engine/segmentation/watershed_support.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;
using wstest::Flood;

namespace {

// One byte image with the flooding's expected answer: pixels and labels both hold width * height
// values in raster order. Labels number the basins from 1 in the order they are founded, 0 marks a
// watershed pixel, and -1 a pixel the flooding did not visit.
struct RowCase {
    const char* name;
    int width, height;
    std::vector<uint8_t> pixels;
    int count;
    std::vector<int32_t> labels;
};

TEST(Watershed, SmallFixtures) {
    // In 0 1 1 0 the two zeros found basins 1 and 2, and the flooding of level 1 gives each middle
    // pixel to its nearer zero: 1 1 2 2, with no watershed pixel. The completion pass then goes in
    // raster order: the second pixel touches basin 2 and is no lower than that neighbour, so it
    // becomes 0. The third now sees only its own basin and a 0, and stays 2.
    const RowCase cases[] = {
        {"ridge between two minima", 3, 1, {0, 5, 0}, 2, {1, 0, 2}},
        {"completion pass opens a line", 4, 1, {0, 1, 1, 0}, 2, {1, 0, 2, 2}},
        {"plateau reached from one basin", 4, 1, {0, 1, 1, 1}, 1, {1, 1, 1, 1}},
        {"one pixel", 1, 1, {7}, 1, {1}},
        // The last pixel of row 0 and the first of row 1 are no neighbours.
        {"edge columns", 3, 2, {5, 5, 0, 0, 5, 5}, 2, {2, 0, 1, 2, 0, 1}},
        // Every pixel in the first level: nothing floods, the labels stay unvisited.
        {"one level of zeros", 3, 1, {0, 0, 0}, 0, {-1, -1, -1}},
        {"one square level of zeros", 2, 2, {0, 0, 0, 0}, 0, {-1, -1, -1, -1}},
        {"one level above zero", 2, 1, {9, 9}, 1, {1, 1}},
    };
    for (const RowCase& c : cases) {
        for (int code : {IMG_GREY8, IMG_BINARY}) {
            // A binary plane holds only 0 and 1, so the rows with higher values run as 8-bit grey
            // alone.
            if (code == IMG_BINARY && *std::max_element(c.pixels.begin(), c.pixels.end()) > 1) continue;
            auto image = MakeImage<uint8_t>(code, c.width, c.height, c.pixels);
            const auto [count, labels] = Flood(*image);
            EXPECT_EQ(count, c.count) << c.name;
            EXPECT_EQ(labels, c.labels) << c.name;
        }
    }
}

// An image of one level floods nothing when that level is the first (zeros on the direct types; any
// single value where levels are ranks, and one colour, whose key is 0): no basins, labels -1, which
// a destination shows as all its bits set. One level above the first is one basin.
TEST(Watershed, ImagesOfOneLevel) {
    const int w = 3, h = 1, n = w * h;
    struct Case {
        // The image is owned here, which makes a Case movable but not copyable. An initializer
        // list copies its elements, so the vector is filled by push_back instead.
        std::unique_ptr<OZO_Image> image;
        int count;
    };
    std::vector<Case> cases;
    cases.push_back({MakeImage<uint8_t>(IMG_BINARY, w, h, std::vector<uint8_t>(n, 0)), 0});
    cases.push_back({MakeImage<uint8_t>(IMG_BINARY, w, h, std::vector<uint8_t>(n, 1)), 1});
    cases.push_back({MakeImage<uint8_t>(IMG_GREY8, w, h, std::vector<uint8_t>(n, 0)), 0});
    cases.push_back({MakeImage<uint8_t>(IMG_GREY8, w, h, std::vector<uint8_t>(n, 7)), 1});
    cases.push_back({MakeImage<uint16_t>(IMG_GREY16, w, h, std::vector<uint16_t>(n, 0)), 0});
    cases.push_back({MakeImage<uint16_t>(IMG_GREY16, w, h, std::vector<uint16_t>(n, 500)), 1});
    // A colour image takes three planes of n bytes each, hence 3 * n values. The complex image
    // below likewise takes 2 * n doubles, the real plane before the imaginary one.
    cases.push_back({MakeImage<uint8_t>(IMG_RGB24, w, h, std::vector<uint8_t>(3 * n, 40)), 0});
    cases.push_back({MakeImage<uint32_t>(IMG_UINT32, w, h, std::vector<uint32_t>(n, 123456)), 0});
    cases.push_back({MakeImage<uint32_t>(IMG_UINT32, w, h, std::vector<uint32_t>(n, 0)), 0});
    cases.push_back({MakeImage<float>(IMG_FLOAT, w, h, std::vector<float>(n, -2.5f)), 0});
    cases.push_back({MakeImage<double>(IMG_DOUBLE, w, h, std::vector<double>(n, 1e300)), 0});
    cases.push_back({MakeImage<double>(IMG_COMPLEX, w, h, std::vector<double>(2 * n, 3.0)), 0});
    for (Case& c : cases) {
        const std::string what = "type " + std::to_string(c.image->TypeCode()) + ", " + std::to_string(c.count);
        const auto [count, labels] = Flood(*c.image);
        EXPECT_EQ(count, c.count) << what;
        // The one basin, where there is one, has number 1. Narrowed to the destination's type, -1
        // becomes 255 in 8 bits and 65535 in 16, while 1 stays 1 in every width.
        const int32_t label = c.count == 0 ? -1 : 1;
        EXPECT_EQ(labels, std::vector<int32_t>(n, label)) << what;
        std::unique_ptr<OZO_Image> grey(CreateImageOfType(w, h, IMG_GREY8));
        // The labels computed inside Flood are still on the image, so each destination type can
        // take them without another flooding. ASSERT ends the test on a refusal, as the pixels
        // compared next would mean nothing.
        ASSERT_EQ(grey->TakeWatershedLabels(c.image.get()), 0);
        EXPECT_EQ(ElementsOf<uint8_t>(*grey), std::vector<uint8_t>(n, uint8_t(label))) << what;
        std::unique_ptr<OZO_Image> words(CreateImageOfType(w, h, IMG_GREY16));
        ASSERT_EQ(words->TakeWatershedLabels(c.image.get()), 0);
        EXPECT_EQ(ElementsOf<uint16_t>(*words), std::vector<uint16_t>(n, uint16_t(label))) << what;
        std::unique_ptr<OZO_Image> wide(CreateImageOfType(w, h, IMG_UINT32));
        ASSERT_EQ(wide->TakeWatershedLabels(c.image.get()), 0);
        EXPECT_EQ(ElementsOf<uint32_t>(*wide), std::vector<uint32_t>(n, uint32_t(label))) << what;
    }
}

TEST(Watershed, NaNFloodsAsTheHighestLevel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The levels come in the order -1, 0, 2, 3, NaN. The 2 and the 3 each touch only the basin of
    // -1 when their turn comes, and so join it; the 3 also touches the NaN, but that pixel has no
    // label yet.
    auto image = MakeImage<float>(IMG_FLOAT, 5, 1, {0.0f, nan, 3.0f, -1.0f, 2.0f});
    const auto [count, labels] = Flood(*image);
    EXPECT_EQ(count, 2);
    // -1 founds basin 1, 0 basin 2; the NaN, flooded last, is the ridge between them.
    EXPECT_EQ(labels, (std::vector<int32_t>{2, 0, 1, 1, 1}));
}

TEST(Watershed, MoreThan65535BasinsKeepAll32Bits) {
    // A minimum at every even row and column, a ridge elsewhere: 300 x 300 basins.
    const int side = 600;
    // The ridge value 10 surrounds each zero on all eight sides, so no two minima are connected,
    // even diagonally.
    std::vector<uint8_t> pixels(size_t(side) * side, 10);
    for (int y = 0; y < side; y += 2)
        for (int x = 0; x < side; x += 2) pixels[size_t(y) * side + x] = 0;
    auto image = MakeImage<uint8_t>(IMG_GREY8, side, side, pixels);
    const auto [count, labels] = Flood(*image);
    ASSERT_EQ(count, 90000);
    std::set<int32_t> seen;
    // Only the minima are collected. There are 90000 of them, so 90000 different labels with
    // smallest 1 and largest 90000 mean that each number is used for exactly one minimum, with
    // none skipped and none shared.
    for (size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] == 0) seen.insert(labels[i]);
    EXPECT_EQ(seen.size(), 90000u);
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), 90000);
    std::unique_ptr<OZO_Image> low(CreateImageOfType(side, side, IMG_GREY16));
    ASSERT_EQ(low->TakeWatershedLabels(image.get()), 0);
    const std::vector<uint16_t> lowBits = ElementsOf<uint16_t>(*low);
    // A 16-bit destination keeps the low half of each label: 65536 becomes 0 and 90000 becomes
    // 24464. ASSERT stops at the first difference instead of reporting up to 360000 of them.
    for (size_t i = 0; i < labels.size(); ++i) ASSERT_EQ(lowBits[i], uint16_t(labels[i])) << i;
}

TEST(Watershed, TakingLabelsChecksAndKeepsTheDestination) {
    auto source = MakeImage<uint8_t>(IMG_GREY8, 3, 1, {0, 5, 0});
    // 9 is no label of the source, whose answer is 1 0 2, so a refused call that wrote anything
    // would show in the comparison below.
    const std::vector<uint8_t> marked{9, 9, 9};
    auto destination = MakeImage<uint8_t>(IMG_GREY8, 3, 1, marked);
    auto narrow = MakeImage<uint8_t>(IMG_GREY8, 2, 1, {0, 0});
    auto tall = MakeImage<uint8_t>(IMG_GREY8, 3, 2, std::vector<uint8_t>(6, 0));
    EXPECT_EQ(destination->TakeWatershedLabels(nullptr), ST_NO_SOURCE);
    // Neither narrow nor tall has been flooded, yet the answer names the size. The size checks
    // therefore have to come before the check for labels.
    EXPECT_EQ(destination->TakeWatershedLabels(narrow.get()), ST_WIDTH_DIFFERS);
    EXPECT_EQ(destination->TakeWatershedLabels(tall.get()), ST_HEIGHT_DIFFERS);
    EXPECT_EQ(destination->TakeWatershedLabels(source.get()), ST_NO_WATERSHED);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), marked);
    // The source has still not been flooded here, so the type of the destination must be refused
    // ahead of the missing watershed.
    for (int code : {IMG_RGB24, IMG_FLOAT, IMG_DOUBLE, IMG_COMPLEX}) {
        std::unique_ptr<OZO_Image> other(CreateImageOfType(3, 1, code));
        EXPECT_EQ(other->TakeWatershedLabels(source.get()), ST_NOT_FOR_TYPE) << code;
    }
    // From here on the source carries labels, and the same call that answered ST_NO_WATERSHED
    // above must succeed.
    ASSERT_EQ(source->ComputeWatershed(), 2);
    // Taking leaves the labels on the source: twice gives the same.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(destination->TakeWatershedLabels(source.get()), 0);
        EXPECT_EQ(ElementsOf<uint8_t>(*destination), (std::vector<uint8_t>{1, 0, 2}));
    }
    // New pixels drop the labels with the other caches.
    ASSERT_EQ(source->Fill(5.0), 0);
    EXPECT_EQ(destination->TakeWatershedLabels(source.get()), ST_NO_WATERSHED);
}

// Every type on smoothed random data: one basin per regional minimum, every minimum's pixels in it.
template <class V, class Less>
void ExpectBasinsAreMinima(OZO_Image& image, const std::vector<V>& levels, Less less, const char* what) {
    const int w = image.width, h = image.height;
    int minima = 0;
    // The expected minima come from a separate flood fill over levels, which must hold the values
    // in the order the image is flooded by: the pixels themselves for plain types, a derived plane
    // for complex and colour images.
    const std::vector<int> minimum = wstest::RegionalMinima(levels, w, h, less, &minima);
    const auto [count, labels] = Flood(image);
    EXPECT_EQ(count, minima) << what;
    // Guards the test itself: a field with hardly any minima would let the checks below pass
    // without proving much.
    EXPECT_GT(minima, 3) << what;
    std::map<int, int32_t> basinOf;
    std::set<int32_t> basins;
    for (size_t i = 0; i < labels.size(); ++i) {
        // A -1 would be a pixel the flooding left unvisited, which must not happen on an image of
        // several levels.
        ASSERT_GE(labels[i], 0) << what;
        ASSERT_LE(labels[i], count) << what;
        if (!minimum[i]) continue;
        // The first pixel seen of a minimum fixes its basin. For later pixels emplace inserts
        // nothing and returns the entry already there, so at->second is the first label and any
        // other label fails.
        const auto [at, fresh] = basinOf.emplace(minimum[i], labels[i]);
        ASSERT_EQ(at->second, labels[i]) << what << ": a minimum split over basins";
        // Two minima that fell into one basin would insert the same label twice, leaving the set
        // smaller than the number of minima, which the size check after the loop catches.
        if (fresh) basins.insert(labels[i]);
    }
    EXPECT_EQ(int(basins.size()), minima) << what;
    // A watershed pixel inside a minimum would have put 0 into the set.
    EXPECT_EQ(basins.count(0), 0u) << what;
}

TEST(Watershed, BasinsAreTheRegionalMinimaOnEveryType) {
    const int w = 53, h = 41, n = w * h;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        // The field lies in 0 .. 1, so the factor in each block below is also the range of its
        // values. Each block hands the oracle the already rounded values the image holds, because
        // rounding can merge levels and so change the minima.
        const std::vector<double> field = wstest::SmoothField(w, h, seed, 1.0);
        const auto less = [](auto a, auto b) { return a < b; };
        {
            std::vector<uint8_t> v(n);
            // Only 61 levels are possible here, so neighbouring pixels often round to the same
            // value and form plateaus.
            for (int i = 0; i < n; ++i) v[i] = uint8_t(std::lround(field[i] * 60));
            auto image = MakeImage<uint8_t>(IMG_GREY8, w, h, v);
            ExpectBasinsAreMinima(*image, v, less, "8-bit");
        }
        {
            std::vector<uint16_t> v(n);
            for (int i = 0; i < n; ++i) v[i] = uint16_t(std::lround(field[i] * 3000));
            auto image = MakeImage<uint16_t>(IMG_GREY16, w, h, v);
            ExpectBasinsAreMinima(*image, v, less, "16-bit");
        }
        {
            std::vector<uint32_t> v(n);
            for (int i = 0; i < n; ++i) v[i] = uint32_t(std::lround(field[i] * 4e9));
            auto image = MakeImage<uint32_t>(IMG_UINT32, w, h, v);
            ExpectBasinsAreMinima(*image, v, less, "32-bit");
        }
        {
            std::vector<float> v(n);
            // The values run from -3 to 4, so that the order is also tested across zero and among
            // negative numbers.
            for (int i = 0; i < n; ++i) v[i] = float(field[i] * 7 - 3);
            auto image = MakeImage<float>(IMG_FLOAT, w, h, v);
            ExpectBasinsAreMinima(*image, v, less, "float");
        }
        {
            std::vector<double> v(n);
            for (int i = 0; i < n; ++i) v[i] = field[i] * 1e5 - 7;
            auto image = MakeImage<double>(IMG_DOUBLE, w, h, v);
            ExpectBasinsAreMinima(*image, v, less, "double");
        }
        {
            // Real parts of either sign, imaginary parts 0: the magnitude is the absolute value.
            std::vector<double> planes(2 * size_t(n), 0.0), magnitude(n);
            for (int i = 0; i < n; ++i) {
                // Every third pixel is negated: a field value of 0.5 gives -25 at index 3 and 25
                // at index 4. Both have magnitude 25, so a flooding by the signed real part would
                // find other minima than the oracle.
                planes[i] = (i % 3 ? 1 : -1) * field[i] * 50;
                magnitude[i] = std::abs(planes[i]);
            }
            auto image = MakeImage<double>(IMG_COMPLEX, w, h, planes);
            ExpectBasinsAreMinima(*image, magnitude, less, "complex");
        }
        {
            std::vector<uint8_t> planes(3 * size_t(n));
            // A second field from another seed makes the first two planes vary independently; the
            // third is their mean and so stays within 200 as well.
            const std::vector<double> g = wstest::SmoothField(w, h, seed + 50, 1.0);
            for (int i = 0; i < n; ++i) {
                planes[i] = uint8_t(std::lround(field[i] * 200));
                planes[n + i] = uint8_t(std::lround(g[i] * 200));
                planes[2 * n + i] = uint8_t(std::lround((field[i] + g[i]) * 100));
            }
            std::vector<uint16_t> key(n);
            // Colours have no order of their own, so the oracle looks for minima in the 16-bit key
            // computed from the three planes. The function takes the height before the width.
            ASSERT_EQ(FirstComponentTo16Bit(planes.data(), planes.data() + n, planes.data() + 2 * n, h, w, key.data()), 0);
            auto image = MakeImage<uint8_t>(IMG_RGB24, w, h, planes);
            ExpectBasinsAreMinima(*image, key, less, "RGB");
        }
    }
}

TEST(Watershed, OnlyTheOrderOfTheValuesCounts) {
    const int w = 47, h = 38, n = w * h;
    const std::vector<double> field = wstest::SmoothField(w, h, 9, 1.0);
    std::vector<uint16_t> base(n);
    std::vector<float> asFloat(n);
    std::vector<double> asDouble(n);
    std::vector<uint32_t> asUInt(n);
    // Each mapping is strictly increasing, so equal values stay equal and the order is kept while
    // the distances change. Base values 4 and 9 become -18 and -17 as floats, and 23 and 88 as
    // 32-bit integers. The largest square, 5000 * 5000 + 7 = 25000007, fits 32 bits.
    for (int i = 0; i < n; ++i) {
        base[i] = uint16_t(std::lround(field[i] * 5000));
        asFloat[i] = float(std::sqrt(double(base[i]))) - 20.0f;
        asDouble[i] = std::exp(base[i] / 1000.0) - 100;
        asUInt[i] = uint32_t(base[i]) * uint32_t(base[i]) + 7u;
    }
    auto reference = MakeImage<uint16_t>(IMG_GREY16, w, h, base);
    const auto expected = Flood(*reference);
    ASSERT_GT(expected.first, 3);
    auto f = MakeImage<float>(IMG_FLOAT, w, h, asFloat);
    auto d = MakeImage<double>(IMG_DOUBLE, w, h, asDouble);
    auto u = MakeImage<uint32_t>(IMG_UINT32, w, h, asUInt);
    // The pairs hold the basin count and all labels, so the basins must also be numbered alike,
    // not just have the same shapes.
    EXPECT_EQ(Flood(*f), expected);
    EXPECT_EQ(Flood(*d), expected);
    EXPECT_EQ(Flood(*u), expected);
}

// The flooding against a literal rendering of the level-wide flooding, on planes whose levels
// hold many plateaus (rings of several widths, basins meeting inside them, groups founded late)
// and on smooth ones; the basin numbers must come out in founding order too.
TEST(Watershed, EqualsTheLevelWideFlooding) {
    struct Case {
        const char* name;
        int w, h;
        unsigned seed;
        double top;    // smoothed field scaled to [0, top], or
        int noiseTop;  // > 0: unsmoothed noise 0 .. noiseTop
        bool wide;     // 16-bit levels
    };
    const Case cases[] = {
        {"few levels, wide plateaus", 61, 47, 1, 6, 0, false},
        {"some plateaus", 64, 50, 2, 30, 0, false},
        {"8-bit range", 57, 43, 3, 255, 0, false},
        {"16-bit", 60, 45, 4, 3000, 0, true},
        {"raw noise of four levels", 40, 33, 5, 0, 3, false},
        {"raw noise of two levels", 37, 29, 6, 0, 1, false},
        {"one column", 1, 90, 7, 0, 4, false},
        {"one row", 90, 1, 8, 0, 4, true},
    };
    for (const Case& c : cases) {
        const int n = c.w * c.h;
        std::vector<int> v(n);
        if (c.noiseTop > 0) {
            std::mt19937 rng(c.seed);
            // The remainder by noiseTop + 1 makes noiseTop itself a possible value: 3 gives the
            // four levels 0 .. 3.
            for (int& x : v) x = int(rng() % unsigned(c.noiseTop + 1));
        } else {
            const std::vector<double> field = wstest::SmoothField(c.w, c.h, c.seed, c.top);
            for (int i = 0; i < n; ++i) v[i] = int(std::lround(field[i]));
        }
        std::vector<int32_t> labels(n);
        int count = 0;
        std::pair<int, std::vector<int32_t>> literal;
        if (c.wide) {
            const std::vector<uint16_t> levels(v.begin(), v.end());
            // WatershedOrder takes the height before the width, LiteralWatershed the width before
            // the height.
            count = WatershedOrder(levels.data(), c.h, c.w, labels.data());
            // The levels are their own keys for the completion pass. The level count covers every
            // value the type can hold, since the literal form indexes its tables directly by
            // level.
            literal = wstest::LiteralWatershed(levels, levels, c.w, c.h, 65536);
        } else {
            const std::vector<uint8_t> levels(v.begin(), v.end());
            count = WatershedOrder(levels.data(), c.h, c.w, labels.data());
            literal = wstest::LiteralWatershed(levels, levels, c.w, c.h, 256);
        }
        // With fewer than two basins no watershed would be needed, and equal labels would show
        // little.
        EXPECT_GT(literal.first, 1) << c.name;
        EXPECT_EQ(count, literal.first) << c.name;
        EXPECT_EQ(labels, literal.second) << c.name;
    }
}

TEST(PixelQueue, KeepsItsOrderWhenItGrowsAcrossTheWrap) {
    // The ring starts with 4 places and grows in steps of 3.
    PixelQueue queue(4, 3);
    std::vector<int64_t> taken;
    for (int64_t v : {1, 2, 3}) queue.Append(v);
    taken.push_back(queue.Take());
    taken.push_back(queue.Take());
    // Tail wraps to the front, then the full ring grows.
    for (int64_t v : {4, 5, 6, 7, 8}) queue.Append(v);
    // Six values, 3 to 8, are waiting now. A capacity of 7 is the first 4 places plus one step of
    // 3, so the queue has grown exactly once.
    EXPECT_EQ(queue.Capacity(), 7);
    while (!queue.Empty()) taken.push_back(queue.Take());
    EXPECT_EQ(taken, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(PixelQueue, RefusesToGrowPastItsLimit) {
    PixelQueue queue(2, PixelQueue::kMaxCapacity);
    queue.Append(1);
    // The second value needs more room, and a step of the maximum capacity on top of 2 places goes
    // past the limit. The refusal must leave the queue as it was: the 1 can still be taken, and no
    // 2 follows it.
    EXPECT_EQ(ozotest::StatusOf([&] { queue.Append(2); }), ST_QUEUE_TOO_BIG);
    EXPECT_EQ(queue.Take(), 1);
    EXPECT_TRUE(queue.Empty());
}

TEST(SortPixelsByLevel, IsStableWithinALevel) {
    const std::vector<uint8_t> levels{2, 0, 2, 1, 0, 2};
    // For each level, the number of pixels at or below it: two zeros, one 1 and three 2s give 2,
    // 3, 6. Level 2 therefore fills places 3 to 5 of the order, with its pixels 0, 2 and 5 in
    // raster order.
    const uint64_t cumulative[3] = {2, 3, 6};
    std::vector<int64_t> order(6);
    SortPixelsByLevel(levels.data(), 2, 3, cumulative, 3, order.data());
    EXPECT_EQ(order, (std::vector<int64_t>{1, 4, 3, 0, 2, 5}));
}

}  // namespace
