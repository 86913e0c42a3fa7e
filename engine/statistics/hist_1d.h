#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/pixel_value.h"

namespace OZOengine {

// One line of a histogram listing: value (and imaginary part for complex histograms) and count.
struct HistogramEntry {
    double value = 0;
    double secondValue = 0;
    uint32_t count = 0;
};

// The histogram an image builds on demand and keeps; one kind per pixel type.
class OZO_1dHist {
public:
    virtual ~OZO_1dHist() = default;
    virtual uint32_t GetModeCount() const = 0;
    virtual PixelValue GetModeValue() const = 0;
    virtual PixelValue GetMaxValue() const = 0;
    // First value at which the cumulative count exceeds n.
    virtual PixelValue GetValueAtCount(uint32_t n) const = 0;
    virtual PixelValue GetMinValue() const = 0;
    virtual PixelValue GetValueAtFraction(double x) const = 0;
    virtual void CopyCounts(uint32_t* dest) const = 0;
    virtual void CopyValues(PixelValue* dest) const = 0;
    virtual void AppendValueCounts(std::vector<HistogramEntry>& entries) const = 0;
    virtual uint64_t GetBinCount() const { return binCount; }
    virtual uint32_t GetTotalCount() const { return totalCount; }

    // Single-channel kinds 0, complex 1, RGB 2.
    static constexpr int32_t KIND_SCALAR = 0;
    static constexpr int32_t KIND_COMPLEX = 1;
    static constexpr int32_t KIND_COLOUR = 2;

    uint64_t binCount = 0;
    int32_t kindTag = KIND_SCALAR;
    uint32_t totalCount = 0;
};

}  // namespace OZOengine
