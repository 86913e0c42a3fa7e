// Fixed-node window histograms of 32-bit, float and double data against a sorted copy of the window.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/median_list.h"

using namespace OZOengine;

namespace {

template <class T>
void Seed(FixedSizeMedHistoS<T>& h, const std::vector<T>& window) {
    // Offsets 0, 1, 2, ... make the fill read the whole window in order. The median is looked up
    // only after the fill, as it depends on all the counts. A failed ASSERT leaves this helper
    // alone, and the calling test carries on.
    std::vector<int> offsets(window.size());
    for (size_t i = 0; i < window.size(); ++i) offsets[i] = int(i);
    ASSERT_EQ(FillFixedSizeMedHisto(window.data(), offsets.data(), int(offsets.size()), h), 0);
    ASSERT_EQ(h.FindMedian(), 0);
}

template <class T>
int SlideOne(FixedSizeMedHistoS<T>& h, T leaving, T entering) {
    // Both values are read at offset 0 from their own addresses, so no window array is needed. The
    // status is handed back because some cases expect a refusal.
    const int zero = 0;
    return SlideFixedSizeMedHisto(&entering, &leaving, &zero, &zero, 1, h);
}

// Values of the linked nodes from head to tail, with their counts, checking the back links on the way.
template <class T>
std::vector<std::pair<T, int>> Nodes(const FixedSizeMedHistoS<T>& h) {
    std::vector<std::pair<T, int>> out;
    // -1 marks the end of the list in both directions. The head must therefore link back to -1,
    // and for an empty list the loop is skipped and the tail must be -1 too.
    int previous = -1;
    for (int k = h.list->head; k >= 0; k = h.list->nodes[k].next) {
        EXPECT_EQ(h.list->nodes[k].previous, previous);
        out.emplace_back(h.list->nodes[k].value, h.list->nodes[k].count);
        previous = k;
    }
    EXPECT_EQ(h.list->tail, previous);
    return out;
}

}  // namespace

TEST(FixedSizeMedHisto, HandCases) {
    {
        SCOPED_TRACE("ties: the median is the lower of two equal values");
        FixedSizeMedHistoS<float> h(3);
        Seed<float>(h, {2.5f, 1.0f, 2.5f});
        EXPECT_EQ(Nodes(h), (std::vector<std::pair<float, int>>{{1.0f, 1}, {2.5f, 2}}));
        EXPECT_EQ(h.MedianValue(), 2.5f);
        // The sorted window is 1, 2.5, 2.5 with its middle at index 1. Three values lie at or
        // below the median, so the position is 3 - 1 = 2.
        EXPECT_EQ(h.medianPosition, 2);
    }
    {
        SCOPED_TRACE("window of one value empties and refills");
        FixedSizeMedHistoS<double> h(1);
        Seed<double>(h, {4.0});
        EXPECT_EQ(h.Remove(4.0), 0);
        EXPECT_EQ(h.list->head, -1);
        EXPECT_EQ(h.list->tail, -1);
        // The emptied node must be given back: with a capacity of one, the insert that follows has
        // no other node to use.
        EXPECT_EQ(h.list->nodesInUse, 0);
        EXPECT_EQ(h.Insert(6.0), 0);
        EXPECT_EQ(h.list->head, h.list->tail);
        EXPECT_EQ(h.MinimumValue(), 6.0);
    }
    {
        SCOPED_TRACE("removing a value never inserted answers -1");
        FixedSizeMedHistoS<uint32_t> h(3);
        Seed<uint32_t>(h, {1, 2, 3});
        // 7 lies past the tail and 0 before the head, so the search runs off the list at either
        // end.
        EXPECT_EQ(h.Remove(7), -1);
        EXPECT_EQ(h.Remove(0), -1);
    }
    {
        SCOPED_TRACE("0.0 and -0.0 share one node");
        FixedSizeMedHistoS<float> h(3);
        Seed<float>(h, {0.0f, -0.0f, 1.0f});
        EXPECT_EQ(Nodes(h).size(), 2u);
        EXPECT_EQ(Nodes(h)[0].second, 2);
        // The two zeros compare equal, so a zero of either sign takes one from the shared count.
        // The second removal brings it to 0 and unlinks the node, leaving just 1.0.
        EXPECT_EQ(h.Remove(-0.0f), 0);
        EXPECT_EQ(h.Remove(0.0f), 0);
        EXPECT_EQ(Nodes(h).size(), 1u);
    }
    {
        SCOPED_TRACE("a NaN goes before the head and cannot leave");
        FixedSizeMedHistoS<double> h(3);
        Seed<double>(h, {1.0, 2.0, 3.0});
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Ordered comparisons with a NaN are false, and it does not even equal itself. It can
        // enter, with status 0, but no search by value finds it again, hence the -1 below.
        EXPECT_EQ(SlideOne(h, 3.0, nan), 0);
        EXPECT_TRUE(std::isnan(h.MinimumValue()));
        EXPECT_EQ(SlideOne(h, nan, 5.0), -1);
    }
    {
        SCOPED_TRACE("even window: the upper middle, then a move up");
        FixedSizeMedHistoS<uint32_t> h(4);
        Seed<uint32_t>(h, {1, 2, 3, 4});
        EXPECT_EQ(h.MedianValue(), 3u);
        // The window becomes {2, 3, 4, 5}, whose index 2 holds 4.
        EXPECT_EQ(SlideOne<uint32_t>(h, 1, 5), 0);
        EXPECT_EQ(h.MedianValue(), 4u);
    }
    {
        SCOPED_TRACE("empty window has no median");
        FixedSizeMedHistoS<float> h(0);
        EXPECT_EQ(h.FindMedian(), -1);
    }
}

