// Texture directionality: the row-index image worked by hand, the zero cases, and every type
// against a replay of the window multiset (equal values in insertion order) with its own line fits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/transforms/texture_directionality.h"
#include "tests/engine/transforms/texture_oracles.h"

using namespace OZOengine;

namespace {

template <class T>
std::vector<T> RowIndexImage() {
    std::vector<T> p(36);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) p[size_t(y * 6 + x)] = T(y);
    return p;
}

TEST(TextureDirectionality, RowIndexImage) {
    const auto pd = RowIndexImage<double>();
    std::vector<double> od(36);
    ASSERT_EQ(TextureDirectionalityKernel(pd.data(), 6, 6, od.data(), 3), 0);
    const auto p8 = RowIndexImage<uint8_t>();
    std::vector<uint8_t> o8(36);
    ASSERT_EQ(TextureDirectionalityKernel(p8.data(), 6, 6, o8.data(), 3), 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool edge = y == 0 || y == 5;
            // In rows 0 and 5 the mirrored rows tie; after the first step the last three entries
            // (2, 2), (3, 0), (3, 2) fit a line of slope -1 with r2 = 0.25.
            const double expected = !edge ? 0.4 : x == 0 ? 0.2 : 0.25 * std::sqrt(0.5) / 5;
            EXPECT_NEAR(od[size_t(y * 6 + x)], expected, 5e-8) << x << "," << y;
            EXPECT_EQ(o8[size_t(y * 6 + x)], !edge ? 102 : x == 0 ? 51 : 9) << x << "," << y;
        }
    EXPECT_NEAR(od[1], 0.0353553, 5e-8);
}

TEST(TextureDirectionality, ZeroCases) {
    const int h = 10, w = 12;
    const auto random = texturetest::RandomPlane<float>(h, w, 3, 0, 50);
    std::vector<float> flat(size_t(h * w), 4.5f), stripes(size_t(h * w)), out(size_t(h * w), 9.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) stripes[size_t(y * w + x)] = float(x % 3 == 0 ? 10 : x % 3 == 1 ? 20 : 30);
    struct Case {
        const std::vector<float>* image;
        int n;
    };
    // One entry per group (n = 1), no range (constant), the darkest entries in one column (stripes).
    for (const Case c : {Case{&random, 1}, Case{&flat, 5}, Case{&stripes, 3}}) {
        ASSERT_EQ(TextureDirectionalityKernel(c.image->data(), h, w, out.data(), c.n), 0);
        EXPECT_EQ(out, std::vector<float>(size_t(h * w), 0.0f)) << c.n;
    }
}

// The window as a multiset ordered by value alone: equal values go after the ones already in.
template <class T>
struct Entry {
    T v;
    int x, y;
    bool operator<(const Entry& o) const { return v < o.v; }
};

