#include "engine/statistics/hist_colour.h"

#include <algorithm>
#include <bit>
#include <new>

#include "engine/core/image_memory.h"
#include "engine/statistics/hist_arrays.h"

namespace OZOengine {

namespace {

// Up to this many pixels their colours are sorted; beyond it the whole table is scanned.
constexpr size_t kSortedColourLimit = size_t(1) << 18;

}  // namespace

OZO_3CHist::OZO_3CHist(const uint8_t* planes, int64_t n)
    : OZO_3CHist(planes, planes + (n > 0 ? n : 0), planes + 2 * (n > 0 ? n : 0), n) {}

OZO_3CHist::OZO_3CHist(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int64_t count) {
    kindTag = KIND_COLOUR;
    if (count <= 0) return;
    const size_t n = size_t(count);
    // Image memory: a 2 MB page is faulted in where 512 small ones would be, and a recently freed
    // table is reused.
    ImageMemory<uint32_t> table = MakeImageMemory<uint32_t>(kColourKeys, true);
    uint32_t* const colourCounts = table.get();
    uint32_t* const grey = grey_.counts_.data();
    const uint8_t* __restrict r = red;
    const uint8_t* __restrict g = green;
    const uint8_t* __restrict b = blue;
    // The table is far larger than the caches: nothing may wait on a loaded count, and the entries
    // of pixels ahead are fetched early.
    constexpr size_t kAhead = 16;
    auto keyAt = [&](size_t i) { return unsigned(b[i]) << 16 | unsigned(g[i]) << 8 | unsigned(r[i]); };
    // Colours seen, one bit each: small enough to stay in the caches, and scanned afterwards instead
    // of the count table, most of whose pages a picture never touches.
    const bool few = n <= kSortedColourLimit;
    std::vector<uint64_t> seen(few ? 0 : kColourKeys / 64, 0);
    uint64_t* const seenBits = seen.data();
    const size_t prefetched = n > kAhead ? n - kAhead : 0;
    size_t i = 0;
    auto tally = [&](size_t k) {
        const unsigned key = keyAt(k);
        ++grey[(unsigned(r[k]) + g[k] + b[k]) / 3];
        ++colourCounts[key];
        if (!few) seenBits[key >> 6] |= uint64_t(1) << (key & 63);
    };
    for (; i < prefetched; ++i) {
        __builtin_prefetch(colourCounts + keyAt(i + kAhead), 1);
        tally(i);
    }
    for (; i < n; ++i) tally(i);

    // The colours present, in ascending order: from the pixels themselves when there are few, else
    // by one sequential scan of the bits seen.
    uint32_t top = 0;
    size_t tied = 0;
    auto collect = [&](uint32_t key) {
        const uint32_t c = colourCounts[key];
        colours_.push_back(ColourCount{int32_t(key), c});
        if (c > top) {
            top = c;
            tied = 0;
            modeColour_ = int32_t(key);
        }
        if (c == top) ++tied;
    };
    if (few) {
        std::vector<uint32_t> keys(n);
        for (size_t k = 0; k < n; ++k) keys[k] = keyAt(k);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        colours_.reserve(keys.size());
        for (uint32_t key : keys) collect(key);
    } else {
        size_t present = 0;
        for (uint64_t word : seen) present += size_t(std::popcount(word));
        colours_.reserve(present);
        for (size_t w = 0; w < seen.size(); ++w)
            for (uint64_t bits = seen[w]; bits; bits &= bits - 1)
                collect(uint32_t(w * 64 + size_t(std::countr_zero(bits))));
    }
    modeCount_ = top;
    // The mode is the colour that first reached the top count: when several share it, the pixels are
    // counted again in order until one of them gets there.
    if (tied > 1) {
        for (const ColourCount& c : colours_) colourCounts[c.colour] = c.count == top ? 0 : top + 1;
        for (size_t k = 0; k < n; ++k) {
            const uint32_t key = keyAt(k);
            if (++colourCounts[key] == top) {
                modeColour_ = int32_t(key);
                break;
            }
        }
    }
    grey_.totalCount = uint32_t(n);
    totalCount = uint32_t(n);
}

OZO_3CHist::OZO_3CHist(std::span<const ColourCount> records) {
    kindTag = KIND_COLOUR;
    colours_.assign(records.begin(), records.end());
    std::stable_sort(colours_.begin(), colours_.end(),
                     [](const ColourCount& a, const ColourCount& b) { return a.colour < b.colour; });
    colours_.erase(std::unique(colours_.begin(), colours_.end(),
                               [](const ColourCount& a, const ColourCount& b) { return a.colour == b.colour; }),
                   colours_.end());
    totalCount = uint32_t(records.size());
}

PixelValue OZO_3CHist::GetModeValue() const {
    return PixelValue::Rgb(modeColour_ & 255, (modeColour_ >> 8) & 255, (modeColour_ >> 16) & 255);
}

void OZO_3CHist::CountColour(uint8_t red, uint8_t green, uint8_t blue) {
    const int32_t key = PackColour(red, green, blue);
    auto at = std::lower_bound(colours_.begin(), colours_.end(), key,
                               [](const ColourCount& e, int32_t k) { return e.colour < k; });
    if (at == colours_.end() || at->colour != key) {
        colours_.insert(at, ColourCount{key, 1});
        if (colours_.size() == 1) {
            modeColour_ = key;
            modeCount_ = 1;
        }
        return;
    }
    if (++at->count > modeCount_) {
        modeCount_ = at->count;
        modeColour_ = key;
    }
}

uint32_t OZO_3CHist::CountOf(int32_t colour) const {
    auto at = std::lower_bound(colours_.begin(), colours_.end(), colour,
                               [](const ColourCount& e, int32_t k) { return e.colour < k; });
    return at != colours_.end() && at->colour == colour ? at->count : 0;
}

}  // namespace OZOengine
