// Chamfer 5-7-11 distance transform: the kernel against shortest paths found by Dijkstra's search
// on the framed grid, the hand-worked cases, the plane kept on the binary image and its taking over
// into integral images.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/morphology/chamfer_distance.h"
#include "tests/support/binary_rows.h"
#include "tests/support/images.h"
#include "tests/support/pixel_stores.h"

using namespace OZOengine;
using ozotest::BinaryFromRows;

namespace {

struct Oracle {
    std::vector<int64_t> inner;  // height x width distances
    int64_t largest = 0;         // over the framed grid; -1 when some node is unreachable
};

// Shortest paths over the (height + 2) x (width + 2) framed grid with edge 5, diagonal 7 and
// knight 11; the sources are the background pixels and, when it is background, the frame.
Oracle DijkstraDistances(const std::vector<uint8_t>& bytes, int height, int width, bool frameBackground) {
    const int fh = height + 2, fw = width + 2;
    constexpr int64_t kInf = std::numeric_limits<int64_t>::max();
    std::vector<int64_t> dist(size_t(fh) * fw, kInf);
    using Item = std::pair<int64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) {
            const bool frame = y == 0 || x == 0 || y == fh - 1 || x == fw - 1;
            const bool background = frame ? frameBackground : bytes[size_t(y - 1) * width + (x - 1)] == 0;
            if (background) {
                dist[size_t(y) * fw + x] = 0;
                queue.push({0, y * fw + x});
            }
        }
    const int steps[16][3] = {{0, 1, 5},   {0, -1, 5},  {1, 0, 5},   {-1, 0, 5},  {1, 1, 7},   {1, -1, 7},
                              {-1, 1, 7},  {-1, -1, 7}, {1, 2, 11},  {1, -2, 11}, {-1, 2, 11}, {-1, -2, 11},
                              {2, 1, 11},  {2, -1, 11}, {-2, 1, 11}, {-2, -1, 11}};
    while (!queue.empty()) {
        const auto [d, at] = queue.top();
        queue.pop();
        if (d != dist[size_t(at)]) continue;
        const int y = at / fw, x = at % fw;
        for (const auto& s : steps) {
            const int ny = y + s[0], nx = x + s[1];
            if (ny < 0 || nx < 0 || ny >= fh || nx >= fw) continue;
            const int64_t nd = d + s[2];
            if (nd < dist[size_t(ny) * fw + nx]) {
                dist[size_t(ny) * fw + nx] = nd;
                queue.push({nd, ny * fw + nx});
            }
        }
    }
    Oracle oracle;
    for (int64_t d : dist) oracle.largest = std::max(oracle.largest, d);
    if (oracle.largest == kInf) oracle.largest = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) oracle.inner.push_back(dist[size_t(y + 1) * fw + x + 1]);
    return oracle;
}

std::vector<uint8_t> RandomBytes(int height, int width, double density, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::bernoulli_distribution pick(density);
    std::vector<uint8_t> bytes(size_t(height) * width);
    for (uint8_t& b : bytes) b = pick(random) ? 1 : 0;
    return bytes;
}

std::vector<int32_t> Distances(const std::vector<std::string>& rows, bool frameBackground, int64_t* largest = nullptr) {
    auto image = BinaryFromRows(rows);
    std::vector<int32_t> plane(size_t(image->PixelCount()));
    int64_t most = 0;
    EXPECT_EQ(ChamferDistanceKernel(image->store->buffer, image->height, image->width, plane.data(), frameBackground,
                                    &most),
              0);
    if (largest) *largest = most;
    return plane;
}

}  // namespace

