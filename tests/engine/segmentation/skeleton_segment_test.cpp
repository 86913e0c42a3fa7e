// Segmentation along the lines of a binary image, on every type.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "tests/support/binary_rows.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::BinaryFromRows;
using ozotest::NewImage;

namespace {

// Gives direct access to the buffer without pinning it, so the pin counts checked later come from
// the tested call alone. The pointer is valid only while the image's store lives.
template <class T>
T* ElementsOf(OZO_BasicImage& image) {
    return reinterpret_cast<T*>(image.store->buffer);
}

template <class P>
class SegmentBySkeleton : public ::testing::Test {};

using Types = ::testing::Types<PixelType<IMG_BINARY>, PixelType<IMG_GREY8>, PixelType<IMG_GREY16>,
                               PixelType<IMG_RGB24>, PixelType<IMG_UINT32>, PixelType<IMG_FLOAT>,
                               PixelType<IMG_DOUBLE>, PixelType<IMG_COMPLEX>>;
// Each TYPED_TEST below runs once for each of the eight pixel types.
TYPED_TEST_SUITE(SegmentBySkeleton, Types);

// Source values from a per-pixel level; each plane its own scale, so planes are told apart.
template <class P>
void FillLevels(OZO_Image& image, const std::vector<double>& levels) {
    using T = typename P::element_type;
    // Planes follow one another, n elements each. Level 30 becomes 30, 60 and 90 on three planes,
    // while a binary image stores 1 for each level that is not 0.
    const int64_t n = image.PixelCount();
    for (int p = 0; p < P::planes; ++p)
        for (int64_t i = 0; i < n; ++i)
            ElementsOf<T>(image)[p * n + i] = P::binary ? T(levels[size_t(i)] != 0) : T(levels[size_t(i)] * (p + 1));
}

// Scales the mean before the cast, because the planes are averaged after scaling: 10.5 gives 10 on
// plane 0, 21 on plane 1 and 31 on plane 2 for integer types. Casting first would give 20 on plane
// 1.
template <class P>
double Expected(double mean, int plane) {
    using T = typename P::element_type;
    if (P::binary) return double(T(mean));
    return double(T(mean * (plane + 1)));
}

}  // namespace

TYPED_TEST(SegmentBySkeleton, VerticalLineSplitsTwoEqualParts) {
    using P = TypeParam;
    using T = typename P::element_type;
    const int w = 5, h = 4;
    // Left part 10 and 11 (mean 10.5), right part 30; the line's own values take no part.
    const std::vector<double> levels = {10, 11, 50, 30, 30,  //
                                        10, 11, 50, 30, 30,  //
                                        10, 11, 50, 30, 30,  //
                                        10, 11, 50, 30, 30};
    auto source = NewImage(w, h, P::code), out = NewImage(w, h, P::code);
    FillLevels<P>(*source, levels);
    if (P::binary) {
        // On a binary image the left part is 1 1, the right part 1 1: use 0 on the right instead.
        for (int y = 0; y < h; ++y) ElementsOf<T>(*source)[y * w + 3] = ElementsOf<T>(*source)[y * w + 4] = 0;
    }
    // The line leaves 8 pixels on either side, so size cannot decide which part a line pixel
    // joins.
    auto lines = BinaryFromRows({"00100", "00100", "00100", "00100"});
    ASSERT_EQ(out->SegmentBySkeleton(source.get(), lines.get()), 0);
    const double left = 10.5, right = P::binary ? 0.0 : 30.0;
    const double leftBinary = 1.0;
    for (int p = 0; p < P::planes; ++p)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Equal parts: the line takes the left part's mean, except in the first row, where
                // the first labelled neighbour in the order is the right one.
                const bool isLeft = x < 2 || (x == 2 && y > 0);
                const double mean = isLeft ? (P::binary ? leftBinary : left) : right;
                EXPECT_EQ(double(ElementsOf<T>(*out)[int64_t(p) * w * h + y * w + x]), Expected<P>(mean, p))
                    << "plane " << p << " at " << x << ", " << y;
            }
    // The call must have released its pins on all three images by the time it returns.
    EXPECT_EQ(out->store->PinCount(), 0);
    EXPECT_EQ(source->store->PinCount(), 0);
    EXPECT_EQ(lines->store->PinCount(), 0);
}

