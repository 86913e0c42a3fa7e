// Cluster segmentation within an intensity range: the fast kernel against a literal rendering, the
// window and tolerance rules, the slot's checks, and the per-type behaviour.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "engine/segmentation/icfk_segment.h"
#include "tests/engine/segmentation/icfk_literal.h"
#include "tests/engine/segmentation/watershed_support.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;

namespace {

// Smoothed noise with steps, so that clusters grow, merge and get absorbed.
template <class T>
std::vector<T> Fixture(int w, int h, unsigned seed, double top) {
    // The field is scaled to top, the columns right of the middle are raised by a quarter of it,
    // and 0 to 4 of noise is added. Floating types are shifted down by a third of top, which can
    // bring in negative values. A given seed reproduces the same pixels.
    const std::vector<double> field = wstest::SmoothField(w, h, seed, 1.0);
    std::mt19937 rng(seed * 7 + 1);
    std::vector<T> v(field.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const double x = field[i] * top + ((i % size_t(w)) > size_t(w) / 2 ? top / 4 : 0) + (rng() % 5);
        v[i] = std::is_floating_point_v<T> ? T(x - top / 3) : T(std::lround(x));
    }
    return v;
}

// Takes width before height, while IcfkSegment and LiteralIcfk take height first; swapping them
// goes unnoticed by the compiler. Without a status pointer the call itself must succeed, with one
// the caller judges the result.
template <class T>
std::vector<T> Segment(const std::vector<T>& src, int w, int h, int half, T tolerance, int* status = nullptr) {
    std::vector<T> out(src.size());
    const int s = IcfkSegment(src.data(), h, w, half, tolerance, out.data());
    if (status) *status = s;
    else EXPECT_EQ(s, 0);
    return out;
}

TEST(IcfkSegment, DiscSizes) {
    // Room for the full 7 by 7 square around radius 3, more than the 29 offsets of its disc.
    int64_t offsets[49];
    const struct {
        int radius, count;
    } cases[] = {{0, 1}, {1, 5}, {2, 13}, {3, 29}};
    for (const auto& c : cases) {
        EXPECT_EQ(SortedDiscOffsets(c.radius, 100, offsets), c.count) << c.radius;
        EXPECT_EQ(offsets[0], 0);
        // Nearest first: the four edge neighbours follow the centre.
        if (c.radius >= 1) {
            for (int i = 1; i <= 4; ++i) {
                // With a stride of 100, steps of 1 are left and right and steps of 100 are up and
                // down. The test leaves the order among these four open.
                EXPECT_TRUE(offsets[i] == 1 || offsets[i] == -1 || offsets[i] == 100 || offsets[i] == -100);
            }
        }
    }
}

TEST(IcfkSegment, EqualsTheLiteralStepsOn8Bit) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        // Widths run from 9 to 21 and heights from 7 to 13, so a half window of 3 still fits the
        // smallest image. Varying both by different moduli gives mostly non-square images, where
        // mixed-up rows and columns would show.
        const int w = 9 + int(seed % 5) * 3, h = 7 + int(seed % 4) * 2;
        const std::vector<uint8_t> src = Fixture<uint8_t>(w, h, seed, 120);
        for (int half : {1, 2, 3}) {
            // Tolerance 0 restricts growth to equal values and rules out merging, which leaves
            // absorption of small clusters as the only way to change a pixel. The larger
            // tolerances bring in growth over a range and merging.
            for (uint8_t tol : {uint8_t(0), uint8_t(4), uint8_t(12), uint8_t(40)}) {
                EXPECT_EQ(Segment(src, w, h, half, tol), icfktest::LiteralIcfk(src, h, w, half, tol))
                    << "seed " << seed << " half " << half << " tolerance " << int(tol);
            }
        }
    }
}

TEST(IcfkSegment, EqualsTheLiteralStepsOnFloat) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const int w = 10 + int(seed % 3) * 4, h = 8 + int(seed % 5);
        const std::vector<float> src = Fixture<float>(w, h, seed, 90);
        for (int half : {1, 2}) {
            // The tolerance 0.5 checks that a fraction survives on floating types, where the
            // integer kernels could not hold it.
            for (float tol : {0.5f, 6.0f, 25.0f}) {
                EXPECT_EQ(Segment(src, w, h, half, tol), icfktest::LiteralIcfk(src, h, w, half, tol))
                    << "seed " << seed << " half " << half << " tolerance " << tol;
            }
        }
    }
}

