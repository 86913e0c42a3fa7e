#include "engine/statistics/hist_colour.h"

#include <algorithm>
#include <bit>
#include <new>

#include "engine/core/image_memory.h"
#include "engine/statistics/hist_arrays.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace {

// Up to this many pixels their colours are sorted; beyond it the whole table is scanned.
constexpr size_t kSortedColourLimit = size_t(1) << 18;
// Up to this many pixels they are first split by blue, two bytes each (no more than the count
// table), so that each blue level is counted in a table that stays in the caches.
constexpr size_t kSplitColourLimit = size_t(1) << 25;

constexpr size_t kLowKeys = size_t(1) << 16;

struct SplitCount {
    ColourList colours;
    uint32_t top = 0;
    size_t tied = 0;
    int32_t firstTop = -1;
};

// The colours present with their counts, ascending, and the grey levels added to grey: the pixels'
// green << 8 | red are gathered by blue level, then each level is counted on its own. Parallel over
// blocks of pixels, then over groups of levels, several of each a thread and each thread taking the
// next free one; the counts do not depend on the split, and the gathered pixels of a level stay in
// raster order whatever it is.
SplitCount CountByBlue(const uint8_t* r, const uint8_t* g, const uint8_t* b, size_t n, uint32_t* grey) {
    constexpr size_t kLevels = 256;
    const int threads = ozo::ProcessorCount() > 1 ? ozo::ThreadLimit() : 1;
    const int64_t chunks = std::max<int64_t>(
        1, std::min<int64_t>(threads > 1 ? threads * ozo::kSharedBlocksPerThread : 1, int64_t(n >> 16)));
    std::vector<std::array<size_t, kLevels>> at{size_t(chunks)};
    std::vector<std::array<uint32_t, kLevels>> greys{size_t(chunks)};
    auto chunkStart = [&](int64_t c) { return size_t(ozo::detail::BlockStart(int64_t(n), chunks, c)); };
    ozo::ParallelBlocks(chunks, threads, [&](int64_t c) {
        std::array<size_t, kLevels>& levels = at[size_t(c)];
        std::array<uint32_t, kLevels>& grey = greys[size_t(c)];
        levels.fill(0);
        grey.fill(0);
        for (size_t i = chunkStart(c), end = chunkStart(c + 1); i < end; ++i) {
            ++levels[b[i]];
            ++grey[(unsigned(r[i]) + g[i] + b[i]) / 3];
        }
    });
    // Where each block's pixels of each level go: levels one after the other, blocks in order.
    std::array<size_t, kLevels + 1> levelStart{};
    for (size_t v = 0; v < kLevels; ++v) {
        size_t sum = levelStart[v];
        for (auto& levels : at) {
            const size_t count = levels[v];
            levels[v] = sum;
            sum += count;
        }
        levelStart[v + 1] = sum;
    }
    for (const auto& counts : greys)
        for (size_t v = 0; v < kLevels; ++v) grey[v] += counts[v];

    ImageMemory<uint16_t> gathered = MakeImageMemory<uint16_t>(n);
    uint16_t* const low = gathered.get();
    ozo::ParallelBlocks(chunks, threads, [&](int64_t c) {
        std::array<size_t, kLevels>& next = at[size_t(c)];
        for (size_t i = chunkStart(c), end = chunkStart(c + 1); i < end; ++i)
            low[next[b[i]]++] = uint16_t(unsigned(g[i]) << 8 | r[i]);
    });

    // Groups of levels of about equal work: their pixels plus the scan of their tables.
    std::vector<size_t> groupStart{0};
    {
        const size_t work = n + kLevels * (kLowKeys / 4);
        const size_t groups = size_t(threads > 1 ? threads * ozo::kSharedBlocksPerThread : 1);
        size_t done = 0;
        for (size_t v = 0; v < kLevels; ++v) {
            done += levelStart[v + 1] - levelStart[v] + kLowKeys / 4;
            if (done * groups >= work * groupStart.size() && v + 1 < kLevels) groupStart.push_back(v + 1);
        }
        groupStart.push_back(kLevels);
    }
    // Each level is counted twice, first for its number of colours and its top count, then to
    // write its colours in place: counting in the caches costs less than fresh memory for a copy.
    struct LevelSummary {
        size_t colours = 0;
        uint32_t top = 0;
        size_t tied = 0;
        int32_t firstTop = -1;
    };
    std::array<LevelSummary, kLevels> summary{};
    std::array<size_t, kLevels + 1> outStart{};
    SplitCount result;
    // A count table a thread, made when it takes its first group and left all 0 by each level.
    std::vector<std::vector<uint32_t>> tables;
    const auto prepare = [&](int64_t team) {
        if (tables.size() < size_t(team)) tables.resize(size_t(team));
    };
    auto countLevels = [&](bool write) {
        ozo::ParallelRowsSlotted(int64_t(groupStart.size()) - 1, 1, prepare, [&](int64_t first, int64_t last, int64_t slot) {
            std::vector<uint32_t>& counts = tables[size_t(slot)];
            if (counts.empty()) counts.assign(kLowKeys, 0);
            for (size_t v = groupStart[size_t(first)]; v < groupStart[size_t(last)]; ++v) {
                const uint16_t* keys = low + levelStart[v];
                const size_t m = levelStart[v + 1] - levelStart[v];
                if (m == 0) continue;
                for (size_t i = 0; i < m; ++i) ++counts[keys[i]];
                const int32_t high = int32_t(v) << 16;
                LevelSummary& level = summary[v];
                ColourCount* out = write ? result.colours.data() + outStart[v] : nullptr;
                for (size_t key = 0; key < kLowKeys; ++key) {
                    const uint32_t c = counts[key];
                    if (c == 0) continue;
                    counts[key] = 0;
                    if (write) {
                        *out++ = ColourCount{high | int32_t(key), c};
                        continue;
                    }
                    ++level.colours;
                    if (c > level.top) {
                        level.top = c;
                        level.tied = 0;
                        level.firstTop = high | int32_t(key);
                    }
                    if (c == level.top) ++level.tied;
                }
            }
        });
    };
    countLevels(false);
    for (size_t v = 0; v < kLevels; ++v) {
        const LevelSummary& level = summary[v];
        outStart[v + 1] = outStart[v] + level.colours;
        if (level.top > result.top) {
            result.top = level.top;
            result.tied = 0;
            result.firstTop = level.firstTop;
        }
        if (level.top == result.top && level.top > 0) result.tied += level.tied;
    }
    result.colours.resize(outStart[kLevels]);
    countLevels(true);
    return result;
}

