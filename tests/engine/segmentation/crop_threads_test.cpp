// The crop's parallel profiles and running medians give the same bits on one thread and on all.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/segmentation/crop_rectangle.h"
#include "platform/parallel.h"
#include "tests/support/images.h"

using namespace OZOengine;

namespace {

// Fills an h x w plane with a bright block on a darker ground, both noisy. In the wider element
// types the inside lies in 3000..3299 and the outside in 100 to 249.5, integers dropping the half.
// For uint8_t the cast reduces modulo 256 before the division, so 3000 becomes 184.
template <class T>
std::vector<T> NoisyFrame(int h, int w) {
    std::mt19937 random(11);
    std::vector<T> v(size_t(h) * size_t(w));
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const bool inside = i > h / 7 && i < h - h / 6 && j > w / 8 && j < w - w / 5;
            v[size_t(i) * size_t(w) + size_t(j)] = T((inside ? 3000 : 200) + random() % 300) / T(inside ? 1 : 2);
        }
    return v;
}

template <class T>
class CropThreads : public ::testing::Test {};
using Elements = ::testing::Types<uint8_t, uint16_t, float, double>;
TYPED_TEST_SUITE(CropThreads, Elements);

TYPED_TEST(CropThreads, OneThreadEqualsAll) {
    const int h = 300, w = 1100;  // several column blocks
    const auto v = NoisyFrame<TypeParam>(h, w);
    // Each call starts from the same pixels and chains the kernels: the bounds and the median
    // plane both feed the mask.
    auto run = [&] {
        CropBounds b;
        EXPECT_EQ(FindCropRectangleKernel(v.data(), h, w, &b.firstRow, &b.lastRow, &b.firstColumn, &b.lastColumn), 0);
        std::vector<TypeParam> m(v.size());
        EXPECT_EQ(CropMedian(v.data(), h, w, m.data()), 0);
        std::vector<uint8_t> mask(v.size());
        EXPECT_EQ(CropMaskFromMedian(m.data(), h, w, b, mask.data()), 0);
        return std::make_tuple(b.firstRow, b.lastRow, b.firstColumn, b.lastColumn, m, mask);
    };
    const auto all = run();
    // The unrestricted run has to come first, because this object lives until the test ends.
    ozo::ScopedThreadLimit one(1);
    EXPECT_EQ(run(), all);
}

}  // namespace
