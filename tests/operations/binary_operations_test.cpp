// The two-source bases and their members on operands made here: the creation rules as one table of
// refusals (code, destination made or not), naming, and the conditionals' decision and copy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/status_codes.h"
#include "operands/image_operand.h"
#include "operations/operation_families.h"
#include "tests/operations/operand_fixtures.h"
#include "tests/support/images.h"

using namespace OZOengine::status_codes;
using OZOengine::IMG_BINARY;
using OZOengine::IMG_COMPLEX;
using OZOengine::IMG_DOUBLE;
using OZOengine::IMG_FLOAT;
using OZOengine::IMG_GREY16;
using OZOengine::IMG_GREY8;
using OZOengine::IMG_UINT32;
using OZOengine::PixelValue;

namespace {

const OZO_Rect kSourceFrame{0, 45, 120, 135};
const OZO_Rect kFrame{200, 45, 320, 135};

// An image operand of the type and size, all elements 0.
std::unique_ptr<OZO_Operand> Image(int type, int w, int h, int id = 3, const std::string& name = "cells") {
    auto op = std::make_unique<OZO_ImgDoc>(kSourceFrame, w, h, type, true);
    op->AssignId(id);
    op->SetName(name);
    // The bytes go straight into the pinned store, so the image is told about them afterwards
    // through PixelsChanged. Taking the length in bytes from the store lets one memset serve each
    // pixel type used here, since all-zero bytes read as 0 in the integer and floating types
    // alike.
    uint8_t* pixels = op->Image()->store->Pin();
    std::memset(pixels, 0, size_t(op->Image()->store->byteSize));
    op->Image()->store->Unpin();
    op->Image()->PixelsChanged();
    return op;
}

std::unique_ptr<OZO_Operand> Value(const PixelValue& v, int id = 4, const std::string& name = "v") {
    auto op = std::make_unique<OZO_ValDoc>(id, v, kSourceFrame);
    // The owner equals the id, so the operand stands for itself and not for a copy of another one.
    op->SetOwnerId(id);
    op->SetName(name);
    return op;
}

// A binary mask whose foreground is the block (x, y, w, h).
std::unique_ptr<OZO_Operand> Mask(int width, int height, int x, int y, int w, int h, int id = 4) {
    // Image has already zeroed the background, so only the foreground is written, one byte of
    // value 1 per pixel with rows of exactly width bytes. The block must lie inside the mask, as
    // nothing here clips it; a block of 0 by 0 gives an empty mask.
    auto mask = Image(IMG_BINARY, width, height, id, "m");
    OZOengine::OZO_Image& image = *static_cast<OZO_ImgOpd&>(*mask).Image();
    uint8_t* pixels = image.store->Pin();
    for (int r = y; r < y + h; ++r)
        for (int c = x; c < x + w; ++c) pixels[size_t(r) * size_t(width) + size_t(c)] = 1;
    image.store->Unpin();
    image.PixelsChanged();
    return mask;
}

// Prepares an operation without running it: sources are added in the order given, which matters to
// many rules below, and one destination with id 12 is requested. The operand itself appears only
// in CreateDestinations. The sources are plain pointers still owned by the test, so they must
// outlive the operation, and the tests release the destinations themselves through
// DeleteDestinations.
std::unique_ptr<OZO_Oper> Bound(int code, const std::vector<OZO_Operand*>& sources) {
    std::unique_ptr<OZO_Oper> op(CreateOperation(code));
    for (OZO_Operand* s : sources) op->AddSource(s);
    op->AppendDestination(12, kFrame);
    return op;
}

struct Refusal {
    const char* what;
    int code;
    // Not owned; the operands live in the test's local variables and are shared between rows.
    std::vector<OZO_Operand*> sources;
    int status;  // 0: a destination is made
};

TEST(TwoSourceCreation, EachRuleRefusesWithItsCodeAndMakesNothing) {
    // The reference image, 100 by 60. Most of the other images differ from it in a single
    // property, one column, one row or the pixel type, so that a refusal can be traced to one
    // rule.
    auto g8 = Image(IMG_GREY8, 100, 60);
    auto g8b = Image(IMG_GREY8, 100, 60, 5);
    auto g8narrow = Image(IMG_GREY8, 99, 60, 5);
    auto g8low = Image(IMG_GREY8, 100, 59, 5);
    auto g16 = Image(IMG_GREY16, 100, 60, 5);
    auto u32 = Image(IMG_UINT32, 100, 60, 5);
    auto flt = Image(IMG_FLOAT, 100, 60, 5);
    auto bin = Image(IMG_BINARY, 100, 60, 5);
    auto bin1 = Image(IMG_BINARY, 100, 60, 3);
    // A kernel side must stay below half the image side. For 100 by 60 the halves are 50 and 30,
    // so 49 by 29 is the largest kernel accepted, while 50 is refused as too wide and 30 as too
    // high. The two refused kernels are only 3 in the other direction, so just one of the limits
    // is reached.
    auto k49 = Image(IMG_GREY8, 49, 29, 5);
    auto k50 = Image(IMG_GREY8, 50, 3, 5);
    auto k30 = Image(IMG_GREY8, 3, 30, 5);
    auto k3f = Image(IMG_FLOAT, 3, 3, 5);
    // Foreground at pixel (0, 0) alone gives the mask crop no rectangle, and the refusal carries
    // the same code as for an entirely empty mask.
    auto maskPixel = Mask(100, 60, 0, 0, 1, 1);
    auto maskEmpty = Mask(100, 60, 0, 0, 0, 0);
    auto maskNarrow = Mask(99, 60, 0, 0, 1, 1);
    auto maskLow = Mask(100, 59, 0, 0, 1, 1);
    // As a crop border, 30 is taken from both sides: 100 - 60 leaves a width of 40, but 60 - 60
    // leaves no height, so the height is refused. A border of 50 leaves no width either, and then
    // the width code is the one reported.
    auto v = Value(PixelValue::Real(30));
    auto v50 = Value(PixelValue::Real(50), 6);
    // The sign is dropped before the border is used, so -30 fails on the height exactly as 30
    // does.
    auto vNeg = Value(PixelValue::Real(-30), 6);
    // 1.5e9 still fits a 32-bit int, but a border is added on both sides, and 3e9 is beyond
    // 2147483647. The refusal has to come before the new size is computed in int.
    auto vHuge = Value(PixelValue::Real(1.5e9), 6);
    // NaN passes no ordinary range comparison, and converting it to int is undefined in C++, so it
    // must be turned away while still a floating value. As a Gaussian diameter it gets the same
    // code as 0, whereas a diameter of 1 has a code of its own.
    auto vNan = Value(PixelValue::Real(std::nan("")), 6);
    auto v7 = Value(PixelValue::Real(7), 6);
    auto v1 = Value(PixelValue::Real(1), 6);
    auto v0 = Value(PixelValue::Real(0), 6);
    // A status of 0 promises only that the creation succeeds: the power of a value and an image
    // passes here and is refused on execution in the later table. Where a row breaks several
    // rules, the expected code also fixes which check comes first; interpolation with two values
    // reports the missing image, but with only the first a value it asks for two images. Bitwise
    // logic compares bits per pixel rather than types, so 32-bit integers pair with floats at this
    // stage.
    const Refusal cases[] = {
        // OZO_binOp (power): width, height, type code.
        {"power, narrower", 158, {g8.get(), g8narrow.get()}, ST_WIDTH_DIFFERS},
        {"power, lower", 158, {g8.get(), g8low.get()}, ST_HEIGHT_DIFFERS},
        {"power, types", 158, {g8.get(), g16.get()}, ST_NON_HOMOGENEOUS_IMAGES},
        {"power, value and image", 158, {v.get(), g8.get()}, 0},
        // OZO_bdifTOp: sizes only.
        {"add, sizes", 11, {g8.get(), g8narrow.get()}, ST_NON_HOMOGENEOUS_IMAGES},
        {"add, types", 11, {g8.get(), flt.get()}, 0},
        {"add, two values", 11, {v.get(), v50.get()}, 0},
        // OZO_ibinOp: bits per pixel, no image.
        {"and, bits", 16, {g8.get(), g16.get()}, ST_NON_HOMOGENEOUS_IMAGES},
        {"and, 32-bit and float", 16, {u32.get(), flt.get()}, 0},
        {"and, two values", 16, {v.get(), v50.get()}, ST_NO_IMAGE_OPERAND},
        {"median, two values", 33, {v.get(), v50.get()}, ST_NO_IMAGE_OPERAND},
        {"median, value first", 33, {v.get(), g8.get()}, 0},
        // OZO_bThrImValOp.
        {"threshold, two images", 15, {g8.get(), g8b.get()}, ST_BINARY_OP_NEEDS_VALUE},
        {"threshold, two values", 15, {v.get(), v50.get()}, ST_NO_IMAGE_OPERAND},
        {"fuzzy c-means, two images", 63, {g8.get(), g8b.get()}, ST_BINARY_OP_NEEDS_VALUE},
        // OZO_bnhiOp.
        {"dilate, one value", 19, {g8.get(), v.get()}, ST_BINARY_OP_NEEDS_TWO_IMAGES},
        {"dilate, two values", 19, {v.get(), v50.get()}, ST_NO_IMAGE_OPERAND},
        {"dilate, kernel type", 19, {g8.get(), k3f.get()}, ST_TYPE_DIFFERS},
        {"dilate, kernel width", 19, {g8.get(), k50.get()}, ST_KERNEL_TOO_WIDE},
        {"dilate, kernel height", 19, {g8.get(), k30.get()}, ST_KERNEL_TOO_HIGH},
        {"dilate, 49 x 29 kernel", 19, {g8.get(), k49.get()}, 0},
        // OZO_bdifiOp: no type check.
        {"convolve, float kernel", 92, {g8.get(), k3f.get()}, 0},
        {"convolve, kernel width", 92, {g8.get(), k50.get()}, ST_KERNEL_TOO_WIDE},
        // OZO_binMskOp.
        {"interpolate, mask width", 176, {g8.get(), maskNarrow.get()}, ST_SOURCE_WIDTHS_DIFFER},
        {"interpolate, mask height", 176, {g8.get(), maskLow.get()}, ST_SOURCE_HEIGHTS_DIFFER},
        {"interpolate, 8-bit mask", 176, {g8.get(), g8b.get()}, ST_MASK_NOT_BINARY},
        {"interpolate, value first", 176, {v.get(), bin.get()}, ST_BINARY_OP_NEEDS_TWO_IMAGES},
        {"interpolate, two values", 176, {v.get(), v50.get()}, ST_NO_IMAGE_OPERAND},
        {"interpolate, value second", 176, {g8.get(), v.get()}, 0},
        // OZO_vibinOp.
        {"count, two images", 77, {g8.get(), g8b.get()}, ST_BINARY_OP_NEEDS_VALUE},
        {"count, two values", 77, {v.get(), v50.get()}, ST_BINARY_OP_NEEDS_IMAGE},
        // Own rules.
        {"level threshold, two values", 31, {v.get(), v50.get()}, ST_NO_IMAGE_OPERAND},
        {"level threshold, images of any size", 31, {g8.get(), g8narrow.get()}, 0},
        {"crop by mask, one value", 143, {g8.get(), v.get()}, ST_BINARY_OP_NEEDS_TWO_IMAGES},
        {"crop by mask, two values", 143, {v.get(), v50.get()}, ST_NO_IMAGE_OPERAND},
        {"crop by mask, 8-bit mask", 143, {g8.get(), g8b.get()}, ST_MASK_NOT_BINARY},
        {"crop by mask, pixel (0, 0)", 143, {g8.get(), maskPixel.get()}, ST_MASK_CROP_NO_RECTANGLE},
        {"crop by mask, empty", 143, {g8.get(), maskEmpty.get()}, ST_MASK_CROP_NO_RECTANGLE},
        {"trace ridges, 8-bit seeds", 163, {g8.get(), g8b.get()}, ST_MASK_NOT_BINARY},
        {"segment by skeleton, 8-bit", 185, {g8.get(), g8b.get()}, ST_MASK_NOT_BINARY},
        {"Gaussian, an image", 179, {g8.get(), v.get()}, ST_VALUE_OPERAND_EXPECTED},
        {"Gaussian, diameter 0", 179, {v0.get(), v.get()}, ST_KERNEL_REFUSED_3014},
        {"Gaussian, diameter 1", 179, {v1.get(), v.get()}, ST_KERNEL_REFUSED_3005},
        {"Gaussian, diameter NaN", 179, {vNan.get(), v.get()}, ST_KERNEL_REFUSED_3014},
        {"Gaussian, diameter 7", 179, {v7.get(), v.get()}, 0},
        {"augment, value first", 211, {v.get(), g8.get()}, ST_NO_IMAGE_OPERAND},
        {"augment, two images", 211, {g8.get(), g8b.get()}, ST_BINARY_OP_NEEDS_VALUE},
        {"augment, beyond int", 211, {g8.get(), vHuge.get()}, ST_EXPANSION_WIDTH_WRONG},
        {"augment, NaN border", 211, {g8.get(), vNan.get()}, ST_EXPANSION_WIDTH_WRONG},
        {"crop, b = 30 on 100 x 60", 212, {g8.get(), v.get()}, ST_CONTRACTION_HEIGHT_WRONG},
        {"crop, b = 50 on 100 x 60", 212, {g8.get(), v50.get()}, ST_CONTRACTION_WIDTH_WRONG},
        {"crop, b = -30 reads 30", 212, {g8.get(), vNeg.get()}, ST_CONTRACTION_HEIGHT_WRONG},
        {"crop, value first", 212, {v.get(), g8.get()}, ST_NO_IMAGE_OPERAND},
        {"crop, b = 7", 212, {g8.get(), v7.get()}, 0},
        {"deviation trend, value first", 216, {v.get(), g8.get()}, ST_NO_IMAGE_OPERAND},
        {"deviation trend, two images", 216, {g8.get(), g8b.get()}, ST_NO_VALUE_OPERAND},
        {"deviation trend, two values", 216, {v.get(), v50.get()}, ST_NO_IMAGE_OPERAND},
        {"complex, sizes", 218, {g8.get(), g8narrow.get()}, ST_SOURCE_WIDTHS_DIFFER},
        {"complex, a value", 218, {g8.get(), v.get()}, ST_BINARY_OP_NEEDS_TWO_IMAGES},
        {"kernel spectrum, a value", 205, {g8.get(), v.get()}, ST_BINARY_OP_NEEDS_TWO_IMAGES},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        auto op = Bound(c.code, c.sources);
        EXPECT_EQ(ozotest::StatusOf([&] { op->CreateDestinations(); }), c.status);
        // A refusal must leave the list empty, not holding a half-made operand that a caller might
        // go on to use.
        EXPECT_EQ(op->destinations.size(), c.status ? 0u : 1u);
        op->DeleteDestinations();
    }
    // Refused after the destination is made: a binary first image in the mixed-type arithmetic,
    // bitwise logic on a float image, power of a value by an image, a filter of two images, a mask
    // member with a value as its mask (thrown).
    struct Late {
        const char* what;
        int code;
        std::vector<OZO_Operand*> sources;
        // A refusal code in each row below, reached only by executing; the creation has to succeed
        // first.
        int status;
    } late[] = {
        {"add, binary first", 11, {bin1.get(), bin.get()}, ST_NOT_FOR_TYPE},
        {"and, float", 16, {flt.get(), v.get()}, ST_NOT_FOR_TYPE},
        {"and, value then float", 16, {v.get(), flt.get()}, ST_NOT_FOR_TYPE},
        {"power, value and image", 158, {v.get(), g8.get()}, ST_OPERANDS_NOT_IMAGES_OR_VALUES},
        {"median, two images", 33, {g8.get(), g8b.get()}, ST_BINARY_OP_NEEDS_VALUE},
        {"interpolate, value mask", 176, {g8.get(), v.get()}, ST_BINARY_OP_NEEDS_TWO_IMAGES},
        {"reconstruct, value marker", 46, {g8.get(), v.get()}, ST_BINARY_OP_NEEDS_TWO_IMAGES},
    };
    for (const Late& c : late) {
        SCOPED_TRACE(c.what);
        auto op = Bound(c.code, c.sources);
        // Ends the test if the creation throws, because the execution that follows needs the
        // destination.
        ASSERT_NO_THROW(op->CreateDestinations());
        EXPECT_EQ(op->destinations.size(), 1u);
        // The destination is already there when the refusal comes, so it still has to be deleted
        // afterwards, unlike in the table above.
        EXPECT_EQ(ozotest::ExecutionStatus(*op), c.status);
        op->DeleteDestinations();
    }
}

// Sizes and types of the destinations the own rules make.
TEST(TwoSourceCreation, OwnRulesGiveTheirSizesAndTypes) {
    auto g16 = Image(IMG_GREY16, 100, 60);
    // Decides the result type of the deviation trend: 16-bit input gives float, 32-bit input gives
    // double. A float represents whole numbers exactly only up to 16777216, which covers 16-bit
    // pixels but not 32-bit ones.
    auto u32 = Image(IMG_UINT32, 100, 60);
    // The fraction is cut off, so 2.7 acts as a border of 2 on each side: augmenting gives 100 + 4
    // by 60 + 4, which is 104 by 64, and cropping gives 96 by 56. Rounding to 3 would give 106 by
    // 66 and 94 by 54.
    auto v = Value(PixelValue::Real(2.7));
    // Read as a diameter of 100, which equals the mean of the channels, (200 + 100 + 0) / 3; the
    // modulus would be about 224.
    auto vRgb = Value(PixelValue::Rgb(200, 100, 0), 6);
    // The sign is ignored, so the kernel is 7 by 7.
    auto vMinus = Value(PixelValue::Real(-7), 6);
    struct Made {
        const char* what;
        int code;
        std::vector<OZO_Operand*> sources;
        int width, height, type;
    } cases[] = {
        {"augment by 2.7", 211, {g16.get(), v.get()}, 104, 64, IMG_GREY16},
        {"crop by 2.7", 212, {g16.get(), v.get()}, 96, 56, IMG_GREY16},
        {"deviation trend of 16-bit", 216, {g16.get(), v.get()}, 100, 60, IMG_FLOAT},
        {"deviation trend of 32-bit", 216, {u32.get(), v.get()}, 100, 60, IMG_DOUBLE},
        {"Gaussian of an RGB diameter", 179, {vRgb.get(), v.get()}, 100, 100, IMG_FLOAT},
        {"Gaussian of -7", 179, {vMinus.get(), v.get()}, 7, 7, IMG_FLOAT},
        {"complex", 218, {g16.get(), u32.get()}, 100, 60, IMG_COMPLEX},
        {"threshold", 15, {v.get(), g16.get()}, 100, 60, IMG_BINARY},
        {"fuzzy c-means", 63, {g16.get(), v.get()}, 100, 60, IMG_GREY8},
    };
    for (const Made& c : cases) {
        SCOPED_TRACE(c.what);
        auto op = Bound(c.code, c.sources);
        ASSERT_NO_THROW(op->CreateDestinations());
        // The cast yields null for a destination that is not an image, and the assertion stops the
        // test before it is dereferenced.
        auto* image = dynamic_cast<OZO_ImgOpd*>(op->destinations.at(0));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Image()->width, c.width);
        EXPECT_EQ(image->Image()->height, c.height);
        EXPECT_EQ(image->Image()->TypeCode(), c.type);
        EXPECT_EQ(image->Id(), 12);
        // A freshly made result owns itself: its owner is the same id 12 that was requested in
        // Bound.
        EXPECT_EQ(image->OwnerId(), 12);
        op->DeleteDestinations();
    }
}

