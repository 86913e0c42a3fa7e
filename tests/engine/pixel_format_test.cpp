/*
 * Checks two ways of filling a PixelFormat against tables of expected fields: from a type code,
 * and from a bit depth with floating and spectrum flags.
 */
#include "engine/core/pixel_format.h"

#include <gtest/gtest.h>

using namespace OZOengine;

TEST(PixelFormat, FromTypeCodeGivesBitsAndFloating) {
    struct Case { int type; int bpp; int floating; int spectrum; };
    // Codes 0 and 10 lie just outside the valid 1 to 9. They get 0 bits but keep the code they
    // were given.
    const Case cases[] = {
        {1, 1, 0, 0}, {2, 8, 0, 0}, {3, 16, 0, 0}, {4, 24, 0, 0}, {5, 32, 0, 0},
        {6, 32, 1, 0}, {7, 64, 1, 0}, {8, 128, 1, 0}, {9, 128, 1, 1}, {0, 0, 0, 0}, {10, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PixelFormat f = PixelFormat::OfType(c.type);
        EXPECT_EQ(f.bpp, c.bpp) << c.type;
        EXPECT_EQ(f.floating, c.floating) << c.type;
        EXPECT_EQ(f.spectrum, c.spectrum) << c.type;
        EXPECT_EQ(f.typeCode, c.type);
    }
}

TEST(PixelFormat, FromBitsTypesWhatFilesDeclare) {
    struct Case { int bits, floating, spectrum; int type, bpp, isFloat; };
    // 64 and 128 bits come out as floating even with the flag at 0. A depth of 12 matches no type
    // and gives 0 for both code and bits.
    const Case cases[] = {
        {1, 1, 0, 1, 1, 0},     // floating flag ignored below 32 bits
        {8, 0, 0, 2, 8, 0},   {16, 1, 0, 3, 16, 0}, {24, 0, 0, 4, 24, 0},
        {32, 0, 0, 5, 32, 0}, {32, 1, 0, 6, 32, 1}, {64, 0, 0, 7, 64, 1},
        {128, 0, 0, 8, 128, 1}, {128, 0, 1, 9, 128, 1}, {12, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PixelFormat f;
        f.FromBits(c.bits, c.floating, c.spectrum);
        EXPECT_EQ(f.typeCode, c.type) << c.bits;
        EXPECT_EQ(f.bpp, c.bpp) << c.bits;
        EXPECT_EQ(f.floating, c.isFloat) << c.bits;
    }
}