template <class T>
double Fit(const std::vector<Entry<T>>& e, double& slope) {
    const double n = double(e.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    for (const auto& a : e) {
        sx += a.x;
        sy += a.y;
    }
    const double mx = sx / n, my = sy / n;
    for (const auto& a : e) {
        sxx += (a.x - mx) * (a.x - mx);
        sxy += (a.x - mx) * (a.y - my);
        syy += (a.y - my) * (a.y - my);
    }
    slope = 0;
    if (sxx == 0) return 0;
    slope = sxy / sxx;
    if (syy == 0) return 1;
    return sxy * sxy / (sxx * syy);  // r2 of a least-squares line
}

template <class T>
std::vector<double> OracleMeasures(const std::vector<T>& p, int h, int w, int n, double& range) {
    T lo = p[0], hi = p[0];
    for (T v : p) {
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    range = double(T(hi - lo));
    std::vector<double> m(p.size());
    const int half = n / 2;
    auto at = [&](int px, int py) {
        return p[size_t(texturetest::Mirror(py - half, h)) * size_t(w) + size_t(texturetest::Mirror(px - half, w))];
    };
    for (int y0 = 0; y0 < h; ++y0) {
        std::multiset<Entry<T>> set;
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) set.insert({at(k, y0 + j), k, y0 + j});
        for (int x0 = 0; x0 < w; ++x0) {
            if (x0 > 0)
                for (int j = 0; j < n; ++j) {
                    auto it = set.lower_bound({at(x0 - 1, y0 + j), 0, 0});
                    while (it->x != x0 - 1 || it->y != y0 + j) ++it;
                    set.erase(it);
                    set.insert({at(x0 - 1 + n, y0 + j), x0 - 1 + n, y0 + j});
                }
            std::vector<Entry<T>> low(set.begin(), std::next(set.begin(), n)), high(set.rbegin(), std::next(set.rbegin(), n));
            double bl, bh;
            const double rl = Fit(low, bl), rh = Fit(high, bh);
            const double angle = std::atan(bh) - std::atan(bl);
            m[size_t(y0) * w + x0] = rh * rl * (double(set.rbegin()->v) - double(set.begin()->v)) * std::fabs(std::cos(angle));
        }
    }
    return m;
}

template <class T>
void ExpectLikeOracle(int h, int w, int n, unsigned seed, double levels) {
    auto p = texturetest::RandomPlane<T>(h, w, seed, 0, levels);
    if constexpr (std::is_floating_point_v<T>)
        for (T& v : p) v = std::floor(v);  // ties in every window
    std::vector<T> out(p.size());
    ASSERT_EQ(TextureDirectionalityKernel(p.data(), h, w, out.data(), n), 0);
    double range;
    const auto m = OracleMeasures(p, h, w, n, range);
    for (size_t i = 0; i < p.size(); ++i) {
        if constexpr (std::is_floating_point_v<T>) {
            ASSERT_NEAR(double(out[i]), m[i] / range, 1e-6) << "n " << n << " at " << i;
        } else {
            const double top = double(T(~T(0)));
            // A hair of rounding may cross an integer.
            ASSERT_NEAR(double(out[i]), std::trunc(m[i] * top / range), 1.0 + top * 1e-12) << "n " << n << " at " << i;
        }
    }
}

TEST(TextureDirectionality, EveryTypeAgainstAMultisetReplay) {
    for (int n : {1, 3, 5}) {
        ExpectLikeOracle<uint8_t>(13, 14, n, 1, 4);
        ExpectLikeOracle<uint16_t>(12, 11, n, 2, 5);
        ExpectLikeOracle<uint32_t>(11, 12, n, 3, 3);
        ExpectLikeOracle<float>(14, 13, n, 4, 4);
        ExpectLikeOracle<double>(13, 13, n, 5, 6);
        ExpectLikeOracle<double>(15, 16, n, 6, 1000);
    }
}

// The kernel's window against the multiset replay, bit for bit: the replay hands its n lowest and n
// highest entries to the kernel's own measure, so any difference is a difference of window order.
template <class T>
void ExpectSameWindowsAsReplay(const std::vector<T>& p, int h, int w, int n, const char* what) {
    std::vector<T> out(p.size());
    ASSERT_EQ(TextureDirectionalityKernel(p.data(), h, w, out.data(), n), 0) << what;
    T hi, lo;
    const double range = double(ImageValueRange(p.data(), int64_t(p.size()), hi, lo));
    const int half = n / 2;
    auto at = [&](int px, int py) {
        return p[size_t(texturetest::Mirror(py - half, h)) * size_t(w) + size_t(texturetest::Mirror(px - half, w))];
    };
    WindowExtremes<T> e(n);
    for (int y0 = 0; y0 < h; ++y0) {
        std::multiset<Entry<T>> set;
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) set.insert({at(k, y0 + j), k, y0 + j});
        for (int x0 = 0; x0 < w; ++x0) {
            if (x0 > 0)
                for (int j = 0; j < n; ++j) {
                    auto it = set.lower_bound({at(x0 - 1, y0 + j), 0, 0});
                    while (it->x != x0 - 1 || it->y != y0 + j) ++it;
                    set.erase(it);
                    set.insert({at(x0 - 1 + n, y0 + j), x0 - 1 + n, y0 + j});
                }
            auto low = set.begin();
            auto high = set.rbegin();
            for (size_t k = 0; k < size_t(n); ++k, ++low, ++high) {
                e.lowX[k] = low->x;
                e.lowY[k] = low->y;
                e.highX[k] = high->x;
                e.highY[k] = high->y;
            }
            e.first = set.begin()->v;
            e.last = set.rbegin()->v;
            const T expected = texture_detail::Output<T>(DirectionalityMeasure(e, n), range);
            const T got = out[size_t(y0) * size_t(w) + size_t(x0)];
            ASSERT_EQ(std::memcmp(&got, &expected, sizeof(T)), 0)
                << what << ": n " << n << " at (" << x0 << ", " << y0 << ") " << double(got) << " vs " << double(expected);
        }
    }
}

