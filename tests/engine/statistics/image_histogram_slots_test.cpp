// The images' histogram slots on every pixel type: the histogram each type builds and keeps, level
// counts, mode, pixel counts at and above a level, extremes and display maximum, and the labelling
// of histogram runs and colour groups, checked against hand-counted small images.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/histograms.h"
#include "tests/support/images.h"
#include "tests/support/pixel_stores.h"

#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/statistics/hist_16bit.h"
#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_arrays.h"
#include "engine/statistics/hist_colour.h"
#include "engine/statistics/hist_complex.h"
#include "engine/statistics/hist_sorted.h"
#include "engine/image_histogram.h"
#include "tests/support/binary_rows.h"

using namespace OZOengine;
using ozotest::LoseThePixels;
using ozotest::BinaryFromRows;
using ozotest::LabelRows;

namespace {

// NaN compares unequal to everything, itself included, so the tests below look for it with
// std::isnan, or as printed text, and not with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using ozotest::MakeImage;
using ozotest::RefuseArrays;

// One pixel as the tests write it down, red, green and blue side by side; RgbImage turns a list of
// these into the plane order of an IMG_RGB24 image.
struct Rgb {
    uint8_t r, g, b;
};

// Takes pixels row by row and hands MakeImage three planes in a row: the n reds, then the n
// greens, then the n blues. The pixels {10, 20, 40} and {30, 20, 10} become 10, 30, 20, 20, 40,
// 10. The offsets come from pixels.size(), so the list must hold width * height entries for the
// planes to fit the image.
std::unique_ptr<OZO_Image> RgbImage(int width, int height, const std::vector<Rgb>& pixels) {
    const size_t n = pixels.size();
    std::vector<uint8_t> planes(3 * n);
    for (size_t i = 0; i < n; ++i) {
        planes[i] = pixels[i].r;
        planes[n + i] = pixels[i].g;
        planes[2 * n + i] = pixels[i].b;
    }
    return MakeImage<uint8_t>(IMG_RGB24, width, height, planes);
}

// Copies the label plane out, one 32-bit label for each pixel. Without the hasLabel flag the
// answer is empty even if the plane is still allocated, so leftover labels of an earlier labelling
// can never pass for current ones.
std::vector<uint32_t> Labels(const OZO_BasicImage& image) {
    if (!image.store->hasLabel || !image.store->labelPlane) return {};
    const auto* labels = reinterpret_cast<const uint32_t*>(image.store->labelPlane);
    return std::vector<uint32_t>(labels, labels + image.PixelCount());
}

// "kind:components", as many components as the kind has.
std::string Show(const PixelValue& v) {
    if (v.IsUnset()) return "unset";
    // A value that is neither real nor complex is shown with three components, which covers both
    // the RGB values and the triples.
    const int components = v.kind == VALUE_REAL ? 1 : v.kind == VALUE_COMPLEX ? 2 : 3;
    const double d[3] = {v.d1, v.d2, v.d3};
    std::string text = std::to_string(v.kind) + ":";
    for (int i = 0; i < components; ++i) {
        char part[32];
        // Ten significant digits are just enough to write 4000000000 in full; the default six
        // would turn it into 4e+09 and blur neighbouring 32-bit levels.
        std::snprintf(part, sizeof part, "%s%.10g", i ? ", " : "", d[i]);
        text += part;
    }
    return text;
}

}  // namespace

// ---- building and keeping the histogram

TEST(ImageHistogram, EveryTypeBuildsItsKindOnceAndKeepsIt) {
    // The case holds a reference because std::type_info cannot be copied. The objects that typeid
    // names live until the program ends, so the reference stays valid.
    struct Case {
        int type;
        const std::type_info& kind;
    };
    const Case cases[] = {
        {IMG_BINARY, typeid(OZO_1dHist1)}, {IMG_GREY8, typeid(OZO_1dHist1)}, {IMG_GREY16, typeid(OZO_1dHist2)},
        {IMG_RGB24, typeid(OZO_3CHist)},   {IMG_UINT32, typeid(OZO_UIntHst)}, {IMG_FLOAT, typeid(OZO_FltHst)},
        {IMG_DOUBLE, typeid(OZO_DblHst)},  {IMG_COMPLEX, typeid(OZO_CplxHist)}, {IMG_SPECTRUM, typeid(OZO_CplxHist)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(3, 2, c.type));
        // All-zero bytes are the value 0 in every pixel type used here, so each histogram is built
        // from known contents.
        std::memset(image->store->buffer, 0, size_t(image->store->byteSize));
        EXPECT_EQ(image->cache.histogram, nullptr) << c.type;
        image->BuildHistogram();
        ASSERT_NE(image->cache.histogram, nullptr) << c.type;
        // typeid of the dereferenced pointer gives the type of the object really built, not the
        // OZO_1dHist the pointer is declared with.
        EXPECT_EQ(typeid(*image->cache.histogram), c.kind) << c.type;
        // The total counts pixels, not samples: 3 x 2 gives 6 for RGB and complex images too,
        // although they store three and two samples a pixel.
        EXPECT_EQ(image->cache.histogram->GetTotalCount(), 6u) << c.type;
        const OZO_1dHist* first = image->cache.histogram.get();
        // The second call has to find the first histogram and leave it in place, which the
        // unchanged address shows.
        image->BuildHistogram();
        EXPECT_EQ(image->cache.histogram.get(), first) << c.type;
        // The RGB image answers its grey histogram, which only the luminance histogram builds.
        EXPECT_EQ(image->GetHistogram().get(), c.type == IMG_RGB24 ? nullptr : first) << c.type;
        // Pins taken on the pixel store while reading must all be given back, or the count would
        // stay above zero.
        EXPECT_EQ(image->store->PinCount(), 0) << c.type;
    }
}

