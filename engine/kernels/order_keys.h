#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/parallel.h"

namespace OZOengine {

// Unsigned keys whose integer order is the ascending order of the values. -0 and +0 share one key and
// every NaN takes the largest key, after +infinity, so equal values always get equal keys.
inline uint32_t OrderKey(uint32_t v) { return v; }

inline uint32_t OrderKey(float v) {
    if (v == 0.0f) return 0x80000000u;
    if (v != v) return 0xffffffffu;
    const uint32_t b = std::bit_cast<uint32_t>(v);
    return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}

inline uint64_t OrderKey(double v) {
    if (v == 0.0) return 0x8000000000000000u;
    if (v != v) return 0xffffffffffffffffu;
    const uint64_t b = std::bit_cast<uint64_t>(v);
    return (b & 0x8000000000000000u) ? ~b : (b | 0x8000000000000000u);
}

template <class T>
struct OrderKeyType {
    using type = decltype(OrderKey(T{}));
};

// The value of a key: +0 for the zero key, a quiet NaN for the NaN key.
template <class T>
T FromOrderKey(typename OrderKeyType<T>::type key) {
    if constexpr (std::is_same_v<T, uint32_t>) {
        return key;
    } else {
        using Key = typename OrderKeyType<T>::type;
        constexpr Key sign = Key(1) << (sizeof(Key) * 8 - 1);
        if (key == std::numeric_limits<Key>::max()) return std::numeric_limits<T>::quiet_NaN();
        return std::bit_cast<T>((key & sign) ? Key(key & ~sign) : Key(~key));
    }
}

// Splits [0, n) into consecutive chunks for the passes of the sorted histograms: one per thread for
// large n on a machine with more than one processor, else a single chunk run on the calling thread.
class SortChunks {
public:
    // Below this many elements a thread team costs more than it saves.
    static constexpr size_t kParallelMinimum = size_t(1) << 16;

    explicit SortChunks(size_t n) : n_(n), count_(1) {
        if (n >= kParallelMinimum && ozo::ProcessorCount() > 1) count_ = size_t(ozo::ThreadLimit());
    }
    size_t Count() const { return count_; }
    size_t Begin(size_t c) const { return n_ / count_ * c + std::min(c, n_ % count_); }
    size_t End(size_t c) const { return Begin(c + 1); }

    // body(c, begin, end) for every chunk. The bodies must not throw: they run inside an OpenMP region.
    template <class Body>
    void ForEach(Body body) const {
        if (count_ == 1) {
            body(size_t(0), size_t(0), n_);
            return;
        }
        ozo::ParallelFor(0, int64_t(count_), [&](int64_t c) { body(size_t(c), Begin(size_t(c)), End(size_t(c))); });
    }

private:
    size_t n_;
    size_t count_;
};

// Digit counts of a least-significant-digit radix sort on Key, gathered while the keys are written.
template <class Key>
class RadixCounts {
public:
    static constexpr unsigned kDigitBits = 11;
    static constexpr unsigned kDigits = (sizeof(Key) * 8 + kDigitBits - 1) / kDigitBits;
    static constexpr size_t kBuckets = size_t(1) << kDigitBits;
    static constexpr Key kDigitMask = Key(kBuckets - 1);

    RadixCounts() : counts_(new size_t[kDigits * kBuckets]()) {}

