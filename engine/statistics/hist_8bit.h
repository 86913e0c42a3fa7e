#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "engine/statistics/hist_1d.h"

namespace OZOengine {

// The histogram of 8-bit and binary images: 256 fixed bins indexed by the byte value. The mode
// leaves levels 0 and 255 out (background and saturation).
class OZO_1dHist1 : public OZO_1dHist {
public:
    static constexpr int kLevels = 256;

    // All 256 counts zero; filled by the owner (the colour histogram's grey levels).
    OZO_1dHist1();
    // The n bytes.
    OZO_1dHist1(const uint8_t* bytes, int64_t n);
    // The bytes at the positions i < n whose mask byte is non-zero; the total is the number counted.
    OZO_1dHist1(const uint8_t* bytes, const uint8_t* mask, int64_t n);

    uint32_t GetModeCount() const override;
    PixelValue GetModeValue() const override;
    PixelValue GetMaxValue() const override;
    PixelValue GetValueAtCount(uint32_t n) const override;
    PixelValue GetMinValue() const override;
    PixelValue GetValueAtFraction(double x) const override;
    void CopyCounts(uint32_t* dest) const override;
    void CopyValues(PixelValue* dest) const override;
    void AppendValueCounts(std::vector<HistogramEntry>& entries) const override;

    // Pixels at the level and above it, up to level 254; 0 for level 255.
    uint32_t CountAbove(uint8_t level) const;
    uint32_t CountAt(uint8_t level) const { return counts_[level]; }
    const uint32_t* Counts() const { return counts_.data(); }

    // The lowest and highest occupied level as numbers (255 and 0 when none).
    int MinLevel() const;
    int MaxLevel() const;

    // The level of largest between-class variance (BcvLevel up to the highest occupied level), and
    // IsoData over the 256 counts with the dominant peak clipped.
    int FindBcvThreshold() const;
    double FindIsoDataThreshold() const;

private:
    friend class OZO_3CHist;
    std::array<uint32_t, kLevels> counts_{};
};

// Smallest and largest level of a 256-entry count table: 255 and 0 when the table is empty.
int LowestLevel(const uint32_t* counts);
int HighestLevel(const uint32_t* counts);

// Threshold count of a percentile: total x x truncated, held within the unsigned 32-bit range.
uint32_t FractionCount(uint32_t total, double x);

// Scans of the bins [0, end) of a table of counts, shared by the histogram kinds; `end` is the answer
// when no bin qualifies. The fixed-bin kinds pass their last level as the end, so that saturation is
// never scanned.
// First bin at which the cumulative count exceeds n.
uint64_t BinAtCount(const uint32_t* counts, uint64_t end, uint32_t n);
// First occupied bin at which the cumulative count reaches t.
uint64_t BinAtFraction(const uint32_t* counts, uint64_t end, uint32_t t);
// Sum of the counts of the bins [begin, end).
uint32_t SumOfCounts(const uint32_t* counts, uint64_t begin, uint64_t end);

}  // namespace OZOengine
