// Generators: fill, the inscribed ellipse, Gaussians, the binary shapes and the kernel prepared for
// a Fourier convolution.
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/kernels/sums.h"
#include "engine/kernels/swap_quadrants.h"
#include "engine/statistics/sum_of_floats.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;
using ozotest::NewImage;

namespace {

// Rows of a byte image as text: "00100/11111/00100".
std::string Rows(const OZO_Image& image) {
    const std::vector<uint8_t> e = ElementsOf<uint8_t>(image);
    std::string s;
    for (int y = 0; y < image.height; ++y) {
        if (y) s += '/';
        for (int x = 0; x < image.width; ++x) s += char('0' + e[size_t(y * image.width + x)]);
    }
    return s;
}

// The status is checked with EXPECT because a fatal gtest assertion returns without a value, which
// does not compile in a function that returns a string.
std::string Ellipse(int width, int height) {
    auto image = NewImage(width, height, IMG_GREY8);
    EXPECT_EQ(image->MakeEllipse(1, false), 0);
    return Rows(*image);
}

// The measure of an even side's half-integer offset x with A^2 given; of an odd side's integer offset.
double Term(int n, int k, double a2) {
    // An odd side is measured from its middle pixel against half the side, and a2 is not used: n =
    // 5, k = 0 gives x = -2 and 4 / 4 = 1, so the end pixel lies exactly on the boundary. For n =
    // 1 half is 0, and the early 0.0 avoids dividing 0 by 0.
    if (n % 2) {
        const int half = n / 2;
        const int x = k - half;
        return x == 0 ? 0.0 : double(x * x) / double(half * half);
    }
    // The centre of an even side falls between two pixels. For n = 4 and a2 = 2.5 the end pixel
    // measures 1.5^2 / 2.5 = 0.9 and the inner one 0.5^2 / 2.5 = 0.1.
    const double x = k - n / 2 + 0.5;
    return x * x / a2;
}

// The outside test of the parity table with the given semi-axes squared of even sides.
bool Outside(int w, int h, int x, int y, double a2, double b2) {
    const double t = Term(w, x, a2) + Term(h, y, b2);
    // Each flag is false only on the centre line of an odd side; an even side has no such line, so
    // its flag stays true. With two odd sides they settle the ties at t = 1: the tip of an axis is
    // inside, another pixel exactly on the boundary is outside.
    const bool rowOffset = !(h % 2 && y == h / 2), columnOffset = !(w % 2 && x == w / 2);
    if (w % 2 && h % 2) return t > 1 || (t == 1 && rowOffset && columnOffset);
    if (!(w % 2) && !(h % 2)) return t - 0.000001 > 1;
    if (!(w % 2)) return t - 0.000001 > 1 || (t == 1 && rowOffset);
    return t - 0.000001 > 1 || (t == 1 && columnOffset);
}

double ClosedA2(int n) { return (double(n - 1) * (n - 1) + 1) / 4; }
double WrittenA2(int n) {
    // Equal to ClosedA2 in exact arithmetic, 2.5 for n = 4, but the root, the product and the
    // division can round, so the last bits may differ, and simplifying the expression could change
    // them. For n = 1 it is 0 / 0, NaN, which reaches no comparison because Term ignores a2 for an
    // odd side.
    const double s = std::sqrt(double((n - 1) * (n - 1) + 1)) * (n - 1) * 0.5 / (n - 1);
    return s * s;
}

}  // namespace