TEST(IcfkSegment, NaNPixelsStayOutOfEveryCluster) {
    const int w = 12, h = 9;
    std::vector<float> src = Fixture<float>(w, h, 3, 60);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // On the 12 by 9 image these are the first pixel, column 5 of row 1, column 2 of row 4, and
    // the last pixel. The first matters most, as the literal version returns to it each time a
    // level runs empty.
    for (size_t i : {size_t(0), size_t(17), size_t(50), size_t(107)}) src[i] = nan;
    const std::vector<float> out = Segment(src, w, h, 1, 8.0f);
    for (size_t i = 0; i < src.size(); ++i) {
        // NaN must come out exactly where it went in: a lost one would mean that it joined a
        // cluster, a new one that it leaked into a mean.
        if (src[i] != src[i]) { EXPECT_TRUE(out[i] != out[i]) << i; }
        else EXPECT_FALSE(out[i] != out[i]) << i;
    }
    // Bit patterns, as NaN equals nothing.
    const auto bits = [](const std::vector<float>& v) {
        std::vector<uint32_t> b(v.size());
        std::memcpy(b.data(), v.data(), v.size() * sizeof(float));
        return b;
    };
    EXPECT_EQ(bits(out), bits(icfktest::LiteralIcfk(src, h, w, 1, 8.0f)));
}

TEST(IcfkSegment, MeansOfOppositeSignDoNotMerge) {
    // Two flat halves at -10 and 10 of different sizes: their means differ by 20.
    const int w = 10, h = 6;
    std::vector<double> src(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) src[size_t(y) * w + x] = x < 4 ? -10.0 : 10.0;
    // The halves hold 24 and 36 pixels. Comparing magnitudes would see no difference between -10
    // and 10 and join them, whereas the true difference of 20 exceeds the tolerance of 5.
    EXPECT_EQ(Segment(src, w, h, 1, 5.0), src);
}

// All means equal 777 here, so growing, merging or absorbing in whatever order must give the
// source back, also at tolerance 0.
TEST(IcfkSegment, UniformImageIsUnchanged) {
    const std::vector<uint16_t> src(15 * 11, 777);
    EXPECT_EQ(Segment(src, 15, 11, 2, uint16_t(3)), src);
    EXPECT_EQ(Segment(src, 15, 11, 2, uint16_t(0)), src);
}

TEST(IcfkSegment, HalfWindowMustFitTheImage) {
    const std::vector<uint8_t> src(4 * 6, 1);
    // The half window has to be smaller than both sides: the first case fails on the width, the
    // other two on the height.
    for (const auto& [w, h, half] : {std::tuple{4, 6, 4}, std::tuple{6, 4, 4}, std::tuple{6, 4, 5}}) {
        int status = 0;
        Segment(std::vector<uint8_t>(size_t(w) * h, 1), w, h, half, uint8_t(2), &status);
        EXPECT_EQ(status, ST_MIRROR_BORDER_TOO_WIDE) << w << "x" << h << " half " << half;
    }
    // The largest half window that fits a width of 4: column -3 mirrors to column 3, the last one.
    EXPECT_EQ(Segment(src, 4, 6, 3, uint8_t(2)), src);
}

template <class T>
std::unique_ptr<OZO_Image> Image(int code, int w, int h, const std::vector<T>& v) {
    return MakeImage<T>(code, w, h, v);
}

