// Colour groups of the colour histogram: colours joined through colours whose channels differ by at
// most 1, black in no group, groups numbered in the order of their lowest colour.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/statistics/hist_colour.h"

using namespace OZOengine;

namespace {

struct Rgb {
    int r, g, b;
};

OZO_3CHist HistOf(const std::vector<Rgb>& colours) {
    std::vector<ColourCount> records;
    for (const Rgb& c : colours) records.push_back(ColourCount{PackColour(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)), 1});
    return OZO_3CHist(records);
}

uint32_t GroupOf(const OZO_3CHist& h, const Rgb& c) {
    return h.GroupOf(PackColour(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)));
}

// Independent grouping: flood fill over every pair of colours, then numbering by lowest key.
std::map<int32_t, uint32_t> ReferenceGroups(const std::vector<Rgb>& colours) {
    std::map<int32_t, Rgb> byKey;
    for (const Rgb& c : colours) byKey[PackColour(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b))] = c;
    std::map<int32_t, uint32_t> group;
    uint32_t next = 0;
    for (const auto& [key, colour] : byKey) {
        if (key == 0 || group.count(key)) continue;
        // Keys are visited ascending, so the first colour met of a group is its lowest.
        const uint32_t number = ++next;
        std::vector<Rgb> stack{colour};
        group[key] = number;
        while (!stack.empty()) {
            const Rgb c = stack.back();
            stack.pop_back();
            for (const auto& [k2, c2] : byKey) {
                if (k2 == 0 || group.count(k2)) continue;
                if (std::abs(c2.r - c.r) <= 1 && std::abs(c2.g - c.g) <= 1 && std::abs(c2.b - c.b) <= 1) {
                    group[k2] = number;
                    stack.push_back(c2);
                }
            }
        }
    }
    group[0] = 0;
    return group;
}

}  // namespace

TEST(ColourGroups, NeighbourOffsetsAreTheThirteenEarlierNeighbours) {
    OZO_3CHist h = HistOf({});
    h.InitNeighbourOffsets();
    std::set<std::array<int, 3>> offsets;
    for (const auto& d : h.NeighbourOffsets()) {
        offsets.insert({d[0], d[1], d[2]});
        // Every one lowers the packed key.
        EXPECT_LT(d[2] * 65536 + d[1] * 256 + d[0], 0);
    }
    EXPECT_EQ(offsets.size(), 13u);
    EXPECT_TRUE(offsets.count({-1, 0, 0}) && offsets.count({1, -1, 0}) && offsets.count({1, 1, -1}));
}

TEST(ColourGroups, TouchingColoursShareAGroup) {
    struct Case {
        const char* what;
        std::vector<Rgb> colours;
        uint32_t groups;
        // Pairs expected in one group (true) or apart (false).
        std::vector<std::pair<std::pair<Rgb, Rgb>, bool>> pairs;
    };
    const Case cases[] = {
        {"one step in two channels", {{10, 10, 10}, {11, 9, 10}}, 1, {{{{10, 10, 10}, {11, 9, 10}}, true}}},
        {"two steps apart", {{10, 10, 10}, {12, 10, 10}}, 2, {{{{10, 10, 10}, {12, 10, 10}}, false}}},
        {"joined through a colour between", {{10, 10, 10}, {12, 10, 10}, {11, 10, 10}}, 1,
         {{{{10, 10, 10}, {12, 10, 10}}, true}}},
        // Adjacent keys, far apart in the cube.
        {"red 255 and red 0 of the next green", {{255, 5, 5}, {0, 6, 5}}, 2, {{{{255, 5, 5}, {0, 6, 5}}, false}}},
        {"green 255 and green 0 of the next blue", {{5, 255, 5}, {5, 0, 6}}, 2, {{{{5, 255, 5}, {5, 0, 6}}, false}}},
        {"corner to corner", {{0, 0, 0}, {100, 100, 100}, {101, 101, 101}}, 1,
         {{{{100, 100, 100}, {101, 101, 101}}, true}}},
        {"black alone", {{0, 0, 0}}, 0, {}},
        // Its only earlier neighbour is black, which is no group.
        {"next to black", {{0, 0, 0}, {1, 0, 0}}, 1, {}},
    };
    for (const Case& c : cases) {
        OZO_3CHist h = HistOf(c.colours);
        EXPECT_EQ(h.LabelColourGroups(), c.groups) << c.what;
        EXPECT_EQ(GroupOf(h, {0, 0, 0}), 0u) << c.what;
        for (const auto& [pair, together] : c.pairs) {
            EXPECT_NE(GroupOf(h, pair.first), 0u) << c.what;
            EXPECT_EQ(GroupOf(h, pair.first) == GroupOf(h, pair.second), together) << c.what;
        }
    }
}