TEST(Generators, FillClampsIntoEveryType) {
    struct Case {
        int type;
        double value;
        std::vector<double> want;  // per plane, one pixel
    };
    // The wanted values pin the conversion: out-of-range values clamp to the ends of the type,
    // fractions are cut and not rounded (2.9 gives 2), and NaN becomes 0 in a byte. Complex and
    // spectrum images take the value in the first plane and 0 in the second.
    const Case cases[] = {
        {IMG_GREY8, 300, {255}},   {IMG_GREY8, -1, {0}},       {IMG_GREY8, 2.9, {2}},
        {IMG_BINARY, 2.9, {2}},    {IMG_GREY8, NAN, {0}},      {IMG_GREY16, 1e9, {65535}},
        {IMG_UINT32, 5e9, {4294967295.0}},                     {IMG_RGB24, 77.7, {77, 77, 77}},
        {IMG_FLOAT, 1e300, {3.4028234663852886e38}},           {IMG_FLOAT, -1e300, {-3.4028234663852886e38}},
        {IMG_FLOAT, 0.1, {double(0.1f)}},                      {IMG_DOUBLE, -1e300, {-1e300}},
        {IMG_COMPLEX, 2.5, {2.5, 0}},                          {IMG_SPECTRUM, -1, {-1, 0}},
    };
    for (const Case& c : cases) {
        auto image = NewImage(3, 2, c.type);
        // A maximum is planted in the cache so that the IsUnset check after the fill fails if Fill
        // leaves the stale value behind.
        image->cache.cachedMax = PixelValue::Real(1);
        EXPECT_EQ(image->Fill(c.value), 0);
        std::vector<double> got;
        const int64_t n = 6;
        // Planes lie one after another, so plane p starts at element p * 6. Elements are widened
        // to double without loss, which is why 0.1 in a float image is compared with double(0.1f).
        for (size_t p = 0; p < c.want.size(); ++p) {
            for (int64_t i = 0; i < n; ++i) {
                double v;
                switch (c.type) {
                case IMG_GREY16: v = ElementsOf<uint16_t>(*image)[size_t(p * n + i)]; break;
                case IMG_UINT32: v = ElementsOf<uint32_t>(*image)[size_t(p * n + i)]; break;
                case IMG_FLOAT: v = ElementsOf<float>(*image)[size_t(p * n + i)]; break;
                case IMG_DOUBLE:
                case IMG_COMPLEX:
                case IMG_SPECTRUM: v = ElementsOf<double>(*image)[size_t(p * n + i)]; break;
                default: v = ElementsOf<uint8_t>(*image)[size_t(p * n + i)];
                }
                EXPECT_EQ(v, c.want[p]) << "type " << c.type << " value " << c.value << " plane " << p;
            }
        }
        EXPECT_TRUE(image->cache.cachedMax.IsUnset());
    }
}

TEST(Generators, EllipseInclusionByTheParityOfTheSides) {
    EXPECT_EQ(Ellipse(5, 3), "00100/11111/00100");
    EXPECT_EQ(Ellipse(5, 5), "00100/01110/11111/01110/00100");
    EXPECT_EQ(Ellipse(2, 2), "11/11");
    EXPECT_EQ(Ellipse(4, 4), "0110/1111/1111/0110");
    EXPECT_EQ(Ellipse(4, 3), "0000/1111/0000");
    EXPECT_EQ(Ellipse(1, 4), "1/1/1/1");
    EXPECT_EQ(Ellipse(6, 1), "111111");
    // 11 x 11: t is exactly 1 at (+-3, +-4) and (+-4, +-3), outside; the axis ends are inside.
    auto image = NewImage(11, 11, IMG_GREY8);
    ASSERT_EQ(image->MakeEllipse(1, false), 0);
    const std::vector<uint8_t> e = ElementsOf<uint8_t>(*image);
    auto at = [&](int dx, int dy) { return e[size_t((5 + dy) * 11 + 5 + dx)]; };
    for (int sx : {-1, 1})
        for (int sy : {-1, 1}) {
            EXPECT_EQ(at(3 * sx, 4 * sy), 0);
            EXPECT_EQ(at(4 * sx, 3 * sy), 0);
            EXPECT_EQ(at(3 * sx, 3 * sy), 1);
        }
    EXPECT_EQ(at(0, 5), 1);
    EXPECT_EQ(at(0, -5), 1);
    EXPECT_EQ(at(5, 0), 1);
    EXPECT_EQ(at(-5, 0), 1);
    EXPECT_EQ(at(1, 5), 0);
}