TEST(SegmentICFK, ChecksInOrderBeforeTouchingAnything) {
    const int w = 8, h = 6;
    const std::vector<uint8_t> pixels = Fixture<uint8_t>(w, h, 2, 100);
    auto source = Image<uint8_t>(IMG_GREY8, w, h, pixels);
    // The destination starts as all 3s, so a write by a refused call shows up in the comparison
    // after each case.
    const std::vector<uint8_t> marked(size_t(w) * h, 3);
    auto destination = Image<uint8_t>(IMG_GREY8, w, h, marked);
    auto narrow = Image<uint8_t>(IMG_GREY8, w - 1, h, std::vector<uint8_t>(size_t(w - 1) * h));
    auto low = Image<uint8_t>(IMG_GREY8, w, h - 1, std::vector<uint8_t>(size_t(w) * (h - 1)));
    auto other = Image<uint16_t>(IMG_GREY16, w, h, std::vector<uint16_t>(size_t(w) * h));
    // Most rows carry several faults at once, and the status tells which check comes first:
    // window, then tolerance, then source, then its width, height and type. A window of -2 is
    // negative as well as even and reports negative. 0.7 is refused like 0, while 1.9 gets a code
    // of its own. In the last row 13 gives a half window of 6, which equals the height.
    const struct {
        const OZO_Image* source;
        double window, tolerance;
        int status;
    } cases[] = {
        {nullptr, 0.0, -1.0, ST_KERNEL_REFUSED_3014},
        {nullptr, 0.7, -1.0, ST_KERNEL_REFUSED_3014},
        {nullptr, -1.0, -1.0, ST_KERNEL_SIZE_NEGATIVE},
        {nullptr, -2.0, -1.0, ST_KERNEL_SIZE_NEGATIVE},
        {nullptr, -3.0, 5.0, ST_KERNEL_SIZE_NEGATIVE},
        {nullptr, 4.0, -1.0, ST_MEDIAN_KERNEL_EVEN},
        {nullptr, 1.9, -1.0, ST_KERNEL_REFUSED_3005},
        {nullptr, 3.0, -5.0, ST_VALUE_NOT_POSITIVE},
        {nullptr, 3.0, std::nan(""), ST_VALUE_NOT_POSITIVE},
        {nullptr, 3.0, 5.0, ST_NO_SOURCE},
        {narrow.get(), 3.0, 5.0, ST_WIDTH_DIFFERS},
        {low.get(), 3.0, 5.0, ST_HEIGHT_DIFFERS},
        {other.get(), 3.0, 5.0, ST_TYPE_DIFFERS},
        {source.get(), 13.0, 5.0, ST_MIRROR_BORDER_TOO_WIDE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(destination->SegmentICFK(c.source, c.window, c.tolerance), c.status) << c.window << " " << c.tolerance;
        EXPECT_EQ(ElementsOf<uint8_t>(*destination), marked);
    }
}

TEST(SegmentICFK, ToleranceIsLimitedAndTruncatedPerType) {
    const int w = 14, h = 10;
    const std::vector<uint8_t> pixels = Fixture<uint8_t>(w, h, 5, 200);
    auto source = Image<uint8_t>(IMG_GREY8, w, h, pixels);
    auto destination = Image<uint8_t>(IMG_GREY8, w, h, pixels);
    // The tolerance 300 is limited to 255, the top of the 8-bit range, and not wrapped to 44.
    ASSERT_EQ(destination->SegmentICFK(source.get(), 3.0, 300.0), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), Segment(pixels, w, h, 1, uint8_t(255)));
    // Both arguments lose their fraction: 5.9 becomes a window of 5, so half 2, and 2.9 becomes a
    // tolerance of 2.
    ASSERT_EQ(destination->SegmentICFK(source.get(), 5.9, 2.9), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), Segment(pixels, w, h, 2, uint8_t(2)));
    // The binary image runs the 8-bit kernel.
    std::vector<uint8_t> bits(pixels.size());
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = pixels[i] > 100;
    auto binary = Image<uint8_t>(IMG_BINARY, w, h, bits);
    auto binaryOut = Image<uint8_t>(IMG_BINARY, w, h, std::vector<uint8_t>(bits.size()));
    // The tolerance 0.5 truncates to 0, so zeros and ones do not grow into one cluster.
    ASSERT_EQ(binaryOut->SegmentICFK(binary.get(), 3.0, 0.5), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*binaryOut), Segment(bits, w, h, 1, uint8_t(0)));
}

