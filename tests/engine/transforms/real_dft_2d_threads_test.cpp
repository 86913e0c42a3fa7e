// The real DFT splits its rows and columns among threads; one thread gives the same bits.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/real_dft_2d.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// Both the fill and the copy walk the elements linearly from a[0]. The transform works in place,
// so its result is copied out before the array is freed.
std::vector<double> Transformed(int n1, int n2, int isgn, int threads) {
    double** a = AllocDouble2D(n1, n2);
    // The seed depends on the size alone, so the two runs being compared transform identical
    // input.
    std::mt19937_64 random(n1 + n2);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int64_t i = 0; i < int64_t(n1) * n2; ++i) a[0][i] = value(random);
    {
        ozo::ScopedThreadLimit limit(threads);
        RealDft2D(n1, n2, isgn, a);
    }
    std::vector<double> out(a[0], a[0] + int64_t(n1) * n2);
    FreeDouble2D(a);
    return out;
}

TEST(RealDft2DThreads, OneThreadAndAllThreadsGiveTheSameBits) {
    for (auto [n1, n2] : {std::pair{256, 128}, {64, 1024}, {8, 2}})
        for (int isgn : {1, -1})
            EXPECT_EQ(Transformed(n1, n2, isgn, 1), Transformed(n1, n2, isgn, 64)) << n1 << "x" << n2 << " " << isgn;
}

}  // namespace
