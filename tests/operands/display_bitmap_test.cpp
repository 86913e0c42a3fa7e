#include <gtest/gtest.h>
#include "operands/display_bitmap.h"
TEST(DisplayBitmap, Placeholder) { OZO_BMP b(5, 3, 16, false, 0); EXPECT_EQ(b.BlockSize(), 88u); }
