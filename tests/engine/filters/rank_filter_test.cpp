// Rank filter against a brute-force sort of every window of the edge-replicated image.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/filters/rank_filter.h"
#include "engine/kernels/window.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// Value at rank of the window at position (p, q): cell (i, j) covers pixel (p - hh + i, q - hw + j),
// coordinates clamped; even sizes combine the positions on both sides.
template <class T>
std::vector<T> Oracle(const std::vector<T>& src, int h, int w, const std::vector<uint8_t>& mask, int mh, int mw,
                      int mode) {
    const int hh = mh / 2, hw = mw / 2;
    auto at = [&](int p, int q) {
        std::vector<T> v;
        for (int i = 0; i < mh; ++i)
            for (int j = 0; j < mw; ++j) {
                if (!mask[size_t(i * mw + j)]) continue;
                const int y = std::clamp(p - hh + i, 0, h - 1);
                const int x = std::clamp(q - hw + j, 0, w - 1);
                v.push_back(src[size_t(y * w + x)]);
            }
        std::sort(v.begin(), v.end());
        return mode == 0 ? v.back() : mode == 1 ? v.front() : v[v.size() / 2];
    };
    std::vector<T> out(src.size());
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            std::vector<T> vals = {at(r, c)};
            if (mw % 2 == 0) vals.push_back(at(r, c + 1));
            if (mh % 2 == 0) vals.push_back(at(r + 1, c));
            if (mw % 2 == 0 && mh % 2 == 0) vals.push_back(at(r + 1, c + 1));
            std::sort(vals.begin(), vals.end());
            T v;
            if (vals.size() == 1) v = vals[0];
            else if (mode == 0) v = vals.back();
            else if (mode == 1 || vals.size() == 2) v = vals.front();
            else v = vals[1];
            out[size_t(r * w + c)] = v;
        }
    return out;
}

std::vector<uint8_t> Square(int mh, int mw) { return std::vector<uint8_t>(size_t(mh * mw), 1); }

std::vector<uint8_t> Circle(int k) {
    std::vector<uint8_t> m(size_t(k * k));
    EllipticWindowMask(m.data(), k, k, 1, 0);
    return m;
}

std::vector<uint8_t> Ring(int k) {
    auto m = Square(k, k);
    for (int i = 1; i < k - 1; ++i)
        for (int j = 1; j < k - 1; ++j) m[size_t(i * k + j)] = 0;
    return m;
}

template <class T>
std::vector<T> Random(int n, std::mt19937& rng, bool narrow) {
    std::vector<T> v(static_cast<size_t>(n));
    for (T& x : v) {
        const unsigned r = narrow ? unsigned(rng() % 6) + 3 : unsigned(rng());
        if constexpr (std::is_floating_point_v<T>) x = narrow ? T(int(r) - 5) * T(0.5) : T(int(r % 2001) - 1000) / T(7);
        else x = T(r);
    }
    return v;
}

struct MaskCase {
    std::string name;
    std::vector<uint8_t> mask;
    int mh, mw;
};

