#include "engine/statistics/hist_complex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/kernels/order_keys.h"
#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_sorted.h"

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

bool HasNaN(const ComplexValue& v) { return v.re != v.re || v.im != v.im; }

// On an axis with a negative part: the one kind of pair whose place in the sum order differs from
// the comparator's.
bool NegativeOnAxis(const ComplexValue& v) { return (v.im == 0 && v.re < 0) || (v.re == 0 && v.im < 0); }

// Pairs of the longest list each piece of the merge takes: fixed, so that the cuts, and with them the
// result, do not depend on the number of threads.
constexpr size_t kMergeChunk = size_t(1) << 15;

// The classes of the distinct pairs in the sum order, and where each goes in the merge's input.
enum PairClass : unsigned { General, RealNegative, RealRest, ImaginaryNegative, ImaginaryRest, NotANumber, kClasses };

PairClass ClassOf(const ComplexValue& v) {
    if (HasNaN(v)) return NotANumber;
    if (v.im == 0) return v.re < 0 ? RealNegative : RealRest;
    if (v.re == 0) return v.im < 0 ? ImaginaryNegative : ImaginaryRest;
    return General;
}

// First j in [0, size) whose element the comparator does not put before x (size when none). Only
// reads inside the list whatever the comparator answers.
size_t LowerBound(const ComplexValue* list, size_t size, const ComplexValue& x) {
    size_t lo = 0, hi = size;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (CompareComplex(list[mid], x) < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// The mode among the first d counts: the first of the largest, leaving out the last unless it is the
// only one.
size_t ModeOf(const uint32_t* counts, size_t d) {
    const size_t candidates = d == 1 ? 1 : d - 1;
    const SortChunks chunks(candidates);
    std::vector<size_t> best(chunks.Count());
    chunks.ForEach([&](size_t c, size_t begin, size_t end) {
        size_t b = begin;
        for (size_t i = begin + 1; i < end; ++i)
            if (counts[i] > counts[b]) b = i;
        best[c] = b;
    });
    size_t mode = best[0];
    for (size_t c = 1; c < best.size(); ++c)
        if (counts[best[c]] > counts[mode]) mode = best[c];
    return mode;
}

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
    // Per chunk: whether every pair lies on the real axis, on the imaginary axis, and whether any
    // lies on an axis with a negative part.
    std::vector<unsigned char> realAxis(chunks.Count()), imaginaryAxis(chunks.Count()), negative(chunks.Count());
    chunks.ForEach([&](size_t c, size_t begin, size_t end) {
        bool onReal = true, onImaginary = true, anyNegative = false;
        for (size_t i = begin; i < end; ++i) {
            pairs[i] = ComplexValue{re[i], im[i]};
            onReal &= im[i] == 0;
            onImaginary &= re[i] == 0;
            anyNegative |= NegativeOnAxis(pairs[i]);
        }
        realAxis[c] = onReal;
        imaginaryAxis[c] = onImaginary;
        negative[c] = anyNegative;
    });
    const auto all = [](const std::vector<unsigned char>& flags) {
        return std::all_of(flags.begin(), flags.end(), [](unsigned char f) { return f != 0; });
    };
    const auto any = [](const std::vector<unsigned char>& flags) {
        return std::any_of(flags.begin(), flags.end(), [](unsigned char f) { return f != 0; });
    };
    order_ = all(realAxis) ? Order::RealAxis : (all(imaginaryAxis) ? Order::ImaginaryAxis : Order::SumOfMagnitudes);
    // Only pairs on an axis with a negative part sit elsewhere in the sum order than in the comparator's.
    const bool merge = order_ == Order::SumOfMagnitudes && any(negative);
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
    // Without a merge the sort's second buffer is done with; a merge takes its input there, in pages
    // already mapped.
    if (!merge) scratch.reset();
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

    if (merge) MergeAxes(scratch.get(), scratch ? n : 0);
}

void OZO_CplxHist::MergeAxes(ComplexValue* work, size_t workCount) {
    const size_t d = size_t(binCount);
    const ComplexValue* values = values_.get();
    const uint32_t* counts = counts_.get();

    // Split the sum order into the three lists the merge reads, each in the comparator's order: the
    // general pairs as they are, and on each axis the negative pairs reversed before the others.
    const SortChunks chunks(d);
    std::vector<std::array<size_t, kClasses>> seen(chunks.Count() + 1);
    chunks.ForEach([&](size_t c, size_t begin, size_t end) {
        std::array<size_t, kClasses> own{};
        for (size_t i = begin; i < end; ++i) ++own[ClassOf(values[i])];
        seen[c + 1] = own;
    });
    for (size_t c = 1; c <= chunks.Count(); ++c)
        for (unsigned k = 0; k < kClasses; ++k) seen[c][k] += seen[c - 1][k];
    const std::array<size_t, kClasses> total = seen.back();
    const size_t general = total[General];
    const size_t real = total[RealNegative] + total[RealRest];
    const size_t imaginary = total[ImaginaryNegative] + total[ImaginaryRest];
    const size_t realStart = general, imaginaryStart = general + real, nanStart = imaginaryStart + imaginary;

    // The lists, and their counts after them, in the work buffer where they fit.
    HistArray<ComplexValue> ownLists;
    HistArray<uint32_t> ownCounts;
    ComplexValue* lists = work;
    uint32_t* listCounts = nullptr;
    if (workCount < d) {
        ownLists = AllocateHistogramArrayOrThrow<ComplexValue>(d, HistogramArray::Values, ST_NO_MEMORY_COMPLEX);
        lists = ownLists.get();
    } else if ((workCount - d) * sizeof(ComplexValue) / sizeof(uint32_t) >= d) {
        listCounts = reinterpret_cast<uint32_t*>(work + d);
    }
    if (!listCounts) {
        ownCounts = AllocateHistogramArrayOrThrow<uint32_t>(d, HistogramArray::Counts, ST_NO_MEMORY_32BIT);
        listCounts = ownCounts.get();
    }
    realAt_ = AllocateHistogramArrayOrThrow<uint64_t>(real, HistogramArray::Values, ST_NO_MEMORY_COMPLEX);
    imaginaryAt_ = AllocateHistogramArrayOrThrow<uint64_t>(imaginary, HistogramArray::Values, ST_NO_MEMORY_COMPLEX);
    realCount_ = real;
    imaginaryCount_ = imaginary;
    generalCount_ = general;

    chunks.ForEach([&](size_t c, size_t begin, size_t end) {
        std::array<size_t, kClasses> rank = seen[c];
        for (size_t i = begin; i < end; ++i) {
            const PairClass k = ClassOf(values[i]);
            const size_t r = rank[k]++;
            size_t at = 0;
            switch (k) {
                case General: at = r; break;
                case RealNegative: at = realStart + total[RealNegative] - 1 - r; break;
                case RealRest: at = realStart + total[RealNegative] + r; break;
                case ImaginaryNegative: at = imaginaryStart + total[ImaginaryNegative] - 1 - r; break;
                case ImaginaryRest: at = imaginaryStart + total[ImaginaryNegative] + r; break;
                default: at = nanStart + r; break;
            }
            lists[at] = values[i];
            listCounts[at] = counts[i];
        }
    });

    // Merge the three lists back into the histogram's arrays. The longest list is cut every
    // kMergeChunk pairs; each cut finds its place in the other two by binary search, made
    // non-decreasing so that the pieces always cover each list exactly once.
    const ComplexValue* in[3] = {lists, lists + realStart, lists + imaginaryStart};
    const uint32_t* inCounts[3] = {listCounts, listCounts + realStart, listCounts + imaginaryStart};
    const size_t size[3] = {general, real, imaginary};
    uint64_t* positions[3] = {nullptr, realAt_.get(), imaginaryAt_.get()};
    const size_t longest = size_t(std::max_element(size, size + 3) - size);
    const size_t pieces = std::max<size_t>(1, (size[longest] + kMergeChunk - 1) / kMergeChunk);
    std::vector<std::array<size_t, 3>> cut(pieces + 1);
    for (size_t m = 0; m < 3; ++m) {
        cut[0][m] = 0;
        cut[pieces][m] = size[m];
    }
    ozo::ParallelFor(1, int64_t(pieces), [&](int64_t p) {
        const ComplexValue& x = in[longest][size_t(p) * kMergeChunk];
        for (size_t m = 0; m < 3; ++m)
            cut[size_t(p)][m] = m == longest ? size_t(p) * kMergeChunk : LowerBound(in[m], size[m], x);
    });
    for (size_t p = 1; p <= pieces; ++p)
        for (size_t m = 0; m < 3; ++m) cut[p][m] = std::max(cut[p][m], cut[p - 1][m]);

    ComplexValue* outValues = values_.get();
    uint32_t* outCounts = counts_.get();
    const auto mergePiece = [&](int64_t piece) {
        std::array<size_t, 3> at = cut[size_t(piece)];
        const std::array<size_t, 3>& end = cut[size_t(piece) + 1];
        size_t out = at[0] + at[1] + at[2];
        const auto take = [&](size_t m) {
            const size_t j = at[m]++;
            outValues[out] = in[m][j];
            outCounts[out] = inCounts[m][j];
            if (positions[m]) positions[m][j] = out;
            ++out;
        };
        for (;;) {
            size_t open = 0, pick = 3;
            for (size_t m = 0; m < 3; ++m) {
                if (at[m] == end[m]) continue;
                ++open;
                if (pick == 3 || CompareComplex(in[m][at[m]], in[pick][at[pick]]) < 0) pick = m;
            }
            if (open == 0) break;
            if (open == 1) {
                while (at[pick] < end[pick]) take(pick);
                break;
            }
            take(pick);
        }
    };
    // One piece runs on the calling thread: a thread team costs more than a small merge.
    if (pieces == 1) mergePiece(0);
    else ozo::ParallelFor(0, int64_t(pieces), mergePiece);
    std::copy(lists + nanStart, lists + d, outValues + nanStart);
    std::copy(listCounts + nanStart, listCounts + d, outCounts + nanStart);

    order_ = Order::Merged;
    min_ = outValues[0];
    max_ = outValues[d - 1];
    const size_t mode = ModeOf(outCounts, d);
    modeCount_ = outCounts[mode];
    mode_ = outValues[mode];
}

uint64_t OZO_CplxHist::GeneralAt(uint64_t k) const {
    // Pairs before position q that are not on an axis: q less those on an axis. The general pair of
    // rank k sits just before the first q where that count passes k.
    const auto offAxisBefore = [this](uint64_t q) {
        const uint64_t* r = realAt_.get();
        const uint64_t* i = imaginaryAt_.get();
        return q - uint64_t(std::lower_bound(r, r + realCount_, q) - r) - uint64_t(std::lower_bound(i, i + imaginaryCount_, q) - i);
    };
    uint64_t lo = k + 1, hi = k + 1 + realCount_ + imaginaryCount_;
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (offAxisBefore(mid) > k) hi = mid;
        else lo = mid + 1;
    }
    return lo - 1;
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
    if (order_ == Order::Merged) {
        // Each of the three lists keeps its own order inside the merged one: search the value's list.
        const auto search = [&](uint64_t count, Order listOrder, auto positionOf) -> int64_t {
            const PairKey key = KeyOf(value, listOrder);
            uint64_t lo = 0, hi = count;
            while (lo < hi) {
                const uint64_t mid = lo + (hi - lo) / 2;
                if (KeyOf(values_[positionOf(mid)], listOrder) < key) lo = mid + 1;
                else hi = mid;
            }
            if (lo == count) return -1;
            const uint64_t at = positionOf(lo);
            return SamePair(values_[at], value) ? int64_t(at) : -1;
        };
        if (value.im == 0) return search(realCount_, Order::RealAxis, [this](uint64_t j) { return realAt_[j]; });
        if (value.re == 0)
            return search(imaginaryCount_, Order::ImaginaryAxis, [this](uint64_t j) { return imaginaryAt_[j]; });
        return search(generalCount_, Order::SumOfMagnitudes, [this](uint64_t j) { return GeneralAt(j); });
    }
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
