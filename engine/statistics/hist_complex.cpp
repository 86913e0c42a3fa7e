#include "engine/statistics/hist_complex.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_sorted.h"
#include "engine/statistics/order_keys.h"

namespace OZOengine {

namespace {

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
    HistArray<ComplexValue> pairs = AllocateHistogramArrayOrThrow<ComplexValue>(n, HistogramArray::Values, ST_NO_MEMORY_COMPLEX);
    const double* re = planes;
    const double* im = planes + n;
    const SortChunks chunks(n);
    // Per chunk: whether every pair lies on the real axis, on the imaginary axis.
    std::vector<unsigned char> realAxis(chunks.Count()), imaginaryAxis(chunks.Count());
    chunks.ForEach([&](size_t c, size_t begin, size_t end) {
        bool onReal = true, onImaginary = true;
        for (size_t i = begin; i < end; ++i) {
            pairs[i] = ComplexValue{re[i], im[i]};
            onReal &= im[i] == 0;
            onImaginary &= re[i] == 0;
        }
        realAxis[c] = onReal;
        imaginaryAxis[c] = onImaginary;
    });
    const auto all = [](const std::vector<unsigned char>& flags) {
        return std::all_of(flags.begin(), flags.end(), [](unsigned char f) { return f != 0; });
    };
    order_ = all(realAxis) ? Order::RealAxis : (all(imaginaryAxis) ? Order::ImaginaryAxis : Order::SumOfMagnitudes);
    const Order order = order_;
    const auto less = [order](const ComplexValue& a, const ComplexValue& b) { return KeyOf(a, order) < KeyOf(b, order); };

    HistArray<ComplexValue> scratch;
    if (n >= kRadixMinimum)
        scratch.reset(static_cast<ComplexValue*>(AllocateHistogramArray(n * sizeof(ComplexValue), HistogramArray::Scratch)));
    if (scratch) {
        const auto radix = [&](auto keyOf) {
            std::vector<RadixCounts<uint64_t>> digits(chunks.Count());
            chunks.ForEach([&](size_t c, size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) digits[c].Add(keyOf(pairs[i]));
            });
            for (size_t c = 1; c < digits.size(); ++c) digits[0].Merge(digits[c]);
            if (RadixSort(pairs.get(), scratch.get(), n, digits[0], keyOf) != pairs.get()) pairs.swap(scratch);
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
            // Each chunk orders the groups that begin in it. The first group start of every chunk is
            // found before any group moves, so no chunk reads a group another one is sorting.
            ComplexValue* sorted = pairs.get();
            std::vector<size_t> firstStart(chunks.Count() + 1, n);
            chunks.ForEach([&](size_t c, size_t begin, size_t end) {
                size_t i = begin;
                while (i < end && i > 0 && keyOf(sorted[i]) == keyOf(sorted[i - 1])) ++i;
                firstStart[c] = i;
            });
            for (size_t c = chunks.Count(); c-- > 0;)
                if (firstStart[c] == chunks.End(c)) firstStart[c] = firstStart[c + 1];
            chunks.ForEach([&](size_t c, size_t, size_t) {
                const size_t last = firstStart[c + 1];
                for (size_t start = firstStart[c]; start < last;) {
                    const uint64_t startKey = keyOf(sorted[start]);
                    size_t i = start + 1;
                    while (i < last && keyOf(sorted[i]) == startKey) ++i;
                    if (i - start > 1) std::sort(sorted + start, sorted + i, less);
                    start = i;
                }
            });
        }
    } else {
        std::sort(pairs.get(), pairs.get() + n, less);
    }
    ComplexValue* sorted = pairs.get();

    SortedRuns runs(sorted, n, SamePair);
    const size_t distinct = runs.Count();
    counts_ = AllocateHistogramArrayOrThrow<uint32_t>(distinct, HistogramArray::Counts, ST_NO_MEMORY_32BIT);
    binCount = distinct;
    totalCount = uint32_t(n);
    if (n == 0) {
        values_ = std::move(pairs);
        return;
    }

    min_ = sorted[0];
    max_ = sorted[n - 1];
    const size_t mode = runs.Compact(counts_.get());
    modeCount_ = counts_[mode];
    mode_ = sorted[mode];
    // Keep only the distinct pairs; the block gives back its tail in place.
    ShrinkImageMemory(pairs.get(), distinct * sizeof(ComplexValue));
    values_ = std::move(pairs);
}

PixelValue OZO_CplxHist::GetMaxValue() const {
    return binCount ? PixelValue::Complex(max_.re, max_.im) : PixelValue::Real(kEmptyHistogramValue);
}

PixelValue OZO_CplxHist::GetMinValue() const {
    return binCount ? PixelValue::Complex(min_.re, min_.im) : PixelValue::Real(kEmptyHistogramValue);
}

PixelValue OZO_CplxHist::GetValueAtCount(uint32_t n) const {
    if (!binCount) return PixelValue::Real(kEmptyHistogramValue);
    const uint64_t j = BinAtCount(counts_.get(), binCount, n);
    const ComplexValue& v = j < binCount ? values_[j] : max_;
    return PixelValue::Complex(v.re, v.im);
}

PixelValue OZO_CplxHist::GetValueAtFraction(double x) const {
    if (!binCount) return PixelValue::Real(kEmptyHistogramValue);
    // Every bin is occupied, so the last is the answer when the threshold is never reached.
    const uint64_t j = BinAtFraction(counts_.get(), binCount, FractionCount(totalCount, x));
    const ComplexValue& v = values_[j < binCount ? j : binCount - 1];
    return PixelValue::Complex(v.re, v.im);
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
    return j < 0 ? 0 : SumOfCounts(counts_.get(), uint64_t(j) + 1, binCount);
}

}  // namespace OZOengine
