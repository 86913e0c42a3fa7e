/*
 * Checks the histogram of complex pixels: how equal pairs merge, the order in which distinct pairs
 * come out, and what the queries answer from that order. Lists of pairs are turned into two
 * planes, built into a histogram and compared with hand-written answers, a std::map of counts or
 * an expected order. The order is the difficult part, because the comparator uses one rule for two
 * pairs on a shared axis and another for the rest, so some sets of pairs have no consistent order.
 * Sets with a consistent order are checked position by position; for sets with cycles, the checks
 * cover complete counts, working lookup and the same result on one thread.
 */
#include "engine/statistics/hist_complex.h"

#include <gtest/gtest.h>

#include "platform/parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "engine/core/raise_status.h"
#include "engine/statistics/hist_arrays.h"
#include "engine/statistics/hist_sorted.h"
#include "tests/support/histograms.h"

using namespace OZOengine;
using ozotest::RefuseArrays;

namespace {

// Two planes from a list of pairs.
std::vector<double> PlanesOf(const std::vector<ComplexValue>& pairs) {
    // All real parts come first and all imaginary parts after them, so pair i sits at i and n + i.
    // The pairs (1, 2) and (3, 4) give 1, 3, 2, 4.
    std::vector<double> planes(2 * pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        planes[i] = pairs[i].re;
        planes[pairs.size() + i] = pairs[i].im;
    }
    return planes;
}

// The planes are destroyed when this returns, so the tests rely on the histogram not reading its
// input after construction. The length passed is the number of pairs, half the number of doubles.
OZO_CplxHist HistOf(const std::vector<ComplexValue>& pairs) {
    const std::vector<double> planes = PlanesOf(pairs);
    return OZO_CplxHist(planes.data(), int64_t(pairs.size()));
}

// Copies the distinct pairs in the histogram's own order; GetBinCount() bounds the array, not the
// number of pixels.
std::vector<ComplexValue> ValuesOf(const OZO_CplxHist& h) {
    return std::vector<ComplexValue>(h.Values(), h.Values() + h.GetBinCount());
}

// True when both pairs have a zero in the same part, which is when the comparator leaves the sum
// of magnitudes aside. (0, 0) shares an axis with (3, 0) and with (0, 3), but (0, 1) and (1, 0)
// share none.
bool SameAxis(const ComplexValue& a, const ComplexValue& b) {
    return (a.re == 0 && b.re == 0) || (a.im == 0 && b.im == 0);
}

}  // namespace

