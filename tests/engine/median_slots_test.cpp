// Square, circular and separable medians on every type: the results against sorted clamped
// windows, every status in its order, and how colour and complex planes are run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/pixel_types.h"
#include "engine/core/status_codes.h"
#include "engine/image_factory.h"
#include "engine/images.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;
using ozotest::NewImage;

namespace {

using Image = std::unique_ptr<OZO_Image>;

// Value of one plane's 2-D window at position (p, q) of a mask, the image edge-replicated; even mask
// sides combine the positions half a pixel before and after (smaller; second smallest of four).
template <class T>
std::vector<T> WindowOracle(const T* src, int h, int w, const std::vector<uint8_t>& mask, int k) {
    // The window starts k / 2 before the position: for k = 4 it covers -2 to 1, for k = 5 it
    // covers -2 to 2.
    const int half = k / 2;
    // Collects the pixels under the mask and sorts them. Coordinates are clamped one by one, so a
    // border pixel is counted again for each window cell beyond the edge, and a position one past
    // the last row or column is allowed.
    auto at = [&](int p, int q) {
        std::vector<T> v;
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j)
                if (mask[size_t(i * k + j)])
                    v.push_back(src[std::clamp(p - half + i, 0, h - 1) * w + std::clamp(q - half + j, 0, w - 1)]);
        std::sort(v.begin(), v.end());
        // With an even number of cells this is the upper of the two middle values: of 16 sorted
        // values it takes index 8, the ninth smallest.
        return v[v.size() / 2];
    };
    std::vector<T> out(size_t(h * w));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            std::vector<T> v = {at(r, c)};
            // For an even k the window cannot be centred on a pixel, so four windows are taken.
            // With k = 4 they start at r - 2 or r - 1, and likewise for the columns.
            if (k % 2 == 0) v = {at(r, c), at(r, c + 1), at(r + 1, c), at(r + 1, c + 1)};
            std::sort(v.begin(), v.end());
            // A single value comes from an odd k. Of the four values of an even k, index 1 is the
            // second smallest: medians 3, 5, 8 and 9 give 5.
            out[size_t(r * w + c)] = v.size() == 1 ? v[0] : v[1];
        }
    return out;
}

// Rows then columns, each over s pixels, lines clamped; an even s takes the smaller of two windows.
template <class T>
std::vector<T> SeparableOracle(const T* src, int h, int w, int s) {
    // Gives the result for pixel i of one line of n pixels. The line is read through get, so the
    // same code serves rows and columns.
    auto line = [&](auto get, int n, int i) {
        auto median = [&](int start) {
            std::vector<T> v;
            for (int t = 0; t < s; ++t) v.push_back(get(std::clamp(start + t, 0, n - 1)));
            std::sort(v.begin(), v.end());
            // The upper middle value again: for s = 4 it is the third smallest of four.
            return v[size_t(s / 2)];
        };
        const T a = median(i - s / 2);
        // For s = 4 and i = 5 the two windows cover 3 to 6 and 4 to 7, one on each side of the
        // centred position.
        return s % 2 ? a : std::min(a, median(i - s / 2 + 1));
    };
    std::vector<T> rows(size_t(h * w)), out(size_t(h * w));
    // The row pass must be complete before the column pass starts, because a column window reads
    // row results from above and below its own pixel.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) rows[size_t(r * w + c)] = line([&](int x) { return src[r * w + x]; }, w, c);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) out[size_t(r * w + c)] = line([&](int y) { return rows[size_t(y * w + c)]; }, h, r);
    return out;
}

// Every cell counts, which makes WindowOracle a plain k x k median.
std::vector<uint8_t> SquareMask(int k) { return std::vector<uint8_t>(size_t(k * k), 1); }