TEST(TwoSourceNaming, SourceOneNameBSourceTwoIdFirstLetterDestinationId) {
    auto cells = Image(IMG_GREY8, 8, 8, 3, "cells");
    cells->SetSourceName("/data/cells");
    auto four = Value(PixelValue::Real(2), 4, "x");
    // Built by hand because Bound always asks for id 12, and the name under test must end in 9.
    std::unique_ptr<OZO_Oper> op(CreateOperation(12));
    op->AddSource(cells.get());
    op->AddSource(four.get());
    op->AppendDestination(9, kFrame);
    op->CreateDestinations();
    ASSERT_EQ(op->Execute(), 0);
    // Made of cells, the letter b, the second source's id 4, the operation's letter s and the
    // destination id 9. The second source's own name, x, does not take part. The source name is
    // inherited from the first source.
    EXPECT_EQ(op->destinations[0]->Name(), "cellsb4s9");
    EXPECT_EQ(op->destinations[0]->SourceName(), "/data/cells");
    op->DeleteDestinations();

    // Two fresh values: a value named the same way, with no source name; power reads moduli.
    auto a = Value(PixelValue::Real(-2), 3, "a");
    auto b = Value(PixelValue::Real(3), 4, "b");
    std::unique_ptr<OZO_Oper> power(CreateOperation(158));
    power->AddSource(a.get());
    power->AddSource(b.get());
    power->AppendDestination(9, kFrame);
    power->CreateDestinations();
    ASSERT_EQ(power->Execute(), 0);
    // The value is read only after Execute and Publish, in this order.
    power->Publish();
    auto* value = dynamic_cast<OZO_ValDoc*>(power->destinations.at(0));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Name(), "ab4p9");
    EXPECT_EQ(value->SourceName(), "");
    EXPECT_EQ(value->Value().kind, OZOengine::VALUE_REAL);
    EXPECT_EQ(value->Value().d1, 8.0);
    power->DeleteDestinations();
}

