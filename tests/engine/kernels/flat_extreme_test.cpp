// Running extremes along rows against a brute-force oracle over the runs; the flat paths of the grey
// kernels against their cell-list path; the rank filter's maximum and minimum against the rank filter
// itself (results and statuses, NaN and -0.0 included); the replicated frame's status table.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/filters/rank_extreme.h"
#include "engine/filters/rank_filter.h"
#include "engine/kernels/flat_extreme.h"
#include "engine/kernels/replicate_border.h"
#include "engine/kernels/window.h"
#include "engine/morphology/grey_morphology.h"

using namespace OZOengine;

namespace {

template <class T>
T Random(std::mt19937& rng) {
    if constexpr (std::is_floating_point_v<T>) return T(std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
    else return T(std::uniform_int_distribution<uint64_t>(0, std::numeric_limits<T>::max())(rng));
}

template <class T>
std::vector<T> RandomPlane(std::mt19937& rng, int h, int w) {
    std::vector<T> f(size_t(h) * size_t(w));
    // Few levels half the time, so that ties are common.
    const bool few = rng() % 2 == 0;
    for (T& x : f) x = few ? T(rng() % 5) : Random<T>(rng);
    return f;
}

// Bits, so that NaNs compare equal to themselves and -0.0 differs from +0.0.
template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

template <class T, bool Max>
std::vector<T> RunsOracle(const std::vector<T>& f, int h, int w, const std::vector<RowRun>& runs) {
    std::vector<T> out(f.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            T best = f[size_t(std::clamp(y + runs[0].dy, 0, h - 1)) * w + size_t(std::clamp(x + runs[0].dx, 0, w - 1))];
            for (const RowRun& r : runs)
                for (int j = 0; j < r.length; ++j) {
                    const T v = f[size_t(std::clamp(y + r.dy, 0, h - 1)) * w + size_t(std::clamp(x + r.dx + j, 0, w - 1))];
                    best = Max ? std::max(best, v) : std::min(best, v);
                }
            out[size_t(y) * w + x] = best;
        }
    return out;
}

// A mask of one of four kinds: full, disc, random cells (some bytes 2, which are no cells), one row
// or column.
std::vector<uint8_t> RandomMask(std::mt19937& rng, int kh, int kw, int kind) {
    std::vector<uint8_t> m(size_t(kh) * size_t(kw), 1);
    if (kind == 1) EllipticWindowMask(m.data(), kw, kh, 1, 0);
    if (kind == 2)
        for (uint8_t& c : m) c = uint8_t(rng() % 3 == 0 ? 0 : (rng() % 9 == 0 ? 2 : 1));
    return m;
}

template <class T>
class FlatExtremes : public ::testing::Test {};
using ElementTypes = ::testing::Types<uint8_t, uint16_t, uint32_t, float, double>;
TYPED_TEST_SUITE(FlatExtremes, ElementTypes);

TYPED_TEST(FlatExtremes, RunsMatchTheOracle) {
    using T = TypeParam;
    std::mt19937 rng(41);
    for (int round = 0; round < 150; ++round) {
        const int h = 1 + int(rng() % 29), w = 1 + int(rng() % 29);
        std::vector<RowRun> runs;
        if (round % 3 == 0) {
            // Rectangles, up to twice the image.
            const int kh = 1 + int(rng() % (2 * h)), kw = 1 + int(rng() % (2 * w)), dx = -int(rng() % (kw + 1));
            for (int i = 0; i < kh; ++i) runs.push_back({i - kh / 2, dx, kw});
        } else {
            const int n = 1 + int(rng() % 6);
            for (int i = 0; i < n; ++i)
                runs.push_back({int(rng() % 21) - 10, int(rng() % 21) - 10, 1 + int(rng() % (w + 8))});
        }
        const std::vector<T> f = RandomPlane<T>(rng, h, w);
        std::vector<T> high(f.size()), low(f.size());
        FlatRunExtreme<T, true>(f.data(), h, w, high.data(), runs);
        FlatRunExtreme<T, false>(f.data(), h, w, low.data(), runs);
        ASSERT_EQ(high, (RunsOracle<T, true>(f, h, w, runs))) << "round " << round;
        ASSERT_EQ(low, (RunsOracle<T, false>(f, h, w, runs))) << "round " << round;
        std::vector<T> inPlace = f;
        FlatRunExtreme<T, true>(inPlace.data(), h, w, inPlace.data(), runs);
        ASSERT_EQ(inPlace, high) << "round " << round;
    }
}

TEST(FlatExtremesRuns, WindowRunsCoverBothMiddleOriginsOfEvenSizes) {
    // 2 x 2 mask 1 0 / 0 1: the union over the four origins is 3 x 3 less two corners.
    const std::vector<uint8_t> diagonal{1, 0, 0, 1};
    const std::vector<RowRun> runs = FlatWindowRuns(diagonal.data(), 2, 2, false);
    ASSERT_EQ(runs.size(), 3u);
    const RowRun expected[] = {{-1, -1, 2}, {0, -1, 3}, {1, 0, 2}};
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].dy, expected[i].dy);
        EXPECT_EQ(runs[i].dx, expected[i].dx);
        EXPECT_EQ(runs[i].length, expected[i].length);
    }
    // 1 x 3 mask 1 1 0 point-reflected: the pixel and its right neighbour.
    const std::vector<uint8_t> left{1, 1, 0};
    const std::vector<RowRun> reflected = FlatWindowRuns(left.data(), 1, 3, true);
    ASSERT_EQ(reflected.size(), 1u);
    EXPECT_EQ(reflected[0].dx, 0);
    EXPECT_EQ(reflected[0].length, 2);
}