// The answers must be exactly -1, 0 or 1, since later tests compare with -1 and not just with the
// sign. The axis rule goes before the sum: (0, -5) is below (0, 1) although its sum is 5 against
// 1, while (0, -5) against (1, 0) has no shared axis and is above it by 5 to 1.
TEST(ComplexHist, CompareComplexRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { ComplexValue a, b; int expected; };
    const Case cases[] = {
        {{1, 2}, {1, 2}, 0},
        {{-0.0, 3}, {0.0, 3}, 0},
        {{0, -5}, {0, 1}, -1},   // both on the imaginary axis: by the imaginary part
        {{0, 1}, {0, -5}, 1},
        {{3, 0}, {1, 0}, 1},     // both on the real axis: by the real part
        {{-3, 0}, {1, 0}, -1},
        {{1, 2}, {2, 1}, -1},    // equal sums: by the real part
        {{2, 1}, {1, 2}, 1},
        {{1, -2}, {1, 2}, -1},   // equal sums and real parts: by the imaginary part
        {{1, 1}, {0, 5}, -1},    // by |re| + |im|
        {{0, -5}, {1, 0}, 1},
        {{nan, 1}, {1, 1}, 1},   // a NaN sum answers 1 either way
        {{1, 1}, {nan, 1}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareComplex(c.a, c.b), c.expected)
            << "(" << c.a.re << "," << c.a.im << ") vs (" << c.b.re << "," << c.b.im << ")";
}

TEST(ComplexHist, OrderFollowsTheAxisWhenAllPairsLieOnIt) {
    struct Case {
        const char* name;
        std::vector<ComplexValue> pairs;
        // The rule the histogram reports for its whole set. One pair off the axis is enough to
        // leave the pure axis order, as the third case shows.
        OZO_CplxHist::Order order;
        std::vector<ComplexValue> sorted;
    };
    // In the first case (1, 0) and (1, -0.0) are one value, so six pairs give five. In the last
    // case the axis pairs (1, 0) and (3, 0) are both positive, so the sum puts them in the same
    // order as the axis rule would and no merging is needed. The sums there run 1, 1, 2, 3, 3, 3,
    // with ties settled by the real part.
    const Case cases[] = {
        {"real axis", {{3, 0}, {-1, 0}, {0, 0}, {-3, 0}, {1, 0}, {1, -0.0}},
         OZO_CplxHist::Order::RealAxis, {{-3, 0}, {-1, 0}, {0, 0}, {1, 0}, {3, 0}}},
        {"imaginary axis", {{0, 1}, {0, -5}, {0, 0}}, OZO_CplxHist::Order::ImaginaryAxis, {{0, -5}, {0, 0}, {0, 1}}},
        {"anywhere", {{3, 0}, {2, 1}, {0, 1}, {1, 2}, {1, 0}, {-1, -1}},
         OZO_CplxHist::Order::SumOfMagnitudes, {{0, 1}, {1, 0}, {-1, -1}, {1, 2}, {2, 1}, {3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OZO_CplxHist h = HistOf(c.pairs);
        EXPECT_EQ(h.SortOrder(), c.order);
        const std::vector<ComplexValue> values = ValuesOf(h);
        // This has to stop the test on a mismatch, or the loop below could index past the end of
        // the expected list.
        ASSERT_EQ(values.size(), c.sorted.size());
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i].re, c.sorted[i].re) << i;
            EXPECT_EQ(values[i].im, c.sorted[i].im) << i;
        }
    }
}

TEST(ComplexHist, PairsDistinctInEitherPartAreDistinctValues) {
    // The sums are 3 for (1, 2) and 4 for both (1, 3) and (2, 2), and the real part settles that
    // tie. The order is therefore (1, 2), (1, 3), (2, 2) with counts 2, 3, 1, on which all the
    // answers below depend.
    OZO_CplxHist h = HistOf({{1, 3}, {1, 2}, {1, 2}, {2, 2}, {1, 3}, {1, 3}});
    EXPECT_EQ(h.kindTag, OZO_1dHist::KIND_COMPLEX);
    EXPECT_EQ(h.GetTotalCount(), 6u);
    ASSERT_EQ(h.GetBinCount(), 3u);
    std::vector<HistogramEntry> entries;
    h.AppendValueCounts(entries);
    ASSERT_EQ(entries.size(), 3u);
    const HistogramEntry expected[] = {{1, 2, 2}, {1, 3, 3}, {2, 2, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].value, expected[i].value) << i;
        EXPECT_EQ(entries[i].secondValue, expected[i].secondValue) << i;
        EXPECT_EQ(entries[i].count, expected[i].count) << i;
    }
    // (1, 3) has the most pixels and is not the last pair.
    const PixelValue mode = h.GetModeValue();
    EXPECT_EQ(mode.kind, VALUE_COMPLEX);
    EXPECT_EQ(mode.d1, 1);
    EXPECT_EQ(mode.d2, 3);
    EXPECT_EQ(h.GetModeCount(), 3u);

    // The extremes are the first and last pairs of the sorted order, not the smallest and largest
    // of each part: the maximum is (2, 2) although 3 occurs as an imaginary part.
    const PixelValue min = h.GetMinValue(), max = h.GetMaxValue();
    EXPECT_EQ(min.kind, VALUE_COMPLEX);
    EXPECT_EQ(min.d1, 1);
    EXPECT_EQ(min.d2, 2);
    EXPECT_EQ(max.d1, 2);
    EXPECT_EQ(max.d2, 2);

    // The answer is the first pair whose running count exceeds n. The running counts are 2, 5, 6,
    // so n = 1 still gives (1, 2), n = 2 moves on to (1, 3), and n = 6, which no count exceeds,
    // stays at the last pair.
    struct CountCase { uint32_t n; double re, im; };
    for (CountCase c : {CountCase{0, 1, 2}, CountCase{1, 1, 2}, CountCase{2, 1, 3}, CountCase{4, 1, 3},
                        CountCase{5, 2, 2}, CountCase{6, 2, 2}}) {
        const PixelValue v = h.GetValueAtCount(c.n);
        EXPECT_EQ(v.kind, VALUE_COMPLEX);
        EXPECT_EQ(v.d1, c.re) << c.n;
        EXPECT_EQ(v.d2, c.im) << c.n;
    }
    // Here the running count only has to reach the target, unlike the query by count: 2 falls
    // short of 3, and 5 reaches it at (1, 3).
    const PixelValue median = h.GetValueAtFraction(0.5);  // t = 3
    EXPECT_EQ(median.d1, 1);
    EXPECT_EQ(median.d2, 3);

    // The pair itself is not counted: above (1, 2) lie 3 + 1 = 4 pixels. A pair that is absent
    // answers 0, the same as the highest pair, so 0 alone does not tell the two apart.
    struct AboveCase { ComplexValue v; uint32_t count; };
    for (AboveCase c : {AboveCase{{1, 2}, 4}, AboveCase{{1, 3}, 1}, AboveCase{{2, 2}, 0}, AboveCase{{1, 2.5}, 0},
                        AboveCase{{std::numeric_limits<double>::quiet_NaN(), 2}, 0}})
        EXPECT_EQ(h.CountAbove(c.v), c.count) << c.v.re << "," << c.v.im;
    EXPECT_EQ(h.CountAt({1, 3}), 3u);
    // (3, 1) has the same sum as the stored (1, 3), so a match on the sum alone would be wrong
    // here.
    EXPECT_EQ(h.CountAt({3, 1}), 0u);

    // The caller provides the room for both copies, one element for each distinct pair.
    std::vector<PixelValue> values(h.GetBinCount());
    h.CopyValues(values.data());
    EXPECT_EQ(values[2].kind, VALUE_COMPLEX);
    EXPECT_EQ(values[2].d1, 2);
    std::vector<uint32_t> counts(h.GetBinCount());
    h.CopyCounts(counts.data());
    EXPECT_EQ(counts, (std::vector<uint32_t>{2, 3, 1}));
}

