// Thinning to one-pixel skeletons and the two prunings of binary images.
#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/images.h"
#include "engine/morphology/skeleton.h"
#include "tests/engine/morphology/mask_fixtures.h"
#include "tests/support/binary_rows.h"

using namespace OZOengine;
using ozotest::BinaryFromBytes;
using ozotest::BinaryFromRows;
using ozotest::RowsOf;

namespace {

// The deletion conditions of the two-step thinning for the 8-neighbour index (up 1, up-right 2,
// right 4, down-right 8, down 16, down-left 32, left 64, up-left 128): 2 to 6 neighbours, one 0-to-1
// change around the ring, and the two products of the sub-pass.
std::vector<int> DeletedByConditions(int subPass) {
    // The list grows in ascending index order, so it can be compared with a sorted list element by
    // element. Index 3 (up and up-right) passes in both sub-passes: the count is 2, the only
    // change is from the empty up-left to up, and each product is 0.
    std::vector<int> deleted;
    for (int index = 0; index < 256; ++index) {
        auto n = [&](int bit) { return (index >> bit) & 1; };
        // Even bits are the four side neighbours and odd bits the diagonals; the products below
        // look at side neighbours alone.
        const int up = n(0), right = n(2), down = n(4), left = n(6);
        const int count = std::popcount(unsigned(index));
        int changes = 0;
        // The modulo closes the ring, so up-left (bit 7) is followed by up (bit 0). Index 17, up
        // and down only, gives two changes and is kept: deleting that pixel would split the line
        // it joins.
        for (int bit = 0; bit < 8; ++bit) changes += n(bit) == 0 && n((bit + 1) % 8) == 1;
        // The sub-passes differ only here. Index 31 has up, right and down set, so up * right *
        // down is 1 and sub-pass 0 keeps the pixel, while both products of sub-pass 1 contain the
        // empty left and let it go.
        const bool products = subPass == 0 ? up * right * down == 0 && right * down * left == 0
                                           : up * right * left == 0 && up * down * left == 0;
        if (count >= 2 && count <= 6 && changes == 1 && products) deleted.push_back(index);
    }
    return deleted;
}

// A zero entry in the table means that the pixel is deleted. The ascending scan gives the same
// order as DeletedByConditions, which makes the two results directly comparable.
std::vector<int> DeletedBy(const std::array<uint8_t, 256>& table) {
    std::vector<int> deleted;
    for (int index = 0; index < 256; ++index)
        if (table[size_t(index)] == 0) deleted.push_back(index);
    return deleted;
}

// Full-image two-step thinning with tables from the conditions, every pixel decided each sub-pass.
std::vector<uint8_t> ThinnedInFull(const std::vector<uint8_t>& mask, int width, int height) {
    std::array<std::array<uint8_t, 256>, 2> tables;
    // These indices meet the conditions but must survive. The first row has right, down-right and
    // down set (28), with up-right or down-left or both added; the second mirrors it with up, left
    // and up-left (193).
    const int kept[2][4] = {{28, 30, 60, 62}, {193, 195, 225, 227}};
    for (int t = 0; t < 2; ++t) {
        tables[size_t(t)].fill(1);
        for (int index : DeletedByConditions(t)) tables[size_t(t)][size_t(index)] = 0;
        // This must follow the deletions above, as it overrides them. In a 2 x 2 square the first
        // sub-pass sees 28 at the upper-left pixel and 112, 7 and 193 at the others. Keeping 28
        // leaves that one pixel; without it all four would go at once and the square would vanish.
        for (int index : kept[t]) tables[size_t(t)][size_t(index)] = 1;
    }
    // Outside the image counts as background, the opposite of PrunedByPasses. The bounds are
    // tested before the element is read, so callers may pass coordinates one step beyond the edge.
    auto at = [&](const std::vector<uint8_t>& s, int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height && s[size_t(y * width + x)] != 0;
    };
    std::vector<uint8_t> state(mask.size());
    // Any nonzero byte becomes 1, so the returned state holds only 0 and 1 whatever values the
    // mask uses.
    for (size_t i = 0; i < mask.size(); ++i) state[i] = mask[i] != 0;
    for (;;) {
        int deleted = 0;
        for (int t = 0; t < 2; ++t) {
            // Decisions read state and deletions go to next, so all pixels of a sub-pass are
            // judged on the same picture. Deleting in place would make the result depend on the
            // scan order.
            std::vector<uint8_t> next = state;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    if (!at(state, x, y)) continue;
                    const int index = at(state, x, y - 1) | at(state, x + 1, y - 1) << 1 | at(state, x + 1, y) << 2 |
                                      at(state, x + 1, y + 1) << 3 | at(state, x, y + 1) << 4 |
                                      at(state, x - 1, y + 1) << 5 | at(state, x - 1, y) << 6 |
                                      at(state, x - 1, y - 1) << 7;
                    if (!tables[size_t(t)][size_t(index)]) {
                        next[size_t(y * width + x)] = 0;
                        ++deleted;
                    }
                }
            // The second sub-pass has to see what the first one deleted, so the copy is taken over
            // after each of them.
            state = next;
        }
        // A round ends the loop only if neither sub-pass deleted anything. Pixels only go from 1
        // to 0, so the loop terminates; an empty mask returns after one round.
        if (deleted == 0) return state;
    }
}

