// The least and greatest values of 16- and 32-bit images, whose planes are scanned in parallel
// pieces: one thread and all threads give the values of a plain scan, wherever the extremes lie.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/images.h"
#include "platform/parallel.h"
#include "tests/support/images.h"

using namespace OZOengine;

namespace {

// Several pieces of the scan, the last one short.
constexpr int kWidth = 523, kHeight = 301;

struct Placement {
    const char* what;
    int64_t least, greatest;  // pixel indices of the planted extremes, or -1 for none
};

const Placement kPlacements[] = {
    {"first and last pixel", 0, int64_t(kWidth) * kHeight - 1},
    {"last and first pixel", int64_t(kWidth) * kHeight - 1, 0},
    {"both inside a middle piece", 70000, 70001},
    {"none planted", -1, -1},
};

template <class T>
void ExpectPlainScanExtremes(int type, T low, T high, T leastPlanted, T greatestPlanted) {
    std::mt19937_64 random(17);
    for (const Placement& p : kPlacements) {
        std::vector<T> plane(size_t(kWidth) * kHeight);
        for (T& v : plane) v = T(low + T(random() % uint64_t(high - low + 1)));
        if (p.least >= 0) plane[size_t(p.least)] = leastPlanted;
        if (p.greatest >= 0) plane[size_t(p.greatest)] = greatestPlanted;
        const T least = *std::min_element(plane.begin(), plane.end());
        const T greatest = *std::max_element(plane.begin(), plane.end());
        auto image = ozotest::MakeImage<T>(type, kWidth, kHeight, plane);
        for (const int threads : {1, 8}) {
            ozo::ScopedThreadLimit limit(threads);
            image->PixelsChanged();
            EXPECT_EQ(image->GetMinValue().d1, double(least)) << p.what << ", " << threads << " threads";
            EXPECT_EQ(image->GetMaxValue().d1, double(greatest)) << p.what << ", " << threads << " threads";
        }
    }
}

TEST(IntegerExtremesThreads, SixteenBitValuesAcrossTheSignBit) {
    // Values on both sides of 0x8000, where a signed comparison would misorder them.
    ExpectPlainScanExtremes<uint16_t>(IMG_GREY16, 0x7000, 0x9000, 0x7fff - 0x1000, 0x8000 + 0x1001);
    ExpectPlainScanExtremes<uint16_t>(IMG_GREY16, 1, 65534, 0, 65535);
}

TEST(IntegerExtremesThreads, ThirtyTwoBitValues) {
    ExpectPlainScanExtremes<uint32_t>(IMG_UINT32, 5, 0xfffffff0u, 2, 0xfffffffeu);
}

}  // namespace