TEST(ComplexHist, ValueNotOnTheAxisIsNotFoundInAnAxisHistogram) {
    // All three pairs lie on the real axis, where the real part alone decides the order. A lookup
    // must still compare the imaginary part, or (2, 1) would be taken for (2, 0) and answer 1.
    OZO_CplxHist h = HistOf({{1, 0}, {2, 0}, {3, 0}});
    EXPECT_EQ(h.CountAbove({2, 0}), 1u);
    EXPECT_EQ(h.CountAbove({2, 1}), 0u);
    EXPECT_EQ(h.CountAt({2, -0.0}), 1u);
}

TEST(ComplexHist, EmptyAndSingle) {
    const double none = 0;
    // The length 0 makes the histogram empty; the pointer still refers to a real double.
    OZO_CplxHist e(&none, 0);
    EXPECT_EQ(e.GetBinCount(), 0u);
    EXPECT_EQ(e.GetModeCount(), 0u);
    // An empty histogram has two different markers. The mode answers the lowest double in both
    // parts, while the query by fraction answers the lowest float and is of the real kind, not the
    // complex one.
    EXPECT_EQ(e.GetModeValue().d1, -1.7976931348623158e307);
    EXPECT_EQ(e.GetModeValue().d2, -1.7976931348623158e307);
    const PixelValue v = e.GetValueAtFraction(0.5);
    EXPECT_EQ(v.kind, VALUE_REAL);
    EXPECT_EQ(v.d1, -3.4028234663852886e38);

    // With a single pair the rule that keeps the last pair out of the mode does not apply.
    OZO_CplxHist one = HistOf({{-2, 7}});
    EXPECT_EQ(one.GetModeCount(), 1u);
    EXPECT_EQ(one.GetModeValue().d1, -2);
    EXPECT_EQ(one.GetModeValue().d2, 7);
}