template <class T>
void CheckAgainstOracle(unsigned seed) {
    std::mt19937 rng(seed);
    const MaskCase masks[] = {
        {"square 3", Square(3, 3), 3, 3},   {"square 4", Square(4, 4), 4, 4},   {"square 15", Square(15, 15), 15, 15},
        {"circle 4", Circle(4), 4, 4},      {"circle 5", Circle(5), 5, 5},      {"circle 11", Circle(11), 11, 11},
        {"ring 5", Ring(5), 5, 5},          {"1 x 2", Square(1, 2), 1, 2},      {"2 x 2", Square(2, 2), 2, 2},
        {"3 x 7", Square(3, 7), 3, 7},      {"7 x 3", Square(7, 3), 7, 3},
    };
    const int sizes[][2] = {{17, 19}, {1, 23}, {23, 1}, {9, 40}};
    for (const MaskCase& m : masks) {
        for (const auto& s : sizes) {
            const int h = s[0], w = s[1];
            if (m.mh / 2 >= h || m.mw / 2 >= w) continue;
            for (bool narrow : {true, false}) {
                const auto src = Random<T>(h * w, rng, narrow);
                for (int mode = 0; mode < 3; ++mode) {
                    SCOPED_TRACE(m.name + " " + std::to_string(h) + "x" + std::to_string(w) + " mode " +
                                 std::to_string(mode) + (narrow ? " narrow" : " wide"));
                    std::vector<T> dst(src.size());
                    ASSERT_EQ(RankFilterKernel(src.data(), h, w, dst.data(), m.mask.data(), m.mh, m.mw, mode), 0);
                    ASSERT_EQ(dst, Oracle(src, h, w, m.mask, m.mh, m.mw, mode));
                }
            }
        }
    }
    // Half the mask height one short of the image height.
    const auto src = Random<T>(8 * 5, rng, false);
    auto mask = Square(15, 3);
    std::vector<T> dst(src.size());
    ASSERT_EQ(RankFilterKernel(src.data(), 8, 5, dst.data(), mask.data(), 15, 3, 2), 0);
    EXPECT_EQ(dst, Oracle(src, 8, 5, mask, 15, 3, 2));
}

}  // namespace

TEST(RankFilter, MatchesSortedWindows8Bit) { CheckAgainstOracle<uint8_t>(1); }
TEST(RankFilter, MatchesSortedWindows16Bit) { CheckAgainstOracle<uint16_t>(2); }
TEST(RankFilter, MatchesSortedWindows32Bit) { CheckAgainstOracle<uint32_t>(3); }
TEST(RankFilter, MatchesSortedWindowsFloat) { CheckAgainstOracle<float>(4); }
TEST(RankFilter, MatchesSortedWindowsDouble) { CheckAgainstOracle<double>(5); }

TEST(RankFilter, HandCases) {
    {
        SCOPED_TRACE("median of 3 x 3 on a 5 x 5 ramp: the corner counts four times");
        std::vector<uint8_t> ramp(25);
        for (int i = 0; i < 25; ++i) ramp[size_t(i)] = uint8_t(i);
        std::vector<uint8_t> dst(25);
        auto mask = Square(3, 3);
        ASSERT_EQ(RankFilterKernel(ramp.data(), 5, 5, dst.data(), mask.data(), 3, 3, 2), 0);
        EXPECT_EQ(dst[0], 1);  // {0,0,0,0,1,1,5,5,6}
        EXPECT_EQ(dst[12], 12);
    }
    {
        SCOPED_TRACE("2 x 2 maximum is the 3 x 3 maximum");
        std::vector<uint8_t> src = {1, 2, 3, 4, 9, 6, 7, 8, 5};
        std::vector<uint8_t> dst(9);
        auto mask = Square(2, 2);
        ASSERT_EQ(RankFilterKernel(src.data(), 3, 3, dst.data(), mask.data(), 2, 2, 0), 0);
        EXPECT_EQ(dst, std::vector<uint8_t>(9, 9));
    }
    {
        SCOPED_TRACE("1 x 2 median and row [1, 5, 3] with 3 and 2");
        std::vector<uint16_t> src = {1, 5, 3};
        std::vector<uint16_t> dst(3);
        auto two = Square(1, 2);
        ASSERT_EQ(RankFilterKernel(src.data(), 1, 3, dst.data(), two.data(), 1, 2, 2), 0);
        EXPECT_EQ(dst, (std::vector<uint16_t>{1, 5, 3}));  // min(max(1,1), max(1,5)), min(5, 5), min(5, 3)
        auto three = Square(1, 3);
        ASSERT_EQ(RankFilterKernel(src.data(), 1, 3, dst.data(), three.data(), 1, 3, 2), 0);
        EXPECT_EQ(dst, (std::vector<uint16_t>{1, 3, 3}));
    }
}

