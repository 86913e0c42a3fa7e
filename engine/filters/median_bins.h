#pragma once
// Exact window median over bins with a coarse level: one counter per level and one per block of
// 16 levels. A move applies all its pairs first and then walks the median bin once, skipping whole
// blocks, so crossing a run of empty levels (16-bit data spreads a window over thousands of them)
// costs a sixteenth of a bin-by-bin walk. The result is the value at rank floor(n / 2), which
// depends only on the window's values, never on the order of the moves.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace OZOengine {

// 8-bit data has too few levels for the coarse level to pay for its own updates.
template <class T, bool Blocks = (sizeof(T) > 1)>
class BlockedMedianBins {
public:
    static constexpr int kShift = 4;

    BlockedMedianBins(int minimumLevel, int maximumLevel)
        : binCount_(maximumLevel - minimumLevel + 1),
          blockCount_(((maximumLevel - minimumLevel) >> kShift) + 1),
          offset_(minimumLevel),
          bins_(new int32_t[size_t(binCount_)]()),
          blocks_(new int32_t[size_t(blockCount_)]()) {}

    void Add(T value) {
        const int k = int(value) - offset_;
        ++bins_[k];
        if constexpr (Blocks) ++blocks_[k >> kShift];
    }

    // After the n > 0 window values were added. The walk starts at the lowest bin, so it only climbs:
    // a walk down from there would read before the first bin.
    void Seed(int64_t n) {
        half_ = n / 2;
        median_ = 0;
        below_ = 0;
        Climb();
    }

    void CopyFrom(const BlockedMedianBins& other) {
        std::memcpy(bins_.get(), other.bins_.get(), sizeof(int32_t) * size_t(binCount_));
        std::memcpy(blocks_.get(), other.blocks_.get(), sizeof(int32_t) * size_t(blockCount_));
        half_ = other.half_;
        median_ = other.median_;
        below_ = other.below_;
    }

    // enter[enterOffsets[k]] enters and leave[leaveOffsets[k]] leaves, for every k.
    void Slide(const T* enter, const T* leave, const int* enterOffsets, const int* leaveOffsets, int pairs) {
        int32_t* const bins = bins_.get();
        int32_t* const blocks = blocks_.get();
        const int m = median_;
        int64_t below = below_;
        for (int k = 0; k < pairs; ++k) {
            const int E = int(enter[enterOffsets[k]]) - offset_;
            const int L = int(leave[leaveOffsets[k]]) - offset_;
            ++bins[E];
            --bins[L];
            if constexpr (Blocks) {
                ++blocks[E >> kShift];
                --blocks[L >> kShift];
            }
            below += int64_t(E < m) - int64_t(L < m);
        }
        below_ = below;
        Settle();
    }

    T Median() const { return T(median_ + offset_); }

private:
    // Moves the median bin to the one holding rank half_: below_ <= half_ < below_ + bins[median_].
    void Settle() {
        if (below_ > half_) Descend();
        else Climb();
    }

    // below_ > half_ >= 0: some bin under the median bin holds values, so the walk stays at m >= 0.
    void Descend() {
        const int32_t* const bins = bins_.get();
        const int32_t* const blocks = blocks_.get();
        constexpr int mask = (1 << kShift) - 1;
        int m = median_;
        int64_t below = below_;
        do {
            while (Blocks && (m & mask) == 0 && m > 0 && below - blocks[(m >> kShift) - 1] > half_) {
                below -= blocks[(m >> kShift) - 1];
                m -= 1 << kShift;
            }
            --m;
            below -= bins[m];
        } while (below > half_);
        median_ = m;
        below_ = below;
    }

    // below_ <= half_ < the window's count: the walk ends at a bin that exists.
    void Climb() {
        const int32_t* const bins = bins_.get();
        const int32_t* const blocks = blocks_.get();
        constexpr int mask = (1 << kShift) - 1;
        int m = median_;
        int64_t below = below_;
        while (below + bins[m] <= half_) {
            below += bins[m];
            ++m;
            while (Blocks && (m & mask) == 0 && below + blocks[m >> kShift] <= half_) {
                below += blocks[m >> kShift];
                m += 1 << kShift;
            }
        }
        median_ = m;
        below_ = below;
    }

    int binCount_;
    int blockCount_;
    int offset_;
    std::unique_ptr<int32_t[]> bins_;
    std::unique_ptr<int32_t[]> blocks_;
    int64_t half_ = 0;
    int median_ = 0;      // bin of the median
    int64_t below_ = 0;   // window values in the bins below it
};

}  // namespace OZOengine