// Of the colours whose count is top, the one whose last pixel comes first: the first to reach top.
int32_t FirstToReach(const ColourList& colours, uint32_t top, size_t tied, const uint8_t* r,
                     const uint8_t* g, const uint8_t* b, size_t n) {
    ImageMemory<uint64_t> bits = MakeImageMemory<uint64_t>(kColourKeys / 64, true);
    uint64_t* const pending = bits.get();
    for (const ColourCount& c : colours)
        if (c.count == top) pending[size_t(c.colour) >> 6] |= uint64_t(1) << (c.colour & 63);
    int32_t first = -1;
    for (size_t k = n; k-- > 0 && tied > 0;) {
        const uint32_t key = unsigned(b[k]) << 16 | unsigned(g[k]) << 8 | unsigned(r[k]);
        uint64_t& word = pending[key >> 6];
        const uint64_t bit = uint64_t(1) << (key & 63);
        if (word & bit) {
            word &= ~bit;
            first = int32_t(key);
            --tied;
        }
    }
    return first;
}

}  // namespace

OZO_3CHist::OZO_3CHist(const uint8_t* planes, int64_t n)
    : OZO_3CHist(planes, planes + (n > 0 ? n : 0), planes + 2 * (n > 0 ? n : 0), n) {}

OZO_3CHist::OZO_3CHist(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int64_t count) {
    kindTag = KIND_COLOUR;
    if (count <= 0) return;
    const size_t n = size_t(count);
    if (n > kSortedColourLimit && n <= kSplitColourLimit) {
        SplitCount split = CountByBlue(red, green, blue, n, grey_.counts_.data());
        colours_ = std::move(split.colours);
        modeCount_ = split.top;
        modeColour_ = split.tied > 1 ? FirstToReach(colours_, split.top, split.tied, red, green, blue, n)
                                     : split.firstTop;
        grey_.totalCount = uint32_t(n);
        totalCount = uint32_t(n);
        return;
    }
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
