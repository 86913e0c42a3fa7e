#include "engine/statistics/hist_colour.h"

#include <algorithm>
#include <new>

#include "engine/statistics/hist_arrays.h"

namespace OZOengine {

namespace {

// Up to this many distinct colours the ones seen are sorted; beyond it the whole table is scanned.
constexpr size_t kSortedColourLimit = size_t(1) << 18;

}  // namespace

OZO_3CHist::OZO_3CHist(const uint8_t* planes, int64_t n)
    : OZO_3CHist(planes, planes + (n > 0 ? n : 0), planes + 2 * (n > 0 ? n : 0), n) {}

OZO_3CHist::OZO_3CHist(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int64_t count) {
    kindTag = KIND_COLOUR;
    if (count <= 0) return;
    const size_t n = size_t(count);
    CArray<uint32_t> table = ColourKeyTable();
    if (!table) throw std::bad_alloc();
    uint32_t* colourCounts = table.get();
    std::vector<int32_t> seen;
    size_t distinct = 0;
    uint32_t* grey = grey_.counts_.data();
    for (size_t i = 0; i < n; ++i) {
        const unsigned r = red[i], g = green[i], b = blue[i];
        ++grey[(r + g + b) / 3];
        const int32_t key = int32_t(b << 16 | g << 8 | r);
        const uint32_t c = ++colourCounts[key];
        if (c == 1) {
            if (distinct < kSortedColourLimit) seen.push_back(key);
            ++distinct;
        }
        if (c > modeCount_) {
            modeCount_ = c;
            modeColour_ = key;
        }
    }
    colours_.reserve(distinct);
    if (distinct <= kSortedColourLimit) {
        std::sort(seen.begin(), seen.end());
        for (int32_t key : seen) colours_.push_back(ColourCount{key, colourCounts[key]});
    } else {
        for (size_t key = 0; key < kColourKeys; ++key)
            if (colourCounts[key]) colours_.push_back(ColourCount{int32_t(key), colourCounts[key]});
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