// Derived values are kept until a change of the pixels is declared. The test fills the cache,
// writes once behind its back and once through SetBlock5x5, and expects only the second write to
// show.
TEST(ImageHistogram, ChangedPixelsDropTheHistogramAndTheKeptExtremes) {
    auto image = MakeImage<float>(IMG_FLOAT, 2, 1, {1.5f, 4.0f});
    EXPECT_EQ(image->GetMaxValue().d1, 4.0);
    EXPECT_EQ(image->GetModeCount(), 1u);
    ASSERT_NE(image->cache.histogram, nullptr);
    // Kept: a write that nobody declares does not show ...
    reinterpret_cast<float*>(image->store->buffer)[0] = 9.0f;
    // The pixels are now 9 and 4, yet the kept maximum still answers 4 and the kept histogram
    // knows no 9.
    EXPECT_EQ(image->GetMaxValue().d1, 4.0);
    EXPECT_EQ(image->CountPixelsAtLevel(PixelValue::Real(9.0)), 0u);
    // ... the block write declares its change.
    const double block[25] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -2.0, 4.0};
    // Entry 12 of the 25 is the centre and falls on pixel (0, 0), entry 13 on its right neighbour;
    // the rest lie outside the 2 x 1 image. The pixels become -2 and 4.
    image->SetBlock5x5(block, nullptr, 0, 0);
    // The cache has to be looked at before any getter runs, because the getters below fill it
    // again.
    EXPECT_EQ(image->cache.histogram, nullptr);
    EXPECT_TRUE(image->cache.cachedMax.IsUnset() && image->cache.cachedMin.IsUnset());
    EXPECT_EQ(image->GetMinValue().d1, -2.0);
    EXPECT_EQ(image->GetMaxValue().d1, 4.0);
    EXPECT_EQ(image->CountPixelsAtLevel(PixelValue::Real(-2.0)), 1u);
}

TEST(ImageHistogram, ResamplingIntoAnImageDropsWhatItKept) {
    auto image = MakeImage<double>(IMG_DOUBLE, 2, 1, {1.0, 2.0});
    EXPECT_EQ(image->GetMaxValue().d1, 2.0);
    EXPECT_EQ(image->GetModeCount(), 1u);
    auto source = MakeImage<double>(IMG_DOUBLE, 1, 1, {-3.0});
    // The one source pixel is spread over both destination pixels, so -3 is counted twice below
    // and the old maximum of 2 must be gone.
    EXPECT_EQ(image->ResampleFrom(source.get()), 0);
    EXPECT_EQ(image->cache.histogram, nullptr);
    EXPECT_EQ(image->GetMaxValue().d1, -3.0);
    EXPECT_EQ(image->CountPixelsAtLevel(PixelValue::Real(-3.0)), 2u);
}

// A complex image has one slot for two kinds of histogram, one over magnitudes and one over (real,
// imaginary) pairs. A request that needs the other kind replaces what is there, and GetHistogram
// answers whichever was built last, so code that wants magnitudes has to call
// BuildLuminanceHistogram after any mode or level query.
TEST(ImageHistogram, ComplexImageKeepsTheHistogramAskedForLast) {
    auto image = MakeImage<double>(IMG_COMPLEX, 2, 1, {3, 0, 4, 5});  // (3, 4) and (0, 5)
    image->BuildLuminanceHistogram();
    ASSERT_NE(image->cache.histogram, nullptr);
    EXPECT_EQ(image->cache.histogram->kindTag, OZO_1dHist::KIND_SCALAR);
    // Both magnitudes are 5.
    EXPECT_EQ(image->GetHistogram()->GetBinCount(), 1u);
    EXPECT_EQ(image->GetHistogram()->GetMaxValue().d1, 5.0);
    // The mode needs the complex one ...
    EXPECT_EQ(image->GetModeCount(), 1u);
    EXPECT_EQ(image->cache.histogram->kindTag, OZO_1dHist::KIND_COMPLEX);
    // The pairs (3, 4) and (0, 5) differ, so there are two bins where the magnitudes, both 5, gave
    // one.
    EXPECT_EQ(image->GetHistogram()->GetBinCount(), 2u);
    // ... and the luminance histogram the magnitude one again.
    image->BuildLuminanceHistogram();
    EXPECT_EQ(image->cache.histogram->kindTag, OZO_1dHist::KIND_SCALAR);
    // Counting levels works on pairs as well: the answer is 2, not the single magnitude, and the
    // slot changes kind once more.
    EXPECT_EQ(image->CountOccupiedLevels(), 2u);
    EXPECT_EQ(image->cache.histogram->kindTag, OZO_1dHist::KIND_COMPLEX);
}

// An RGB image keeps two histograms side by side: the colour one in cache.histogram and the grey
// one that GetHistogram answers. Building the grey one also leaves the plane of grey levels in
// cache.derivedPlane, and PixelsChanged drops both.
TEST(ImageHistogram, RgbLuminanceHistogramCountsTheGreyPlane) {
    auto image = RgbImage(3, 1, {{10, 20, 30}, {0, 0, 2}, {255, 255, 254}});
    EXPECT_EQ(image->GetHistogram(), nullptr);
    image->BuildLuminanceHistogram();
    const OZO_1dHist* grey = image->GetHistogram().get();
    ASSERT_NE(grey, nullptr);
    const auto* bins = dynamic_cast<const OZO_1dHist1*>(grey);
    ASSERT_NE(bins, nullptr);
    // The grey level is the truncated mean of the channels: (10 + 20 + 30) / 3 = 20, and for the
    // third pixel 764 / 3 = 254.
    EXPECT_EQ(bins->CountAt(20), 1u);
    EXPECT_EQ(bins->CountAt(0), 1u);  // 2 / 3 truncated
    EXPECT_EQ(bins->CountAt(254), 1u);
    ASSERT_NE(image->cache.derivedPlane, nullptr);
    EXPECT_EQ(static_cast<const uint8_t*>(image->cache.derivedPlane)[2], 254);
    // The colour histogram stays the image's histogram.
    image->BuildHistogram();
    EXPECT_EQ(typeid(*image->cache.histogram), typeid(OZO_3CHist));
    EXPECT_EQ(image->GetHistogram().get(), grey);
    // The raw pointers grey and bins keep nothing alive, so they must not be followed after this
    // call.
    image->PixelsChanged();
    EXPECT_EQ(image->GetHistogram(), nullptr);
    EXPECT_EQ(image->cache.derivedPlane, nullptr);
}

