// Sobel magnitude and direction and the modified Roberts filter against brute-force references.
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/filters/edge_filters.h"
#include "tests/engine/filters/filter_oracles.h"

using namespace OZOengine;
using filtertest::Bounce;

namespace {

// The two Sobel responses at (y, x) on the reflected image: bottom minus top and right minus left.
template <class T>
std::pair<double, double> Sobel(const std::vector<T>& p, int h, int w, int y, int x) {
    // One step outside the plane reads the second or second-last element: row -1 becomes 1 and row
    // h becomes h - 2, so the edge pixel itself is not repeated. On a side of one pixel the index
    // falls back to 0.
    auto at = [&](int dy, int dx) { return double(p[size_t(Bounce(y + dy, h) * w + Bounce(x + dx, w))]); };
    // The weights 1, 2, 1 add to 4 on either side, so a step of 100 gives a response of 400 and
    // 8-bit data spans -1020 to 1020. Doubles hold these sums without wrapping.
    const double v = (at(1, -1) + 2 * at(1, 0) + at(1, 1)) - (at(-1, -1) + 2 * at(-1, 0) + at(-1, 1));
    const double g = (at(-1, 1) + 2 * at(0, 1) + at(1, 1)) - (at(-1, -1) + 2 * at(0, -1) + at(1, -1));
    return {v, g};
}

// The fixture is empty and only carries the element type. A typed test is built once per entry of
// Types and picks its integer or floating rules inside with if constexpr.
template <class T>
class EdgeFilters : public ::testing::Test {};
using Types = ::testing::Types<uint8_t, uint16_t, uint32_t, float, double>;
TYPED_TEST_SUITE(EdgeFilters, Types);

// Both kernels run on one random plane and are compared pixel by pixel, borders included, with
// values worked from the two Sobel responses. The integer planes span the type's whole range, so
// limiting at the top is exercised too.
TYPED_TEST(EdgeFilters, SobelMagnitudeAndDirectionEqualBruteForce) {
    using T = TypeParam;
    const int h = 11, w = 14;
    const auto p = filtertest::RandomPlane<T>(h, w, 9);
    std::vector<T> mag(p.size()), dir(p.size());
    ASSERT_EQ(SobelMagnitudeKernel(p.data(), h, w, mag.data()), 0);
    ASSERT_EQ(GradientDirectionKernel(p.data(), h, w, dir.data()), 0);
    // The largest value is used in the integer branches alone, for the magnitude limit and the
    // direction scale, so the 0 given to floating types has no effect on their results.
    const double top = std::is_floating_point_v<T> ? 0 : double(std::numeric_limits<T>::max());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto [v, g] = Sobel(p, h, w, y, x);
            double m = std::sqrt(v * v + g * g);
            // Integers drop the fraction first and are then limited, so a magnitude of 360.6 is
            // stored as 255 in 8 bits. Without the limit the conversion to T below would be out of
            // range.
            if constexpr (!std::is_floating_point_v<T>) m = std::min(std::floor(m), top);
            // The reference adds the cells in another order: floating results agree to rounding.
            if constexpr (std::is_floating_point_v<T>) EXPECT_NEAR(double(mag[size_t(y) * w + x]), m, (std::is_same_v<T, float> ? 1e-3 : 0.0) + 1e-12 * m);
            else EXPECT_EQ(mag[size_t(y) * w + x], T(m)) << y << "," << x;
            // The engine's a and b are the negated responses; their ratio is the same.
            const double a = -v, b = -g;
            double expected;
            // A b this close to zero takes the other branch, which keeps the division away from a
            // zero divisor; there the signs of a and b alone choose the end of the range.
            if (std::fabs(b) >= 1.1754943508222875e-38) {
                const double theta = std::atan(a / b);
                // Integers spread the open range from -pi/2 to pi/2 over 0 to top. In 8 bits an
                // angle of 0 gives floor(127.5) = 127 and pi/4 gives floor(191.25) = 191.
                expected = std::is_floating_point_v<T> ? theta : std::floor((theta + M_PI / 2) * (top / M_PI));
            } else {
                // An exactly zero b fails both tests, so flat areas and horizontal edges land on
                // the lower end: -pi/2 for floating types, 0 for integers.
                const bool up = (a > 0 && b > 0) || (a < 0 && b < 0);
                expected = std::is_floating_point_v<T> ? (up ? M_PI / 2 : -M_PI / 2) : (up ? top : 0);
            }
            // Integer directions may differ by one level, because a tiny rounding difference in
            // the scaled angle can carry it across a whole number before the fraction is dropped.
            if constexpr (std::is_floating_point_v<T>) EXPECT_NEAR(double(dir[size_t(y) * w + x]), expected, 1e-6);
            else EXPECT_NEAR(double(dir[size_t(y) * w + x]), expected, 1.0) << y << "," << x;
        }
}