// The circle of diameter k, written out independently of the engine's mask: odd k = 2m + 1 keeps
// (i/m)^2 + (j/m)^2 < 1 and the four axis tips; an even k keeps the cells whose centres lie within
// half a cell of the radius k / 2 (4: all but the corners).
std::vector<uint8_t> CircleMask(int k) {
    std::vector<uint8_t> mask(size_t(k * k), 0);
    if (k % 2 == 1) {
        // An odd k has to be at least 3 here, since k = 1 would make the divisor m zero.
        const int m = k / 2;
        for (int i = -m; i <= m; ++i)
            for (int j = -m; j <= m; ++j) {
                const double d = double(i) / m * (double(i) / m) + double(j) / m * (double(j) / m);
                // A cell exactly on the circle counts only on an axis. For k = 11 the cell (3, 4)
                // gives 0.36 + 0.64 = 1 and stays out, while (0, 5) is kept.
                mask[size_t((i + m) * k + j + m)] = d < 1.0 || (d == 1.0 && (i == 0 || j == 0));
            }
    } else {
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j) {
                // For k = 4 the centres lie at -1.5, -0.5, 0.5 and 1.5. A corner gives 2.25 + 2.25
                // = 4.5, above the bound 4.25, and its neighbour on the border gives 2.5 and is
                // kept.
                const double y = i - (k - 1) / 2.0, x = j - (k - 1) / 2.0;
                mask[size_t(i * k + j)] = x * x + y * y <= (k * k) / 4.0 + 0.25 ? 1 : 0;
            }
    }
    return mask;
}

// Fills the planes one after another, as the tests expect when they step by width * height from
// plane to plane.
template <class P>
std::vector<typename P::element_type> RandomElements(int width, int height, std::mt19937& rng) {
    using T = typename P::element_type;
    std::vector<T> v(size_t(width) * height * P::planes);
    // Binary types get 0 or 1, floating types multiples of 1/8 from -125 to 125, which are held
    // exactly, and the others 0 to 199. The remainder is made an int before 1000 is taken off, as
    // an unsigned difference would wrap round.
    for (T& x : v) x = P::binary ? T(rng() % 2) : P::floating ? T(int(rng() % 2001) - 1000) / T(8) : T(rng() % 200);
    return v;
}

// An empty fixture: the type parameter alone supplies the pixel code, the element type and the
// number of planes.
template <class P>
class MedianSlots : public ::testing::Test {};

using AllTypes = ozotest::EveryPixelType;
TYPED_TEST_SUITE(MedianSlots, AllTypes);

