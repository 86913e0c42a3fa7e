/*
 * Checks the histograms that keep distinct float, double or unsigned values in ascending order
 * with a count for each. Small inputs are compared with answers worked out by hand; large ones go
 * to two independent references, one counting in a std::map and one sorting and then counting
 * runs. The map reference cannot take NaNs, so its data is made without them, while the other
 * orders them last explicitly. Further tests refuse single arrays, to see that a missing scratch
 * array changes no result and that a missing values or counts array raises its status code.
 */
#include "engine/statistics/hist_sorted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/statistics/hist_arrays.h"
#include "tests/support/histograms.h"

using namespace OZOengine;
using ozotest::RealValue;
using ozotest::RefuseArrays;

namespace {

// Distinct values and counts straight from a std::map, with the mode by its definition: the value
// of the largest count among all but the highest value (the lowest of equal counts), or the only one.
template <class T>
struct Reference {
    // The two vectors run in parallel: counts[i] belongs to values[i], in ascending order of
    // value.
    std::vector<T> values;
    std::vector<uint32_t> counts;
    T mode{};
    uint32_t modeCount = 0;
};

template <class T, class Less = std::less<T>>
Reference<T> ReferenceOf(const std::vector<T>& data) {
    // The default order works only without NaNs, which would break the map's ordering. The data
    // must also hold at least one value, because with none the size minus one below would wrap
    // round to a huge bound.
    std::map<T, uint32_t, Less> m;
    for (T v : data) ++m[v];
    Reference<T> r;
    for (auto [v, c] : m) {
        r.values.push_back(v);
        r.counts.push_back(c);
    }
    const size_t candidates = r.values.size() == 1 ? 1 : r.values.size() - 1;
    // The strict comparison keeps the lowest value of equal counts, and the bound leaves out the
    // highest value unless it is the only one.
    for (size_t i = 0; i < candidates; ++i)
        if (r.counts[i] > r.modeCount) {
            r.modeCount = r.counts[i];
            r.mode = r.values[i];
        }
    return r;
}

template <class H, class T>
void ExpectMatches(const H& h, const Reference<T>& r) {
    // Values are compared with ==, so this suits data without NaNs, and the reference must not be
    // empty because its front and back are read.
    ASSERT_EQ(h.GetBinCount(), r.values.size());
    for (size_t i = 0; i < r.values.size(); ++i) {
        ASSERT_EQ(h.Values()[i], r.values[i]) << i;
        ASSERT_EQ(h.Counts()[i], r.counts[i]) << i;
    }
    EXPECT_EQ(h.GetModeCount(), r.modeCount);
    EXPECT_EQ(h.ModeValue(), r.mode);
    EXPECT_EQ(h.MinValue(), r.values.front());
    EXPECT_EQ(h.MaxValue(), r.values.back());
}

}  // namespace