    void Add(Key k) {
        for (unsigned d = 0; d < kDigits; ++d) ++counts_[d * kBuckets + size_t((k >> (d * kDigitBits)) & kDigitMask)];
    }
    // Adds the counts another writer gathered.
    void Merge(const RadixCounts& other) {
        for (size_t i = 0; i < kDigits * kBuckets; ++i) counts_[i] += other.counts_[i];
    }
    size_t* Digit(unsigned d) { return counts_.get() + d * kBuckets; }

private:
    std::unique_ptr<size_t[]> counts_;
};

// Sorts n elements by keyOf(element), ascending and stable, moving them between data and scratch;
// returns the buffer that holds the result. counts must have seen every key exactly once. Large
// inputs are sorted by all threads: each chunk counts its own digits, and a chunk's share of a bucket
// follows the shares of the chunks before it, which keeps the scatter stable.
template <class Elem, class Key, class KeyOf>
Elem* RadixSort(Elem* data, Elem* scratch, size_t n, RadixCounts<Key>& counts, KeyOf keyOf) {
    using RC = RadixCounts<Key>;
    if (n < 2) return data;
    const SortChunks chunks(n);
    std::vector<size_t> chunkOffsets(chunks.Count() > 1 ? chunks.Count() * RC::kBuckets : 0);
    Elem* src = data;
    Elem* dst = scratch;
    for (unsigned d = 0; d < RC::kDigits; ++d) {
        size_t* bucket = counts.Digit(d);
        const unsigned shift = d * RC::kDigitBits;
        const auto digitOf = [&keyOf, shift](const Elem& e) { return size_t((keyOf(e) >> shift) & RC::kDigitMask); };
        // A digit that every key shares leaves the order as it is.
        if (bucket[digitOf(src[0])] == n) continue;
        if (chunks.Count() == 1) {
            size_t offset = 0;
            for (size_t b = 0; b < RC::kBuckets; ++b) {
                const size_t c = bucket[b];
                bucket[b] = offset;
                offset += c;
            }
            for (size_t i = 0; i < n; ++i) {
                const Elem e = src[i];
                dst[bucket[digitOf(e)]++] = e;
            }
        } else {
            chunks.ForEach([&](size_t c, size_t begin, size_t end) {
                size_t* own = chunkOffsets.data() + c * RC::kBuckets;
                std::fill(own, own + RC::kBuckets, size_t(0));
                for (size_t i = begin; i < end; ++i) ++own[digitOf(src[i])];
            });
            size_t offset = 0;
            for (size_t b = 0; b < RC::kBuckets; ++b) {
                for (size_t c = 0; c < chunks.Count(); ++c) {
                    size_t& at = chunkOffsets[c * RC::kBuckets + b];
                    const size_t k = at;
                    at = offset;
                    offset += k;
                }
            }
            chunks.ForEach([&](size_t c, size_t begin, size_t end) {
                size_t* own = chunkOffsets.data() + c * RC::kBuckets;
                for (size_t i = begin; i < end; ++i) {
                    const Elem e = src[i];
                    dst[own[digitOf(e)]++] = e;
                }
            });
        }
        std::swap(src, dst);
    }
    return src;
}

// The runs of equal elements (same(a, b) an equivalence) of a sorted array. Counts them on creation;
// Compact then gives each run's length and moves each run's first element to the front.
template <class Elem, class Same>
class SortedRuns {
public:
    SortedRuns(Elem* elems, size_t n, Same same) : elems_(elems), n_(n), same_(same), chunks_(n), firstRun_(chunks_.Count() + 1) {
        chunks_.ForEach([this](size_t c, size_t begin, size_t end) {
            size_t starts = 0;
            for (size_t i = begin; i < end; ++i) starts += StartsRun(i);
            firstRun_[c + 1] = starts;
        });
        for (size_t c = 0; c < chunks_.Count(); ++c) firstRun_[c + 1] += firstRun_[c];
    }

    size_t Count() const { return firstRun_.back(); }

    // Writes Count() run lengths to counts and the first element of run j to elems[j]; returns the
    // mode run: the first of the longest runs, leaving out the last run unless it is the only one.
    size_t Compact(uint32_t* counts) {
        const size_t runs = Count();
        if (runs == 0) return 0;
        const size_t candidates = runs == 1 ? 1 : runs - 1;
        std::vector<size_t> best(chunks_.Count(), runs);
        // Each chunk measures the runs that start in it, reading past its end for the last one.
        chunks_.ForEach([&](size_t c, size_t begin, size_t end) {
            size_t i = begin;
            while (i < end && !StartsRun(i)) ++i;
            size_t j = firstRun_[c];
            uint32_t bestLength = 0;
            while (i < end) {
                size_t k = i + 1;
                while (k < n_ && same_(elems_[i], elems_[k])) ++k;
                const uint32_t length = uint32_t(k - i);
                counts[j] = length;
                if (j < candidates && length > bestLength) {
                    bestLength = length;
                    best[c] = j;
                }
                ++j;
                i = k;
            }
        });
        size_t mode = runs;
        for (size_t c = 0; c < chunks_.Count(); ++c)
            if (best[c] < runs && (mode == runs || counts[best[c]] > counts[mode])) mode = best[c];
        // Moving in place is serial: a run may land where an earlier chunk still reads.
        if (runs < n_) {
            size_t from = 0;
            for (size_t j = 0; j < runs; ++j) {
                elems_[j] = elems_[from];
                from += counts[j];
            }
        }
        return mode;
    }

private:
    bool StartsRun(size_t i) const { return i == 0 || !same_(elems_[i - 1], elems_[i]); }

    Elem* elems_;
    size_t n_;
    Same same_;
    SortChunks chunks_;
    std::vector<size_t> firstRun_;
};

// Sorts the cells by their unsigned `key` member, ascending and stable, a byte at a time on one
// thread; scratch holds as many cells. For the short rows of the sliding windows.
template <class Cell>
void SortByKeyBytes(std::vector<Cell>& cells, std::vector<Cell>& scratch) {
    using Key = decltype(cells[0].key);
    const size_t size = cells.size();
    if (size < 2) return;
    for (unsigned shift = 0; shift < sizeof(Key) * 8; shift += 8) {
        size_t count[256] = {};
        for (const Cell& c : cells) ++count[size_t(c.key >> shift) & 255];
        if (count[size_t(cells[0].key >> shift) & 255] == size) continue;
        size_t offset = 0;
        for (size_t& k : count) {
            const size_t here = k;
            k = offset;
            offset += here;
        }
        for (const Cell& c : cells) scratch[count[size_t(c.key >> shift) & 255]++] = c;
        cells.swap(scratch);
    }
}

}  // namespace OZOengine
