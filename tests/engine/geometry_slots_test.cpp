// Quarter turns, the half-image shift, region copies and border expansion and contraction on every
// type: hand cases, every check, and identities against index oracles on random images.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <tuple>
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
using ozotest::NewImage;

namespace {

using Image = std::unique_ptr<OZO_Image>;

Image Grey(int width, int height, const std::vector<uint8_t>& values) { return MakeImage(IMG_GREY8, width, height, values); }

// Distinct-looking random elements in every plane (0 and 1 on a binary image).
template <class P>
Image Random(int width, int height, unsigned seed) {
    using T = typename P::element_type;
    // The raw output is reduced with % and not by a standard distribution. The sequence of mt19937
    // is fixed by the standard, so a seed gives the same image with every library.
    std::mt19937 random(seed);
    std::vector<T> elements(size_t(int64_t(width) * height * P::planes));
    // Values reach 59999. A byte keeps just the low bits of that, while floating types divide by
    // 7, which gives fractions and so exposes any detour through an integer.
    for (T& e : elements) e = P::binary ? T(random() % 2) : T(random() % 60000) / T(P::floating ? 7 : 1);
    return MakeImage(P::code, width, height, elements);
}

// Plane p of an image as rows of elements, for index oracles.
template <class T>
T At(const std::vector<T>& elements, const OZO_Image& image, int p, int row, int column) {
    // Planes follow one another, each stored row by row. The image must be the one the elements
    // came from, or one of equal size, because its width sets the row length and its pixel count
    // the plane length.
    return elements[size_t(int64_t(p) * image.PixelCount() + int64_t(row) * image.width + column)];
}

TEST(GeometryHandCases, TurnsShiftAndBorders) {
    auto source = Grey(3, 2, {1, 2, 3, 4, 5, 6});
    auto left = NewImage(2, 3, IMG_GREY8);
    auto right = NewImage(2, 3, IMG_GREY8);
    ASSERT_EQ(left->RotateLeft90(source.get()), 0);
    ASSERT_EQ(right->RotateRight90(source.get()), 0);
    // The source reads 1 2 3 over 4 5 6. Turned left, its last column becomes the top row, 3 6;
    // turned right, its first column read upwards does, 4 1.
    EXPECT_EQ(ElementsOf<uint8_t>(*left), (std::vector<uint8_t>{3, 6, 2, 5, 1, 4}));
    EXPECT_EQ(ElementsOf<uint8_t>(*right), (std::vector<uint8_t>{4, 1, 5, 2, 6, 3}));

    auto square = Grey(2, 2, {'a', 'b', 'c', 'd'});
    auto shifted = NewImage(2, 2, IMG_GREY8);
    ASSERT_EQ(shifted->ShiftHalfImage(square.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*shifted), (std::vector<uint8_t>{'d', 'c', 'b', 'a'}));

    auto row = Grey(3, 1, {'a', 'b', 'c'});
    // The margin on each side is half the width, cut to an integer: 3 / 2 = 1, so 3 becomes 5. A
    // width of 1 has a margin of 0 and keeps its size.
    auto expanded = NewImage(5, 1, IMG_GREY8);
    ASSERT_EQ(expanded->ExpandHalf(row.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*expanded), (std::vector<uint8_t>{'a', 'a', 'b', 'c', 'c'}));
    auto contracted = NewImage(3, 1, IMG_GREY8);
    ASSERT_EQ(contracted->ContractQuarter(expanded.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*contracted), (std::vector<uint8_t>{'a', 'b', 'c'}));

    auto one = Grey(1, 1, {9});
    auto oneOut = NewImage(1, 1, IMG_GREY8);
    ASSERT_EQ(oneOut->ExpandHalf(one.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*oneOut), (std::vector<uint8_t>{9}));

    auto three = Grey(3, 3, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'});
    auto mirrored = NewImage(7, 7, IMG_GREY8);
    ASSERT_EQ(mirrored->ExpandMirrorBorder(three.get(), 2.0), 0);
    const auto m = ElementsOf<uint8_t>(*mirrored);
    // Elements 21 to 27 are row 3 of the 7 x 7 result, which is source row 1, d e f, after the
    // border of 2. Going left from d the row reads e, f: the edge element itself is not repeated.
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 21, m.begin() + 28), (std::vector<uint8_t>{'f', 'e', 'd', 'e', 'f', 'e', 'd'}));
    auto same = NewImage(3, 3, IMG_GREY8);
    ASSERT_EQ(same->ExpandMirrorBorder(three.get(), 0.0), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*same), ElementsOf<uint8_t>(*three));
    auto cropped = NewImage(1, 1, IMG_GREY8);
    // The border is truncated, so 1.9 removes one pixel from each side: 3 - 2 * 1 = 1, which
    // leaves the centre.
    ASSERT_EQ(cropped->CropBorder(three.get(), 1.9), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*cropped), (std::vector<uint8_t>{'e'}));
}