// Passes in raster order over the pixels that touched background at the start, deleting at once
// every one with fewer than 2 foreground neighbours (outside the image counts as foreground).
std::vector<uint8_t> PrunedByPasses(const std::vector<uint8_t>& mask, int width, int height) {
    std::vector<uint8_t> s(mask.size());
    for (size_t i = 0; i < mask.size(); ++i) s[i] = mask[i] != 0;
    // With the outside as foreground, a line that runs into the image edge has no free end there
    // and is not eaten back from that side.
    auto fg = [&](int x, int y) { return x < 0 || y < 0 || x >= width || y >= height || s[size_t(y * width + x)]; };
    auto neighbours = [&](int x, int y) {
        int count = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) count += (dx || dy) && fg(x + dx, y + dy);
        return count;
    };
    // The candidates are fixed before the first deletion. A pixel with all 8 neighbours set at the
    // start is not recorded and stays, even if its surroundings are pruned later. The pixel of a 1
    // x 1 image is such a case.
    std::vector<std::pair<int, int>> recorded;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (s[size_t(y * width + x)] && neighbours(x, y) < 8) recorded.push_back({x, y});
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [x, y] : recorded)
            if (s[size_t(y * width + x)] && neighbours(x, y) < 2) {
                // The deletion counts at once for later candidates of the same pass. In 00111
                // between empty rows, the pixel at x = 2 has one neighbour and goes, then x = 3
                // has only x = 4 left and goes too; x = 4 has three outside neighbours and stays.
                s[size_t(y * width + x)] = 0;
                changed = true;
            }
    }
    return s;
}

// The checks are EXPECT because gtest's ASSERT macros need a function returning void. The pin
// count must be back at zero once the call has returned.
std::vector<std::string> Skeleton(const std::vector<std::string>& rows) {
    auto source = BinaryFromRows(rows);
    OZO_ImageB destination(source->width, source->height);
    EXPECT_EQ(destination.Skeletonize(source.get()), 0);
    EXPECT_EQ(destination.store->PinCount(), 0);
    return RowsOf(destination);
}

}  // namespace

TEST(ThinningTables, AreTheTwoStepConditionsLessTheKeptCorners) {
    const std::vector<int> first = {3,   6,   7,   12,  14,  15,  24,  48,  56,  96,  112, 120, 129, 131, 135,
                                    143, 192, 193, 195, 199, 207, 224, 225, 227, 231, 240, 241, 243, 248, 249};
    const std::vector<int> second = {3,   6,   7,   12,  14,  15,  24,  28,  30,  31,  48,  56,  60,  62,  63,
                                     96,  112, 120, 124, 126, 129, 131, 135, 143, 159, 192, 224, 240, 248, 252};
    const std::vector<int> kept[2] = {{28, 30, 60, 62}, {193, 195, 225, 227}};
    const std::vector<int>* lists[2] = {&first, &second};
    for (int t = 0; t < 2; ++t) {
        std::vector<int> generated = DeletedByConditions(t);
        for (int index : kept[t]) {
            // The kept index must be among the generated ones, otherwise the erase below would get
            // the end iterator, which is undefined.
            ASSERT_NE(std::find(generated.begin(), generated.end(), index), generated.end()) << index;
            generated.erase(std::find(generated.begin(), generated.end(), index));
        }
        EXPECT_EQ(generated, *lists[t]) << "sub-pass " << t;
        // The engine's table is held against the same written-out list as the conditions, so the
        // reference tables of ThinnedInFull and the engine agree entry by entry.
        EXPECT_EQ(DeletedBy(ThinningTable(t)), *lists[t]) << "sub-pass " << t;
    }
}

TEST(Skeletonize, EqualsFullImageThinningOnRandomMasks) {
    unsigned seed = 7;
    for (const auto& size : {std::pair{1, 1}, std::pair{3, 2}, std::pair{12, 9}, std::pair{31, 24}}) {
        for (double density : {0.5, 0.75, 0.9}) {
            const auto [w, h] = size;
            // The seed advances with each case, so every size and density has its own repeatable
            // mask.
            const std::vector<uint8_t> mask = ozotest::RandomMask(w, h, density, seed++);
            auto source = BinaryFromBytes(w, h, mask);
            OZO_ImageB destination(w, h);
            ASSERT_EQ(destination.Skeletonize(source.get()), 0);
            EXPECT_EQ(RowsOf(destination), RowsOf(ThinnedInFull(mask, w, h), w, h)) << w << " x " << h;
        }
    }
}

