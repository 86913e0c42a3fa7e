// Hole filling (4- and 8-connected background), outlines and the edge probes of binary images.
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "tests/engine/morphology/mask_fixtures.h"
#include "tests/support/binary_rows.h"

using namespace OZOengine;
using ozotest::BinaryFromBytes;
using ozotest::BinaryFromRows;
using ozotest::RowsOf;

namespace {

// Breadth-first flood of the background from every background pixel of the frame; what it does
// not reach is a hole.
std::vector<uint8_t> FilledByFlood(const std::vector<uint8_t>& mask, int width, int height, int connectivity) {
    std::vector<uint8_t> reached(mask.size(), 0);
    std::deque<std::pair<int, int>> queue;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((y == 0 || x == 0 || y == height - 1 || x == width - 1) && !mask[size_t(y * width + x)]) {
                // A pixel is marked when it is queued, not when it is taken out, so it enters the
                // queue once even if several neighbours reach it.
                reached[size_t(y * width + x)] = 1;
                queue.push_back({x, y});
            }
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // The step to the pixel itself is skipped, and with 4-connectivity the four
                // diagonal steps as well.
                if ((dx == 0 && dy == 0) || (connectivity == 4 && dx != 0 && dy != 0)) continue;
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                const size_t q = size_t(ny * width + nx);
                if (mask[q] || reached[q]) continue;
                reached[q] = 1;
                queue.push_back({nx, ny});
            }
    }
    std::vector<uint8_t> filled(mask.size());
    // Foreground stays set, and background that the flood did not reach becomes set; only
    // background joined to the frame remains 0.
    for (size_t i = 0; i < mask.size(); ++i) filled[i] = mask[i] || !reached[i];
    return filled;
}

// f AND NOT (erosion of f by the cross, outside the image counting as 0).
std::vector<uint8_t> OutlineByErosion(const std::vector<uint8_t>& f, int width, int height) {
    // Positions outside the image read as 0, so a set pixel on the frame cannot survive the
    // erosion and belongs to the outline.
    auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height && f[size_t(y * width + x)]; };
    std::vector<uint8_t> outline(f.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool eroded = at(x, y) && at(x - 1, y) && at(x + 1, y) && at(x, y - 1) && at(x, y + 1);
            outline[size_t(y * width + x)] = at(x, y) && !eroded;
        }
    return outline;
}

// A connectivity of 4 selects FloodFill4 and any other value FillHoles8; the number describes the
// background's neighbourhood, not that of the objects.
int Fill(OZO_Image& destination, const OZO_Image* source, int connectivity) {
    return connectivity == 4 ? destination.FloodFill4(source) : destination.FillHoles8(source);
}

}  // namespace

TEST(FillHoles, EqualsAFloodOfTheBackgroundFromTheFrame) {
    // In the sizes 1 x 1, 2 x 7 and 7 x 2 each pixel lies on the frame, so no hole can exist and
    // the result must equal the source.
    const int sizes[][2] = {{1, 1}, {2, 7}, {7, 2}, {3, 3}, {5, 4}, {17, 13}, {40, 31}};
    for (int connectivity : {4, 8}) {
        // The seed starts again for each connectivity, so both fillings see the same masks, while
        // each size and density gets a mask of its own.
        unsigned seed = 1;
        for (const auto& size : sizes) {
            for (double density : {0.3, 0.5, 0.65}) {
                const int w = size[0], h = size[1];
                const std::vector<uint8_t> mask = ozotest::RandomMask(w, h, density, seed++);
                auto source = BinaryFromBytes(w, h, mask);
                OZO_ImageB destination(w, h);
                ASSERT_EQ(Fill(destination, source.get(), connectivity), 0);
                EXPECT_EQ(RowsOf(destination), RowsOf(FilledByFlood(mask, w, h, connectivity), w, h))
                    << connectivity << "-connected, " << w << " x " << h << ", density " << density;
                // Both stores must be unpinned after the call; a pin left behind on either image
                // would show here.
                EXPECT_EQ(destination.store->PinCount(), 0);
                EXPECT_EQ(source->store->PinCount(), 0);
            }
        }
    }
}