TEST(GeometryHandCases, ShiftHalfTogglesTheSpectrumLayout) {
    auto spectrum = NewImage(4, 4, IMG_SPECTRUM);
    spectrum->spectrumMarks = {SpectrumLayout::Centred, SpectrumSource::Image};
    auto out = NewImage(4, 4, IMG_SPECTRUM);
    ASSERT_EQ(out->ShiftHalfImage(spectrum.get()), 0);
    EXPECT_EQ(out->spectrumMarks.layout, SpectrumLayout::Corner);
    EXPECT_EQ(out->spectrumMarks.source, SpectrumSource::Image);
    ASSERT_EQ(out->ShiftHalfImage(out.get()), 0);
    EXPECT_EQ(out->spectrumMarks.layout, SpectrumLayout::Centred);
}

// Every check, in order, and the destination untouched when one fails.
TEST(GeometryChecks, EveryCheckAnswersItsCodeBeforeWriting) {
    struct Case {
        const char* what;
        int sourceWidth, sourceHeight, sourceType, width, height;
        std::function<int(OZO_Image&, const OZO_Image*)> call;
        bool nullSource;
        int expected;
    };
    auto left = [](OZO_Image& d, const OZO_Image* s) { return d.RotateLeft90(s); };
    auto right = [](OZO_Image& d, const OZO_Image* s) { return d.RotateRight90(s); };
    auto shift = [](OZO_Image& d, const OZO_Image* s) { return d.ShiftHalfImage(s); };
    auto expand = [](OZO_Image& d, const OZO_Image* s) { return d.ExpandHalf(s); };
    auto contract = [](OZO_Image& d, const OZO_Image* s) { return d.ContractQuarter(s); };
    auto mirror = [](double b) { return [b](OZO_Image& d, const OZO_Image* s) { return d.ExpandMirrorBorder(s, b); }; };
    auto crop = [](double b) { return [b](OZO_Image& d, const OZO_Image* s) { return d.CropBorder(s, b); }; };
    auto region = [](int x, int y) { return [x, y](OZO_Image& d, const OZO_Image* s) { return d.CopyRegion(s, x, y); }; };
    const int G = IMG_GREY8, F = IMG_FLOAT;
    // Where a row fails several checks it shows which comes first: a float source with a 4 x 4
    // destination answers the type code, although 3 expands to 5. Mirroring by 3 has a matching
    // size, 3 + 2 * 3 = 9, yet is refused, since a side of 3 has just 2 elements beyond its edge
    // to reflect. A NaN border is not taken as 0, which would fit 3 x 3 into 3 x 3.
    const std::vector<Case> cases = {
        {"left no source", 3, 2, G, 2, 3, left, true, 700},
        {"left height vs width", 3, 2, G, 3, 3, left, false, 702},
        {"left width vs height", 3, 2, G, 2, 2, left, false, 712},
        {"left type", 3, 2, F, 2, 3, left, false, 728},
        {"right height vs width", 3, 2, G, 3, 2, right, false, 702},
        {"right type", 3, 2, F, 2, 3, right, false, 728},
        {"shift no source", 4, 4, G, 4, 4, shift, true, 700},
        {"shift width", 4, 4, G, 2, 4, shift, false, 702},
        {"shift height", 4, 4, G, 4, 2, shift, false, 712},
        {"shift type", 4, 4, F, 4, 4, shift, false, 728},
        {"shift odd width", 5, 4, G, 5, 4, shift, false, 1606},
        {"shift odd height", 4, 3, G, 4, 3, shift, false, 1606},
        {"expand no source", 3, 3, G, 5, 5, expand, true, 700},
        {"expand type before size", 3, 3, F, 4, 4, expand, false, 728},
        {"expand width", 3, 3, G, 4, 5, expand, false, 705},
        {"expand height", 3, 3, G, 5, 4, expand, false, 723},
        {"contract type", 5, 5, F, 3, 3, contract, false, 728},
        {"contract 10 wide into 5", 10, 9, G, 5, 5, contract, false, 707},
        {"contract 6 high into 3", 5, 6, G, 3, 3, contract, false, 725},
        {"mirror type", 3, 3, F, 7, 7, mirror(2), false, 728},
        {"mirror width", 3, 3, G, 6, 7, mirror(2), false, 705},
        {"mirror height", 3, 3, G, 7, 6, mirror(2.5), false, 723},
        {"mirror border = width", 3, 3, G, 9, 9, mirror(3), false, 2011},
        {"mirror one row high", 5, 1, G, 9, 5, mirror(2), false, 2011},
        {"mirror not a number", 3, 3, G, 3, 3, mirror(std::nan("")), false, 705},
        {"crop type", 5, 5, F, 3, 3, crop(1), false, 728},
        {"crop width", 5, 5, G, 2, 3, crop(1.9), false, 707},
        {"crop height", 5, 5, G, 3, 2, crop(1.9), false, 725},
        {"region no source", 4, 4, G, 2, 2, region(0, 0), true, 700},
        {"region type", 4, 4, F, 2, 2, region(0, 0), false, 728},
        {"region wider", 4, 4, G, 5, 2, region(0, 0), false, 2556},
        {"region higher", 4, 4, G, 2, 5, region(0, 0), false, 2557},
        {"region past right edge", 4, 4, G, 2, 2, region(3, 0), false, 2556},
        {"region past bottom edge", 4, 4, G, 2, 2, region(0, 3), false, 2557},
        {"region negative x", 4, 4, G, 2, 2, region(-1, 0), false, 2556},
        {"region negative y", 4, 4, G, 2, 2, region(0, -1), false, 2557},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = NewImage(c.sourceWidth, c.sourceHeight, c.sourceType);
        auto destination = NewImage(c.width, c.height, G);
        // The destination is grey in every case, so one byte per pixel covers it. The pattern 77
        // must survive, as a refusal may not write anything.
        std::vector<uint8_t> before(size_t(destination->PixelCount()), 77);
        std::memcpy(destination->store->buffer, before.data(), before.size());
        EXPECT_EQ(c.call(*destination, c.nullSource ? nullptr : source.get()), c.expected);
        EXPECT_EQ(ElementsOf<uint8_t>(*destination), before);
        EXPECT_EQ(destination->store->PinCount(), 0);
        EXPECT_EQ(source->store->PinCount(), 0);
    }
}