TEST(ComplexHist, LargeInputsAgreeWithCompareComplexAndCountEveryPair) {
    std::mt19937_64 rng(21);
    const size_t n = 150001;
    struct Case { const char* name; int kind; };
    for (Case c : {Case{"anywhere", 0}, Case{"real axis", 1}, Case{"imaginary axis", 2}, Case{"diamond", 3}}) {
        SCOPED_TRACE(c.name);
        std::vector<ComplexValue> pairs(n);
        for (auto& p : pairs) {
            // Quarters from -5 to 5 are exact in binary, so sums of magnitudes carry no rounding
            // and ties are true ties. The small grid also makes sure that many pairs repeat.
            const double a = double(int(rng() % 41) - 20) / 4.0;
            const double b = double(int(rng() % 41) - 20) / 4.0;
            switch (c.kind) {
                case 0: p = {a, rng() % 10 == 0 ? 0.0 : b}; break;  // some on the real axis too
                case 1: p = {a, 0}; break;
                case 2: p = {0, b}; break;
                // Each sum is exactly 5, for example 2 + 3 or 1.25 + 3.75, so the real and then
                // the imaginary part have to do all the ordering.
                default: p = {a, (rng() & 1 ? 1 : -1) * (5.0 - std::fabs(a))}; break;  // one sum for all
            }
        }
        // The map compares with <, for which -0.0 and 0.0 are equal, so both zeros share one key.
        // The diamond produces -0.0 when the real part is 5 or -5.
        std::map<std::pair<double, double>, uint32_t> reference;
        for (const auto& p : pairs) ++reference[{p.re, p.im}];

        OZO_CplxHist h = HistOf(pairs);
        const std::vector<ComplexValue> values = ValuesOf(h);
        ASSERT_EQ(values.size(), reference.size());
        for (size_t i = 0; i < values.size(); ++i) {
            // A pair unknown to the map would be inserted with count 0 and so fail the comparison.
            EXPECT_EQ(h.Counts()[i], (reference[{values[i].re, values[i].im}])) << i;
            // Every pair the comparator can order consistently is in its order.
            if (i > 0 && (c.kind != 0 || !SameAxis(values[i - 1], values[i]))) {
                ASSERT_EQ(CompareComplex(values[i - 1], values[i]), -1) << i;
            }
        }
        {
            // Without the scratch array the histogram has to be built another way, and the result
            // must agree in every value and count. The block keeps the refusal to this one build.
            RefuseArrays refuse(HistogramArray::Scratch);
            OZO_CplxHist slow = HistOf(pairs);
            ASSERT_EQ(slow.GetBinCount(), values.size());
            for (size_t i = 0; i < values.size(); ++i) {
                ASSERT_EQ(slow.Values()[i].re, values[i].re);
                ASSERT_EQ(slow.Values()[i].im, values[i].im);
                ASSERT_EQ(slow.Counts()[i], h.Counts()[i]);
            }
        }
        // Walking from the highest pair down, the sum of the counts already passed is the expected
        // answer, so it is extended only after the check.
        uint64_t above = 0;
        for (size_t i = values.size(); i-- > 0;) {
            ASSERT_EQ(h.CountAbove(values[i]), above) << i;
            above += h.Counts()[i];
        }
    }
}

