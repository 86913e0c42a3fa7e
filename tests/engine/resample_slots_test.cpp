// Doubling and halving on every type: hand cases, every check, and identities against direct
// computations on random images of odd and even sizes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <type_traits>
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

// Random elements in every plane: 0 and 1 on a binary image, a spread with fractions on float types.
template <class P>
Image Random(int width, int height, unsigned seed) {
    using T = typename P::element_type;
    // A fixed seed per call makes a failing size reproducible.
    std::mt19937 random(seed);
    std::vector<T> elements(size_t(int64_t(width) * height * P::planes));
    for (T& e : elements) {
        // Floating elements run from -1000 to 1000 in steps of 0.001. For integers the modulus is
        // the maximum plus one, computed in 64 bits because for uint32_t that sum would wrap to 0
        // and divide by zero.
        if constexpr (P::binary) e = T(random() % 2);
        else if constexpr (std::is_floating_point_v<T>) e = T(double(random() % 2000001) / 1000.0 - 1000.0);
        else e = T(random() % (uint64_t(std::numeric_limits<T>::max()) + 1));
    }
    return MakeImage(P::code, width, height, elements);
}

// Reads one element of a planar copy: plane p starts at p * PixelCount(), and rows follow each
// other without padding. The image supplies only the dimensions, so it must be the one the
// elements came from.
template <class T>
T At(const std::vector<T>& elements, const OZO_Image& image, int p, int row, int column) {
    return elements[size_t(int64_t(p) * image.PixelCount() + int64_t(row) * image.width + column)];
}

// The 2 x 2 block that Upsample makes of the middle pixel c of a 3 x 3 image with the neighbours
// u, d, l, r (corners 0), as TL, TR, BL, BR.
template <class T>
std::vector<T> CentreBlock(int type, T c, T u, T d, T l, T r) {
    // Row by row this puts u above c, l and r beside it, and d below. The corners are 0 because
    // the expected values depend only on the four direct neighbours.
    auto source = MakeImage<T>(type, 3, 3, {0, u, 0, l, c, r, 0, d, 0});
    auto out = NewImage(6, 6, type);
    EXPECT_EQ(out->Upsample(source.get()), 0);
    const auto e = ElementsOf<T>(*out);
    // Source pixel (1, 1) becomes output rows 2 and 3, columns 2 and 3, which are elements 14, 15,
    // 20 and 21 of the 6 wide result.
    return {e[2 * 6 + 2], e[2 * 6 + 3], e[3 * 6 + 2], e[3 * 6 + 3]};
}

