// Distances of the foreground to the image borders and the row/column run test of a binary image.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/binary_rows.h"

using namespace OZOengine;
using ozotest::BinaryFromRows;

TEST(BorderDistances, FromTheOutermostForegroundPixels) {
    struct Case {
        std::vector<std::string> rows;
        double right, left, top, bottom;
    };
    const Case cases[] = {
        {{"000", "010", "000"}, 1, 1, 1, 1},
        {{"100", "100"}, 2, 0, 0, 0},          // foreground only in column 0
        {{"0000", "0000", "0011"}, 0, 2, 2, 0},
        {{"0010", "1000", "0000"}, 1, 0, 0, 1},  // leftmost pixel below the top row
        {{"00000", "00010", "01000", "00000"}, 1, 1, 1, 1},
        {{"111", "111"}, 0, 0, 0, 0},
        {{"000", "000"}, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        auto image = BinaryFromRows(c.rows);
        EXPECT_EQ(image->GetDistanceToRightBorder(), c.right) << c.rows[0];
        EXPECT_EQ(image->GetDistanceToLeftBorder(), c.left) << c.rows[0];
        EXPECT_EQ(image->GetDistanceToTopBorder(), c.top) << c.rows[0];
        EXPECT_EQ(image->GetDistanceToBottomBorder(), c.bottom) << c.rows[0];
        EXPECT_EQ(image->store->PinCount(), 0);
    }
}

TEST(RowColumnConvex, AtMostTwoChangesAlongEveryRowAndColumn) {
    struct Case {
        std::vector<std::string> rows;
        bool convex;
    };
    const Case cases[] = {
        {{"110011"}, true},                                  // two changes in the row
        {{"1010"}, false},
        {{"10100", "00000", "00000"}, false},
        {{"10000", "00000", "10000"}, true},                 // column 1 0 1: two changes
        {{"10000", "00000", "10000", "00000"}, false},       // column 1 0 1 0
        {{"00001", "00000", "00001", "00000"}, false},       // the last column too
        {{"01110", "11111", "01110"}, true},
        {{"11100", "00111", "11100"}, true},                 // columns 1 0 1 and 0 1 0
        {{"000", "000"}, true},
        {{"1"}, true},
    };
    for (const Case& c : cases) {
        auto image = BinaryFromRows(c.rows);
        EXPECT_EQ(image->IsRowColumnConvex(), c.convex) << c.rows[0] << " / " << c.rows.size() << " rows";
        EXPECT_EQ(image->store->PinCount(), 0);
    }
}
