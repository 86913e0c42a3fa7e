// Crop rectangle and crop mask slots on every type.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/segmentation/crop_rectangle.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;

namespace {

// h x w plane, background outside rows [rowLo, rowHi] and columns [colLo, colHi], value inside.
template <class T>
std::vector<T> Frame(int h, int w, int rowLo, int rowHi, int colLo, int colHi, T value, T background = T(0)) {
    std::vector<T> v(size_t(h) * size_t(w), background);
    for (int i = rowLo; i <= rowHi; ++i)
        for (int j = colLo; j <= colHi; ++j) v[size_t(i) * size_t(w) + size_t(j)] = value;
    return v;
}

template <class T>
std::vector<T> Join(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Answer {
    int status;
    CropBounds b;
};

Answer CropOf(OZO_Image& image) {
    Answer a{0, {}};
    a.status = image.FindCropRectangle(&a.b.firstRow, &a.b.lastRow, &a.b.firstColumn, &a.b.lastColumn);
    return a;
}

void ExpectBounds(const CropBounds& b, uint32_t t, uint32_t bottom, uint32_t l, uint32_t r) {
    EXPECT_EQ(b.firstRow, t);
    EXPECT_EQ(b.lastRow, bottom);
    EXPECT_EQ(b.firstColumn, l);
    EXPECT_EQ(b.lastColumn, r);
}

bool Within(const CropBounds& inner, const CropBounds& outer) {
    return inner.firstRow >= outer.firstRow && inner.lastRow <= outer.lastRow &&
           inner.firstColumn >= outer.firstColumn && inner.lastColumn <= outer.lastColumn;
}

template <class T>
CropBounds KernelBounds(const std::vector<T>& plane, int h, int w) {
    CropBounds b;
    EXPECT_EQ(FindCropRectangleKernel(plane.data(), h, w, &b.firstRow, &b.lastRow, &b.firstColumn, &b.lastColumn), 0);
    return b;
}

TEST(FindCropRectangle, SingleKernelTypesFindTheSharpFrame) {
    std::unique_ptr<OZO_Image> images[] = {
        MakeImage(IMG_GREY8, 100, 100, Frame<uint8_t>(100, 100, 10, 89, 10, 89, 200)),
        MakeImage(IMG_UINT32, 100, 100, Frame<uint32_t>(100, 100, 10, 89, 10, 89, 200u)),
        MakeImage(IMG_FLOAT, 100, 100, Frame<float>(100, 100, 10, 89, 10, 89, 3.5f, -2.0f)),
        MakeImage(IMG_DOUBLE, 100, 100, Frame<double>(100, 100, 10, 89, 10, 89, 200.0)),
    };
    for (auto& image : images) {
        SCOPED_TRACE(image->TypeCode());
        const Answer a = CropOf(*image);
        EXPECT_EQ(a.status, 0);
        ExpectBounds(a.b, 11, 88, 11, 88);
    }
    // Ones: the three-point means 40/3, 80/3, 40 round so that the slope's plateau drops by an ulp at
    // its last step, and the peak is taken one step earlier on each side.
    ExpectBounds(CropOf(*MakeImage(IMG_BINARY, 100, 100, Frame<uint8_t>(100, 100, 10, 89, 10, 89, 1))).b, 10, 89, 10, 89);
}

// A frame dark only in red narrows the rectangle as far as red demands; the result lies within
// every plane's own rectangle.
TEST(FindCropRectangle, RgbIntersectsItsPlanes) {
    const int h = 100, w = 100;
    const auto red = Frame<uint8_t>(h, w, 20, 79, 25, 74, 200);
    const auto green = Frame<uint8_t>(h, w, 10, 89, 10, 89, 200);
    const auto blue = Frame<uint8_t>(h, w, 5, 94, 15, 84, 200);
    const Answer a = CropOf(*MakeImage(IMG_RGB24, w, h, Join(Join(red, green), blue)));
    EXPECT_EQ(a.status, 0);
    // Red's rectangle lies inside the others: it is the answer.
    const CropBounds r = KernelBounds(red, h, w);
    ExpectBounds(a.b, r.firstRow, r.lastRow, r.firstColumn, r.lastColumn);
    for (const auto* plane : {&red, &green, &blue}) EXPECT_TRUE(Within(a.b, KernelBounds(*plane, h, w)));
}

TEST(FindCropRectangle, ComplexIntersectsRealAndImaginary) {
    const int h = 100, w = 100;
    const auto re = Frame<double>(h, w, 10, 89, 30, 89, 5.0);
    const auto im = Frame<double>(h, w, 20, 69, 10, 79, -5.0, -9.0);
    const Answer a = CropOf(*MakeImage(IMG_COMPLEX, w, h, Join(re, im)));
    EXPECT_EQ(a.status, 0);
    // Rows from the imaginary part, columns from both.
    const CropBounds r = KernelBounds(re, h, w), i = KernelBounds(im, h, w);
    ExpectBounds(a.b, i.firstRow, i.lastRow, r.firstColumn, i.lastColumn);
    EXPECT_LT(i.firstColumn, r.firstColumn);
    EXPECT_LT(i.lastColumn, r.lastColumn);
    EXPECT_TRUE(Within(a.b, KernelBounds(re, h, w)));
    EXPECT_TRUE(Within(a.b, KernelBounds(im, h, w)));
}

// The 16-bit refinement only narrows the kernel's rectangle; its median window refuses narrow or low
// images after the kernel has answered.
TEST(FindCropRectangle, SixteenBitRefinesWithinTheKernelRectangle) {
    for (int size : {40, 100}) {
        auto v = Frame<uint16_t>(size, size, size / 5, size - size / 5, size / 4, size - size / 6, 50000, 900);
        v[size_t(size * size / 2 + size / 2)] = 0;  // some texture inside
        const Answer a = CropOf(*MakeImage(IMG_GREY16, size, size, v));
        EXPECT_EQ(a.status, 0) << size;
        EXPECT_TRUE(Within(a.b, KernelBounds(v, size, size))) << size;
        EXPECT_LE(a.b.firstRow, a.b.lastRow);
        EXPECT_LE(a.b.firstColumn, a.b.lastColumn);
    }
    struct Case {
        int w, h, status;
    } cases[] = {{7, 30, ST_KERNEL_REFUSED_3005}, {40, 10, ST_KERNEL_TOO_WIDE}};
    for (const Case& c : cases) {
        const auto v = Frame<uint16_t>(c.h, c.w, 1, c.h - 2, 1, c.w - 2, 1000);
        const Answer a = CropOf(*MakeImage(IMG_GREY16, c.w, c.h, v));
        EXPECT_EQ(a.status, c.status) << c.w << "x" << c.h;
        // The kernel's bounds stand when the refinement is refused.
        const CropBounds k = KernelBounds(v, c.h, c.w);
        ExpectBounds(a.b, k.firstRow, k.lastRow, k.firstColumn, k.lastColumn);
    }
}

// Checks in order, nothing written.
TEST(MakeCropMask, ChecksTheDestination) {
    auto source = MakeImage(IMG_GREY8, 20, 20, Frame<uint8_t>(20, 20, 5, 14, 5, 14, 100));
    auto wide = MakeImage(IMG_BINARY, 21, 20, std::vector<uint8_t>(420, 1));
    auto high = MakeImage(IMG_BINARY, 20, 21, std::vector<uint8_t>(420, 1));
    auto grey = MakeImage(IMG_GREY8, 20, 20, std::vector<uint8_t>(400, 7));
    EXPECT_EQ(source->MakeCropMask(nullptr), ST_NO_SOURCE);
    EXPECT_EQ(source->MakeCropMask(wide.get()), ST_WIDTH_DIFFERS);
    EXPECT_EQ(source->MakeCropMask(high.get()), ST_HEIGHT_DIFFERS);
    EXPECT_EQ(source->MakeCropMask(grey.get()), ST_MASK_NOT_BINARY);
    EXPECT_EQ(ElementsOf<uint8_t>(*wide), std::vector<uint8_t>(420, 1));
    EXPECT_EQ(ElementsOf<uint8_t>(*high), std::vector<uint8_t>(420, 1));
    EXPECT_EQ(ElementsOf<uint8_t>(*grey), std::vector<uint8_t>(400, 7));
    // A window of 1 refuses before the destination is touched.
    auto narrow = MakeImage(IMG_GREY8, 7, 20, std::vector<uint8_t>(140, 50));
    auto mask = MakeImage(IMG_BINARY, 7, 20, std::vector<uint8_t>(140, 1));
    EXPECT_EQ(narrow->MakeCropMask(mask.get()), ST_KERNEL_REFUSED_3005);
    EXPECT_EQ(ElementsOf<uint8_t>(*mask), std::vector<uint8_t>(140, 1));
}

std::vector<uint8_t> RectangleMask(int h, int w, int t, int bEnd, int l, int rEnd) {
    std::vector<uint8_t> m(size_t(h * w), 0);
    for (int i = t; i < bEnd; ++i)
        for (int j = l; j < rEnd; ++j) m[size_t(i * w + j)] = 1;
    return m;
}

// A source 100 wide never passes the run count: the mask is the rectangle, bounds inclusive.
TEST(MakeCropMask, WideSourceGivesTheInclusiveRectangle) {
    auto source = MakeImage(IMG_GREY8, 100, 100, Frame<uint8_t>(100, 100, 10, 89, 10, 89, 200));
    auto mask = MakeImage(IMG_BINARY, 100, 100, std::vector<uint8_t>(10000, 0));
    EXPECT_EQ(source->MakeCropMask(mask.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*mask), RectangleMask(100, 100, 11, 89, 11, 89));
}

// A 40 x 40 square whose edges rise over 8 pixels (10 outside, 200 inside).
std::vector<uint8_t> SoftSquare() {
    std::vector<uint8_t> v(1600, 10);
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j) {
            const int d = std::min(std::min(i - 4, 35 - i), std::min(j - 4, 35 - j));
            if (d > 0) v[size_t(i * 40 + j)] = uint8_t(10 + (d >= 8 ? 190 : d * d * 190 / 64));
        }
    return v;
}

// The soft square gives a run in every refined row and column: the row mask covers rows [T, B) over
// columns [L, R), the column mask the same from the turned side; their AND lies inside the rectangle.
TEST(MakeCropMask, RefinementIntersectsRowAndColumnMasks) {
    const auto v = SoftSquare();
    auto source = MakeImage(IMG_GREY8, 40, 40, v);
    const CropBounds k = KernelBounds(v, 40, 40);
    auto mask = MakeImage(IMG_BINARY, 40, 40, std::vector<uint8_t>(1600, 0));
    EXPECT_EQ(source->MakeCropMask(mask.get()), 0);
    const auto got = ElementsOf<uint8_t>(*mask);
    EXPECT_EQ(got, RectangleMask(40, 40, int(k.firstRow), int(k.lastRow), int(k.firstColumn), int(k.lastColumn)));
    EXPECT_NE(got, RectangleMask(40, 40, int(k.firstRow), int(k.lastRow) + 1, int(k.firstColumn), int(k.lastColumn) + 1));
}

// RGB is judged on its luminance, complex on its magnitude.
TEST(MakeCropMask, DerivedPlanesOfRgbAndComplex) {
    const auto v = SoftSquare();
    auto grey = MakeImage(IMG_GREY8, 40, 40, v);
    auto rgb = MakeImage(IMG_RGB24, 40, 40, Join(Join(v, v), v));
    std::vector<double> re(v.begin(), v.end());
    auto cpx = MakeImage(IMG_COMPLEX, 40, 40, Join(re, std::vector<double>(1600, 0.0)));
    auto dbl = MakeImage(IMG_DOUBLE, 40, 40, re);
    std::vector<std::vector<uint8_t>> masks;
    for (OZO_Image* s : {grey.get(), rgb.get(), dbl.get(), cpx.get()}) {
        auto mask = MakeImage(IMG_BINARY, 40, 40, std::vector<uint8_t>(1600, 0));
        EXPECT_EQ(s->MakeCropMask(mask.get()), 0);
        masks.push_back(ElementsOf<uint8_t>(*mask));
    }
    EXPECT_EQ(masks[1], masks[0]);
    EXPECT_EQ(masks[3], masks[2]);
    EXPECT_EQ(masks[2], masks[0]);
}

}  // namespace