// 8-bit rows wide enough for the 16-pixel blocks, with ragged tails, and black/white planes that
// drive the magnitude past 255.
TEST(EdgeFilterCases, SobelMagnitude8BitBlocksEqualBruteForce) {
    // The seed does double duty: it feeds the generator, and its parity picks the content, so the
    // sizes with seeds 2, 4 and 6 become black and white while the others keep random grays.
    for (const auto& [h, w, seed] : {std::tuple{3, 3, 1}, std::tuple{4, 17, 2}, std::tuple{5, 18, 3}, std::tuple{3, 33, 4},
                                     std::tuple{7, 40, 5}, std::tuple{6, 35, 6}}) {
        auto p = filtertest::RandomPlane<uint8_t>(h, w, seed);
        if (seed % 2 == 0)
            for (auto& v : p) v = v < 128 ? 0 : 255;
        std::vector<uint8_t> mag(p.size());
        ASSERT_EQ(SobelMagnitudeKernel(p.data(), h, w, mag.data()), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto [v, g] = Sobel(p, h, w, y, x);
                const double m = std::min(std::floor(std::sqrt(v * v + g * g)), 255.0);
                EXPECT_EQ(mag[size_t(y) * w + x], uint8_t(m)) << h << "x" << w << " at " << y << "," << x;
            }
    }
}

// The reference works in two passes: a plane t of cross differences, then a mean of t over each
// pixel and its upper and left neighbours. Both passes have border rules of their own, which is
// why single rows, single columns and a single pixel are among the sizes.
TYPED_TEST(EdgeFilters, RobertsEqualsBruteForce) {
    using T = TypeParam;
    for (const auto& [h, w] : {std::pair{7, 9}, std::pair{1, 5}, std::pair{5, 1}, std::pair{2, 2}, std::pair{1, 1}}) {
        const auto p = filtertest::RandomPlane<T>(h, w, 4);
        auto P = [&](int y, int x) { return double(p[size_t(y) * w + x]); };
        // For floating types the limit is set so high that it does not bite on planes within -1000
        // to 1000. Integers are limited before the averaging, so 8-bit differences of 200 and 100
        // enter the mean as 255, not 300.
        const double top = std::is_floating_point_v<T> ? 1e300 : double(std::numeric_limits<T>::max());
        auto limit = [&](double v) { return std::min(v, top); };
        std::vector<double> t(size_t(h) * w, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double v;
                // Inside, both diagonals of the 2 x 2 cell are added. The last column and last row
                // have just one difference to take, so it counts twice; the bottom right corner
                // has none and is filled after the loop.
                if (y < h - 1 && x < w - 1) v = std::fabs(P(y, x) - P(y + 1, x + 1)) + std::fabs(P(y, x + 1) - P(y + 1, x));
                else if (y < h - 1) v = 2 * std::fabs(P(y, x) - P(y + 1, x));
                else if (x < w - 1) v = 2 * std::fabs(P(y, x) - P(y, x + 1));
                else continue;
                t[size_t(y) * w + x] = std::is_same_v<T, float> ? double(float(limit(v))) : std::floor(limit(v));
                // The line above drops the fraction for every type but float, so the double case
                // has to put the unrounded value back.
                if constexpr (std::is_same_v<T, double>) t[size_t(y) * w + x] = v;
            }
        // The corner copies its left neighbour, or on one column the one above.
        if (w >= 2) t[size_t(h - 1) * w + w - 1] = t[size_t(h - 1) * w + w - 2];
        else if (h >= 2) t[size_t(h - 1) * w] = t[size_t(h - 2) * w];
        std::vector<T> out(p.size());
        ASSERT_EQ(RobertsKernel(p.data(), h, w, out.data()), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                auto T_ = [&](int yy, int xx) { return t[size_t(yy) * w + xx]; };
                double o;
                // Cells above or left of the image are left out and the divisor shrinks to match:
                // 1 at the top left pixel, 2 along the first row and column, 4 elsewhere.
                if (y == 0 && x == 0) o = T_(0, 0);
                else if (y == 0) o = (T_(0, x - 1) + T_(0, x)) / 2;
                else if (x == 0) o = (T_(y - 1, 0) + T_(y, 0)) / 2;
                else o = (T_(y - 1, x - 1) + T_(y - 1, x) + T_(y, x - 1) + T_(y, x)) / 4;
                if constexpr (std::is_floating_point_v<T>) EXPECT_EQ(out[size_t(y) * w + x], T(o)) << h << "x" << w;
                else EXPECT_EQ(out[size_t(y) * w + x], T(std::floor(o))) << h << "x" << w << " at " << y << "," << x;
            }
    }
}