TEST(RankFilter, Statuses) {
    std::vector<float> src(4 * 6, 1.0f);
    std::vector<float> dst(src.size());
    auto tall = Square(9, 1);
    EXPECT_EQ(RankFilterKernel(src.data(), 4, 6, dst.data(), tall.data(), 9, 1, 2), ST_MIRROR_BORDER_TOO_WIDE);
    auto wide = Square(1, 13);
    EXPECT_EQ(RankFilterKernel(src.data(), 4, 6, dst.data(), wide.data(), 1, 13, 0), ST_MIRROR_BORDER_TOO_WIDE);
    std::vector<uint8_t> empty(9, 0);
    EXPECT_EQ(RankFilterKernel(src.data(), 4, 6, dst.data(), empty.data(), 3, 3, 2),
              ST_ISOTROPIC_HISTOGRAM_BUILD_FAILED);
    // A NaN in the last column, which no window ever leaves, is refused in median mode.
    src[size_t(2 * 6 + 5)] = std::numeric_limits<float>::quiet_NaN();
    auto sq = Square(3, 3);
    EXPECT_EQ(RankFilterKernel(src.data(), 4, 6, dst.data(), sq.data(), 3, 3, 2), ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED);
    // In minimum mode a NaN fails when a window moves off it.
    src[size_t(2 * 6 + 5)] = 1.0f;
    src[size_t(1 * 6 + 1)] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(RankFilterKernel(src.data(), 4, 6, dst.data(), sq.data(), 3, 3, 1), ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED);
}

TEST(RankFilter, InPlaceEqualsSeparateBuffers) {
    std::mt19937 rng(9);
    auto src = Random<uint16_t>(30 * 31, rng, false);
    auto mask = Circle(5);
    std::vector<uint16_t> dst(src.size());
    ASSERT_EQ(RankFilterKernel(src.data(), 30, 31, dst.data(), mask.data(), 5, 5, 2), 0);
    ASSERT_EQ(RankFilterKernel(src.data(), 30, 31, src.data(), mask.data(), 5, 5, 2), 0);
    EXPECT_EQ(src, dst);
}

TEST(RankFilter, MedianAcrossManyTilesAndLevels) {
    // Images wider and higher than one tile of the ranked median, with many distinct values, ties
    // and both zeros, and 16-bit data over the full range (long runs of empty levels).
    std::mt19937 rng(21);
    const int h = 150, w = 97;
    const MaskCase masks[] = {{"circle 7", Circle(7), 7, 7}, {"square 4", Square(4, 4), 4, 4}, {"ring 5", Ring(5), 5, 5}};
    for (const MaskCase& m : masks) {
        SCOPED_TRACE(m.name);
        std::vector<float> f(size_t(h * w));
        for (float& v : f) v = rng() % 3 ? float(int(rng() % 100001) - 50000) / 64.0f : (rng() % 2 ? 0.0f : -0.0f);
        std::vector<float> fo(f.size());
        ASSERT_EQ(RankFilterKernel(f.data(), h, w, fo.data(), m.mask.data(), m.mh, m.mw, 2), 0);
        EXPECT_EQ(fo, Oracle(f, h, w, m.mask, m.mh, m.mw, 2));
        const auto u = Random<uint32_t>(h * w, rng, false);
        std::vector<uint32_t> uo(u.size());
        ASSERT_EQ(RankFilterKernel(u.data(), h, w, uo.data(), m.mask.data(), m.mh, m.mw, 2), 0);
        EXPECT_EQ(uo, Oracle(u, h, w, m.mask, m.mh, m.mw, 2));
        const auto s = Random<uint16_t>(h * w, rng, false);
        std::vector<uint16_t> so(s.size());
        ASSERT_EQ(RankFilterKernel(s.data(), h, w, so.data(), m.mask.data(), m.mh, m.mw, 2), 0);
        EXPECT_EQ(so, Oracle(s, h, w, m.mask, m.mh, m.mw, 2));
    }
    // A window much wider than the smallest tile.
    const auto d = Random<double>(40 * 300, rng, false);
    auto wide = Square(3, 251);
    std::vector<double> dout(d.size());
    ASSERT_EQ(RankFilterKernel(d.data(), 40, 300, dout.data(), wide.data(), 3, 251, 2), 0);
    EXPECT_EQ(dout, Oracle(d, 40, 300, wide, 3, 251, 2));
}

