#include "engine/statistics/hist_16bit.h"

#include <algorithm>
#include <vector>

#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_runs.h"
#include "platform/parallel.h"

namespace OZOengine {

OZO_1dHist2::OZO_1dHist2(const uint16_t* levels, int64_t n) { Build(levels, nullptr, n); }

OZO_1dHist2::OZO_1dHist2(const uint16_t* levels, const uint8_t* mask, int64_t n) { Build(levels, mask, n); }

namespace {

// Large unmasked arrays are read in blocks of chunks on every thread, each thread taking the next
// free block and counting into tables of its own over all levels (made when it takes its first
// block); the tables are then added level by level in parallel, and the range is read off the sum.
// Counts do not depend on the order, so the histogram is the same on any number of threads. One pass
// over the levels and one loop: a pass for the range first would cost a second loop.
constexpr int64_t kChunk = int64_t(1) << 16;

void LevelRange(const uint16_t* levels, int64_t n, unsigned& lo, unsigned& hi) {
    for (int64_t i = 0; i < n; ++i) {
        const unsigned v = levels[i];
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
}

void CountLevels(const uint16_t* levels, int64_t n, uint32_t* c0, uint32_t* c1) {
    // Two interleaved tables keep runs of one level from stalling on one counter.
    int64_t i = 0;
    for (; i + 2 <= n; i += 2) {
        ++c0[levels[i]];
        ++c1[levels[i + 1]];
    }
    for (; i < n; ++i) ++c0[levels[i]];
}

void ParallelRangeAndCounts(const uint16_t* levels, int64_t n, unsigned& lo, unsigned& hi,
                            std::vector<uint32_t, ImageMemoryAllocator<uint32_t>>& counts) {
    constexpr size_t kBins = 65536;
    const int64_t chunks = (n + kChunk - 1) / kChunk;
    std::vector<ImageMemory<uint32_t>> tables;
    ozo::ParallelRowsSlotted(chunks, 8, [&](int64_t team) { tables.resize(size_t(team)); }, [&](int64_t first, int64_t last, int64_t slot) {
        ImageMemory<uint32_t>& table = tables[size_t(slot)];
        if (!table) table = MakeImageMemory<uint32_t>(2 * kBins, true);
        uint32_t* t = table.get();
        CountLevels(levels + first * kChunk, std::min(last * kChunk, n) - first * kChunk, t, t + kBins);
    });
    counts.assign(kBins, 0);
    uint32_t* sum = counts.data();
    constexpr int64_t kBinBlock = 1024;
    ozo::ParallelRowsShared(int64_t(kBins) / kBinBlock, 8, [&](int64_t first, int64_t last) {
        for (const ImageMemory<uint32_t>& table : tables) {
            if (!table) continue;
            const uint32_t* t = table.get();
            for (int64_t L = first * kBinBlock; L < last * kBinBlock; ++L) sum[L] += t[L] + t[int64_t(kBins) + L];
        }
    });
    size_t low = 0, high = kBins - 1;
    while (low < kBins && counts[low] == 0) ++low;
    while (high > 0 && counts[high] == 0) --high;
    if (low == kBins) {  // nothing counted: the range stays empty
        counts.resize(1);
        return;
    }
    lo = unsigned(low);
    hi = unsigned(high);
    counts.resize(high + 1);
}

}  // namespace

void OZO_1dHist2::Build(const uint16_t* levels, const uint8_t* mask, int64_t n) {
    unsigned lo = 65535, hi = 0;
    if (!mask && n >= 16 * kChunk && ozo::ThreadLimit() > 1) {
        ParallelRangeAndCounts(levels, n, lo, hi, counts_);
        maxLevel_ = uint16_t(hi);
        minLevel_ = uint16_t(lo);
    } else {
        // First pass: the range, so that the counts stop at the highest level.
        if (mask) {
            for (int64_t i = 0; i < n; ++i) {
                if (!mask[i]) continue;
                const unsigned v = levels[i];
                lo = v < lo ? v : lo;
                hi = v > hi ? v : hi;
            }
        } else {
            LevelRange(levels, n, lo, hi);
        }
        maxLevel_ = uint16_t(hi);
        minLevel_ = uint16_t(lo);
        counts_.assign(size_t(hi) + 1, 0);

        // Second pass: the counts.
        uint32_t* c0 = counts_.data();
        if (mask) {
            // Unselected levels may lie above the range: they are not even looked up.
            for (int64_t i = 0; i < n; ++i)
                if (mask[i]) ++c0[levels[i]];
        } else {
            std::vector<uint32_t, ImageMemoryAllocator<uint32_t>> second(size_t(hi) + 1, 0);
            CountLevels(levels, n, c0, second.data());
            for (size_t L = 0; L <= hi; ++L) c0[L] += second[L];
        }
    }
    const uint32_t* c0 = counts_.data();
    uint64_t total = 0;
    uint64_t occupied = 0;
    for (size_t L = 0; L <= hi; ++L) {
        total += c0[L];
        occupied += c0[L] != 0;
    }
    binCount = occupied;
    totalCount = uint32_t(total);
}

uint32_t OZO_1dHist2::GetModeCount() const {
    if (minLevel_ > maxLevel_) return 0;
    if (minLevel_ == maxLevel_) return counts_[minLevel_];
    uint32_t best = 0;
    for (unsigned L = minLevel_; L < maxLevel_; ++L) best = counts_[L] > best ? counts_[L] : best;
    return best;
}

PixelValue OZO_1dHist2::GetModeValue() const {
    unsigned level = minLevel_;
    if (minLevel_ < maxLevel_) {
        for (unsigned L = unsigned(minLevel_) + 1; L < maxLevel_; ++L)
            if (counts_[L] > counts_[level]) level = L;
    }
    return PixelValue::Real(level);
}

PixelValue OZO_1dHist2::GetMaxValue() const { return PixelValue::Real(maxLevel_); }

PixelValue OZO_1dHist2::GetMinValue() const { return PixelValue::Real(minLevel_); }

PixelValue OZO_1dHist2::GetValueAtCount(uint32_t n) const {
    return PixelValue::Real(double(BinAtCount(counts_.data(), maxLevel_, n)));
}

PixelValue OZO_1dHist2::GetValueAtFraction(double x) const {
    return PixelValue::Real(double(BinAtFraction(counts_.data(), maxLevel_, FractionCount(totalCount, x))));
}

void OZO_1dHist2::CopyCounts(uint32_t* dest) const {
    for (unsigned L = minLevel_; L <= maxLevel_; ++L)
        if (counts_[L]) *dest++ = counts_[L];
}

void OZO_1dHist2::CopyValues(PixelValue* dest) const {
    for (unsigned L = minLevel_; L <= maxLevel_; ++L)
        if (counts_[L]) *dest++ = PixelValue::Real(L);
}

void OZO_1dHist2::AppendValueCounts(std::vector<HistogramEntry>& entries) const {
    for (unsigned L = minLevel_; L <= maxLevel_; ++L)
        if (counts_[L]) entries.push_back(HistogramEntry{double(L), 0.0, counts_[L]});
}

uint32_t OZO_1dHist2::CountAbove(uint16_t level) const { return SumOfCounts(counts_.data(), level, maxLevel_); }

void OZO_1dHist2::BuildLevelList() {
    if (hasLevelList_) return;
    std::vector<uint16_t> list;
    list.reserve(binCount);
    for (unsigned L = 0; L <= maxLevel_; ++L)
        if (counts_[L]) list.push_back(uint16_t(L));
    levelList_ = std::move(list);
    hasLevelList_ = true;
}

uint32_t OZO_1dHist2::FindLevelIndex(uint16_t level) const {
    if (!hasLevelList_) return 0;
    const size_t size = levelList_.size();
    size_t lo = 0, hi = size;
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (levelList_[mid] < level)
            lo = mid;
        else
            hi = mid;
    }
    if (hi < size && levelList_[hi] == level) return uint32_t(hi);
    return uint32_t(lo);
}

uint32_t OZO_1dHist2::NumberLevelRuns(uint16_t* table) const {
    return NumberOccupiedRuns(counts_.data(), size_t(maxLevel_) + 1, table);
}

}  // namespace OZOengine
