// Running window histograms of 8- and 16-bit data against a sorted copy of the window.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/median_histo.h"

using namespace OZOengine;

namespace {

// Fills a fresh histogram over [lo, hi] with the window and seeds all three trackers.
template <class T>
ArrayMedHisto<T> Seeded(int lo, int hi, const std::vector<T>& window) {
    // The window is counted first and the seeds come after, because they are found from the bin
    // counts. SeedMedian also needs the number of values, which fixes how far up the counts the
    // middle lies.
    ArrayMedHisto<T> h(lo, hi);
    for (T v : window) h.Add(v);
    h.SeedMedian(int64_t(window.size()));
    h.SeedMinimum();
    h.SeedMaximum();
    return h;
}

// Replaces one value of the window by another through a one-pair slide of every tracker.
template <class T>
void Replace(ArrayMedHisto<T>& med, ArrayMedHisto<T>& mn, ArrayMedHisto<T>& mx, T leaving, T entering) {
    // The slides take two base pointers and a list of offsets for each. With a single pair at
    // offset 0, the address of one value can stand in for a whole window.
    const int zero = 0;
    SlideArrayMedHisto(&entering, &leaving, &zero, &zero, 1, med);
    SlideArrayMedHistoMin(&entering, &leaving, &zero, &zero, 1, mn);
    SlideArrayMedHistoMax(&entering, &leaving, &zero, &zero, 1, mx);
}

// The window is taken by value, so sorting leaves the caller's order alone; later slides address
// cells by their place in it. Index size / 2 is the exact middle of an odd window and the upper
// middle of an even one: {1, 2, 3, 4} gives index 2, the value 3. The window must not be empty.
template <class T>
T SortedMedian(std::vector<T> w) {
    std::sort(w.begin(), w.end());
    return w[w.size() / 2];
}

}  // namespace