// The conditionals decide in the creation and copy the chosen source whole.
TEST(Conditionals, DecideAndCopyTheChosenSource) {
    auto imageA = Image(IMG_GREY8, 6, 4, 7, "A");
    auto imageB = Image(IMG_GREY16, 6, 4, 8, "B");
    auto seven = Value(PixelValue::Real(7), 9, "seven");
    struct Case {
        const char* what;
        int code;
        PixelValue first, second;
        // 1 copies the third source and 2 the fourth. Equal numbers fail the strict larger-than
        // test and give 2. Equality compares the kind as well as the numbers, so a real 2 differs
        // from the complex 2 + 0i, and NaN differs from itself.
        int outcome;
    } cases[] = {
        {"5 > 3", 173, PixelValue::Real(5), PixelValue::Real(3), 1},
        {"3 > 5", 173, PixelValue::Real(3), PixelValue::Real(5), 2},
        {"4 > 4", 173, PixelValue::Real(4), PixelValue::Real(4), 2},
        {"4 == 4", 174, PixelValue::Real(4), PixelValue::Real(4), 1},
        {"2 == 2 + 0i", 174, PixelValue::Real(2), PixelValue::Complex(2, 0), 2},
        {"NaN == NaN", 174, PixelValue::Real(std::nan("")), PixelValue::Real(std::nan("")), 2},
        {"RGB == RGB", 174, PixelValue::Rgb(1, 2, 3), PixelValue::Rgb(1, 2, 3), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = Value(c.first, 1, "p");
        auto second = Value(c.second, 2, "q");
        // The first two sources are only compared; the last two are the candidates, an image and a
        // value, so the kind of the destination shows which one was taken.
        auto op = Bound(c.code, {first.get(), second.get(), imageA.get(), seven.get()});
        op->CreateDestinations();
        ASSERT_EQ(op->Execute(), 0);
        EXPECT_EQ(static_cast<OZO_condOp&>(*op).conditionOutcome, c.outcome);
        OZO_Operand* made = op->destinations.at(0);
        // The name starts with A, the third source's name, even when the fourth source is copied;
        // only the id behind the c tells them apart, 7 for the image and 9 for the value. The rest
        // is "If " and the destination id 12.
        EXPECT_EQ(made->Name(), c.outcome == 1 ? "Ac7If 12" : "Ac9If 12");
        if (c.outcome == 1) {
            auto* copy = dynamic_cast<OZO_ImgOpd*>(made);
            ASSERT_NE(copy, nullptr);
            // The copy must have its own image object with equal content, because the destination
            // is deleted below while the same source serves the next row.
            EXPECT_NE(copy->Image(), static_cast<OZO_ImgOpd&>(*imageA).Image());
            EXPECT_TRUE(copy->Image()->EqualsImage(static_cast<OZO_ImgOpd&>(*imageA).Image()));
        } else {
            auto* copy = dynamic_cast<OZO_ValDoc*>(made);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->Value().d1, 7.0);
        }
        op->DeleteDestinations();
    }
    // Equal pixels of two types are unequal; an image and a value, or an image in the larger-than
    // test, are refused.
    auto equal = Bound(174, {imageA.get(), imageB.get(), imageA.get(), seven.get()});
    equal->CreateDestinations();
    // Read without executing the operation, since the decision is already made when the
    // destination is created.
    EXPECT_EQ(static_cast<OZO_condOp&>(*equal).conditionOutcome, 2);
    equal->DeleteDestinations();
    // An image against a value has no answer of either outcome, so the creation refuses with a
    // code and makes no destination, even though both candidates are valid.
    auto mixed = Bound(174, {imageA.get(), seven.get(), imageA.get(), seven.get()});
    EXPECT_EQ(ozotest::StatusOf([&] { mixed->CreateDestinations(); }), ST_EQUALITY_OPERANDS_MIXED);
    EXPECT_TRUE(mixed->destinations.empty());
    // The larger-than test orders numbers only, so one image among the two compared sources is
    // enough for a refusal. Its code differs from the one for mixed operands in the equality test.
    auto larger = Bound(173, {imageA.get(), seven.get(), imageA.get(), seven.get()});
    EXPECT_EQ(ozotest::StatusOf([&] { larger->CreateDestinations(); }), ST_CONDITION_NEEDS_VALUES);
    EXPECT_TRUE(larger->destinations.empty());
}

}  // namespace
