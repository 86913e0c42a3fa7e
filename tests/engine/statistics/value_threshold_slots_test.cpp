// Thresholds above, at and around values, and at the levels of another image, through the binary
// destination's slots on every source type.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;

namespace {

using Marks = std::vector<uint8_t>;

// Prefills with 7, which is neither of the marks 0 and 1. A pixel that a threshold skips therefore
// shows up in the comparison, and a refused call can be seen to have left the destination alone.
std::unique_ptr<OZO_Image> Binary(int w, int h) {
    std::unique_ptr<OZO_Image> b(CreateImageOfType(w, h, IMG_BINARY));
    uint8_t* p = b->store->Pin();
    std::memset(p, 7, size_t(b->PixelCount()));
    b->store->Unpin();
    return b;
}

// Pixels are given plane after plane, so the width is the element count divided by the planes: 12
// bytes with 3 planes make 4 RGB pixels in one row. The size must be a multiple of planes, or the
// division drops the remainder.
template <class T>
Marks Above(int type, const std::vector<T>& pixels, const PixelValue& v, int planes = 1) {
    const int w = int(pixels.size()) / planes;
    auto source = MakeImage<T>(type, w, 1, pixels);
    auto destination = Binary(w, 1);
    EXPECT_EQ(destination->ThresholdAboveValue(source.get(), v), 0);
    return ElementsOf<uint8_t>(*destination);
}

// The counterpart of Above for equality, with the same plane-after-plane layout and one-row
// images.
template <class T>
Marks Equal(int type, const std::vector<T>& pixels, const PixelValue& v, int planes = 1) {
    const int w = int(pixels.size()) / planes;
    auto source = MakeImage<T>(type, w, 1, pixels);
    auto destination = Binary(w, 1);
    EXPECT_EQ(destination->ThresholdAtValue(source.get(), v), 0);
    return ElementsOf<uint8_t>(*destination);
}

TEST(ValueThresholdTest, AboveAValue) {
    const std::vector<uint8_t> bytes = {0, 4, 5, 6, 44, 45, 255};
    struct Case {
        const char* name;
        PixelValue value;
        Marks expected;
    };
    // Each row puts pixels next to the effective threshold. For 300, 300 - 256 = 44, so 44 stays 0
    // and 45 is marked. The colour becomes (30 + 60 + 90) / 3 = 60, which leaves 255 as the one
    // byte above it.
    const Case cases[] = {
        {"-5 is its modulus 5", PixelValue::Real(-5), {0, 0, 0, 1, 1, 1, 1}},
        {"300 acts as 44", PixelValue::Real(300), {0, 0, 0, 0, 0, 1, 1}},
        {"256 acts as 0", PixelValue::Real(256), {0, 1, 1, 1, 1, 1, 1}},
        {"an equal pixel is not above", PixelValue::Real(45), {0, 0, 0, 0, 0, 0, 1}},
        {"colour (30, 60, 90) as grey 60", PixelValue::Rgb(30, 60, 90), {0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(Above<uint8_t>(IMG_GREY8, bytes, c.value), c.expected) << c.name;

    const std::vector<uint16_t> words = {4, 5, 6, 65535};
    EXPECT_EQ(Above<uint16_t>(IMG_GREY16, words, PixelValue::Real(-5)), (Marks{0, 0, 1, 1}));
    // 65541 wraps modulo 65536 to 5, so the marks equal those for -5, whose modulus is also 5.
    EXPECT_EQ(Above<uint16_t>(IMG_GREY16, words, PixelValue::Real(65536 + 5)), (Marks{0, 0, 1, 1}));
    const float nanF = std::numeric_limits<float>::quiet_NaN();
    // A NaN pixel gets 0, because every ordered comparison with NaN is false.
    EXPECT_EQ(Above<float>(IMG_FLOAT, {4.5f, 5.0f, 5.5f, nanF}, PixelValue::Real(-5)), (Marks{0, 0, 1, 0}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Above<double>(IMG_DOUBLE, {4.5, 5.0, 5.25, nan}, PixelValue::Real(-5)), (Marks{0, 0, 1, 0}));
    // Colour: each channel over its own threshold; 300 clamps to 255 and selects nothing.
    const std::vector<uint8_t> rgb = {31, 31, 29, 255, 61, 60, 61, 255, 91, 91, 91, 255};
    // The pixels are (31, 61, 91), (31, 60, 91), (29, 61, 91) and white. The second fails on
    // green, where 60 is not above 60, and the third on red, so one failing channel is enough to
    // reject a pixel.
    EXPECT_EQ(Above<uint8_t>(IMG_RGB24, rgb, PixelValue::Rgb(30, 60, 90), 3), (Marks{1, 0, 0, 1}));
    // This differs from the grey case, where 300 wraps to 44: clamped to 255, it cannot be
    // exceeded by any byte.
    EXPECT_EQ(Above<uint8_t>(IMG_RGB24, rgb, PixelValue::Real(300), 3), (Marks{0, 0, 0, 0}));
    // Complex: -5 is the real threshold itself, and the imaginary part must be above 0.
    const std::vector<double> z = {-4, -4, -6, 2, 1, 0, 1, 5};
    // The pixels are (-4, 1), (-4, 0), (-6, 1) and (2, 5). The second fails because its imaginary
    // part is not above 0, the third because -6 is below -5.
    EXPECT_EQ(Above<double>(IMG_COMPLEX, z, PixelValue::Real(-5), 2), (Marks{1, 0, 0, 1}));
    // With an imaginary threshold of 2 the first pixel drops out too, since its imaginary part is
    // 1; only (2, 5) passes both parts.
    EXPECT_EQ(Above<double>(IMG_COMPLEX, z, PixelValue::Complex(-5, 2), 2), (Marks{0, 0, 0, 1}));
}

// Equality converts the value to the pixel type, so negative numbers wrap here instead of losing
// their sign as they do in AboveAValue.
TEST(ValueThresholdTest, EqualToAValue) {
    const std::vector<uint8_t> bytes = {0, 2, 3, 255};
    // 256 wraps to 0, -1 wraps to 255, and 2.9 is truncated to 2 rather than rounded to 3.
    EXPECT_EQ(Equal<uint8_t>(IMG_GREY8, bytes, PixelValue::Real(256)), (Marks{1, 0, 0, 0}));
    EXPECT_EQ(Equal<uint8_t>(IMG_GREY8, bytes, PixelValue::Real(-1)), (Marks{0, 0, 0, 1}));
    EXPECT_EQ(Equal<uint8_t>(IMG_GREY8, bytes, PixelValue::Real(2.9)), (Marks{0, 1, 0, 0}));
    const std::vector<uint32_t> wide = {0, 4294967295u, 7};
    // At 32 bits -1 wraps to 4294967295, the largest pixel value.
    EXPECT_EQ(Equal<uint32_t>(IMG_UINT32, wide, PixelValue::Real(-1)), (Marks{0, 1, 0}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN equals nothing, itself included, so that pixel stays 0.
    EXPECT_EQ(Equal<double>(IMG_DOUBLE, {2.5, nan, 2.0}, PixelValue::Real(2.5)), (Marks{1, 0, 0}));
    // Complex (2, 0), (2, 1), (3, 0): a kind-3 (2, 0) and a real 2 select the same pixel.
    const std::vector<double> z = {2, 2, 3, 0, 1, 0};
    EXPECT_EQ(Equal<double>(IMG_COMPLEX, z, PixelValue::Complex(2, 0), 2), (Marks{1, 0, 0}));
    EXPECT_EQ(Equal<double>(IMG_COMPLEX, z, PixelValue::Real(2), 2), (Marks{1, 0, 0}));
    // Colour: a colour value channel by channel, a grey value on all three.
    const std::vector<uint8_t> rgb = {10, 7, 20, 7, 30, 7};
    // By planes the two pixels are (10, 20, 30) and (7, 7, 7). The grey value 7.5 is truncated to
    // 7 and must then match in all three channels.
    EXPECT_EQ(Equal<uint8_t>(IMG_RGB24, rgb, PixelValue::Rgb(10, 20, 30), 3), (Marks{1, 0}));
    EXPECT_EQ(Equal<uint8_t>(IMG_RGB24, rgb, PixelValue::Real(7.5), 3), (Marks{0, 1}));
}

// A pixel is marked when its value occurs anywhere in the second image. That image serves as a set
// of levels: its size may differ from the source's, and the order of its pixels does not matter.
TEST(ValueThresholdTest, LevelsOfAnotherImage) {
    auto a = MakeImage<uint8_t>(IMG_GREY8, 4, 1, {1, 2, 3, 4});
    auto b = MakeImage<uint8_t>(IMG_GREY8, 2, 1, {4, 2});
    auto none = MakeImage<uint8_t>(IMG_GREY8, 2, 1, {9, 0});
    auto destination = Binary(4, 1);
    EXPECT_EQ(destination->ThresholdAtLevelsOfImage(a.get(), b.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), (Marks{0, 1, 0, 1}));
    // No level is shared, so this call must also clear the marks left by the previous one.
    EXPECT_EQ(destination->ThresholdAtLevelsOfImage(a.get(), none.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), (Marks{0, 0, 0, 0}));

    auto words = MakeImage<uint16_t>(IMG_GREY16, 4, 1, {100, 300, 5000, 300});
    auto wordsB = MakeImage<uint16_t>(IMG_GREY16, 3, 1, {300, 5000, 7000});
    // 300 and 5000 occur in both images. The level 7000 has no pixel in the source and has no
    // effect.
    EXPECT_EQ(destination->ThresholdAtLevelsOfImage(words.get(), wordsB.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), (Marks{0, 1, 1, 1}));

    // 32-bit against float: only the bit counts are compared; values match exactly.
    auto wide = MakeImage<uint32_t>(IMG_UINT32, 4, 1, {3, 16777217u, 16777216u, 8});
    auto floats = MakeImage<float>(IMG_FLOAT, 2, 1, {3.0f, 16777216.0f});
    // 16777217 is 2^24 + 1, which a float cannot hold. Comparing in float would round it to
    // 16777216 and mark it wrongly, hence the 0 at the second pixel.
    EXPECT_EQ(destination->ThresholdAtLevelsOfImage(wide.get(), floats.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), (Marks{1, 0, 1, 0}));

    // By planes the pixels are (1, 1, 1), (2, 2, 2), (1, 1, 2) and (9, 9, 9). The third agrees
    // with the level (1, 1, 1) in two channels and still gets 0, so a colour counts as one level.
    auto rgb = MakeImage<uint8_t>(IMG_RGB24, 4, 1, {1, 2, 1, 9, 1, 2, 1, 9, 1, 2, 2, 9});
    auto rgbB = MakeImage<uint8_t>(IMG_RGB24, 1, 1, {1, 1, 1});
    EXPECT_EQ(destination->ThresholdAtLevelsOfImage(rgb.get(), rgbB.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), (Marks{1, 0, 0, 0}));

    // The pixels are (1, 1), (1, 2), (2, 1) and (0, 0), and the level is (1, 2). Both parts must
    // match in their own places, so the swapped pair (2, 1) is not selected.
    auto z = MakeImage<double>(IMG_COMPLEX, 4, 1, {1, 1, 2, 0, 1, 2, 1, 0});
    auto zB = MakeImage<double>(IMG_COMPLEX, 1, 1, {1, 2});
    EXPECT_EQ(destination->ThresholdAtLevelsOfImage(z.get(), zB.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), (Marks{0, 1, 0, 0}));
}

// The band is centred on the foreground's mean and reaches k deviations to each side. The
// foreground image supplies only statistics, so its size is free, while the source must match the
// destination.
TEST(ValueThresholdTest, BandsAroundTheForegroundStatistics) {
    auto destination = Binary(4, 1);
    // Foreground mean 200, deviation 50, k = 2: band 100, so 100 to 255 (the top clamped).
    auto fg = MakeImage<uint8_t>(IMG_GREY8, 2, 1, {150, 250});
    auto bytes = MakeImage<uint8_t>(IMG_GREY8, 4, 1, {99, 100, 255, 200});
    // The deviation divides by the number of pixels: sqrt((50² + 50²) / 2) = 50. Dividing by one
    // less would give about 70.7 and a lower edge near 59, and the pixel 99 would then be marked.
    // Both edges belong to the band.
    EXPECT_EQ(destination->ThresholdByMeanStdDev(bytes.get(), fg.get(), PixelValue::Real(2)), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), (Marks{0, 1, 1, 1}));
    // k = 0 selects the truncated mean: (3 + 4) / 2 = 3.5 -> 3.
    auto small = MakeImage<uint8_t>(IMG_GREY8, 2, 1, {3, 4});
    auto threes = MakeImage<uint8_t>(IMG_GREY8, 4, 1, {3, 4, 3, 2});
    EXPECT_EQ(destination->ThresholdByMeanStdDev(threes.get(), small.get(), PixelValue::Real(0)), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), (Marks{1, 0, 1, 0}));
    // 32-bit: centre 4294967290 and band 100 give 4294967190 to 4294967295.
    auto wide = MakeImage<uint32_t>(IMG_UINT32, 4, 1, {4294967189u, 4294967190u, 4294967295u, 7});
    Marks marks(4, 7);
    // MarkBand is called on the source itself and writes one mark per pixel into the caller's
    // buffer. The upper edge 4294967390 does not fit 32 bits and is clamped; wrapped, it would
    // fall to 94, below the lower edge.
    EXPECT_EQ(wide->MarkBand(PixelValue::Real(4294967290.0), PixelValue::Real(100), marks.data()), 0);
    EXPECT_EQ(marks, (Marks{0, 1, 1, 0}));
    // Complex with k = 0: a zero band part is an exact match, so the mean pair itself is selected.
    auto fgZ = MakeImage<double>(IMG_COMPLEX, 2, 1, {1, 1, 2, 2});
    auto z = MakeImage<double>(IMG_COMPLEX, 4, 1, {1, 1, 0, 1, 2, 3, 2, 2});
    // Both foreground pixels are (1, 2), so that is the mean. Of the pixels (1, 2), (1, 3), (0, 2)
    // and (1, 2), the middle two miss it in one part each.
    EXPECT_EQ(destination->ThresholdByMeanStdDev(z.get(), fgZ.get(), PixelValue::Real(0)), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), (Marks{1, 0, 0, 1}));
    // Colour: blue deviation 0 makes blue exact; red and green enter the ellipsoid.
    auto fgRgb = MakeImage<uint8_t>(IMG_RGB24, 2, 1, {90, 110, 40, 60, 7, 7});
    auto rgb = MakeImage<uint8_t>(IMG_RGB24, 4, 1, {100, 100, 115, 100, 50, 50, 50, 58, 7, 8, 7, 7});
    // The means are (100, 50, 7) and the deviations (10, 10, 0). The second pixel fails on blue 8.
    // The third lies 15 off in red, (15 / 10)² = 2.25, outside the ellipsoid; the fourth lies 8
    // off in green, 0.64, inside it.
    EXPECT_EQ(destination->ThresholdByMeanStdDev(rgb.get(), fgRgb.get(), PixelValue::Real(1)), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), (Marks{1, 0, 0, 1}));
}

// The three ratios are red to green, green to blue and blue to red, so the band depends on the
// proportions of a colour and not on its brightness.
TEST(ValueThresholdTest, RelativeBand) {
    auto destination = Binary(3, 1);
    // Foreground of one colour (20, 10, 40): ratios 2, 0.25, 2 with deviations 0: all exact.
    auto fg = MakeImage<uint8_t>(IMG_RGB24, 1, 1, {20, 10, 40});
    auto rgb = MakeImage<uint8_t>(IMG_RGB24, 3, 1, {40, 20, 80, 20, 10, 40, 80, 5, 161});
    // (40, 20, 80) is the foreground doubled and keeps its ratios. (20, 10, 5) has green to blue 2
    // instead of 0.25. (80, 40, 161) misses by one step of blue, 161 / 80 = 2.0125, which the zero
    // deviations do not allow whatever k is.
    EXPECT_EQ(destination->ThresholdByRelMeanStdDev(rgb.get(), fg.get(), PixelValue::Real(3)), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), (Marks{1, 0, 0}));
    // A zero divisor: 1000 under a non-zero dividend, 0 under a zero one, so black has ratios 0.
    auto pixels = MakeImage<uint8_t>(IMG_RGB24, 3, 1, {0, 10, 10, 0, 0, 0, 0, 1, 2});
    Marks marks(3, 7);
    // The pixels are (0, 0, 0), (10, 0, 1) and (10, 0, 2). Only black has all three ratios 0; the
    // other two have 1000 for red over a green of 0.
    EXPECT_EQ(pixels->MarkRelativeBand(PixelValue::Triple(0, 0, 0), PixelValue::Triple(0, 0, 0), marks.data()), 0);
    EXPECT_EQ(marks, (Marks{1, 0, 0}));
    // (10, 0, 1) has the ratios 1000, 0 and 1 / 10 and matches exactly. (10, 0, 2) differs only in
    // the last one, 0.2.
    EXPECT_EQ(pixels->MarkRelativeBand(PixelValue::Triple(1000, 0, 0.1), PixelValue::Triple(0, 0, 0), marks.data()), 0);
    EXPECT_EQ(marks, (Marks{0, 1, 0}));
    // An 8-bit source answers 7 and leaves the destination.
    auto bytes = MakeImage<uint8_t>(IMG_GREY8, 3, 1, {1, 2, 3});
    auto fgBytes = MakeImage<uint8_t>(IMG_GREY8, 3, 1, {1, 2, 3});
    // The marks expected afterwards are those of the first RGB call in this test, since the
    // MarkRelativeBand calls wrote to their own buffer.
    EXPECT_EQ(destination->ThresholdByRelMeanStdDev(bytes.get(), fgBytes.get(), PixelValue::Real(1)), 7);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), (Marks{1, 0, 0}));
}