// ---- sizes, levels and the mode

TEST(ImageHistogram, SizeOccupiedAndDisplayLevels) {
    // Three different counts for one image: size is the number of histogram entries, occupied the
    // number of levels or colours that occur, display the answer of CountDisplayLevels.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<OZO_Image>()> make;
        unsigned size, occupied, display;
    };
    // Byte-sized levels and RGB always show 256 entries, the other types only as many as there are
    // different values. Display levels differ from the occupied ones only for 16-bit images, where
    // they run from 0 to the maximum: levels 0 and 1000 give 1000 + 1 = 1001. The RGB colours (1,
    // 2, 3) and (3, 2, 1) share grey 2 but count as two, since occupied levels are colours there.
    const Case cases[] = {
        {"8-bit, three levels", [] { return MakeImage<uint8_t>(IMG_GREY8, 4, 1, {0, 9, 9, 255}); }, 256, 3, 3},
        {"binary", [] { return MakeImage<uint8_t>(IMG_BINARY, 3, 1, {0, 1, 1}); }, 256, 2, 2},
        {"16-bit, 0 and 1000", [] { return MakeImage<uint16_t>(IMG_GREY16, 3, 1, {0, 1000, 0}); }, 2, 2, 1001},
        {"16-bit, more levels than the maximum", [] { return MakeImage<uint16_t>(IMG_GREY16, 3, 1, {0, 1, 2}); }, 3,
         3, 3},
        {"RGB, two colours of one grey", [] { return RgbImage(3, 1, {{1, 2, 3}, {3, 2, 1}, {1, 2, 3}}); }, 256, 2, 2},
        {"32-bit", [] { return MakeImage<uint32_t>(IMG_UINT32, 3, 1, {7, 4000000000u, 7}); }, 2, 2, 2},
        {"float", [] { return MakeImage<float>(IMG_FLOAT, 3, 1, {-1.f, 0.5f, 2.f}); }, 3, 3, 3},
        {"double", [] { return MakeImage<double>(IMG_DOUBLE, 2, 1, {1e300, 1e300}); }, 1, 1, 1},
        {"complex, pairs", [] { return MakeImage<double>(IMG_COMPLEX, 2, 1, {1, 1, 2, 3}); }, 2, 2, 2},
    };
    for (const Case& c : cases) {
        std::unique_ptr<OZO_Image> image = c.make();
        EXPECT_EQ(image->GetHistogramSize(), c.size) << c.what;
        EXPECT_EQ(image->CountOccupiedLevels(), c.occupied) << c.what;
        EXPECT_EQ(image->CountDisplayLevels(), c.display) << c.what;
    }
}

TEST(ImageHistogram, ModeCountAndValue) {
    std::vector<uint8_t> grey(120, 0);
    // Leaves 100 zeros, then ten 9s, then ten 7s. The 9s come first in the image, so the expected
    // mode 7 shows that a tie is settled by level and not by position.
    for (int i = 0; i < 10; ++i) grey[100 + i] = 9, grey[110 + i] = 7;
    std::vector<uint16_t> grey16(110, 900);
    // Ten pixels of level 3 stand against a hundred of 900. As 900 is the maximum it is passed
    // over, and the mode is 3 with a count of 10.
    for (int i = 0; i < 10; ++i) grey16[i] = 3;
    struct Case {
        const char* what;
        std::function<std::unique_ptr<OZO_Image>()> make;
        uint32_t count;
        std::string value;
    };
    // The float values 1, 2 and 3 occur 2, 3 and 4 times and the mode is 2, so the highest value
    // is passed over there too. An image with a single value still answers that value, as the
    // 32-bit case shows with 5 and a count of 3.
    const Case cases[] = {
        // Level 0 is no mode candidate; of equal counts the lower level wins.
        {"8-bit", [&] { return MakeImage<uint8_t>(IMG_GREY8, 120, 1, grey); }, 10, "1:7"},
        // The maximum level is no candidate either.
        {"16-bit", [&] { return MakeImage<uint16_t>(IMG_GREY16, 110, 1, grey16); }, 10, "1:3"},
        {"RGB, the colour that first reached the count",
         [] { return RgbImage(4, 1, {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}, {4, 5, 6}}); }, 2, "2:1, 2, 3"},
        {"32-bit, one value", [] { return MakeImage<uint32_t>(IMG_UINT32, 3, 1, {5, 5, 5}); }, 3, "1:5"},
        {"float", [] { return MakeImage<float>(IMG_FLOAT, 9, 1, {1, 1, 2, 2, 2, 3, 3, 3, 3}); }, 3, "1:2"},
        {"double", [] { return MakeImage<double>(IMG_DOUBLE, 4, 1, {5, 5, 7, 7}); }, 2, "1:5"},
        {"complex", [] { return MakeImage<double>(IMG_COMPLEX, 3, 1, {1, 1, 2, 2, 2, 3}); }, 2, "3:1, 2"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<OZO_Image> image = c.make();
        EXPECT_EQ(image->GetModeCount(), c.count) << c.what;
        EXPECT_EQ(Show(image->GetModeValue()), c.value) << c.what;
    }
}

