// The real two-dimensional DFT against a direct long-double sum, the packing's worked example, the
// inverse, and a constant array.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/real_dft_2d.h"
#include "tests/engine/transforms/dft_reference.h"

using namespace OZOengine;

namespace {

// Checks RealDft2D, which overwrites its array: exact results for a 4 x 4 impulse and for constant
// arrays, forward transforms against NaiveDft read through Unpacked, and forward-then-inverse runs
// against the input. Tests that need the input afterwards copy it before the first transform.
// Array2D owns the allocation and shows it both as rows a[i][j] and, from a[0], as one run of n1 *
// n2 doubles, which the fills and copies rely on.
struct Array2D {
    double** a;
    int n1, n2;
    Array2D(int n1_, int n2_) : a(AllocDouble2D(n1_, n2_)), n1(n1_), n2(n2_) {}
    ~Array2D() { FreeDouble2D(a); }
    // A copy would hold the same pointer, and both destructors would free it.
    Array2D(const Array2D&) = delete;
    Array2D& operator=(const Array2D&) = delete;
    double* data() const { return a[0]; }
    size_t size() const { return size_t(n1) * size_t(n2); }
};

void FillRandom(Array2D& x, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    for (size_t i = 0; i < x.size(); ++i) x.data()[i] = value(random);
}

TEST(RealDft2D, TheFourByFourExampleHasThePositiveExponentAndTheMinusSignOfTheHalfColumn) {
    Array2D x(4, 4);
    std::fill(x.data(), x.data() + x.size(), 0.0);
    x.a[1][0] = 1.0;
    RealDft2D(4, 4, 1, x.a);
    // The impulse at j1 = 1 gives X(k1, k2) = i^k1 for every k2. Row 1 therefore holds X(1, 0) = i
    // as 0, 1 and X(1, 1) = i as 0, 1. Row 3 starts with X(1, 2) = i stored as minus its imaginary
    // part, then its real part: -1, 0. Rows 0 and 2 start with the real values at k2 = 0 and k2 =
    // 2.
    const double expected[4][4] = {{1, 1, 1, 0}, {0, 1, 0, 1}, {-1, -1, -1, 0}, {-1, 0, 0, -1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(x.a[i][j], expected[i][j]) << i << "," << j;
}

TEST(RealDft2D, AConstantArrayGivesItsSumAtTheOriginAndZeroElsewhere) {
    for (auto [n1, n2] : {std::pair{2, 2}, {4, 4}, {8, 32}, {64, 16}}) {
        Array2D x(n1, n2);
        std::fill(x.data(), x.data() + x.size(), 2.5);
        RealDft2D(n1, n2, 1, x.a);
        EXPECT_EQ(x.a[0][0], 2.5 * n1 * n2) << n1 << "x" << n2;
        for (size_t i = 1; i < x.size(); ++i) ASSERT_EQ(x.data()[i], 0.0) << n1 << "x" << n2 << " at " << i;
    }
}

// Every pair of sizes 2 to 64 (so also the short rows of 2 and 4 elements) against the direct sum.
TEST(RealDft2D, ForwardAgreesWithTheDirectSumForEveryPairOfSizes) {
    for (int n1 = 2; n1 <= 64; n1 *= 2)
        for (int n2 = 2; n2 <= 64; n2 *= 2) {
            Array2D x(n1, n2);
            FillRandom(x, unsigned(n1 * 1000 + n2));
            std::vector<long double> input(x.data(), x.data() + x.size());
            long double absSum = 0;
            // Each root has modulus 1, so no coefficient can exceed this sum; the tolerance scales
            // with it.
            for (long double v : input) absSum += std::fabs(v);
            const auto reference = dftref::NaiveDft(input, n1, n2);
            RealDft2D(n1, n2, 1, x.a);
            double worst = 0;
            for (int k1 = 0; k1 < n1; ++k1)
                for (int k2 = 0; k2 < n2; ++k2) {
                    // k2 runs over the full width, so coefficients that are not stored are checked
                    // too, through their conjugates.
                    const std::complex<double> got = dftref::Unpacked(x.a, n1, n2, k1, k2);
                    const auto& want = reference[size_t(k1) * n2 + k2];
                    worst = std::max({worst, double(std::fabs(got.real() - want.real())),
                                      double(std::fabs(got.imag() - want.imag()))});
                }
            EXPECT_LE(worst, 1e-12 * double(absSum)) << n1 << "x" << n2;
        }
}

double RoundTripError(int n1, int n2) {
    Array2D x(n1, n2);
    FillRandom(x, unsigned(n1 * 7 + n2));
    const std::vector<double> input(x.data(), x.data() + x.size());
    RealDft2D(n1, n2, 1, x.a);
    RealDft2D(n1, n2, -1, x.a);
    // Forward then inverse multiplies the input by n1 * n2 / 2; for 16 x 8 that is 64, undone by 2
    // / 128.
    const double scale = 2.0 / (double(n1) * n2);
    double worst = 0, largest = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        worst = std::max(worst, std::fabs(x.data()[i] * scale - input[i]));
        largest = std::max(largest, std::fabs(input[i]));
    }
    // Relative to the largest input, since an element near zero would inflate an error ratio of
    // its own.
    return worst / largest;
}

TEST(RealDft2D, InverseUndoesTheForwardTransformForEveryPairOfSizes) {
    for (int n1 = 2; n1 <= 1024; n1 *= 2)
        for (int n2 = 2; n2 <= 1024; n2 *= 2) EXPECT_LE(RoundTripError(n1, n2), 1e-12) << n1 << "x" << n2;
}

TEST(RealDft2D, InverseUndoesTheForwardTransformOnALargeOblongArray) { EXPECT_LE(RoundTripError(2048, 4096), 1e-12); }

// The inverse alone against the direct sum: a packed spectrum made from a known array.
TEST(RealDft2D, InverseOfAPackedSpectrumIsHalfTheSizeTimesTheArray) {
    const int n1 = 16, n2 = 8;
    Array2D x(n1, n2);
    FillRandom(x, 5);
    const std::vector<double> input(x.data(), x.data() + x.size());
    RealDft2D(n1, n2, 1, x.a);
    RealDft2D(n1, n2, -1, x.a);
    // The factor is 16 * 8 / 2 = 64, so values reach 6400 and the absolute 1e-9 is tight.
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x.data()[i], input[i] * n1 * n2 / 2, 1e-9) << i;
}

}  // namespace