TYPED_TEST(SegmentBySkeleton, NoLinesGiveTheImageMean) {
    using P = TypeParam;
    using T = typename P::element_type;
    // The levels are all nonzero, so a binary source would hold only ones and could not show a
    // mean.
    if (P::binary) GTEST_SKIP() << "two-level source";
    const int w = 3, h = 2;
    auto source = NewImage(w, h, P::code), out = NewImage(w, h, P::code);
    // The sum is 33 over 6 pixels. As 5.5 and its multiples are exact in floating point, the
    // results can be compared for equality; integer types get 5, 11 and 16 on their planes.
    FillLevels<P>(*source, {1, 2, 4, 8, 16, 2});  // mean 5.5
    auto lines = BinaryFromRows({"000", "000"});
    ASSERT_EQ(out->SegmentBySkeleton(source.get(), lines.get()), 0);
    for (int p = 0; p < P::planes; ++p)
        for (int i = 0; i < w * h; ++i)
            EXPECT_EQ(double(ElementsOf<T>(*out)[p * w * h + i]), Expected<P>(5.5, p)) << p << " " << i;
}

TYPED_TEST(SegmentBySkeleton, ChecksInOrderAndLeavesTheDestination) {
    using P = TypeParam;
    const int w = 4, h = 3;
    auto out = NewImage(w, h, P::code), source = NewImage(w, h, P::code);
    auto wider = NewImage(w + 1, h, P::code), higher = NewImage(w, h + 1, P::code);
    // Picks a type that differs from the destination's in each run, also when that is double.
    auto other = NewImage(w, h, P::code == IMG_DOUBLE ? IMG_FLOAT : IMG_DOUBLE);
    auto lines = BinaryFromRows({"0000", "0000", "0000"});
    OZO_ImageB widerLines(w + 1, h), higherLines(w, h + 1);
    OZO_Image1 greyLines(w, h);
    // Fills the destination with a known byte and keeps a copy, so a write by a refused call is
    // detected on all pixel types.
    std::memset(out->store->buffer, 3, size_t(out->store->byteSize));
    const std::vector<uint8_t> before(out->store->buffer, out->store->buffer + out->store->byteSize);
    struct Case {
        const OZO_Image *source, *lines;
        int status;
    };
    // Each row spoils one argument and leaves the other valid. The grey line image has the right
    // size, so only its type can be refused.
    const Case cases[] = {
        {nullptr, lines.get(), ST_NO_SOURCE},          {wider.get(), lines.get(), ST_WIDTH_DIFFERS},
        {higher.get(), lines.get(), ST_HEIGHT_DIFFERS}, {other.get(), lines.get(), ST_TYPE_DIFFERS},
        {source.get(), nullptr, ST_NO_SOURCE},         {source.get(), &widerLines, ST_WIDTH_DIFFERS},
        {source.get(), &higherLines, ST_HEIGHT_DIFFERS}, {source.get(), &greyLines, ST_CONVERT_NEEDS_1BIT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(out->SegmentBySkeleton(c.source, c.lines), c.status);
        EXPECT_EQ(std::vector<uint8_t>(out->store->buffer, out->store->buffer + out->store->byteSize), before);
    }
}

// Pixels such as column 2 of row 0 and column 3 of row 1 touch diagonally across the line. If that
// joined them, both parts would become one with the mean (6 * 10 + 6 * 30) / 12 = 20.
TEST(SegmentBySkeletonCases, DiagonalNeighboursAcrossALineStayApart) {
    OZO_Image1 source(4, 4), out(4, 4);
    const uint8_t values[16] = {10, 10, 10, 0, 10, 10, 0, 30, 10, 0, 30, 30, 0, 30, 30, 30};
    std::memcpy(source.store->buffer, values, 16);
    auto lines = BinaryFromRows({"0001", "0010", "0100", "1000"});
    ASSERT_EQ(out.SegmentBySkeleton(&source, lines.get()), 0);
    // Both parts hold 6 pixels; each line pixel takes the first labelled neighbour in the order
    // up-left, up, up-right, right, down-right, down, down-left, left.
    const uint8_t expected[16] = {10, 10, 10, 30, 10, 10, 10, 30, 10, 10, 30, 30, 10, 30, 30, 30};
    // The line pixel in the top right corner has no labelled neighbour until it looks down and
    // finds 30. The next two find 10 at up-left, and the bottom left corner finds 10 above it.
    EXPECT_EQ(std::vector<uint8_t>(out.store->buffer, out.store->buffer + 16), std::vector<uint8_t>(expected, expected + 16));
}