// All thresholds share the source checks: missing gives 700, another width 702, another height
// 712. Each bad source breaks one rule only, so the code names the check that answered.
TEST(ValueThresholdTest, Checks) {
    auto source = MakeImage<uint8_t>(IMG_GREY8, 2, 1, {1, 2});
    auto narrow = MakeImage<uint8_t>(IMG_GREY8, 1, 1, {1});
    auto tall = MakeImage<uint8_t>(IMG_GREY8, 2, 2, {1, 2, 3, 4});
    auto words = MakeImage<uint16_t>(IMG_GREY16, 2, 1, {1, 2});
    auto destination = Binary(2, 1);
    const PixelValue v = PixelValue::Real(1);
    struct Case {
        const OZO_Image* source;
        int expected;
    };
    for (const Case& c : {Case{nullptr, 700}, Case{narrow.get(), 702}, Case{tall.get(), 712}}) {
        EXPECT_EQ(destination->ThresholdAboveValue(c.source, v), c.expected);
        EXPECT_EQ(destination->ThresholdAtValue(c.source, v), c.expected);
        // ThresholdAtLevelsOfImage takes its source as a non-const pointer, unlike the other calls
        // in this loop.
        OZO_Image* s = const_cast<OZO_Image*>(c.source);
        EXPECT_EQ(destination->ThresholdAtLevelsOfImage(s, source.get()), c.expected);
        EXPECT_EQ(destination->ThresholdByMeanStdDev(c.source, source.get(), v), c.expected);
        EXPECT_EQ(destination->ThresholdByRelMeanStdDev(c.source, source.get(), v), c.expected);
    }
    // The second image: missing, then another bit count.
    EXPECT_EQ(destination->ThresholdAtLevelsOfImage(source.get(), nullptr), 700);
    EXPECT_EQ(destination->ThresholdByMeanStdDev(source.get(), nullptr, v), 700);
    // 8-bit levels against 16-bit ones give 732. The sizes agree here, so the bit count is what is
    // refused.
    EXPECT_EQ(destination->ThresholdAtLevelsOfImage(source.get(), words.get()), 732);
    EXPECT_EQ(destination->ThresholdByMeanStdDev(source.get(), words.get(), v), 732);
    EXPECT_EQ(destination->ThresholdByRelMeanStdDev(source.get(), words.get(), v), 732);
    // The 7s from Binary are still there, so none of the refused calls above wrote a mark.
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), (Marks{7, 7}));
    // The band thresholds need a binary destination.
    auto grey = MakeImage<uint8_t>(IMG_GREY8, 2, 1, {5, 5});
    // The images passed are valid, so the 7 comes from the 8-bit destination alone.
    EXPECT_EQ(grey->ThresholdByMeanStdDev(source.get(), source.get(), v), 7);
    EXPECT_EQ(grey->ThresholdByRelMeanStdDev(source.get(), source.get(), v), 7);
}

}  // namespace