TEST(RankFilter, Median8BitOverColumnHistograms) {
    // 8-bit medians come from column histograms: masks with one run per column (squares, circles,
    // ellipses, odd and even), several runs per column (rings, a scattered mask) and masks one cell
    // thin; images of noise, of few levels (ties) and of ramps that carry the median across the 16
    // level blocks and back, so a block's levels are refreshed after columns away from it.
    std::mt19937 rng(31);
    std::vector<uint8_t> scattered(30);
    for (uint8_t& c : scattered) c = rng() % 3 == 0;
    std::vector<uint8_t> ellipse(7 * 3);
    EllipticWindowMask(ellipse.data(), 3, 7, 1, 0);
    const MaskCase masks[] = {
        {"square 2", Square(2, 2), 2, 2},   {"square 3", Square(3, 3), 3, 3},    {"square 4", Square(4, 4), 4, 4},
        {"square 15", Square(15, 15), 15, 15}, {"square 16", Square(16, 16), 16, 16}, {"circle 4", Circle(4), 4, 4},
        {"circle 5", Circle(5), 5, 5},      {"circle 6", Circle(6), 6, 6},      {"circle 15", Circle(15), 15, 15},
        {"circle 14", Circle(14), 14, 14},  {"ellipse 7 x 3", ellipse, 7, 3},   {"ring 5", Ring(5), 5, 5},
        {"ring 9", Ring(9), 9, 9},          {"scattered 5 x 6", scattered, 5, 6}, {"1 x 9", Square(1, 9), 1, 9},
        {"9 x 1", Square(9, 1), 9, 1},      {"1 x 1", Square(1, 1), 1, 1},
    };
    const int sizes[][2] = {{37, 41}, {19, 33}};
    for (const MaskCase& m : masks) {
        for (const auto& s : sizes) {
            const int h = s[0], w = s[1];
            for (int kind = 0; kind < 3; ++kind) {
                std::vector<uint8_t> src(size_t(h * w));
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        uint8_t& v = src[size_t(y * w + x)];
                        if (kind == 0) v = uint8_t(rng());
                        else if (kind == 1) v = uint8_t(15 + rng() % 3);
                        else v = uint8_t(std::abs((x * 29 + y * 3) % 400 - 200) + rng() % 40);
                    }
                SCOPED_TRACE(m.name + " " + std::to_string(h) + "x" + std::to_string(w) + " kind " +
                             std::to_string(kind));
                const auto expected = Oracle(src, h, w, m.mask, m.mh, m.mw, 2);
                std::vector<uint8_t> dst(src.size());
                ASSERT_EQ(RankFilterKernel(src.data(), h, w, dst.data(), m.mask.data(), m.mh, m.mw, 2), 0);
                ASSERT_EQ(dst, expected);
                ASSERT_EQ(RankFilterKernel(src.data(), h, w, src.data(), m.mask.data(), m.mh, m.mw, 2), 0);
                ASSERT_EQ(src, expected) << "in place";
            }
        }
    }
}

TEST(RankFilter, Median8BitStatuses) {
    // The column-histogram median gives the framing's refusal, destination untouched.
    std::vector<uint8_t> src(4 * 6, 1), dst(src.size(), 7);
    auto tall = Square(9, 1), wide = Square(1, 13), circle = Circle(9);
    EXPECT_EQ(RankFilterKernel(src.data(), 4, 6, dst.data(), tall.data(), 9, 1, 2), ST_MIRROR_BORDER_TOO_WIDE);
    EXPECT_EQ(RankFilterKernel(src.data(), 4, 6, dst.data(), wide.data(), 1, 13, 2), ST_MIRROR_BORDER_TOO_WIDE);
    EXPECT_EQ(RankFilterKernel(src.data(), 4, 6, dst.data(), circle.data(), 9, 9, 2), ST_MIRROR_BORDER_TOO_WIDE);
    EXPECT_EQ(dst, std::vector<uint8_t>(src.size(), 7));
}