TEST(ChamferDistanceKernel, EqualsShortestPathsOnRandomMasks) {
    const struct {
        int height, width;
    } sizes[] = {{1, 1}, {1, 9}, {9, 1}, {1, 40}, {40, 1}, {2, 2}, {7, 13}, {23, 17}, {31, 31}, {6, 66}};
    uint64_t seed = 1;
    for (const auto& size : sizes)
        for (double density : {0.0, 0.1, 0.5, 0.9, 0.99, 1.0})
            for (bool frameBackground : {true, false}) {
                const auto bytes = RandomBytes(size.height, size.width, density, seed++);
                const Oracle oracle = DijkstraDistances(bytes, size.height, size.width, frameBackground);
                if (oracle.largest < 0) continue;  // nothing bounds the distances: tested below
                std::vector<int32_t> plane(bytes.size());
                int64_t largest = -1;
                ASSERT_EQ(ChamferDistanceKernel(bytes.data(), size.height, size.width, plane.data(), frameBackground,
                                                &largest),
                          0);
                SCOPED_TRACE(testing::Message() << size.height << "x" << size.width << " density " << density
                                                << " frame background " << frameBackground);
                EXPECT_EQ(largest, oracle.largest);
                for (size_t i = 0; i < plane.size(); ++i) ASSERT_EQ(plane[i], oracle.inner[i]) << "pixel " << i;
            }
}

TEST(ChamferDistanceKernel, HandWorkedCases) {
    // Background stays 0; with the frame as background the edge pixels get 5, a pixel whose nearest
    // background is a diagonal step away 7, a knight's step away 11.
    EXPECT_EQ(Distances({"111", "111", "111"}, true), (std::vector<int32_t>{5, 5, 5, 5, 10, 5, 5, 5, 5}));
    EXPECT_EQ(Distances({"0111", "1111", "1111", "1111"}, false),
              (std::vector<int32_t>{0, 5, 10, 15, 5, 7, 11, 16, 10, 11, 14, 18, 15, 16, 18, 21}));
    // A one-pixel line gets 5 along its length in both modes.
    for (bool frameBackground : {true, false})
        EXPECT_EQ(Distances({"00000", "11111", "00000"}, frameBackground),
                  (std::vector<int32_t>{0, 0, 0, 0, 0, 5, 5, 5, 5, 5, 0, 0, 0, 0, 0}));
    // A foreground frame: the row along the edge grows away from the inner background only, and the
    // largest distance is the frame's own.
    int64_t largest = 0;
    EXPECT_EQ(Distances({"1111", "0000"}, false, &largest), (std::vector<int32_t>{5, 5, 5, 5, 0, 0, 0, 0}));
    EXPECT_EQ(largest, 11);  // a frame corner, a knight's step from the background
    // With no background at all nothing bounds the distances.
    Distances({"11", "11"}, false, &largest);
    EXPECT_GE(largest, kChamferUnbounded);
}

TEST(ComputeDistanceTransform, KeepsThePlaneAndAnswersTheLargest) {
    auto image = BinaryFromRows({"00000", "01110", "01110", "01110", "00000"});
    EXPECT_EQ(image->ComputeDistanceTransform(true), 10);
    ASSERT_NE(image->cache.distanceMap, nullptr);
    EXPECT_EQ(image->cache.distanceMap[12], 10);
    EXPECT_EQ(image->cache.distanceMap[6], 5);
    // All foreground, frame foreground: 0x7fffffff, and still a plane of unbounded distances.
    auto full = BinaryFromRows({"111", "111"});
    EXPECT_EQ(full->ComputeDistanceTransform(false), NOT_COUNTED);
    // New pixels drop the plane.
    image->PixelsChanged();
    EXPECT_EQ(image->cache.distanceMap, nullptr);
    // Other classes have no distance transform.
    std::unique_ptr<OZO_Image> grey(CreateImageOfType(4, 4, IMG_GREY8));
    EXPECT_EQ(grey->ComputeDistanceTransform(true), NOT_COUNTED);
}

TEST(ComputeDistanceTransform, LargestFromSixteenMillionAndOneIsNotShown) {
    // One row under a foreground frame with one background pixel j: the far frame corner lies a
    // knight's step and edge steps away, 5 (width - j) + 1.
    const int width = 3355445;
    auto image = std::make_unique<OZO_ImageB>(width, 1);
    std::fill(image->store->buffer, image->store->buffer + width, uint8_t(1));
    image->store->buffer[2] = 0;
    EXPECT_EQ(image->ComputeDistanceTransform(false), 16777216);
    image->store->buffer[2] = 1;
    image->store->buffer[1] = 0;
    image->PixelsChanged();
    EXPECT_EQ(image->ComputeDistanceTransform(false), NOT_COUNTED);  // 16,777,221
    EXPECT_NE(image->cache.distanceMap, nullptr);
}