TEST(ImageHistogram, PixelCountsAtAndAboveALevel) {
    // 8-bit: levels 44 (x3), 254 (x2), 255, 0.
    const std::vector<uint8_t> grey = {44, 44, 44, 254, 254, 255, 0};
    // 16-bit: levels 5 (x2), 6, 700 (maximum).
    const std::vector<uint16_t> grey16 = {5, 5, 6, 700};
    const std::vector<uint32_t> grey32 = {3, 3, 4000000000u, 9};
    const std::vector<float> floats = {-2.5f, -2.5f, 1.0f, 8.0f};
    // Complex pairs (1, 2) x2, (0, 0), (4, 0).
    const std::vector<double> pairs = {1, 1, 0, 4, 2, 2, 0, 0};
    struct Case {
        const char* what;
        std::function<std::unique_ptr<OZO_Image>()> make;
        PixelValue level;
        // "Above" follows two conventions. For 8-bit, binary, 16-bit and RGB images it counts the
        // level itself and everything higher except the top level, which is 255 or the 16-bit
        // maximum: from 44 that is 3 + 2 = 5, without the one 255. For 32-bit, float, double and
        // complex images it counts strictly higher values, and an absent value gives 0 even if
        // higher ones exist, as 5 does among 3, 3, 9 and 4000000000.
        uint32_t at, above;
    };
    // Levels are first brought into the range of the pixel type: 300.7 is cut to 300 and taken
    // modulo 256, giving 44; 65536 + 6 becomes 6 for 16 bits; 4294967296 + 9 becomes 9 for 32
    // bits. A colour given to a grey image stands for its truncated mean, (5 + 6 + 8) / 3 = 6.
    const Case cases[] = {
        {"8-bit", [&] { return MakeImage<uint8_t>(IMG_GREY8, 7, 1, grey); }, PixelValue::Real(44), 3, 5},
        {"8-bit, 300 is level 44", [&] { return MakeImage<uint8_t>(IMG_GREY8, 7, 1, grey); }, PixelValue::Real(300.7),
         3, 5},
        {"8-bit, 254 counts itself", [&] { return MakeImage<uint8_t>(IMG_GREY8, 7, 1, grey); }, PixelValue::Real(254),
         2, 2},
        {"8-bit, 255 has nothing above", [&] { return MakeImage<uint8_t>(IMG_GREY8, 7, 1, grey); },
         PixelValue::Real(255), 1, 0},
        {"8-bit, from level 0", [&] { return MakeImage<uint8_t>(IMG_GREY8, 7, 1, grey); }, PixelValue::Real(0.9), 1, 6},
        {"binary", [] { return MakeImage<uint8_t>(IMG_BINARY, 3, 1, {1, 0, 1}); }, PixelValue::Real(1), 2, 2},
        {"16-bit", [&] { return MakeImage<uint16_t>(IMG_GREY16, 4, 1, grey16); }, PixelValue::Real(5), 2, 3},
        {"16-bit, modulo 65536", [&] { return MakeImage<uint16_t>(IMG_GREY16, 4, 1, grey16); },
         PixelValue::Real(65536 + 6), 1, 1},
        {"16-bit, the maximum", [&] { return MakeImage<uint16_t>(IMG_GREY16, 4, 1, grey16); }, PixelValue::Real(700),
         1, 0},
        {"16-bit, above the maximum", [&] { return MakeImage<uint16_t>(IMG_GREY16, 4, 1, grey16); },
         PixelValue::Real(701), 0, 0},
        {"16-bit, an RGB value is its grey", [&] { return MakeImage<uint16_t>(IMG_GREY16, 4, 1, grey16); },
         PixelValue::Rgb(5, 6, 8), 1, 1},
        {"RGB, grey levels", [] { return RgbImage(3, 1, {{9, 9, 12}, {10, 10, 10}, {200, 0, 0}}); },
         PixelValue::Real(10), 2, 3},
        {"32-bit", [&] { return MakeImage<uint32_t>(IMG_UINT32, 4, 1, grey32); }, PixelValue::Real(3), 2, 2},
        {"32-bit, low 32 bits", [&] { return MakeImage<uint32_t>(IMG_UINT32, 4, 1, grey32); },
         PixelValue::Real(4294967296.0 + 9), 1, 1},
        {"32-bit, absent value", [&] { return MakeImage<uint32_t>(IMG_UINT32, 4, 1, grey32); }, PixelValue::Real(5), 0,
         0},
        {"float, negative values are looked up", [&] { return MakeImage<float>(IMG_FLOAT, 4, 1, floats); },
         PixelValue::Real(-2.5), 2, 2},
        {"float, absent value", [&] { return MakeImage<float>(IMG_FLOAT, 4, 1, floats); }, PixelValue::Real(1.5), 0, 0},
        {"double", [] { return MakeImage<double>(IMG_DOUBLE, 3, 1, {0.1, 0.2, 0.3}); }, PixelValue::Real(0.2), 1, 1},
        {"complex pair", [&] { return MakeImage<double>(IMG_COMPLEX, 4, 1, pairs); }, PixelValue::Complex(1, 2), 2, 1},
        {"complex, a real value is (v, 0)", [&] { return MakeImage<double>(IMG_COMPLEX, 4, 1, pairs); },
         PixelValue::Real(4), 1, 0},
        {"complex, a triple is its mean", [&] { return MakeImage<double>(IMG_COMPLEX, 4, 1, pairs); },
         PixelValue::Triple(0, 0, 0), 1, 3},
        {"complex, absent pair", [&] { return MakeImage<double>(IMG_COMPLEX, 4, 1, pairs); },
         PixelValue::Complex(2, 1), 0, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<OZO_Image> image = c.make();
        EXPECT_EQ(image->CountPixelsAtLevel(c.level), c.at) << c.what;
        EXPECT_EQ(image->CountPixelsAboveLevel(c.level), c.above) << c.what;
    }
}

TEST(ImageHistogram, NegativeLevelsOfIntegralImagesCountNothingAndBuildNothing) {
    for (int type : {IMG_BINARY, IMG_GREY8, IMG_GREY16, IMG_RGB24, IMG_UINT32}) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(2, 2, type));
        std::memset(image->store->buffer, 0, size_t(image->store->byteSize));
        EXPECT_EQ(image->CountPixelsAtLevel(PixelValue::Real(-1)), 0u) << type;
        // Cutting off the fraction would turn -0.5 into level 0, which holds all four pixels. The
        // sign therefore has to be tested before the level is converted.
        EXPECT_EQ(image->CountPixelsAboveLevel(PixelValue::Real(-0.5)), 0u) << type;
        // This check comes before the query for level 0, because that one does need a histogram.
        EXPECT_EQ(image->cache.histogram, nullptr) << type;
        // Level 0 is there four times.
        EXPECT_EQ(image->CountPixelsAtLevel(PixelValue::Real(0)), 4u) << type;
    }
}