// Runs each filter on a whole image and compares it plane by plane with an oracle that sees a
// single plane, so values mixed between planes would show up.
TYPED_TEST(MedianSlots, EveryPlaneMatchesSortedWindows) {
    using P = TypeParam;
    using T = typename P::element_type;
    // The seed is the pixel code, so a type gets the same data on every run, whichever other types
    // are run.
    std::mt19937 rng(P::code);
    // The sides differ, so width and height cannot be swapped unnoticed. Half the height is 5,
    // enough for the square of 4, and the height itself equals the largest window, 11.
    const int w = 13, h = 11;
    const auto elements = RandomElements<P>(w, h, rng);
    const Image source = MakeImage(P::code, w, h, elements);
    struct Case {
        const char* name;
        std::function<int(OZO_Image&, const OZO_Image*)> run;
        // Gets a pointer to the first element of one plane and returns the expected plane of w * h
        // values.
        std::function<std::vector<T>(const T*)> oracle;
    };
    // Fractions of a size are cut off: 3.7 runs as 3, 11.9 as 11 and 4.5 as 4, and the oracle is
    // given the whole number.
    const Case cases[] = {
        {"square 3.7", [](OZO_Image& d, const OZO_Image* s) { return d.MedianSquare(s, 3.7); },
         [&](const T* p) { return WindowOracle(p, h, w, SquareMask(3), 3); }},
        {"square 4", [](OZO_Image& d, const OZO_Image* s) { return d.MedianSquare(s, 4.0); },
         [&](const T* p) { return WindowOracle(p, h, w, SquareMask(4), 4); }},
        {"square 1 copies", [](OZO_Image& d, const OZO_Image* s) { return d.MedianSquare(s, 1.0); },
         [&](const T* p) { return std::vector<T>(p, p + w * h); }},
        {"circle 5", [](OZO_Image& d, const OZO_Image* s) { return d.MedianCircular(s, 5.0); },
         [&](const T* p) { return WindowOracle(p, h, w, CircleMask(5), 5); }},
        {"circle 11", [](OZO_Image& d, const OZO_Image* s) { return d.MedianCircular(s, 11.9); },
         [&](const T* p) { return WindowOracle(p, h, w, CircleMask(11), 11); }},
        {"circle 4", [](OZO_Image& d, const OZO_Image* s) { return d.MedianCircular(s, 4.0); },
         [&](const T* p) { return WindowOracle(p, h, w, CircleMask(4), 4); }},
        {"separable 3", [](OZO_Image& d, const OZO_Image* s) { return d.MedianSeparable(s, 3.0); },
         [&](const T* p) { return SeparableOracle(p, h, w, 3); }},
        {"separable 4", [](OZO_Image& d, const OZO_Image* s) { return d.MedianSeparable(s, 4.5); },
         [&](const T* p) { return SeparableOracle(p, h, w, 4); }},
        {"separable 11 (the height)", [](OZO_Image& d, const OZO_Image* s) { return d.MedianSeparable(s, 11.0); },
         [&](const T* p) { return SeparableOracle(p, h, w, 11); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new destination for each case, so no result of the case before can pass for this one.
        const Image destination = NewImage(w, h, P::code);
        ASSERT_EQ(c.run(*destination, source.get()), 0);
        const auto out = ElementsOf<T>(*destination);
        for (int p = 0; p < P::planes; ++p) {
            const auto expected = c.oracle(elements.data() + size_t(p) * w * h);
            // Compares only the stretch of out that belongs to plane p, since out holds the planes
            // one behind the other.
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + size_t(p) * w * h)) << "plane " << p;
        }
        EXPECT_EQ(ElementsOf<T>(*source), elements) << "the source is untouched";
    }
}

