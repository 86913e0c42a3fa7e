#pragma once
#include <cstdint>
#include <vector>

#include "engine/statistics/hist_1d.h"
#include "engine/statistics/hist_arrays.h"

namespace OZOengine {

struct ComplexValue {
    double re = 0.0;
    double im = 0.0;
};

// -1, 0 or 1. Equal pairs give 0; two pairs on the imaginary axis compare by the imaginary part, two
// on the real axis by the real part; any other two by |re| + |im| (a NaN sum answers 1), then the
// real part, then the imaginary part. Not transitive across the three rules (e.g. (0, -5) < (0, 1)
// < (1, 0) < (0, -5)), so the complex histogram does not hand it to a sort that trusts it (see below).
int CompareComplex(const ComplexValue& a, const ComplexValue& b);

// Histogram of the sorted distinct (real, imaginary) pairs of a complex image with a count each.
// Order: when every pair lies on the real axis, by the real part; when every pair lies on the
// imaginary axis, by the imaginary part; when no pair on an axis has a negative part, by |re| + |im|,
// then the real part, then the imaginary part. Each of these is CompareComplex on such a set.
// Otherwise (Order::Merged) the general pairs (by the sum), those on the real axis (by the real part)
// and those on the imaginary axis (by the imaginary part) are merged with CompareComplex itself: on
// every set where the comparator is consistent this is its order, and on any other set the merge
// still ends, in an order that depends only on the pairs. NaN parts sort last and pairs equal in
// both parts (-0 equal to +0, NaN to NaN) make one distinct value. The mode rule is that of the
// sorted scalar kinds. Out of memory: ST_NO_MEMORY_COMPLEX for the pairs, ST_NO_MEMORY_32BIT for the
// counts.
class OZO_CplxHist final : public OZO_1dHist {
public:
    enum class Order { RealAxis, ImaginaryAxis, SumOfMagnitudes, Merged };

    // planes: n real parts, then n imaginary parts.
    OZO_CplxHist(const double* planes, int64_t n);
    OZO_CplxHist(const OZO_CplxHist&) = delete;
    OZO_CplxHist& operator=(const OZO_CplxHist&) = delete;

    uint32_t GetModeCount() const override { return modeCount_; }
    PixelValue GetModeValue() const override { return PixelValue::Complex(mode_.re, mode_.im); }
    PixelValue GetMaxValue() const override;
    PixelValue GetValueAtCount(uint32_t n) const override;
    PixelValue GetMinValue() const override;
    PixelValue GetValueAtFraction(double x) const override;
    void CopyCounts(uint32_t* dest) const override;
    void CopyValues(PixelValue* dest) const override;
    void AppendValueCounts(std::vector<HistogramEntry>& entries) const override;

    // Pixels after the pair in the histogram's order; 0 when the pair is not one of the values.
    uint32_t CountAbove(const ComplexValue& value) const;
    uint32_t CountAt(const ComplexValue& value) const;
    int64_t FindValue(const ComplexValue& value) const;

    const ComplexValue* Values() const { return values_.get(); }
    const uint32_t* Counts() const { return counts_.get(); }
    ComplexValue MinValue() const { return min_; }
    ComplexValue MaxValue() const { return max_; }
    ComplexValue ModeValue() const { return mode_; }
    Order SortOrder() const { return order_; }

private:
    // Puts the distinct pairs, sorted by the sum, into the merged order; work (workCount pairs, may
    // be null) is room it may use.
    void MergeAxes(ComplexValue* work, size_t workCount);
    // Where the general pair of rank k among the general pairs sits (merged order).
    uint64_t GeneralAt(uint64_t k) const;

    HistArray<ComplexValue> values_;
    HistArray<uint32_t> counts_;
    ComplexValue max_;
    ComplexValue min_;
    ComplexValue mode_{-1.7976931348623158e307, -1.7976931348623158e307};
    uint32_t modeCount_ = 0;
    Order order_ = Order::RealAxis;
    // Merged order only: where the pairs on the real axis and those on the imaginary axis (off the
    // real axis) sit, ascending, and how many pairs are general.
    HistArray<uint64_t> realAt_;
    HistArray<uint64_t> imaginaryAt_;
    uint64_t realCount_ = 0;
    uint64_t imaginaryCount_ = 0;
    uint64_t generalCount_ = 0;
};

}  // namespace OZOengine
