// The smooth doubling splits rows and columns over threads: one thread and all give the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/parallel.h"
#include "viewer/smooth_zoom.h"

namespace {

// Doubles a 301 by 257 bitmap of random bytes at 8 and 24 bits, first held to one thread and then
// without that limit, and compares the two stored blocks byte for byte.
TEST(SmoothZoomThreads, OneThreadAndAllGiveIdenticalBytes) {
    std::mt19937 random(7);
    for (int bits : {8, 24}) {
        OZO_BMP source(301, 257, bits, false, 0);
        for (int y = 0; y < source.Height(); ++y)
            for (uint64_t x = 0; x < source.Stride(); ++x) source.StoredRow(y)[x] = uint8_t(random() & 0xFF);
        std::unique_ptr<OZO_BMP> serial;
        {
            // The limit lasts to the end of this block, so the second doubling runs without it.
            ozo::ScopedThreadLimit one(1);
            serial = SmoothDoubleBitmap(source);
        }
        const auto parallel = SmoothDoubleBitmap(source);
        ASSERT_NE(serial, nullptr);
        ASSERT_NE(parallel, nullptr);
        ASSERT_EQ(serial->BlockSize(), parallel->BlockSize());
        EXPECT_EQ(0, std::memcmp(serial->Block(), parallel->Block(), size_t(serial->BlockSize()))) << bits;
    }
}

}  // namespace