TEST(ColourGroups, RecordsThatAreNoPackedColourHaveNoGroup) {
    // Pairs handed in from outside need not hold 24-bit keys; they must not index the cube.
    OZO_3CHist h(std::vector<ColourCount>{{0x01000005, 3}, {-5, 1}, {7, 2}});
    EXPECT_EQ(h.LabelColourGroups(), 1u);
    EXPECT_EQ(h.GroupOf(0x01000005), 0u);
    EXPECT_EQ(h.GroupOf(-5), 0u);
    EXPECT_EQ(h.GroupOf(7), 1u);
}

TEST(ColourGroups, GroupsMergedLateAreNumberedByTheirLowestColour) {
    // (10,10,10) and (12,10,10) open two groups that (11,11,10) joins; (5,5,5) has the lowest key and
    // (200,200,200) the highest.
    const std::vector<Rgb> colours = {{200, 200, 200}, {11, 11, 10}, {12, 10, 10}, {10, 10, 10}, {5, 5, 5}};
    OZO_3CHist h = HistOf(colours);
    EXPECT_EQ(h.LabelColourGroups(), 3u);
    EXPECT_EQ(GroupOf(h, {5, 5, 5}), 1u);
    EXPECT_EQ(GroupOf(h, {10, 10, 10}), 2u);
    EXPECT_EQ(GroupOf(h, {12, 10, 10}), 2u);
    EXPECT_EQ(GroupOf(h, {11, 11, 10}), 2u);
    EXPECT_EQ(GroupOf(h, {200, 200, 200}), 3u);
    EXPECT_EQ(GroupOf(h, {1, 2, 3}), 0u);
    // Grouping again gives the same numbers.
    EXPECT_EQ(h.LabelColourGroups(), 3u);
    EXPECT_EQ(GroupOf(h, {11, 11, 10}), 2u);
}

TEST(ColourGroups, RandomColourSetsMatchAFloodFill) {
    std::mt19937 rng(77);
    for (int round = 0; round < 40; ++round) {
        // Colours crowded into a small cube so that chains and merges are frequent; some at the cube's
        // faces and black.
        std::uniform_int_distribution<int> channel(0, 7);
        std::vector<Rgb> colours;
        const int n = 20 + round * 5;
        for (int i = 0; i < n; ++i) {
            Rgb c{channel(rng), channel(rng), channel(rng)};
            if (i % 7 == 0) c.r = 255 - c.r;
            colours.push_back(c);
        }
        const std::map<int32_t, uint32_t> expected = ReferenceGroups(colours);
        OZO_3CHist h = HistOf(colours);
        uint32_t most = 0;
        for (const auto& [key, number] : expected) most = std::max(most, number);
        EXPECT_EQ(h.LabelColourGroups(), most) << round;
        for (const auto& [key, number] : expected) EXPECT_EQ(h.GroupOf(key), number) << round << " key " << key;
    }
}

TEST(ColourGroups, ImageHistogramOfManyColoursGroupsEveryColour) {
    // A 64 x 64 x 4 block of the cube: one group.
    std::vector<uint8_t> planes;
    const int n = 64 * 64 * 4;
    planes.resize(3 * size_t(n));
    int i = 0;
    for (int b = 0; b < 4; ++b)
        for (int g = 0; g < 64; ++g)
            for (int r = 0; r < 64; ++r, ++i) {
                planes[size_t(i)] = uint8_t(r + 1);
                planes[size_t(n + i)] = uint8_t(g);
                planes[size_t(2 * n + i)] = uint8_t(b);
            }
    OZO_3CHist h(planes.data(), n);
    EXPECT_EQ(h.LabelColourGroups(), 1u);
    ASSERT_EQ(h.Groups().size(), size_t(n));
    EXPECT_TRUE(std::all_of(h.Groups().begin(), h.Groups().end(), [](uint32_t g) { return g == 1; }));
}
