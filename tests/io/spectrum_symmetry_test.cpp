/*
 * Checks that a complex image, held as a plane of real parts followed by a plane of imaginary
 * parts, is made conjugate-symmetric about its centre, and that such symmetry is recognised. A
 * hand-worked example fixes which half is the source, and the row-wise form is held bit for bit to
 * the whole-image one. Random data passed through the symmetrisation then serves as valid input
 * for IsCentredSpectrum, which must turn it down for unsuitable sides or a single changed value.
 */
#include "io/spectrum_symmetry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace OZOio;

namespace {

std::vector<double> Random(int h, int w, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-1, 1);
    std::vector<double> v(size_t{2} * h * w);
    for (auto& x : v) x = d(gen);
    return v;
}

std::vector<double> Centred(int h, int w, unsigned seed) {
    auto v = Random(h, w, seed);
    MakeSpectrumSymmetric(v.data(), h, w);
    // In the 4 by 4 example this is im(0, 2), which keeps its 102. A random value left here would
    // make IsCentredSpectrum refuse the whole image.
    v[size_t(h) * w + w / 2] = 0;  // the one symmetry point the symmetrisation leaves alone
    return v;
}

TEST(SpectrumSymmetry, HandWorkedFourByFour) {
    const int n = 4;
    std::vector<double> v(2 * n * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            // Each value names its own position, so a result shows where it came from: 13 at (3,
            // 1) can only be the real part of (1, 3).
            v[r * n + c] = 10 * r + c;
            v[n * n + r * n + c] = 100 + 10 * r + c;
        }
    MakeSpectrumSymmetric(v.data(), n, n);
    auto re = [&](int r, int c) { return v[r * n + c]; };
    auto im = [&](int r, int c) { return v[n * n + r * n + c]; };
    // Row 3 mirrors row 1 through the centre (2, 2), conjugated.
    EXPECT_EQ(re(3, 0), 10);
    EXPECT_EQ(im(3, 0), -110);
    EXPECT_EQ(re(3, 1), 13);
    EXPECT_EQ(im(3, 1), -113);
    EXPECT_EQ(re(3, 2), 12);
    EXPECT_EQ(im(3, 2), -112);
    EXPECT_EQ(re(3, 3), 11);
    EXPECT_EQ(im(3, 3), -111);
    // Rows 0 and 2 mirror column 1 into column 3.
    EXPECT_EQ(re(0, 3), 1);
    EXPECT_EQ(im(0, 3), -101);
    EXPECT_EQ(re(2, 3), 21);
    EXPECT_EQ(im(2, 3), -121);
    // (0, 0), (2, 0) and (2, 2) are their own mirror points. A number equal to its conjugate has
    // no imaginary part, so theirs become 0.
    EXPECT_EQ(im(0, 0), 0);
    EXPECT_EQ(im(2, 0), 0);
    EXPECT_EQ(im(2, 2), 0);
    EXPECT_EQ(im(0, 2), 102);  // left as it was
    EXPECT_EQ(re(1, 3), 13);   // the source half is not touched
    EXPECT_EQ(im(1, 1), 111);
}

TEST(SpectrumSymmetry, ConjugationFlipsTheSignBit) {
    const int n = 16;
    std::vector<double> v(2 * n * n, 1.0);
    v[n * n + 7 * n + 9] = 0.0;  // imaginary part at (7, 9), mirrored to (9, 7)
    MakeSpectrumSymmetric(v.data(), n, n);
    // 0.0 and -0.0 compare equal, so the bits are compared. Negation gives -0.0, where subtracting
    // from zero would give 0.0.
    EXPECT_EQ(std::bit_cast<uint64_t>(v[n * n + 9 * n + 7]), std::bit_cast<uint64_t>(-0.0));
}

TEST(SpectrumSymmetry, RowByRowEqualsTheWholeImage) {
    const std::pair<int, int> sizes[] = {{16, 16}, {5, 7}, {1, 1}, {2, 3}, {6, 1}, {9, 4}, {8, 32}};
    for (const auto& [h, w] : sizes) {
        SCOPED_TRACE(h * 100 + w);
        const auto original = Random(h, w, static_cast<unsigned>(h * w));
        auto whole = original;
        MakeSpectrumSymmetric(whole.data(), h, w);
        std::vector<double> re(w), im(w);
        for (int r = 0; r < h; ++r) {
            // The row is worked out from the unsymmetrised original, while the whole image was
            // changed in a copy; odd sides and sides of 1 are among the sizes.
            SymmetricSpectrumRow(original.data(), h, w, r, re.data(), im.data());
            for (int c = 0; c < w; ++c) {
                EXPECT_EQ(std::bit_cast<uint64_t>(re[c]), std::bit_cast<uint64_t>(whole[r * w + c]));
                EXPECT_EQ(std::bit_cast<uint64_t>(im[c]),
                          std::bit_cast<uint64_t>(whole[size_t(h) * w + r * w + c]));
            }
        }
    }
}

TEST(SpectrumSymmetry, CentredSpectraOfPowerOfTwoSidesFrom16) {
    struct Case {
        int h, w;
        bool centred;
    } cases[] = {{16, 16, true}, {16, 64, true}, {128, 32, true}, {8, 8, false},
                 {8, 16, false}, {16, 24, false}, {48, 16, false}, {17, 16, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.h * 1000 + c.w);
        // The refused sizes go through the same symmetrisation, so it is their sides that decide:
        // 8 is too small, 24, 48 and 17 are no powers of two.
        const auto v = Centred(c.h, c.w, 1);
        EXPECT_EQ(IsCentredSpectrum(v.data(), c.h, c.w), c.centred);
    }
    EXPECT_FALSE(IsCentredSpectrum(nullptr, 16, 16));
}

TEST(SpectrumSymmetry, AnyBrokenSymmetryIsNoSpectrum) {
    const int h = 16;
    const int w = 32;
    const size_t plane = size_t(h) * w;
    auto at = [&](int r, int c) { return size_t(r) * w + c; };
    struct Case {
        const char* what;
        size_t index;
        double value;
    } cases[] = {
        {"imaginary at the origin", plane + at(0, 0), 1e-300},
        {"imaginary at (0, w/2)", plane + at(0, w / 2), 0.5},
        {"imaginary at (h/2, 0)", plane + at(h / 2, 0), 0.5},
        {"imaginary at the centre", plane + at(h / 2, w / 2), -0.5},
        {"real part of a mirrored element", at(13, 5), 42},
        {"imaginary part on the centre column", plane + at(12, w / 2), 3},
        {"centre row", at(h / 2, w / 2 + 3), 9},
        {"row 0", plane + at(0, w - 1), 9},
        {"NaN", at(11, 20), std::nan("")},
    };
    const auto good = Centred(h, w, 4);
    // The unchanged spectrum has to pass first; after that, each refusal comes from the one value
    // replaced. The random values lie between -1 and 1, so 3, 9 and 42 cannot match a mirror point
    // by chance.
    ASSERT_TRUE(IsCentredSpectrum(good.data(), h, w));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = good;
        v[c.index] = c.value;
        EXPECT_FALSE(IsCentredSpectrum(v.data(), h, w));
    }
}

}  // namespace
