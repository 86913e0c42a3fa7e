/*
 * Turns pixels into ascending distinct values with a count each, then answers level, count and
 * position queries from those two arrays. The constructors call Build or BuildMagnitudes, which
 * pass a key function to BuildFrom; that gathers the keys, sorts them, merges equal ones and turns
 * them back into values in the same memory. Everything after construction only reads the arrays.
 * Searches compare order keys rather than values, because the array is sorted by key and may end
 * in a NaN. The pixel ordering at the end is a counting sort driven by the stored counts.
 */
#include "engine/statistics/hist_sorted.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/kernels/order_keys.h"
#include "engine/statistics/hist_8bit.h"

namespace OZOengine {

namespace {

// Below this many values a comparison sort beats the radix passes.
constexpr size_t kRadixMinimum = 2048;

// Any non-zero byte counts once, whatever its value. This must agree with the mask test in
// BuildFrom's fill, or the chunks would write over each other's keys.
size_t CountSelected(const uint8_t* mask, size_t begin, size_t end) {
    size_t m = 0;
    for (size_t i = begin; i < end; ++i) m += mask[i] != 0;
    return m;
}

}  // namespace

int CompareFloats(float a, float b) { return a < b ? -1 : (a == b ? 0 : 1); }
int CompareDoubles(double a, double b) { return a < b ? -1 : (a == b ? 0 : 1); }
int CompareUInts(uint32_t a, uint32_t b) { return a < b ? -1 : (a == b ? 0 : 1); }

template <class T>
template <class KeyAt>
void OZO_SortedHist<T>::BuildFrom(size_t count, const uint8_t* mask, KeyAt keyAt) {
    using Key = typename OrderKeyType<T>::type;
    // The same division into chunks serves counting and filling, so starts[c] stays valid for
    // chunk c in both passes.
    const SortChunks source(count);
    // Where the keys of each chunk of the source go.
    std::vector<size_t> starts(source.Count() + 1);
    if (mask) {
        source.ForEach([&](size_t c, size_t begin, size_t end) { starts[c + 1] = CountSelected(mask, begin, end); });
        // Running sum: chunks that select 3, 0 and 5 values get the starts 0, 3, 3 and the total
        // 8. Each chunk then writes a range of its own without locking.
        for (size_t c = 0; c < source.Count(); ++c) starts[c + 1] += starts[c];
    } else {
        for (size_t c = 0; c <= source.Count(); ++c) starts[c] = source.Begin(c);
    }
    const size_t n = starts.back();
    // Writes the selected keys of one chunk from position at onwards and hands each to add, so
    // digit counts can be gathered in the same pass.
    const auto fill = [&](Key* keys, size_t begin, size_t end, size_t at, auto add) {
        for (size_t i = begin; i < end; ++i) {
            if (mask && !mask[i]) continue;
            const Key k = keyAt(i);
            keys[at++] = k;
            add(k);
        }
    };

    HistArray<Key> keys = AllocateHistogramArrayOrThrow<Key>(n, HistogramArray::Values, valuesCode_);
    // Scratch room is optional: when it cannot be had the pointer stays null and the keys are
    // sorted in place, while failing to get the keys themselves throws.
    HistArray<Key> scratch;
    if (n >= kRadixMinimum)
        scratch.reset(static_cast<Key*>(AllocateHistogramArray(n * sizeof(Key), HistogramArray::Scratch)));
    if (scratch) {
        // Each chunk counts digits into its own table, and the tables are added up before the sort
        // needs the totals.
        std::vector<RadixCounts<Key>> digits(source.Count());
        source.ForEach([&](size_t c, size_t begin, size_t end) {
            RadixCounts<Key>& own = digits[c];
            fill(keys.get(), begin, end, starts[c], [&own](Key k) { own.Add(k); });
        });
        for (size_t c = 1; c < digits.size(); ++c) digits[0].Merge(digits[c]);
        // Whichever buffer does not hold the result is no longer needed.
        if (RadixSort(keys.get(), scratch.get(), n, digits[0], [](Key k) { return k; }) != keys.get()) keys.swap(scratch);
        scratch.reset();
    } else {
        // No room for a second buffer: sort in place.
        source.ForEach([&](size_t c, size_t begin, size_t end) { fill(keys.get(), begin, end, starts[c], [](Key) {}); });
        std::sort(keys.get(), keys.get() + n);
    }
    Key* sorted = keys.get();

    SortedRuns runs(sorted, n, [](Key a, Key b) { return a == b; });
    const size_t distinct = runs.Count();
    counts_ = AllocateHistogramArrayOrThrow<uint32_t>(distinct, HistogramArray::Counts, ST_NO_MEMORY_32BIT);
    binCount = distinct;
    totalCount = uint32_t(n);
    // Without pixels the mode keeps the value given by the constructor, and the minimum and
    // maximum stay 0.
    if (n == 0) {
        values_ = AllocateHistogramArrayOrThrow<T>(0, HistogramArray::Values, valuesCode_);
        return;
    }

    // The extremes are read before Compact, which moves the distinct keys to the front and so may
    // overwrite the last slot.
    minValue_ = FromOrderKey<T>(sorted[0]);
    maxValue_ = FromOrderKey<T>(sorted[n - 1]);
    const size_t mode = runs.Compact(counts_.get());
    modeCount_ = counts_[mode];
    modeValue_ = FromOrderKey<T>(sorted[mode]);
    // The distinct keys become their values in place (both types have the same size).
    static_assert(sizeof(T) == sizeof(Key));
    // Key j is read before its slot is overwritten, and equal sizes keep the write inside that
    // slot. Copying bytes avoids storing a T through a Key pointer.
    unsigned char* out = reinterpret_cast<unsigned char*>(sorted);
    SortChunks(distinct).ForEach([&](size_t, size_t begin, size_t end) {
        for (size_t j = begin; j < end; ++j) {
            const T value = FromOrderKey<T>(sorted[j]);
            std::memcpy(out + j * sizeof(T), &value, sizeof(T));
        }
    });
    // Keep only the distinct values; the block gives back its tail in place.
    ShrinkImageMemory(keys.get(), distinct * sizeof(T));
    // Ownership passes from the key array to the value array, so the block is freed once.
    values_.reset(reinterpret_cast<T*>(keys.release()));
}

template <class T>
void OZO_SortedHist<T>::Build(const T* values, const uint8_t* mask, int64_t n) {
    // A negative count means empty; cast to size_t it would become a huge one.
    if (n < 0) n = 0;
    BuildFrom(size_t(n), mask, [values](size_t i) { return OrderKey(values[i]); });
}

template <class T>
void OZO_SortedHist<T>::BuildMagnitudes(const double* planes, int64_t n) {
    if constexpr (std::is_same_v<T, double>) {
        // Clamped before use, since n also places the imaginary plane. For types other than double
        // this method builds nothing.
        if (n < 0) n = 0;
        const double* re = planes;
        const double* im = planes + n;
        BuildFrom(size_t(n), nullptr, [re, im](size_t i) { return OrderKey(std::sqrt(re[i] * re[i] + im[i] * im[i])); });
    }
}

template <class T>
PixelValue OZO_SortedHist<T>::GetMaxValue() const {
    // The stored maximum of an empty histogram is 0, which could be a real pixel value, so a
    // separate marker is answered.
    return PixelValue::Real(binCount ? double(maxValue_) : kEmptyHistogramValue);
}

template <class T>
PixelValue OZO_SortedHist<T>::GetMinValue() const {
    return PixelValue::Real(binCount ? double(minValue_) : kEmptyHistogramValue);
}

template <class T>
PixelValue OZO_SortedHist<T>::GetValueAtCount(uint32_t n) const {
    if (!binCount) return PixelValue::Real(kEmptyHistogramValue);
    const uint64_t j = BinAtCount(counts_.get(), binCount, n);
    // A position past the last bin means the count was never reached; the largest value is then
    // the answer.
    return PixelValue::Real(double(j < binCount ? values_[j] : maxValue_));
}

template <class T>
PixelValue OZO_SortedHist<T>::GetValueAtFraction(double x) const {
    if (!binCount) return PixelValue::Real(kEmptyHistogramValue);
    // Every bin is occupied, so the last is the answer when the threshold is never reached.
    const uint64_t j = BinAtFraction(counts_.get(), binCount, FractionCount(totalCount, x));
    return PixelValue::Real(double(values_[j < binCount ? j : binCount - 1]));
}

template <class T>
void OZO_SortedHist<T>::CopyCounts(uint32_t* dest) const {
    std::copy(counts_.get(), counts_.get() + binCount, dest);
}

template <class T>
void OZO_SortedHist<T>::CopyValues(PixelValue* dest) const {
    for (uint64_t j = 0; j < binCount; ++j) dest[j] = PixelValue::Real(double(values_[j]));
}

template <class T>
void OZO_SortedHist<T>::AppendValueCounts(std::vector<HistogramEntry>& entries) const {
    entries.reserve(entries.size() + binCount);
    for (uint64_t j = 0; j < binCount; ++j) entries.push_back(HistogramEntry{double(values_[j]), 0.0, counts_[j]});
}

template <class T>
int64_t OZO_SortedHist<T>::FindValue(T value) const {
    // A NaN compares equal to nothing.
    if (value != value || !binCount) return -1;
    const auto key = OrderKey(value);
    const T* begin = values_.get();
    const T* end = begin + binCount;
    // lower_bound yields the first key not below the wanted one, so the test after it is needed to
    // tell a match from a mere insertion point.
    const T* at = std::lower_bound(begin, end, key, [](T v, decltype(key) k) { return OrderKey(v) < k; });
    if (at == end || OrderKey(*at) != key) return -1;
    return at - begin;
}

template <class T>
uint32_t OZO_SortedHist<T>::CountAt(T value) const {
    const int64_t j = FindValue(value);
    return j < 0 ? 0 : counts_[j];
}

template <class T>
uint32_t OZO_SortedHist<T>::CountAbove(T value) const {
    const int64_t j = FindValue(value);
    return j < 0 ? 0 : SumOfCounts(counts_.get(), uint64_t(j) + 1, binCount);
}

template <class T>
int OZO_SortedHist<T>::LevelsOfPixels(const T* pixels, int height, int width, int32_t* levels) const {
    const uint64_t n = binCount;
    // Levels are stored as int32_t, so every position has to fit in one.
    if (n > 2147483647u) return ST_WATERSHED_IMAGE_TOO_BIG;
    if (!values_) return ST_HISTOGRAM_NOT_SET;
    using Key = typename OrderKeyType<T>::type;
    // Keys are made once here, so a search step compares ready keys instead of converting a value
    // each time.
    std::vector<Key> keys(n);
    for (uint64_t k = 0; k < n; ++k) keys[k] = OrderKey(values_[k]);
    const Key* first = keys.data();
    // Every pixel's value is among the distinct values; a branch-free search finds its position.
    ozo::ParallelRowsShared(height, 16, [&](int64_t firstRow, int64_t lastRow) {
        const T* in = pixels + firstRow * width;
        int32_t* out = levels + firstRow * width;
        for (int64_t x = 0; x < (lastRow - firstRow) * width; ++x) {
            const Key key = OrderKey(in[x]);
            const Key* base = first;
            uint64_t length = n;
            // The answer stays within length entries from base. For key 40 in 10, 20, 30, 40, 50,
            // base moves to 2, then to 3, and stays there as 50 is larger. A value that is not in
            // the list would get a neighbour's position, so the pixels must be those of the
            // histogram.
            while (length > 1) {
                const uint64_t half = length / 2;
                base = base[half] <= key ? base + half : base;
                length -= half;
            }
            out[x] = int32_t(base - first);
        }
    });
    return 0;
}

template <class T>
int OZO_SortedHist<T>::SortPixelsByValue(const T* pixels, int height, int width, int32_t* levels,
                                         uint64_t* cumulative, int64_t* order, int64_t stride, int64_t origin) const {
    const uint64_t n = binCount;
    if (n > 2147483647u) return ST_WATERSHED_IMAGE_TOO_BIG;
    if (!values_) return ST_HISTOGRAM_NOT_SET;
    uint64_t running = 0;
    // Counts 2, 1, 3 give cumulative 2, 3, 6; the next free slots of the levels then start at 0, 2
    // and 3.
    for (uint64_t k = 0; k < n; ++k) cumulative[k] = running += counts_[k];
    if (const int status = LevelsOfPixels(pixels, height, width, levels)) return status;
    std::vector<uint64_t> next(n);
    for (uint64_t k = 1; k < n; ++k) next[k] = cumulative[k - 1];
    // Runs serially in raster order, because each pixel advances its level's slot; this keeps
    // raster order within a level.
    for (int y = 0; y < height; ++y) {
        const int32_t* row = levels + int64_t(y) * width;
        // With stride 10 and origin 11, the pixel at row 1, column 2 is written as 10 + 11 + 2 =
        // 23.
        const int64_t base = int64_t(y) * stride + origin;
        for (int x = 0; x < width; ++x) order[next[size_t(row[x])]++] = base + x;
    }
    return 0;
}

template class OZO_SortedHist<uint32_t>;
template class OZO_SortedHist<float>;
template class OZO_SortedHist<double>;

OZO_UIntHst::OZO_UIntHst(const uint32_t* values, int64_t n)
    : OZO_SortedHist(4294967295u, ST_NO_MEMORY_32BIT) {
    Build(values, nullptr, n);
}

OZO_UIntHst::OZO_UIntHst(const uint32_t* values, const uint8_t* mask, int64_t n)
    : OZO_SortedHist(4294967295u, ST_NO_MEMORY_32BIT) {
    Build(values, mask, n);
}

OZO_FltHst::OZO_FltHst(const float* values, int64_t n)
    : OZO_SortedHist(-3.4028234663852886e38f, ST_NO_MEMORY_FLOATS) {
    Build(values, nullptr, n);
}

OZO_FltHst::OZO_FltHst(const float* values, const uint8_t* mask, int64_t n)
    : OZO_SortedHist(-3.4028234663852886e38f, ST_NO_MEMORY_FLOATS) {
    Build(values, mask, n);
}

OZO_DblHst::OZO_DblHst(const double* values, int64_t n, bool magnitude)
    : OZO_SortedHist(-1.7976931348623158e307, ST_NO_MEMORY_DOUBLES) {
    // n is the number of pixels in both cases, so a magnitude buffer holds 2n doubles.
    if (magnitude)
        BuildMagnitudes(values, n);
    else
        Build(values, nullptr, n);
}

OZO_DblHst::OZO_DblHst(const double* values, const uint8_t* mask, int64_t n)
    : OZO_SortedHist(-1.7976931348623158e307, ST_NO_MEMORY_DOUBLES) {
    Build(values, mask, n);
}

uint32_t OZO_UIntHst::NumberValueRuns(uint32_t* numbers) const {
    const uint32_t* values = Values();
    uint32_t runs = 0;
    for (uint64_t j = 0; j < binCount; ++j) {
        const uint32_t v = values[j];
        if (v == 0) {
            numbers[j] = 0;
            continue;
        }
        // 0 is background: the value 1 after it opens a run of its own.
        if (j == 0 || values[j - 1] == 0 || values[j - 1] + 1 != v) ++runs;
        numbers[j] = runs;
    }
    return runs;
}

}  // namespace OZOengine