// ---- extremes and display maximum

TEST(ImageHistogram, MinimumMaximumAndDisplayMaximumPerType) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<OZO_Image>()> make;
        std::string min, max, displayMax;
        // Tells whether the getters leave their results in cachedMin and cachedMax. Float, double,
        // RGB and complex images do; the 8-bit, binary, 16-bit and 32-bit ones leave both records
        // unset.
        bool kept;
    };
    // RGB and complex extremes are taken for each channel or plane alone, so they need not be a
    // pixel of the image: (3, 2) joins parts of the pixels (3, -4) and (-1, 2). The complex
    // display maximum (3, -4), in contrast, is one of the pixels.
    const Case cases[] = {
        {"8-bit", [] { return MakeImage<uint8_t>(IMG_GREY8, 4, 1, {0, 0, 255, 255}); }, "1:0", "1:255", "1:255", false},
        {"binary", [] { return MakeImage<uint8_t>(IMG_BINARY, 3, 1, {1, 1, 1}); }, "1:1", "1:1", "1:1", false},
        {"16-bit", [] { return MakeImage<uint16_t>(IMG_GREY16, 3, 1, {1000, 7, 65535}); }, "1:7", "1:65535", "1:65535",
         false},
        {"32-bit", [] { return MakeImage<uint32_t>(IMG_UINT32, 3, 1, {7, 4000000000u, 3}); }, "1:3", "1:4000000000",
         "1:4000000000", false},
        {"float", [] { return MakeImage<float>(IMG_FLOAT, 3, 1, {-5.f, 3.f, 0.f}); }, "1:-5", "1:3", "1:3", true},
        {"double", [] { return MakeImage<double>(IMG_DOUBLE, 3, 1, {0.5, 2.0, -1.0}); }, "1:-1", "1:2", "1:2", true},
        {"RGB, channel by channel", [] { return RgbImage(2, 1, {{10, 20, 40}, {30, 20, 10}}); }, "2:10, 20, 10",
         "2:30, 20, 40", "2:30, 20, 40", true},
        {"complex, plane by plane", [] { return MakeImage<double>(IMG_COMPLEX, 2, 1, {3, -1, -4, 2}); }, "3:-1, -4",
         "3:3, 2", "3:3, -4", true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<OZO_Image> image = c.make();
        EXPECT_EQ(Show(image->GetMinValue()), c.min) << c.what;
        EXPECT_EQ(Show(image->GetMaxValue()), c.max) << c.what;
        EXPECT_EQ(Show(image->GetDisplayMax()), c.displayMax) << c.what;
        // Looked at only after the getters have run, since a fresh image has no records yet.
        EXPECT_EQ(!image->cache.cachedMin.IsUnset() && !image->cache.cachedMax.IsUnset(), c.kept) << c.what;
        if (c.kept) {
            EXPECT_EQ(Show(image->cache.cachedMin), c.min) << c.what;
            EXPECT_EQ(Show(image->cache.cachedMax), c.max) << c.what;
        }
        EXPECT_EQ(image->store->PinCount(), 0) << c.what;
    }
}

TEST(ImageHistogram, ScannedExtremesPassOverNaNs) {
    // The NaN stands first on purpose. A scan that starts from the first value and then compares
    // would never leave it, because each comparison with NaN is false.
    auto image = MakeImage<double>(IMG_DOUBLE, 3, 1, {kNaN, 2.0, -1.0});
    EXPECT_EQ(Show(image->GetMinValue()), "1:-1");
    EXPECT_EQ(Show(image->GetMaxValue()), "1:2");
    auto floats = MakeImage<float>(IMG_FLOAT, 2, 1, {2.0f, std::numeric_limits<float>::quiet_NaN()});
    EXPECT_EQ(Show(floats->GetMinValue()), "1:2");
    // Each plane is scanned alone: the reals are NaN and 1, the imaginary parts 5 and NaN. A NaN
    // in one part of a pixel does not remove its other part, so the maximum is (1, 5).
    auto complex = MakeImage<double>(IMG_COMPLEX, 2, 1, {kNaN, 1, 5, kNaN});
    EXPECT_EQ(Show(complex->GetMaxValue()), "3:1, 5");
    // Only NaNs: the extreme is NaN.
    auto nans = MakeImage<double>(IMG_DOUBLE, 1, 1, {kNaN});
    EXPECT_TRUE(std::isnan(nans->GetMaxValue().d1));
}