// Breaks several rules at once and looks at which status comes back. The order is source, width,
// height, type and, last, the kernel size.
TYPED_TEST(MedianSlots, StatusesInTheirOrder) {
    using P = TypeParam;
    std::mt19937 rng(P::code + 20);
    const int w = 10, h = 6;
    const Image source = MakeImage(P::code, w, h, RandomElements<P>(w, h, rng));
    const Image destination = NewImage(w, h, P::code);
    const Image narrow = NewImage(w - 1, h, P::code);
    const Image low = NewImage(w, h - 1, P::code);
    // Grey8 is the other type for every code but its own, for which Grey16 steps in, so the types
    // always differ.
    const Image other = NewImage(w, h, P::code == IMG_GREY8 ? IMG_GREY16 : IMG_GREY8);
    // Wrong in width, height and type together; with size 0 as well, the width must still be the
    // one reported.
    const Image narrowOther = NewImage(w - 1, h - 1, P::code == IMG_GREY8 ? IMG_GREY16 : IMG_GREY8);
    using Op = int (OZO_Image::*)(const OZO_Image*, double);
    // Called through member pointers, so the three filters go through the same checks on the
    // images.
    const Op ops[] = {&OZO_Image::MedianSquare, &OZO_Image::MedianCircular, &OZO_Image::MedianSeparable};
    for (Op op : ops) {
        EXPECT_EQ(((*destination).*op)(nullptr, 3.0), ST_NO_SOURCE);
        EXPECT_EQ(((*destination).*op)(narrowOther.get(), 0.0), ST_WIDTH_DIFFERS);
        EXPECT_EQ(((*destination).*op)(narrow.get(), 3.0), ST_WIDTH_DIFFERS);
        // The size 0 would be refused too, so this shows that the height is checked before the
        // kernel.
        EXPECT_EQ(((*destination).*op)(low.get(), 0.0), ST_HEIGHT_DIFFERS);
        EXPECT_EQ(((*destination).*op)(other.get(), 0.0), ST_TYPE_DIFFERS);
    }
    // One size with the status expected from each of the three filters, which differ in their
    // limits: the square is held to half the image sides, while the others may go beyond them. For
    // size 4 the square exceeds half the height, 3, and the other two succeed; for size 6 it
    // exceeds half the width, 5, which is reported first.
    struct Row {
        double size;
        int square, circular, separable;
    };
    // 10 wide, 6 high: half the width 5, half the height 3.
    const Row rows[] = {
        {0.0, ST_KERNEL_REFUSED_3014, ST_KERNEL_WIDTH_ZERO, ST_KERNEL_WIDTH_ZERO},
        {0.9, ST_KERNEL_REFUSED_3014, ST_KERNEL_WIDTH_ZERO, ST_KERNEL_WIDTH_ZERO},
        {-3.0, ST_KERNEL_SIZE_NEGATIVE, ST_KERNEL_SIZE_NEGATIVE, ST_KERNEL_SIZE_NEGATIVE},
        {-4.0, ST_KERNEL_SIZE_NEGATIVE, ST_KERNEL_SIZE_NEGATIVE, ST_KERNEL_SIZE_NEGATIVE},
        {1.0, 0, ST_KERNEL_REFUSED_3005, ST_KERNEL_REFUSED_3005},
        {3.0, 0, 0, 0},
        {4.0, ST_KERNEL_TOO_HIGH, 0, 0},
        {6.0, ST_KERNEL_TOO_WIDE, 0, 0},
        {7.0, ST_KERNEL_TOO_WIDE, ST_KERNEL_TOO_HIGH, ST_KERNEL_TOO_WIDE},  // the column pass: 7 > 6
        {11.0, ST_KERNEL_TOO_WIDE, ST_KERNEL_TOO_WIDE, ST_KERNEL_TOO_WIDE},
        {10.0, ST_KERNEL_TOO_WIDE, 0, ST_KERNEL_TOO_WIDE},
        {12.0, ST_KERNEL_TOO_WIDE, ST_MIRROR_BORDER_TOO_WIDE, ST_KERNEL_TOO_WIDE},
        {1e300, ST_KERNEL_TOO_WIDE, ST_KERNEL_TOO_WIDE, ST_KERNEL_TOO_WIDE},
        {-1e300, ST_KERNEL_SIZE_NEGATIVE, ST_KERNEL_SIZE_NEGATIVE, ST_KERNEL_SIZE_NEGATIVE},
        {std::nan(""), ST_KERNEL_REFUSED_3014, ST_KERNEL_WIDTH_ZERO, ST_KERNEL_WIDTH_ZERO},
    };
    // The images match here, so only the size decides. The huge sizes and the NaN check that a
    // double which fits no int still gets a definite status.
    for (const Row& r : rows) {
        SCOPED_TRACE("size " + std::to_string(r.size));
        EXPECT_EQ(destination->MedianSquare(source.get(), r.size), r.square);
        EXPECT_EQ(destination->MedianCircular(source.get(), r.size), r.circular);
        EXPECT_EQ(destination->MedianSeparable(source.get(), r.size), r.separable);
    }
}

