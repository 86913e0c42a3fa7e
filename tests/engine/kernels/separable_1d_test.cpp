// Separable 1-D convolution against a direct sum with reflected coordinates.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/kernels/separable_1d.h"

using namespace OZOengine;

namespace {

// Reflection written as a walk: bounce off the ends until inside.
int64_t Bounce(int64_t i, int64_t n) {
    if (n == 1) return 0;
    while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (n - 1) - i;
    return i;
}

// out(x) = sum_k weights[k] * in(x + origin - k), added from the last weight to the first.
template <class T>
std::vector<T> Oracle(const std::vector<T>& in, int h, int w, const std::vector<double>& weights, int origin,
                      bool rows) {
    std::vector<T> out(in.size());
    const int s = int(weights.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int k = s - 1; k >= 0; --k) {
                const int64_t yy = rows ? y : Bounce(y + origin - k, h);
                const int64_t xx = rows ? Bounce(x + origin - k, w) : x;
                sum += weights[size_t(k)] * double(in[size_t(yy * w + xx)]);
            }
            out[size_t(y) * w + x] = T(sum);
        }
    return out;
}

template <class T>
class Separable1d : public ::testing::Test {};
using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Separable1d, Types);

TYPED_TEST(Separable1d, RandomWeightsMatchTheDirectSumExactly) {
    using T = TypeParam;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-1000, 1000), weight(-2, 2);
    struct Case {
        int h, w, s;
    };
    for (const Case c : {Case{9, 14, 3}, Case{5, 20, 5}, Case{4, 31, 15}, Case{1, 10, 5}, Case{2, 10, 5}, Case{3, 70, 25},
                         Case{300, 600, 3}}) {
        std::vector<T> in(size_t(c.h) * c.w);
        for (T& v : in) v = T(value(rng));
        std::vector<double> weights(size_t(c.s));
        for (double& v : weights) v = weight(rng);
        std::vector<T> out(in.size());
        ASSERT_EQ(ConvolveRows1d(in.data(), c.h, c.w, out.data(), weights.data(), c.s, c.s / 2), 0);
        EXPECT_EQ(out, Oracle(in, c.h, c.w, weights, c.s / 2, true)) << c.h << "x" << c.w << " s " << c.s;
        ASSERT_EQ(ConvolveColumns1d(in.data(), c.h, c.w, out.data(), weights.data(), c.s, c.s / 2), 0);
        EXPECT_EQ(out, Oracle(in, c.h, c.w, weights, c.s / 2, false)) << c.h << "x" << c.w << " s " << c.s;
    }
}

TYPED_TEST(Separable1d, HandCases) {
    using T = TypeParam;
    const std::vector<double> binomial{0.25, 0.5, 0.25};
    // The first and last pixel reach into the reflected row.
    const std::vector<T> row{10, 20, 30, 40, 50, 60};
    std::vector<T> out(6);
    ASSERT_EQ(ConvolveRows1d(row.data(), 1, 6, out.data(), binomial.data(), 3, 1), 0);
    EXPECT_EQ(out, (std::vector<T>{15, 20, 30, 40, 50, 55}));
    // A one-sided kernel: the first weight meets the pixel one further on, a convolution.
    const std::vector<double> first{1, 0, 0};
    ASSERT_EQ(ConvolveRows1d(row.data(), 1, 6, out.data(), first.data(), 3, 1), 0);
    EXPECT_EQ(out, (std::vector<T>{20, 30, 40, 50, 60, 50}));
    // Columns of a one-row plane repeat the row; two rows reflect with period 2.
    const std::vector<double> last{0, 0, 1};
    ASSERT_EQ(ConvolveColumns1d(row.data(), 1, 6, out.data(), last.data(), 3, 1), 0);
    EXPECT_EQ(out, row);
    const std::vector<T> two{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<T> out2(12);
    ASSERT_EQ(ConvolveColumns1d(two.data(), 2, 6, out2.data(), last.data(), 3, 1), 0);
    EXPECT_EQ(out2, (std::vector<T>{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
}

TEST(Separable1dChecks, SizesInOrder) {
    std::vector<double> in(8 * 10, 1.0), out(in.size(), -7.0), weights(9, 0.1);
    struct Case {
        int s, w, status;
    };
    for (const Case c : {Case{-3, 10, ST_KERNEL_SIZE_NEGATIVE}, Case{0, 10, ST_KERNEL_REFUSED_3014},
                         Case{1, 10, ST_KERNEL_REFUSED_3005}, Case{7, 10, ST_SEPARABLE_KERNEL_TOO_WIDE},
                         Case{6, 10, ST_SEPARABLE_KERNEL_TOO_WIDE}, Case{4, 10, ST_KERNEL_SIZE_NOT_ODD},
                         Case{5, 9, ST_SEPARABLE_KERNEL_TOO_WIDE}}) {
        EXPECT_EQ(ConvolveRows1d(in.data(), 8, c.w, out.data(), weights.data(), c.s, c.s / 2), c.status) << c.s;
        EXPECT_EQ(ConvolveColumns1d(in.data(), 8, c.w, out.data(), weights.data(), c.s, c.s / 2), c.status) << c.s;
    }
    EXPECT_EQ(out, std::vector<double>(in.size(), -7.0));
    // The columns are checked against the width, not the height.
    EXPECT_EQ(ConvolveColumns1d(in.data(), 2, 10, out.data(), weights.data(), 5, 2), 0);
}

}  // namespace