TEST(ComplexHist, OutOfMemoryThrowsTheCodeOfTheArray) {
    std::vector<double> planes(10000, 1.0);
    struct Case { HistogramArray refused; int code; };
    // The status has to tell which array failed: 446 for the values and 422 for the counts. The
    // input is 5000 pairs, all (1, 1).
    for (Case c : {Case{HistogramArray::Values, 446}, Case{HistogramArray::Counts, 422}}) {
        RefuseArrays refuse(c.refused);
        try {
            OZO_CplxHist h(planes.data(), 5000);
            // Without this a constructor that does not throw would pass unnoticed, since the check
            // sits in the handler.
            ADD_FAILURE() << "no throw";
        } catch (const RaisedStatus& raised) {
            EXPECT_EQ(raised.Status(), c.code);
        }
    }
}

TEST(ComplexHist, SignedZerosMeetAndNaNsGoLast) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Six pairs give four values. (0, 2) and (-0, 2) merge, and so do the two (NaN, 1) pairs,
    // although CompareComplex answers 1 and never 0 when a sum is NaN.
    OZO_CplxHist h = HistOf({{nan, 1}, {1, 1}, {-0.0, 2}, {0.0, 2}, {nan, 1}, {1, -0.0}});
    ASSERT_EQ(h.GetBinCount(), 4u);
    EXPECT_EQ(h.Values()[0].re, 1);  // (1, 0) sum 1
    EXPECT_EQ(h.Values()[1].re, 0);  // (0, 2) and (-0, 2) sum 2
    EXPECT_EQ(h.Counts()[1], 2u);
    EXPECT_EQ(h.Values()[2].re, 1);  // (1, 1) sum 2, larger real part
    EXPECT_TRUE(std::isnan(h.Values()[3].re));
    EXPECT_EQ(h.Counts()[3], 2u);
}

namespace {

// One distinct pair and the number of pixels that carry it; a vector of these in sorted order
// describes a whole expected histogram.
struct Counted {
    ComplexValue v;
    uint32_t count;
};

// The pixels of a list of distinct pairs with their counts, shuffled.
std::vector<ComplexValue> PixelsOf(const std::vector<Counted>& distinct, std::mt19937_64& rng) {
    std::vector<ComplexValue> pixels;
    for (const Counted& c : distinct) pixels.insert(pixels.end(), c.count, c.v);
    // The distinct pairs arrive in their expected order, so without the shuffle a build that did
    // not sort could pass.
    std::shuffle(pixels.begin(), pixels.end(), rng);
    return pixels;
}

// Checks the histogram against the distinct pairs in their expected order: values, counts, the
// extremes, the mode, the median and the count above each pair.
void ExpectOrder(const OZO_CplxHist& h, const std::vector<Counted>& expected) {
    // The expected list must not be empty, since its front and back are read below. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(h.GetBinCount(), expected.size());
    uint64_t total = 0;
    for (const Counted& c : expected) total += c.count;
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(h.Values()[i].re, expected[i].v.re) << i;
        ASSERT_EQ(h.Values()[i].im, expected[i].v.im) << i;
        ASSERT_EQ(h.Counts()[i], expected[i].count) << i;
    }
    EXPECT_EQ(h.MinValue().re, expected.front().v.re);
    EXPECT_EQ(h.MinValue().im, expected.front().v.im);
    EXPECT_EQ(h.MaxValue().re, expected.back().v.re);
    EXPECT_EQ(h.MaxValue().im, expected.back().v.im);
    // Mode: the first largest count, the last pair only when alone.
    size_t mode = 0;
    // Starting from index 0 covers the single pair, and the strict comparison keeps the first of
    // equal counts. For counts 1, 2, 3 the mode is the second pair with 2, because the last pair
    // takes no part.
    for (size_t i = 1; i + 1 < expected.size(); ++i)
        if (expected[i].count > expected[mode].count) mode = i;
    EXPECT_EQ(h.ModeValue().re, expected[mode].v.re);
    EXPECT_EQ(h.ModeValue().im, expected[mode].v.im);
    EXPECT_EQ(h.GetModeCount(), expected[mode].count);
    // Median: the first pair whose running count reaches half the pixels.
    const uint64_t half = total / 2;
    // For counts 1, 2, 3 half is 3: the running count is 1 after the first pair and 3 after the
    // second, so the second is the median. The bound on the index keeps the last pair as the final
    // answer.
    uint64_t running = 0;
    size_t median = 0;
    while (median + 1 < expected.size() && (running += expected[median].count) < half) ++median;
    const PixelValue m = h.GetValueAtFraction(0.5);
    EXPECT_EQ(m.d1, expected[median].v.re);
    EXPECT_EQ(m.d2, expected[median].v.im);
    // Every pair is found where it is; the count above (a sum over the rest) at a spread of them.
    const size_t step = std::max<size_t>(1, expected.size() / 256);
    uint64_t above = 0;
    for (size_t i = expected.size(); i-- > 0;) {
        ASSERT_EQ(h.FindValue(expected[i].v), int64_t(i));
        if (i % step == 0 || i + 1 == expected.size()) {
            ASSERT_EQ(h.CountAbove(expected[i].v), above) << i;
        }
        above += expected[i].count;
    }
}