TEST(SortedHist, FloatExampleOfDistinctValuesModeAndQueries) {
    // Two ones, three twos and four threes: the running counts 2, 5, 9 decide all the queries
    // below.
    const std::vector<float> data = {3, 1, 2, 3, 2, 3, 1, 2, 3};
    OZO_FltHst h(data.data(), int64_t(data.size()));
    ASSERT_EQ(h.GetBinCount(), 3u);
    EXPECT_EQ(h.GetTotalCount(), 9u);
    EXPECT_EQ(h.kindTag, OZO_1dHist::KIND_SCALAR);
    std::vector<uint32_t> counts(3);
    h.CopyCounts(counts.data());
    EXPECT_EQ(counts, (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(h.GetModeCount(), 3u);  // 3 has four pixels but is the highest value
    EXPECT_EQ(RealValue(h.GetModeValue()), 2);
    EXPECT_EQ(RealValue(h.GetMinValue()), 1);
    EXPECT_EQ(RealValue(h.GetMaxValue()), 3);

    // The running count must exceed n: n = 1 is still within the two ones, n = 2 already gives 2,
    // and n = 5 gives 3. Anything from 9 on stays at the highest value.
    struct CountCase { uint32_t n; double value; };
    for (CountCase c : {CountCase{0, 1}, CountCase{1, 1}, CountCase{2, 2}, CountCase{4, 2}, CountCase{5, 3},
                        CountCase{8, 3}, CountCase{9, 3}, CountCase{1000, 3}})
        EXPECT_EQ(RealValue(h.GetValueAtCount(c.n)), c.value) << c.n;
    // The fraction of the 9 pixels is cut to a whole number that the running count has to reach.
    // 0.3 gives 2.7, cut to 2, which the two ones reach; 0.34 gives 3.06, cut to 3, which needs
    // the twos. A fraction above 1 stays at the highest value.
    struct FractionCase { double x; double value; };
    for (FractionCase c : {FractionCase{0.0, 1}, FractionCase{0.2, 1}, FractionCase{0.3, 1}, FractionCase{0.34, 2}, FractionCase{0.5, 2},
                           FractionCase{0.6, 2}, FractionCase{0.67, 3}, FractionCase{1.0, 3}, FractionCase{5.0, 3}})
        EXPECT_EQ(RealValue(h.GetValueAtFraction(c.x)), c.value) << c.x;
    // Only stored values have a count above them. 1.5 lies between two values and answers 0, not
    // the 7 pixels that are larger; the highest value answers 0 as well.
    struct AboveCase { float v; uint32_t count; };
    for (AboveCase c : {AboveCase{1, 7}, AboveCase{2, 4}, AboveCase{3, 0}, AboveCase{1.5f, 0}, AboveCase{0, 0},
                        AboveCase{std::numeric_limits<float>::quiet_NaN(), 0}})
        EXPECT_EQ(h.CountAbove(c.v), c.count) << c.v;
    EXPECT_EQ(h.CountAt(2), 3u);
    EXPECT_EQ(h.CountAt(2.5f), 0u);
}

TEST(SortedHist, ModeEdgeCases) {
    struct Case {
        const char* name;
        std::vector<double> data;
        double mode;
        uint32_t modeCount;
    };
    // With 1, 9, 9, 9, 9 the nine is the highest value and takes no part, so the single 1 is the
    // mode with count 1. In the last case 3 has three pixels against two and is not the highest,
    // so it replaces the earlier 1.
    const Case cases[] = {
        {"lower of equal counts", {7, 5, 7, 5}, 5, 2},
        {"single value", {7}, 7, 1},
        {"one value many times", {-2.5, -2.5, -2.5}, -2.5, 3},
        {"highest only when alone", {1, 9, 9, 9, 9}, 1, 1},
        {"later run must be strictly longer", {1, 1, 2, 2, 3, 3, 3, 4}, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OZO_DblHst h(c.data.data(), int64_t(c.data.size()));
        EXPECT_EQ(RealValue(h.GetModeValue()), c.mode);
        EXPECT_EQ(h.GetModeCount(), c.modeCount);
    }
}

TEST(SortedHist, UIntOfOneValue) {
    // 4000000000 does not fit a signed 32-bit integer, so a signed conversion on the way would
    // show as a negative value.
    const std::vector<uint32_t> data(50, 4000000000u);
    OZO_UIntHst h(data.data(), int64_t(data.size()));
    EXPECT_EQ(RealValue(h.GetModeValue()), 4000000000.0);
    EXPECT_EQ(h.GetModeCount(), 50u);
    EXPECT_EQ(RealValue(h.GetValueAtFraction(1.0)), 4000000000.0);
    EXPECT_EQ(h.GetBinCount(), 1u);
    EXPECT_EQ(h.CountAbove(4000000000u), 0u);
}

TEST(SortedHist, EmptyHistogramAnswersTheNoValueMarker) {
    const float none = 0;
    OZO_FltHst f(&none, 0);
    const std::vector<double> d = {1, 2};
    const std::vector<uint8_t> mask = {0, 0};
    // The data has two values but the mask selects neither, which must count as empty just like a
    // length of 0.
    OZO_DblHst masked(d.data(), mask.data(), 2);
    const uint32_t u = 0;
    OZO_UIntHst i(&u, 0);
    struct Case { const OZO_1dHist* h; double mode; };
    // The mode's marker depends on the type: the lowest float, the lowest double, or the largest
    // unsigned value. The other queries answer the lowest float for all three types.
    for (Case c : {Case{&f, -3.4028234663852886e38}, Case{&masked, -1.7976931348623158e307}, Case{&i, 4294967295.0}}) {
        EXPECT_EQ(c.h->GetBinCount(), 0u);
        EXPECT_EQ(c.h->GetTotalCount(), 0u);
        EXPECT_EQ(c.h->GetModeCount(), 0u);
        EXPECT_EQ(RealValue(c.h->GetModeValue()), c.mode);
        EXPECT_EQ(RealValue(c.h->GetValueAtFraction(0.5)), -3.4028234663852886e38);
        EXPECT_EQ(RealValue(c.h->GetValueAtCount(0)), -3.4028234663852886e38);
        EXPECT_EQ(RealValue(c.h->GetMinValue()), -3.4028234663852886e38);
        EXPECT_EQ(RealValue(c.h->GetMaxValue()), -3.4028234663852886e38);
        std::vector<HistogramEntry> entries;
        c.h->AppendValueCounts(entries);
        EXPECT_TRUE(entries.empty());
    }
}

TEST(SortedHist, MagnitudesOfTwoPlanes) {
    // Pixels (3, 4), (0, 5), (-6, 8): re plane then im plane.
    const std::vector<double> planes = {3, 0, -6, 4, 5, 8};
    // The length is the number of pixels, while the array holds twice as many doubles. The
    // magnitudes are sqrt(9 + 16) = 5, sqrt(0 + 25) = 5 and sqrt(36 + 64) = 10, so two distinct
    // values remain.
    OZO_DblHst h(planes.data(), 3, true);
    ASSERT_EQ(h.GetBinCount(), 2u);
    EXPECT_EQ(h.Values()[0], 5.0);
    EXPECT_EQ(h.Counts()[0], 2u);
    EXPECT_EQ(h.Values()[1], 10.0);
    EXPECT_EQ(h.GetTotalCount(), 3u);
    OZO_DblHst plain(planes.data(), 3);  // without the flag only the first n doubles
    ASSERT_EQ(plain.GetBinCount(), 3u);
    EXPECT_EQ(plain.Values()[0], -6.0);
}

TEST(SortedHist, MaskedTakesSelectedPositionsAndCountsThem) {
    const std::vector<float> data = {9, 1, 2, 9, 2, 100};
    // Any nonzero byte selects, not just 1: positions 0, 2, 3 and 4 are taken, giving 9, 2, 9, 2.
    // The total counts these four and not the six inputs.
    const std::vector<uint8_t> mask = {1, 0, 3, 1, 255, 0};
    OZO_FltHst h(data.data(), mask.data(), int64_t(data.size()));
    EXPECT_EQ(h.GetTotalCount(), 4u);
    ASSERT_EQ(h.GetBinCount(), 2u);
    EXPECT_EQ(h.Values()[0], 2.0f);
    EXPECT_EQ(h.Counts()[0], 2u);
    EXPECT_EQ(h.Values()[1], 9.0f);
    EXPECT_EQ(h.Counts()[1], 2u);

    const std::vector<uint32_t> u = {5, 6, 7};
    const std::vector<uint8_t> m = {0, 1, 0};
    // One selected pixel leaves one distinct value, which is then both the highest value and the
    // mode.
    OZO_UIntHst one(u.data(), m.data(), 3);
    EXPECT_EQ(one.GetBinCount(), 1u);
    EXPECT_EQ(one.ModeValue(), 6u);
    EXPECT_EQ(one.GetModeCount(), 1u);
}

TEST(SortedHist, SignedZerosShareOneValueAndNaNsSortLast) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The three zeros of either sign become one value and the three NaNs of either sign another,
    // leaving -inf, 0, 1, +inf and NaN. The NaNs tie with the zeros at three pixels, but as the
    // last value they cannot be the mode.
    const std::vector<float> data = {nan, 0.0f, -0.0f, -inf, inf, -nan, 0.0f, 1.0f, nan};
    OZO_FltHst h(data.data(), int64_t(data.size()));
    ASSERT_EQ(h.GetBinCount(), 5u);
    EXPECT_EQ(h.Values()[0], -inf);
    EXPECT_EQ(h.Values()[1], 0.0f);
    EXPECT_EQ(h.Counts()[1], 3u);
    EXPECT_EQ(h.Values()[2], 1.0f);
    EXPECT_EQ(h.Values()[3], inf);
    EXPECT_TRUE(std::isnan(h.Values()[4]));
    EXPECT_EQ(h.Counts()[4], 3u);
    EXPECT_EQ(h.ModeValue(), 0.0f);
    EXPECT_EQ(h.CountAbove(-0.0f), 2u + 3u);  // 1 and +inf, and the NaNs
    EXPECT_EQ(h.CountAt(-0.0f), 3u);
}

TEST(SortedHist, ComparatorsAnswerOneAgainstNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double a, b; int expected; };
    // A NaN answers 1 on either side and even against itself, so these functions cannot show that
    // two NaNs are equal, although the histogram gathers them in one value.
    for (Case c : {Case{1, 2, -1}, Case{2, 1, 1}, Case{2, 2, 0}, Case{-0.0, 0.0, 0}, Case{nan, 1, 1}, Case{1, nan, 1},
                   Case{nan, nan, 1}}) {
        EXPECT_EQ(CompareDoubles(c.a, c.b), c.expected) << c.a << " " << c.b;
        EXPECT_EQ(CompareFloats(float(c.a), float(c.b)), c.expected) << c.a << " " << c.b;
    }
    // Subtracting and reading the result as a signed 32-bit integer would give a negative number
    // here, so the values have to be compared as unsigned.
    EXPECT_EQ(CompareUInts(4000000000u, 1), 1);
    EXPECT_EQ(CompareUInts(1, 4000000000u), -1);
    EXPECT_EQ(CompareUInts(7, 7), 0);
}

TEST(SortedHist, LargeInputsMatchReferenceForEveryKind) {
    // Large enough for the radix path; values drawn from narrow and from full ranges, with and
    // without a mask.
    std::mt19937_64 rng(11);
    // The narrow range puts about 67 pixels on each of its 3000 values, and the full range leaves
    // mostly single ones, so both long and short runs occur.
    const size_t n = 200003;
    std::vector<uint8_t> mask(n);
    for (auto& m : mask) m = uint8_t(rng() % 4 == 0 ? 0 : 1);
    // Builds the expected input of a masked histogram by picking the selected elements in order;
    // it works for all three element types.
    auto masked = [&](const auto& data) {
        std::remove_cvref_t<decltype(data)> out;
        for (size_t i = 0; i < n; ++i)
            if (mask[i]) out.push_back(data[i]);
        return out;
    };

    for (int range = 0; range < 2; ++range) {
        SCOPED_TRACE(range ? "full range" : "narrow range");
        std::vector<uint32_t> u(n);
        std::vector<float> f(n);
        std::vector<double> d(n);
        for (size_t i = 0; i < n; ++i) {
            const uint64_t r = rng();
            u[i] = range ? uint32_t(r) : uint32_t(r % 3000);
            // The mask clears the highest and lowest exponent bits and keeps the sign. The
            // exponent can then never be all ones, so no infinity or NaN arises and the map
            // reference stays usable. The double below is treated the same way.
            f[i] = range ? std::bit_cast<float>(uint32_t(r) & 0xbf7fffffu) : float(int(r % 3000) - 1500) * 0.25f;
            d[i] = range ? std::bit_cast<double>(r & 0xbfefffffffffffffu) : double(int(r % 3000) - 1500) / 7.0;
        }
        // Each type is built with and without the mask; the masked histogram must equal one made
        // from the selected elements alone.
        ExpectMatches(OZO_UIntHst(u.data(), int64_t(n)), ReferenceOf(u));
        ExpectMatches(OZO_FltHst(f.data(), int64_t(n)), ReferenceOf(f));
        ExpectMatches(OZO_DblHst(d.data(), int64_t(n)), ReferenceOf(d));
        ExpectMatches(OZO_UIntHst(u.data(), mask.data(), int64_t(n)), ReferenceOf(masked(u)));
        ExpectMatches(OZO_FltHst(f.data(), mask.data(), int64_t(n)), ReferenceOf(masked(f)));
        ExpectMatches(OZO_DblHst(d.data(), mask.data(), int64_t(n)), ReferenceOf(masked(d)));
    }
}

// Sorts with NaNs last and -0 beside +0, then counts the runs: the expected histogram of any data.
template <class T>
void ExpectSortedAndCounted(const OZO_SortedHist<T>& h, std::vector<T> data) {
    // Only a NaN differs from itself. This also compiles for uint32_t, where it is false for every
    // value.
    const auto isNaN = [](T v) { return v != v; };
    // A NaN is below nothing and every number is below a NaN. All NaNs are thus equivalent, which
    // gives std::sort the consistent order it needs and which plain < would not.
    std::sort(data.begin(), data.end(), [&](T a, T b) { return !isNaN(a) && (isNaN(b) || a < b); });
    std::vector<T> values;
    std::vector<uint32_t> counts;
    for (T v : data) {
        // The equality joins -0 and +0, but NaNs never compare equal and need the second test to
        // form one run.
        if (!values.empty() && (values.back() == v || (isNaN(values.back()) && isNaN(v)))) {
            ++counts.back();
        } else {
            values.push_back(v);
            counts.push_back(1);
        }
    }
    ASSERT_EQ(h.GetBinCount(), values.size());
    ASSERT_EQ(h.GetTotalCount(), data.size());
    size_t mode = 0;
    // The data must not be empty, or the size minus one would wrap round. With one distinct value
    // that value is the only candidate.
    for (size_t j = 0; j < (values.size() == 1 ? 1 : values.size() - 1); ++j)
        if (counts[j] > counts[mode]) mode = j;
    for (size_t j = 0; j < values.size(); ++j) {
        ASSERT_EQ(h.Counts()[j], counts[j]) << j;
        // A NaN can only be checked for being one; its sign and payload are left open.
        if (isNaN(values[j])) {
            ASSERT_TRUE(isNaN(h.Values()[j])) << j;
        } else {
            ASSERT_EQ(h.Values()[j], values[j]) << j;
            // The zero of -0 and +0 is +0.
            if constexpr (!std::is_same_v<T, uint32_t>) {
                ASSERT_FALSE(h.Values()[j] == 0 && std::signbit(h.Values()[j])) << j;
            }
        }
    }
    EXPECT_EQ(h.GetModeCount(), counts[mode]);
    // NaN is the last value, so it can be the mode only when all the data is NaN, and == would
    // then fail.
    if (!isNaN(values[mode])) {
        EXPECT_EQ(h.ModeValue(), values[mode]);
    }
}

TEST(SortedHist, ManyThreadsGiveTheSerialResult) {
    // Well above the size from which the passes run on several threads, with an odd length so the
    // chunks differ in size. Full-range bits, a narrow range and a few special values (signed zeros,
    // infinities, NaNs of either sign and other payloads) make both long runs and single values.
    std::mt19937_64 rng(31);
    const size_t n = 600011;
    const float fSpecial[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(), std::bit_cast<float>(0x7fc01234u),
                              std::numeric_limits<float>::denorm_min()};
    const double dSpecial[] = {0.0, -0.0, std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::quiet_NaN(), std::bit_cast<double>(0x7ff0000000000f00u),
                               std::numeric_limits<double>::denorm_min()};
    std::vector<uint32_t> u(n);
    std::vector<float> f(n);
    std::vector<double> d(n);
    std::vector<uint8_t> mask(n);
    for (size_t i = 0; i < n; ++i) {
        const uint64_t r = rng();
        // Half the elements take full-range bits, three tenths a narrow range of at most 500
        // values, and the rest come from eight special or small values.
        const int kind = int(r % 10);
        if (kind < 5) {
            u[i] = uint32_t(r >> 32);
            f[i] = std::bit_cast<float>(uint32_t(r >> 32));
            d[i] = std::bit_cast<double>(r ^ (r << 7));
        } else if (kind < 8) {
            u[i] = uint32_t(r >> 40) % 500;
            // The shift leaves 24 bits, so the conversion to int stays positive and the remainder
            // lies between 0 and 499.
            f[i] = float(int(r >> 40) % 500 - 250) * 0.5f;
            d[i] = double(int(r >> 40) % 500 - 250) / 3.0;
        } else {
            u[i] = uint32_t(r >> 61);
            f[i] = fSpecial[(r >> 40) % 8];
            d[i] = dSpecial[(r >> 40) % 8];
        }
        // Selects about two thirds of the positions at random, so equal slices of the input can
        // hold different numbers of selected elements.
        mask[i] = uint8_t((r >> 20) % 3 != 0);
    }
    const auto masked = [&](const auto& data) {
        std::remove_cvref_t<decltype(data)> out;
        for (size_t i = 0; i < n; ++i)
            if (mask[i]) out.push_back(data[i]);
        return out;
    };
    // The second argument is taken by value because the helper sorts it, so the arrays remain in
    // their original order for the calls that follow.
    ExpectSortedAndCounted<uint32_t>(OZO_UIntHst(u.data(), int64_t(n)), u);
    ExpectSortedAndCounted<float>(OZO_FltHst(f.data(), int64_t(n)), f);
    ExpectSortedAndCounted<double>(OZO_DblHst(d.data(), int64_t(n)), d);
    ExpectSortedAndCounted<uint32_t>(OZO_UIntHst(u.data(), mask.data(), int64_t(n)), masked(u));
    ExpectSortedAndCounted<float>(OZO_FltHst(f.data(), mask.data(), int64_t(n)), masked(f));
    ExpectSortedAndCounted<double>(OZO_DblHst(d.data(), mask.data(), int64_t(n)), masked(d));
    // Magnitudes of the first half as real parts and the second as imaginary parts.
    const size_t half = n / 2;
    std::vector<double> magnitudes(half);
    // The expected magnitudes are compared with ==, so the histogram has to give the same doubles
    // as this formula. The squares of very large parts overflow to infinity, where std::hypot
    // could still give a finite value. The odd last element of d is not used.
    for (size_t i = 0; i < half; ++i) magnitudes[i] = std::sqrt(d[i] * d[i] + d[half + i] * d[half + i]);
    ExpectSortedAndCounted<double>(OZO_DblHst(d.data(), int64_t(half), true), magnitudes);
    // One value everywhere: a single run that crosses every chunk.
    const std::vector<float> same(n, -3.5f);
    ExpectSortedAndCounted<float>(OZO_FltHst(same.data(), int64_t(n)), same);
}

TEST(SortedHist, SortsInPlaceWhenTheSecondBufferIsRefused) {
    std::mt19937 rng(5);
    std::vector<float> data(50000);
    for (auto& v : data) v = float(int(rng() % 2001) - 1000) / 8.0f;
    // Built before the refusal begins, so it can use the second buffer; the one built after it
    // cannot. The order of these three statements makes the test cover both ways of sorting.
    OZO_FltHst fast(data.data(), int64_t(data.size()));
    RefuseArrays refuse(HistogramArray::Scratch);
    OZO_FltHst slow(data.data(), int64_t(data.size()));
    ExpectMatches(slow, ReferenceOf(data));
    ExpectMatches(fast, ReferenceOf(data));
}

TEST(SortedHist, OutOfMemoryThrowsTheCodeOfTheArray) {
    // Small inputs run on the calling thread, large ones on all.
    const int64_t large = 200000;
    std::vector<double> d(large, 1.0);
    std::vector<float> f(large, 1.0f);
    std::vector<uint32_t> u(large, 1);
    std::vector<uint8_t> mask(large, 1);
    for (int64_t size : {int64_t(5000), large}) {
        SCOPED_TRACE(size);
        // The constructor call is stored and run later, since it must happen while the refusal is
        // in force and inside the try block.
        struct Case {
            const char* name;
            HistogramArray refused;
            int code;
            std::function<void()> build;
        };
        // Float and double values each have a status of their own, while all counts and the
        // unsigned values share the 32-bit one. The magnitude case passes half the size because it
        // reads two doubles for each pixel.
        const Case cases[] = {
            {"float values", HistogramArray::Values, ST_NO_MEMORY_FLOATS, [&] { OZO_FltHst h(f.data(), size); }},
            {"float counts", HistogramArray::Counts, ST_NO_MEMORY_32BIT, [&] { OZO_FltHst h(f.data(), size); }},
            {"masked float values", HistogramArray::Values, ST_NO_MEMORY_FLOATS, [&] { OZO_FltHst h(f.data(), mask.data(), size); }},
            {"masked float counts", HistogramArray::Counts, ST_NO_MEMORY_32BIT, [&] { OZO_FltHst h(f.data(), mask.data(), size); }},
            {"double values", HistogramArray::Values, ST_NO_MEMORY_DOUBLES, [&] { OZO_DblHst h(d.data(), size); }},
            {"double counts", HistogramArray::Counts, ST_NO_MEMORY_32BIT, [&] { OZO_DblHst h(d.data(), size); }},
            {"magnitude values", HistogramArray::Values, ST_NO_MEMORY_DOUBLES, [&] { OZO_DblHst h(d.data(), size / 2, true); }},
            {"masked double values", HistogramArray::Values, ST_NO_MEMORY_DOUBLES, [&] { OZO_DblHst h(d.data(), mask.data(), size); }},
            {"masked double counts", HistogramArray::Counts, ST_NO_MEMORY_32BIT, [&] { OZO_DblHst h(d.data(), mask.data(), size); }},
            {"uint values", HistogramArray::Values, ST_NO_MEMORY_32BIT, [&] { OZO_UIntHst h(u.data(), size); }},
            {"uint counts", HistogramArray::Counts, ST_NO_MEMORY_32BIT, [&] { OZO_UIntHst h(u.data(), size); }},
            {"masked uint values", HistogramArray::Values, ST_NO_MEMORY_32BIT, [&] { OZO_UIntHst h(u.data(), mask.data(), size); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Made anew for each case, so only the array named by that case is refused.
            RefuseArrays refuse(c.refused);
            try {
                c.build();
                ADD_FAILURE() << "no throw";
            } catch (const RaisedStatus& raised) {
                EXPECT_EQ(raised.Status(), c.code);
            }
        }
    }
    // And a request beyond any address space fails by itself.
    try {
        // 2^62 doubles need 2^65 bytes, which wraps to 0 in 64-bit arithmetic. The request must
        // fail with the usual status before any input is read, as the vector holds only 200000
        // elements.
        OZO_DblHst h(d.data(), int64_t(1) << 62);
        ADD_FAILURE() << "no throw";
    } catch (const RaisedStatus& raised) {
        EXPECT_EQ(raised.Status(), ST_NO_MEMORY_DOUBLES);
    }
}

TEST(SortedHist, ListingsFollowTheSortedOrder) {
    // The values come out as -1 three times, 2.5 twice and 1e300 once. Entries of real histograms
    // keep 0 in the second value, which complex ones use for the imaginary part.
    const std::vector<double> data = {2.5, -1, 2.5, 1e300, -1, -1};
    OZO_DblHst h(data.data(), int64_t(data.size()));
    std::vector<HistogramEntry> entries;
    h.AppendValueCounts(entries);
    ASSERT_EQ(entries.size(), 3u);
    const HistogramEntry expected[] = {{-1, 0, 3}, {2.5, 0, 2}, {1e300, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].value, expected[i].value);
        EXPECT_EQ(entries[i].secondValue, 0.0);
        EXPECT_EQ(entries[i].count, expected[i].count);
    }
    std::vector<PixelValue> values(h.GetBinCount());
    h.CopyValues(values.data());
    EXPECT_EQ(values[1].kind, VALUE_REAL);
    EXPECT_EQ(values[1].d1, 2.5);
}

TEST(SortedHist, DeletedThroughTheInterface) {
    const std::vector<double> data = {1, 2, 3};
    // The unique_ptr deletes the histogram through its base type, which is defined behaviour only
    // if OZO_1dHist has a virtual destructor.
    std::unique_ptr<OZO_1dHist> h = std::make_unique<OZO_DblHst>(data.data(), 3);
    EXPECT_EQ(h->GetBinCount(), 3u);
    EXPECT_EQ(h->GetTotalCount(), 3u);
}
