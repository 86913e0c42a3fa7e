// Bayer demosaicking against a per-pixel reference written from the kernel table with mirrored
// indices, the white level, and the checks.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/demosaic_slots.h"
#include "engine/image_factory.h"
#include "engine/images.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;
using ozotest::NewImage;

namespace {

// Recomputes demosaicked images one pixel at a time and requires the engine's planes to match them
// exactly. Each kernel is a list of taps, an offset and a weight, which Apply sums over the mosaic
// with indices reflected at the borders. Reference chooses a kernel for each colour from the
// parity of row and column, and Demosaiced collects the engine's red, green and blue results in
// the same plane order. The remaining tests cover the white level that caps the results, constant
// images and refused sources.
struct Tap {
    int dy, dx, w;
};
// The weights add up to the divisor used with the kernel, 8 here and 16 for the other three, so a
// constant area keeps its value. Changing a weight without keeping that sum would break the flat
// mosaic test.
const std::vector<Tap> kCross = {{0, 0, 4}, {0, 1, 2}, {0, -1, 2}, {1, 0, 2}, {-1, 0, 2}, {0, 2, -1}, {0, -2, -1}, {2, 0, -1}, {-2, 0, -1}};
const std::vector<Tap> kDiagonal = {{0, 0, 12}, {1, 1, 4}, {1, -1, 4}, {-1, 1, 4}, {-1, -1, 4}, {0, 2, -3}, {0, -2, -3}, {2, 0, -3}, {-2, 0, -3}};
const std::vector<Tap> kHorizontal = {{0, 0, 10}, {0, 1, 8}, {0, -1, 8}, {0, 2, -2}, {0, -2, -2}, {1, 1, -2},
                                      {1, -1, -2}, {-1, 1, -2}, {-1, -1, -2}, {2, 0, 1}, {-2, 0, 1}};
// The horizontal kernel with rows and columns exchanged.
const std::vector<Tap> kVertical = {{0, 0, 10}, {1, 0, 8}, {-1, 0, 8}, {2, 0, -2}, {-2, 0, -2}, {1, 1, -2},
                                    {1, -1, -2}, {-1, 1, -2}, {-1, -1, -2}, {0, 2, 1}, {0, -2, 1}};

// Reflection about the first and last index without repeating them.
int Mirror(int i, int n) { return i < 0 ? -i : i >= n ? 2 * (n - 1) - i : i; }

int Apply(const std::vector<uint16_t>& m, int w, int h, int x, int y, const std::vector<Tap>& taps, int divisor,
          int white) {
    int sum = 0;
    // Offsets reach two pixels, so both sizes must be at least 3: index -2 reflects to 2, which a
    // size of 2 does not have.
    for (const Tap& t : taps) sum += t.w * m[size_t(Mirror(y + t.dy, h) * w + Mirror(x + t.dx, w))];
    // The division truncates and comes before the clamp, as an exact comparison depends on both
    // steps. Negative weights can push the sum below 0 or above white.
    int v = sum / divisor;
    return v < 0 ? 0 : v > white ? white : v;
}

// The three planes by the site table.
std::vector<std::vector<uint16_t>> Reference(const std::vector<uint16_t>& m, int w, int h, int white) {
    std::vector<std::vector<uint16_t>> planes(3, std::vector<uint16_t>(size_t(w * h)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int own = m[size_t(y * w + x)];
            int r, g, b;
            auto k = [&](const std::vector<Tap>& taps, int d) { return Apply(m, w, h, x, y, taps, d, white); };
            // Even rows alternate green and red, odd rows blue and green. At this green site the
            // red neighbours lie left and right and the blue ones above and below, hence the
            // horizontal kernel for red and the vertical one for blue; on odd rows the two swap.
            if (y % 2 == 0 && x % 2 == 0) r = k(kHorizontal, 16), g = own, b = k(kVertical, 16);
            else if (y % 2 == 0) r = own, g = k(kCross, 8), b = k(kDiagonal, 16);
            else if (x % 2 == 0) r = k(kDiagonal, 16), g = k(kCross, 8), b = own;
            else r = k(kVertical, 16), g = own, b = k(kHorizontal, 16);
            planes[0][size_t(y * w + x)] = uint16_t(r);
            planes[1][size_t(y * w + x)] = uint16_t(g);
            planes[2][size_t(y * w + x)] = uint16_t(b);
        }
    return planes;
}

std::vector<std::vector<uint16_t>> Demosaiced(const OZO_Image& mosaic) {
    std::vector<std::vector<uint16_t>> planes;
    // One image takes all three results in turn, so each is copied out before the next call
    // overwrites it.
    auto out = NewImage(mosaic.width, mosaic.height, IMG_GREY16);
    EXPECT_EQ(out->DemosaicRed(&mosaic), 0);
    planes.push_back(ElementsOf<uint16_t>(*out));
    EXPECT_EQ(out->DemosaicGreen(&mosaic), 0);
    planes.push_back(ElementsOf<uint16_t>(*out));
    EXPECT_EQ(out->DemosaicBlue(&mosaic), 0);
    planes.push_back(ElementsOf<uint16_t>(*out));
    return planes;
}

TEST(Demosaic, EveryPixelMatchesTheKernelTable) {
    std::mt19937 random(11);
    struct Size {
        int w, h;
    };
    // Rows narrower and wider than the vectors the kernels run on.
    for (Size s : {Size{3, 3}, Size{4, 5}, Size{17, 12}, Size{7, 300}, Size{133, 9}, Size{64, 6}}) {
        std::vector<uint16_t> m(size_t(s.w * s.h));
        // The remainder keeps the values at 4000 or below, so the element set next is certain to
        // be the maximum.
        for (uint16_t& v : m) v = uint16_t(random() % 4001);
        m[0] = 4000;  // the maximum: white level 4095
        auto mosaic = MakeImage<uint16_t>(IMG_GREY16, s.w, s.h, m);
        EXPECT_EQ(DemosaicWhiteLevel(*mosaic), 4095);
        EXPECT_EQ(Demosaiced(*mosaic), Reference(m, s.w, s.h, 4095)) << s.w << "x" << s.h;
    }
}

TEST(Demosaic, WhiteLevel) {
    struct Case {
        uint16_t max;
        int white;
    };
    // 4000 and 383 go up to 4095 and 511, each a power of two less one, while 700 and 256 stay as
    // they are and an all-zero mosaic gives 255. No expected level lies below its maximum.
    for (Case c : {Case{4000, 4095}, Case{700, 700}, Case{0, 255}, Case{1, 1}, Case{65535, 65535}, Case{255, 255},
                   Case{256, 256}, Case{383, 511}}) {
        auto mosaic = MakeImage<uint16_t>(IMG_GREY16, 3, 3, {0, 0, 0, 0, c.max, 0, 0, 0, 0});
        EXPECT_EQ(DemosaicWhiteLevel(*mosaic), c.white) << c.max;
    }
    // Values above 700 are cut to 700.
    std::vector<uint16_t> m(36, 0);
    m[7] = 700;  // (1, 1), a green site of an odd row
    m[1 * 6 + 2] = 700;
    m[1 * 6 + 4] = 700;
    auto mosaic = MakeImage<uint16_t>(IMG_GREY16, 6, 6, m);
    const auto planes = Demosaiced(*mosaic);
    // The cap is reached at column 1, row 1: blue sums to 7000 + 5600 - 1400 + 700 = 11900 with
    // the reflected taps, and 11900 / 16 = 743 is cut to 700.
    EXPECT_EQ(planes, Reference(m, 6, 6, 700));
    for (const auto& p : planes)
        for (uint16_t v : p) ASSERT_LE(v, 700);
}

TEST(Demosaic, FlatAndEmptyMosaics) {
    auto flat = MakeImage<uint16_t>(IMG_GREY16, 5, 4, std::vector<uint16_t>(20, 1000));
    // Reflection matters here too: with zeros outside the image the border pixels would drift away
    // from 1000.
    for (const auto& p : Demosaiced(*flat)) EXPECT_EQ(p, std::vector<uint16_t>(20, 1000));
    auto empty = MakeImage<uint16_t>(IMG_GREY16, 4, 4, std::vector<uint16_t>(16, 0));
    for (const auto& p : Demosaiced(*empty)) EXPECT_EQ(p, std::vector<uint16_t>(16, 0));
}

TEST(Demosaic, TheSourceIsCheckedBeforeAnythingIsRead) {
    auto destination = NewImage(4, 4, IMG_GREY16);
    const std::vector<uint16_t> before = ElementsOf<uint16_t>(*destination);
    struct Case {
        int w, h, type, status;
    };
    const Case cases[] = {
        {4, 4, IMG_GREY8, ST_CONVERT_NEEDS_16BIT},
        {4, 4, IMG_FLOAT, ST_CONVERT_NEEDS_16BIT},
        {5, 4, IMG_GREY16, ST_WIDTH_DIFFERS},
        {4, 3, IMG_GREY16, ST_HEIGHT_DIFFERS},
    };
    for (const Case& c : cases) {
        auto mosaic = NewImage(c.w, c.h, c.type);
        EXPECT_EQ(destination->DemosaicGreen(mosaic.get()), c.status);
    }
    EXPECT_EQ(destination->DemosaicRed(nullptr), ST_NO_SOURCE);
    EXPECT_EQ(ElementsOf<uint16_t>(*destination), before);
    // Fewer than 3 pixels in either direction leaves no room to reflect an offset of two, so the
    // call is refused although types and sizes match.
    for (auto [w, h] : {std::pair{2, 5}, std::pair{5, 2}, std::pair{1, 1}}) {
        auto small = MakeImage<uint16_t>(IMG_GREY16, w, h, std::vector<uint16_t>(size_t(w * h), 9));
        auto out = NewImage(w, h, IMG_GREY16);
        EXPECT_EQ(out->DemosaicBlue(small.get()), ST_MIRROR_BORDER_TOO_WIDE) << w << "x" << h;
    }
    auto grey8 = NewImage(4, 4, IMG_GREY8);
    auto mosaic = NewImage(4, 4, IMG_GREY16);
    // The mosaic is valid, so the refusal comes from the 8-bit destination.
    EXPECT_EQ(grey8->DemosaicRed(mosaic.get()), ST_NOT_FOR_TYPE);
}

}  // namespace
