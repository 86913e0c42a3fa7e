#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/statistics/hist_1d.h"

namespace OZOengine {

// The histogram of 16-bit images: one bin per level from 0 to the highest level counted. The
// occupied levels are the bins; the mode leaves the highest level out (saturation) unless it is the
// only level. With nothing counted the range is 65535 down to 0, the mode count 0 and the mode 65535.
class OZO_1dHist2 : public OZO_1dHist {
public:
    // The n levels.
    OZO_1dHist2(const uint16_t* levels, int64_t n);
    // The levels at the positions i < n whose mask byte is non-zero; the total is the number counted.
    OZO_1dHist2(const uint16_t* levels, const uint8_t* mask, int64_t n);

    uint32_t GetModeCount() const override;
    PixelValue GetModeValue() const override;
    PixelValue GetMaxValue() const override;
    PixelValue GetValueAtCount(uint32_t n) const override;
    PixelValue GetMinValue() const override;
    PixelValue GetValueAtFraction(double x) const override;
    // The counts and levels of the occupied levels, ascending (GetBinCount() entries).
    void CopyCounts(uint32_t* dest) const override;
    void CopyValues(PixelValue* dest) const override;
    void AppendValueCounts(std::vector<HistogramEntry>& entries) const override;

    // Pixels at the level and above it, up to the highest level less one; 0 at or above the highest.
    uint32_t CountAbove(uint16_t level) const;
    // Count of the level; 0 above the highest level.
    uint32_t CountAt(uint16_t level) const { return level <= maxLevel_ ? counts_[level] : 0; }

    // Run number of every level from 0 to MaxLevel() into the table (MaxLevel() + 1 entries): level 0
    // and empty levels 0, runs of consecutive occupied levels 1, 2, ... Returns the number of runs.
    uint32_t NumberLevelRuns(uint16_t* table) const;

    // The peak levels of the counts from MinLevel() to MaxLevel(), in scan order; a plateau of more
    // than four equal steps before a fall gives the level floor(steps / 2) - 1 below its end.
    std::vector<uint16_t> FindPeakLevels() const;

    // Builds, once, the ascending list of occupied levels.
    void BuildLevelList();
    // Position in the level list of the level, or of the nearest occupied level below it (0 below the
    // first); 0 while there is no list.
    uint32_t FindLevelIndex(uint16_t level) const;
    bool HasLevelList() const { return hasLevelList_; }
    const std::vector<uint16_t>& LevelList() const { return levelList_; }

    // Counts indexed by level, MaxLevel() + 1 entries.
    const uint32_t* Counts() const { return counts_.data(); }
    // 0 and 65535 when nothing was counted.
    uint16_t MaxLevel() const { return maxLevel_; }
    uint16_t MinLevel() const { return minLevel_; }

    // As OZO_1dHist1's, over the levels 0 to MaxLevel().
    int FindBcvThreshold() const;
    double FindIsoDataThreshold() const;

private:
    void Build(const uint16_t* levels, const uint8_t* mask, int64_t n);

    // Image memory: a full 16-bit table is 256 KB, which the heap would fault in afresh each time.
    std::vector<uint32_t, ImageMemoryAllocator<uint32_t>> counts_;
    uint16_t maxLevel_ = 0;
    uint16_t minLevel_ = 65535;
    std::vector<uint16_t> levelList_;
    bool hasLevelList_ = false;
};

}  // namespace OZOengine
