#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace OZOengine {

// Histogram of the values inside a moving window over 8- or 16-bit data. One bin per level of the
// data's own range; tracks the window's median (rank floor(n/2) from 0), minimum or maximum without
// sorting. Only the tracker of the mode in use is kept current.
template <class T>
class ArrayMedHisto {
public:
    ArrayMedHisto(int minimumLevel, int maximumLevel)
        : binCount(maximumLevel - minimumLevel + 1),
          valueOffset(minimumLevel),
          bins(new int[static_cast<size_t>(binCount)]()) {}
    ArrayMedHisto(const ArrayMedHisto& other)
        : binCount(other.binCount),
          valueOffset(other.valueOffset),
          bins(new int[static_cast<size_t>(other.binCount)]),
          medianPosition(other.medianPosition),
          medianBin(other.medianBin),
          minimumBin(other.minimumBin),
          maximumBin(other.maximumBin) {
        std::memcpy(bins, other.bins, sizeof(int) * static_cast<size_t>(binCount));
    }
    ArrayMedHisto& operator=(const ArrayMedHisto&) = delete;
    virtual ~ArrayMedHisto() { delete[] bins; }

    // Seeding of a filled histogram of n window values.
    void SeedMedian(int64_t n) {
        const int64_t half = n / 2;
        int64_t sum = 0;
        for (int k = 0; k < binCount; ++k) {
            sum += bins[k];
            if (sum > half) {
                medianBin = k;
                medianPosition = static_cast<int>(sum - half);
                return;
            }
        }
        medianBin = binCount - 1;
        medianPosition = 1;
    }
    void SeedMinimum() {
        int k = 0;
        while (k < binCount && bins[k] == 0) ++k;
        minimumBin = k;
    }
    void SeedMaximum() {
        int k = binCount - 1;
        while (k > 0 && bins[k] == 0) --k;
        maximumBin = k;
    }
    void Add(T value) { ++bins[static_cast<int>(value) - valueOffset]; }

    // Of the window's minimum and maximum, the one nearer to the centre value c (which must be in
    // the window): the lowest occupied bin up to c's, the highest from c's, ties to the maximum.
    T NearestExtreme(T c) const {
        const int at = static_cast<int>(c) - valueOffset;
        int lo = 0;
        while (lo < at && bins[lo] == 0) ++lo;
        int hi = binCount - 1;
        while (hi > at && bins[hi] == 0) --hi;
        return static_cast<T>(static_cast<T>(at - lo) < static_cast<T>(hi - at) ? lo + valueOffset : hi + valueOffset);
    }

    T Median() const { return static_cast<T>(medianBin + valueOffset); }
    T Minimum() const { return static_cast<T>(minimumBin + valueOffset); }
    T Maximum() const { return static_cast<T>(maximumBin + valueOffset); }

    int binCount;
    int valueOffset;
    int* bins;
    int medianPosition = 0;
    // Bin indices are ints: "no value" for the minimum is binCount, one past a full 8- or 16-bit range.
    int medianBin = 0;
    int minimumBin = 0;
    int maximumBin = 0;
};

// Moves the window: for each k, enteringBase[enteringOffsets[k]] enters and leavingBase[leavingOffsets[k]]
// leaves. Keeps the median tracker.
template <class T>
void SlideArrayMedHisto(const T* enteringBase, const T* leavingBase, const int* enteringOffsets,
                        const int* leavingOffsets, int pairCount, ArrayMedHisto<T>& h) {
    int* const bins = h.bins;
    const int offset = h.valueOffset;
    int m = h.medianBin;
    int pos = h.medianPosition;
    for (int k = 0; k < pairCount; ++k) {
        const int e = enteringBase[enteringOffsets[k]];
        const int l = leavingBase[leavingOffsets[k]];
        if (e == l) continue;
        const int E = e - offset;
        const int L = l - offset;
        if (L != m) --bins[L];
        ++bins[E];
        const int b = bins[m];
        if (L == m) {
            if (E > m) {
                if (pos == 1) {
                    do ++m; while (bins[m] == 0);
                    pos = bins[m];
                } else {
                    --pos;
                }
            } else if (pos == b) {  // E < m: the median was the lowest of its bin
                do --m; while (bins[m] == 0);
                pos = 1;
            }
            --bins[L];
        } else if (E > m) {
            if (L < m) {
                if (pos > 1) {
                    --pos;
                } else {
                    do ++m; while (bins[m] == 0);
                    pos = bins[m];
                }
            }
        } else if (E == m) {
            if (L > m) ++pos;
        } else if (L > m) {  // E < m
            if (pos < b) {
                ++pos;
            } else {
                do --m; while (bins[m] == 0);
                pos = 1;
            }
        }
    }
    h.medianBin = m;
    h.medianPosition = pos;
}

// Moves the window keeping the minimum tracker (kLowest) or the maximum's: one walk, mirrored. The
// tracker moves to an entering value beyond it, or, when its bin empties, inwards to the next
// occupied bin.
template <bool kLowest, class T>
void SlideArrayMedHistoExtreme(const T* enteringBase, const T* leavingBase, const int* enteringOffsets,
                               const int* leavingOffsets, int pairCount, ArrayMedHisto<T>& h) {
    int* const bins = h.bins;
    const int offset = h.valueOffset;
    int& tracked = kLowest ? h.minimumBin : h.maximumBin;
    int m = tracked;
    for (int k = 0; k < pairCount; ++k) {
        const int E = enteringBase[enteringOffsets[k]] - offset;
        const int L = leavingBase[leavingOffsets[k]] - offset;
        if (E == L) continue;
        --bins[L];
        ++bins[E];
        // Both on the inner side of the tracker: it stays.
        if (kLowest ? E > m && L > m : E < m && L < m) continue;
        if (kLowest ? E < m : E > m) {
            m = E;
        } else if constexpr (kLowest) {
            while (bins[m] == 0) ++m;
        } else {
            while (bins[m] == 0) --m;
        }
    }
    tracked = m;
}

template <class T>
void SlideArrayMedHistoMin(const T* enteringBase, const T* leavingBase, const int* enteringOffsets,
                           const int* leavingOffsets, int pairCount, ArrayMedHisto<T>& h) {
    SlideArrayMedHistoExtreme<true>(enteringBase, leavingBase, enteringOffsets, leavingOffsets, pairCount, h);
}

template <class T>
void SlideArrayMedHistoMax(const T* enteringBase, const T* leavingBase, const int* enteringOffsets,
                           const int* leavingOffsets, int pairCount, ArrayMedHisto<T>& h) {
    SlideArrayMedHistoExtreme<false>(enteringBase, leavingBase, enteringOffsets, leavingOffsets, pairCount, h);
}

}  // namespace OZOengine