TEST(ArrayMedHisto, SeedingAndHandCases) {
    struct Step {
        uint8_t leaving, entering;
        // In every case here, position is the count of window values at or below the median, minus
        // size / 2. For {5, 5, 5, 7, 9} that is 3 - 2 = 1, and for {10, 10, 200, 200, 200} it is 5
        // - 2 = 3.
        int median, position;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> window;
        // The bounds must cover the entering values of the steps as well as the first window: the
        // downward case starts at 3 because a 3 enters later.
        int lo, hi;
        int median, position;
        // Steps build on each other. In the first case 9 -> 3 gives {3, 5, 5, 5, 7} with position
        // 4 - 2 = 2, then 3 -> 8 gives {5, 5, 5, 7, 8} with position 3 - 2 = 1.
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"odd window with ties", {5, 5, 5, 7, 9}, 0, 20, 5, 1, {{9, 3, 5, 2}, {3, 8, 5, 1}}},
        {"even window takes the upper middle", {1, 2, 3, 4}, 0, 9, 3, 1, {{1, 5, 4, 1}}},
        {"equal pair changes nothing", {5, 5, 5, 7, 9}, 0, 20, 5, 1, {{5, 5, 5, 1}, {9, 9, 5, 1}}},
        {"median crosses empty bins upward", {10, 10, 10, 200, 200}, 10, 200, 10, 1, {{10, 150, 150, 1}}},
        {"median crosses empty bins downward", {10, 10, 200, 200, 200}, 3, 200, 200, 3, {{200, 3, 10, 1}}},
        {"constant data has one bin", {7, 7, 7}, 7, 7, 7, 2, {{7, 7, 7, 2}}},
        {"full 8-bit range", {0, 255, 128}, 0, 255, 128, 1, {{128, 255, 255, 2}, {0, 254, 255, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = Seeded<uint8_t>(c.lo, c.hi, c.window);
        EXPECT_EQ(h.Median(), c.median);
        // The position is checked beside the value because a wrong one can hide behind a correct
        // median and only show at a later slide.
        EXPECT_EQ(h.medianPosition, c.position);
        for (const Step& s : c.steps) {
            const int zero = 0;
            SlideArrayMedHisto(&s.entering, &s.leaving, &zero, &zero, 1, h);
            EXPECT_EQ(h.Median(), s.median);
            EXPECT_EQ(h.medianPosition, s.position);
        }
    }
}

TEST(ArrayMedHisto, EmptyWindowSeedsToTheTop) {
    // The range 100 to 103 makes four bins, 0 to 3. With nothing counted, the median seed stops on
    // the last bin, while the minimum seed ends one past it, at 4.
    ArrayMedHisto<uint16_t> h(100, 103);
    h.SeedMedian(0);
    h.SeedMinimum();
    EXPECT_EQ(h.medianBin, 3);
    EXPECT_EQ(h.medianPosition, 1);
    EXPECT_EQ(h.minimumBin, 4);
}

TEST(ArrayMedHisto, MinimumAndMaximumFollowTheWindow) {
    std::vector<uint8_t> w = {4, 9, 9, 20};
    // Each slide changes the counts of the histogram it is given, so every tracker needs its own.
    // Running all three slides on one histogram would apply the same pair three times.
    auto mn = Seeded<uint8_t>(0, 30, w);
    auto mx = Seeded<uint8_t>(0, 30, w);
    auto med = Seeded<uint8_t>(0, 30, w);
    EXPECT_EQ(mn.Minimum(), 4);
    EXPECT_EQ(mx.Maximum(), 20);
    // The only 4 leaves, so the minimum has to climb over the empty bins 5 to 8, while the maximum
    // is raised by the entering 25.
    Replace<uint8_t>(med, mn, mx, 4, 25);  // {9, 9, 20, 25}
    EXPECT_EQ(mn.Minimum(), 9);
    EXPECT_EQ(mx.Maximum(), 25);
    Replace<uint8_t>(med, mn, mx, 9, 0);  // {0, 9, 20, 25}: one 9 stays
    EXPECT_EQ(mn.Minimum(), 0);
    // The maximum itself leaves and the entering 1 is no replacement, so the tracker must come
    // down from 25 to 20.
    Replace<uint8_t>(med, mn, mx, 25, 1);  // {0, 1, 9, 20}
    EXPECT_EQ(mx.Maximum(), 20);
    EXPECT_EQ(med.Median(), 9);
}

namespace {

// Random windows moved by random multi-pair slides; after every slide the trackers equal the sorted window.
template <class T>
void RandomSlides(int n, int lo, int hi, unsigned seed) {
    // A fixed seed makes a failing step repeatable.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> level(lo, hi);
    std::vector<T> window(static_cast<size_t>(n));
    for (T& v : window) v = T(level(rng));
    auto med = Seeded<T>(lo, hi, window);
    auto mn = Seeded<T>(lo, hi, window);
    auto mx = Seeded<T>(lo, hi, window);
    // The lower bound of 1 keeps the range valid for n = 1, where n / 2 is 0.
    std::uniform_int_distribution<int> pairs(1, std::max(1, n / 2));
    for (int step = 0; step < 2000; ++step) {
        const int count = std::min(pairs(rng), n);
        // Distinct leaving cells, entering values drawn fresh; bases are the new and old window.
        std::vector<int> cells(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) cells[size_t(i)] = i;
        // Taking a prefix of a shuffled permutation yields distinct cells. A repeated cell would
        // remove its old value twice and spoil the counts.
        std::shuffle(cells.begin(), cells.end(), rng);
        std::vector<T> before = window;
        std::vector<int> offsets(cells.begin(), cells.begin() + count);
        for (int k = 0; k < count; ++k) {
            // Some pairs repeat the leaving value to exercise the equal-pair rule.
            window[size_t(offsets[size_t(k)])] =
                (rng() % 5 == 0) ? before[size_t(offsets[size_t(k)])] : T(level(rng));
        }
        // The same offsets serve both sides: read from window they give the entering values, from
        // before the leaving ones.
        SlideArrayMedHisto(window.data(), before.data(), offsets.data(), offsets.data(), count, med);
        SlideArrayMedHistoMin(window.data(), before.data(), offsets.data(), offsets.data(), count, mn);
        SlideArrayMedHistoMax(window.data(), before.data(), offsets.data(), offsets.data(), count, mx);
        // A mismatch ends this run at once, since every later slide would start from the same
        // wrong state.
        ASSERT_EQ(med.Median(), SortedMedian(window)) << "step " << step;
        ASSERT_EQ(mn.Minimum(), *std::min_element(window.begin(), window.end())) << "step " << step;
        ASSERT_EQ(mx.Maximum(), *std::max_element(window.begin(), window.end())) << "step " << step;
    }
}

}  // namespace

TEST(ArrayMedHisto, RandomSlidesMatchASortedWindow) {
    const int sizes[] = {1, 2, 5, 8, 9, 49, 50};
    unsigned seed = 1;
    for (int n : sizes) {
        SCOPED_TRACE(n);
        // Five levels put many values in each bin, so the median often moves within a bin.
        RandomSlides<uint8_t>(n, 10, 14, seed++);        // narrow range, many ties
        RandomSlides<uint8_t>(n, 0, 255, seed++);
        RandomSlides<uint16_t>(n, 1000, 1006, seed++);
        // At most 50 values over 65536 bins leave long empty stretches for the trackers to cross.
        RandomSlides<uint16_t>(n, 0, 65535, seed++);
    }
}