TEST(FillHoles, SmallCasesOfBothConnectivities) {
    struct Case {
        std::vector<std::string> source, filled4, filled8;
    };
    // In the second case the hole is column 2 of row 2. Its only way out is the diagonal step to
    // column 3 of row 3, which is joined to the empty last row, so the two expected results differ
    // in that single pixel.
    const Case cases[] = {
        // A ring with one pixel inside: both fill it.
        {{"00000", "01110", "01010", "01110", "00000"}, {"00000", "01110", "01110", "01110", "00000"},
         {"00000", "01110", "01110", "01110", "00000"}},
        // The inside meets the outside only through a diagonal gap: 4-connected background cannot
        // pass it, 8-connected background can.
        {{"000000", "011100", "010100", "011010", "000000"}, {"000000", "011100", "011100", "011010", "000000"},
         {"000000", "011100", "010100", "011010", "000000"}},
        // Open towards the edge: the opening on the frame is never filled.
        {{"11111", "10001", "10001", "11011"}, {"11111", "10001", "10001", "11011"},
         {"11111", "10001", "10001", "11011"}},
        {{"111", "111", "111"}, {"111", "111", "111"}, {"111", "111", "111"}},
        {{"000", "000", "000"}, {"000", "000", "000"}, {"000", "000", "000"}},
        // Two rows: every pixel lies on the frame.
        {{"1111", "1001"}, {"1111", "1001"}, {"1111", "1001"}},
    };
    for (const Case& c : cases) {
        auto source = BinaryFromRows(c.source);
        OZO_ImageB four(source->width, source->height), eight(source->width, source->height);
        ASSERT_EQ(four.FloodFill4(source.get()), 0);
        ASSERT_EQ(eight.FillHoles8(source.get()), 0);
        EXPECT_EQ(RowsOf(four), c.filled4) << c.source[1];
        EXPECT_EQ(RowsOf(eight), c.filled8) << c.source[1];
    }
}

TEST(Outline, EqualsTheMaskLessItsErosionByTheCross) {
    unsigned seed = 100;
    // Images one pixel wide or high have no pixel with four neighbours inside, so their outline is
    // the mask itself.
    for (const auto& size : {std::pair{1, 1}, std::pair{1, 6}, std::pair{6, 1}, std::pair{9, 7}, std::pair{33, 20}}) {
        for (double density : {0.4, 0.8, 1.0}) {
            const auto [w, h] = size;
            const std::vector<uint8_t> mask = ozotest::RandomMask(w, h, density, seed++);
            auto source = BinaryFromBytes(w, h, mask);
            OZO_ImageB destination(w, h);
            ASSERT_EQ(destination.Outline(source.get()), 0);
            EXPECT_EQ(RowsOf(destination), RowsOf(OutlineByErosion(mask, w, h), w, h)) << w << " x " << h;
        }
    }
    // Of the 4 x 3 rectangle only the two middle pixels of its middle row have all four neighbours
    // set; they are removed and ten pixels remain.
    auto rectangle = BinaryFromRows({"000000", "011110", "011110", "011110", "000000"});
    OZO_ImageB outline(6, 5);
    ASSERT_EQ(outline.Outline(rectangle.get()), 0);
    EXPECT_EQ(RowsOf(outline), (std::vector<std::string>{"000000", "011110", "010010", "011110", "000000"}));
}

