// Combining two real images into a complex one, the spectrum test against a direct DFT, the
// complex ordering, the element-wise maximum and the class palette.
#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/kernels/complex_planes.h"
#include "engine/kernels/palette_bgr.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;
using ozotest::NewImage;

namespace {

// The centred DFT of a real image, made exactly Hermitian: real plane then imaginary plane.
std::vector<double> CentredSpectrum(int W, int H) {
    std::vector<double> image(size_t(W * H));
    // A sine with a short sawtooth on top gives a real image without symmetry of its own.
    for (int i = 0; i < W * H; ++i) image[size_t(i)] = std::sin(i * 0.7) * 10 + (i % 5);
    std::vector<std::complex<double>> F(size_t(W * H));
    const double twoPi = 2 * std::numbers::pi;
    for (int v = 0; v < H; ++v)
        for (int u = 0; u < W; ++u) {
            // Summed directly from the definition, independent of any fast transform. The cost
            // grows with (W * H) squared, so sizes must stay small.
            std::complex<double> s = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    s += image[size_t(y * W + x)] * std::polar(1.0, -twoPi * (double(u) * x / W + double(v) * y / H));
            // Centred: frequency (u, v) lands at ((u + W/2) mod W, (v + H/2) mod H).
            F[size_t(((v + H / 2) % H) * W + (u + W / 2) % W)] = s;
        }
    const int cx = W / 2, cy = H / 2;
    std::vector<std::complex<double>> G(F.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The mirror of a point through the centre, wrapped at the edges: for W = 16, column 3
            // pairs with 13, while columns 0 and 8 are their own mirrors.
            const int mx = ((2 * cx - x) % W + W) % W, my = ((2 * cy - y) % H + H) % H;
            // The direct sums leave rounding differences between mirrored points. Averaging each
            // value with the conjugate of its mirror makes the pairs match to the last bit, and
            // leaves a point that is its own mirror with an imaginary part of exactly 0.
            G[size_t(y * W + x)] = (F[size_t(y * W + x)] + std::conj(F[size_t(my * W + mx)])) / 2.0;
        }
    std::vector<double> planes(size_t(2 * W * H));
    for (int i = 0; i < W * H; ++i) {
        planes[size_t(i)] = G[size_t(i)].real();
        planes[size_t(W * H + i)] = G[size_t(i)].imag();
    }
    return planes;
}

// Combines the two halves of the planes and returns the type the destination ends up with,
// IMG_COMPLEX or IMG_SPECTRUM. The values must come through unchanged in either case.
int CombinedType(int W, int H, const std::vector<double>& planes) {
    const size_t n = size_t(W * H);
    auto re = MakeImage<double>(IMG_DOUBLE, W, H, std::vector<double>(planes.begin(), planes.begin() + long(n)));
    auto im = MakeImage<double>(IMG_DOUBLE, W, H, std::vector<double>(planes.begin() + long(n), planes.end()));
    auto destination = NewImage(W, H, IMG_COMPLEX);
    // EXPECT and not ASSERT, because ASSERT returns without a value and works only in void
    // functions.
    EXPECT_EQ(destination->CombineIntoComplex(re.get(), im.get()), 0);
    EXPECT_EQ(ElementsOf<double>(*destination), planes);
    return destination->TypeCode();
}

TEST(CombineIntoComplex, ADirectTransformOfARealImageIsMarkedAsSpectrum) {
    EXPECT_EQ(CombinedType(16, 16, CentredSpectrum(16, 16)), IMG_SPECTRUM);
    EXPECT_EQ(CombinedType(32, 16, CentredSpectrum(32, 16)), IMG_SPECTRUM);
    std::vector<double> changed = CentredSpectrum(16, 16);
    // Row 3, column 5 of the real plane. Its mirror at row 13, column 11 stays as it was, so a
    // difference of 1e-9 is enough to lose the spectrum mark.
    changed[size_t(16 * 3 + 5)] += 1e-9;
    EXPECT_EQ(CombinedType(16, 16, changed), IMG_COMPLEX);
    // Symmetry alone is not enough: these planes are built in the same way, yet 8 x 8 and 24 x 24
    // stay complex, where sides of 16 and 32 are accepted.
    EXPECT_EQ(CombinedType(8, 8, CentredSpectrum(8, 8)), IMG_COMPLEX);
    EXPECT_EQ(CombinedType(24, 24, CentredSpectrum(24, 24)), IMG_COMPLEX);
}

TEST(CombineIntoComplex, EdgeCases) {
    auto zeros = MakeImage<uint8_t>(IMG_GREY8, 16, 16, std::vector<uint8_t>(256, 0));
    auto destination = NewImage(16, 16, IMG_COMPLEX);
    // All zeros are trivially symmetric. One image may also serve as both sources.
    ASSERT_EQ(destination->CombineIntoComplex(zeros.get(), zeros.get()), 0);
    EXPECT_EQ(destination->TypeCode(), IMG_SPECTRUM);

    auto ones = MakeImage<float>(IMG_FLOAT, 32, 16, std::vector<float>(512, 1.0f));
    auto nothing = MakeImage<float>(IMG_FLOAT, 32, 16, std::vector<float>(512, 0.0f));
    std::vector<float> withNan(512, 0.0f);
    // The NaN is at (1, 1) and its mirror at (31, 15). NaN equals nothing, so the pair cannot
    // match, whether it comes in the real or the imaginary source.
    withNan[size_t(1 * 32 + 1)] = std::nanf("");
    auto nan = MakeImage<float>(IMG_FLOAT, 32, 16, withNan);
    auto wide = NewImage(32, 16, IMG_COMPLEX);
    ASSERT_EQ(wide->CombineIntoComplex(ones.get(), nothing.get()), 0);
    EXPECT_EQ(wide->TypeCode(), IMG_SPECTRUM);
    auto second = NewImage(32, 16, IMG_COMPLEX);
    ASSERT_EQ(second->CombineIntoComplex(nan.get(), nothing.get()), 0);
    EXPECT_EQ(second->TypeCode(), IMG_COMPLEX);
    ASSERT_EQ(second->CombineIntoComplex(ones.get(), nan.get()), 0);
    EXPECT_EQ(second->TypeCode(), IMG_COMPLEX);

    auto small = NewImage(20, 12, IMG_COMPLEX);
    auto a = NewImage(20, 12, IMG_GREY8), b = NewImage(20, 10, IMG_GREY8);
    const std::vector<double> before = ElementsOf<double>(*small);
    EXPECT_EQ(small->CombineIntoComplex(a.get(), b.get()), ST_HEIGHT_DIFFERS);
    EXPECT_EQ(small->CombineIntoComplex(nullptr, a.get()), ST_NO_SOURCE);
    // Neither the wrong height nor the missing source may touch the destination.
    EXPECT_EQ(ElementsOf<double>(*small), before);
    auto complexSource = NewImage(20, 12, IMG_COMPLEX);
    EXPECT_EQ(small->CombineIntoComplex(complexSource.get(), a.get()), ST_NOT_FOR_TYPE);
    EXPECT_EQ(small->TypeCode(), IMG_COMPLEX);
    EXPECT_EQ(a->CombineIntoComplex(a.get(), a.get()), ST_NOT_FOR_TYPE);
}

TEST(ComplexGreater, OrdersBySizeThenRealThenImaginary) {
    struct Record {
        double re, im, count;
    };
    // The count serves as a label to recognise records after sorting. Size is |re| + |im|, so four
    // of the five tie at 3 and are ordered by their real part.
    std::vector<Record> records = {{3, 0, 1}, {1, -2, 2}, {0, 0, 3}, {-1, 2, 4}, {-3, 0, 5}};
    // Sorting with it puts the smallest first, so it answers true when its second argument is the
    // greater.
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return ComplexGreater(a, b); });
    const std::vector<double> order = {3, 5, 4, 2, 1};  // (0,0); then size 3: re -3, -1, 1, 3
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(records[i].count, order[i]);
    // A comparison with NaN is false in both directions.
    const double nan[2] = {std::nan(""), 0}, one[2] = {1, 0};
    EXPECT_FALSE(ComplexGreater(nan, one));
    EXPECT_FALSE(ComplexGreater(one, nan));
}