// Runs body with one thread, then restores the team size.
template <class Body>
void OnOneThread(Body body) {
    ozo::ScopedThreadLimit one(1);
    body();
}

}  // namespace

TEST(ComplexHist, AxisPairsMixedWithGeneralPairsFollowTheComparator) {
    struct Case {
        const char* name;
        std::vector<Counted> expected;  // in the comparator's order
    };
    // In the last case the sum alone would put the origin first, but (-3, 0) precedes it on the
    // real axis and (0, -4) on the imaginary one. Those two share no axis and are ordered by 3
    // against 4.
    const Case cases[] = {
        // By the sum (1, 0) would come first; the real axis puts (-2, 0) before it.
        {"real axis", {{{-2, 0}, 1}, {{1, 0}, 2}, {{1, 1}, 3}}},
        {"imaginary axis", {{{0, -2}, 2}, {{0, 1}, 1}, {{1, 1}, 4}}},
        {"both axes and the origin", {{{-3, 0}, 2}, {{0, -4}, 5}, {{0, 0}, 1}, {{0, 4}, 2}, {{3, 2}, 1}}},
    };
    std::mt19937_64 rng(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tests the fixture itself first, so that a wrong expected list is not mistaken for a
        // wrong histogram.
        for (size_t i = 0; i + 1 < c.expected.size(); ++i)
            ASSERT_EQ(CompareComplex(c.expected[i].v, c.expected[i + 1].v), -1) << "fixture " << i;
        ExpectOrder(HistOf(PixelsOf(c.expected, rng)), c.expected);
    }
    // Values that are not in the histogram, on each list.
    OZO_CplxHist h = HistOf({{-2, 0}, {1, 0}, {1, 1}, {0, 3}});
    for (ComplexValue v : {ComplexValue{2, 0}, ComplexValue{0, 1}, ComplexValue{1, -1}, ComplexValue{7, 7}})
        EXPECT_EQ(h.FindValue(v), -1) << v.re << "," << v.im;
    // The zero's sign does not matter for the lookup, and (-2, 0) is first because it precedes (1,
    // 0) on the real axis despite its larger sum.
    EXPECT_EQ(h.FindValue({-2, -0.0}), 0);
}