TEST(RankFilter, Median8BitAcrossTiles) {
    // Images of several bands of rows and strips of columns, odd sizes, so that every tile edge and
    // the image's last partial tile meet the frame.
    std::mt19937 rng(32);
    const int h = 150, w = 1101;
    std::vector<uint8_t> src(size_t(h * w));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) src[size_t(y * w + x)] = uint8_t((x / 7 + y / 5) % 2 ? rng() : 120 + rng() % 16);
    const MaskCase masks[] = {{"square 15", Square(15, 15), 15, 15}, {"square 14", Square(14, 14), 14, 14},
                              {"circle 7", Circle(7), 7, 7}};
    for (const MaskCase& m : masks) {
        SCOPED_TRACE(m.name);
        std::vector<uint8_t> dst(src.size());
        ASSERT_EQ(RankFilterKernel(src.data(), h, w, dst.data(), m.mask.data(), m.mh, m.mw, 2), 0);
        EXPECT_EQ(dst, Oracle(src, h, w, m.mask, m.mh, m.mw, 2));
    }
}

TEST(RankFilter, Median8BitSmallSquaresMatchSortedWindows) {
    // Full 3 x 3 and 5 x 5 windows take the minimum-maximum networks: widths on both sides of the
    // vector lengths, sizes down to the smallest the frame allows, and the extreme levels, ties and
    // noise, against the sorted windows and against the same values' 16-bit median.
    std::mt19937 rng(43);
    const int sizes[][2] = {{2, 2}, {3, 3}, {2, 7}, {7, 2}, {3, 31}, {5, 33}, {9, 64}, {6, 65}, {11, 97}, {4, 130}};
    for (int k : {3, 5}) {
        const auto mask = Square(k, k);
        for (const auto& s : sizes) {
            const int h = s[0], w = s[1];
            if (k / 2 >= h || k / 2 >= w) continue;
            for (int kind = 0; kind < 4; ++kind) {
                std::vector<uint8_t> src(size_t(h * w));
                for (uint8_t& v : src) {
                    if (kind == 0) v = uint8_t(rng());
                    else if (kind == 1) v = rng() % 2 ? 255 : 0;
                    else if (kind == 2) v = uint8_t(rng() % 3 == 0 ? 255 : rng() % 3 == 0 ? 0 : 254 + rng() % 2);
                    else v = uint8_t(rng() % 2);
                }
                SCOPED_TRACE("k " + std::to_string(k) + " " + std::to_string(h) + "x" + std::to_string(w) + " kind " +
                             std::to_string(kind));
                const std::vector<uint16_t> wide(src.begin(), src.end());
                std::vector<uint16_t> wideOut(wide.size());
                ASSERT_EQ(RankFilterKernel(wide.data(), h, w, wideOut.data(), mask.data(), k, k, 2), 0);
                std::vector<uint8_t> dst(src.size());
                ASSERT_EQ(RankFilterKernel(src.data(), h, w, dst.data(), mask.data(), k, k, 2), 0);
                ASSERT_EQ(dst, Oracle(src, h, w, mask, k, k, 2));
                ASSERT_TRUE(std::equal(dst.begin(), dst.end(), wideOut.begin()));
            }
        }
    }
    // The frame's refusal stays that of the other 8-bit medians, the destination untouched.
    std::vector<uint8_t> src(2 * 9, 1), dst(src.size(), 7);
    const auto five = Square(5, 5);
    EXPECT_EQ(RankFilterKernel(src.data(), 2, 9, dst.data(), five.data(), 5, 5, 2), ST_MIRROR_BORDER_TOO_WIDE);
    EXPECT_EQ(dst, std::vector<uint8_t>(src.size(), 7));
}