TEST(Generators, EllipseAgreesWithTheWindowMaskFormulaUpToSixteenAcross) {
    // The window mask of the block helpers takes A^2 = ((n - 1)^2 + 1) / 4; the ellipse forms it
    // through a square root. Wherever the two masks differ, the two A^2 must put the cell on
    // opposite sides of the test.
    for (int w = 1; w <= 16; ++w) {
        for (int h = 1; h <= 16; ++h) {
            auto image = NewImage(w, h, IMG_GREY8);
            ASSERT_EQ(image->MakeEllipse(1, false), 0);
            const std::vector<uint8_t> e = ElementsOf<uint8_t>(*image);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool thin = w == 1 || h == 1;
                    const bool windowInside = thin || !Outside(w, h, x, y, ClosedA2(w), ClosedA2(h));
                    const bool writtenInside = thin || !Outside(w, h, x, y, WrittenA2(w), WrittenA2(h));
                    EXPECT_EQ(e[size_t(y * w + x)], writtenInside ? 1 : 0) << w << "x" << h << " at " << x << "," << y;
                    // A disagreement with the window mask is accepted only where the two formulas
                    // for A^2 disagree on this cell too, so rounding is the one permitted cause.
                    if (windowInside != (e[size_t(y * w + x)] == 1)) {
                        EXPECT_NE(windowInside, writtenInside) << w << "x" << h << " at " << x << "," << y;
                    }
                }
        }
    }
}

TEST(Generators, EllipseValuesNormalisationAndRefusals) {
    auto d = NewImage(7, 5, IMG_DOUBLE);
    ASSERT_EQ(d->MakeEllipse(3, true), 0);
    const std::vector<double> e = ElementsOf<double>(*d);
    // Normalisation makes the elements sum to the requested value, here 3, and not to 1.
    // MakeGaussian differs: there the sum becomes 1 whatever the amplitude.
    EXPECT_NEAR(std::accumulate(e.begin(), e.end(), 0.0), 3.0, 1e-12);
    auto f = NewImage(7, 5, IMG_FLOAT);
    ASSERT_EQ(f->MakeEllipse(3, true), 0);
    const std::vector<float> fe = ElementsOf<float>(*f);
    EXPECT_NEAR(std::accumulate(fe.begin(), fe.end(), 0.0), 3.0, 1e-5);
    // 8-bit: 10 over more than 10 inside pixels truncates to 0 everywhere.
    auto g = NewImage(7, 5, IMG_GREY8);
    ASSERT_EQ(g->MakeEllipse(10, true), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*g), std::vector<uint8_t>(35, 0));
    // Integral values are truncated to their low bits: 300 is 44 in a byte.
    ASSERT_EQ(g->MakeEllipse(300.5, false), 0);
    // Element 17 is row 2, column 3 (2 * 7 + 3), the centre of the 7 x 5 image. 300.5 loses its
    // fraction, then 300 - 256 = 44, where Fill would clamp to 255.
    EXPECT_EQ(ElementsOf<uint8_t>(*g)[17], 44);
    // Colour: the same drawing in every plane; complex: the real plane, the imaginary zeroed.
    auto rgb = NewImage(3, 3, IMG_RGB24);
    ASSERT_EQ(rgb->MakeEllipse(9, false), 0);
    const std::vector<uint8_t> plus = {0, 9, 0, 9, 9, 9, 0, 9, 0};
    std::vector<uint8_t> three;
    for (int p = 0; p < 3; ++p) three.insert(three.end(), plus.begin(), plus.end());
    EXPECT_EQ(ElementsOf<uint8_t>(*rgb), three);
    auto z = MakeImage<double>(IMG_COMPLEX, 3, 1, {5, 5, 5, 5, 5, 5});
    ASSERT_EQ(z->MakeEllipse(2, false), 0);
    EXPECT_EQ(ElementsOf<double>(*z), (std::vector<double>{2, 2, 2, 0, 0, 0}));
    // Zero sides, nothing written.
    auto noWidth = NewImage(0, 3, IMG_GREY8);
    EXPECT_EQ(noWidth->MakeEllipse(1, false), ST_ELLIPSE_ZERO_X_AXIS);
    auto noHeight = NewImage(3, 0, IMG_DOUBLE);
    EXPECT_EQ(noHeight->MakeEllipse(1, true), ST_ELLIPSE_ZERO_Y_AXIS);
}