TEST(MedianSlotsCases, SizesAgainstTheImageSides) {
    // An image of nothing but 9s: any median of it is 9 again, so a successful run can be checked
    // without an oracle.
    const auto grey = [](int w, int h) { return MakeImage(IMG_GREY8, w, h, std::vector<uint8_t>(size_t(w * h), 9)); };
    struct Case {
        const char* name;
        int w, h;
        int (OZO_Image::*op)(const OZO_Image*, double);
        double size;
        int status;
    };
    // Half a side is rounded down for the square: 5 wide allows 2, so 3 is refused, and 1 x 1
    // allows 0, so even size 1 is refused. Separable 4 passes along the 10 wide rows but not down
    // the 3 high columns, and is still reported as too wide.
    const Case cases[] = {
        {"square 3 on 5 wide", 5, 8, &OZO_Image::MedianSquare, 3, ST_KERNEL_TOO_WIDE},
        {"square 3 on 6 x 6", 6, 6, &OZO_Image::MedianSquare, 3, 0},
        {"square 1 on 1 x 1", 1, 1, &OZO_Image::MedianSquare, 1, ST_KERNEL_TOO_WIDE},
        {"circle 5 on 5 wide", 5, 5, &OZO_Image::MedianCircular, 5, 0},
        {"circle 5 on 4 wide", 4, 5, &OZO_Image::MedianCircular, 5, ST_KERNEL_TOO_WIDE},
        {"circle 4 on 3 x 3", 3, 3, &OZO_Image::MedianCircular, 4, 0},
        {"circle 6 on 3 wide", 3, 9, &OZO_Image::MedianCircular, 6, ST_MIRROR_BORDER_TOO_WIDE},
        {"separable 3 on 10 x 3", 10, 3, &OZO_Image::MedianSeparable, 3, 0},
        {"separable 4 on 10 x 3", 10, 3, &OZO_Image::MedianSeparable, 4, ST_KERNEL_TOO_WIDE},
    };
    for (const Case& c : cases) {
        const Image source = grey(c.w, c.h);
        const Image destination = NewImage(c.w, c.h, IMG_GREY8);
        EXPECT_EQ(((*destination).*c.op)(source.get(), c.size), c.status) << c.name;
        // The pixels are compared only after a success; a refused call is judged by its status
        // alone.
        if (c.status == 0) {
            EXPECT_EQ(ElementsOf<uint8_t>(*destination), ElementsOf<uint8_t>(*source)) << c.name;
        }
    }
}

TEST(MedianSlotsCases, BinaryOddWindowsTakeTheMajority) {
    // A lone 1 on 0s vanishes, a lone 0 on 1s fills.
    std::vector<uint8_t> spots(64, 0);
    // Row 3, column 3. A 3 x 3 window holds this 1 at most once among nine cells, so the fifth
    // smallest value is 0.
    spots[size_t(3 * 8 + 3)] = 1;
    const Image source = MakeImage(IMG_BINARY, 8, 8, spots);
    const Image destination = NewImage(8, 8, IMG_BINARY);
    ASSERT_EQ(destination->MedianSquare(source.get(), 3.0), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), std::vector<uint8_t>(64, 0));
    std::vector<uint8_t> holes(64, 1);
    // Row 4, column 2. The circle of 3 has five cells, so a window with the single 0 still has
    // four 1s, and the middle value is 1.
    holes[size_t(4 * 8 + 2)] = 0;
    const Image holed = MakeImage(IMG_BINARY, 8, 8, holes);
    // The destination still holds the 0s of the first run, so the 1s expected below can only come
    // from this call.
    ASSERT_EQ(destination->MedianCircular(holed.get(), 3.0), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), std::vector<uint8_t>(64, 1));
}

TEST(MedianSlotsCases, ColourFiltersAllPlanesAndFailsOnAll) {
    // Three planes of 36 bytes one after another, so plane p starts at index 36 * p.
    std::vector<uint8_t> planes(3 * 36, 0);
    // One bright pixel in each plane at another place; a 3 x 3 median removes all three.
    planes[7] = 200;
    // Row 2, column 2 of the second plane; the first plane has its spot at row 1, column 1 and the
    // third at row 3, column 3.
    planes[36 + 14] = 200;
    planes[72 + 21] = 200;
    const Image source = MakeImage(IMG_RGB24, 6, 6, planes);
    // Filled with 55, so a plane that was not filtered would not pass for the expected 0s.
    const Image destination = MakeImage(IMG_RGB24, 6, 6, std::vector<uint8_t>(3 * 36, 55));
    ASSERT_EQ(destination->MedianSquare(source.get(), 3.0), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), std::vector<uint8_t>(3 * 36, 0));
    // A size of 7 is more than the 6 pixels of a row.
    EXPECT_EQ(destination->MedianSeparable(source.get(), 7.0), ST_KERNEL_TOO_WIDE);
}

