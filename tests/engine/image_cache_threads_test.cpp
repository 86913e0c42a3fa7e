// What an image keeps once computed (extremes, labels, histogram) when two threads ask for it at
// once: each gets the true answer and ThreadSanitizer sees no unguarded access.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <latch>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/images.h"
#include "engine/statistics/hist_1d.h"
#include "tests/support/binary_rows.h"
#include "tests/support/images.h"

using namespace OZOengine;

namespace {

constexpr int kRounds = 40;

// Runs first and second on two threads that start together.
template <class First, class Second>
void AtOnce(First first, Second second) {
    std::latch start(2);
    std::thread other([&] {
        start.arrive_and_wait();
        second();
    });
    start.arrive_and_wait();
    first();
    other.join();
}

TEST(ImageCacheThreads, MinimumAndMaximumAskedTogether) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> inside(-50.0f, 50.0f);
    const int width = 97, height = 61;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<float> elements(size_t(width) * height);
        for (float& e : elements) e = inside(random);
        // The extremes lie outside the drawn range, at places that change from round to round.
        const float lo = -100.0f - float(round), hi = 100.0f + float(round);
        elements[random() % elements.size()] = lo;
        elements[random() % elements.size()] = hi;
        std::unique_ptr<OZO_Image> image = ozotest::MakeImage<float>(IMG_FLOAT, width, height, elements);
        ASSERT_NE(image, nullptr);
        double min = 0, max = 0;
        AtOnce([&] { min = image->GetMinValue().ToDouble(); }, [&] { max = image->GetMaxValue().ToDouble(); });
        ASSERT_EQ(min, lo) << "round " << round;
        ASSERT_EQ(max, hi) << "round " << round;
    }
}

TEST(ImageCacheThreads, LabelsReadWhileTheInfoTextLabels) {
    // Isolated dots two pixels apart in both directions: (width / 2) x (height / 2) objects.
    const int width = 64, height = 48;
    std::vector<std::string> rows(height, std::string(width, '0'));
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) rows[y][x] = '1';
    const int32_t objects = (width / 2) * (height / 2);
    for (int round = 0; round < kRounds; ++round) {
        std::unique_ptr<OZO_ImageB> image = ozotest::BinaryFromRows(rows);
        std::string info;
        std::atomic<bool> done{false};
        int32_t lowest = 0, highest = 0;
        AtOnce(
            [&] {
                info = image->GetInfoText();
                done = true;
            },
            [&] {
                while (!done.load()) {
                    for (int y = 0; y < height; y += 2)
                        for (int x = 0; x < width; x += 2) {
                            const int32_t label = image->store->GetLabel(x, y);
                            lowest = std::min(lowest, label);
                            highest = std::max(highest, label);
                        }
                }
            });
        EXPECT_NE(info.find("Blob count(8-conn): " + std::to_string(objects) + "\n"), std::string::npos) << info;
        EXPECT_EQ(lowest, 0);
        EXPECT_LE(highest, objects);
    }
}

// Occupied levels and their counts, ascending, as the histogram gives them.
std::map<double, uint32_t> CountsOf(const OZO_1dHist& histogram) {
    std::vector<uint32_t> counts(histogram.GetBinCount());
    std::vector<PixelValue> values(histogram.GetBinCount());
    histogram.CopyCounts(counts.data());
    histogram.CopyValues(values.data());
    std::map<double, uint32_t> byValue;
    for (size_t i = 0; i < counts.size(); ++i) byValue[values[i].ToDouble()] = counts[i];
    return byValue;
}

TEST(ImageCacheThreads, HistogramBuiltTwiceAtOnce) {
    std::mt19937 random(11);
    const int width = 80, height = 50;
    for (int round = 0; round < kRounds; ++round) {
        // Few levels, so that the mode is well defined and rounds differ.
        std::vector<uint16_t> elements(size_t(width) * height);
        for (uint16_t& e : elements) e = uint16_t(1000 * (random() % 7) + round);
        std::map<double, uint32_t> expected;
        for (uint16_t e : elements) ++expected[double(e)];
        // The mode as one thread finds it on a twin of the image.
        std::unique_ptr<OZO_Image> twin = ozotest::MakeImage<uint16_t>(IMG_GREY16, width, height, elements);
        ASSERT_NE(twin, nullptr);
        const uint32_t expectedMode = twin->GetModeCount();
        ASSERT_GT(expectedMode, 0u);

        std::unique_ptr<OZO_Image> image = ozotest::MakeImage<uint16_t>(IMG_GREY16, width, height, elements);
        ASSERT_NE(image, nullptr);
        std::map<double, uint32_t> seen[2];
        uint32_t mode[2] = {};
        auto build = [&](int t) {
            image->BuildHistogram();
            const HistogramRef histogram = image->GetHistogram();
            if (histogram) seen[t] = CountsOf(*histogram);
            mode[t] = image->GetModeCount();
        };
        AtOnce([&] { build(0); }, [&] { build(1); });
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(seen[t], expected) << "round " << round << " thread " << t;
            EXPECT_EQ(mode[t], expectedMode) << "round " << round << " thread " << t;
        }
    }
}

}  // namespace
