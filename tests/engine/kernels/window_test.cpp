// Elliptic masks, offsets and edge masks against hand-counted windows.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/kernels/window.h"

using namespace OZOengine;

namespace {

// Builds a mask of 1 inside and 0 outside. The extra byte gives the engine a real buffer even when
// a side is 0, and is dropped before the return. The fill value 9 is neither 0 nor 1, so a cell
// that was not written can be noticed.
std::vector<uint8_t> Mask(int width, int height, int* status = nullptr) {
    std::vector<uint8_t> mask(size_t(width * height) + 1, 9);
    const int s = EllipticWindowMask(mask.data(), width, height, 1, 0);
    if (status) *status = s;
    mask.pop_back();
    return mask;
}

// Counts only cells equal to 1, so leftovers of the fill value 9 do not add to the number.
int Ones(const std::vector<uint8_t>& mask) {
    int n = 0;
    for (uint8_t v : mask) n += v == 1;
    return n;
}

TEST(EllipticWindowMask, CellCountsBySideParity) {
    struct Case {
        int width, height, cells;
    };
    // The full 4 x 4 window of 16 loses its corners and keeps 12. The 4 x 3 window keeps only its
    // middle row of 4, and the 3 x 4 window likewise only its middle column.
    const Case cases[] = {{3, 3, 5}, {5, 5, 13}, {7, 7, 29}, {2, 2, 4}, {4, 4, 12},
                          {6, 6, 24}, {1, 7, 7}, {7, 1, 7}, {4, 3, 4}, {3, 4, 4}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> mask = Mask(c.width, c.height);
        EXPECT_EQ(Ones(mask), c.cells) << c.width << "x" << c.height;
        // Catches a cell still holding the fill value 9.
        for (uint8_t v : mask) ASSERT_LE(v, 1);
    }
}

TEST(EllipticWindowMask, ShapesOfSmallWindows) {
    EXPECT_EQ(Mask(3, 3), (std::vector<uint8_t>{0, 1, 0, 1, 1, 1, 0, 1, 0}));
    EXPECT_EQ(Mask(5, 5), (std::vector<uint8_t>{0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(Mask(4, 4), (std::vector<uint8_t>{0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0}));
    EXPECT_EQ(Mask(4, 3), (std::vector<uint8_t>{0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}));
    // The inside and outside values are the caller's.
    std::vector<uint8_t> mask(9);
    // The value for cells inside comes before the value for cells outside, here 7 and 2.
    ASSERT_EQ(EllipticWindowMask(mask.data(), 3, 3, 7, 2), 0);
    EXPECT_EQ(mask, (std::vector<uint8_t>{2, 7, 2, 7, 7, 7, 2, 7, 2}));
}

TEST(EllipticWindowMask, ZeroSides) {
    int status = 0;
    Mask(0, 5, &status);
    EXPECT_EQ(status, ST_ELLIPSE_ZERO_X_AXIS);
    Mask(5, 0, &status);
    EXPECT_EQ(status, ST_ELLIPSE_ZERO_Y_AXIS);
    // With both sides 0 the width is reported, so it is checked before the height.
    Mask(0, 0, &status);
    EXPECT_EQ(status, ST_ELLIPSE_ZERO_X_AXIS);
}

// An even window has no middle cell. With side 4 the rows and columns run from -1 to 2 around the
// reference pixel, so at stride 100 the first offset is -100 - 1 = -101 and the last is 2 * 100 +
// 2 = 202.
TEST(WindowOffsets, EvenWindowsReachFurtherRightAndDown) {
    const std::vector<uint8_t> full4(16, 1);
    std::vector<int64_t> offsets(16);
    ASSERT_EQ(WindowOffsets(full4.data(), 4, 4, offsets.data(), 100), 16);
    EXPECT_EQ(offsets.front(), -101);
    EXPECT_EQ(offsets.back(), 202);
    EXPECT_EQ(offsets[4], -1);  // second row starts at column -1, row 0
    const std::vector<uint8_t> full3(9, 1);
    ASSERT_EQ(WindowOffsets(full3.data(), 3, 3, offsets.data(), 100), 9);
    EXPECT_EQ(offsets[0], -101);
    EXPECT_EQ(offsets[8], 101);
    const std::vector<uint8_t> plus = Mask(3, 3);
    ASSERT_EQ(WindowOffsets(plus.data(), 3, 3, offsets.data(), 10), 5);
    // Offsets come in row order and only for cells that are set: the cell above, the three of the
    // middle row and the one below, at stride 10.
    EXPECT_EQ(std::vector<int64_t>(offsets.begin(), offsets.begin() + 5), (std::vector<int64_t>{-10, -1, 0, 1, 10}));
    // A window without columns yields no offsets and a count of 0.
    EXPECT_EQ(WindowOffsets(plus.data(), 0, 3, offsets.data(), 10), 0);
}

// An edge mask keeps the cells at one border of the window. The left and top cells drop out when
// the window moves right or down, and the right and bottom cells are the ones that come in.
TEST(WindowEdgeMasks, KeepARunningSumEqualToTheDirectSum) {
    const std::vector<uint8_t> full(9, 1);
    std::vector<uint8_t> left(9), right(9), top(9), bottom(9);
    WindowEdgeMasks(full.data(), 3, 3, left.data(), right.data(), top.data(), bottom.data());
    EXPECT_EQ(left, (std::vector<uint8_t>{1, 0, 0, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(right, (std::vector<uint8_t>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(top, (std::vector<uint8_t>{1, 1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bottom, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1, 1, 1}));

    // A 5 x 5 ellipse moved along a row and down a column of a 12 x 12 buffer: the running sums
    // from the edge masks match the sums over the whole window.
    const int W = 12;
    std::vector<int> buffer(size_t(W * W));
    // Values from 0 to 100 that change from cell to cell, so adding or dropping a wrong cell is
    // likely to change the sum.
    for (int i = 0; i < W * W; ++i) buffer[size_t(i)] = (i * 37) % 101;
    const std::vector<uint8_t> mask = Mask(5, 5);
    std::vector<uint8_t> l(25), r(25), t(25), b(25);
    WindowEdgeMasks(mask.data(), 5, 5, l.data(), r.data(), t.data(), b.data());
    std::vector<int64_t> all(25), leaving(25), entering(25), up(25), down(25);
    const int na = WindowOffsets(mask.data(), 5, 5, all.data(), W);
    // The edge masks have the same 5 x 5 frame as the whole mask, so all the offset lists refer to
    // the same centre.
    const int nl = WindowOffsets(l.data(), 5, 5, leaving.data(), W);
    const int nr = WindowOffsets(r.data(), 5, 5, entering.data(), W);
    const int nt = WindowOffsets(t.data(), 5, 5, up.data(), W);
    const int nb = WindowOffsets(b.data(), 5, 5, down.data(), W);
    // The reference value: adds up the whole window afresh at the given centre.
    auto direct = [&](int64_t centre) {
        int s = 0;
        for (int k = 0; k < na; ++k) s += buffer[size_t(centre + all[size_t(k)])];
        return s;
    };
    // Row 2, column 2 is the first centre whose window fits, as the ellipse reaches two cells each
    // way. Seven steps bring it to column 9, where the window touches the last column, 11.
    int64_t centre = 2 * W + 2;
    int sum = direct(centre);
    for (int step = 0; step < 7; ++step) {
        // The leaving cells are taken off before the centre moves, because their offsets count
        // from the old centre; the entering cells are added afterwards, from the new one.
        for (int k = 0; k < nl; ++k) sum -= buffer[size_t(centre + leaving[size_t(k)])];
        ++centre;
        for (int k = 0; k < nr; ++k) sum += buffer[size_t(centre + entering[size_t(k)])];
        ASSERT_EQ(sum, direct(centre)) << "column step " << step;
    }
    // The sum is carried over from the row steps and not started again, so the downward moves
    // begin at row 2, column 9 and end at row 9.
    for (int step = 0; step < 7; ++step) {
        for (int k = 0; k < nt; ++k) sum -= buffer[size_t(centre + up[size_t(k)])];
        centre += W;
        for (int k = 0; k < nb; ++k) sum += buffer[size_t(centre + down[size_t(k)])];
        ASSERT_EQ(sum, direct(centre)) << "row step " << step;
    }
}

}  // namespace
