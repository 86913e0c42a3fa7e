#include <algorithm>
#include <new>
#include <vector>

#include "engine/statistics/hist_arrays.h"
#include "engine/statistics/hist_colour.h"
#include "engine/statistics/label_classes.h"
#include "engine/statistics/label_components.h"

namespace OZOengine {

void OZO_3CHist::InitNeighbourOffsets() {
    int k = 0;
    for (int8_t dg = -1; dg <= 1; ++dg)
        for (int8_t dr = -1; dr <= 1; ++dr) neighbourOffsets_[k++] = ChannelStep{dr, dg, -1};
    neighbourOffsets_[k++] = ChannelStep{-1, -1, 0};
    neighbourOffsets_[k++] = ChannelStep{0, -1, 0};
    neighbourOffsets_[k++] = ChannelStep{1, -1, 0};
    neighbourOffsets_[k++] = ChannelStep{-1, 0, 0};
}

uint32_t OZO_3CHist::LabelColourGroups() {
    InitNeighbourOffsets();
    groups_.clear();
    const size_t count = colours_.size();
    // Provisional group by colour key; 0 for black, which no scan visits and which joins nothing, and
    // for keys not present. The backward neighbours of a colour lie within 64 KiB keys below it, so
    // the scan reads the table in a window that stays in cache; pages of absent keys stay untouched.
    CArray<uint32_t> byKey = ColourKeyTable();
    if (!byKey) throw std::bad_alloc();
    uint32_t* provisional = byKey.get();
    // A colour opens at most one group.
    LabelClasses classes(count);

    constexpr int kOffsets = 13;
    int32_t shift[kOffsets];
    for (int k = 0; k < kOffsets; ++k) {
        const ChannelStep& d = neighbourOffsets_[k];
        shift[k] = int32_t(d[2]) * 65536 + int32_t(d[1]) * 256 + int32_t(d[0]);
    }

    for (size_t i = 0; i < count; ++i) {
        const int32_t key = colours_[i].colour;
        // Black has no group; nor has a record whose key is no packed colour at all.
        if (key <= 0 || key > 0xFFFFFF) continue;
        const int red = key & 255, green = (key >> 8) & 255, blue = (key >> 16) & 255;
        uint32_t found[kOffsets];
        int neighbours = 0;
        uint32_t smallest = 0;
        for (int k = 0; k < kOffsets; ++k) {
            const ChannelStep& d = neighbourOffsets_[k];
            const int r = red + d[0], g = green + d[1], b = blue + d[2];
            // A step out of the cube would land on a colour of another row or plane of keys.
            if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) continue;
            // Black and colours without a group are absent neighbours.
            const uint32_t group = provisional[key + shift[k]];
            if (group == 0) continue;
            found[neighbours++] = group;
            if (smallest == 0 || group < smallest) smallest = group;
        }
        if (neighbours == 0) {
            provisional[key] = classes.Open();
            continue;
        }
        provisional[key] = smallest;
        for (int n = 0; n < neighbours; ++n) classes.Merge(smallest, found[n]);
    }

    std::vector<uint32_t> final;
    const uint32_t* rep = classes.Representatives();
    const uint32_t groups = NumberLabelClasses(rep, classes.Used(), final);
    groups_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const int32_t key = colours_[i].colour;
        const uint32_t group = key > 0 && key <= 0xFFFFFF ? provisional[key] : 0u;
        groups_[i] = group ? final[rep[group]] : 0u;
    }
    return groups;
}

uint32_t OZO_3CHist::GroupOf(int32_t colour) const {
    if (groups_.size() != colours_.size()) return 0;
    auto at = std::lower_bound(colours_.begin(), colours_.end(), colour,
                               [](const ColourCount& e, int32_t k) { return e.colour < k; });
    return at != colours_.end() && at->colour == colour ? groups_[size_t(at - colours_.begin())] : 0u;
}

}  // namespace OZOengine
