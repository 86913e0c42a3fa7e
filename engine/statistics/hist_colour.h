#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/statistics/hist_1d.h"
#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_arrays.h"

namespace OZOengine {

// A packed colour (blue << 16 | green << 8 | red) and its pixel count.
struct ColourCount {
    int32_t colour = 0;
    uint32_t count = 0;
};

// Colour lists run to millions of entries: their pages are had as image memory's.
using ColourList = std::vector<ColourCount, ImageMemoryAllocator<ColourCount>>;

inline int32_t PackColour(uint8_t red, uint8_t green, uint8_t blue) {
    return int32_t(blue) << 16 | int32_t(green) << 8 | int32_t(red);
}

inline constexpr size_t kColourKeys = size_t(1) << 24;

// A zeroed entry for every packed colour, or null when the table cannot be had. The system zeroes
// the pages lazily: the pages of colours that do not occur are never touched.
inline CArray<uint32_t> ColourKeyTable() {
    return CArray<uint32_t>(static_cast<uint32_t*>(std::calloc(kColourKeys, sizeof(uint32_t))));
}

// Histogram of RGB images: the colours present with their counts, ascending by packed colour, and an
// 8-bit histogram of the grey levels (red + green + blue) / 3. The mode is the colour that first
// reached the highest count. The level queries (slots 3 to 9) answer for the grey levels; the bin
// count is the number of distinct colours.
class OZO_3CHist final : public OZO_1dHist {
public:
    // n pixels given as three byte planes.
    OZO_3CHist(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int64_t n);
    // The red, green and blue planes of n bytes each, one after the other.
    OZO_3CHist(const uint8_t* planes, int64_t n);
    // Colours with their counts; a repeated colour keeps its first count. The total is the number of
    // records, the grey histogram stays empty and there is no mode.
    explicit OZO_3CHist(std::span<const ColourCount> records);

    uint32_t GetModeCount() const override { return modeCount_; }
    // The mode colour as an RGB value.
    PixelValue GetModeValue() const override;
    PixelValue GetMaxValue() const override { return grey_.GetMaxValue(); }
    PixelValue GetValueAtCount(uint32_t n) const override { return grey_.GetValueAtCount(n); }
    PixelValue GetMinValue() const override { return grey_.GetMinValue(); }
    PixelValue GetValueAtFraction(double x) const override { return grey_.GetValueAtFraction(x); }
    // The 256 grey counts and levels, whatever GetBinCount() says: size the buffer for 256.
    void CopyCounts(uint32_t* dest) const override { grey_.CopyCounts(dest); }
    void CopyValues(PixelValue* dest) const override { grey_.CopyValues(dest); }
    void AppendValueCounts(std::vector<HistogramEntry>& entries) const override { grey_.AppendValueCounts(entries); }
    uint64_t GetBinCount() const override { return colours_.size(); }

    // Counts one pixel of the colour. A new colour becomes the mode only when it is the only colour;
    // a known one when its count passes the mode count.
    void CountColour(uint8_t red, uint8_t green, uint8_t blue);
    // Pixels of the packed colour; 0 when absent.
    uint32_t CountOf(int32_t colour) const;

    // A colour's neighbours in the RGB cube that come before it in ascending key order: the nine
    // (dR, dG, -1), then (-1, -1, 0), (0, -1, 0), (1, -1, 0) and (-1, 0, 0).
    using ChannelStep = std::array<int8_t, 3>;
    void InitNeighbourOffsets();
    const std::array<ChannelStep, 13>& NeighbourOffsets() const { return neighbourOffsets_; }
    // Groups the colours that are joined by chains of colours whose red, green and blue each differ
    // by at most 1 from the next (26-adjacency in the cube). Black belongs to no group. The groups
    // are numbered 1..g in the order of their lowest colour key; returns g. The memory exception
    // propagates when the work tables cannot be had.
    uint32_t LabelColourGroups();
    // Appends, for each group 1..g, its colour of largest count (the smaller key on equal counts).
    void PickGroupColours(std::vector<int32_t>& colours) const;
    // Group number of the packed colour: 0 for black, for a colour not present and before grouping.
    uint32_t GroupOf(int32_t colour) const;
    // Group numbers in the order of Colours(); empty before grouping.
    const std::vector<uint32_t>& Groups() const { return groups_; }

    const ColourList& Colours() const { return colours_; }
    const OZO_1dHist1& GreyHistogram() const { return grey_; }
    // Packed mode colour, -1 before the first pixel.
    int32_t ModeColour() const { return modeColour_; }

private:
    ColourList colours_;
    std::vector<uint32_t> groups_;
    std::array<ChannelStep, 13> neighbourOffsets_{};
    OZO_1dHist1 grey_;
    int32_t modeColour_ = -1;
    uint32_t modeCount_ = 0;
};

}  // namespace OZOengine