// In these cases m is the smallest neighbour, s the shift, S the neighbour sum and k = |2(c + s) /
// (S + 4s)|. Each output is (vertical neighbour + horizontal neighbour + 2s) * k - s, then clamped
// and converted to the element type.
TEST(ResampleHandCases, UpsampleBlocks) {
    using V16 = std::vector<uint16_t>;
    using V8 = std::vector<uint8_t>;
    // The smallest neighbour is 50, so there is no shift: S = 400 and k = 200 / 400 = 0.5. The top
    // values are (50 + 100) * 0.5 = 75 and the bottom ones (150 + 100) * 0.5 = 125.
    EXPECT_EQ(CentreBlock<uint16_t>(IMG_GREY16, 100, 50, 150, 100, 100), (V16{75, 75, 125, 125}));
    // m = 0: shifted by s = 2, k = 0.5.
    EXPECT_EQ(CentreBlock<uint16_t>(IMG_GREY16, 100, 0, 200, 100, 100), (V16{50, 50, 150, 150}));
    // s = 2, k = 2.
    EXPECT_EQ(CentreBlock<uint8_t>(IMG_GREY8, 10, 0, 0, 0, 4), (V8{6, 14, 6, 14}));
    // All neighbours 0: m = S.
    EXPECT_EQ(CentreBlock<uint8_t>(IMG_GREY8, 1, 0, 0, 0, 0), (V8{1, 1, 1, 1}));
    // The special values keep whatever the neighbours.
    EXPECT_EQ(CentreBlock<uint8_t>(IMG_GREY8, 0, 9, 200, 3, 70), (V8{0, 0, 0, 0}));
    // The maximum of the type is special too, at each of the three unsigned widths. Without that
    // rule these small neighbours would pull the block's values apart.
    EXPECT_EQ(CentreBlock<uint8_t>(IMG_GREY8, 255, 9, 200, 3, 70), (V8{255, 255, 255, 255}));
    EXPECT_EQ(CentreBlock<uint16_t>(IMG_GREY16, 65535, 1, 2, 3, 4), (V16{65535, 65535, 65535, 65535}));
    EXPECT_EQ(CentreBlock<uint32_t>(IMG_UINT32, 4294967295u, 1, 2, 3, 4),
              (std::vector<uint32_t>(4, 4294967295u)));
    // 384.6 clamps to 255: clamping breaks the mean.
    EXPECT_EQ(CentreBlock<uint8_t>(IMG_GREY8, 200, 250, 10, 250, 10), (V8{255, 200, 200, 15}));
    // The 32-bit neighbour sum does not wrap around: 4 x 4e9 divides 2c, not the low 32 bits.
    const uint32_t big = 4000000000u;
    // S is 16e9 and k = 8e9 / 16e9 = 0.5, so each pair sum of 8e9 gives 4e9 back. Both the pair
    // sum and S exceed 32 bits.
    EXPECT_EQ(CentreBlock<uint32_t>(IMG_UINT32, big, big, big, big, big), (std::vector<uint32_t>(4, big)));
    // With unequal rows S is 12e9 and k is again 0.5: the top is (2e9 + 3e9) * 0.5 = 2.5e9 and the
    // bottom (4e9 + 3e9) * 0.5 = 3.5e9.
    EXPECT_EQ(CentreBlock<uint32_t>(IMG_UINT32, 3000000000u, 2000000000u, 4000000000u, 3000000000u, 3000000000u),
              (std::vector<uint32_t>{2500000000u, 2500000000u, 3500000000u, 3500000000u}));
    // Float: 0 is not special. m = 0, s = 2, S = 4, k = 4 / 12.
    const double third = 4.0 / 12.0;
    EXPECT_EQ(CentreBlock<float>(IMG_FLOAT, 0.0f, 0.0f, 0.0f, 0.0f, 4.0f),
              (std::vector<float>{float(4 * third - 2), float(8 * third - 2), float(4 * third - 2), float(8 * third - 2)}));
    // The value kept on float images is the most negative finite float, whereas the double case
    // below keeps the largest finite double. The sign differs between the two types.
    EXPECT_EQ(CentreBlock<float>(IMG_FLOAT, -3.4028234663852886e38f, 1, 2, 3, 4),
              (std::vector<float>(4, -3.4028234663852886e38f)));
    EXPECT_EQ(CentreBlock<double>(IMG_DOUBLE, 1.7976931348623157e308, 1, 2, 3, 4),
              (std::vector<double>(4, 1.7976931348623157e308)));
    // A negative minimum shifts by s = -2m: c = -1, u = -3, others 1: s = 6, k = |2 * 5 / (0 + 24)|.
    const auto negative = CentreBlock<double>(IMG_DOUBLE, -1, -3, 1, 1, 1);
    const double k = 10.0 / 24.0;
    // The top pair gives 10 * 10 / 24 - 6, about -1.833, and the bottom pair 14 * 10 / 24 - 6,
    // about -0.167. Their mean is -1, the centre pixel.
    EXPECT_EQ(negative, (std::vector<double>{(-3 + 1 + 12) * k - 6, (-3 + 1 + 12) * k - 6, (1 + 1 + 12) * k - 6,
                                              (1 + 1 + 12) * k - 6}));

    // A constant image stays constant: k = 0.5 and every pair sums to 2c.
    for (double c : {7.0, -2.5, 0.0}) {
        // For c = -2.5 the shift is 5, so k = 5 / (-10 + 20) = 0.5 and each value is (-5 + 10) *
        // 0.5 - 5 = -2.5. With only two rows, every pixel here also relies on a reflected
        // neighbour.
        auto flat = MakeImage<double>(IMG_DOUBLE, 3, 2, std::vector<double>(6, c));
        auto out = NewImage(6, 4, IMG_DOUBLE);
        ASSERT_EQ(out->Upsample(flat.get()), 0);
        EXPECT_EQ(ElementsOf<double>(*out), std::vector<double>(24, c));
    }
    // The edge reflects without repeating the edge pixel: the right pixel 30 of [50 10 30] has 10 on
    // both sides (k = 30 / 40), so its block is all 30; repeating the edge would give 24 and 36.
    auto row = MakeImage<uint8_t>(IMG_GREY8, 3, 2, {50, 10, 30, 50, 10, 30});
    auto out = NewImage(6, 4, IMG_GREY8);
    ASSERT_EQ(out->Upsample(row.get()), 0);
    const auto e = ElementsOf<uint8_t>(*out);
    // These are columns 4 and 5 of the first two output rows, the block of the pixel 30. The rows
    // of the source are equal, so its vertical neighbours are 30 whichever row is reflected.
    EXPECT_EQ((std::vector<uint8_t>{e[4], e[5], e[10], e[11]}), (std::vector<uint8_t>{30, 30, 30, 30}));
}