// The separate output is computed first, because the second call overwrites its own input. An
// implementation that read a pixel after replacing it would show up as a difference here.
TYPED_TEST(EdgeFilters, RobertsInPlaceEqualsApart) {
    using T = TypeParam;
    for (const auto& [h, w] : {std::pair{150, 7}, std::pair{130, 1}, std::pair{1, 40}}) {
        auto same = filtertest::RandomPlane<T>(h, w, 8);
        std::vector<T> apart(same.size());
        ASSERT_EQ(RobertsKernel(same.data(), h, w, apart.data()), 0);
        ASSERT_EQ(RobertsKernel(same.data(), h, w, same.data()), 0);
        EXPECT_EQ(same, apart) << h << "x" << w;
    }
}

TEST(EdgeFilterCases, StepsDirectionsAndSizes) {
    // A vertical step of 100: components of 400 beside it, magnitude limited to 255.
    const int h = 5, w = 8;
    std::vector<uint8_t> step(size_t(h) * w);
    for (int y = 0; y < h; ++y)
        for (int x = 4; x < w; ++x) step[size_t(y) * w + x] = 100;
    std::vector<uint8_t> out(step.size());
    ASSERT_EQ(SobelMagnitudeKernel(step.data(), h, w, out.data()), 0);
    // At x = 3 the right side is 100 and the left 0, and the same holds at x = 4. Further right
    // both sides are 100 and cancel, also at the last column, where the reflected neighbour is 100
    // as well.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(out[size_t(y) * w + x], x == 3 || x == 4 ? 255 : 0);
    std::vector<uint16_t> step16(step.begin(), step.end()), out16(step.size());
    // The 16-bit step gives 4 * 60000 = 240000, which has to be limited to 65535.
    for (auto& v : step16) v = v ? 60000 : 0;
    ASSERT_EQ(SobelMagnitudeKernel(step16.data(), h, w, out16.data()), 0);
    EXPECT_EQ(out16[3], 65535);
    EXPECT_EQ(out16[0], 0);
    // Directions on ramps: vertical edge, a = b, a = -b, horizontal edge, flat.
    auto direction = [](auto f, auto zero) {
        using T = decltype(zero);
        // The second argument of the lambda is there for its type alone. Element 24 is the centre
        // (3, 3) of the 7 x 7 plane, clear of the reflected borders.
        std::vector<T> p(49), d(49);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) p[size_t(y) * 7 + x] = T(f(y, x));
        EXPECT_EQ(GradientDirectionKernel(p.data(), 7, 7, d.data()), 0);
        return d[24];
    };
    EXPECT_EQ(direction([](int, int x) { return 10 * x; }, uint8_t()), 127);
    EXPECT_EQ(direction([](int y, int x) { return 5 * (x + y); }, uint8_t()), 191);
    // The offset of 40 keeps the falling ramp between 10 and 70, so it fits unsigned types. The
    // ratio is -1, and a quarter of 255 is 63.75, stored as 63.
    EXPECT_EQ(direction([](int y, int x) { return 5 * (x - y) + 40; }, uint8_t()), 63);
    EXPECT_EQ(direction([](int y, int) { return 10 * y; }, uint8_t()), 0);
    EXPECT_EQ(direction([](int, int) { return 9; }, uint8_t()), 0);
    EXPECT_EQ(direction([](int, int x) { return 10 * x; }, uint16_t()), 32767);
    EXPECT_EQ(direction([](int y, int x) { return 5 * (x + y); }, uint16_t()), 49151);
    EXPECT_EQ(direction([](int y, int x) { return 5 * (x - y) + 40; }, uint16_t()), 16383);
    EXPECT_EQ(direction([](int, int x) { return 10 * x; }, uint32_t()), 2147483647u);
    EXPECT_EQ(direction([](int y, int x) { return 5 * (x + y); }, uint32_t()), 3221225471u);
    EXPECT_EQ(direction([](int y, int x) { return 5 * (x - y) + 40; }, uint32_t()), 1073741823u);
    EXPECT_EQ(direction([](int, int) { return 9; }, double()), -1.5707963267948966);
    // Below 3 pixels: 2772 / 2770; Roberts answers every size.
    std::vector<float> small(10, 1.0f), r(10, -1.0f);
    EXPECT_EQ(SobelMagnitudeKernel(small.data(), 2, 5, r.data()), ST_KERNEL_TOO_HIGH);
    EXPECT_EQ(GradientDirectionKernel(small.data(), 2, 5, r.data()), ST_KERNEL_TOO_HIGH);
    EXPECT_EQ(SobelMagnitudeKernel(small.data(), 5, 2, r.data()), ST_KERNEL_TOO_WIDE);
    // The three refused calls must leave the output as it was. This has to be checked before the
    // Roberts call below, which is accepted and writes to the same buffer.
    EXPECT_EQ(r, std::vector<float>(10, -1.0f));
    EXPECT_EQ(RobertsKernel(small.data(), 2, 5, r.data()), 0);
    // A constant image gives 0 on the border too.
    std::vector<uint16_t> flat(30, 777), z(30, 1);
    ASSERT_EQ(SobelMagnitudeKernel(flat.data(), 5, 6, z.data()), 0);
    // The output starts at 1, so a border pixel the kernel skipped would not pass for a computed
    // 0.
    EXPECT_EQ(z, std::vector<uint16_t>(30, 0));
    // Roberts of one bright pixel: 100 on it, 50 beside, 25 diagonally.
    std::vector<uint8_t> dot(25, 0), rob(25);
    // The bright pixel at (2, 2) gives a difference of 100 in the four cells (1, 1), (1, 2), (2,
    // 1) and (2, 2). The mean at (2, 2) takes in all four, at (1, 2) two of them, and at (1, 1)
    // one, hence 100, 50 and 25.
    dot[12] = 100;
    ASSERT_EQ(RobertsKernel(dot.data(), 5, 5, rob.data()), 0);
    EXPECT_EQ(rob[12], 100);
    EXPECT_EQ(rob[7], 50);
    EXPECT_EQ(rob[11], 50);
    EXPECT_EQ(rob[6], 25);
    EXPECT_EQ(rob[18], 25);
}