// The grey kernels' flat masks (running extremes) against their cell-list path, bit for bit, with
// NaN and -0.0 in floating planes (those take the cell-list path and must stay as they were).
TYPED_TEST(FlatExtremes, GreyKernelsEqualTheCellListPath) {
    using T = TypeParam;
    std::mt19937 rng(43);
    for (int round = 0; round < 120; ++round) {
        const int h = 1 + int(rng() % 31), w = 1 + int(rng() % 31);
        const bool whole = round % 7 == 0;  // the mask as large as the image
        const int kh = whole ? h : 1 + int(rng() % std::min(h, 16));
        const int kw = whole ? w : 1 + int(rng() % std::min(w, 16));
        if (kh == 1 && kw == 1) continue;
        std::vector<T> f = RandomPlane<T>(rng, h, w);
        if constexpr (std::is_floating_point_v<T>) {
            if (round % 4 == 1) f[rng() % f.size()] = std::numeric_limits<T>::quiet_NaN();
            if (round % 4 == 2)
                for (T& x : f) x = rng() % 2 ? T(-0.0) : T(0.0);
        }
        const std::vector<uint8_t> m = RandomMask(rng, kh, kw, round % 3);
        const std::vector<T> zeros(m.size(), T(0));
        for (const bool dilate : {true, false}) {
            std::vector<T> fast(f.size(), T(3)), listed(f.size(), T(4));
            const int a = dilate ? grey_detail::GreyMorphKernel<T, true>(f.data(), h, w, fast.data(), zeros.data(), m.data(), kh, kw)
                                 : grey_detail::GreyMorphKernel<T, false>(f.data(), h, w, fast.data(), zeros.data(), m.data(), kh, kw);
            const int b = dilate
                ? grey_detail::GreyMorphKernel<T, true, false>(f.data(), h, w, listed.data(), zeros.data(), m.data(), kh, kw)
                : grey_detail::GreyMorphKernel<T, false, false>(f.data(), h, w, listed.data(), zeros.data(), m.data(), kh, kw);
            ASSERT_EQ(a, 0);
            ASSERT_EQ(b, 0);
            ASSERT_TRUE(SameBits(fast, listed)) << "round " << round << " " << kh << "x" << kw << " on " << h << "x" << w
                                                << " dilate " << dilate;
        }
    }
}

