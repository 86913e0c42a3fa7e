// The power splits its elements over threads: one thread and all threads give the same pixels, and
// the pixels after the first negative one stay as they were.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "platform/parallel.h"
#include "tests/support/images.h"

using namespace OZOengine;

namespace {

// Power writes into a buffer pre-filled with 0x5a, so elements it leaves alone stay recognizable
// in the returned bytes. The exponent and status are checked here for both the serial and the
// threaded call.
std::vector<uint8_t> PowerBytes(const OZO_Image& source, double exponent, int expected) {
    std::unique_ptr<OZO_Image> out(CreateImageOfType(source.width, source.height, source.TypeCode()));
    std::memset(out->store->buffer, 0x5a, size_t(out->store->byteSize));
    EXPECT_EQ(out->Power(&source, exponent), expected);
    return ozotest::ElementsOf<uint8_t>(*out);
}

}  // namespace

TEST(PowerThreads, OneThreadAndAllThreadsGiveTheSamePixels) {
    const int w = 512, h = 300;
    for (int type : {IMG_GREY16, IMG_RGB24, IMG_FLOAT, IMG_DOUBLE, IMG_COMPLEX}) {
        std::unique_ptr<OZO_Image> source(CreateImageOfType(w, h, type));
        const int64_t n = source->PixelCount();
        if (type == IMG_FLOAT) {
            auto* f = reinterpret_cast<float*>(source->store->buffer);
            for (int64_t i = 0; i < n; ++i) f[i] = float(i % 1000) / 7.0f;
            f[n * 2 / 3] = -1.0f;  // late in the last thread's share
        } else if (type == IMG_DOUBLE || type == IMG_COMPLEX) {
            auto* d = reinterpret_cast<double*>(source->store->buffer);
            // A complex pixel holds two doubles, hence the doubled count. Subtracting 100 gives
            // parts from -100 to about 225.3, and complex input must still return status 0 despite
            // the negative parts.
            for (int64_t i = 0; i < n * (type == IMG_COMPLEX ? 2 : 1); ++i) d[i] = double(i % 977) / 3.0 - (type == IMG_COMPLEX ? 100 : 0);
            if (type == IMG_DOUBLE) d[n / 3] = -0.5;
        } else {
            for (int64_t i = 0; i < source->store->byteSize; ++i) source->store->buffer[i] = uint8_t(i * 37 + 11);
        }
        const int expected = type == IMG_FLOAT || type == IMG_DOUBLE ? ST_NEGATIVE_TO_POWER : 0;
        std::vector<uint8_t> serial;
        {
            // The limit lasts only to the end of this inner block, so the next call runs with the
            // usual number of threads.
            ozo::ScopedThreadLimit one(1);
            serial = PowerBytes(*source, 1.37, expected);
        }
        EXPECT_EQ(PowerBytes(*source, 1.37, expected), serial) << type;
        if (type == IMG_FLOAT) {
            // Past the negative pixel nothing was written.
            const int64_t k = n * 2 / 3;
            for (int64_t i = k * 4; i < n * 4; ++i) ASSERT_EQ(serial[size_t(i)], 0x5a) << i;
            // Guards against a run that wrote nothing. This is the last byte of pixel k - 1 =
            // 102399, whose value is 399 / 7 = 57, so its power is about 254 and its top byte
            // differs from the fill.
            EXPECT_NE(serial[size_t(k * 4 - 1)], 0x5a);
        }
    }
}
