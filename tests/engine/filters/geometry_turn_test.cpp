// Quarter-turn kernels on element sizes of 1, 2, 4 and 8 bytes and on 3-byte elements, at sizes
// around the tile side and the register block side, against index oracles.
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/geometry.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

struct Triple {
    uint8_t b[3];
};

template <class T>
class Turn : public ::testing::Test {};

using ElementTypes = ::testing::Types<uint8_t, uint16_t, float, double, Triple>;
TYPED_TEST_SUITE(Turn, ElementTypes);

TYPED_TEST(Turn, BothTurnsEqualTheirIndexOraclesAtBlockAndTileEdges) {
    using T = TypeParam;
    // Whole tiles, tiles plus whole blocks, plus part blocks, and sides below one block.
    const std::vector<std::pair<int, int>> sizes = {{64, 64}, {72, 68}, {65, 129}, {130, 33}, {3, 100},
                                                    {100, 3}, {17, 9},  {1, 66},   {66, 1},   {36, 200}};
    // One thread: the thread counts are compared in the threads tests.
    ozo::ScopedThreadLimit limit(1);
    for (auto [h, w] : sizes) {
        SCOPED_TRACE(testing::Message() << h << " x " << w);
        std::mt19937_64 random(uint64_t(h) * 1000 + uint64_t(w));
        // Distinct bit patterns in every byte, so a misplaced element cannot match by chance.
        std::vector<T> source(size_t(h) * size_t(w));
        for (T& e : source) {
            const uint64_t bits = random();
            std::memcpy(&e, &bits, sizeof(T));
        }
        std::vector<T> left(source.size()), right(source.size());
        RotateLeft90Kernel(source.data(), h, w, left.data());
        RotateRight90Kernel(source.data(), h, w, right.data());
        int64_t wrong = 0;
        for (int i = 0; i < w; ++i)
            for (int j = 0; j < h; ++j) {
                const size_t d = size_t(i) * size_t(h) + size_t(j);
                wrong += !(std::memcmp(&left[d], &source[size_t(j) * size_t(w) + size_t(w - 1 - i)], sizeof(T)) == 0);
                wrong += !(std::memcmp(&right[d], &source[size_t(h - 1 - j) * size_t(w) + size_t(i)], sizeof(T)) == 0);
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