template <class P>
class Geometry : public ::testing::Test {};

using EveryType = ozotest::EveryPixelType;
TYPED_TEST_SUITE(Geometry, EveryType);

// Apart from 1 x 1 no size is square, so a mix-up of width and height cannot go unnoticed in the
// turns.
const std::vector<std::pair<int, int>> kSizes = {{1, 1}, {1, 7}, {6, 1}, {5, 3}, {8, 6}, {37, 70}, {70, 41}};

TYPED_TEST(Geometry, TurnsEqualTheirIndexOraclesAndUndoEachOther) {
    using P = TypeParam;
    using T = typename P::element_type;
    for (auto [w, h] : kSizes) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        auto x = Random<P>(w, h, unsigned(w * 131 + h));
        auto left = NewImage(h, w, P::code);
        auto back = NewImage(w, h, P::code);
        auto right = NewImage(h, w, P::code);
        ASSERT_EQ(left->RotateLeft90(x.get()), 0);
        ASSERT_EQ(right->RotateRight90(x.get()), 0);
        ASSERT_EQ(back->RotateRight90(left.get()), 0);
        const auto in = ElementsOf<T>(*x), l = ElementsOf<T>(*left), r = ElementsOf<T>(*right);
        EXPECT_EQ(ElementsOf<T>(*back), in);
        bool same = true;
        for (int p = 0; p < P::planes; ++p)
            for (int i = 0; i < w; ++i)
                for (int j = 0; j < h; ++j) {
                    // Row i, column j of the left turn comes from row j, column w - 1 - i of the
                    // source. For the 3 x 2 source of the hand case, i = 0, j = 1 reads row 1,
                    // column 2, the 6.
                    same &= At(l, *left, p, i, j) == At(in, *x, p, j, w - 1 - i);
                    // The right turn reads row h - 1 - j, column i: in the hand case i = 0, j = 0
                    // is row 1, column 0, the 4.
                    same &= At(r, *right, p, i, j) == At(in, *x, p, h - 1 - j, i);
                }
        EXPECT_TRUE(same);
    }
}

