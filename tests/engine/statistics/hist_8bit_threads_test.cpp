// Large byte arrays are counted in blocks that the threads share: the histogram, masked or not,
// must be the one counted here byte by byte, and the same on one thread and on all.
#include "engine/statistics/hist_8bit.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/parallel.h"

using namespace OZOengine;

TEST(Hist8BitThreads, BlockCountsEqualTheBytesCountedByHand) {
    std::mt19937 rng(17);
    // Just above the size counted on threads (17 blocks of 2^17 bytes), an odd length so that the
    // last block is partial.
    const int64_t n = (int64_t(1) << 21) + 4321;
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "noise" : "long runs of one byte");
        std::vector<uint8_t> bytes(static_cast<size_t>(n)), mask(static_cast<size_t>(n));
        uint8_t run = 0;
        for (int64_t i = 0; i < n; ++i) {
            if (kind == 1 && i % 5000 == 0) run = uint8_t(rng());
            bytes[size_t(i)] = kind == 0 ? uint8_t(rng()) : run;
            mask[size_t(i)] = rng() % 3 == 0 ? 0 : uint8_t(1 + rng() % 255);
        }
        bytes[size_t(n - 1)] = 255;  // a level met only in the last, partial block
        std::vector<uint32_t> plain(256, 0), masked(256, 0);
        for (int64_t i = 0; i < n; ++i) {
            ++plain[bytes[size_t(i)]];
            if (mask[size_t(i)]) ++masked[bytes[size_t(i)]];
        }
        const OZO_1dHist1 all(bytes.data(), n), allMasked(bytes.data(), mask.data(), n);
        ozo::ScopedThreadLimit one(1);
        const OZO_1dHist1 serial(bytes.data(), n), serialMasked(bytes.data(), mask.data(), n);
        EXPECT_EQ(all.GetTotalCount(), uint32_t(n));
        uint32_t selected = 0;
        for (uint32_t c : masked) selected += c;
        EXPECT_EQ(allMasked.GetTotalCount(), selected);
        for (int level = 0; level < 256; ++level) {
            const uint8_t v = uint8_t(level);
            ASSERT_EQ(all.CountAt(v), plain[size_t(level)]) << level;
            ASSERT_EQ(serial.CountAt(v), plain[size_t(level)]) << level;
            ASSERT_EQ(allMasked.CountAt(v), masked[size_t(level)]) << level;
            ASSERT_EQ(serialMasked.CountAt(v), masked[size_t(level)]) << level;
        }
    }
}
