// Peak picking of the gradient histograms of the multi-level SIS threshold, and the colour of
// largest count of each colour group.
#include <algorithm>

#include "engine/statistics/hist_16bit.h"
#include "engine/statistics/hist_colour.h"
#include "engine/statistics/hist_sorted.h"

namespace OZOengine {

// Scans upward once, comparing each count with the one before it. `rising` tells whether a later
// fall closes a hill, and `steps` counts equal neighbours. An empty histogram (minimum above
// maximum) gives no peaks.
std::vector<uint16_t> OZO_1dHist2::FindPeakLevels() const {
    std::vector<uint16_t> peaks;
    if (minLevel_ > maxLevel_) return peaks;
    const int m = minLevel_, M = maxLevel_;
    const uint32_t* c = counts_.data();
    if (M == m || M == m + 1) return {uint16_t(m)};
    // With three levels only the lower two counts decide, a tie going to the middle: counts 4, 4,
    // 9 answer m + 1.
    if (M == m + 2) return {uint16_t(c[m + 1] >= c[m] ? m + 1 : m)};
    bool rising = true;
    int steps = 0;
    for (int v = m + 1; v <= M; ++v) {
        const uint32_t now = c[v], before = c[v - 1];
        // An empty level closes the stretch before it, and its last occupied level is recorded
        // even when the counts were already falling. From level 0, counts 5, 3, 0, 2 give levels
        // 0, 1 and 3.
        if (now == 0) {
            if (before > 0) peaks.push_back(uint16_t(v - 1));
            rising = false;
            steps = 0;
        } else if (before == 0) {
            rising = true;
            steps = 0;
        } else if (now == before) {
            ++steps;
        } else if (now > before) {
            rising = true;
        } else if (rising) {
            // After more than four equal steps the peak moves back from the edge. With counts 1,
            // 9, 9, 9, 9, 9, 9, 2 at levels 0 to 7, v is 7 and steps is 5, so level 5 is taken,
            // not 6.
            peaks.push_back(uint16_t(steps > 4 ? v - steps / 2 : v - 1));
            rising = false;
            steps = 0;
        }
    }
    if (rising) peaks.push_back(uint16_t(M));
    return peaks;
}

template <class T>
std::vector<ValueBin<T>> OZO_SortedHist<T>::GroupIntoBins() const {
    // Works on d[i], the gap between values i and i + 1. Values 0, 1, 2, 10, 11, 12 have gaps 1,
    // 1, 8, 1, 1 and give the bins 0 to 2 and 10 to 12.
    std::vector<ValueBin<T>> bins;
    const size_t k = size_t(GetBinCount());
    if (k == 0) return bins;
    const T* v = values_.get();
    const uint32_t* c = counts_.get();
    if (k <= 3) {
        ValueBin<T> b{v[0], v[k - 1], 0};
        for (size_t i = 0; i < k; ++i) b.count += c[i];
        return {b};
    }
    std::vector<T> d(k - 1);
    for (size_t i = 0; i + 1 < k; ++i) d[i] = T(v[i + 1] - v[i]);
    const auto [smallest, largest] = std::minmax_element(d.begin(), d.end());
    if (*smallest == *largest) {
        for (size_t i = 0; i < k; ++i) bins.push_back({v[i], v[i], c[i]});
        return bins;
    }
    ValueBin<T> bin{v[0], v[0], c[0]};
    bool widened = false;
    for (size_t i = 1; i + 1 < k; ++i) {
        if (!widened) {
            // Written as a negation so that a NaN gap, which a NaN as the last value produces,
            // also counts as widening.
            if (!(d[i] <= d[i - 1])) widened = true;
            bin.count += c[i];
        } else if (d[i] >= d[i - 1]) {
            bin.count += c[i];
        } else {
            // The gap has just shrunk, so d[i - 1] was the widest: value i lies beyond it and
            // opens the next bin.
            bin.upper = v[i - 1];
            bins.push_back(bin);
            bin = {v[i], v[i], c[i]};
            widened = false;
        }
    }
    // The last value has no gap after it, so it always joins the open bin.
    bin.upper = v[k - 1];
    bin.count += c[k - 1];
    bins.push_back(bin);
    return bins;
}

template <class T>
std::vector<T> OZO_SortedHist<T>::FindPeakValues() const {
    const std::vector<ValueBin<T>> bins = GroupIntoBins();
    const auto middle = [&](size_t i) { return T((bins[i].lower + bins[i].upper) / 2); };
    const size_t j = bins.size();
    if (j == 0) return {};
    if (j == 1) return {middle(0)};
    // Of two bins with equal counts the upper one wins.
    if (j == 2) return {middle(bins[0].count > bins[1].count ? 0 : 1)};
    std::vector<T> peaks;
    bool rising = true;
    size_t steps = 0;
    for (size_t i = 0; i + 1 < j; ++i) {
        const uint32_t now = bins[i + 1].count, before = bins[i].count;
        if (now == before) {
            ++steps;
        } else if (now > before) {
            rising = true;
        } else if (rising) {
            peaks.push_back(middle(steps > 4 ? i + 1 - steps / 2 : i));
            rising = false;
            steps = 0;
        }
    }
    if (rising) peaks.push_back(maxValue_);
    return peaks;
}

// These bodies are visible only here, so the class instantiations elsewhere cannot supply them.
template std::vector<ValueBin<float>> OZO_SortedHist<float>::GroupIntoBins() const;
template std::vector<ValueBin<double>> OZO_SortedHist<double>::GroupIntoBins() const;
template std::vector<float> OZO_SortedHist<float>::FindPeakValues() const;
template std::vector<double> OZO_SortedHist<double>::FindPeakValues() const;

void OZO_3CHist::PickGroupColours(std::vector<int32_t>& colours) const {
    uint32_t g = 0;
    for (const uint32_t k : groups_) g = std::max(g, k);
    // Index into colours_ of each group's best colour so far, -1 for none. Group 0 is skipped, and
    // the results are appended in group order.
    std::vector<int64_t> best(size_t(g) + 1, -1);
    // Ascending keys: a later colour wins only with a strictly larger count.
    for (size_t i = 0; i < groups_.size() && i < colours_.size(); ++i) {
        const uint32_t k = groups_[i];
        if (k == 0) continue;
        if (best[k] < 0 || colours_[i].count > colours_[size_t(best[k])].count) best[k] = int64_t(i);
    }
    for (uint32_t k = 1; k <= g; ++k)
        if (best[k] >= 0) colours.push_back(colours_[size_t(best[k])].colour);
}

}  // namespace OZOengine
