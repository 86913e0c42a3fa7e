#include "engine/statistics/hist_complex.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_sorted.h"
#include "engine/statistics/order_keys.h"

namespace OZOengine {

namespace {

constexpr int kPairsArrayCode = 446;
constexpr int kCountsArrayCode = 422;
constexpr size_t kRadixMinimum = 2048;

using Order = OZO_CplxHist::Order;

struct PairKey {
    uint64_t first, second, third;
    auto operator<=>(const PairKey&) const = default;
};

PairKey KeyOf(const ComplexValue& v, Order order) {
    switch (order) {
        case Order::RealAxis: return {OrderKey(v.re), OrderKey(v.im), 0};
        case Order::ImaginaryAxis: return {OrderKey(v.im), OrderKey(v.re), 0};
        default: return {OrderKey(std::fabs(v.re) + std::fabs(v.im)), OrderKey(v.re), OrderKey(v.im)};
    }
}

// Equal parts, -0 equal to +0 and NaN to NaN.
bool SamePart(double a, double b) { return a == b || (a != a && b != b); }

bool SamePair(const ComplexValue& a, const ComplexValue& b) { return SamePart(a.re, b.re) && SamePart(a.im, b.im); }

}  // namespace

int CompareComplex(const ComplexValue& a, const ComplexValue& b) {
    if (a.re == b.re && a.im == b.im) return 0;
    if (a.re == 0 && b.re == 0) return a.im < b.im ? -1 : 1;
    if (a.im == 0 && b.im == 0) return a.re < b.re ? -1 : 1;
    const double sa = std::fabs(a.re) + std::fabs(a.im);
    const double sb = std::fabs(b.re) + std::fabs(b.im);
    if (sa < sb) return -1;
    if (sa > sb || sa != sa || sb != sb) return 1;
    if (a.re < b.re) return -1;
    if (a.re > b.re) return 1;
    return a.im < b.im ? -1 : 1;
}

OZO_CplxHist::OZO_CplxHist(const double* planes, int64_t count) {
    kindTag = KIND_COMPLEX;
    const size_t n = count > 0 ? size_t(count) : 0;
    CArray<ComplexValue> pairs = AllocateHistogramArrayOrThrow<ComplexValue>(n, HistogramArray::Values, kPairsArrayCode);
    const double* re = planes;
    const double* im = planes + n;
    bool realAxis = true, imaginaryAxis = true;
    for (size_t i = 0; i < n; ++i) {
        pairs[i] = ComplexValue{re[i], im[i]};
        realAxis &= im[i] == 0;
        imaginaryAxis &= re[i] == 0;
    }
    order_ = realAxis ? Order::RealAxis : (imaginaryAxis ? Order::ImaginaryAxis : Order::SumOfMagnitudes);
    const Order order = order_;
    const auto less = [order](const ComplexValue& a, const ComplexValue& b) { return KeyOf(a, order) < KeyOf(b, order); };

    CArray<ComplexValue> scratch;
    if (n >= kRadixMinimum)
        scratch.reset(static_cast<ComplexValue*>(AllocateHistogramArray(n * sizeof(ComplexValue), HistogramArray::Scratch)));
    if (scratch) {
        const auto radix = [&](auto keyOf) {
            RadixCounts<uint64_t> digits;
            for (size_t i = 0; i < n; ++i) digits.Add(keyOf(pairs[i]));
            if (RadixSort(pairs.get(), scratch.get(), n, digits, keyOf) != pairs.get()) pairs.swap(scratch);
            scratch.reset();
            return keyOf;
        };
        if (order == Order::RealAxis) {
            radix([](const ComplexValue& v) { return OrderKey(v.re); });
        } else if (order == Order::ImaginaryAxis) {
            radix([](const ComplexValue& v) { return OrderKey(v.im); });
        } else {
            const auto keyOf = radix([](const ComplexValue& v) { return OrderKey(std::fabs(v.re) + std::fabs(v.im)); });
            // Pairs of one sum still need ordering by their parts (on an axis the other part is always 0).
            ComplexValue* sorted = pairs.get();
            size_t start = 0;
            uint64_t startKey = keyOf(sorted[0]);
            for (size_t i = 1; i <= n; ++i) {
                const uint64_t k = i < n ? keyOf(sorted[i]) : ~startKey;
                if (k == startKey) continue;
                if (i - start > 1) std::sort(sorted + start, sorted + i, less);
                start = i;
                startKey = k;
            }
        }
    } else {
        std::sort(pairs.get(), pairs.get() + n, less);
    }
    ComplexValue* sorted = pairs.get();

    size_t distinct = n ? 1 : 0;
    for (size_t i = 1; i < n; ++i) distinct += !SamePair(sorted[i], sorted[i - 1]);
    counts_ = AllocateHistogramArrayOrThrow<uint32_t>(distinct, HistogramArray::Counts, kCountsArrayCode);
    binCount = distinct;
    totalCount = uint32_t(n);
    if (n == 0) {
        values_ = std::move(pairs);
        return;
    }

    // Run-length pass, compacting the distinct pairs to the front of the sorted array.
    min_ = sorted[0];
    max_ = sorted[n - 1];
    uint32_t* counts = counts_.get();
    size_t j = 0;
    ComplexValue run = sorted[0];
    uint32_t length = 1;
    for (size_t i = 1; i < n; ++i) {
        if (SamePair(sorted[i], run)) {
            ++length;
            continue;
        }
        sorted[j] = run;
        counts[j] = length;
        if (length > modeCount_) {
            modeCount_ = length;
            mode_ = run;
        }
        ++j;
        run = sorted[i];
        length = 1;
    }
    sorted[j] = run;
    counts[j] = length;
    if (j == 0) {
        modeCount_ = length;
        mode_ = run;
    }
    // Keep only the distinct pairs; a failed shrink keeps the larger block.
    void* block = pairs.release();
    void* shrunk = std::realloc(block, distinct * sizeof(ComplexValue));
    values_.reset(static_cast<ComplexValue*>(shrunk ? shrunk : block));
}

PixelValue OZO_CplxHist::GetMaxValue() const {
    return binCount ? PixelValue::Complex(max_.re, max_.im) : PixelValue::Real(kEmptyHistogramValue);
}

PixelValue OZO_CplxHist::GetMinValue() const {
    return binCount ? PixelValue::Complex(min_.re, min_.im) : PixelValue::Real(kEmptyHistogramValue);
}

PixelValue OZO_CplxHist::GetValueAtCount(uint32_t n) const {
    if (!binCount) return PixelValue::Real(kEmptyHistogramValue);
    uint64_t sum = 0;
    for (uint64_t j = 0; j < binCount; ++j) {
        sum += counts_[j];
        if (sum > n) return PixelValue::Complex(values_[j].re, values_[j].im);
    }
    return PixelValue::Complex(max_.re, max_.im);
}

PixelValue OZO_CplxHist::GetValueAtFraction(double x) const {
    if (!binCount) return PixelValue::Real(kEmptyHistogramValue);
    const uint32_t t = FractionCount(totalCount, x);
    uint64_t sum = 0;
    for (uint64_t j = 0; j < binCount; ++j) {
        sum += counts_[j];
        if (sum >= t) return PixelValue::Complex(values_[j].re, values_[j].im);
    }
    return PixelValue::Complex(values_[binCount - 1].re, values_[binCount - 1].im);
}

void OZO_CplxHist::CopyCounts(uint32_t* dest) const { std::copy(counts_.get(), counts_.get() + binCount, dest); }

void OZO_CplxHist::CopyValues(PixelValue* dest) const {
    for (uint64_t j = 0; j < binCount; ++j) dest[j] = PixelValue::Complex(values_[j].re, values_[j].im);
}

void OZO_CplxHist::AppendValueCounts(std::vector<HistogramEntry>& entries) const {
    entries.reserve(entries.size() + binCount);
    for (uint64_t j = 0; j < binCount; ++j) entries.push_back(HistogramEntry{values_[j].re, values_[j].im, counts_[j]});
}

int64_t OZO_CplxHist::FindValue(const ComplexValue& value) const {
    if (value.re != value.re || value.im != value.im || !binCount) return -1;
    const Order order = order_;
    const PairKey key = KeyOf(value, order);
    const ComplexValue* begin = values_.get();
    const ComplexValue* end = begin + binCount;
    const ComplexValue* at = std::lower_bound(
        begin, end, key, [order](const ComplexValue& v, const PairKey& k) { return KeyOf(v, order) < k; });
    if (at == end || !SamePair(*at, value)) return -1;
    return at - begin;
}

uint32_t OZO_CplxHist::CountAt(const ComplexValue& value) const {
    const int64_t j = FindValue(value);
    return j < 0 ? 0 : counts_[j];
}

uint32_t OZO_CplxHist::CountAbove(const ComplexValue& value) const {
    const int64_t j = FindValue(value);
    if (j < 0) return 0;
    uint64_t sum = 0;
    for (uint64_t k = uint64_t(j) + 1; k < binCount; ++k) sum += counts_[k];
    return uint32_t(sum);
}

}  // namespace OZOengine
