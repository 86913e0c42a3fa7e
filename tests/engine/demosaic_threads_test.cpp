// Demosaicking split over rows gives the planes of one thread.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "platform/parallel.h"
#include "tests/support/images.h"

using namespace OZOengine;

namespace {

// Tall enough that the threads share many blocks, each thread's window serving several.
TEST(Demosaic, OneThreadAndEightThreadsGiveTheSamePlanes) {
    // The odd width and height keep the colour pattern from ending on a whole 2 x 2 cell.
    const int w = 301, h = 1031;
    std::mt19937 random(5);
    std::vector<uint16_t> m(size_t(w * h));
    // Values stay between 0 and 1023, and the fixed seed makes a failing run repeatable.
    for (uint16_t& v : m) v = uint16_t(random() % 1024);
    auto mosaic = ozotest::MakeImage<uint16_t>(IMG_GREY16, w, h, m);
    // The loop goes through pointers to members, so the three colour planes share one body.
    for (auto slot : {&OZO_Image::DemosaicRed, &OZO_Image::DemosaicGreen, &OZO_Image::DemosaicBlue}) {
        std::unique_ptr<OZO_Image> serial(CreateImageOfType(w, h, IMG_GREY16));
        std::unique_ptr<OZO_Image> parallel(CreateImageOfType(w, h, IMG_GREY16));
        std::unique_ptr<OZO_Image> three(CreateImageOfType(w, h, IMG_GREY16));
        {
            // The braces end this limit's lifetime before the next one is set, so the limits never
            // nest.
            ozo::ScopedThreadLimit one(1);
            ASSERT_EQ(((*serial).*slot)(mosaic.get()), 0);
        }
        {
            ozo::ScopedThreadLimit eight(8);
            ASSERT_EQ(((*parallel).*slot)(mosaic.get()), 0);
        }
        {
            ozo::ScopedThreadLimit limit(3);
            ASSERT_EQ(((*three).*slot)(mosaic.get()), 0);
        }
        // The comparison is exact: a seam row computed from the wrong neighbours fails even if it
        // differs by one.
        EXPECT_EQ(ozotest::ElementsOf<uint16_t>(*serial), ozotest::ElementsOf<uint16_t>(*parallel));
        EXPECT_EQ(ozotest::ElementsOf<uint16_t>(*serial), ozotest::ElementsOf<uint16_t>(*three));
    }
}

}  // namespace