TEST(SegmentICFK, ColourPlanesAreIndependent) {
    const int w = 12, h = 9, n = w * h;
    std::vector<uint8_t> planes;
    // Different seeds give the planes different content, so a plane that is swapped or influenced
    // by another cannot match its own single run.
    for (unsigned seed : {4u, 8u, 9u}) {
        const std::vector<uint8_t> p = Fixture<uint8_t>(w, h, seed, 150);
        planes.insert(planes.end(), p.begin(), p.end());
    }
    auto source = Image<uint8_t>(IMG_RGB24, w, h, planes);
    auto destination = Image<uint8_t>(IMG_RGB24, w, h, std::vector<uint8_t>(planes.size()));
    ASSERT_EQ(destination->SegmentICFK(source.get(), 3.0, 10.0), 0);
    const std::vector<uint8_t> out = ElementsOf<uint8_t>(*destination);
    // Planes lie one after another, 108 values each, and each must equal a run of the kernel on
    // that plane alone.
    for (int p = 0; p < 3; ++p) {
        const std::vector<uint8_t> plane(planes.begin() + p * n, planes.begin() + (p + 1) * n);
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + p * n, out.begin() + (p + 1) * n), Segment(plane, w, h, 1, uint8_t(10)))
            << "plane " << p;
    }
}

TEST(SegmentICFK, ComplexRunsRealThenImaginary) {
    const int w = 10, h = 8, n = w * h;
    const std::vector<float> re = Fixture<float>(w, h, 6, 50), im = Fixture<float>(w, h, 7, 50);
    std::vector<double> planes;
    for (float v : re) planes.push_back(v);
    for (float v : im) planes.push_back(v);
    auto source = Image<double>(IMG_COMPLEX, w, h, planes);
    // The fill of 0.25 makes values that were not written recognisable, here and in the refused
    // call below.
    auto destination = Image<double>(IMG_COMPLEX, w, h, std::vector<double>(planes.size(), 0.25));
    ASSERT_EQ(destination->SegmentICFK(source.get(), 3.0, 4.0), 0);
    const std::vector<double> out = ElementsOf<double>(*destination);
    const std::vector<double> real(planes.begin(), planes.begin() + n), imag(planes.begin() + n, planes.end());
    EXPECT_EQ(std::vector<double>(out.begin(), out.begin() + n), Segment(real, w, h, 1, 4.0));
    EXPECT_EQ(std::vector<double>(out.begin() + n, out.end()), Segment(imag, w, h, 1, 4.0));
    // A window too large for the image fails on the real plane; neither plane is written.
    auto wide = Image<double>(IMG_COMPLEX, w, h, std::vector<double>(planes.size(), 0.25));
    // A window of 21 gives half 10, too much for a width of 10 and a height of 8.
    EXPECT_EQ(wide->SegmentICFK(source.get(), 21.0, 4.0), ST_MIRROR_BORDER_TOO_WIDE);
    EXPECT_EQ(ElementsOf<double>(*wide), std::vector<double>(planes.size(), 0.25));
}

TEST(SegmentICFK, EveryIntegerTypeMatchesItsKernel) {
    const int w = 11, h = 9;
    const std::vector<double> field = wstest::SmoothField(w, h, 12, 1.0);
    std::vector<uint32_t> v32(field.size());
    std::vector<float> vf(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // The scale of 4e9 lies above the signed 32-bit range, so treating pixels as signed would
        // show up.
        v32[i] = uint32_t(field[i] * 4e9);
        vf[i] = float(field[i] * 100);
    }
    auto s32 = Image<uint32_t>(IMG_UINT32, w, h, v32);
    auto d32 = Image<uint32_t>(IMG_UINT32, w, h, v32);
    // The tolerance 1e12 is limited to 4294967295, the largest 32-bit value.
    ASSERT_EQ(d32->SegmentICFK(s32.get(), 3.0, 1e12), 0);
    EXPECT_EQ(ElementsOf<uint32_t>(*d32), Segment(v32, w, h, 1, uint32_t(4294967295u)));
    auto sf = Image<float>(IMG_FLOAT, w, h, vf);
    auto df = Image<float>(IMG_FLOAT, w, h, vf);
    // A float image keeps the fraction of 7.5, and the window of 5 gives half 2.
    ASSERT_EQ(df->SegmentICFK(sf.get(), 5.0, 7.5), 0);
    EXPECT_EQ(ElementsOf<float>(*df), Segment(vf, w, h, 2, 7.5f));
}

}  // namespace
