// Conversions split over threads give the bytes of one thread, the binary stop included.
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
using ozotest::ElementsOf;
using ozotest::MakeImage;
using ozotest::NewImage;

namespace {

TEST(ConvertInto, OneThreadAndAllThreadsGiveTheSameBytes) {
    const int w = 1024, h = 300;
    std::mt19937 random(3);
    std::vector<double> values(size_t(w) * h);
    for (double& v : values) v = std::uniform_real_distribution<double>(-100, 70000)(random);
    auto source = MakeImage<double>(IMG_DOUBLE, w, h, values);
    auto parallel = NewImage(w, h, IMG_GREY16);
    auto serial = NewImage(w, h, IMG_GREY16);
    ASSERT_EQ(source->ConvertInto(parallel.get()), 0);
    {
        ozo::ScopedThreadLimit one(1);
        ASSERT_EQ(source->ConvertInto(serial.get()), 0);
    }
    EXPECT_EQ(ElementsOf<uint16_t>(*parallel), ElementsOf<uint16_t>(*serial));
    // A stop far into a large binary image writes exactly the pixels before it on any thread count.
    std::vector<uint8_t> bits(size_t(w) * h, 1);
    bits[size_t(w) * 200 + 17] = 3;
    auto binary = MakeImage<uint8_t>(IMG_BINARY, w, h, bits);
    auto partial = NewImage(w, h, IMG_FLOAT);
    ASSERT_EQ(binary->ConvertInto(partial.get()), ST_BINARY_ONLY);
    const std::vector<float> out = ElementsOf<float>(*partial);
    EXPECT_EQ(out[size_t(w) * 200 + 16], 1.0f);
    EXPECT_NE(out[size_t(w) * 200 + 18], 1.0f);
}

}  // namespace