// The component function serves as the reference here, so the results must match exactly, with no
// tolerance: both kernels have to derive their output from the same double values that it returns.
TEST(EdgeFilterCases, MagnitudeAndDirectionComeFromTheDoubleComponents) {
    const int h = 37, w = 23;
    const auto p = filtertest::RandomPlane<double>(h, w, 19);
    std::vector<double> a(p.size()), b(p.size()), mag(p.size()), dir(p.size());
    ASSERT_EQ(SobelComponents(p.data(), h, w, a.data(), b.data()), 0);
    ASSERT_EQ(SobelMagnitudeKernel(p.data(), h, w, mag.data()), 0);
    ASSERT_EQ(GradientDirectionKernel(p.data(), h, w, dir.data()), 0);
    for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_EQ(mag[i], std::sqrt(a[i] * a[i] + b[i] * b[i])) << i;
        if (std::fabs(b[i]) >= 1.1754943508222875e-38) { EXPECT_EQ(dir[i], std::atan(a[i] / b[i])) << i; }
        else EXPECT_EQ(std::fabs(dir[i]), 1.5707963267948966) << i;
    }
    // In place gives the same.
    auto same = p;
    ASSERT_EQ(SobelMagnitudeKernel(same.data(), h, w, same.data()), 0);
    EXPECT_EQ(same, mag);
    const auto bytes = filtertest::RandomPlane<uint8_t>(h, w, 20);
    std::vector<uint8_t> apart(bytes.size()), inPlace = bytes;
    ASSERT_EQ(SobelMagnitudeKernel(bytes.data(), h, w, apart.data()), 0);
    ASSERT_EQ(SobelMagnitudeKernel(inPlace.data(), h, w, inPlace.data()), 0);
    EXPECT_EQ(inPlace, apart);
}

TEST(EdgeFilterCases, IntegerConvolutionLaysTheKernelOnTheImage) {
    std::vector<int> p(20);
    for (int i = 0; i < 20; ++i) p[size_t(i)] = (i / 5) * 10;  // rows 0, 10, 20, 30
    const uint8_t mask[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<int> out(20);
    ASSERT_EQ(Convolve3x3Int(p.data(), 4, 5, out.data(), kSobelVertical, mask), 0);
    // Element 7 is row 1, column 2, between a row of 0 and a row of 20, so the response is 4 * (20
    // - 0) = 80.
    EXPECT_EQ(out[7], 80);  // bottom minus top
    std::vector<double> pd(p.begin(), p.end()), od(20);
    double kv[9];
    for (int k = 0; k < 9; ++k) kv[k] = kSobelVertical[k];
    ASSERT_EQ(Convolve3x3Double(pd.data(), 4, 5, od.data(), kv, mask), 0);
    // The same kernel gives the opposite sign in the double version, so the two functions cannot
    // be swapped for one another with an antisymmetric kernel unless the sign is handled.
    EXPECT_EQ(od[7], -80);  // reflected: top minus bottom
}

}  // namespace
