// The maximum between-class variance and IsoData thresholds over histograms.
#include "engine/statistics/auto_threshold.h"

#include <type_traits>
#include <vector>

#include "engine/statistics/hist_16bit.h"
#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_sorted.h"

namespace OZOengine {

// Picks one threshold from a histogram, either by largest between-class variance or by IsoData.
// The 8-bit and 16-bit histograms hand their count tables, where the index is the level, to shared
// functions. The sorted histogram repeats both methods over its value and count arrays, so its
// answers are bin values, not indexes. IsoData lowers a dominant peak, leaves out the two end
// bins, forms running means from both sides and takes the first level above their midpoint.
// IsoDataLevel writes into its table, so the histograms reach it only through a copy.
int BcvLevel(const uint32_t* counts, int maxLevel) {
    if (maxLevel < 1) {
        return 0;
    }
    const int L = maxLevel;
    std::vector<uint32_t> cumulative(size_t(L) + 1);
    std::vector<double> mu(size_t(L) + 1);
    uint32_t c = 0;
    for (int i = 0; i <= L; ++i) {
        c += counts[i];
        cumulative[size_t(i)] = c;
    }
    const double N = double(cumulative[size_t(L)]);
    mu[0] = 0.0;
    for (int i = 1; i <= L; ++i) {
        mu[size_t(i)] = mu[size_t(i) - 1] + double(i) * (double(counts[i]) / N);
    }
    const double muT = mu[size_t(L)];
    // Below the first occupied level w would be 0 and mu0 would be 0/0. With no counts at all j0
    // ends at L + 1, the search does not run and the answer is 0.
    int j0 = 0;
    while (j0 <= L && counts[j0] == 0) {
        ++j0;
    }
    double best = 0.0;
    int level = 0;
    for (int t = j0; t < L; ++t) {
        const double w = double(cumulative[size_t(t)]) / N;
        const double mu1 = (muT - mu[size_t(t)]) / (1.0 - w);
        const double mu0 = mu[size_t(t)] / w;
        // This equals w0 w1 (mu0 - mu1)^2. Counts {2, 0, 2} give 1 at t = 0 and again at t = 1,
        // and the strict comparison keeps 0. Once w reaches 1 the upper mean is 0/0, and the
        // resulting NaN fails the comparison.
        const double s = mu1 * mu1 * (1.0 - w) + mu0 * mu0 * w - muT * muT;
        if (s > best) {
            best = s;
            level = t;
        }
    }
    return level;
}

// Clears the two end bins in the caller's table. The length is tested before h is touched, so a
// null table may come with n = 0.
double IsoDataLevel(uint32_t* h, int n, double* below, double* above) {
    if (below) *below = 0.0;
    if (above) *above = 0.0;
    if (n < 1) {
        return 0.0;
    }
    h[0] = 0;
    h[n - 1] = 0;
    int j = 0;
    while (j < n && h[j] == 0) ++j;
    if (j == n) j = n - 1;
    int i = n - 1;
    while (i >= 0 && h[i] == 0) --i;
    if (i < 0) i = 0;
    // An empty table arrives here with i = 0 and answers 0; a single occupied level answers
    // itself. Both means stay 0.
    if (j >= i) {
        return double(i);
    }
    const size_t span = size_t(i - j) + 1;
    std::vector<double> lo(span), hi(span);
    double sum = 0.0, weighted = 0.0, mean = 0.0;
    // Each mean includes level k itself, and an empty level repeats the mean before it.
    for (int k = j; k <= i; ++k) {
        if (h[k] != 0) {
            sum += double(h[k]);
            weighted += double(k) * double(h[k]);
            mean = weighted / sum;
        }
        lo[size_t(k - j)] = mean;
    }
    sum = weighted = mean = 0.0;
    for (int k = i; k >= j; --k) {
        if (h[k] != 0) {
            sum += double(h[k]);
            weighted += double(k) * double(h[k]);
            mean = weighted / sum;
        }
        hi[size_t(k - j)] = mean;
    }
    for (int k = j; k <= i; ++k) {
        if (h[k] == 0) continue;
        // Counts {9, 4, 0, 2, 7} lose their ends, leaving levels 1 and 3. Level 1 has midpoint (1
        // + 1.67) / 2 = 1.33 and fails; level 3 has (1.67 + 3) / 2 = 2.33 and is returned.
        const double mid = (lo[size_t(k - j)] + hi[size_t(k - j)]) * 0.5;
        if (mid > 0 && double(k) > mid) {
            if (below) *below = lo[size_t(k - j)];
            if (above) *above = hi[size_t(k - j)];
            return double(k);
        }
    }
    return double((j + i) / 2);
}

double IsoDataWithClippedMode(const uint32_t* counts, int n, double* below, double* above) {
    if (n < 1) {
        return IsoDataLevel(nullptr, 0, below, above);
    }
    std::vector<uint32_t> work(counts, counts + n);
    int m = 0;
    for (int k = 1; k < n; ++k)
        if (work[size_t(k)] > work[size_t(m)]) m = k;
    const uint32_t a = work[size_t(m)];
    uint32_t b = 0;
    for (int k = 0; k < n; ++k)
        if (k != m && work[size_t(k)] > b) b = work[size_t(k)];
    // With a peak of 100 and a runner-up of 30, the peak becomes 45. Without b > 0 a lone occupied
    // level would be clipped to nothing. Equal peaks give b = a, so nothing is clipped.
    if (2.0 * double(b) < double(a) && b > 0) {
        work[size_t(m)] = uint32_t(1.5 * double(b));
    }
    return IsoDataLevel(work.data(), n, below, above);
}

int OZO_1dHist1::FindBcvThreshold() const { return BcvLevel(counts_.data(), MaxLevel()); }

double OZO_1dHist1::FindIsoDataThreshold() const {
    return IsoDataWithClippedMode(counts_.data(), kLevels, nullptr, nullptr);
}

int OZO_1dHist2::FindBcvThreshold() const { return BcvLevel(counts_.data(), int(MaxLevel())); }

double OZO_1dHist2::FindIsoDataThreshold() const {
    if (totalCount == 0) {
        return 0.0;
    }
    // The bin at MaxLevel() is the upper end bin here, so IsoDataLevel ignores it.
    return IsoDataWithClippedMode(counts_.data(), int(MaxLevel()) + 1, nullptr, nullptr);
}

// The float kind works in float throughout; the others in double.
template <class T>
double OZO_SortedHist<T>::FindBcvThreshold() const {
    using A = std::conditional_t<std::is_same_v<T, float>, float, double>;
    const int64_t n = int64_t(GetBinCount());
    const T* v = Values();
    const uint32_t* c = Counts();
    if (n < 1 || totalCount == 0) {
        return 0.0;
    }
    const A r = A(1.0f / float(totalCount));
    std::vector<A> w(static_cast<size_t>(n)), mu(static_cast<size_t>(n));
    A wRun = 0, muRun = 0;
    for (int64_t i = 0; i < n; ++i) {
        wRun += A(c[i]) * r;
        muRun += A(c[i]) * r * A(v[i]);
        w[size_t(i)] = wRun;
        mu[size_t(i)] = muRun;
    }
    const A muT = mu[size_t(n) - 1];
    A best = 0;
    T result = T(0);
    for (int64_t i = 0; i < n; ++i) {
        const A wi = w[size_t(i)];
        // A divisor of exactly 0 makes s NaN, which fails the comparison below, so such a split is
        // not chosen.
        const A m1 = (muT - mu[size_t(i)]) / (A(1) - wi);
        const A m0 = mu[size_t(i)] / wi;
        const A s = m1 * m1 * (A(1) - wi) + m0 * m0 * wi - muT * muT;
        if (s > best) {
            best = s;
            result = v[i];
        }
    }
    return double(result);
}

template <class T>
double OZO_SortedHist<T>::FindIsoDataThreshold() const {
    const int64_t n = int64_t(GetBinCount());
    const T* v = Values();
    const uint32_t* counts = Counts();
    if (n < 1) {
        return 0.0;
    }
    const T mode = ModeValue();
    uint32_t b = 0;
    uint32_t c = GetModeCount();
    // The mode is recognised by its value, and b becomes the largest count among the other bins.
    for (int64_t i = 0; i < n; ++i)
        if (!(v[i] == mode) && counts[i] > b) b = counts[i];
    if (2.0 * double(b) < double(c) && b > 0) {
        c = uint32_t(1.5 * double(b));
    }
    if (n == 1) {
        return double(v[0]);
    }
    // Puts the clipped count in place of the mode's own, so the stored counts stay as they are.
    auto weight = [&](int64_t i) { return double(v[i] == mode ? c : counts[i]); };
    std::vector<double> lo(size_t(n), 0.0), hi(size_t(n), 0.0);
    double sum = 0.0, weighted = 0.0;
    // The bounds leave out the first and last bin. With two bins no loop runs and the answer is
    // the mean of the two values.
    for (int64_t i = 1; i <= n - 2; ++i) {
        sum += weight(i);
        weighted += weight(i) * double(v[i]);
        lo[size_t(i)] = weighted / sum;
    }
    sum = weighted = 0.0;
    for (int64_t i = n - 2; i >= 1; --i) {
        sum += weight(i);
        weighted += weight(i) * double(v[i]);
        hi[size_t(i)] = weighted / sum;
    }
    for (int64_t i = 1; i <= n - 2; ++i) {
        const double mid = (lo[size_t(i)] + hi[size_t(i)]) * 0.5;
        // Values {1, 2, 6, 9} with counts {1, 3, 1, 1} have the mode clipped to 1; value 2 fails
        // against 3 and 6 passes against 5. A midpoint of 0 or less is never accepted, so
        // all-negative data takes the fallback below.
        if (mid > 0 && mid < double(v[i])) {
            return double(v[i]);
        }
    }
    return (double(v[1]) + double(v[n - 2])) * 0.5;
}

// The template bodies are in this source file, so a further element type needs its own lines here
// to link.
template double OZO_SortedHist<uint32_t>::FindBcvThreshold() const;
template double OZO_SortedHist<float>::FindBcvThreshold() const;
template double OZO_SortedHist<double>::FindBcvThreshold() const;
template double OZO_SortedHist<uint32_t>::FindIsoDataThreshold() const;
template double OZO_SortedHist<float>::FindIsoDataThreshold() const;
template double OZO_SortedHist<double>::FindIsoDataThreshold() const;

}  // namespace OZOengine
