// The one-pass overlays against the copy-then-mark they stand for, on one thread and on all.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/parallel.h"
#include "viewer/display_ops.h"
#include "viewer/overlay_marks.h"

namespace {

// A 24-bit picture of few colours, so that ranges and single colours match many pixels.
OZO_BMP Picture(int w, int h, uint32_t seed) {
    OZO_BMP b(w, h, 24, false, 0);
    std::mt19937 random(seed);
    // Each byte is a multiple of 32 from 0 to 224, which gives 512 possible colours. A 203 x 517
    // picture has 104951 pixels, so a single colour turns up about 200 times. The fixed seed makes
    // the same picture on every run.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) b.StoredRow(y)[x] = uint8_t((random() % 8) * 32);
    return b;
}

bool SameBlock(const OZO_BMP& a, const OZO_BMP& b) {
    // The sizes are compared first, so that memcmp never reads past the shorter block.
    return a.BlockSize() == b.BlockSize() && std::memcmp(a.Block(), b.Block(), size_t(a.BlockSize())) == 0;
}

TEST(OverlayMarks, OnePassEqualsCopyThenMarkOnOneAndAllThreads) {
    const int w = 203, h = 517;
    const OZO_BMP reference = Picture(w, h, 4);
    struct Case {
        bool range;
        uint32_t low, high;
        bool grey;
    };
    // The limits are built from the levels that Picture makes, so single colours can match
    // exactly. In the last range only 0xE0E0E0 can occur, as no byte exceeds 0xE0.
    const Case cases[] = {{false, 0x402060u, 0, false}, {false, 0x606060u, 0, true}, {true, 0x200000u, 0xA06080u, false},
                          {true, 0x400000u, 0x800000u, true}, {true, 0xE0E0E0u, 0xFFFFFFu, false}};
    for (const Case& c : cases) {
        OZO_BMP expected(w, h, 24, false, 0);
        ASSERT_EQ(expected.CopyBits(reference), 0);
        ASSERT_EQ(c.range ? MarkColourRange(expected, c.low, c.high, 24, reference, c.grey)
                          : MarkColour(expected, c.low, 24, reference, c.grey),
                  0);
        // Without this check a case that matches no pixel would pass even if the one-pass call
        // only copied.
        ASSERT_FALSE(SameBlock(expected, reference)) << "the case marks nothing";
        for (const int threads : {1, 0}) {
            OZO_BMP overlay(w, h, 24, false, 0);
            // Declared inside the loop, so the limit of 1 ends with its pass; with 0 no limit is
            // made and all threads may run.
            std::unique_ptr<ozo::ScopedThreadLimit> limit;
            if (threads) limit = std::make_unique<ozo::ScopedThreadLimit>(threads);
            ASSERT_EQ(c.range ? CopyAndMarkColourRange(overlay, reference, c.low, c.high, c.grey)
                              : CopyAndMarkColour(overlay, reference, c.low, c.grey),
                      0);
            EXPECT_TRUE(SameBlock(overlay, expected)) << c.low << " threads " << threads;
        }
    }
    // One column narrower than the reference: the call must return an error.
    OZO_BMP smaller(w - 1, h, 24, false, 0);
    EXPECT_NE(CopyAndMarkColour(smaller, reference, 0, false), 0);
}

TEST(OverlayMarks, AnEightBitPictureIsMarkedInItsColourTable) {
    OZO_BMP reference(40, 30, 8, false, 0);
    // The sum reaches 39 * 6 + 29 = 263, which wraps to 7 in the byte.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) reference.StoredRow(y)[x] = uint8_t(x * 6 + y);
    OZO_BMP expected(reference), overlay(40, 30, 8, false, 0);
    ASSERT_EQ(MarkColourRange(expected, 0x101010u, 0x404040u, 8, reference, false), 0);
    ASSERT_EQ(CopyAndMarkColourRange(overlay, reference, 0x101010u, 0x404040u, false), 0);
    EXPECT_TRUE(SameBlock(overlay, expected));
}

TEST(OverlayMarks, CellPixelsOnOneAndAllThreadsMatchAScanOfThePlanes) {
    const int w = 131, h = 389;
    std::mt19937 random(9);
    // With four values in each plane, the pair (2, 3) falls on about one pixel in 16.
    std::vector<uint8_t> first(size_t(w) * h), second(size_t(w) * h);
    for (size_t i = 0; i < first.size(); ++i) {
        first[i] = uint8_t(random() % 4);
        second[i] = uint8_t(random() % 4);
    }
    for (const int threads : {1, 0}) {
        OZO_BMP overlay(w, h, 8, true, 2);
        std::unique_ptr<ozo::ScopedThreadLimit> limit;
        if (threads) limit = std::make_unique<ozo::ScopedThreadLimit>(threads);
        ASSERT_EQ(MarkCellPixels(overlay, first.data(), second.data(), w, h, 2, 3), 0);
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(r) * w + size_t(x);
                // The planes run top row first and the overlay is stored bottom row first: plane
                // row 0 is checked against stored row 388. A pixel is 1 only where both planes
                // match, otherwise 0.
                ASSERT_EQ(overlay.StoredRow(h - 1 - r)[x], uint8_t(first[i] == 2 && second[i] == 3)) << x << "," << r;
            }
    }
    // One row more than the planes hold, which must be refused.
    OZO_BMP wrong(w, h + 1, 8, true, 2);
    EXPECT_NE(MarkCellPixels(wrong, first.data(), second.data(), w, h, 2, 3), 0);
}

}  // namespace