TEST(ComplexHist, RandomConsistentSetsComeOutInTheComparatorsOrder) {
    std::mt19937_64 rng(77);
    int consistent = 0;
    // Random sets often contain a cycle and are skipped, so the loop ends after 300 usable sets or
    // 3000 attempts, whichever comes first.
    for (int trial = 0; trial < 3000 && consistent < 300; ++trial) {
        // A few pairs from a small grid, about half on an axis.
        const int m = 3 + int(rng() % 10);
        std::vector<ComplexValue> distinct;
        while (int(distinct.size()) < m) {
            const double a = double(int(rng() % 13) - 6) / 2, b = double(int(rng() % 13) - 6) / 2;
            // Half the draws are general pairs and a quarter goes to each axis; a general draw can
            // still land on an axis when a part is 0.
            const ComplexValue v = rng() % 2 ? ComplexValue{a, b} : (rng() % 2 ? ComplexValue{a, 0} : ComplexValue{0, b});
            bool known = false;
            for (const auto& d : distinct) known |= d.re == v.re && d.im == v.im;
            if (!known) distinct.push_back(v);
        }
        // A complete comparison graph without a cycle has m different numbers of predecessors.
        std::vector<int> before(distinct.size(), 0);
        // Counts for each pair how many others are below it. In a cycle of three each has one
        // predecessor, so the numbers repeat; without cycles they are 0 to m - 1, each once.
        for (size_t i = 0; i < distinct.size(); ++i)
            for (size_t j = 0; j < distinct.size(); ++j)
                if (i != j && CompareComplex(distinct[j], distinct[i]) < 0) ++before[i];
        std::vector<Counted> expected(distinct.size());
        std::vector<bool> used(distinct.size(), false);
        bool acyclic = true;
        for (size_t i = 0; i < distinct.size(); ++i) {
            // The number of predecessors is also the position in the sorted order. A repeated
            // position shows a cycle, and the overwritten list is then dropped.
            const size_t at = size_t(before[i]);
            if (used[at]) acyclic = false;
            else used[at] = true;
            expected[at] = {distinct[i], 1 + uint32_t(rng() % 5)};
        }
        if (!acyclic) continue;
        ++consistent;
        SCOPED_TRACE(trial);
        OZO_CplxHist h = HistOf(PixelsOf(expected, rng));
        for (size_t i = 1; i < expected.size(); ++i) ASSERT_EQ(CompareComplex(h.Values()[i - 1], h.Values()[i]), -1) << i;
        ExpectOrder(h, expected);
    }
    // Guards against a test that skips nearly everything and passes without having checked much.
    EXPECT_GE(consistent, 100);
}

TEST(ComplexHist, LargeConsistentMixedSetAgreesOnOneAndManyThreads) {
    // General pairs with sums below 1000, the negative real axis beyond them, the positive imaginary
    // axis beyond that: the comparator is consistent, and the sum alone would reverse the real axis.
    std::vector<Counted> expected;
    std::mt19937_64 rng(3);
    std::vector<ComplexValue> general;
    // The largest sum is 300 + 150.5 = 450.5. No part is ever 0, so none of these 45000 pairs lies
    // on an axis.
    for (int i = 1; i <= 300; ++i)
        for (int j = 1; j <= 150; ++j) general.push_back({i * (j % 2 ? 1.0 : -1.0), j + 0.5});
    // The rule is written out here and not taken from CompareComplex, so the expected order does
    // not depend on the code under test.
    std::sort(general.begin(), general.end(), [](const ComplexValue& a, const ComplexValue& b) {
        const double sa = std::fabs(a.re) + std::fabs(a.im), sb = std::fabs(b.re) + std::fabs(b.im);
        return sa != sb ? sa < sb : (a.re != b.re ? a.re < b.re : a.im < b.im);
    });
    for (const auto& v : general) expected.push_back({v, 1 + uint32_t(rng() % 3)});
    // Runs from -21000 up to -1000.5. The real parts rise while the magnitudes fall, which is the
    // order that sorting by the sum would turn round.
    for (int i = 40000; i >= 1; --i) expected.push_back({{-(1000 + 0.5 * i), 0}, 1});
    for (int i = 0; i < 2000; ++i) expected.push_back({{0, 50001.0 + i}, 2});
    // The other counts are at most 3, so this pair, at index 43500 of 87000, is the only possible
    // mode.
    expected[expected.size() / 2].count = 9;
    const std::vector<ComplexValue> pixels = PixelsOf(expected, rng);
    OZO_CplxHist many = HistOf(pixels);
    EXPECT_EQ(many.SortOrder(), OZO_CplxHist::Order::Merged);
    ExpectOrder(many, expected);
    // The same pixels in the same order must give the same histogram, so the result may not depend
    // on how the work is divided.
    OnOneThread([&] {
        OZO_CplxHist one = HistOf(pixels);
        ExpectOrder(one, expected);
    });
}

