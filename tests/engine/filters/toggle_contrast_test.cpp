// Toggle contrast against a brute-force disc minimum and maximum, the nearest extreme of a window
// histogram, the hand cases and the checks.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/filters/median_histo.h"
#include "engine/filters/toggle_contrast.h"
#include "engine/kernels/window.h"
#include "tests/engine/filters/filter_oracles.h"

using namespace OZOengine;
using filtertest::Bounce;

namespace {

template <class T>
std::vector<T> BruteToggle(const std::vector<T>& p, int h, int w, int size) {
    std::vector<uint8_t> mask(size_t(size) * size);
    EllipticWindowMask(mask.data(), size, size, 1, 0);
    const int r = size / 2;
    std::vector<T> out(p.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            T lo = p[size_t(y) * w + x], hi = lo;
            for (int a = 0; a < size; ++a)
                for (int b = 0; b < size; ++b)
                    if (mask[size_t(a) * size + b]) {
                        const T v = p[size_t(Bounce(y + a - r, h) * w + Bounce(x + b - r, w))];
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
            const T c = p[size_t(y) * w + x];
            out[size_t(y) * w + x] = T(c - lo) < T(hi - c) ? lo : hi;
        }
    return out;
}

template <class T>
class Toggle : public ::testing::Test {};
using Types = ::testing::Types<uint8_t, uint16_t, uint32_t, float, double>;
TYPED_TEST_SUITE(Toggle, Types);

TYPED_TEST(Toggle, EqualsBruteForceDiscExtremes) {
    using T = TypeParam;
    for (const auto& [h, w, size] : {std::tuple{20, 23, 3}, std::tuple{20, 23, 7}, std::tuple{31, 17, 15}, std::tuple{11, 11, 11}}) {
        // A few levels make ties common; full-range values test the wide differences.
        auto p = filtertest::RandomPlane<T>(h, w, 12, 0, 6);
        auto q = filtertest::RandomPlane<T>(h, w, 13);
        for (const auto* in : {&p, &q}) {
            std::vector<T> out(in->size());
            ASSERT_EQ(ToggleContrastKernel(in->data(), h, w, out.data(), size), 0);
            EXPECT_EQ(out, BruteToggle(*in, h, w, size)) << h << "x" << w << " window " << size;
        }
    }
}

TYPED_TEST(Toggle, ChecksInOrder) {
    using T = TypeParam;
    std::vector<T> p(100, T(1)), out(100, T(9));
    for (const auto& [size, status] : {std::pair{0, ST_KERNEL_SIZE_NOT_ODD}, std::pair{2, ST_KERNEL_SIZE_NOT_ODD},
                                       std::pair{-4, ST_KERNEL_SIZE_NOT_ODD}, std::pair{-3, ST_KERNEL_SIZE_NEGATIVE},
                                       std::pair{1, ST_KERNEL_REFUSED_3005}, std::pair{11, ST_KERNEL_TOO_WIDE}}) {
        EXPECT_EQ(ToggleContrastKernel(p.data(), 10, 10, out.data(), size), status) << size;
    }
    EXPECT_EQ(ToggleContrastKernel(p.data(), 9, 11, out.data(), 11), ST_KERNEL_TOO_HIGH);
    EXPECT_EQ(out, std::vector<T>(100, T(9)));
}

TEST(ToggleCases, TiesTwoLevelsAndNaN) {
    // Two levels and a constant come back unchanged.
    auto p = filtertest::RandomPlane<uint8_t>(12, 13, 5, 0, 1);
    for (auto& v : p) v = v ? 200 : 3;
    std::vector<uint8_t> out(p.size());
    ASSERT_EQ(ToggleContrastKernel(p.data(), 12, 13, out.data(), 5), 0);
    EXPECT_EQ(out, p);
    // A NaN that has to leave a window fails the update.
    std::vector<float> f(121, 1.0f), of(121);
    f[0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ToggleContrastKernel(f.data(), 11, 11, of.data(), 3), ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED);
}

// A -0.0 sends a floating plane through the window lists (its extreme depends on the order the
// values are met); the results are the disc extremes all the same.
TEST(ToggleCases, NegativeZeroTakesTheListPath) {
    auto f = filtertest::RandomPlane<float>(20, 23, 14);
    auto d = filtertest::RandomPlane<double>(20, 23, 15);
    f[57] = -0.0f;
    d[300] = -0.0;
    std::vector<float> of(f.size());
    std::vector<double> od(d.size());
    ASSERT_EQ(ToggleContrastKernel(f.data(), 20, 23, of.data(), 7), 0);
    ASSERT_EQ(ToggleContrastKernel(d.data(), 20, 23, od.data(), 5), 0);
    EXPECT_EQ(of, BruteToggle(f, 20, 23, 7));
    EXPECT_EQ(od, BruteToggle(d, 20, 23, 5));
}

TEST(ToggleCases, NearestExtremeOfTheHistogram) {
    ArrayMedHisto<uint8_t> h(5, 40);
    for (uint8_t v : {10, 20, 30}) h.Add(v);
    EXPECT_EQ(h.NearestExtreme(20), 30);  // a tie goes to the maximum
    ArrayMedHisto<uint16_t> g(0, 60000);
    for (uint16_t v : {10, 14, 16, 20}) g.Add(v);
    EXPECT_EQ(g.NearestExtreme(14), 10);
    EXPECT_EQ(g.NearestExtreme(16), 20);
    EXPECT_EQ(g.NearestExtreme(10), 10);
    EXPECT_EQ(g.NearestExtreme(20), 20);
}

}  // namespace
