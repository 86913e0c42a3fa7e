#pragma once
#include <cstdint>
#include <vector>

#include "engine/statistics/hist_1d.h"
#include "engine/statistics/hist_arrays.h"

namespace OZOengine {

// Comparators of the sorted kinds: -1, 0 or 1. CompareFloats and CompareDoubles answer 1 whenever a
// NaN is on either side, so they are no strict order once NaNs are present; the histograms sort
// by OrderKey, which agrees with them on every other pair and puts NaNs last.
int CompareFloats(float a, float b);
int CompareDoubles(double a, double b);
int CompareUInts(uint32_t a, uint32_t b);

// The answer of the level queries of a sorted histogram with no values.
inline constexpr double kEmptyHistogramValue = -3.4028234663852886e38;

// Neighbouring distinct values grouped into one bin, with their summed count.
template <class T>
struct ValueBin {
    T lower{};
    T upper{};
    uint32_t count = 0;
};

// Histogram of sorted distinct values with a count each, for the pixel types that cannot be binned
// by direct indexing. The mode leaves the highest distinct value out unless it is the only one; of
// equal counts the lower value wins. NaNs sort after +infinity and make one distinct value.
template <class T>
class OZO_SortedHist : public OZO_1dHist {
public:
    OZO_SortedHist(const OZO_SortedHist&) = delete;
    OZO_SortedHist& operator=(const OZO_SortedHist&) = delete;

    uint32_t GetModeCount() const override { return modeCount_; }
    PixelValue GetModeValue() const override { return PixelValue::Real(double(modeValue_)); }
    PixelValue GetMaxValue() const override;
    PixelValue GetValueAtCount(uint32_t n) const override;
    PixelValue GetMinValue() const override;
    PixelValue GetValueAtFraction(double x) const override;
    void CopyCounts(uint32_t* dest) const override;
    void CopyValues(PixelValue* dest) const override;
    void AppendValueCounts(std::vector<HistogramEntry>& entries) const override;

    // Pixels strictly above the value; 0 when the value is not one of the distinct values.
    uint32_t CountAbove(T value) const;
    // Pixels of the value; 0 when absent.
    uint32_t CountAt(T value) const;
    // Position of the value among the distinct values, or -1.
    int64_t FindValue(T value) const;

    // Orders the pixels the histogram was built from by value: levels (height x width) receives each
    // pixel's position among the distinct values, cumulative[k] the number of pixels at levels up to
    // k, and order, level by level and in raster order within a level, row * stride + column + origin
    // of every pixel. 7122 when there are more than 2147483647 distinct values, 5002 without values.
    int SortPixelsByValue(const T* pixels, int height, int width, int32_t* levels, uint64_t* cumulative,
                          int64_t* order, int64_t stride, int64_t origin) const;
    // Only the levels of SortPixelsByValue, with its failures.
    int LevelsOfPixels(const T* pixels, int height, int width, int32_t* levels) const;

    // The distinct values in bins split at the gaps that are local maxima after a rise of the gap:
    // one bin for three values or fewer, one bin per value when all gaps are equal.
    std::vector<ValueBin<T>> GroupIntoBins() const;
    // The middles of the peak bins, in scan order, as OZO_1dHist2::FindPeakLevels over the bins; the
    // largest value when the counts still rise at the end.
    std::vector<T> FindPeakValues() const;

    // The distinct values ascending and their counts, GetBinCount() entries each.
    const T* Values() const { return values_.get(); }
    const uint32_t* Counts() const { return counts_.get(); }
    // The lowest and highest value (0 when empty) and the mode.
    T MinValue() const { return minValue_; }
    T MaxValue() const { return maxValue_; }
    T ModeValue() const { return modeValue_; }

    // The distinct value of largest between-class variance (0 when no split has a positive one);
    // the float kind computes in float.
    double FindBcvThreshold() const;
    // IsoData over the distinct values without the first and the last, the mode's count clipped to
    // 1.5 times the next largest when it is more than twice that.
    double FindIsoDataThreshold() const;

protected:
    // valuesCode is thrown when the values cannot be had, ST_NO_MEMORY_32BIT when the counts cannot.
    OZO_SortedHist(T initialMode, int valuesCode) : modeValue_(initialMode), valuesCode_(valuesCode) {}
    // Plain values; with a mask only those at non-zero mask bytes.
    void Build(const T* values, const uint8_t* mask, int64_t n);
    // Magnitudes of a two-plane complex buffer (doubles only).
    void BuildMagnitudes(const double* planes, int64_t n);

private:
    // From keyAt(i) of every i in [0, count), or of those at non-zero mask bytes.
    template <class KeyAt>
    void BuildFrom(size_t count, const uint8_t* mask, KeyAt keyAt);

    HistArray<T> values_;
    HistArray<uint32_t> counts_;
    T maxValue_{};
    T minValue_{};
    T modeValue_;
    uint32_t modeCount_ = 0;
    int valuesCode_;
};

extern template class OZO_SortedHist<uint32_t>;
extern template class OZO_SortedHist<float>;
extern template class OZO_SortedHist<double>;

// 32-bit unsigned images. Out of memory: ST_NO_MEMORY_32BIT.
class OZO_UIntHst final : public OZO_SortedHist<uint32_t> {
public:
    OZO_UIntHst(const uint32_t* values, int64_t n);
    OZO_UIntHst(const uint32_t* values, const uint8_t* mask, int64_t n);

    // Run number of every distinct value into numbers (GetBinCount() entries, in the order of
    // Values()): 0 for the value 0; the lowest non-zero value opens run 1, and each following value
    // continues the run when it is the previous value + 1, else opens the next. Returns the number of runs.
    uint32_t NumberValueRuns(uint32_t* numbers) const;
};

// Float images. Out of memory: ST_NO_MEMORY_FLOATS for the values, ST_NO_MEMORY_32BIT for the counts.
class OZO_FltHst final : public OZO_SortedHist<float> {
public:
    OZO_FltHst(const float* values, int64_t n);
    OZO_FltHst(const float* values, const uint8_t* mask, int64_t n);
};

// Double images; with the magnitude flag the buffer holds n real parts then n imaginary parts and
// each value is sqrt(re^2 + im^2). Out of memory: ST_NO_MEMORY_DOUBLES for the values,
// ST_NO_MEMORY_32BIT for the counts.
class OZO_DblHst final : public OZO_SortedHist<double> {
public:
    OZO_DblHst(const double* values, int64_t n, bool magnitude = false);
    OZO_DblHst(const double* values, const uint8_t* mask, int64_t n);
};

}  // namespace OZOengine