TEST(MaxOfTwoArrays, NaNKeepsTheFirst) {
    const double nan = std::nan("");
    const std::vector<double> a = {1, 5, nan, 2}, b = {3, 4, 7, nan};
    std::vector<double> out(4);
    // The second value is taken only when it is greater. A NaN makes that false, so a NaN in the
    // first array stays and one in the second is ignored.
    MaxOfTwoArrays(a.data(), b.data(), out.data(), 4);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 5);
    EXPECT_TRUE(std::isnan(out[2]));
    EXPECT_EQ(out[3], 2);
}

TEST(OZO_PaletteBGR, MeansAndIndexesInClassOrder) {
    OZO_PaletteBGR palette;
    palette.AddColour(10, 20, 30, 5);
    // 286 & 255 = 30, so the mean of the third channel stays 30; unmasked it would be (30 + 286) /
    // 2 = 158. The last argument is the class.
    palette.AddColour(10, 20, 30 + 256, 5);  // only the low 8 bits count
    palette.AddColour(0, 0, 0, 2);
    palette.ComputeMeans();
    ASSERT_EQ(palette.entries.size(), 2u);
    const auto& two = palette.entries.at(2);
    const auto& five = palette.entries.at(5);
    // Indexes start at 1 and follow the class number, not the order of adding: class 2 came last
    // but is first.
    EXPECT_EQ(two.index, 1);
    EXPECT_EQ(five.index, 2);
    EXPECT_EQ(two.first + two.second + two.third, 0.0);
    EXPECT_EQ(five.first, 10.0);
    EXPECT_EQ(five.second, 20.0);
    EXPECT_EQ(five.third, 30.0);
    EXPECT_EQ(two.count, 1u);
    // Two colours went into class 5, yet the count is 1 once the means are computed: each entry
    // then stands for a single mean colour.
    EXPECT_EQ(five.count, 1u);
}

}  // namespace
