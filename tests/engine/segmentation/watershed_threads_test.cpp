// The watershed's parallel parts (levels by value, bands of rows flooded at once, the label plane's
// start, the copy out) give the same labels on one thread and on all threads.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "platform/parallel.h"
#include "engine/segmentation/watershed.h"
#include "tests/engine/segmentation/watershed_literal.h"
#include "tests/engine/segmentation/watershed_support.h"

using namespace OZOengine;

namespace {

template <class T>
void OneEqualsAll(int code, double top, int w = 301, int h = 257) {
    const int n = w * h;
    const std::vector<double> field = wstest::SmoothField(w, h, 11, top);
    std::vector<T> v(n);
    for (int i = 0; i < n; ++i) v[i] = std::is_floating_point_v<T> ? T(field[i]) : T(std::lround(field[i]));
    auto image = ozotest::MakeImage<T>(code, w, h, v);
    std::pair<int, std::vector<int32_t>> one;
    {
        ozo::ScopedThreadLimit limit(1);
        one = wstest::Flood(*image);
    }
    const auto all = wstest::Flood(*image);
    EXPECT_GT(one.first, 10) << code;
    EXPECT_EQ(one, all) << code;
}

}  // namespace

TEST(WatershedThreads, OneThreadEqualsAllThreads) {
    OneEqualsAll<uint8_t>(IMG_GREY8, 80);
    OneEqualsAll<uint16_t>(IMG_GREY16, 3000);
    OneEqualsAll<uint32_t>(IMG_UINT32, 1e6);
    OneEqualsAll<float>(IMG_FLOAT, 1.0);
    OneEqualsAll<double>(IMG_DOUBLE, 1.0);
}

// A tall image: several flooding and completion bands a thread, taken as threads come free.
TEST(WatershedThreads, ManyBandsAThreadEqualOneThread) {
    OneEqualsAll<uint8_t>(IMG_GREY8, 120, 67, 2300);
    OneEqualsAll<uint16_t>(IMG_GREY16, 5000, 67, 2300);
}

// Bands of rows flood at once and leave to a last pass what crosses their seams: plateaus and
// descents over many bands, basins founded late, any count of threads, against the literal
// level-wide flooding.
TEST(WatershedThreads, BandsEqualTheLevelWideFlooding) {
    struct Case {
        const char* name;
        int w, h;
        unsigned seed;
        double top;    // smoothed field scaled to [0, top], or
        int noiseTop;  // > 0: unsmoothed noise 0 .. noiseTop
    };
    const Case cases[] = {
        {"few levels, plateaus across seams", 53, 301, 1, 5, 0},
        {"8-bit range", 67, 263, 2, 255, 0},
        {"raw noise of two levels", 31, 257, 3, 0, 1},
        {"one column", 1, 400, 4, 0, 3},
    };
    for (const Case& c : cases) {
        const int n = c.w * c.h;
        std::vector<uint8_t> v(size_t(n), 0);
        if (c.noiseTop > 0) {
            std::mt19937 rng(c.seed);
            for (uint8_t& x : v) x = uint8_t(rng() % unsigned(c.noiseTop + 1));
        } else {
            const std::vector<double> field = wstest::SmoothField(c.w, c.h, c.seed, c.top);
            for (int i = 0; i < n; ++i) v[size_t(i)] = uint8_t(std::lround(field[size_t(i)]));
        }
        // A slope from top to bottom sends descents across every seam.
        if (c.noiseTop == 0)
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) v[size_t(y) * c.w + x] = uint8_t(std::min(255, v[size_t(y) * c.w + x] + (c.h - y) / 60));
        const auto literal = wstest::LiteralWatershed(v, v, c.w, c.h, 256);
        EXPECT_GT(literal.first, 1) << c.name;
        for (const int threads : {1, 2, 3, 8}) {
            ozo::ScopedThreadLimit limit(threads);
            std::vector<int32_t> labels(static_cast<size_t>(n));
            EXPECT_EQ(WatershedOrder(v.data(), c.h, c.w, labels.data()), literal.first) << c.name << threads;
            EXPECT_EQ(labels, literal.second) << c.name << ", threads: " << threads;
        }
    }
}
