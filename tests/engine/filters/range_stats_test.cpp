// Local statistics within an intensity range: the hand cases, every kind against a brute-force
// oracle over sorted disc values at mirrored coordinates, the checks and the NaN refusal.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/filters/range_stats.h"
#include "engine/kernels/window.h"
#include "tests/engine/filters/filter_oracles.h"

using namespace OZOengine;
using filtertest::Bounce;

namespace {

template <class T>
constexpr bool kBins = std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>;

// The statistic of one window, from its sorted values v, written from the rules directly.
template <class T>
T Oracle(std::vector<T> v, T c, double x, int kind, T imageMin, T imageMax) {
    std::sort(v.begin(), v.end());
    const int64_t n = int64_t(v.size());
    const T med = v[size_t(n / 2)];
    const double hw = x >= 1 ? x : double(c) * x;
    // The in-range set S.
    std::vector<T> s;
    double lo, hi;
    if constexpr (kBins<T>) {
        const double b0 = double(c) - double(imageMin);
        const double top = double(imageMax) - double(imageMin);
        const double l = std::max(b0 - hw, 0.0), u = std::min(b0 + hw, top);
        lo = std::floor(l) + double(imageMin);
        hi = std::floor(u) + double(imageMin);
        if (l <= u)
            for (T a : v)
                if (double(a) >= lo && double(a) <= hi) s.push_back(a);
    } else {
        lo = std::max(double(c) - hw, double(v.front()));
        hi = std::min(double(c) + hw, double(v.back()));
        if constexpr (std::is_same_v<T, uint32_t>) {
            lo = std::trunc(lo);
            hi = std::trunc(hi);
        } else if constexpr (std::is_same_v<T, float>) {
            lo = float(lo);
            hi = float(hi);
        }
        // The first value not below lo (the maximum when none) and the values up to hi after it.
        size_t i = 0;
        while (i + 1 < v.size() && double(v[i]) < lo) ++i;
        const T first = v[i];
        for (T a : v)
            if (a == first || (a > first && double(a) <= hi)) s.push_back(a);
    }
    const int64_t k = int64_t(s.size());
    auto store = [](double m) {
        if constexpr (std::is_same_v<T, uint32_t>) return T(std::trunc(m));
        else return T(m);
    };
    switch (kind) {
        case kRangeMean: {
            if (k <= 1) return med;
            if constexpr (kBins<T>) {
                uint64_t sum = 0;
                for (T a : s) sum += uint64_t(a) - uint64_t(imageMin);
                return T(uint64_t(imageMin) + sum / uint64_t(k));
            } else {
                double sum = 0;
                for (T a : s) sum += double(a);
                return store(sum / double(k));
            }
        }
        case kRangeMedian: return k <= 1 ? med : s[size_t(k / 2)];
        case kRangeVariance: {
            if (k <= 1 || (!kBins<T> && lo == hi)) return T(0);
            long double e1 = 0, e2 = 0;
            for (T a : s) {
                e1 += (long double)a;
                e2 += (long double)a * (long double)a;
            }
            e1 /= k;
            e2 /= k;
            const double var = double(e2 - e1 * e1);
            const double top = std::is_floating_point_v<T> ? double(std::numeric_limits<T>::max())
                                                           : double(std::numeric_limits<T>::max());
            if (var <= 0) return T(0);
            return var > top ? std::numeric_limits<T>::max() : store(var);
        }
        case kRangeMin:
            for (T a : v)
                if (double(a) >= lo && a <= c) return a;
            return med;
        case kRangeMax:
            for (auto it = v.rbegin(); it != v.rend(); ++it)
                if (double(*it) <= hi && *it >= c) return *it;
            return med;
        case kRangeContrast: {
            double mean;
            if constexpr (kBins<T>) {
                uint64_t sum = 0;
                for (T a : v) sum += a;
                mean = double(sum / uint64_t(n));
            } else {
                double sum = 0;
                for (T a : v) sum += double(a);
                mean = sum / double(n);
                if (std::is_same_v<T, uint32_t>) mean = std::trunc(mean);
            }
            if (double(c) < mean) {
                for (T a : v)
                    if (double(a) >= lo && a < c) return a;
            } else {
                for (auto it = v.rbegin(); it != v.rend(); ++it)
                    if (double(*it) <= hi && *it > c) return *it;
            }
            return med;
        }
        default: {
            if constexpr (kBins<T>) {
                if (double(c) >= double(med) - hw) return c;
                std::vector<T> o;
                for (T a : v)
                    if (!(double(a) >= lo && double(a) <= hi) || s.empty()) o.push_back(a);
                if (o.size() < 2) return c;
                return o[o.size() / 2 - 1];
            } else {
                if (c >= med || double(c) + hw > double(v.back())) return c;
                double bound = double(c) + hw;
                if (std::is_same_v<T, uint32_t>) bound = std::trunc(bound);
                if (std::is_same_v<T, float>) bound = float(bound);
                std::vector<T> t;  // from the top down
                for (auto it = v.rbegin(); it != v.rend(); ++it) {
                    if (double(*it) > bound) t.push_back(*it);
                    else {
                        const T keep = *it;
                        for (; it != v.rend() && *it == keep; ++it) t.push_back(*it);
                        break;
                    }
                }
                // The most frequent value of t (lower values win ties) when it repeats.
                int64_t best = 0;
                T pick = t.front();
                for (size_t i = 0; i < t.size();) {
                    size_t j = i;
                    while (j < t.size() && t[j] == t[i]) ++j;
                    if (int64_t(j - i) >= best) {
                        best = int64_t(j - i);
                        pick = t[i];
                    }
                    i = j;
                }
                if (best > 1) return pick;
                return t[std::max<size_t>(t.size() / 2, 1) - 1];
            }
        }
    }
}

template <class T>
std::vector<T> Brute(const std::vector<T>& p, int h, int w, int size, double x, int kind) {
    std::vector<uint8_t> mask(size_t(size) * size);
    EllipticWindowMask(mask.data(), size, size, 1, 0);
    const int r = size / 2;
    const auto mm = std::minmax_element(p.begin(), p.end());
    std::vector<T> out(p.size());
    for (int y = 0; y < h; ++y)
        for (int xx = 0; xx < w; ++xx) {
            std::vector<T> v;
            for (int a = 0; a < size; ++a)
                for (int b = 0; b < size; ++b)
                    if (mask[size_t(a) * size + b]) v.push_back(p[size_t(Bounce(y + a - r, h) * w + Bounce(xx + b - r, w))]);
            out[size_t(y) * w + xx] = Oracle<T>(v, p[size_t(y) * w + xx], x, kind, *mm.first, *mm.second);
        }
    return out;
}

template <class T>
class RangeStats : public ::testing::Test {};
using Types = ::testing::Types<uint8_t, uint16_t, uint32_t, float, double>;
TYPED_TEST_SUITE(RangeStats, Types);

TYPED_TEST(RangeStats, EveryKindEqualsBruteForce) {
    using T = TypeParam;
    const int h = 13, w = 11;
    // Few levels make ranges hold many equal values; the offset keeps fractions of the centre useful.
    const auto few = filtertest::RandomPlane<T>(h, w, 7, 20, 60);
    auto wide = filtertest::RandomPlane<T>(h, w, 8, 0, 200);
    if constexpr (std::is_floating_point_v<T>)
        for (T& v : wide) v = T(std::round(v));  // ties in float data too
    for (const std::vector<T>* in : {&few, static_cast<const std::vector<T>*>(&wide)})
        for (int size : {3, 5, 11})
            for (double x : {0.3, 1.0, 2.5, 40.0})
                for (int kind = 0; kind <= 6; ++kind) {
                    std::vector<T> out(in->size());
                    ASSERT_EQ(RangeStatsDispatch(in->data(), h, w, out.data(), size, x, kind), 0);
                    const auto expected = Brute(*in, h, w, size, x, kind);
                    if constexpr (std::is_floating_point_v<T>) {
                        for (size_t i = 0; i < out.size(); ++i)
                            ASSERT_NEAR(out[i], expected[i], 1e-6 * (1 + std::fabs(double(expected[i]))))
                                << "kind " << kind << " size " << size << " x " << x << " at " << i;
                    } else {
                        ASSERT_EQ(out, expected) << "kind " << kind << " size " << size << " x " << x;
                    }
                }
}

// Tall planes carry the ranked rows down many rows; a wide one ranks more than 64 x 64 values per row;
// zeros of both signs are one value.
TYPED_TEST(RangeStats, TallAndWidePlanesEqualBruteForce) {
    using T = TypeParam;
    struct Case {
        int h, w, size;
        double levels;
        const char* what;
    };
    for (const Case& c : {Case{40, 9, 5, 12, "tall, ties"}, Case{23, 12, 7, 200, "tall"},
                          Case{7, 900, 5, 250, "wide"}}) {
        auto in = filtertest::RandomPlane<T>(c.h, c.w, 17, 0, c.levels);
        if constexpr (std::is_floating_point_v<T>) {
            for (size_t i = 0; i < in.size(); ++i) {
                if (c.levels < 100) in[i] = std::round(in[i]) - T(6);
                if (in[i] == 0 && i % 2) in[i] = -in[i];
            }
        }
        for (double x : {0.3, 10.0})
            for (int kind = 0; kind <= 6; ++kind) {
                std::vector<T> out(in.size());
                ASSERT_EQ(RangeStatsDispatch(in.data(), c.h, c.w, out.data(), c.size, x, kind), 0);
                const auto expected = Brute(in, c.h, c.w, c.size, x, kind);
                // An integer variance is truncated: double and long double sums may fall either side.
                const double slack = std::is_integral_v<T> && kind == kRangeVariance ? 1.0 : 0.0;
                for (size_t i = 0; i < out.size(); ++i)
                    ASSERT_NEAR(double(out[i]), double(expected[i]), slack + 1e-6 * (1 + std::fabs(double(expected[i]))))
                        << c.what << ": kind " << kind << " x " << x << " at " << i;
            }
    }
}

// Next and Previous against an ordered set, within one word, across word edges and summary levels.
TEST(RangeStatsCases, RankBitsFindNeighbours) {
    for (const int64_t size : {int64_t(1), int64_t(64), int64_t(65), int64_t(4097), int64_t(300000)}) {
        range_detail::RankBits bits;
        bits.Resize(size);
        std::set<int64_t> reference;
        std::mt19937_64 rng{uint64_t(size)};
        auto check = [&](int64_t i) {
            const auto next = reference.lower_bound(i);
            EXPECT_EQ(bits.Next(i), next == reference.end() ? -1 : *next) << size << " next " << i;
            const auto after = reference.upper_bound(i);
            EXPECT_EQ(bits.Previous(i), after == reference.begin() ? -1 : *std::prev(after)) << size << " previous " << i;
        };
        for (int round = 0; round < 400; ++round) {
            const int64_t i = int64_t(rng() % uint64_t(size));
            if (reference.count(i)) {
                reference.erase(i);
                bits.Erase(i);
            } else {
                reference.insert(i);
                bits.Insert(i);
            }
            for (int64_t at : {i, int64_t(rng() % uint64_t(size)), int64_t(0), size - 1}) check(at);
        }
    }
}

// The window {10, 10, 12, 50, 200} around a centre of 10 with x = 5: a 3 x 3 image whose centre
// pixel's window is the cross of five cells.
TEST(RangeStatsCases, HandWindow) {
    const std::vector<uint8_t> p = {0, 10, 0, 12, 10, 50, 0, 200, 0};
    struct Case {
        int kind;
        uint8_t expected;
    };
    for (const Case& k : {Case{kRangeMean, 10}, Case{kRangeMedian, 10}, Case{kRangeMin, 10}, Case{kRangeMax, 12},
                          Case{kRangeVariance, 0}, Case{kRangeContrast, 12}, Case{kRangeMedianOutside, 10}}) {
        std::vector<uint8_t> out(9);
        ASSERT_EQ(RangeStatsDispatch(p.data(), 3, 3, out.data(), 3, 5.0, k.kind), 0);
        EXPECT_EQ(out[4], k.expected) << "kind " << k.kind;
    }
}

// 100 +- 10.5: integer types take 89 ... 110, float and double 89.5 ... 110.5.
TEST(RangeStatsCases, FlooredBoundsAgainstExactBounds) {
    // Centre 100 with neighbours 89, 110, 111 and 200 (the cross of a 3 x 3 image).
    const std::vector<double> values = {0, 89, 0, 110, 100, 111, 0, 200, 0};
    std::vector<uint8_t> b(values.begin(), values.end()), ob(9);
    std::vector<double> d(values), od(9);
    ASSERT_EQ(RangeStatsDispatch(b.data(), 3, 3, ob.data(), 3, 10.5, kRangeMin), 0);
    ASSERT_EQ(RangeStatsDispatch(d.data(), 3, 3, od.data(), 3, 10.5, kRangeMin), 0);
    EXPECT_EQ(ob[4], 89);
    EXPECT_EQ(od[4], 100);
    ASSERT_EQ(RangeStatsDispatch(b.data(), 3, 3, ob.data(), 3, 10.5, kRangeMax), 0);
    EXPECT_EQ(ob[4], 110);
}

TEST(RangeStatsCases, VarianceClampsAndOutsideTakesLowerMiddle) {
    // Centre 0 with 0, 255, 255, 255 around it: 15606 clamps to 255.
    std::vector<uint8_t> p = {0, 0, 0, 255, 0, 255, 0, 255, 0}, out(9);
    ASSERT_EQ(RangeStatsDispatch(p.data(), 3, 3, out.data(), 3, 300.0, kRangeVariance), 0);
    EXPECT_EQ(out[4], 255);
    // A dark centre 0 whose range (x = 1) holds 0 and 1; the window's other values 10, 20, 30 give 10.
    std::vector<uint8_t> q = {0, 10, 0, 20, 0, 30, 0, 1, 0};
    ASSERT_EQ(RangeStatsDispatch(q.data(), 3, 3, out.data(), 3, 1.0, kRangeMedianOutside), 0);
    EXPECT_EQ(out[4], 10);
}

TEST(RangeStatsCases, ConstantImage) {
    std::vector<uint16_t> p(30, 700), out(30);
    for (int kind = 0; kind <= 6; ++kind) {
        ASSERT_EQ(RangeStatsDispatch(p.data(), 5, 6, out.data(), 5, 0.5, kind), 0);
        EXPECT_EQ(out, std::vector<uint16_t>(30, kind == kRangeVariance ? 0 : 700)) << kind;
    }
}

TEST(RangeStatsCases, Checks) {
    std::vector<float> p(40, 1.0f), out(40);
    for (const auto& [size, status] : {std::pair{0, ST_KERNEL_SIZE_NOT_ODD}, {2, ST_KERNEL_SIZE_NOT_ODD},
                                       {-2, ST_KERNEL_SIZE_NOT_ODD}, {-3, ST_KERNEL_SIZE_NEGATIVE},
                                       {1, ST_KERNEL_REFUSED_3005}, {9, ST_KERNEL_TOO_WIDE}, {7, ST_KERNEL_TOO_HIGH}})
        EXPECT_EQ(RangeStatsDispatch(p.data(), 5, 8, out.data(), size, 2.0, kRangeMean), int(status)) << size;
    EXPECT_EQ(RangeStatsDispatch(p.data(), 8, 5, out.data(), 7, 2.0, kRangeMean), int(ST_KERNEL_TOO_WIDE));
    EXPECT_EQ(RangeStatsDispatch(p.data(), 5, 8, out.data(), 5, 2.0, kRangeMean), 0);
    // A NaN could never leave a running list: refused before anything is written.
    p[39] = std::numeric_limits<float>::quiet_NaN();
    std::fill(out.begin(), out.end(), 3.0f);
    EXPECT_EQ(RangeStatsDispatch(p.data(), 5, 8, out.data(), 3, 2.0, kRangeMean), int(ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED));
    EXPECT_EQ(out, std::vector<float>(40, 3.0f));
}

}  // namespace
