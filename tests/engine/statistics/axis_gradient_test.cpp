// Axis gradient and the SIS weights against central differences written out with reflected
// indices, on every flag and both element types.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/statistics/axis_gradient.h"
#include "engine/statistics/sis_gradient.h"

using namespace OZOengine;

namespace {

// Mirrors an index about the border pixel without repeating that pixel: for n = 6, -1 becomes 1
// and 6 becomes 4. It holds for one step outside and needs n of at least 2; with n = 1 both
// results would fall outside, which is why a single row is handled apart below.
int Reflect(int i, int n) {
    if (i < 0) return 1;
    if (i >= n) return n - 2;
    return i;
}

// The expected gradient, one pixel at a time; a single row has gy = 0.
template <class T>
std::vector<T> DirectGradient(const std::vector<T>& p, int h, int w, bool signedComponent) {
    std::vector<T> out(p.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Left minus right, so values that rise with x give a negative gx. The difference is
            // taken in double and rounded once to T, which for floats equals a direct float
            // subtraction; this allows the tests to compare exactly.
            const T gx = T(double(p[size_t(y) * w + Reflect(x - 1, w)]) - double(p[size_t(y) * w + Reflect(x + 1, w)]));
            const T gy = h == 1 ? T(0)
                                : T(double(p[size_t(Reflect(y - 1, h)) * w + x]) -
                                    double(p[size_t(Reflect(y + 1, h)) * w + x]));
            T v;
            if (signedComponent) {
                // Magnitudes decide, but the signed value is kept. The strict > gives a tie to gx.
                v = std::fabs(gy) > std::fabs(gx) ? gy : gx;
            } else {
                v = std::max(std::fabs(gx), std::fabs(gy));
            }
            out[size_t(y) * w + x] = v;
        }
    }
    return out;
}

// The fixed seed gives the same plane on each run, so a failure can be repeated. Values of both
// signs exercise the sign handling.
template <class T>
std::vector<T> RandomPlane(int h, int w, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    std::vector<T> p(size_t(h) * w);
    for (T& v : p) v = T(value(random));
    return p;
}

// Empty on purpose: it only carries the element type, which the tests read as TypeParam.
template <class T>
class AxisGradientTest : public ::testing::Test {};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AxisGradientTest, RealTypes);

TYPED_TEST(AxisGradientTest, MatchesDirectCentralDifferences) {
    using T = TypeParam;
    struct Size { int h, w; };
    // 1 x 6 has no vertical neighbours, and in 2 x 6 both vertical neighbours reflect onto the
    // same row, so gy is 0 in both. 6 is also the smallest width accepted.
    for (Size s : {Size{1, 6}, Size{2, 6}, Size{3, 7}, Size{37, 53}}) {
        const std::vector<T> p = RandomPlane<T>(s.h, s.w, unsigned(s.h * 100 + s.w));
        // 7 checks that a nonzero flag other than 1 also asks for the signed component.
        for (uint8_t flag : {uint8_t(0), uint8_t(1), uint8_t(7)}) {
            // Differences of values within 1000 of zero stay within 2000, so -12345 cannot be a
            // result and a pixel left unwritten fails the comparison.
            std::vector<T> out(p.size(), T(-12345));
            ASSERT_EQ(AxisGradient(p.data(), s.h, s.w, out.data(), flag), 0);
            EXPECT_EQ(out, DirectGradient(p, s.h, s.w, flag != 0)) << s.h << "x" << s.w << " flag " << int(flag);
        }
    }
}

