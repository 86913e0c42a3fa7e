// Histogram re-mapping on every type: equalisation against a cumulative count taken here, the
// clamps of the darkest and brightest fractions, colour and complex images, and the checks.
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;

namespace {

template <class T>
std::vector<T> Remapped(int type, int w, int h, const std::vector<T>& pixels, double x, int mode) {
    // A status other than 0 is reported here but does not stop the test, so a failing case usually
    // shows a second mismatch in the pixels.
    auto source = MakeImage<T>(type, w, h, pixels);
    std::unique_ptr<OZO_Image> destination(CreateImageOfType(w, h, type));
    EXPECT_EQ(destination->RemapHistogram(source.get(), x, mode), 0);
    return ElementsOf<T>(*destination);
}

TEST(RemapTest, ClampsOfSmallByteImages) {
    const std::vector<uint8_t> p = {1, 1, 5, 5, 5, 9, 9, 9, 9, 9};
    struct Case {
        const char* name;
        int mode;
        double x;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"equalised", 0, 0.5, {51, 51, 127, 127, 127, 255, 255, 255, 255, 255}},
        {"darkest 0.3: clamp 5", 1, 0.3, {5, 5, 5, 5, 5, 9, 9, 9, 9, 9}},
        {"brightest 0.3: clamp 9, nothing changes", 2, 0.3, p},
        {"brightest 0.6: clamp 5", 2, 0.6, {1, 1, 5, 5, 5, 5, 5, 5, 5, 5}},
        {"both 0.6: low 5, high 9", 3, 0.6, {5, 5, 5, 5, 5, 9, 9, 9, 9, 9}},
        {"an unknown mode maps to 0", 7, 0.5, std::vector<uint8_t>(10, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(Remapped<uint8_t>(IMG_GREY8, 10, 1, p, c.x, c.mode), c.expected) << c.name;
    EXPECT_EQ(Remapped<uint8_t>(IMG_GREY8, 4, 1, {10, 20, 20, 30}, 0.5, 0), (std::vector<uint8_t>{63, 191, 191, 255}));
}

TEST(RemapTest, EqualisationMatchesACountedCdf) {
    // The fixed seed makes the data repeatable, because the output sequence of std::mt19937 is
    // laid down by the standard.
    std::mt19937 random(5);
    const int w = 300, h = 300;  // 90000 pixels: beyond 65535
    std::vector<uint16_t> words(size_t(w) * h);
    for (uint16_t& v : words) v = uint16_t(random() % 1000);
    std::vector<uint64_t> cdf(1000, 0);
    for (uint16_t v : words) ++cdf[v];
    // Starting at 1 adds each finished sum to the next count, so entry v becomes the number of
    // pixels with a value up to and including v. The last entry is 90000, more than a 16-bit
    // counter holds.
    for (size_t i = 1; i < cdf.size(); ++i) cdf[i] += cdf[i - 1];
    const std::vector<uint16_t> got = Remapped<uint16_t>(IMG_GREY16, w, h, words, 0.5, 0);
    const double n = double(words.size());
    bool anyNonZero = false;
    for (size_t i = 0; i < words.size(); ++i) {
        // The scale is divided out first and then multiplied, and the product is cut, not rounded.
        // Regrouping the expression can move a product across a whole number and change the
        // expected value by one.
        ASSERT_EQ(got[i], uint16_t(double(cdf[words[i]]) * (65535.0 / n))) << i;
        // Guards against a comparison that only ever matched zeros.
        anyNonZero = anyNonZero || got[i] != 0;
    }
    EXPECT_TRUE(anyNonZero);

    std::vector<uint8_t> bytes(words.size());
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(words[i] % 256);
    std::vector<uint64_t> cdf8(256, 0);
    for (uint8_t v : bytes) ++cdf8[v];
    for (size_t i = 1; i < 256; ++i) cdf8[i] += cdf8[i - 1];
    const std::vector<uint8_t> got8 = Remapped<uint8_t>(IMG_GREY8, w, h, bytes, 0.5, 0);
    // The byte case is worked in integers, multiplying before dividing. 90000 * 255 is about 23
    // million, far inside 64 bits.
    for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(got8[i], uint8_t(cdf8[bytes[i]] * 255 / bytes.size())) << i;
}

// These types have too many possible values for a table with one entry each. The double results
// are expected at float precision, as the casts through float show. For uint32_t half of
// 4294967295 is cut to 2147483647. In the last case 0.3 of four pixels is 1.2, which the single
// 0.25 does not reach, so the clamp is 0.5.
TEST(RemapTest, SortedKinds) {
    // Float: C / n in (0, 1], the largest value at 1.
    EXPECT_EQ(Remapped<float>(IMG_FLOAT, 4, 1, {-3.0f, 10.0f, -3.0f, 2.5f}, 0.5, 0),
              (std::vector<float>{0.5f, 1.0f, 0.5f, 0.75f}));
    EXPECT_EQ(Remapped<double>(IMG_DOUBLE, 3, 1, {7.0, 1.0, 4.0}, 0.5, 0),
              (std::vector<double>{1.0, double(float(1.0 / 3.0)), double(float(2.0 * (1.0 / 3.0)))}));
    EXPECT_EQ(Remapped<uint32_t>(IMG_UINT32, 2, 1, {5, 9}, 0.5, 0),
              (std::vector<uint32_t>{2147483647u, 4294967295u}));
    EXPECT_EQ(Remapped<uint32_t>(IMG_UINT32, 10, 1, {1, 1, 5, 5, 5, 9, 9, 9, 9, 9}, 0.6, 3),
              (std::vector<uint32_t>{5, 5, 5, 5, 5, 9, 9, 9, 9, 9}));
    EXPECT_EQ(Remapped<double>(IMG_DOUBLE, 4, 1, {0.5, 0.25, 8.0, 8.0}, 0.3, 1),
              (std::vector<double>{0.5, 0.5, 8.0, 8.0}));
}

TEST(RemapTest, ColourAndComplex) {
    // Grey pixels stay grey after intensity equalisation, at any fraction.
    const std::vector<uint8_t> greys = {10, 200, 90, 10, 200, 90, 10, 200, 90};
    const std::vector<uint8_t> out = Remapped<uint8_t>(IMG_RGB24, 3, 1, greys, 0.0, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[size_t(i)], out[size_t(3 + i)]);
        EXPECT_EQ(out[size_t(i)], out[size_t(6 + i)]);
    }
    EXPECT_LT(out[0], out[2]);
    EXPECT_LT(out[2], out[1]);
    // Modes 1 to 3 work plane by plane.
    const std::vector<uint8_t> planes = {1, 1, 5, 5, 5, 9, 9, 9, 9, 9, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                         9, 9, 9, 9, 9, 9, 9, 9, 2, 2};
    const std::vector<uint8_t> dark = Remapped<uint8_t>(IMG_RGB24, 10, 1, planes, 0.3, 1);
    EXPECT_EQ(std::vector<uint8_t>(dark.begin(), dark.begin() + 10), (std::vector<uint8_t>{5, 5, 5, 5, 5, 9, 9, 9, 9, 9}));
    EXPECT_EQ(std::vector<uint8_t>(dark.begin() + 10, dark.begin() + 20), std::vector<uint8_t>(10, 3));
    EXPECT_EQ(std::vector<uint8_t>(dark.begin() + 20, dark.end()), std::vector<uint8_t>(10, 9));
    // Complex: the magnitude is equalised, the phase kept; (0, 2) stays on the imaginary axis.
    const std::vector<double> z = Remapped<double>(IMG_COMPLEX, 2, 1, {0.0, 3.0, 2.0, 4.0}, 0.5, 0);
    EXPECT_NEAR(z[0], 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(z[2], 0.5);
    EXPECT_DOUBLE_EQ(z[1], 0.6);
    EXPECT_DOUBLE_EQ(z[3], 0.8);
}

TEST(RemapTest, Checks) {
    auto source = MakeImage<uint8_t>(IMG_GREY8, 2, 1, {1, 2});
    auto narrow = MakeImage<uint8_t>(IMG_GREY8, 1, 1, {1});
    auto tall = MakeImage<uint8_t>(IMG_GREY8, 2, 2, {1, 2, 3, 4});
    auto words = MakeImage<uint16_t>(IMG_GREY16, 2, 1, {1, 2});
    auto destination = MakeImage<uint8_t>(IMG_GREY8, 2, 1, {7, 7});
    struct Case {
        const OZO_Image* source;
        double x;
        int expected;
    };
    // The fraction is checked before the source, so no source together with 0.0 gives 1500 and not
    // 700. Both 0 and 1 are outside the accepted range.
    const Case cases[] = {{source.get(), 0.0, 1500}, {source.get(), 1.0, 1500}, {nullptr, 0.0, 1500},
                          {nullptr, 0.5, 700},       {narrow.get(), 0.5, 702},  {tall.get(), 0.5, 712},
                          {words.get(), 0.5, 728}};
    for (const Case& c : cases)
        for (int mode = 0; mode < 4; ++mode) EXPECT_EQ(destination->RemapHistogram(c.source, c.x, mode), c.expected);
    // The destination was passed to every refused call, so its values show that none of them
    // wrote.
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), (std::vector<uint8_t>{7, 7}));
    // Colour equalisation skips the fraction check; the other modes do not.
    auto rgb = MakeImage<uint8_t>(IMG_RGB24, 1, 1, {1, 2, 3});
    auto rgbOut = MakeImage<uint8_t>(IMG_RGB24, 1, 1, {0, 0, 0});
    EXPECT_EQ(rgbOut->RemapHistogram(rgb.get(), 0.0, 0), 0);
    EXPECT_EQ(rgbOut->RemapHistogram(rgb.get(), 0.0, 1), 1500);
}

}  // namespace