TEST(Generators, GaussianCentreSigmaAndNormalisation) {
    auto d = NewImage(3, 3, IMG_DOUBLE);
    ASSERT_EQ(d->MakeGaussian(1, 1, false), 0);
    const double edge = std::exp(-0.5), corner = std::exp(-1.0);
    EXPECT_EQ(ElementsOf<double>(*d), (std::vector<double>{corner, edge, corner, edge, 1, edge, corner, edge, corner}));
    // An even width puts the centre between columns 1 and 2.
    auto wide = NewImage(4, 3, IMG_DOUBLE);
    ASSERT_EQ(wide->MakeGaussian(2, 1, false), 0);
    const std::vector<double> w = ElementsOf<double>(*wide);
    // Element 5 is row 1, column 1, half a pixel left of the centre, so it is the amplitude 2
    // times exp(-0.5^2 / 2). Elements 4 and 7 lie 1.5 pixels away on either side.
    EXPECT_EQ(w[5], 2 * std::exp(-0.25 / 2));
    EXPECT_EQ(w[5], w[6]);
    EXPECT_EQ(w[4], w[7]);
    // The sign of sigma does not matter.
    auto negative = NewImage(4, 3, IMG_DOUBLE);
    ASSERT_EQ(negative->MakeGaussian(2, -1, false), 0);
    EXPECT_EQ(ElementsOf<double>(*negative), w);
    // Normalised: float and double sum to 1.
    for (int type : {IMG_FLOAT, IMG_DOUBLE, IMG_COMPLEX}) {
        auto image = NewImage(9, 7, type);
        ASSERT_EQ(image->MakeGaussian(5, 1.7, true), 0);
        double sum = 0;
        if (type == IMG_FLOAT)
            for (float v : ElementsOf<float>(*image)) sum += v;
        else
            for (double v : ElementsOf<double>(*image)) sum += v;
        EXPECT_NEAR(sum, 1.0, type == IMG_FLOAT ? 1e-6 : 1e-14) << type;
    }
    // 8-bit, amplitude 255, normalised: only an element at least the sum survives, as 1.
    auto g = NewImage(3, 3, IMG_GREY8);
    // The edge neighbours would be 255 * exp(-1 / 0.18), about 0.99, which a byte stores as 0. The
    // sum is therefore 255, held by the centre alone, and 255 / 255 = 1. With sigma 5 the
    // neighbours are nearly as large as the centre, each share of the sum is below 1, and
    // everything truncates to 0.
    ASSERT_EQ(g->MakeGaussian(255, 0.3, true), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*g), (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0}));
    ASSERT_EQ(g->MakeGaussian(255, 5, true), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*g), std::vector<uint8_t>(9, 0));
    // sigma 0: NaN at the centre of a double image, 0 elsewhere; 0 at the centre of an 8-bit one.
    ASSERT_EQ(d->MakeGaussian(1, 0, false), 0);
    const std::vector<double> z = ElementsOf<double>(*d);
    for (int i = 0; i < 9; ++i) {
        if (i == 4) { EXPECT_TRUE(std::isnan(z[size_t(i)])); }
        else EXPECT_EQ(z[size_t(i)], 0.0);
    }
    ASSERT_EQ(g->MakeGaussian(200, 0, false), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*g), std::vector<uint8_t>(9, 0));
}

