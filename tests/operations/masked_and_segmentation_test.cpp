// Masked statistics and the segmentation by two-dimensional histogram regions: values against hand
// computations, the classes and their colours, and a refusal table per family.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "tests/operations/operand_fixtures.h"

using namespace OZOengine::status_codes;
using namespace ozotest;
using OZOengine::IMG_BINARY;
using OZOengine::IMG_FLOAT;
using OZOengine::IMG_GREY16;
using OZOengine::IMG_GREY8;
using OZOengine::IMG_RGB24;
using OZOengine::IMG_UINT32;
using OZOengine::PixelValue;

namespace {

// Runs creation, execution and publication in that order and copies the result out before
// DeleteDestinations, because the value operand is only reachable through the destinations. The
// cast to OZO_ValDoc is unchecked, so pass only codes whose destination is a value. A status
// thrown by CreateDestinations is not caught here; pairs that creation refuses go through
// CreationStatus instead.
PixelValue Masked(int code, OZO_Operand* image, OZO_Operand* mask, int* status = nullptr) {
    auto op = BoundOperation(code, {image, mask});
    op->CreateDestinations();
    const int s = op->Execute();
    if (status) *status = s;
    if (s == 0) op->Publish();
    const PixelValue v = static_cast<OZO_ValDoc*>(op->destinations.at(0))->Value();
    op->DeleteDestinations();
    return v;
}

// The mask leaves 10, 20 and 30, so the mean is 60 / 3 = 20, the minimum 10 and the maximum 30. If
// the masked-out 40 leaked in, the mean would be 25 and the maximum 40.
TEST(MaskedStatistics, TheFirstThreeOfFourValues) {
    auto image = ImageOperand<uint8_t>(IMG_GREY8, 4, 1, {10, 20, 30, 40}, 1, "cells");
    auto mask = ImageOperand<uint8_t>(IMG_BINARY, 4, 1, {1, 1, 1, 0}, 2);
    EXPECT_EQ(Masked(139, image.get(), mask.get()).d1, 20.0);
    // The squared deviations from 20 are 100, 0 and 100. Their sum is divided by the 3 selected
    // pixels, not by 2, which gives about 8.165; the divisor 2 would give exactly 10.
    EXPECT_NEAR(Masked(140, image.get(), mask.get()).d1, std::sqrt(200.0 / 3.0), 1e-9);
    EXPECT_EQ(Masked(141, image.get(), mask.get()).d1, 10.0);
    EXPECT_EQ(Masked(142, image.get(), mask.get()).d1, 30.0);
    // An empty mask: the median is the image's minimum.
    auto empty = ImageOperand<uint8_t>(IMG_BINARY, 4, 1, {0, 0, 0, 0}, 2);
    EXPECT_EQ(Masked(168, image.get(), empty.get()).d1, 10.0);
}

// Refusals: code, and whether a destination is left.
TEST(MaskedStatistics, RefusalTable) {
    // Each mask below departs from this 4 x 2 image in one respect: wide in width, low in height,
    // grey in type alone. A case can therefore trip only the check it is meant for.
    auto image = ImageOperand<uint8_t>(IMG_GREY8, 4, 2, std::vector<uint8_t>(8, 5), 1);
    auto wide = ImageOperand<uint8_t>(IMG_BINARY, 5, 2, std::vector<uint8_t>(10, 1), 2);
    auto low = ImageOperand<uint8_t>(IMG_BINARY, 4, 1, std::vector<uint8_t>(4, 1), 2);
    auto grey = ImageOperand<uint8_t>(IMG_GREY8, 4, 2, std::vector<uint8_t>(8, 1), 2);
    auto value = ValueOperand(PixelValue::Real(3));
    struct Case {
        OZO_Operand *a, *b;
        int created;
    };
    const Case cases[] = {{image.get(), wide.get(), ST_SOURCE_WIDTHS_DIFFER},
                          {image.get(), low.get(), ST_SOURCE_HEIGHTS_DIFFER},
                          {image.get(), grey.get(), ST_MASK_NOT_BINARY},
                          {value.get(), value.get(), ST_NO_IMAGE_OPERAND}};
    for (const Case& c : cases) {
        auto op = BoundOperation(139, {c.a, c.b});
        EXPECT_EQ(CreationStatus(*op), c.created);
        EXPECT_TRUE(op->destinations.empty());
    }
    // An image and a value pass the creation; Execute refuses them and the value stays real 0.
    int status = 0;
    // Here creation succeeds, so Masked finds a destination to read although Execute fails.
    // Publish is skipped on a non-zero status, and the value read is the one the destination was
    // created with.
    const PixelValue v = Masked(141, image.get(), value.get(), &status);
    EXPECT_EQ(status, ST_BINARY_OP_NEEDS_TWO_IMAGES);
    EXPECT_EQ(v.kind, OZOengine::VALUE_REAL);
    EXPECT_EQ(v.d1, 0.0);
    // The cursor ids are present without creating destinations, so the mismatched mask does not
    // matter here. Two sources go with one cursor id.
    auto op = BoundOperation(139, {image.get(), wide.get()});
    EXPECT_EQ(op->cursorIds, std::vector<int>{409});
}

// A colour image of two colour groups: red below 128 (pixels 0..3) and above (4..7).
std::unique_ptr<OZO_ImgDoc> TwoGroups() {
    // The channel means come out whole: red 13, green 21, blue 33 for the first four pixels and
    // 203, 100, 3 for the last four. The palette checks depend on these numbers, so changing a
    // pixel means recomputing them.
    const std::vector<uint8_t> r = {10, 12, 14, 16, 200, 202, 204, 206}, g = {20, 20, 22, 22, 100, 100, 100, 100},
                               b = {30, 32, 34, 36, 0, 2, 4, 6};
    // ImageOperand copies the elements as one block, so the planes must be joined in the order
    // red, green, blue.
    std::vector<uint8_t> planes = r;
    planes.insert(planes.end(), g.begin(), g.end());
    planes.insert(planes.end(), b.begin(), b.end());
    return ImageOperand<uint8_t>(IMG_RGB24, 4, 2, planes, 1, "leaf");
}

// A 256 x 256 region table: label low left of column 128, high from it.
template <class T>
std::unique_ptr<OZO_ImgDoc> Regions(int type, T low, T high) {
    // The index modulo 256 is the column, and all rows are alike. With code 111 the column is the
    // red value, so red alone decides the class of a pixel.
    std::vector<T> cells(256 * 256);
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = i % 256 < 128 ? low : high;
    return ImageOperand<T>(type, 256, 256, cells, 2, "regions");
}

// Classes are numbered 1, 2 and so on, independently of the label values: 3 and 7 give the same
// result as 5 and 60000. The second table also shows that labels beyond a byte still lead to an
// 8-bit destination.
TEST(Segmentation, TwoRegionsGiveClassesOneAndTwoUnderTheirMeanColours) {
    auto source = TwoGroups();
    auto bytes = Regions<uint8_t>(IMG_GREY8, 3, 7);
    auto words = Regions<uint16_t>(IMG_GREY16, 5, 60000);
    for (OZO_ImgDoc* regions : {bytes.get(), words.get()}) {
        SCOPED_TRACE(regions->Image()->TypeCode());
        auto op = BoundOperation(111, {source.get(), regions});
        // A failed creation has to end the test here, since DestinationImage reads the first
        // destination.
        ASSERT_EQ(CreationStatus(*op), 0);
        OZO_ImgOpd& d = DestinationImage(*op);
        EXPECT_EQ(d.Image()->TypeCode(), IMG_GREY8);
        ASSERT_EQ(op->Execute(), 0);
        EXPECT_EQ(ElementsOf<uint8_t>(*d.Image()), (std::vector<uint8_t>{1, 1, 1, 1, 2, 2, 2, 2}));
        EXPECT_EQ(d.Name(), "leafb2s12");
        ASSERT_NE(d.Palettizer(), nullptr);
        // Each palette entry takes four bytes, so class 1 starts at byte 4 and class 2 at byte 8.
        // Blue comes first: 33 is the mean of 30, 32, 34 and 36.
        const uint8_t* palette = d.Palettizer()->Palette();  // blue, green, red, 0
        EXPECT_EQ(palette[4 + 0], 33);
        EXPECT_EQ(palette[4 + 1], 21);
        EXPECT_EQ(palette[4 + 2], 13);
        EXPECT_EQ(palette[8 + 0], 3);
        EXPECT_EQ(palette[8 + 1], 100);
        EXPECT_EQ(palette[8 + 2], 203);
        op->DeleteDestinations();
    }
}

// 255 labels (0..254) make a 24-bit destination holding each class's mean colour.
TEST(Segmentation, ManyLabelsGiveTheClassMeansAsColours) {
    std::vector<uint8_t> cells(256 * 256);
    // Columns 0 to 254 keep their own number and column 255 wraps to 0, which leaves 255 different
    // labels.
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = uint8_t((i % 256) % 255);
    auto regions = ImageOperand<uint8_t>(IMG_GREY8, 256, 256, cells, 2);
    // Pixels 0 and 1 share red 10 (one class), pixel 2 has red 40, pixel 3 red 255 (label 0).
    const std::vector<uint8_t> planes = {10, 10, 40, 255, 0, 50, 7, 9, 0, 100, 8, 11};
    auto source = ImageOperand<uint8_t>(IMG_RGB24, 4, 1, planes, 1);
    auto op = BoundOperation(111, {source.get(), regions.get()});
    ASSERT_EQ(CreationStatus(*op), 0);
    EXPECT_EQ(DestinationImage(*op).Image()->TypeCode(), IMG_RGB24);
    ASSERT_EQ(op->Execute(), 0);
    // The two pixels with red 10 are averaged: green (0 + 50) / 2 = 25 and blue (0 + 100) / 2 =
    // 50. The other two are alone in their classes and keep their own colours.
    EXPECT_EQ(ElementsOf<uint8_t>(*DestinationImage(*op).Image()),
              (std::vector<uint8_t>{10, 10, 40, 255, 25, 25, 7, 9, 50, 50, 8, 11}));
    op->DeleteDestinations();
}

// Refusals in order: code, and no destination.
TEST(Segmentation, RefusalTable) {
    auto source = TwoGroups();
    auto grey = ImageOperand<uint8_t>(IMG_GREY8, 4, 2, std::vector<uint8_t>(8, 1), 1);
    auto regions = Regions<uint8_t>(IMG_GREY8, 3, 7);
    auto narrow = ImageOperand<uint8_t>(IMG_GREY8, 255, 256, std::vector<uint8_t>(255 * 256, 1), 2);
    auto low = ImageOperand<uint8_t>(IMG_GREY8, 256, 255, std::vector<uint8_t>(256 * 255, 1), 2);
    auto floats = ImageOperand<float>(IMG_FLOAT, 256, 256, std::vector<float>(256 * 256, 1), 2);
    auto colour = ImageOperand<uint8_t>(IMG_RGB24, 256, 256, std::vector<uint8_t>(3 * 256 * 256, 1), 2);
    // Named for its 32-bit elements, not its width. The elements are all 1, yet creation refuses
    // the table, so the refusal follows from the type and not from the labels it holds.
    auto wide = ImageOperand<uint32_t>(IMG_UINT32, 256, 256, std::vector<uint32_t>(256 * 256, 1), 2);
    auto value = ValueOperand(PixelValue::Real(1));
    struct Case {
        OZO_Operand *a, *b;
        int status;
    };
    // Operand kinds are tried first, then the source's type, then the region table's size and
    // type. Both size cases miss 256 by one in a single direction.
    const Case cases[] = {
        {value.get(), value.get(), ST_NO_IMAGE_OPERAND},     {source.get(), value.get(), ST_BINARY_OP_NEEDS_TWO_IMAGES},
        {value.get(), regions.get(), ST_BINARY_OP_NEEDS_TWO_IMAGES}, {grey.get(), regions.get(), ST_RGB_ONLY},
        {source.get(), narrow.get(), ST_NO_OPERAND_WIDTH_256}, {source.get(), low.get(), ST_NO_OPERAND_HEIGHT_256},
        {source.get(), floats.get(), ST_HIST2D_WRONG_TYPE},  {source.get(), colour.get(), ST_HIST2D_WRONG_TYPE},
        {source.get(), wide.get(), ST_HIST2D_TOO_MANY_LEVELS},
    };
    for (const Case& c : cases) {
        auto op = BoundOperation(114, {c.a, c.b});
        EXPECT_EQ(CreationStatus(*op), c.status);
        EXPECT_TRUE(op->destinations.empty());
    }
    // Indexed by code - 111, so the order matters: 111 has 346 and 116 has 357. The ids do not
    // rise with the codes.
    const int cursors[] = {346, 352, 356, 353, 358, 357};
    for (int code = 111; code <= 116; ++code) {
        auto op = BoundOperation(code, {source.get(), regions.get()});
        EXPECT_EQ(op->cursorIds, std::vector<int>{cursors[code - 111]}) << code;
    }
}

}  // namespace