// The one pixel of halving a 2 x 2 image of the type with the given elements.
template <class T>
double HalveBlock(int type, const std::vector<double>& block) {
    // Elements arrive as double so that one table can serve every type; a double holds each 32-bit
    // integer exactly. T must be the element type that belongs to the type code.
    auto source = MakeImage<T>(type, 2, 2, {T(block[0]), T(block[1]), T(block[2]), T(block[3])});
    auto out = NewImage(1, 1, type);
    // EXPECT is used because the fatal ASSERT macros cannot appear in a function that returns a
    // value.
    EXPECT_EQ(out->HalveByAveraging(source.get()), 0);
    return double(ElementsOf<T>(*out)[0]);
}

TEST(ResampleHandCases, DuplicateDownsampleAndHalve) {
    auto ab = MakeImage<uint8_t>(IMG_GREY8, 2, 1, {'a', 'b'});
    auto doubled = NewImage(4, 2, IMG_GREY8);
    ASSERT_EQ(doubled->DuplicateXY(ab.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*doubled), (std::vector<uint8_t>{'a', 'a', 'b', 'b', 'a', 'a', 'b', 'b'}));

    // Five columns into two gives a ratio of 2.5, so the kept columns are 0 and int(2.5) = 2: 'a'
    // and 'c'. The second row and the last column are not read into the result.
    auto five = MakeImage<uint8_t>(IMG_GREY8, 5, 2, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'});
    auto kept = NewImage(2, 1, IMG_GREY8);
    ASSERT_EQ(kept->Downsample(five.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*kept), (std::vector<uint8_t>{'a', 'c'}));
    std::vector<uint8_t> sixBySix(36);
    for (int i = 0; i < 36; ++i) sixBySix[size_t(i)] = uint8_t(i);
    auto six = MakeImage<uint8_t>(IMG_GREY8, 6, 6, sixBySix);
    auto third = NewImage(3, 3, IMG_GREY8);
    ASSERT_EQ(third->Downsample(six.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*third), (std::vector<uint8_t>{0, 2, 4, 12, 14, 16, 24, 26, 28}));
    // The ratio is 7 / 3, so columns 0, int(2.33) = 2 and int(4.67) = 4 are kept. Rounding to
    // nearest would take column 5 and give 15 at the end.
    auto sevenWide = MakeImage<uint8_t>(IMG_GREY8, 7, 2, std::vector<uint8_t>{10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 0, 0, 0, 0});
    auto three = NewImage(3, 1, IMG_GREY8);
    ASSERT_EQ(three->Downsample(sevenWide.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*three), (std::vector<uint8_t>{10, 12, 14}));

    // One halving case: halve must be the HalveBlock instantiation whose element type matches
    // type, as the table pairs them by hand.
    struct Halving {
        const char* what;
        int type;
        double (*halve)(int, const std::vector<double>&);
        std::vector<double> block;
        double expected;
    };
    // Integer means are cut, not rounded: 7 / 4 = 1.75 gives 1, and the 16-bit mean 65534.75 gives
    // 65534. On binary images the same cut makes a pixel 1 only when all four are 1, since three
    // give 0.75.
    const std::vector<Halving> halvings = {
        {"8-bit truncates", IMG_GREY8, HalveBlock<uint8_t>, {1, 2, 2, 2}, 1},
        {"float keeps the fraction", IMG_FLOAT, HalveBlock<float>, {1, 2, 2, 2}, 1.75},
        {"binary three of four", IMG_BINARY, HalveBlock<uint8_t>, {1, 1, 0, 1}, 0},
        {"binary all four", IMG_BINARY, HalveBlock<uint8_t>, {1, 1, 1, 1}, 1},
        {"16-bit", IMG_GREY16, HalveBlock<uint16_t>, {65535, 65535, 65535, 65534}, 65534},
        {"32-bit sums past 32 bits", IMG_UINT32, HalveBlock<uint32_t>, {4294967295.0, 4294967295.0, 4294967295.0, 4294967291.0},
         4294967294.0},
        {"double", IMG_DOUBLE, HalveBlock<double>, {0.5, -1.25, 3, 0.125}, 0.59375},
    };
    for (const Halving& h : halvings) {
        SCOPED_TRACE(h.what);
        EXPECT_EQ(h.halve(h.type, h.block), h.expected);
    }
    // A 3 x 3 image halves to the mean of its top-left block; the last row and column are unused.
    auto threeByThree = MakeImage<float>(IMG_FLOAT, 3, 3, {1, 2, 100, 3, 4, 100, 100, 100, 100});
    auto one = NewImage(1, 1, IMG_FLOAT);
    ASSERT_EQ(one->HalveByAveraging(threeByThree.get()), 0);
    // (1 + 2 + 3 + 4) / 4 = 2.5; had one of the 100s entered the sum, the result would be far
    // larger.
    EXPECT_EQ(ElementsOf<float>(*one), (std::vector<float>{2.5f}));
}

// Every check, in order, and the destination untouched when one fails.
TEST(ResampleChecks, EveryCheckAnswersItsCodeBeforeWriting) {
    using Call = std::function<int(OZO_Image&, const OZO_Image*)>;
    // The wrappers give the four methods one signature, so the cases can hold any of them and pass
    // a null source.
    const Call up = [](OZO_Image& d, const OZO_Image* s) { return d.Upsample(s); };
    const Call dup = [](OZO_Image& d, const OZO_Image* s) { return d.DuplicateXY(s); };
    const Call halve = [](OZO_Image& d, const OZO_Image* s) { return d.HalveByAveraging(s); };
    const Call down = [](OZO_Image& d, const OZO_Image* s) { return d.Downsample(s); };
    // A source size and type, a destination size, and the code expected from the call. The
    // destination type is not listed because it is 8-bit grey in every case.
    struct Case {
        const char* what;
        int sourceWidth, sourceHeight, sourceType, width, height;
        Call call;
        bool nullSource;
        int expected;
    };
    const int G = IMG_GREY8, F = IMG_FLOAT;
    std::vector<Case> cases;
    // A 3 x 2 source needs a 6 x 4 destination. Cases with two faults fix the order of the checks:
    // the type answers before a wrong 5 x 5 size, and the width before the height in 7 x 5.
    for (const Call& doubling : {up, dup}) {
        cases.push_back({"doubling no source", 3, 2, G, 6, 4, doubling, true, 700});
        cases.push_back({"doubling type before size", 3, 2, F, 5, 5, doubling, false, 728});
        cases.push_back({"doubling width", 3, 2, G, 5, 4, doubling, false, 708});
        cases.push_back({"doubling height", 3, 2, G, 6, 3, doubling, false, 713});
        cases.push_back({"doubling width before height", 3, 2, G, 7, 5, doubling, false, 708});
    }
    // Sizes halve downwards, so 7 x 5 needs 3 x 2 and rounding up to 4 or 3 is refused. A source 1
    // wide halves to 0, so a destination 1 wide cannot match it. The size codes differ from those
    // of doubling.
    for (const Call& halving : {halve, down}) {
        cases.push_back({"halving no source", 7, 5, G, 3, 2, halving, true, 700});
        cases.push_back({"halving type before size", 7, 5, F, 4, 4, halving, false, 728});
        cases.push_back({"halving 7 wide into 4", 7, 5, G, 4, 2, halving, false, 709});
        cases.push_back({"halving 5 high into 3", 7, 5, G, 3, 3, halving, false, 715});
        cases.push_back({"halving 1 wide into 1", 1, 4, G, 1, 2, halving, false, 709});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = NewImage(c.sourceWidth, c.sourceHeight, c.sourceType);
        auto destination = NewImage(c.width, c.height, G);
        // The filler 77 makes a stray write visible, including one of zeros. As elements are one
        // byte each, the element count is also the byte count for the copy.
        std::vector<uint8_t> before(size_t(destination->PixelCount()), 77);
        std::memcpy(destination->store->buffer, before.data(), before.size());
        EXPECT_EQ(c.call(*destination, c.nullSource ? nullptr : source.get()), c.expected);
        EXPECT_EQ(ElementsOf<uint8_t>(*destination), before);
        // A refused call must not leave either image's store pinned. The source is checked even
        // when null was passed in its place, where it is simply never touched.
        EXPECT_EQ(destination->store->PinCount(), 0);
        EXPECT_EQ(source->store->PinCount(), 0);
    }
}

template <class P>
class Resample : public ::testing::Test {};

using EveryType = ozotest::EveryPixelType;
// The suite has to be tied to its type list before the first TYPED_TEST that uses it.
TYPED_TEST_SUITE(Resample, EveryType);

// Single pixels, single rows and columns, odd and even sides, and a few larger images. They are
// used only for doubling, so sides of 1 are allowed.
const std::vector<std::pair<int, int>> kSizes = {{1, 1}, {1, 6}, {7, 1}, {2, 2}, {5, 3}, {8, 6}, {37, 70}, {70, 41}};

// DuplicateXY followed by Downsample must return the original. The ratio is exactly 2, so
// Downsample reads the even rows and columns, which hold the top-left copy of each block.
TYPED_TEST(Resample, DuplicateCopiesBlocksAndDownsampleTakesThemBack) {
    using P = TypeParam;
    using T = typename P::element_type;
    for (auto [w, h] : kSizes) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        auto x = Random<P>(w, h, unsigned(w * 31 + h));
        auto doubled = NewImage(2 * w, 2 * h, P::code);
        auto back = NewImage(w, h, P::code);
        ASSERT_EQ(doubled->DuplicateXY(x.get()), 0);
        ASSERT_EQ(back->Downsample(doubled.get()), 0);
        const auto in = ElementsOf<T>(*x), d = ElementsOf<T>(*doubled);
        EXPECT_EQ(ElementsOf<T>(*back), in);
        // Mismatches are folded into one flag, so a fault gives one failure per size instead of
        // one per element. The loop still visits every element, as &= does not stop early.
        bool same = true;
        for (int p = 0; p < P::planes; ++p)
            for (int r = 0; r < 2 * h; ++r)
                for (int c = 0; c < 2 * w; ++c) same &= At(d, *doubled, p, r, c) == At(in, *x, p, r / 2, c / 2);
        EXPECT_TRUE(same);
    }
}