TEST(Skeletonize, SquaresBarsAndTheFirstRow) {
    // A 2 x 2 square leaves its upper-left pixel.
    EXPECT_EQ(Skeleton({"0000", "0110", "0110", "0000"}), (std::vector<std::string>{"0000", "0100", "0000", "0000"}));
    // A bar of three rows thins to a line, also when it lies on the first row (the frame is
    // background there).
    for (const std::vector<std::string>& bar :
         {std::vector<std::string>{"00000000", "01111110", "01111110", "01111110", "00000000"},
          std::vector<std::string>{"11111111", "11111111", "11111111", "00000000"}}) {
        const std::vector<std::string> skeleton = Skeleton(bar);
        int rowsWithPixels = 0, pixels = 0;
        for (const std::string& row : skeleton) {
            rowsWithPixels += row.find('1') != std::string::npos;
            pixels += int(std::count(row.begin(), row.end(), '1'));
        }
        EXPECT_EQ(rowsWithPixels, 1) << bar[0];
        EXPECT_GE(pixels, 4) << bar[0];
        // One row with at least 4 pixels would also fit an untouched bar row; this requires the
        // line to have lost pixels against the full row.
        EXPECT_EQ(std::find(skeleton.begin(), skeleton.end(), bar[1]), skeleton.end()) << bar[0];
    }
}

TEST(Prune, EqualsRasterPassesOnRandomSkeletons) {
    unsigned seed = 40;
    for (const auto& size : {std::pair{1, 1}, std::pair{5, 1}, std::pair{16, 11}, std::pair{40, 27}}) {
        for (double density : {0.55, 0.8}) {
            const auto [w, h] = size;
            // The input comes from the reference thinning, so a fault in Skeletonize cannot
            // disturb this test.
            const std::vector<uint8_t> skeleton = ThinnedInFull(ozotest::RandomMask(w, h, density, seed++), w, h);
            auto source = BinaryFromBytes(w, h, skeleton);
            OZO_ImageB destination(w, h);
            ASSERT_EQ(destination.Prune(source.get()), 0);
            EXPECT_EQ(RowsOf(destination), RowsOf(PrunedByPasses(skeleton, w, h), w, h)) << w << " x " << h;
            // Pruning is done once: pruning again changes nothing.
            OZO_ImageB again(w, h);
            ASSERT_EQ(again.Prune(&destination), 0);
            EXPECT_EQ(RowsOf(again), RowsOf(destination));
        }
    }
}

TEST(Prune, BothPruningsOnDrawnSkeletons) {
    struct Case {
        const char* what;
        std::vector<std::string> source, pruned, prunedNonClosed;
    };
    // Prune shortens open ends until a pixel has two neighbours, while PruneNonClosed also removes
    // what is left of a branch. Rings and lines joining two edges survive both. In the corner end,
    // the tip at x = 5 touches x = 4 in its own row and in the next, so it counts two neighbours
    // and Prune keeps it.
    const Case cases[] = {
        {"spur under an edge-to-edge line",
         {"0000000", "1111111", "0001000", "0001000", "0000000"},
         {"0000000", "1111111", "0001000", "0000000", "0000000"},  // the spur's root has 3 neighbours
         {"0000000", "1111111", "0000000", "0000000", "0000000"}},
        {"edge-to-edge line", {"000", "111", "000"}, {"000", "111", "000"}, {"000", "111", "000"}},
        {"ring", {"00000", "01110", "01010", "01110", "00000"}, {"00000", "01110", "01010", "01110", "00000"},
         {"00000", "01110", "01010", "01110", "00000"}},
        {"isolated pixel", {"000", "010", "000"}, {"000", "000", "000"}, {"000", "000", "000"}},
        {"line ending inside", {"00000", "00111", "00000"}, {"00000", "00001", "00000"},
         {"00000", "00000", "00000"}},
        // The end's two neighbours touch: an end point only for the tracing pruning.
        {"corner end",
         {"0000000", "0000110", "1111100", "0000000"},
         {"0000000", "0000110", "1111100", "0000000"},
         {"0000000", "0000000", "0000000", "0000000"}},
    };
    for (const Case& c : cases) {
        auto source = BinaryFromRows(c.source);
        // Each pruning gets its own destination and reads the same drawn source, so neither works
        // on the other's result.
        OZO_ImageB pruned(source->width, source->height), nonClosed(source->width, source->height);
        ASSERT_EQ(pruned.Prune(source.get()), 0);
        ASSERT_EQ(nonClosed.PruneNonClosed(source.get()), 0);
        EXPECT_EQ(RowsOf(pruned), c.pruned) << c.what;
        EXPECT_EQ(RowsOf(nonClosed), c.prunedNonClosed) << c.what;
    }
}
