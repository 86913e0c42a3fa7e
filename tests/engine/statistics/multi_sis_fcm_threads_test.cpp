// The multi-level SIS threshold and fuzzy c-means give the same pixels and centres on one thread and
// on all threads.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "platform/parallel.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;

namespace {

// Runs each threshold on the same patterned image, first limited to one thread and then without
// the limit, and requires identical output. Blocks supplies the pixels, and the two Same helpers
// build one source and two equal destinations, so the thread count is the only difference between
// the runs.
constexpr int kW = 301, kH = 223;

// Blocks of a few levels with a little noise, in every plane.
template <class T>
std::vector<T> Blocks(int planes, double scale) {
    std::vector<T> v;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // The level changes every 23 columns and 17 rows and is shifted by one per plane:
                // x = 46, y = 17 in plane 0 gives (2 + 3) % 5 = 0. Values run from 10 to 193
                // before scaling, so they fit a byte at scale 1.
                const int block = (x / 23 + (y / 17) * 3 + p) % 5;
                v.push_back(T(scale * (10 + 45 * block + (x * 7 + y * 13) % 4)));
            }
    return v;
}

template <class T>
void SameMultiSis(int type, int planes, double scale) {
    const auto pixels = Blocks<T>(planes, scale);
    auto source = MakeImage<T>(type, kW, kH, pixels);
    auto one = MakeImage<T>(type, kW, kH, pixels);
    auto all = MakeImage<T>(type, kW, kH, pixels);
    {
        ozo::ScopedThreadLimit limit(1);
        ASSERT_EQ(one->ThresholdMultiSIS(source.get()), 0);
    }
    ASSERT_EQ(all->ThresholdMultiSIS(source.get()), 0);
    EXPECT_EQ(ElementsOf<T>(*one), ElementsOf<T>(*all)) << type;
}

TEST(MultiSisThreadsTest, OneThreadEqualsAll) {
    SameMultiSis<uint8_t>(IMG_GREY8, 1, 1);
    SameMultiSis<uint16_t>(IMG_GREY16, 1, 100);
    SameMultiSis<float>(IMG_FLOAT, 1, 0.01);
    SameMultiSis<uint8_t>(IMG_RGB24, 3, 1);
    SameMultiSis<double>(IMG_COMPLEX, 2, 0.5);
}

template <class T>
void SameFcm(int type, int planes, unsigned n) {
    const auto pixels = Blocks<T>(planes, 1);
    auto source = MakeImage<T>(type, kW, kH, pixels);
    auto one = MakeImage<uint8_t>(IMG_GREY8, kW, kH, std::vector<uint8_t>(size_t(kW) * kH, 0));
    auto all = MakeImage<uint8_t>(IMG_GREY8, kW, kH, std::vector<uint8_t>(size_t(kW) * kH, 0));
    std::vector<double> centres;
    {
        ozo::ScopedThreadLimit limit(1);
        ASSERT_EQ(one->ThresholdFCM(source.get(), n), 0);
        const int c = type == IMG_RGB24 ? 3 : 1;
        // The second run leaves its centres in the same cache of the source, so the first ones are
        // copied out before it. Colour sources have three values per cluster, others one.
        centres.assign(source->cache.clusterCentres, source->cache.clusterCentres + n * c);
    }
    ASSERT_EQ(all->ThresholdFCM(source.get(), n), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*one), ElementsOf<uint8_t>(*all)) << type;
    // The centres are compared exactly, without a tolerance.
    for (size_t k = 0; k < centres.size(); ++k) EXPECT_EQ(centres[k], source->cache.clusterCentres[k]) << k;
}

TEST(FuzzyCMeansThreadsTest, OneThreadEqualsAll) {
    SameFcm<uint8_t>(IMG_GREY8, 1, 4);
    SameFcm<float>(IMG_FLOAT, 1, 3);
    SameFcm<uint8_t>(IMG_RGB24, 3, 4);
}

}  // namespace