// Compares ScanValueRange with a simple loop on random data. Lengths 0 to 69, four rounds each,
// cover the empty range, very short ones and all leftover lengths a scan in blocks could meet,
// with NaNs at changing positions.
TEST(ImageHistogram, ScannedRangesMatchAPlainScanAtEveryLengthAndPosition) {
    // A fixed seed repeats the same generator sequence on each run, so a failure can be
    // reproduced.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> value(-1000, 1000);
    for (int n = 0; n < 70; ++n) {
        for (int round = 0; round < 4; ++round) {
            std::vector<double> values(static_cast<size_t>(n));
            // About one value in five becomes NaN, so short ranges sometimes hold nothing else and
            // reach the NaN branch below.
            for (double& v : values) v = rng() % 5 == 0 ? kNaN : value(rng);
            // NaN means "no number met yet": the first real number replaces it whatever its size,
            // and if none comes it stays.
            double lo = kNaN, hi = kNaN;
            for (double v : values) {
                if (std::isnan(v)) continue;
                lo = std::isnan(lo) || v < lo ? v : lo;
                hi = std::isnan(hi) || v > hi ? v : hi;
            }
            const ValueRange<double> got = ScanValueRange(values.data(), int64_t(n));
            // found says that the range had elements, not that it had numbers; a range of NaNs
            // alone is found as well.
            EXPECT_EQ(got.found, n > 0) << n;
            if (std::isnan(lo)) {
                // lo is NaN both for an empty range and for one of NaNs only. The bounds are
                // checked only in the second case.
                EXPECT_TRUE(n == 0 || (std::isnan(got.lo) && std::isnan(got.hi))) << n;
            } else {
                EXPECT_EQ(got.lo, lo) << n;
                EXPECT_EQ(got.hi, hi) << n;
            }
            std::vector<uint16_t> levels(static_cast<size_t>(n));
            for (uint16_t& v : levels) v = uint16_t(rng());
            const ValueRange<uint16_t> range16 = ScanValueRange(levels.data(), int64_t(n));
            // An empty 16-bit range answers the reversed pair 65535 and 0, so lo > hi marks it.
            EXPECT_EQ(range16.lo, n ? *std::min_element(levels.begin(), levels.end()) : 65535) << n;
            EXPECT_EQ(range16.hi, n ? *std::max_element(levels.begin(), levels.end()) : 0) << n;
        }
    }
}

// The 95 percent mark of 10000 pixels is 9500. At first level 10 holds 9000 pixels, which is not
// enough, so the count passes the mark at 200. After 600 more pixels are set to 10 that level
// holds 9600 and is the answer itself.
TEST(ImageHistogram, DisplayMaximumIsWhereThe95PercentCountIsPassed) {
    std::vector<uint8_t> pixels(10000, 10);
    std::fill(pixels.begin() + 9000, pixels.end(), 200);
    auto image = MakeImage<uint8_t>(IMG_GREY8, 100, 100, pixels);
    EXPECT_EQ(image->GetDisplayMax().d1, 200);
    std::fill(pixels.begin() + 9000, pixels.begin() + 9600, 10);
    auto brighter = MakeImage<uint8_t>(IMG_GREY8, 100, 100, pixels);
    EXPECT_EQ(brighter->GetDisplayMax().d1, 10);
    // A kept record is answered as it is.
    brighter->cache.cachedDisplayMax = PixelValue::Real(77);
    EXPECT_EQ(brighter->GetDisplayMax().d1, 77);
}

TEST(ImageHistogram, SixteenBitExtremesAreScannedEveryTimeAndKeptRecordsReadAsReal) {
    auto image = MakeImage<uint16_t>(IMG_GREY16, 2, 1, {9, 300});
    // A cast to a reference throws std::bad_cast if MakeImage built another class, so the test
    // stops here instead of reading maxLevel from the wrong object.
    auto& grey16 = dynamic_cast<OZO_Image2&>(*image);
    EXPECT_EQ(image->GetMaxValue().d1, 300);
    EXPECT_EQ(grey16.maxLevel, 300);
    // This write is not declared either, but unlike the float image a 16-bit one scans again at
    // each request, so the new 4000 shows at once.
    reinterpret_cast<uint16_t*>(image->store->buffer)[0] = 4000;
    EXPECT_EQ(image->GetMaxValue().d1, 4000);
    EXPECT_TRUE(image->cache.cachedMax.IsUnset());
    // A record put into the cache wins over the scan. Its grey (3 + 4 + 8) / 3 = 5 is answered as
    // a real value, although the smallest pixel is 300.
    image->cache.cachedMin = PixelValue::Rgb(3, 4, 8);
    EXPECT_EQ(Show(image->GetMinValue()), "1:5");
}

TEST(ImageHistogram, ImagesWithoutPixelsHaveRangesButKeepNothing) {
    for (int type = 1; type <= 9; ++type) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(0, 0, type));
        // Called for their effect alone: they must return without a pixel to read, and for the
        // floating point and complex types they must not record a minimum.
        image->GetMinValue();
        image->GetMaxValue();
        EXPECT_EQ(image->GetModeCount(), 0u) << type;
        EXPECT_EQ(image->CountPixelsAtLevel(PixelValue::Real(0)), 0u) << type;
        if (type == IMG_FLOAT || type == IMG_DOUBLE || type == IMG_COMPLEX || type == IMG_SPECTRUM) {
            EXPECT_TRUE(image->cache.cachedMin.IsUnset()) << type;
        }
    }
    std::unique_ptr<OZO_Image> grey16(CreateImageOfType(0, 0, IMG_GREY16));
    // These are the bounds ScanValueRange gives for an empty 16-bit range, minimum above maximum.
    EXPECT_EQ(grey16->GetMinValue().d1, 65535);
    EXPECT_EQ(grey16->GetMaxValue().d1, 0);
}

// ---- information texts through the slots