TYPED_TEST(AxisGradientTest, RampConstantAndTie) {
    using T = TypeParam;
    const int h = 4, w = 6;
    std::vector<T> ramp(size_t(h) * w), constant(size_t(h) * w, T(42.5)), out(ramp.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ramp[size_t(y) * w + x] = T(x);
    // Inside the ramp gx = (x - 1) - (x + 1) = -2. In the first and last columns both neighbours
    // reflect onto the same pixel, so the result is 0 there.
    ASSERT_EQ(AxisGradient(ramp.data(), h, w, out.data(), 1), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(out[size_t(y) * w + x], (x == 0 || x == w - 1) ? T(0) : T(-2));
    ASSERT_EQ(AxisGradient(ramp.data(), h, w, out.data(), 0), 0);
    for (int x = 1; x < w - 1; ++x) EXPECT_EQ(out[size_t(w) + x], T(2));
    // The output still holds the ramp's 2s at this point, so the zeros have to be written, not
    // merely left in place.
    for (uint8_t flag : {uint8_t(0), uint8_t(1)}) {
        ASSERT_EQ(AxisGradient(constant.data(), h, w, out.data(), flag), 0);
        for (T v : out) EXPECT_EQ(v, T(0));
    }
    // At (2, 1): gx = I(1,1) - I(3,1) = 0 - 4 = -4, gy = I(2,0) - I(2,2) = 4 - 0 = +4: the tie keeps gx.
    std::vector<T> tie(size_t(3) * w, T(0));
    tie[size_t(1) * w + 3] = T(4);
    tie[2] = T(4);
    // The signed flag is needed to see the tie: with flag 0 both components would give 4.
    ASSERT_EQ(AxisGradient(tie.data(), 3, w, out.data(), 1), 0);
    EXPECT_EQ(out[size_t(1) * w + 2], T(-4));
}

TYPED_TEST(AxisGradientTest, WidthBelowSixIsRefusedWithoutWriting) {
    using T = TypeParam;
    std::vector<T> p(10, T(1)), out(12, T(9));
    EXPECT_EQ(AxisGradient(p.data(), 2, 5, out.data(), 0), ST_SEPARABLE_KERNEL_TOO_WIDE);
    for (T v : out) EXPECT_EQ(v, T(9));
    std::vector<T> g(10, T(9)), gi(10, T(9));
    EXPECT_EQ(SisGradientWeights(p.data(), 2, 5, g.data(), gi.data()), 3001);
    // Checks both outputs at once: 9 + 9 = 18 as long as neither was written.
    for (size_t i = 0; i < g.size(); ++i) EXPECT_EQ(g[i] + gi[i], T(18));
    // One column more is accepted, which pins the limit between 5 and 6; a constant plane must
    // then overwrite the 9s with zeros.
    std::vector<T> six(12, T(3)), sixOut(12, T(9));
    EXPECT_EQ(AxisGradient(six.data(), 2, 6, sixOut.data(), 0), 0);
    EXPECT_EQ(sixOut, std::vector<T>(12, T(0)));
}

// The first output is the unsigned gradient, the larger of |gx| and |gy|, and the second is that
// gradient times the pixel. Comparisons are exact, so the type in which each product is rounded
// matters.
TEST(SisGradientWeightsTest, WeightsAreGradientTimesValueInTheirType) {
    const int h = 9, w = 11;
    const std::vector<float> pf = RandomPlane<float>(h, w, 5);
    const std::vector<float> expected = DirectGradient(pf, h, w, false);
    std::vector<float> gf(pf.size()), pif(pf.size());
    ASSERT_EQ(SisGradientWeights(pf.data(), h, w, gf.data(), pif.data()), 0);
    EXPECT_EQ(gf, expected);
    for (size_t i = 0; i < pf.size(); ++i) EXPECT_EQ(pif[i], expected[i] * pf[i]);

    // A float plane with double weights: the float gradient widened, products in double.
    std::vector<double> gd(pf.size()), pid(pf.size());
    // The gradient must be rounded to float before it is widened, while the product must not be:
    // computing either in the other type could change the last bits.
    ASSERT_EQ(SisGradientWeights(pf.data(), h, w, gd.data(), pid.data()), 0);
    for (size_t i = 0; i < pf.size(); ++i) {
        EXPECT_EQ(gd[i], double(expected[i]));
        EXPECT_EQ(pid[i], double(expected[i]) * double(pf[i]));
    }

    // The double plane has the same size, so the weight arrays of the previous call are reused and
    // overwritten.
    const std::vector<double> pd = RandomPlane<double>(h, w, 6);
    const std::vector<double> expectedD = DirectGradient(pd, h, w, false);
    ASSERT_EQ(SisGradientWeights(pd.data(), h, w, gd.data(), pid.data()), 0);
    EXPECT_EQ(gd, expectedD);
    for (size_t i = 0; i < pd.size(); ++i) EXPECT_EQ(pid[i], expectedD[i] * pd[i]);
}

}  // namespace
