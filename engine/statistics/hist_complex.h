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
// < (1, 0) < (0, -5)), so the complex histogram sorts by a total order of its own (see below).
int CompareComplex(const ComplexValue& a, const ComplexValue& b);

// Histogram of the sorted distinct (real, imaginary) pairs of a complex image with a count each.
// Order: when every pair lies on the real axis, by the real part; when every pair lies on the
// imaginary axis, by the imaginary part; otherwise by |re| + |im|, then the real part, then the
// imaginary part. This is CompareComplex wherever that is consistent. NaN parts sort last and
// pairs equal in both parts (-0 equal to +0, NaN to NaN) make one distinct value. The mode rule is
// that of the sorted scalar kinds. Out of memory: ST_NO_MEMORY_COMPLEX for the pairs,
// ST_NO_MEMORY_32BIT for the counts.
class OZO_CplxHist final : public OZO_1dHist {
public:
    enum class Order { RealAxis, ImaginaryAxis, SumOfMagnitudes };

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
    HistArray<ComplexValue> values_;
    HistArray<uint32_t> counts_;
    ComplexValue max_;
    ComplexValue min_;
    ComplexValue mode_{-1.7976931348623158e307, -1.7976931348623158e307};
    uint32_t modeCount_ = 0;
    Order order_ = Order::RealAxis;
};

}  // namespace OZOengine