TEST(ComputeDistanceTransform, FailureKeepsNoPlaneAndIsRemembered) {
    auto image = BinaryFromRows({"0110", "0110"});
    ASSERT_EQ(image->ComputeDistanceTransform(true), 5);
    ozotest::LoseThePixels(*image);
    EXPECT_EQ(image->ComputeDistanceTransform(true), NOT_COUNTED);
    EXPECT_EQ(image->cache.distanceMap, nullptr);
    EXPECT_EQ(image->cache.distanceStatus, ST_CACHE_RESTORE_FAILED);
    std::unique_ptr<OZO_Image> destination(CreateImageOfType(4, 2, IMG_GREY8));
    EXPECT_EQ(destination->TakeDistanceTransform(image.get()), ST_CACHE_RESTORE_FAILED);
}

TEST(TakeDistanceTransform, LowBitsOfEachDistanceByType) {
    // 1 x 120 with background at its start and a foreground frame: distances 0, 5, .. 595.
    std::string row(120, '1');
    auto source = BinaryFromRows({row});
    ASSERT_EQ(source->ComputeDistanceTransform(false), NOT_COUNTED);  // no background: unbounded
    source->store->buffer[0] = 0;
    source->PixelsChanged();
    ASSERT_EQ(source->ComputeDistanceTransform(false), 11 + 5 * 118);  // the far frame corner
    const int32_t* plane = source->cache.distanceMap;
    for (int code : {IMG_BINARY, IMG_GREY8, IMG_GREY16, IMG_UINT32}) {
        std::unique_ptr<OZO_Image> destination(CreateImageOfType(120, 1, code));
        ASSERT_EQ(destination->TakeDistanceTransform(source.get()), 0) << code;
        for (int x = 0; x < 120; ++x) {
            const uint32_t d = uint32_t(plane[x]);
            if (code == IMG_UINT32) {
                EXPECT_EQ(ozotest::ElementsOf<uint32_t>(*destination)[size_t(x)], d);
            } else if (code == IMG_GREY16) {
                EXPECT_EQ(ozotest::ElementsOf<uint16_t>(*destination)[size_t(x)], d & 0xffff);
            } else {
                EXPECT_EQ(ozotest::ElementsOf<uint8_t>(*destination)[size_t(x)], d & 0xff) << code << " x " << x;
            }
        }
    }
}

TEST(TakeDistanceTransform, Checks) {
    auto source = BinaryFromRows({"011", "011"});
    std::unique_ptr<OZO_Image> destination(CreateImageOfType(3, 2, IMG_GREY16));
    EXPECT_EQ(destination->TakeDistanceTransform(nullptr), ST_NO_SOURCE);
    EXPECT_EQ(destination->TakeDistanceTransform(source.get()), ST_NO_DISTANCE_TRANSFORM);
    ASSERT_EQ(source->ComputeDistanceTransform(true), 5);
    std::unique_ptr<OZO_Image> wide(CreateImageOfType(4, 2, IMG_GREY16)), high(CreateImageOfType(3, 3, IMG_GREY16));
    EXPECT_EQ(wide->TakeDistanceTransform(source.get()), ST_WIDTH_DIFFERS);
    EXPECT_EQ(high->TakeDistanceTransform(source.get()), ST_HEIGHT_DIFFERS);
    for (int code : {IMG_RGB24, IMG_FLOAT, IMG_DOUBLE, IMG_COMPLEX}) {
        std::unique_ptr<OZO_Image> other(CreateImageOfType(3, 2, code));
        EXPECT_EQ(other->TakeDistanceTransform(source.get()), ST_NOT_FOR_TYPE) << code;
    }
    EXPECT_EQ(destination->TakeDistanceTransform(source.get()), 0);
    EXPECT_EQ(ozotest::ElementsOf<uint16_t>(*destination), (std::vector<uint16_t>{0, 5, 5, 0, 5, 5}));
}