TEST(ComplexHist, SetsWithCyclesEndWithEveryPairCountedOnce) {
    std::mt19937_64 rng(11);
    // A spectrum-like set: real points of both signs among general pairs; and a cycle on its own.
    std::vector<ComplexValue> spectrum;
    std::normal_distribution<double> noise(0.0, 100.0);
    for (int i = 0; i < 120000; ++i) {
        const double re = std::round(noise(rng)), im = std::round(noise(rng));
        // The test for 50 goes first, so 2400 points are put on the real axis and 1372 on the
        // imaginary one.
        spectrum.push_back(i % 50 == 0 ? ComplexValue{re, 0} : (i % 70 == 0 ? ComplexValue{0, im} : ComplexValue{re, im}));
    }
    // (0, -5) is below (0, 1) on the imaginary axis, (0, 1) is below (1, 0) by the real part at
    // equal sums, and (1, 0) is below (0, -5) by 1 against 5. No order satisfies all three.
    const std::vector<ComplexValue> cycle = {{0, -5}, {0, 1}, {1, 0}, {0, -5}, {-3, 0}, {1, 1}, {2, 0}};
    for (const std::vector<ComplexValue>* pixels : std::vector<const std::vector<ComplexValue>*>{&spectrum, &cycle}) {
        std::map<std::pair<double, double>, uint32_t> reference;
        // Both zeros become +0.0 in the key, as rounding a small negative number gives -0.0.
        for (const auto& p : *pixels) ++reference[{p.re == 0 ? 0.0 : p.re, p.im == 0 ? 0.0 : p.im}];
        OZO_CplxHist h = HistOf(*pixels);
        ASSERT_EQ(h.GetBinCount(), reference.size());
        const size_t step = std::max<size_t>(1, h.GetBinCount() / 256);
        uint64_t above = 0;
        for (size_t i = h.GetBinCount(); i-- > 0;) {
            const ComplexValue v = h.Values()[i];
            ASSERT_EQ(h.Counts()[i], (reference[{v.re, v.im}])) << i;
            // Each pair must be found at its own index even where the comparator runs in a circle,
            // so the lookup cannot rely on one consistent order.
            ASSERT_EQ(h.FindValue(v), int64_t(i));
            if (i % step == 0) {
                ASSERT_EQ(h.CountAbove(v), above) << i;
            }
            above += h.Counts()[i];
        }
        // After the loop the sum covers every distinct pair, so no pixel was lost or counted
        // twice.
        EXPECT_EQ(above, pixels->size());
        OnOneThread([&] {
            OZO_CplxHist one = HistOf(*pixels);
            ASSERT_EQ(one.GetBinCount(), h.GetBinCount());
            // The comparator leaves the order of a cycle open, yet it has to come out the same on
            // one thread, index by index.
            for (size_t i = 0; i < h.GetBinCount(); ++i) {
                ASSERT_EQ(one.Values()[i].re, h.Values()[i].re) << i;
                ASSERT_EQ(one.Values()[i].im, h.Values()[i].im) << i;
                ASSERT_EQ(one.Counts()[i], h.Counts()[i]) << i;
            }
            EXPECT_EQ(one.GetModeCount(), h.GetModeCount());
        });
    }
}