TYPED_TEST(Geometry, ShiftEqualsModularOracleInPlaceTooAndTwiceRestores) {
    using P = TypeParam;
    using T = typename P::element_type;
    // The sides are even throughout, because odd sides are refused with 1606. For an even side a
    // shift by half is its own inverse, which the double shift at the end relies on.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{2, 2}, {8, 6}, {70, 42}, {2, 64}}) {
        auto x = Random<P>(w, h, unsigned(w + h * 7));
        auto out = NewImage(w, h, P::code);
        ASSERT_EQ(out->ShiftHalfImage(x.get()), 0);
        const auto in = ElementsOf<T>(*x), s = ElementsOf<T>(*out);
        bool same = true;
        for (int p = 0; p < P::planes; ++p)
            for (int y = 0; y < h; ++y)
                for (int c = 0; c < w; ++c) same &= At(s, *out, p, y, c) == At(in, *x, p, (y + h / 2) % h, (c + w / 2) % w);
        EXPECT_TRUE(same);
        // In place, an element written is also one still to be read, so the halves have to be
        // exchanged and not copied. The result must equal the one made into a separate image.
        ASSERT_EQ(x->ShiftHalfImage(x.get()), 0);
        EXPECT_EQ(ElementsOf<T>(*x), s);
        ASSERT_EQ(x->ShiftHalfImage(x.get()), 0);
        EXPECT_EQ(ElementsOf<T>(*x), in);
    }
}

TYPED_TEST(Geometry, ContractQuarterUndoesExpandHalfForEverySide) {
    using P = TypeParam;
    using T = typename P::element_type;
    for (int w = 1; w <= 9; ++w) {
        // The sides add up to 10, so width and height each take every value from 1 to 9, in pairs
        // that are both odd or both even.
        const int h = 10 - w;
        auto x = Random<P>(w, h, unsigned(w));
        auto big = NewImage(w + 2 * (w / 2), h + 2 * (h / 2), P::code);
        auto back = NewImage(w, h, P::code);
        ASSERT_EQ(big->ExpandHalf(x.get()), 0);
        ASSERT_EQ(back->ContractQuarter(big.get()), 0);
        EXPECT_EQ(ElementsOf<T>(*back), ElementsOf<T>(*x)) << w << " x " << h;
        // Every margin element repeats the nearest edge element.
        const auto in = ElementsOf<T>(*x), e = ElementsOf<T>(*big);
        bool same = true;
        for (int p = 0; p < P::planes; ++p)
            for (int r = 0; r < big->height; ++r)
                for (int c = 0; c < big->width; ++c) {
                    // For w = 3 the margin is 1: column 0 gives -1, clamped to 0, and column 4
                    // gives 3, clamped to 2.
                    const int sr = std::clamp(r - h / 2, 0, h - 1), sc = std::clamp(c - w / 2, 0, w - 1);
                    same &= At(e, *big, p, r, c) == At(in, *x, p, sr, sc);
                }
        EXPECT_TRUE(same) << w << " x " << h;
    }
}

