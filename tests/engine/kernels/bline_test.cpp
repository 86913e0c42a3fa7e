// The digital line: worked examples and, in every octant, endpoints, count, 8-connected steps and
// every point within half a pixel of the true line along the minor axis.
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/kernels/bline.h"

using namespace OZOengine;

namespace {

std::vector<std::pair<int, int>> Points(const OZO_BLine& line) {
    std::vector<int32_t> x(size_t(line.count)), y(size_t(line.count));
    line.CopyX(x.data());
    line.CopyY(y.data());
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < line.count; ++i) points.emplace_back(x[size_t(i)], y[size_t(i)]);
    return points;
}

TEST(OZO_BLine, WorkedExamples) {
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Points(OZO_BLine({0, 0}, {5, 2})), (P{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}));
    EXPECT_EQ(Points(OZO_BLine({0, 0}, {3, 3})), (P{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(Points(OZO_BLine({0, 0}, {0, -3})), (P{{0, 0}, {0, -1}, {0, -2}, {0, -3}}));
    const OZO_BLine none({2, 2}, {2, 2});
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.x, nullptr);
}

TEST(OZO_BLine, EveryOctantStaysWithinHalfAPixel) {
    for (int dx = -9; dx <= 9; ++dx)
        for (int dy = -9; dy <= 9; ++dy) {
            if (dx == 0 && dy == 0) continue;
            const int x0 = 3, y0 = -4, x1 = x0 + dx, y1 = y0 + dy;
            const OZO_BLine line({x0, y0}, {x1, y1});
            const auto points = Points(line);
            ASSERT_EQ(line.count, std::max(std::abs(dx), std::abs(dy)) + 1) << dx << "," << dy;
            EXPECT_EQ(points.front(), std::make_pair(x0, y0));
            EXPECT_EQ(points.back(), std::make_pair(x1, y1));
            const bool steep = std::abs(dy) > std::abs(dx);
            for (size_t i = 0; i < points.size(); ++i) {
                const auto [px, py] = points[i];
                if (i > 0) {
                    // One step along the major axis each time, at most one along the minor axis.
                    const int sx = std::abs(px - points[i - 1].first), sy = std::abs(py - points[i - 1].second);
                    ASSERT_EQ(steep ? sy : sx, 1);
                    ASSERT_LE(steep ? sx : sy, 1);
                }
                // The true line's minor coordinate at this major coordinate.
                const double exact = steep ? x0 + double(dx) * (py - y0) / dy : y0 + double(dy) * (px - x0) / dx;
                EXPECT_LE(std::fabs((steep ? px : py) - exact), 0.5 + 1e-12) << dx << "," << dy << " point " << i;
            }
        }
}

}  // namespace