// The real plane is filtered first, and a failure there ends the run before the imaginary plane is
// written.
TEST(MedianSlotsCases, ComplexNaNInTheRealPlaneLeavesTheImaginaryPlane) {
    // n is the size of one plane: indices 0 to n - 1 are the real part, n to 2n - 1 the imaginary
    // part.
    const int w = 6, h = 5, n = w * h;
    std::vector<double> planes(size_t(2 * n));
    for (int i = 0; i < 2 * n; ++i) planes[size_t(i)] = double(i % 7);
    planes[size_t(2 * w + w - 1)] = std::numeric_limits<double>::quiet_NaN();  // the last column of the real plane
    const Image source = MakeImage(IMG_COMPLEX, w, h, planes);
    using Op = int (OZO_Image::*)(const OZO_Image*, double);
    // The casts give the three members one common type, which the braced list needs and which the
    // comparison below uses again.
    for (Op op : {Op(&OZO_Image::MedianSquare), Op(&OZO_Image::MedianCircular), Op(&OZO_Image::MedianSeparable)}) {
        const Image destination = MakeImage(IMG_COMPLEX, w, h, std::vector<double>(size_t(2 * n), -9.0));
        // The square gets size 2, because half the height of 5 is 2 and a 3 would be refused for
        // its size. The other two take 3.
        EXPECT_EQ(((*destination).*op)(source.get(), 2.0 + (op == Op(&OZO_Image::MedianSquare) ? 0 : 1)),
                  ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED);
        const auto out = ElementsOf<double>(*destination);
        // The -9 put in beforehand is still in every cell of the imaginary plane. Only this half
        // is checked, so the test says nothing about the contents of the real plane after the
        // failure.
        EXPECT_EQ(std::vector<double>(out.begin() + n, out.end()), std::vector<double>(size_t(n), -9.0));
    }
    // A NaN in the imaginary plane alone: the real plane is filtered, the status is the same.
    planes[size_t(2 * w + w - 1)] = 1.0;
    // Row 0, column 4 of the imaginary plane; the real plane has just lost its NaN.
    planes[size_t(n + 4)] = std::numeric_limits<double>::quiet_NaN();
    const Image imaginaryNaN = MakeImage(IMG_COMPLEX, w, h, planes);
    const Image destination = MakeImage(IMG_COMPLEX, w, h, std::vector<double>(size_t(2 * n), -9.0));
    EXPECT_EQ(destination->MedianSquare(imaginaryNaN.get(), 2.0), ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED);
    const auto out = ElementsOf<double>(*destination);
    const auto real = WindowOracle(planes.data(), h, w, SquareMask(2), 2);
    // The failure in the second plane does not undo the first, so the real plane holds the full
    // result for the even side 2, the second smallest of four window medians.
    EXPECT_EQ(std::vector<double>(out.begin(), out.begin() + n), real);
}

TEST(MedianSlotsCases, FloatNaNInTheLastColumnIsRefused) {
    std::vector<float> values(48, 1.5f);
    // Row 5, column 7, the very last pixel of the image, which the windows reach only at the end
    // of the last row.
    values[size_t(5 * 8 + 7)] = std::numeric_limits<float>::quiet_NaN();
    const Image source = MakeImage(IMG_FLOAT, 8, 6, values);
    const Image destination = NewImage(8, 6, IMG_FLOAT);
    // The sizes 3, 5 and 3 are allowed for 8 x 6 pixels, since half the height is 3 for the
    // square, so the status comes from the NaN and not from a size check.
    EXPECT_EQ(destination->MedianSquare(source.get(), 3.0), ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED);
    EXPECT_EQ(destination->MedianCircular(source.get(), 5.0), ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED);
    EXPECT_EQ(destination->MedianSeparable(source.get(), 3.0), ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED);
}

}  // namespace