// The maximum and minimum modes against RankFilterKernel: the same status and the same bits, for
// masks of every kind, larger than the image too (2011 once half of it reaches the image size),
// NaN (3032 as soon as a window leaves it) and -0.0 mixed with +0.0.
TYPED_TEST(FlatExtremes, RankModesEqualTheRankFilter) {
    using T = TypeParam;
    std::mt19937 rng(47);
    int statuses[3] = {0, 0, 0};
    for (int round = 0; round < 160; ++round) {
        const int h = 1 + int(rng() % 25), w = 1 + int(rng() % 25);
        const int kh = 1 + int(rng() % (2 * h + 2)), kw = 1 + int(rng() % (2 * w + 2));
        std::vector<T> f = RandomPlane<T>(rng, h, w);
        if constexpr (std::is_floating_point_v<T>) {
            if (round % 4 == 1) f[rng() % f.size()] = std::numeric_limits<T>::quiet_NaN();
            if (round % 4 == 2)
                for (T& x : f) x = rng() % 3 == 0 ? T(-0.0) : rng() % 2 ? T(0.0) : T(1.0);
        }
        const std::vector<uint8_t> m = RandomMask(rng, kh, kw, round % 3);
        for (const int mode : {0, 1}) {
            std::vector<T> fast(f.size(), T(3)), rank(f.size(), T(3));
            const int a = RankExtremeKernel(f.data(), h, w, fast.data(), m.data(), kh, kw, mode);
            const int b = RankFilterKernel(f.data(), h, w, rank.data(), m.data(), kh, kw, mode);
            ASSERT_EQ(a, b) << "round " << round << " " << kh << "x" << kw << " on " << h << "x" << w;
            ASSERT_TRUE(SameBits(fast, rank)) << "round " << round << " " << kh << "x" << kw << " on " << h << "x" << w;
            statuses[a == 0 ? 0 : a == ST_MIRROR_BORDER_TOO_WIDE ? 1 : 2]++;
        }
    }
    // Both answers were met: results and the frame's refusal.
    EXPECT_GT(statuses[0], 0);
    EXPECT_GT(statuses[1], 0);
}

TEST(FlatExtremesRank, NanGivesTheRankFiltersUpdateFailure) {
    // A NaN in the middle of a 9 x 9 float plane with a 3 x 3 square: windows move off it.
    std::vector<float> f(81, 1.0f), out(81, 7.0f), rank(81, 7.0f);
    f[40] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<uint8_t> m(9, 1);
    for (const int mode : {0, 1}) {
        EXPECT_EQ(RankExtremeKernel(f.data(), 9, 9, out.data(), m.data(), 3, 3, mode), ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED);
        EXPECT_EQ(RankFilterKernel(f.data(), 9, 9, rank.data(), m.data(), 3, 3, mode), ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED);
        EXPECT_TRUE(SameBits(out, rank));
    }
    // Without the NaN the same call runs.
    f[40] = 2.0f;
    EXPECT_EQ(RankExtremeKernel(f.data(), 9, 9, out.data(), m.data(), 3, 3, 0), 0);
    EXPECT_EQ(out[30], 2.0f);
    EXPECT_EQ(out[0], 1.0f);
}

TEST(FlatExtremesRank, StatusesOfTheFrameAndTheEmptyWindow) {
    const std::vector<uint16_t> f{1, 2, 3, 4, 5, 6};  // 2 x 3
    std::vector<uint16_t> out(6, 9);
    struct Case {
        int kh, kw, status;
    };
    // Half the mask reaching the image size is refused; a mask wider than the image is not.
    const Case cases[] = {{3, 5, 0}, {4, 1, ST_MIRROR_BORDER_TOO_WIDE}, {1, 6, ST_MIRROR_BORDER_TOO_WIDE},
                          {3, 1, 0}, {1, 1, 0}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> m(size_t(c.kh * c.kw), 1);
        out.assign(6, 9);
        EXPECT_EQ(RankExtremeKernel(f.data(), 2, 3, out.data(), m.data(), c.kh, c.kw, 0), c.status) << c.kh << "x" << c.kw;
        if (c.status != 0) {
            EXPECT_EQ(out, std::vector<uint16_t>(6, 9));
        }
    }
    // 1 x 1 copies; 3 x 5 reaches every pixel of a 2 x 3 image.
    const std::vector<uint8_t> one{1}, all(15, 1);
    ASSERT_EQ(RankExtremeKernel(f.data(), 2, 3, out.data(), one.data(), 1, 1, 1), 0);
    EXPECT_EQ(out, f);
    ASSERT_EQ(RankExtremeKernel(f.data(), 2, 3, out.data(), all.data(), 3, 5, 0), 0);
    EXPECT_EQ(out, std::vector<uint16_t>(6, 6));
    // A window without a cell answers as the rank filter does: 3030 for list types.
    const std::vector<float> g(6, 1.0f);
    std::vector<float> fo(6, 0.0f);
    const std::vector<uint8_t> none(9, 0);
    EXPECT_EQ(RankExtremeKernel(g.data(), 2, 3, fo.data(), none.data(), 3, 3, 0),
              RankFilterKernel(g.data(), 2, 3, fo.data(), none.data(), 3, 3, 0));
    EXPECT_EQ(RankExtremeKernel(g.data(), 2, 3, fo.data(), none.data(), 3, 3, 0), ST_ISOTROPIC_HISTOGRAM_BUILD_FAILED);
}