TEST(Generators, GaussianKernelRefusesAZeroNegativeOrNaNSigmaAndNonSquareImages) {
    for (int type : {IMG_FLOAT, IMG_DOUBLE, IMG_COMPLEX}) {
        auto square = NewImage(5, 5, type);
        ASSERT_EQ(square->Fill(7), 0);
        const std::vector<uint8_t> before = ElementsOf<uint8_t>(*square);
        // NaN needs its own entry: it compares false with 0 in both directions, so a plain sigma
        // <= 0 test would let it through.
        for (double sigma : {-1.0, 0.0, -0.0, double(NAN)}) EXPECT_EQ(square->MakeGaussianKernel(sigma), ST_DEVIATION_NOT_POSITIVE) << sigma;
        auto oblong = NewImage(5, 4, type);
        EXPECT_EQ(oblong->MakeGaussianKernel(1), ST_SET_WIDTH_FAILED);
        EXPECT_EQ(oblong->MakeGaussianKernel(-1), ST_DEVIATION_NOT_POSITIVE);  // sigma is checked first
        EXPECT_EQ(ElementsOf<uint8_t>(*square), before);
        ASSERT_EQ(square->MakeGaussianKernel(0.8), 0);
        double sum = 0;
        if (type == IMG_FLOAT)
            for (float v : ElementsOf<float>(*square)) sum += v;
        else
            for (double v : ElementsOf<double>(*square)) sum += v;  // the imaginary plane is 0
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
}

TEST(Generators, BinaryShapes) {
    auto disc = NewImage(5, 5, IMG_BINARY);
    ASSERT_EQ(disc->MakeCircle(5), 0);
    EXPECT_EQ(Rows(*disc), "00100/01110/11111/01110/00100");
    auto oblong = NewImage(5, 4, IMG_BINARY);
    EXPECT_EQ(oblong->MakeCircle(5), ST_SET_HEIGHT_FAILED);
    // The width is compared first, so the matching height of 4 plays no part. 5.5 below is not
    // truncated to fit 5, and NaN equals no width at all.
    EXPECT_EQ(oblong->MakeCircle(4), ST_SET_WIDTH_FAILED);
    EXPECT_EQ(disc->MakeCircle(NAN), ST_SET_WIDTH_FAILED);
    EXPECT_EQ(disc->MakeCircle(5.5), ST_SET_WIDTH_FAILED);
    auto tall = NewImage(2, 7, IMG_BINARY);
    EXPECT_EQ(tall->MakeVerticalLine(), ST_SET_WIDTH_FAILED);
    auto column = NewImage(1, 7, IMG_BINARY);
    ASSERT_EQ(column->MakeVerticalLine(), 0);
    EXPECT_EQ(Rows(*column), "1/1/1/1/1/1/1");
    EXPECT_EQ(column->MakeHorizontalLine(), ST_SET_HEIGHT_FAILED);
    auto row = NewImage(6, 1, IMG_BINARY);
    ASSERT_EQ(row->MakeHorizontalLine(), 0);
    EXPECT_EQ(Rows(*row), "111111");
}

namespace {

// Circular convolution of an R x C array with the unit impulse at (r, c).
std::vector<double> ConvolveWithImpulse(const std::vector<double>& p, int rows, int columns, int r, int c) {
    std::vector<double> out(p.size(), 0.0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            for (int v = 0; v < rows; ++v)
                for (int u = 0; u < columns; ++u) {
                    const double impulse = (v == r && u == c) ? 1.0 : 0.0;
                    // Adding rows and columns before the remainder keeps the operands positive,
                    // since % takes the sign of its left operand: y = 0, v = 3 gives (0 - 3 + 8) %
                    // 8 = 5.
                    out[size_t(y * columns + x)] += p[size_t(((y - v + rows) % rows) * columns + (x - u + columns) % columns)] * impulse;
                }
    return out;
}

}  // namespace

TEST(Generators, KernelSpectrumPutsTheKernelsCentreWhereAnImpulseIs) {
    const int rows = 8, columns = 10;
    const std::vector<double> k = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};  // 5 wide, 3 high
    auto kernel = MakeImage<double>(IMG_DOUBLE, 5, 3, k);
    std::vector<double> p(size_t(rows * columns), -1.0);
    // What arrives in p is the kernel itself, zero-padded to 8 x 10, with its centre at element
    // (0, 0) and the rest wrapped round the edges. The test convolves it directly, with no
    // transform in between.
    ASSERT_EQ(kernel->KernelSpectrumInto(rows, columns, p.data()), 0);
    // The impulse at (3, 4) leaves the kernel in one piece, while (0, 0), (7, 9) and (1, 8) make
    // it wrap round an edge.
    for (auto [r, c] : {std::pair{0, 0}, std::pair{3, 4}, std::pair{7, 9}, std::pair{1, 8}}) {
        const std::vector<double> out = ConvolveWithImpulse(p, rows, columns, r, c);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                EXPECT_EQ(out[size_t(((r + dy + rows) % rows) * columns + (c + dx + columns) % columns)], k[size_t((1 + dy) * 5 + 2 + dx)])
                    << "impulse " << r << "," << c << " offset " << dy << "," << dx;
        EXPECT_EQ(std::accumulate(out.begin(), out.end(), 0.0), 120.0);  // nothing else is there
    }
    // 3 x 3 into 16 x 16: centre (0, 0), right (0, 1), left (0, 15), upper (15, 0).
    auto small = MakeImage<float>(IMG_FLOAT, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    std::vector<double> q(256, -1.0);
    ASSERT_EQ(small->KernelSpectrumInto(16, 16, q.data()), 0);
    EXPECT_EQ(q[0], 5);
    EXPECT_EQ(q[1], 6);
    EXPECT_EQ(q[15], 4);
    EXPECT_EQ(q[15 * 16], 2);
    EXPECT_EQ(small->store->PinCount(), 0);
}

TEST(Generators, KernelSpectrumOfAnEvenKernelKeepsItsSum) {
    // 4 x 4 becomes 5 x 5: each new element the mean of its neighbours, the sum kept.
    std::vector<double> k(16);
    std::iota(k.begin(), k.end(), 1.0);
    for (int type : {IMG_DOUBLE, IMG_FLOAT}) {
        auto kernel = type == IMG_DOUBLE ? MakeImage<double>(type, 4, 4, k) : MakeImage<float>(type, 4, 4, std::vector<float>(k.begin(), k.end()));
        std::vector<double> p(64, -1.0);
        ASSERT_EQ(kernel->KernelSpectrumInto(8, 8, p.data()), 0);
        EXPECT_NEAR(std::accumulate(p.begin(), p.end(), 0.0), 136.0, 1e-4);
        int nonZero = 0;
        for (double v : p) nonZero += v != 0;
        EXPECT_EQ(nonZero, 25);
        // The corner of the 5 x 5 is a quarter of the kernel's corner (before the sum is restored).
        EXPECT_NEAR(p[size_t(6 * 8 + 6)] / p[size_t(7 * 8 + 7)], 1.0 / ((1 + 2 + 5 + 6) / 4.0) * 0.25, 1e-6);
    }
}

TEST(Generators, KernelSpectrumRefusals) {
    // The arguments are rows, then columns, so this kernel is 15 wide against 15 columns: an equal
    // width is already too wide. Height is judged differently, as the 3-high kernel against 3 rows
    // below shows.
    auto wide = NewImage(15, 3, IMG_FLOAT);
    std::vector<double> p(15 * 16, -1.0);
    EXPECT_EQ(wide->KernelSpectrumInto(16, 15, p.data()), ST_SEPARABLE_KERNEL_TOO_WIDE);
    auto high = NewImage(3, 17, IMG_DOUBLE);
    EXPECT_EQ(high->KernelSpectrumInto(16, 16, p.data()), ST_SEPARABLE_KERNEL_TOO_HIGH);
    EXPECT_EQ(p, std::vector<double>(15 * 16, -1.0));
    // A kernel as high as the reference passes that check.
    auto full = MakeImage<double>(IMG_DOUBLE, 1, 3, {1, 2, 3});
    std::vector<double> r(3 * 4, -1.0);
    EXPECT_EQ(full->KernelSpectrumInto(3, 4, r.data()), ST_DIMENSIONS_NOT_EVEN);
    // An odd reference: centred, unswapped.
    auto k = MakeImage<double>(IMG_DOUBLE, 1, 1, {7});
    // This refusal comes late: the status reports the odd row count, but p has already been
    // filled. The single element sits at row 15 / 2 = 7, column 16 / 2 = 8, and the rest is 0. The
    // size refusals above leave the array untouched.
    EXPECT_EQ(k->KernelSpectrumInto(15, 16, p.data()), ST_DIMENSIONS_NOT_EVEN);
    std::vector<double> placed(15 * 16, 0.0);
    placed[size_t(7 * 16 + 8)] = 7;
    EXPECT_EQ(p, placed);
    EXPECT_EQ(k->store->PinCount(), 0);
    // Other types have no such operation.
    auto g = NewImage(3, 3, IMG_GREY8);
    EXPECT_EQ(g->KernelSpectrumInto(16, 16, p.data()), ST_NOT_FOR_TYPE);
}

TEST(Generators, SwapQuadrantsInPlaceAndIntoAnotherArray) {
    const int rows = 4, columns = 6;
    std::vector<double> a(24);
    std::iota(a.begin(), a.end(), 0.0);
    std::vector<double> out(24, -1), inPlace = a;
    ASSERT_EQ(SwapQuadrants(a.data(), rows, columns, out.data()), 0);
    ASSERT_EQ(SwapQuadrants(inPlace.data(), rows, columns, inPlace.data()), 0);
    EXPECT_EQ(out, inPlace);
    // Each element moves by half the rows and half the columns: (0, 0) goes to (2, 3), which is
    // element 2 * 6 + 3 = 15.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            EXPECT_EQ(out[size_t(((r + 2) % rows) * columns + (c + 3) % columns)], a[size_t(r * columns + c)]);
    std::vector<double> odd = a;
    EXPECT_EQ(SwapQuadrants(odd.data(), 3, 8, odd.data()), ST_DIMENSIONS_NOT_EVEN);
    EXPECT_EQ(odd, a);
}

TEST(Generators, SumsAddInOrderAndStopAtTheLargest) {
    const double big[] = {1.7976931348623157e308, 1.7976931348623157e308};
    EXPECT_EQ(SumPixels(big, 2), 1.7976931348623157e308);
    const uint32_t words[] = {4294967295u, 1};
    EXPECT_EQ(SumPixels(words, 2), 4294967296.0);
    const uint8_t bytes[] = {9, 1};
    // A count of 0 still returns the first element, and so does the count of -1 below: the sum
    // starts from that element and the count governs what is added after it. The array must
    // therefore hold at least one element.
    EXPECT_EQ(SumPixels(bytes, 0), 9.0);
    const float floats[] = {3e38f, 3e38f, 1};
    EXPECT_EQ(SumOfFloats(floats, 3), 3.4028234663852886e38f);
    const float negative[] = {-3e38f, -3e38f};
    // The cap applies to the upper side only: a sum below the float range becomes minus infinity.
    EXPECT_EQ(SumOfFloats(negative, 2), -std::numeric_limits<float>::infinity());
    const float small[] = {0.1f, 0.2f};
    // The addition is done in double and rounded to float once, at the end.
    EXPECT_EQ(SumOfFloats(small, 2), float(double(0.1f) + double(0.2f)));
    EXPECT_EQ(SumOfFloats(small, -1), 0.1f);
}
