// The automatic thresholds through the binary destination's slots: what each source type selects,
// the checks, and the histogram left on the source.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/statistics/hist_1d.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;

namespace {

// Makes a binary destination with the same byte in each pixel. The default 7 is neither 0 nor 1,
// the two values a threshold leaves in the masks below, so a pixel still at 7 shows that a call
// did not write it.
std::unique_ptr<OZO_Image> Binary(int w, int h, uint8_t fill = 7) {
    std::unique_ptr<OZO_Image> b(CreateImageOfType(w, h, IMG_BINARY));
    uint8_t* p = b->store->Pin();
    std::memset(p, fill, size_t(b->PixelCount()));
    b->store->Unpin();
    return b;
}

enum Method { kSis, kBcv, kIsoData };

// The source is a raw pointer so that a test can hand in null and see the status it gives. The
// default label serves kIsoData and lets each path return.
int RunThreshold(Method m, OZO_Image& destination, OZO_Image* source) {
    switch (m) {
    case kSis: return destination.ThresholdSIS(source);
    case kBcv: return destination.ThresholdBCV(source);
    default: return destination.ThresholdIsoData(source);
    }
}

// Runs one threshold on a fresh source and a fresh destination of 7s and returns the destination's
// bytes. A caller that expects a refusal passes status and checks the code itself; without it, a
// nonzero code fails the test here. Elements are laid out plane by plane, so an RGB source needs
// three times w x h of them.
template <class T>
std::vector<uint8_t> Selected(Method m, int type, int w, int h, const std::vector<T>& elements, int* status = nullptr) {
    auto source = MakeImage<T>(type, w, h, elements);
    auto destination = Binary(w, h);
    const int s = RunThreshold(m, *destination, source.get());
    // EXPECT and not ASSERT, because a gtest ASSERT can only leave a function that returns void.
    if (status) *status = s;
    else EXPECT_EQ(s, 0);
    return ElementsOf<uint8_t>(*destination);
}

// SIS looks at neighbouring pixels, so these images are 6 wide, the smallest width it accepts; the
// 5-wide case further down is refused.
TEST(AutoThresholdSlotsTest, SisEdgeCases) {
    const int w = 6, h = 3;
    // Constant: nothing selected, for integers and for reals.
    EXPECT_EQ(Selected<uint8_t>(kSis, IMG_GREY8, w, h, std::vector<uint8_t>(18, 9)), std::vector<uint8_t>(18, 0));
    // A pixel is selected only when it lies strictly above T. For integers T is the constant
    // itself, and 9 > 9 fails; for reals without any gradient T is the largest value of the type,
    // which 9.0 does not exceed.
    EXPECT_EQ(Selected<double>(kSis, IMG_DOUBLE, w, h, std::vector<double>(18, 9.0)), std::vector<uint8_t>(18, 0));
    EXPECT_EQ(Selected<float>(kSis, IMG_FLOAT, w, h, std::vector<float>(18, 9.0f)), std::vector<uint8_t>(18, 0));
    // Vertical stripes 0, 100: T = 50, the 100-columns are selected.
    std::vector<uint8_t> stripes(18), expected(18);
    // The neighbours at x - 1 and x + 1 are equal in each row, and so are those above and below,
    // so the gradient is 0 everywhere although the image is not constant. T is then (0 + 100) / 2.
    for (int i = 0; i < 18; ++i) {
        stripes[size_t(i)] = (i % w) % 2 ? 100 : 0;
        expected[size_t(i)] = (i % w) % 2 ? 1 : 0;
    }
    EXPECT_EQ(Selected<uint8_t>(kSis, IMG_GREY8, w, h, stripes), expected);
    // A step 0 | 10 in 32-bit: T = 5.
    std::vector<uint32_t> step(18);
    // Columns 0 to 2 hold 0 and columns 3 to 5 hold 10. Only columns 2 and 3 have a gradient, 10
    // each, so T = (10 x 0 + 10 x 10) / 20 = 5.
    for (int i = 0; i < 18; ++i) step[size_t(i)] = (i % w) >= 3 ? 10 : 0;
    std::vector<uint8_t> right(18);
    for (int i = 0; i < 18; ++i) right[size_t(i)] = (i % w) >= 3;
    EXPECT_EQ(Selected<uint32_t>(kSis, IMG_UINT32, w, h, step), right);
    // 5 wide: 3001, the destination untouched.
    int status = 0;
    // Passing status keeps the helper from failing on the refusal. The 7s that come back show that
    // the width is checked before the destination is written.
    EXPECT_EQ(Selected<uint8_t>(kSis, IMG_GREY8, 5, 2, std::vector<uint8_t>(10, 1), &status), std::vector<uint8_t>(10, 7));
    EXPECT_EQ(status, ST_SEPARABLE_KERNEL_TOO_WIDE);
    // RGB: each plane's own threshold, ANDed; blue constant selects nothing.
    std::vector<uint8_t> rgb(54, 5);
    // Elements 0 to 17 are the first plane and 18 to 35 the second; 36 to 53 stay at 5, and that
    // constant plane clears the whole mask through the AND.
    for (int i = 0; i < 18; ++i) {
        rgb[size_t(i)] = stripes[size_t(i)];
        rgb[size_t(18 + i)] = stripes[size_t(i)];
    }
    EXPECT_EQ(Selected<uint8_t>(kSis, IMG_RGB24, w, h, rgb), std::vector<uint8_t>(18, 0));
    // With the stripes in the third plane too, all three masks agree and the AND leaves the odd
    // columns.
    for (int i = 0; i < 18; ++i) rgb[size_t(36 + i)] = stripes[size_t(i)];
    EXPECT_EQ(Selected<uint8_t>(kSis, IMG_RGB24, w, h, rgb), expected);
}

// These two methods work from the histogram and not from neighbours, so a 3 x 2 image is accepted
// where SIS would refuse it.
TEST(AutoThresholdSlotsTest, HistogramThresholdsOnSmallImages) {
    struct Case {
        const char* name;
        Method method;
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> expected;
    };
    // The expected masks rest on the strict comparison: T = 10 leaves the 10s out, and T = 0
    // selects each 40 but no 0.
    const Case cases[] = {
        {"BCV one level above 0: T = 0, all selected", kBcv, {40, 40, 40, 40, 40, 40}, {1, 1, 1, 1, 1, 1}},
        {"BCV one level 0: none", kBcv, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"BCV half 10, half 200: T = 10", kBcv, {10, 200, 10, 200, 10, 200}, {0, 1, 0, 1, 0, 1}},
        {"IsoData 0 and 255 only: T = 0", kIsoData, {0, 255, 0, 255, 255, 0}, {0, 1, 0, 1, 1, 0}},
        {"IsoData one level: T is that level", kIsoData, {90, 90, 90, 90, 90, 90}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Selected<uint8_t>(c.method, IMG_GREY8, 3, 2, c.pixels), c.expected) << c.name;
    }
    // The sorted kinds: 3 and 7 give 5 (IsoData) and 3 (BCV).
    const std::vector<uint32_t> values = {3, 7, 3, 7, 7, 3};
    // One mask serves both methods, since 3 and 5 both separate 3 from 7; with T = 3 the 3s stay
    // out only because the comparison is strict.
    const std::vector<uint8_t> sevens = {0, 1, 0, 1, 1, 0};
    EXPECT_EQ(Selected<uint32_t>(kIsoData, IMG_UINT32, 3, 2, values), sevens);
    EXPECT_EQ(Selected<uint32_t>(kBcv, IMG_UINT32, 3, 2, values), sevens);
    const std::vector<double> reals = {-3.5, 7.25, -3.5, 7.25, 7.25, -3.5};
    EXPECT_EQ(Selected<double>(kBcv, IMG_DOUBLE, 3, 2, reals), sevens);
    // -3.5 and 7.25 are exact in float, so narrowing does not move the values.
    const std::vector<float> floats(reals.begin(), reals.end());
    EXPECT_EQ(Selected<float>(kIsoData, IMG_FLOAT, 3, 2, floats), sevens);
}

TEST(AutoThresholdSlotsTest, ComplexUsesAndKeepsTheMagnitudeHistogram) {
    // Magnitudes 5, 1, 5, 1, 10, 1.
    const std::vector<double> planes = {3, 1, 0, 0, 6, 0, 4, 0, 5, 1, 8, 1};
    for (Method m : {kBcv, kIsoData}) {
        auto source = MakeImage<double>(IMG_COMPLEX, 3, 2, planes);
        // Leaves a histogram of the complex kind on the source first, so that the scalar kind
        // found after the call must come from the threshold itself.
        source->BuildHistogram();
        ASSERT_EQ(source->cache.histogram->kindTag, OZO_1dHist::KIND_COMPLEX);
        auto destination = Binary(3, 2);
        EXPECT_EQ(RunThreshold(m, *destination, source.get()), 0);
        EXPECT_EQ(source->cache.histogram->kindTag, OZO_1dHist::KIND_SCALAR);
        // For BCV, splitting at 1 gives 1/2 x 1/2 x (20/3 - 1)^2 = 8.03, and splitting at 5 gives
        // 5/6 x 1/6 x (10 - 2.6)^2 = 7.61, so 1 wins.
        const std::vector<uint8_t> got = ElementsOf<uint8_t>(*destination);
        // BCV splits 1 | 5, 10 at 1; IsoData of 1 | 5 | 10 keeps only 5 -> 5.
        const std::vector<uint8_t> expected = m == kBcv ? std::vector<uint8_t>{1, 0, 1, 0, 1, 0}
                                                        : std::vector<uint8_t>{0, 0, 0, 0, 1, 0};
        EXPECT_EQ(got, expected);
    }
}

// The narrow source differs from the destination only in width and the low one only in height, so
// each code is tied to one check. The narrow one is 5 wide, yet SIS answers 702 and not 3001:
// sizes are compared before the kernel width.
TEST(AutoThresholdSlotsTest, ChecksAndDefaults) {
    auto source = MakeImage<uint8_t>(IMG_GREY8, 6, 2, std::vector<uint8_t>(12, 1));
    auto narrow = MakeImage<uint8_t>(IMG_GREY8, 5, 2, std::vector<uint8_t>(10, 1));
    auto low = MakeImage<uint8_t>(IMG_GREY8, 6, 1, std::vector<uint8_t>(6, 1));
    for (Method m : {kSis, kBcv, kIsoData}) {
        auto destination = Binary(6, 2);
        EXPECT_EQ(RunThreshold(m, *destination, nullptr), 700);
        EXPECT_EQ(RunThreshold(m, *destination, narrow.get()), 702);
        EXPECT_EQ(RunThreshold(m, *destination, low.get()), 712);
        // One look after the three refused calls is enough, as a write by any of them would have
        // replaced 7s.
        EXPECT_EQ(ElementsOf<uint8_t>(*destination), std::vector<uint8_t>(12, 7));
        // Only the binary image is a threshold destination; others answer 0 untouched.
        auto grey = MakeImage<uint8_t>(IMG_GREY8, 6, 2, std::vector<uint8_t>(12, 7));
        // The source is valid and of the right size here, so the untouched pixels are due to the
        // destination's type alone.
        EXPECT_EQ(RunThreshold(m, *grey, source.get()), 0);
        EXPECT_EQ(ElementsOf<uint8_t>(*grey), std::vector<uint8_t>(12, 7));
    }
}

}  // namespace
