// The bands a repaint looks up: every item whose rectangle meets the area is among those given,
// once and in the order the items were filed, whatever the signs and sizes of the rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "workbench/band_index.h"

namespace {

TEST(BandIndex, GivesEveryItemMeetingTheAreaOnceAndInOrder) {
    // Cells of a grid, tall links across it, items above and left of the origin, an empty one.
    std::vector<QRect> items;
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 20; ++c) items.emplace_back(60 + 180 * c, 45 + 135 * r, 120, 90);
    items.emplace_back(180, 90, 5000, 3);        // a long link along a row
    items.emplace_back(178, 88, 4, 4000);        // a link down from the top to the bottom rows
    items.emplace_back(-700, -900, 300, 300);    // before the origin
    items.emplace_back(-10, -10, 20, 20);        // across both axes
    items.emplace_back(400, 400, 0, 0);          // nothing to draw
    OZO_BandIndex index(256);
    for (size_t i = 0; i < items.size(); ++i) index.Add(i, items[i]);

    std::mt19937 generator(7);
    std::uniform_int_distribution<int> x(-1200, 4000), y(-1200, 4500), side(1, 900);
    std::vector<QRect> areas = {QRect(0, 0, 400, 300), QRect(-800, -1000, 200, 200), QRect(-5, -5, 10, 10),
                                QRect(2000, 3000, 1, 1), QRect(0, 3900, 1000, 400)};
    for (int i = 0; i < 200; ++i) areas.emplace_back(x(generator), y(generator), side(generator), side(generator));
    for (const QRect& area : areas) {
        SCOPED_TRACE(testing::Message() << area.x() << "," << area.y() << " " << area.width() << "x" << area.height());
        std::vector<size_t> near;
        ASSERT_TRUE(index.Query(area, near));
        EXPECT_TRUE(std::is_sorted(near.begin(), near.end()));
        EXPECT_EQ(std::adjacent_find(near.begin(), near.end()), near.end());
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].intersects(area)) continue;
            EXPECT_TRUE(std::binary_search(near.begin(), near.end(), i)) << "item " << i;
        }
        // Only the bands near the area: a viewport's worth, not the whole plane.
        EXPECT_LT(near.size(), items.size() / 2);
    }
}

TEST(BandIndex, AnAreaWiderThanTheFiledBandsIsLeftToAWalkAndClearingForgetsEverything) {
    OZO_BandIndex index(100);
    index.Add(0, QRect(0, 0, 10, 10));
    index.Add(1, QRect(0, 150, 10, 10));
    std::vector<size_t> near = {42};
    EXPECT_FALSE(index.Query(QRect(0, 0, 10, 1000), near));
    EXPECT_TRUE(index.Query(QRect(0, 0, 10, 10), near));
    EXPECT_EQ(near, std::vector<size_t>{0});
    EXPECT_TRUE(index.Query(QRect(), near));
    EXPECT_TRUE(near.empty());
    index.Clear();
    EXPECT_FALSE(index.Query(QRect(0, 0, 10, 10), near));
}

}  // namespace
