#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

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
    size_t* Digit(unsigned d) { return counts_.get() + d * kBuckets; }

private:
    std::unique_ptr<size_t[]> counts_;
};

// Sorts n elements by keyOf(element), ascending and stable, moving them between data and scratch;
// returns the buffer that holds the result. counts must have seen every key exactly once.
template <class Elem, class Key, class KeyOf>
Elem* RadixSort(Elem* data, Elem* scratch, size_t n, RadixCounts<Key>& counts, KeyOf keyOf) {
    using RC = RadixCounts<Key>;
    if (n < 2) return data;
    Elem* src = data;
    Elem* dst = scratch;
    for (unsigned d = 0; d < RC::kDigits; ++d) {
        size_t* bucket = counts.Digit(d);
        const unsigned shift = d * RC::kDigitBits;
        // A digit that every key shares leaves the order as it is.
        if (bucket[size_t((keyOf(src[0]) >> shift) & RC::kDigitMask)] == n) continue;
        size_t offset = 0;
        for (size_t b = 0; b < RC::kBuckets; ++b) {
            const size_t c = bucket[b];
            bucket[b] = offset;
            offset += c;
        }
        for (size_t i = 0; i < n; ++i) {
            const Elem e = src[i];
            dst[bucket[size_t((keyOf(e) >> shift) & RC::kDigitMask)]++] = e;
        }
        std::swap(src, dst);
    }
    return src;
}

}  // namespace OZOengine
