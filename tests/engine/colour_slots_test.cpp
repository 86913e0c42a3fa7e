// Hue, saturation and intensity both ways, and the principal components of the colour channels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/kernels/jacobi_eigen.h"
#include "engine/statistics/colour_transforms.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;
using ozotest::NewImage;

namespace {

constexpr double kPi = std::numbers::pi;

// An RGB image of one row from (R, G, B) triples.
std::unique_ptr<OZO_Image> Colours(const std::vector<std::array<int, 3>>& pixels) {
    const size_t n = pixels.size();
    std::vector<uint8_t> planes(3 * n);
    // Channels are stored as whole planes, not interleaved: with three pixels, the green of pixel
    // 1 lands at 1 * 3 + 1 = 4.
    for (size_t i = 0; i < n; ++i)
        for (size_t c = 0; c < 3; ++c) planes[c * n + i] = uint8_t(pixels[i][c]);
    return MakeImage<uint8_t>(IMG_RGB24, int(n), 1, planes);
}

// A grey v gives intensity v x 255, while a pure primary, whose mean is 85, gives 85 x 257 =
// 21845. Hue maps a full turn to 65535, so a third of a turn is 21845 as well.
TEST(RgbToHsi16, GreysPrimariesAndTheGreyRule) {
    struct Case {
        uint8_t r, g, b;
        uint16_t intensity, saturation, hue;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},
        {255, 255, 255, 65025, 0, 0},  // white is 255 x 255, not 65535
        {128, 128, 128, 32640, 0, 0},
        {255, 0, 0, 21845, 65535, 0},
        {0, 255, 0, 21845, 65535, 21845},  // 2 pi / 3
        {0, 0, 255, 21845, 65535, 43690},  // 4 pi / 3
    };
    for (const Case& c : cases) {
        // Starting from 1 makes an output that was never written show up against an expected 0.
        uint16_t i = 1, s = 1, h = 1;
        RgbToHsi16(&c.r, &c.g, &c.b, 1, &i, &s, &h);
        EXPECT_EQ(i, c.intensity) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(s, c.saturation) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        // One step of slack covers the rounding of the angle; intensity and saturation must match
        // exactly.
        EXPECT_NEAR(h, c.hue, 1) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(ExtractHsi, EveryDestinationType) {
    auto rgb = Colours({{0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 100, 50}});
    auto hue8 = NewImage(7, 1, IMG_GREY8), sat8 = NewImage(7, 1, IMG_GREY8), int8 = NewImage(7, 1, IMG_GREY8);
    ASSERT_EQ(hue8->ExtractHue(rgb.get()), 0);
    ASSERT_EQ(sat8->ExtractSaturation(rgb.get()), 0);
    ASSERT_EQ(int8->ExtractIntensity(rgb.get()), 0);
    const std::vector<uint8_t> h8 = ElementsOf<uint8_t>(*hue8), s8 = ElementsOf<uint8_t>(*sat8);
    // Only the first four pixels are compared: the three greys have neither hue nor saturation,
    // and red has hue 0 with full saturation.
    EXPECT_EQ(std::vector<uint8_t>(h8.begin(), h8.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(s8.begin(), s8.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
    // The mean is cut off, not rounded: (200 + 100 + 50) / 3 = 116.67 becomes 116.
    EXPECT_EQ(ElementsOf<uint8_t>(*int8), (std::vector<uint8_t>{0, 255, 128, 85, 85, 85, 116}));

    // Float and double against the formulas evaluated here in double.
    for (int type : {IMG_FLOAT, IMG_DOUBLE}) {
        auto h = NewImage(7, 1, type), s = NewImage(7, 1, type), in = NewImage(7, 1, type);
        ASSERT_EQ(h->ExtractHue(rgb.get()), 0);
        ASSERT_EQ(s->ExtractSaturation(rgb.get()), 0);
        ASSERT_EQ(in->ExtractIntensity(rgb.get()), 0);
        std::vector<double> hv(7), sv(7), iv(7);
        // Reading both types back as doubles lets one set of checks serve float and double images.
        ASSERT_EQ(h->CopyToDoubles(hv.data()), 0);
        ASSERT_EQ(s->CopyToDoubles(sv.data()), 0);
        ASSERT_EQ(in->CopyToDoubles(iv.data()), 0);
        const double tolerance = type == IMG_FLOAT ? 1e-6 : 1e-12;
        EXPECT_NEAR(hv[3], 0, tolerance);
        EXPECT_NEAR(hv[4], 2 * kPi / 3, 1e-6);
        EXPECT_NEAR(hv[5], 4 * kPi / 3, 1e-6);
        EXPECT_EQ(sv[0], 0);
        EXPECT_EQ(sv[1], 0);
        EXPECT_NEAR(sv[3], 1, tolerance);
        // (200, 100, 50): theta = acos((100 + 150) / 2 / sqrt(100^2 + 150 * 50)), G > B.
        EXPECT_NEAR(hv[6], std::acos(125.0 / std::sqrt(10000.0 + 7500.0)), 1e-6);
        // Saturation is 1 - min / mean, here 1 - 50 / 116.67 = 0.571.
        EXPECT_NEAR(sv[6], 1 - 50.0 / (350.0 / 3), tolerance);
        EXPECT_NEAR(iv[6], 350.0 / 3, 1e-4);
    }
}

TEST(ExtractHsi, Checks) {
    auto rgb = NewImage(4, 3, IMG_RGB24);
    auto grey = NewImage(4, 3, IMG_GREY8);
    auto narrow = NewImage(3, 3, IMG_RGB24);
    auto low = NewImage(4, 2, IMG_RGB24);
    auto h8 = NewImage(4, 3, IMG_GREY8), hf = NewImage(4, 3, IMG_FLOAT);
    // The status for a source that is not RGB depends on the destination: the 8-bit and the float
    // image report the same grey source with different codes.
    EXPECT_EQ(h8->ExtractHue(grey.get()), ST_CONVERT_NEEDS_24BIT);
    EXPECT_EQ(hf->ExtractHue(grey.get()), ST_CONVERT_SOURCE_NOT_24BIT);
    EXPECT_EQ(h8->ExtractSaturation(narrow.get()), ST_WIDTH_DIFFERS);
    EXPECT_EQ(hf->ExtractIntensity(low.get()), ST_HEIGHT_DIFFERS);
    EXPECT_EQ(hf->ExtractHue(nullptr), ST_NO_SOURCE);
    auto g16 = NewImage(4, 3, IMG_GREY16);
    // The source is valid and the sizes agree, so the refusal comes from the 16-bit destination
    // alone. Such an image gets its principal component through ConvertInto, as a later test
    // shows.
    EXPECT_EQ(g16->ExtractHue(rgb.get()), ST_NOT_FOR_TYPE);
    EXPECT_EQ(g16->FirstPrincipalComponent(rgb.get()), ST_NOT_FOR_TYPE);
}

// Float HSI images of the colours, back to RGB.
TEST(ComposeFromHsi, RoundTripWithinOneLevelOverAColourGrid) {
    std::vector<std::array<int, 3>> grid;
    // Steps of 15 reach 255 exactly, giving 18 levels a channel and 18^3 = 5832 pixels, with every
    // grey, black and white among them where the hue is undefined.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) grid.push_back({r, g, b});
    auto rgb = Colours(grid);
    const int n = int(grid.size());
    // Float images hold the three parts without cutting them to 8 bits, which the one-level limit
    // below depends on.
    auto h = NewImage(n, 1, IMG_FLOAT), s = NewImage(n, 1, IMG_FLOAT), i = NewImage(n, 1, IMG_FLOAT);
    ASSERT_EQ(h->ExtractHue(rgb.get()), 0);
    ASSERT_EQ(s->ExtractSaturation(rgb.get()), 0);
    ASSERT_EQ(i->ExtractIntensity(rgb.get()), 0);
    auto back = NewImage(n, 1, IMG_RGB24);
    ASSERT_EQ(back->ComposeFromHsi(h.get(), s.get(), i.get()), 0);
    const std::vector<uint8_t> a = ElementsOf<uint8_t>(*rgb), b = ElementsOf<uint8_t>(*back);
    // k runs over the red plane, then green, then blue, so k % n is the pixel at fault. ASSERT
    // stops at the first one instead of reporting thousands.
    for (size_t k = 0; k < a.size(); ++k) ASSERT_LE(std::abs(int(a[k]) - int(b[k])), 1) << "element " << k;
}

TEST(ComposeFromHsi, EdgeCasesAndChecks) {
    // One hue in range, one a quarter turn below zero and one so large that subtracting 2 pi from
    // it in float changes nothing.
    auto hue = MakeImage<float>(IMG_FLOAT, 3, 1, {0.0f, float(-kPi / 2), 1e30f});
    auto sat = MakeImage<float>(IMG_FLOAT, 3, 1, {0.0f, 0.5f, 0.5f});
    auto in = MakeImage<float>(IMG_FLOAT, 3, 1, {100.0f, 100.0f, 100.0f});
    auto out = NewImage(3, 1, IMG_RGB24);
    ASSERT_EQ(out->ComposeFromHsi(hue.get(), sat.get(), in.get()), 0);
    // Elements 0, 3 and 6 are the red, green and blue of pixel 0. Its saturation is 0, so all
    // three equal the intensity of 100.
    EXPECT_EQ(ElementsOf<uint8_t>(*out)[0], 100);
    EXPECT_EQ(ElementsOf<uint8_t>(*out)[3], 100);
    EXPECT_EQ(ElementsOf<uint8_t>(*out)[6], 100);
    const std::vector<float> wrapped = ElementsOf<float>(*hue);
    // Exact equality holds because the wrap is a single float addition of 2 pi. The caller's hue
    // image is changed by the call, so a hue source cannot be taken as read-only.
    EXPECT_EQ(wrapped[1], float(-kPi / 2) + 6.2831855f);  // written back into the hue source
    EXPECT_NEAR(wrapped[1], 3 * kPi / 2, 1e-6);
    // A hue far beyond the range ends in range instead of stepping forever.
    EXPECT_GE(wrapped[2], 0.0f);
    EXPECT_LT(wrapped[2], 6.2831855f);

    // Non-finite hues are coloured as NaN and left as they are.
    auto odd = MakeImage<float>(IMG_FLOAT, 3, 1, {INFINITY, -INFINITY, NAN});
    auto sat3 = MakeImage<float>(IMG_FLOAT, 3, 1, {0.5f, 0.5f, 0.5f});
    ASSERT_EQ(out->ComposeFromHsi(odd.get(), sat3.get(), in.get()), 0);
    const std::vector<float> kept = ElementsOf<float>(*odd);
    EXPECT_TRUE(std::isinf(kept[0]) && kept[0] > 0);
    EXPECT_TRUE(std::isinf(kept[1]) && kept[1] < 0);
    EXPECT_TRUE(std::isnan(kept[2]));
    const std::vector<uint8_t> colours = ElementsOf<uint8_t>(*out);
    // Indexes 0 to 2 are the red values of the three pixels, the last of them belonging to the NaN
    // hue.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(colours[size_t(p)], colours[2]) << p;  // same colour as the NaN

    // The bad saturation sits in pixel 1 behind a valid pixel 0, so code that wrote colours while
    // still checking could be caught by the comparison at the end.
    auto high = MakeImage<float>(IMG_FLOAT, 3, 1, {0.0f, 1.5f, 0.5f});
    auto negative = MakeImage<float>(IMG_FLOAT, 3, 1, {0.0f, -0.1f, 0.5f});
    auto bytes = NewImage(3, 1, IMG_GREY8);
    auto narrow = NewImage(2, 1, IMG_FLOAT);
    // Taken before the six refused calls: a call that returns an error must leave the destination
    // as it was.
    const std::vector<uint8_t> before = ElementsOf<uint8_t>(*out);
    EXPECT_EQ(out->ComposeFromHsi(hue.get(), high.get(), in.get()), ST_HSI_SATURATION_ABOVE_1);
    EXPECT_EQ(out->ComposeFromHsi(hue.get(), negative.get(), in.get()), ST_HSI_SATURATION_NEGATIVE);
    EXPECT_EQ(out->ComposeFromHsi(hue.get(), bytes.get(), in.get()), ST_CONVERT_NEEDS_FLOAT);
    EXPECT_EQ(out->ComposeFromHsi(hue.get(), sat.get(), bytes.get()), ST_CONVERT_NEEDS_FLOAT);
    EXPECT_EQ(out->ComposeFromHsi(hue.get(), sat.get(), narrow.get()), ST_WIDTH_DIFFERS);
    EXPECT_EQ(out->ComposeFromHsi(hue.get(), nullptr, in.get()), ST_NO_SOURCE);
    EXPECT_EQ(ElementsOf<uint8_t>(*out), before);
}

std::unique_ptr<OZO_Image> RandomColours(int w, int h, unsigned seed) {
    // A fixed seed and plain remainders give the same picture with every standard library, which
    // the standard's distributions do not promise. Each statement draws once, so the order of
    // draws is fixed too.
    std::mt19937 random(seed);
    std::vector<uint8_t> planes(size_t(3 * w * h));
    const int64_t n = int64_t(w) * h;
    for (int64_t i = 0; i < n; ++i) {
        // Correlated channels, so that the components differ.
        const int base = int(random() % 200);
        // No channel can leave 0 to 255: red is at most 199 + 49 = 248, green at most 99 + 29 =
        // 128 and blue at least 255 - 199 - 39 = 17. Red and green rise with the base while blue
        // falls.
        planes[size_t(i)] = uint8_t(base + random() % 50);
        planes[size_t(n + i)] = uint8_t(base / 2 + random() % 30);
        planes[size_t(2 * n + i)] = uint8_t(255 - base - random() % 40);
    }
    return MakeImage<uint8_t>(IMG_RGB24, w, h, planes);
}

TEST(PrincipalComponents, CovarianceAndEigenDecomposition) {
    const int w = 37, h = 23;
    auto rgb = RandomColours(w, h, 5);
    const std::vector<uint8_t> p = ElementsOf<uint8_t>(*rgb);
    const int64_t n = int64_t(w) * h;
    double cov[3][3], means[3];
    // The three planes are passed as separate pointers n elements apart, with the number of rows
    // before the number of columns.
    ChannelCovariance(p.data(), p.data() + n, p.data() + 2 * n, h, w, cov, means);
    double m[3] = {};
    for (int c = 0; c < 3; ++c) {
        for (int64_t i = 0; i < n; ++i) m[c] += p[size_t(c * n + i)];
        m[c] /= double(n);
        EXPECT_NEAR(means[c], m[c], 1e-12);
    }
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            double direct = 0;
            // The sum is divided by n, not n - 1, so this is the covariance of the whole picture
            // and not an estimate from a sample.
            for (int64_t i = 0; i < n; ++i) direct += (p[size_t(a * n + i)] - m[a]) * (p[size_t(b * n + i)] - m[b]);
            // The tolerance grows with the value, and the added 1 keeps it usable when a
            // covariance is near zero.
            EXPECT_NEAR(cov[a][b], direct / double(n), 1e-9 * (1 + std::fabs(direct / double(n))));
        }
    // V diag(values) V^T gives the covariance back to single precision.
    float A[4][4] = {}, V[4][4] = {}, values[4] = {}, w1[4], w2[4];
    float* aRows[4] = {A[0], A[1], A[2], A[3]};
    float* vRows[4] = {V[0], V[1], V[2], V[3]};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) A[a + 1][b + 1] = float(cov[a][b]);
    int rotations = 0;
    JacobiEigen(aRows, 3, values, vRows, rotations, w1, w2);
    // Puts the eigenvalues in falling order and moves the eigenvectors with them. Without it
    // values[1] need not be the largest, which the variance check at the end relies on.
    SortEigen(values, vRows, 3);
    EXPECT_GE(values[1], values[2]);
    EXPECT_GE(values[2], values[3]);
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) {
            double rebuilt = 0;
            // Eigenvectors are the columns of V: V[a][k] is channel a of vector k.
            for (int k = 1; k <= 3; ++k) rebuilt += double(V[a][k]) * values[k] * V[b][k];
            // Compared with cov and not with A, which was handed to the solver. The error allowed
            // is relative to the largest eigenvalue, as suits single precision.
            EXPECT_NEAR(rebuilt, cov[a - 1][b - 1], 1e-5 * values[1]);
        }
    // The first component's variance is the largest eigenvalue.
    auto first = NewImage(w, h, IMG_DOUBLE);
    ASSERT_EQ(first->FirstPrincipalComponent(rgb.get()), 0);
    const std::vector<double> c = ElementsOf<double>(*first);
    double mean = 0, var = 0;
    for (double x : c) mean += x;
    mean /= double(n);
    for (double x : c) var += (x - mean) * (x - mean);
    // The channel means are subtracted before projecting, so the component averages to zero. The
    // projection is on a vector of unit length, which makes its variance the eigenvalue itself.
    EXPECT_NEAR(mean, 0, 1e-3);
    EXPECT_NEAR(var / double(n), values[1], 1e-3 * values[1]);
    auto firstFloat = NewImage(w, h, IMG_FLOAT);
    ASSERT_EQ(firstFloat->FirstPrincipalComponent(rgb.get()), 0);
    const std::vector<float> cf = ElementsOf<float>(*firstFloat);
    // Exact equality means that every value in the double image also fits a float: the double
    // destination gains no precision over the float one.
    for (size_t i = 0; i < cf.size(); ++i) ASSERT_EQ(double(cf[i]), c[i]);
}

TEST(PrincipalComponents, EqualChannelsAndASingleColour) {
    std::vector<std::array<int, 3>> greys;
    for (int v : {10, 50, 90, 200}) greys.push_back({v, v, v});
    auto grey = Colours(greys);
    const std::vector<uint8_t> p = ElementsOf<uint8_t>(*grey);
    double cov[3][3], means[3];
    ChannelCovariance(p.data(), p.data() + 4, p.data() + 8, 1, 4, cov, means);
    // The mean is 350 / 4 = 87.5 and the mean square 50700 / 4 = 12675, so the variance is 12675 -
    // 7656.25 = 5018.75. With equal channels all nine entries of the matrix are this number.
    const double variance = (10 * 10 + 50 * 50 + 90 * 90 + 200 * 200) / 4.0 - 87.5 * 87.5;
    for (auto& row : cov)
        for (double x : row) EXPECT_NEAR(x, variance, 1e-9);
    auto g16 = NewImage(4, 1, IMG_GREY16);
    // Converting RGB to 16-bit grey stores the first principal component, shifted so that its
    // minimum is 0. An eigenvector may point either way, but the shift gives the same minimum and
    // maximum for both.
    ASSERT_EQ(grey->ConvertInto(g16.get()), 0);
    const std::vector<uint16_t> shifted = ElementsOf<uint16_t>(*g16);
    EXPECT_EQ(*std::min_element(shifted.begin(), shifted.end()), 0);
    // The component is sqrt(3) times the centred grey: (200 - 10) sqrt(3) = 329.
    EXPECT_NEAR(*std::max_element(shifted.begin(), shifted.end()), 190 * std::sqrt(3.0), 1.0);

    // A single colour has a covariance of all zeros, so no direction stands out; the result must
    // still be 0 everywhere.
    auto single = Colours({{30, 60, 90}, {30, 60, 90}, {30, 60, 90}});
    auto zero = NewImage(3, 1, IMG_GREY16);
    ASSERT_EQ(single->ConvertInto(zero.get()), 0);
    EXPECT_EQ(ElementsOf<uint16_t>(*zero), (std::vector<uint16_t>{0, 0, 0}));
}

TEST(JacobiEigen, ANonConvergingMatrixThrows7500) {
    float A[4][4] = {}, V[4][4] = {}, values[4] = {}, w1[4], w2[4];
    float* aRows[4] = {A[0], A[1], A[2], A[3]};
    float* vRows[4] = {V[0], V[1], V[2], V[3]};
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) A[a][b] = 1.0f;
    // The NaN is set on both sides of the diagonal to keep the matrix symmetric in form. A sum
    // that includes it is NaN and never compares equal to zero, so the rotations cannot be found
    // to have converged.
    A[1][2] = A[2][1] = std::nanf("");
    int rotations = 0;
    // StatusOf runs the call and hands back the status it threw, so the exception can be compared
    // like a return value.
    EXPECT_EQ(ozotest::StatusOf([&] { JacobiEigen(aRows, 3, values, vRows, rotations, w1, w2); }),
              ST_EIGENVECTORS_FAILED);
}

}  // namespace