TYPED_TEST(Geometry, MirrorBorderEqualsReflectOracleAndCropUndoesIt) {
    using P = TypeParam;
    using T = typename P::element_type;
    // Folds an index once about the edge element: for n = 3, -2 gives 2, 3 gives 1 and 4 gives 0.
    // One fold is enough only while the border is at most n - 1.
    auto reflect = [](int i, int n) { return i < 0 ? -i : i >= n ? 2 * (n - 1) - i : i; };
    // 2.7 on a height of 3 and 19 on a height of 20 are the widest borders accepted, n - 1 after
    // truncation. The methods get b itself, while the sizes and the oracle use the truncated bi.
    for (auto [w, h, b] : std::vector<std::tuple<int, int, double>>{{5, 3, 2.7}, {8, 9, 1}, {1, 1, 0}, {33, 20, 19}}) {
        const int bi = int(b);
        auto x = Random<P>(w, h, unsigned(w * h));
        auto big = NewImage(w + 2 * bi, h + 2 * bi, P::code);
        auto back = NewImage(w, h, P::code);
        ASSERT_EQ(big->ExpandMirrorBorder(x.get(), b), 0);
        ASSERT_EQ(back->CropBorder(big.get(), b), 0);
        EXPECT_EQ(ElementsOf<T>(*back), ElementsOf<T>(*x));
        const auto in = ElementsOf<T>(*x), e = ElementsOf<T>(*big);
        bool same = true;
        for (int p = 0; p < P::planes; ++p)
            for (int r = 0; r < big->height; ++r)
                for (int c = 0; c < big->width; ++c)
                    same &= At(e, *big, p, r, c) == At(in, *x, p, reflect(r - bi, h), reflect(c - bi, w));
        EXPECT_TRUE(same) << w << " x " << h;
    }
}

TYPED_TEST(Geometry, CopyRegionCopiesTheRegionOfEveryPlane) {
    using P = TypeParam;
    using T = typename P::element_type;
    auto x = Random<P>(9, 7, 5);
    const auto in = ElementsOf<T>(*x);
    // Each entry is left, top, width, height: the whole image, a region ending at the bottom right
    // corner (3 + 6 = 9, 2 + 5 = 7), the last pixel alone, and a region with margins all round.
    for (auto [rx, ry, rw, rh] : std::vector<std::array<int, 4>>{{0, 0, 9, 7}, {3, 2, 6, 5}, {8, 6, 1, 1}, {2, 1, 4, 3}}) {
        auto out = NewImage(rw, rh, P::code);
        ASSERT_EQ(out->CopyRegion(x.get(), rx, ry), 0);
        const auto o = ElementsOf<T>(*out);
        bool same = true;
        for (int p = 0; p < P::planes; ++p)
            for (int r = 0; r < rh; ++r)
                for (int c = 0; c < rw; ++c) same &= At(o, *out, p, r, c) == At(in, *x, p, ry + r, rx + c);
        EXPECT_TRUE(same);
    }
}

}  // namespace