TEST(ImageHistogram, InformationTextsShowTheImagesOwnRangesAndLevels) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<OZO_Image>()> make;
        const char* text;
    };
    // Types with countable levels end with the number of distinct levels, while float, double and
    // complex texts have no such line. Floating point values carry six significant digits, so
    // 1234567 reads 1.23457e+06. The RGB minimum of 13 lies below the greys of both pixels, 23 and
    // 20, because it comes from the channel minima.
    const Case cases[] = {
        {"8-bit", [] { return MakeImage<uint8_t>(IMG_GREY8, 2, 2, {0, 5, 5, 200}); },
         " width: 2\n height: 2\n bpp: 8\n Integral type\n min. luminance: 0\n max. luminance: 200\n"
         " number of distinct levels: 3"},
        {"16-bit", [] { return MakeImage<uint16_t>(IMG_GREY16, 2, 2, {7, 1000, 1000, 65535}); },
         " width: 2\n height: 2\n bpp: 16\n Integral type\n min. luminance: 7\n max. luminance: 65535\n"
         " number of distinct levels: 3"},
        {"32-bit", [] { return MakeImage<uint32_t>(IMG_UINT32, 3, 1, {4000000000u, 12, 12}); },
         " width: 3\n height: 1\n bpp: 32\n Integral type\n min. luminance: 12\n max. luminance: 4000000000\n"
         " number of distinct levels: 2"},
        {"float", [] { return MakeImage<float>(IMG_FLOAT, 2, 1, {-1.5f, 0.25f}); },
         " width: 2\n height: 1\n bpp: 32\n Floating point type\n min. luminance: -1.5\n max. luminance: 0.25"},
        {"double", [] { return MakeImage<double>(IMG_DOUBLE, 2, 1, {1e-300, 1234567.0}); },
         " width: 2\n height: 1\n bpp: 64\n Floating point type\n min. luminance: 1e-300\n"
         " max. luminance: 1.23457e+06"},
        // The extremes are the grey levels of the channel-wise records: (10 + 20 + 10) / 3 and (30 + 20 + 40) / 3.
        {"RGB", [] { return RgbImage(2, 1, {{10, 20, 40}, {30, 20, 10}}); },
         " width: 2\n height: 1\n bpp: 24\n Integral type\n min. luminance: 13\n max. luminance: 30\n"
         " number of distinct levels: 2\n min.R 10\n max.R 30\n min.G 20\n max.G 20\n min.B 10\n max.B 40"},
        {"complex", [] { return MakeImage<double>(IMG_COMPLEX, 2, 1, {3, -1, -4, 2}); },
         " width: 2\n height: 1\n bpp: 128\n Complex type\n min. real luminance: -1\n max. real luminance: 3 \n"
         " min. imag. luminance: -4\n max. imag. luminance: 2"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<OZO_Image> image = c.make();
        EXPECT_EQ(image->GetInfoText(), c.text) << c.what;
        EXPECT_EQ(image->store->PinCount(), 0) << c.what;
    }
}

// ---- histogram runs into the label plane

TEST(ImageHistogram, HistogramRunsAreNumberedIntoTheLabelPlane) {
    // A run is an unbroken series of occupied levels, and each pixel is labelled with the number
    // of its level's run. Numbers start at 1 and rise with the level, not with the position: {255,
    // 1} gives {2, 1}. Level 0 gets label 0 and belongs to no run.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<OZO_Image>()> make;
        int runs;
        std::vector<uint32_t> labels;
    };
    // In the RGB case (10, 10, 10) and (11, 9, 10) differ by at most 1 in each channel and form
    // one group. Its lowest key is 10 << 16 | 9 << 8 | 11 = 657675, while (200, 0, 0) has key 200
    // and so becomes group 1 although it comes later in the image.
    const Case cases[] = {
        {"8-bit: levels 1-2 and 5-6; level 0 is background",
         [] { return MakeImage<uint8_t>(IMG_GREY8, 6, 1, {0, 1, 2, 5, 6, 2}); }, 2, {0, 1, 1, 2, 2, 1}},
        {"8-bit: only level 0", [] { return MakeImage<uint8_t>(IMG_GREY8, 3, 1, {0, 0, 0}); }, 0, {0, 0, 0}},
        {"8-bit: level 255 and 1", [] { return MakeImage<uint8_t>(IMG_GREY8, 2, 1, {255, 1}); }, 2, {2, 1}},
        {"binary", [] { return MakeImage<uint8_t>(IMG_BINARY, 3, 1, {1, 0, 1}); }, 1, {1, 0, 1}},
        {"16-bit: 3-4, 900", [] { return MakeImage<uint16_t>(IMG_GREY16, 5, 1, {900, 0, 3, 4, 3}); }, 2,
         {2, 0, 1, 1, 1}},
        {"16-bit: every other level", [] { return MakeImage<uint16_t>(IMG_GREY16, 4, 1, {1, 3, 5, 7}); }, 4,
         {1, 2, 3, 4}},
        {"32-bit: 3-4, 9", [] { return MakeImage<uint32_t>(IMG_UINT32, 4, 1, {0, 3, 4, 9}); }, 2, {0, 1, 1, 2}},
        {"32-bit: 1 after 0 opens a run", [] { return MakeImage<uint32_t>(IMG_UINT32, 3, 1, {1, 0, 2}); }, 1,
         {1, 0, 1}},
        {"32-bit: values far apart",
         [] { return MakeImage<uint32_t>(IMG_UINT32, 4, 1, {4000000001u, 5, 4000000000u, 0}); }, 2, {2, 1, 2, 0}},
        // Groups are numbered in the order of their lowest colour key (blue << 16 | green << 8 | red).
        {"RGB: touching colours, a lone colour, black",
         [] { return RgbImage(4, 1, {{10, 10, 10}, {200, 0, 0}, {0, 0, 0}, {11, 9, 10}}); }, 2, {2, 1, 0, 2}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<OZO_Image> image = c.make();
        EXPECT_EQ(image->LabelHistogramRuns(), c.runs) << c.what;
        EXPECT_EQ(Labels(*image), c.labels) << c.what;
        EXPECT_EQ(image->store->PinCount(), 0) << c.what;
    }
}

TEST(ImageHistogram, TypesWithoutRunsAnswerMinusOneAndWriteNoLabels) {
    for (int type : {IMG_FLOAT, IMG_DOUBLE, IMG_COMPLEX, IMG_SPECTRUM}) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(2, 2, type));
        std::memset(image->store->buffer, 0, size_t(image->store->byteSize));
        // The -1 sets "this type has no runs" apart from 0, the answer for an image that holds
        // only background.
        EXPECT_EQ(image->LabelHistogramRuns(), -1) << type;
        EXPECT_FALSE(image->store->hasLabel) << type;
    }
}

