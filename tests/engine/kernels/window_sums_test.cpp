// Window offset lists and 64-bit window sums.
#include <cstdint>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/kernels/window_sums.h"

using namespace OZOengine;

namespace {

TEST(ReflectedWindowOffsets, ReadFromTheReferenceCellWalksTheKernelBackwards) {
    // For odd and even sizes, the offset of cell (r, c) read from the reference cell
    // (rows / 2 - even rows, columns / 2 - even columns) lands on kernel cell (rows-1-r, columns-1-c).
    for (const auto& [rows, columns] : {std::pair{3, 3}, std::pair{2, 2}, std::pair{1, 4}, std::pair{4, 5}, std::pair{6, 1}}) {
        std::vector<uint8_t> mask(size_t(rows) * columns, 1);
        std::vector<int64_t> offsets(mask.size());
        ASSERT_EQ(ReflectedWindowOffsets(mask.data(), rows, columns, offsets.data(), columns), rows * columns);
        const int cr = rows / 2 - (rows % 2 == 0), cc = columns / 2 - (columns % 2 == 0);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const int64_t at = int64_t(cr) * columns + cc + offsets[size_t(r) * columns + c];
                EXPECT_EQ(at, int64_t(rows - 1 - r) * columns + (columns - 1 - c)) << rows << "x" << columns;
            }
    }
}

TEST(ReflectedWindowOffsets, OnlyCellsHoldingOneInRowOrderWithTheGivenStride) {
    const uint8_t mask[9] = {0, 1, 0, 1, 2, 1, 0, 1, 0};
    int64_t offsets[9] = {};
    ASSERT_EQ(ReflectedWindowOffsets(mask, 3, 3, offsets, 100), 4);
    EXPECT_EQ(std::vector<int64_t>(offsets, offsets + 4), (std::vector<int64_t>{100, 1, -1, -100}));
}

TEST(SumAtOffsets, IntegerSumsDoNotOverflow) {
    // 40000 cells of 65535 exceed an int; 8-bit values times a weight likewise.
    std::vector<uint16_t> big(40000, 65535);
    std::vector<int64_t> offsets(big.size());
    for (size_t k = 0; k < offsets.size(); ++k) offsets[k] = int64_t(k) - 20000;
    const auto sum = SumAtOffsets(big.data() + 20000, offsets.data(), int(offsets.size()), uint16_t(3));
    static_assert(std::is_same_v<decltype(sum), const int64_t>);
    EXPECT_EQ(sum, int64_t(3) * 65535 * 40000);
    std::vector<uint8_t> bytes(40000, 255);
    EXPECT_EQ(SumAtOffsets(bytes.data() + 20000, offsets.data(), int(offsets.size()), uint8_t(255)),
              int64_t(255) * 255 * 40000);
}

TEST(SumAtOffsets, WideTypesSumInDoubleInListOrder) {
    const uint32_t words[3] = {4294967295u, 4294967295u, 1};
    const int64_t offsets[3] = {0, 1, 2};
    static_assert(std::is_same_v<decltype(SumAtOffsets(words, offsets, 3, 1u)), double>);
    EXPECT_EQ(SumAtOffsets(words, offsets, 3, 2u), 2.0 * (2.0 * 4294967295.0 + 1));
    // 1e16 + 1 + 1 loses both ones in this order, keeps them in the other.
    const double values[3] = {1e16, 1, 1};
    EXPECT_EQ(SumAtOffsets(values, offsets, 3, 1.0), 1e16);
    const int64_t reversed[3] = {2, 1, 0};
    EXPECT_EQ(SumAtOffsets(values, reversed, 3, 1.0), 1e16 + 2);
    const float floats[2] = {16777216.0f, 1.0f};
    EXPECT_EQ(SumAtOffsets(floats, offsets, 2, 1.0f), 16777217.0);
}

}  // namespace
