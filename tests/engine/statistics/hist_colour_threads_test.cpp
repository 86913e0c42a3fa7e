// Large RGB images are split by blue and counted on every thread: the colours, counts, mode and grey
// levels must be those worked out here from the sorted pixels, and the same on one thread and on all.
#include "engine/statistics/hist_colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/parallel.h"

using namespace OZOengine;

namespace {

struct Expected {
    std::vector<ColourCount> colours;
    int32_t mode = -1;
    uint32_t top = 0;
    std::vector<uint32_t> grey = std::vector<uint32_t>(256, 0);
};

Expected Reference(const std::vector<uint32_t>& keys) {
    Expected e;
    std::vector<uint32_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
        e.colours.push_back(ColourCount{int32_t(sorted[i]), uint32_t(j - i)});
        e.top = std::max(e.top, uint32_t(j - i));
        i = j;
    }
    // The first colour, in pixel order, to reach the top count.
    std::vector<uint32_t> seen(kColourKeys, 0);
    for (uint32_t k : keys)
        if (++seen[k] == e.top) {
            e.mode = int32_t(k);
            break;
        }
    for (uint32_t k : keys) ++e.grey[((k & 255) + (k >> 8 & 255) + (k >> 16)) / 3];
    return e;
}

void ExpectHistogram(const OZO_3CHist& h, const Expected& e) {
    ASSERT_EQ(h.Colours().size(), e.colours.size());
    for (size_t i = 0; i < e.colours.size(); ++i) {
        ASSERT_EQ(h.Colours()[i].colour, e.colours[i].colour) << i;
        ASSERT_EQ(h.Colours()[i].count, e.colours[i].count) << i;
    }
    EXPECT_EQ(h.ModeColour(), e.mode);
    EXPECT_EQ(h.GetModeCount(), e.top);
    for (int level = 0; level < 256; ++level) EXPECT_EQ(h.GreyHistogram().CountAt(uint8_t(level)), e.grey[size_t(level)]);
}

}  // namespace

TEST(ColourHistThreads, SplitCountsEqualTheSortedPixels) {
    // Past the colours sorted in one piece, in eight blocks of pixels; an odd length, so that the
    // last block is partial.
    const size_t n = (size_t(1) << 19) + 777;
    std::mt19937 rng(43);
    struct Case {
        const char* name;
        uint32_t (*key)(std::mt19937&, size_t i, size_t n);
    };
    const Case cases[] = {
        {"random colours", [](std::mt19937& r, size_t, size_t) { return uint32_t(r()) & 0xffffffu; }},
        // Nearly all pixels on one blue level, every green and red there: one group gets the work.
        {"one blue level", [](std::mt19937& r, size_t, size_t) {
             return r() % 64 ? (uint32_t(r()) & 0xffffu) | 7u << 16 : uint32_t(r()) & 0xffffffu;
         }},
        // Every colour once: all share the top count, and the first pixel's colour reaches it first.
        {"all distinct", [](std::mt19937&, size_t i, size_t) { return uint32_t(i * 2654435761u) & 0xffffffu; }},
        // Two colours of equal count (and one pixel of a third): the one whose last pixel comes
        // first is the mode, though it is the higher key and the other colour starts earlier.
        {"two tied colours", [](std::mt19937&, size_t i, size_t n) {
             if (i == n / 2) return 0x101010u;
             return i == 1 || (i > n / 2 && i + 1 < n) ? 0xff0000u : 0x000102u;
         }},
        {"one colour", [](std::mt19937&, size_t, size_t) { return 0x405060u; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> keys(n);
        for (size_t i = 0; i < n; ++i) keys[i] = c.key(rng, i, n);
        std::vector<uint8_t> planes(3 * n);
        for (size_t i = 0; i < n; ++i) {
            planes[i] = uint8_t(keys[i]);
            planes[n + i] = uint8_t(keys[i] >> 8);
            planes[2 * n + i] = uint8_t(keys[i] >> 16);
        }
        const Expected e = Reference(keys);
        const OZO_3CHist all(planes.data(), int64_t(n));
        ExpectHistogram(all, e);
        ozo::ScopedThreadLimit one(1);
        const OZO_3CHist serial(planes.data(), int64_t(n));
        ExpectHistogram(serial, e);
    }
}