TEST(ImageHistogram, TheRunNumbersAreTakenIntoTheDestinationChosenByTheCount) {
    auto source = MakeImage<uint16_t>(IMG_GREY16, 4, 1, {10, 11, 30, 0});
    const int runs = source->LabelHistogramRuns();
    ASSERT_EQ(runs, 2);
    // Two runs fit into one byte, so an 8-bit destination is enough here. Levels 10 and 11 touch
    // and form run 1, 30 is run 2 and 0 stays background.
    OZO_Image1 destination(4, 1);
    EXPECT_EQ(destination.TakeLabels(source.get()), 0);
    const uint8_t* taken = destination.store->buffer;
    EXPECT_EQ(std::vector<uint8_t>(taken, taken + 4), (std::vector<uint8_t>{1, 1, 2, 0}));
}

TEST(ImageHistogram, AFailedRunLabellingIsThrownAndLeavesNoLabelsToTake) {
    // A 32-bit image whose histogram cannot be had, over labels of an earlier labelling.
    auto image = MakeImage<uint32_t>(IMG_UINT32, 3, 1, {1, 2, 3});
    image->store->AllocateLabelPlane(3);
    // A value no run labelling of three pixels could give, so leftovers of the earlier labels
    // would be recognised at once.
    std::fill_n(reinterpret_cast<uint32_t*>(image->store->labelPlane), 3, 0xdeadu);
    {
        // The refusal lasts only as long as this object lives. The inner block ends it, so the
        // labelling at the end of the test can get its histogram.
        RefuseArrays refuse(HistogramArray::Values);
        EXPECT_EQ(ozotest::StatusOf([&] { image->LabelHistogramRuns(); }), ST_NO_MEMORY_32BIT);
    }
    EXPECT_FALSE(image->store->hasLabel);
    EXPECT_EQ(image->store->PinCount(), 0);
    OZO_Image1 destination(3, 1);
    // Fills the destination with a marker: a refused TakeLabels must leave the 9s as they are.
    std::memset(destination.store->buffer, 9, 3);
    EXPECT_EQ(destination.TakeLabels(image.get()), ST_NO_LABELS);
    EXPECT_EQ(destination.store->buffer[0], 9);
    // Once the histogram can be had the labelling works again.
    EXPECT_EQ(image->LabelHistogramRuns(), 1);
    EXPECT_EQ(destination.TakeLabels(image.get()), 0);
    EXPECT_EQ(destination.store->buffer[2], 1);
}

TEST(ImageHistogram, ARunLabellingWhosePixelsAreLostThrows210AndDropsTheLabels) {
    for (int type : {IMG_GREY8, IMG_GREY16, IMG_RGB24, IMG_UINT32}) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(2, 2, type));
        // The bytes are 1 and not 0 because level 0 is background and gives no run. Every pixel
        // then has the same value above 0, for example 0x0101 = 257 in 16 bits, so there is a run
        // to find.
        std::memset(image->store->buffer, 1, size_t(image->store->byteSize));
        ASSERT_GE(image->LabelHistogramRuns(), 1) << type;
        ASSERT_TRUE(image->store->hasLabel) << type;
        // The first labelling succeeded and its labels are still there. The second one fails for
        // want of pixels and must take the old labels away too, and also give back its pins while
        // throwing.
        LoseThePixels(*image);
        EXPECT_EQ(ozotest::StatusOf([&] { image->LabelHistogramRuns(); }), ST_CACHE_RESTORE_FAILED) << type;
        EXPECT_FALSE(image->store->hasLabel) << type;
        EXPECT_EQ(image->store->PinCount(), 0) << type;
    }
}

TEST(ImageHistogram, ChangedPixelsDropTheRunLabels) {
    auto image = MakeImage<uint8_t>(IMG_GREY8, 2, 1, {3, 4});
    ASSERT_EQ(image->LabelHistogramRuns(), 1);
    // Run labels describe the pixels they were made from, so a declared change ends them and
    // TakeLabels refuses with ST_NO_LABELS.
    image->PixelsChanged();
    EXPECT_FALSE(image->store->hasLabel);
    OZO_Image1 destination(2, 1);
    EXPECT_EQ(destination.TakeLabels(image.get()), ST_NO_LABELS);
}

// Run numbers and object labels share one label plane. Writing runs therefore has to reset the
// object count and the object list in the cache, or later object measures would read run numbers
// as objects.
TEST(ImageHistogram, RunLabelsOfABinaryImageEndItsObjectLabelling) {
    auto image = BinaryFromRows({"1100011", "1100000"});
    // The left block of 2 x 2 pixels and the right pair are two objects, of 4 and 2 pixels.
    EXPECT_EQ(image->LabelObjects(0), 2u);
    EXPECT_EQ(image->GetMaxObjectArea(0), 4u);
    // The run numbers overwrite the object labels: every foreground pixel is run 1.
    EXPECT_EQ(image->LabelHistogramRuns(), 1);
    EXPECT_EQ(LabelRows(*image), (std::vector<std::string>{"1100011", "1100000"}));
    EXPECT_EQ(image->cache.objectCount, NOT_COUNTED);
    EXPECT_TRUE(image->cache.objects.empty());
    // Object measures label again instead of reading the runs as one object of 6 pixels.
    EXPECT_EQ(image->GetMaxObjectArea(0), 4u);
    EXPECT_EQ(image->GetObjectCount(0), 2);
    // The object labelling has been written back over the runs: the right pair is object 2 again,
    // where the runs had 1 for every foreground pixel.
    EXPECT_EQ(LabelRows(*image), (std::vector<std::string>{"1100022", "1100000"}));
}