namespace {

// The type has to be binary: the same ones in a grey image give a default IntRect in the hand
// cases.
Image Mask(int width, int height, const std::vector<uint8_t>& values) { return MakeImage(IMG_BINARY, width, height, values); }

TEST(LargestRectInMask, HandCases) {
    struct Case {
        const char* what;
        int width, height;
        std::vector<uint8_t> mask;
        IntRect expected;
    };
    std::vector<uint8_t> single(6 * 5, 0);
    single[3 * 6 + 5] = 1;
    // Rectangles are left, top, right, bottom, with both ends included. The largest area is not
    // guaranteed: in the narrower-row case the answer is the bottom row, 4 pixels, though columns
    // 1 and 2 over three rows hold 6. An all-background mask answers 0, 0, 0, 0, the same as a
    // single pixel at the origin would.
    const std::vector<Case> cases = {
        {"all foreground", 4, 3, std::vector<uint8_t>(12, 1), {0, 0, 3, 2}},
        {"all background", 4, 3, std::vector<uint8_t>(12, 0), {0, 0, 0, 0}},
        {"single pixel", 6, 5, single, {5, 3, 5, 3}},
        {"growth stops at a negative gain", 5, 3, {0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0}, {1, 0, 3, 1}},
        {"leftmost of two equal runs", 7, 1, {1, 1, 0, 0, 1, 1, 0}, {0, 0, 1, 0}},
        {"later longer run replaces", 7, 1, {1, 0, 1, 1, 1, 0, 1}, {2, 0, 4, 0}},
        {"empty rows do not stop growth", 3, 6,
         {0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1}, {1, 0, 2, 5}},
        {"a narrower row above costs more than it gains", 4, 3, {0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1}, {0, 2, 3, 2}},
        {"grows upward when the gain allows", 4, 4, {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1}, {1, 0, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto mask = Mask(c.width, c.height, c.mask);
        EXPECT_EQ(mask->LargestRectInMask(), c.expected);
        EXPECT_EQ(mask->store->PinCount(), 0);
    }
    auto grey = Grey(4, 3, std::vector<uint8_t>(12, 1));
    EXPECT_EQ(grey->LargestRectInMask(), IntRect{});
}

TEST(LargestRectInMask, OnRandomMasksWithForegroundInEveryRowTheRectangleIsForegroundAndSpansTheSeedRow) {
    std::mt19937 random(17);
    for (int trial = 0; trial < 200; ++trial) {
        const int w = 1 + int(random() % 20), h = 1 + int(random() % 15);
        std::vector<uint8_t> m(size_t(w * h));
        for (auto& v : m) v = random() % 4 != 0;
        // Growth can pass over empty rows, as a hand case shows, and the rectangle would then
        // contain background. One forced foreground pixel per row rules that out, and the
        // all-foreground check below relies on it.
        for (int r = 0; r < h; ++r) m[size_t(r * w + int(random() % unsigned(w)))] = 1;
        // The seed: the topmost row holding the longest run, its leftmost longest run.
        int seedRow = -1, seedFirst = 0, seedLength = -1;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                if (!m[size_t(r * w + c)] || (c > 0 && m[size_t(r * w + c - 1)])) continue;
                int e = c;
                while (e + 1 < w && m[size_t(r * w + e + 1)]) ++e;
                // The strict comparison keeps the first of equal runs, which the scan order makes
                // the topmost and leftmost. The length is last minus first column, 0 for a single
                // pixel, so it has to start at -1.
                if (e - c > seedLength) seedRow = r, seedFirst = c, seedLength = e - c;
            }
        auto mask = Mask(w, h, m);
        const IntRect rect = mask->LargestRectInMask();
        SCOPED_TRACE(trial);
        // Growth only narrows the seed run's columns.
        EXPECT_GE(rect.left, seedFirst);
        // The right column is included, so a run on columns 2 to 4 has seedLength 2 and allows
        // right up to 2 + 2 = 4.
        EXPECT_LE(rect.right, seedFirst + seedLength);
        EXPECT_LE(rect.top, seedRow);
        EXPECT_GE(rect.bottom, seedRow);
        bool all = true;
        for (int r = rect.top; r <= rect.bottom; ++r)
            for (int c = rect.left; c <= rect.right; ++c) all &= m[size_t(r * w + c)] != 0;
        EXPECT_TRUE(all);
    }
}

}  // namespace