TEST(FixedSizeMedHisto, CopyNeedsTheSameCapacity) {
    FixedSizeMedHistoS<float> h(5);
    Seed<float>(h, {5, 1, 4, 2, 3});
    FixedSizeMedHistoS<float> copy(h);
    // The copy now holds {1, 2, 4, 5, 9} with median 4. Shared nodes would have changed the median
    // of h as well.
    EXPECT_EQ(SlideOne<float>(copy, 3, 9), 0);
    EXPECT_EQ(copy.MedianValue(), 4.0f);
    EXPECT_EQ(h.MedianValue(), 3.0f);  // the original is not shared
    OZO_FixedSizeHistoList<float> other(3);
    // The source was made for 5 values and this list for 3, so the copy is refused.
    EXPECT_EQ(other.CopyFrom(*h.list), -1);
}

namespace {

template <class T, class Draw>
void RandomSlides(int n, Draw draw, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<T> window(static_cast<size_t>(n));
    for (T& v : window) v = draw(rng);
    // Two histograms follow the same window by different routes: med through the slide, which
    // keeps the median current, and ext through the replacement, from which only the two ends are
    // read.
    FixedSizeMedHistoS<T> med(n);
    FixedSizeMedHistoS<T> ext(n);
    Seed(med, window);
    Seed(ext, window);
    std::uniform_int_distribution<int> pairs(1, std::max(1, n / 2));
    std::vector<int> cells(static_cast<size_t>(n));
    for (int step = 0; step < 2000; ++step) {
        const int count = std::min(pairs(rng), n);
        for (int i = 0; i < n; ++i) cells[size_t(i)] = i;
        std::shuffle(cells.begin(), cells.end(), rng);
        // The old values are kept because the update must remove exactly what was counted before,
        // after window has already been overwritten.
        std::vector<T> before = window;
        for (int k = 0; k < count; ++k) {
            const size_t c = size_t(cells[size_t(k)]);
            window[c] = (rng() % 5 == 0) ? before[c] : draw(rng);
        }
        ASSERT_EQ(SlideFixedSizeMedHisto(window.data(), before.data(), cells.data(), cells.data(), count, med), 0);
        ASSERT_EQ(ReplaceFixedSizeMedHisto(window.data(), before.data(), cells.data(), cells.data(), count, ext), 0);
        std::vector<T> sorted = window;
        std::sort(sorted.begin(), sorted.end());
        // Equality treats both zeros as the same, in line with the single node they share.
        ASSERT_EQ(med.MedianValue(), sorted[size_t(n / 2)]) << "step " << step;
        ASSERT_EQ(ext.MinimumValue(), sorted.front()) << "step " << step;
        ASSERT_EQ(ext.MaximumValue(), sorted.back()) << "step " << step;
        // Each node holds a distinct value, so n values never need more than n nodes. A node that
        // was not given back would push the number past n in time.
        ASSERT_LE(med.list->nodesInUse, n);
    }
}

}  // namespace

TEST(FixedSizeMedHisto, RandomSlidesMatchASortedWindow) {
    const int sizes[] = {1, 2, 5, 8, 9, 49, 50};
    unsigned seed = 100;
    for (int n : sizes) {
        SCOPED_TRACE(n);
        RandomSlides<uint32_t>(n, [](std::mt19937& r) { return uint32_t(r()); }, seed++);
        // These four neighbours exceed the signed 32-bit range, and float would round them all to
        // 4000000000, so keys must be compared as unsigned integers.
        RandomSlides<uint32_t>(n, [](std::mt19937& r) { return uint32_t(4000000000u + r() % 4); }, seed++);
        RandomSlides<float>(n, [](std::mt19937& r) { return float(int(r() % 7) - 3) * 0.5f; }, seed++);  // many ties, signed zeros
        // Nearly every value is distinct here, so the list runs close to its full capacity.
        RandomSlides<float>(n, [](std::mt19937& r) { return std::uniform_real_distribution<float>(-1, 1)(r); }, seed++);
        RandomSlides<double>(n, [](std::mt19937& r) { return double(r() % 3) - 0.0; }, seed++);
        RandomSlides<double>(n, [](std::mt19937& r) { return std::normal_distribution<double>()(r); }, seed++);
    }
}