TEST(FlatExtremesRank, OrderDependentValuesAreFound) {
    std::vector<float> f(200000, 1.0f);
    EXPECT_FALSE(HasOrderDependentValues(f.data(), int64_t(f.size())));
    f[199999] = -0.0f;
    EXPECT_TRUE(HasOrderDependentValues(f.data(), int64_t(f.size())));
    f[199999] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(HasOrderDependentValues(f.data(), int64_t(f.size())));
    f[70000] = -std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(HasOrderDependentValues(f.data(), int64_t(f.size())));
    std::vector<double> d(10, -1.0);
    EXPECT_FALSE(HasOrderDependentValues(d.data(), 10));
    d[3] = std::numeric_limits<double>::signaling_NaN();
    EXPECT_TRUE(HasOrderDependentValues(d.data(), 10));
    const std::vector<uint8_t> bytes(10, 0);
    EXPECT_FALSE(HasOrderDependentValues(bytes.data(), 10));
}

TEST(ReplicateBorder, StatusTableAndFrame) {
    // A 2 x 3 image framed in 4 x 7 at (1, 2).
    struct Case {
        int framedHeight, framedWidth, top, left, status;
    };
    const Case cases[] = {
        {4, 7, -1, 2, ST_SUBIMAGE_NEGATIVE_Y},           {4, 7, 1, -1, ST_SUBIMAGE_NEGATIVE_X},
        {4, 7, -1, -1, ST_SUBIMAGE_NEGATIVE_Y},          {4, 4, 1, 2, ST_SUBIMAGE_OUTSIDE_HORIZONTALLY},
        {2, 7, 1, 2, ST_SUBIMAGE_OUTSIDE_VERTICALLY},    {2, 4, 1, 2, ST_SUBIMAGE_OUTSIDE_HORIZONTALLY},
        {6, 7, 2, 2, ST_MIRROR_BORDER_TOO_WIDE},         {4, 10, 1, 3, ST_MIRROR_BORDER_TOO_WIDE},
        {4, 7, 1, 2, 0},
    };
    EXPECT_EQ(ST_SUBIMAGE_NEGATIVE_Y, 2000);
    EXPECT_EQ(ST_SUBIMAGE_NEGATIVE_X, 2002);
    EXPECT_EQ(ST_SUBIMAGE_OUTSIDE_HORIZONTALLY, 2004);
    EXPECT_EQ(ST_SUBIMAGE_OUTSIDE_VERTICALLY, 2006);
    EXPECT_EQ(ST_MIRROR_BORDER_TOO_WIDE, 2011);
    const std::vector<int> image{1, 2, 3, 4, 5, 6};
    for (const Case& c : cases) {
        std::vector<int> framed(size_t(c.framedHeight * c.framedWidth), 0);
        if (c.status == 0) {
            ASSERT_EQ(CopyBlock(image.data(), 2, 3, 0, 0, 2, 3, framed.data(), c.framedHeight, c.framedWidth, c.top, c.left), 0);
        }
        const std::vector<int> before = framed;
        EXPECT_EQ(ReplicateBorderPad(image.data(), 2, 3, c.framedHeight, c.framedWidth, c.top, c.left, framed.data()),
                  c.status);
        EXPECT_EQ(ReplicateBorderStatus(2, 3, c.framedHeight, c.framedWidth, c.top, c.left), c.status);
        if (c.status != 0) { EXPECT_EQ(framed, before); }
        else
            EXPECT_EQ(framed, (std::vector<int>{1, 1, 1, 2, 3, 3, 3,  //
                                                1, 1, 1, 2, 3, 3, 3,  //
                                                4, 4, 4, 5, 6, 6, 6,  //
                                                4, 4, 4, 5, 6, 6, 6}));
    }
}

}  // namespace