// With an odd side the ratio is above 2 and the kept indices are scaled ones cut to integers. For
// 71 columns into 35, column 34 reads int(34 * 71 / 35) = int(68.97) = 68.
TYPED_TEST(Resample, DownsampleKeepsTheTruncatedScaledIndices) {
    using P = TypeParam;
    using T = typename P::element_type;
    for (auto [w, h] : std::vector<std::pair<int, int>>{{5, 2}, {7, 7}, {2, 3}, {71, 45}, {64, 9}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        auto x = Random<P>(w, h, unsigned(w + 3 * h));
        auto out = NewImage(w / 2, h / 2, P::code);
        ASSERT_EQ(out->Downsample(x.get()), 0);
        const auto in = ElementsOf<T>(*x), o = ElementsOf<T>(*out);
        // The ratios and products are formed in float; a wider type could land on the other side
        // of an integer and pick a neighbouring pixel.
        const float rx = float(w) / float(w / 2), ry = float(h) / float(h / 2);
        bool same = true;
        for (int p = 0; p < P::planes; ++p)
            for (int r = 0; r < h / 2; ++r)
                for (int c = 0; c < w / 2; ++c)
                    same &= At(o, *out, p, r, c) == At(in, *x, p, int(float(r) * ry), int(float(c) * rx));
        EXPECT_TRUE(same);
    }
}

TYPED_TEST(Resample, HalvingIsTheBlockMeanPerType) {
    using P = TypeParam;
    using T = typename P::element_type;
    for (auto [w, h] : std::vector<std::pair<int, int>>{{2, 2}, {3, 3}, {8, 5}, {71, 44}, {1, 9}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        auto x = Random<P>(w, h, unsigned(w * h + 5));
        auto out = NewImage(w / 2, h / 2, P::code);
        ASSERT_EQ(out->HalveByAveraging(x.get()), 0);
        const auto in = ElementsOf<T>(*x), o = ElementsOf<T>(*out);
        bool same = true;
        for (int p = 0; p < P::planes; ++p)
            for (int r = 0; r < h / 2; ++r)
                for (int c = 0; c < w / 2; ++c) {
                    // The sum is formed in double, which holds four 32-bit integers exactly. On
                    // double images the order of the additions can change the last bit, and the
                    // comparison below is exact.
                    const double mean = (double(At(in, *x, p, 2 * r, 2 * c)) + double(At(in, *x, p, 2 * r, 2 * c + 1)) +
                                         double(At(in, *x, p, 2 * r + 1, 2 * c)) +
                                         double(At(in, *x, p, 2 * r + 1, 2 * c + 1))) /
                                        4.0;
                    // Integer types, binary included, drop the fraction; floating types keep it,
                    // rounded to float where T is float.
                    const T expected = std::is_integral_v<T> ? T(std::trunc(mean)) : T(mean);
                    same &= At(o, *out, p, r, c) == expected;
                }
        EXPECT_TRUE(same);
    }
}

// Upsample of a source one pixel high takes the missing rows above and below as the row itself, so
// it equals the middle of the upsampled three-row image of that row repeated (whose reflected rows
// are the row again); columns likewise.
TYPED_TEST(Resample, OnePixelHighOrWideTakesThePixelItselfForTheMissingNeighbours) {
    using P = TypeParam;
    using T = typename P::element_type;
    for (auto [w, h] : std::vector<std::pair<int, int>>{{7, 1}, {1, 6}, {1, 1}, {2, 1}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        auto x = Random<P>(w, h, unsigned(w * 5 + h));
        const auto in = ElementsOf<T>(*x);
        // The same line repeated three times across the missing direction.
        const int W3 = h == 1 ? w : 3 * w, H3 = h == 1 ? 3 * h : h;
        // The tripled image holds the line three times, so its middle copy has an identical copy
        // on both sides. A 1 x 1 source takes the h == 1 branch and becomes 1 x 3, which still
        // lacks its left and right neighbours.
        std::vector<T> tripled(size_t(int64_t(W3) * H3 * P::planes));
        for (int p = 0; p < P::planes; ++p)
            for (int r = 0; r < H3; ++r)
                for (int c = 0; c < W3; ++c)
                    tripled[size_t(int64_t(p) * W3 * H3 + int64_t(r) * W3 + c)] = At(in, *x, p, h == 1 ? 0 : r, h == 1 ? c : 0);
        auto wide = MakeImage(P::code, W3, H3, tripled);
        auto line = NewImage(2 * w, 2 * h, P::code);
        auto big = NewImage(2 * W3, 2 * H3, P::code);
        ASSERT_EQ(line->Upsample(x.get()), 0);
        ASSERT_EQ(big->Upsample(wide.get()), 0);
        const auto l = ElementsOf<T>(*line), b = ElementsOf<T>(*big);
        // Row or column offset of the middle copy in the big result.
        const int dr = h == 1 ? 2 : 0, dc = h == 1 ? 0 : 2;
        // Each source line makes two output lines, so the middle copy starts at offset 2 in the
        // tripled direction. Exact equality is fair because both runs see the same pixel and
        // neighbours.
        bool same = true;
        for (int p = 0; p < P::planes; ++p)
            for (int r = 0; r < 2 * h; ++r)
                for (int c = 0; c < 2 * w; ++c) same &= At(l, *line, p, r, c) == At(b, *big, p, r + dr, c + dc);
        EXPECT_TRUE(same);
    }
}

// Before clamping, the four values of a block average the pixel: on double images clamping never
// happens, so the block mean is the pixel within rounding.
TEST(ResampleUpsample, BlocksAverageThePixelOnRandomDoubleImages) {
    // Each neighbour enters two of the four values, so they sum to 2(S + 4s)k - 4s = 4(c + s) - 4s
    // = 4c.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{9, 7}, {40, 33}, {2, 2}, {1, 5}}) {
        auto x = Random<PixelType<IMG_DOUBLE>>(w, h, unsigned(w + h));
        auto out = NewImage(2 * w, 2 * h, IMG_DOUBLE);
        ASSERT_EQ(out->Upsample(x.get()), 0);
        const auto in = ElementsOf<double>(*x), o = ElementsOf<double>(*out);
        int off = 0;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const double sum = At(o, *out, 0, 2 * r, 2 * c) + At(o, *out, 0, 2 * r, 2 * c + 1) +
                                   At(o, *out, 0, 2 * r + 1, 2 * c) + At(o, *out, 0, 2 * r + 1, 2 * c + 1);
                const double c0 = At(in, *x, 0, r, c);
                // The tolerance grows with the pixel's size, and the added 1 keeps it at 1e-9 or
                // more for pixels near 0, where a purely relative bound would be too strict.
                off += std::fabs(sum / 4 - c0) > 1e-9 * (1 + std::fabs(c0));
            }
        EXPECT_EQ(off, 0) << w << " x " << h;
    }
}

TEST(ResampleUpsample, BinaryStaysBinary) {
    for (auto [w, h] : std::vector<std::pair<int, int>>{{31, 17}, {1, 9}, {8, 1}}) {
        auto x = Random<PixelType<IMG_BINARY>>(w, h, unsigned(w * h));
        auto out = NewImage(2 * w, 2 * h, IMG_BINARY);
        ASSERT_EQ(out->Upsample(x.get()), 0);
        // Elements are unsigned, so only the upper bound needs a test. A centre of 1 with 1 above
        // and to the left and 0 elsewhere works out at 6 * 0.6 - 2 = 1.6, so the result must not
        // be rounded up to 2.
        for (uint8_t v : ElementsOf<uint8_t>(*out)) ASSERT_LE(v, 1);
    }
}

// Colour and complex images run each plane on its own: a plane's result does not depend on the others.
TEST(ResampleUpsample, EachPlaneAsAGreyImage) {
    auto rgb = Random<PixelType<IMG_RGB24>>(11, 6, 3);
    auto out = NewImage(22, 12, IMG_RGB24);
    ASSERT_EQ(out->Upsample(rgb.get()), 0);
    const auto in = ElementsOf<uint8_t>(*rgb), o = ElementsOf<uint8_t>(*out);
    for (int p = 0; p < 3; ++p) {
        // A plane of the 11 x 6 source is 66 elements and one of the 22 x 12 result is 264, so
        // these offsets cut out plane p on both sides.
        auto plane = MakeImage(IMG_GREY8, 11, 6, std::vector<uint8_t>(in.begin() + p * 66, in.begin() + (p + 1) * 66));
        auto planeOut = NewImage(22, 12, IMG_GREY8);
        ASSERT_EQ(planeOut->Upsample(plane.get()), 0);
        // The grey run has no access to the other planes, so equality shows that the colour run
        // did not mix them, for instance by sharing one smallest neighbour or shift.
        EXPECT_EQ(ElementsOf<uint8_t>(*planeOut), std::vector<uint8_t>(o.begin() + p * 264, o.begin() + (p + 1) * 264));
    }
}

}  // namespace