TEST(BinaryShapeSlots, CheckTheSourceBeforeWriting) {
    using Slot = std::function<int(OZO_Image&, const OZO_Image*)>;
    const std::vector<Slot> slots = {
        [](OZO_Image& d, const OZO_Image* s) { return d.FloodFill4(s); },
        [](OZO_Image& d, const OZO_Image* s) { return d.FillHoles8(s); },
        [](OZO_Image& d, const OZO_Image* s) { return d.Outline(s); },
        [](OZO_Image& d, const OZO_Image* s) { return d.Skeletonize(s); },
        [](OZO_Image& d, const OZO_Image* s) { return d.Prune(s); },
        [](OZO_Image& d, const OZO_Image* s) { return d.PruneNonClosed(s); }};
    // Each of these images differs from the 4 x 3 destination in one property only, so each
    // refusal has a single possible reason; the last one matches fully.
    OZO_ImageB wider(5, 3), higher(4, 4), right(4, 3);
    OZO_Image1 grey(4, 3);
    for (Slot slot : slots) {
        OZO_ImageB destination(4, 3);
        // The 12 bytes of the 4 x 3 image get 7, a value that neither 0 nor 1 could be mistaken
        // for, so a write before a refusal would be noticed.
        std::memset(destination.store->buffer, 7, 12);
        EXPECT_EQ(slot(destination, nullptr), ST_NO_SOURCE);
        EXPECT_EQ(slot(destination, &wider), ST_WIDTH_DIFFERS);
        EXPECT_EQ(slot(destination, &higher), ST_HEIGHT_DIFFERS);
        EXPECT_EQ(slot(destination, &grey), ST_TYPE_DIFFERS);
        EXPECT_EQ(ozotest::BytesOf(destination), std::vector<uint8_t>(12, 7));
        // The accepted call comes last because it overwrites the marker bytes that the comparison
        // before it relies on.
        EXPECT_EQ(slot(destination, &right), 0);
        EXPECT_EQ(destination.store->PinCount(), 0);
        EXPECT_EQ(right.store->PinCount(), 0);
    }
}

TEST(EdgeProbes, OneBorderLineOfTheDestination) {
    using Slot = std::function<int(OZO_Image&, const OZO_Image*)>;
    struct Case {
        int width, height;
        std::vector<std::string> top, bottom, left, right;
    };
    // Where the image is one pixel high, the top and bottom probes fill its only row; where it is
    // one pixel wide, the left and right probes fill its only column.
    const Case cases[] = {
        {1, 1, {"1"}, {"1"}, {"1"}, {"1"}},
        {4, 1, {"1111"}, {"1111"}, {"1000"}, {"0001"}},
        {1, 3, {"1", "0", "0"}, {"0", "0", "1"}, {"1", "1", "1"}, {"1", "1", "1"}},
        {3, 3, {"111", "000", "000"}, {"000", "000", "111"}, {"100", "100", "100"}, {"001", "001", "001"}},
    };
    const std::vector<Slot> slots = {
        [](OZO_Image& d, const OZO_Image* s) { return d.MakeTopEdgeProbe(s); },
        [](OZO_Image& d, const OZO_Image* s) { return d.MakeBottomEdgeProbe(s); },
        [](OZO_Image& d, const OZO_Image* s) { return d.MakeLeftEdgeProbe(s); },
        [](OZO_Image& d, const OZO_Image* s) { return d.MakeRightEdgeProbe(s); }};
    for (const Case& c : cases) {
        // The expectations stand in the same order as the slots, so k selects the matching pair;
        // reordering one list requires reordering the other.
        const std::vector<std::string>* expected[] = {&c.top, &c.bottom, &c.left, &c.right};
        // The source's type does not matter; only its size is read.
        std::unique_ptr<OZO_Image> source(CreateImageOfType(c.width, c.height, IMG_FLOAT));
        for (int k = 0; k < 4; ++k) {
            OZO_ImageB destination(c.width, c.height);
            // The destination starts with non-zero bytes, so the zeros off the chosen line must be
            // written by the probe and cannot be left over.
            std::memset(destination.store->buffer, 5, size_t(c.width * c.height));
            ASSERT_EQ(slots[size_t(k)](destination, source.get()), 0);
            EXPECT_EQ(RowsOf(destination), *expected[k]) << c.width << " x " << c.height << " kind " << k;
            EXPECT_EQ(destination.store->PinCount(), 0);
        }
    }
    // The destination is 3 x 2, and each of the other two images exceeds it in one direction only.
    OZO_ImageB destination(3, 2), wider(4, 2), higher(3, 3);
    for (Slot slot : slots) {
        EXPECT_EQ(slot(destination, nullptr), ST_NO_SOURCE);
        EXPECT_EQ(slot(destination, &wider), ST_WIDTH_DIFFERS);
        EXPECT_EQ(slot(destination, &higher), ST_HEIGHT_DIFFERS);
    }
}