TEST(TextureDirectionality, WindowOrderMatchesTheReplayBitForBit) {
    struct Case {
        int h, w, n;
        double levels;
        const char* what;
    };
    // Tall planes carry each row's sorted cells down many rows; wide ones cross many spans of 2n
    // columns, a window of n >= 7 holds ranks in several words; few levels make long runs of ties.
    const Case cases[] = {{40, 9, 3, 3, "tall, three levels"},  {31, 14, 5, 2, "tall, two levels"},
                          {14, 14, 7, 40, "n = w / 2"},          {12, 620, 5, 6, "wide"},
                          {18, 20, 9, 1e6, "few ties"},           {7, 16, 1, 3, "n = 1"}};
    for (const Case& c : cases) {
        auto u8 = texturetest::RandomPlane<uint8_t>(c.h, c.w, 21, 0, std::min(c.levels, 255.0));
        ExpectSameWindowsAsReplay(u8, c.h, c.w, c.n, c.what);
        auto u32 = texturetest::RandomPlane<double>(c.h, c.w, 22, 0, c.levels);
        std::vector<uint32_t> top(u32.size());
        // Values near the top of the range order as unsigned.
        for (size_t i = 0; i < top.size(); ++i) top[i] = 4294967295u - uint32_t(u32[i]);
        ExpectSameWindowsAsReplay(top, c.h, c.w, c.n, c.what);
        // -0 and +0 are equal values and keep their insertion order; infinities order as values.
        auto f = texturetest::RandomPlane<float>(c.h, c.w, 23, -c.levels / 2, c.levels / 2);
        for (size_t i = 0; i < f.size(); ++i) {
            f[i] = std::trunc(f[i]);
            if (f[i] == 0 && i % 2) f[i] = -0.0f;
            if (i % 37 == 5) f[i] = i % 2 ? INFINITY : -INFINITY;
        }
        ExpectSameWindowsAsReplay(f, c.h, c.w, c.n, c.what);
        auto d = texturetest::RandomPlane<double>(c.h, c.w, 24, -c.levels / 2, c.levels / 2);
        for (size_t i = 0; i < d.size(); ++i) {
            d[i] = std::trunc(d[i]);
            if (d[i] == 0 && i % 3 == 0) d[i] = -0.0;
        }
        ExpectSameWindowsAsReplay(d, c.h, c.w, c.n, c.what);
    }
}

TEST(TextureDirectionality, ChecksWriteNothing) {
    const int h = 6, w = 10;
    std::vector<uint16_t> p(60, 3), out(60, 77);
    struct Case {
        int n, status;
    };
    for (const Case c : {Case{-3, ST_KERNEL_SIZE_NEGATIVE}, Case{-2, ST_KERNEL_SIZE_NEGATIVE}, Case{0, ST_KERNEL_REFUSED_3014},
                         Case{4, ST_MEDIAN_KERNEL_EVEN}, Case{7, ST_KERNEL_TOO_WIDE}, Case{5, ST_KERNEL_TOO_HIGH}})
        EXPECT_EQ(TextureDirectionalityKernel(p.data(), h, w, out.data(), c.n), c.status) << c.n;
    EXPECT_EQ(out, std::vector<uint16_t>(60, 77));
    EXPECT_EQ(TextureDirectionalityKernel(p.data(), h, w, out.data(), 3), 0);
}

// A NaN has no place in a window ordered by value: a floating plane holding one anywhere, the first
// pixel or the last, is refused with the window-move status before anything is written. Infinities
// still order as values.
template <class T>
void ExpectNaNRefused() {
    const int h = 9, w = 11;
    for (const size_t at : {size_t(0), size_t(47), size_t(h * w - 1)}) {
        std::vector<T> p = texturetest::RandomPlane<T>(h, w, 31, -5, 5), out(p.size(), T(77));
        p[at] = std::numeric_limits<T>::quiet_NaN();
        EXPECT_EQ(TextureDirectionalityKernel(p.data(), h, w, out.data(), 3), ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED) << at;
        EXPECT_EQ(out, std::vector<T>(p.size(), T(77))) << at;
        p[at] = std::numeric_limits<T>::infinity();
        EXPECT_EQ(TextureDirectionalityKernel(p.data(), h, w, out.data(), 3), 0) << at;
    }
}

TEST(TextureDirectionality, NaNIsRefusedBeforeAnythingIsWritten) {
    ExpectNaNRefused<float>();
    ExpectNaNRefused<double>();
}

}  // namespace
