// The one-source operations whose destination type the class fixes, on their operands: what the
// creation makes and names, what it refuses, and the palette choices of their displays.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/status_codes.h"
#include "operands/image_operand.h"
#include "operations/operation_families.h"
#include "tests/support/images.h"

using namespace OZOengine::status_codes;

namespace {

const OZO_Rect kSourceFrame{0, 45, 120, 135};
const OZO_Rect kFrame{200, 45, 320, 135};

// Builds a source operand with id 3 and the name "cells". The model supplies type and size, and
// the elements are then written into the operand's own store, so the content is what the test
// lists whatever the constructor does with the model's pixels.
template <class T>
std::unique_ptr<OZO_ImgDoc> Operand(int type, int w, int h, const std::vector<T>& elements) {
    auto model = ozotest::MakeImage<T>(type, w, h, elements);
    auto op = std::make_unique<OZO_ImgDoc>(kSourceFrame, *model);
    op->AssignId(3);
    op->SetName("cells");
    uint8_t* pixels = op->Image()->store->Pin();
    // The copy covers the whole vector, so the caller has to pass exactly the elements of all
    // planes. The pointer is used only between Pin and Unpin, and PixelsChanged follows the write
    // so that the image learns of it.
    std::memcpy(pixels, elements.data(), elements.size() * sizeof(T));
    op->Image()->store->Unpin();
    op->Image()->PixelsChanged();
    // The original size is made different from the pixel size on purpose: 3 by 2 becomes 7 by 6. A
    // destination that took its original size from its own width and height would be noticed.
    op->Image()->originalWidth = 2 * w + 1;
    op->Image()->originalHeight = 3 * h;
    return op;
}

// Returns an operation that has a source and a destination id of 12 on kFrame, but no destination
// operand yet; that appears with CreateDestinations. The source stays with the caller and must
// outlive the operation.
std::unique_ptr<OZO_Oper> Bound(int code, OZO_Operand* source) {
    std::unique_ptr<OZO_Oper> op(CreateOperation(code));
    op->AddSource(source);
    op->AppendDestination(12, kFrame);
    return op;
}

// Gives null when the first destination is not an image, which the callers can test; at(0) throws
// when there is no destination at all.
OZO_ImgOpd* Destination(OZO_Oper& op) { return dynamic_cast<OZO_ImgOpd*>(op.destinations.at(0)); }

TEST(TypedOperations, CreationMakesTheClassTypeAtTheSourceSizeAndNamesOnlyTheMasks) {
    // The type is the expected type code of the destination, and named tells whether the creation
    // alone already gives it a name.
    struct Case {
        int code;
        int type;
        bool named;
    };
    const Case cases[] = {{195, 8, false}, {196, 2, false}, {197, 3, false}, {198, 5, false}, {199, 6, false},
                          {200, 7, false}, {37, 4, false},  {41, 4, false},  {27, 2, false},  {40, 3, false},
                          {42, 5, false},  {96, 6, false},  {65, 7, false},  {59, 2, false},  {85, 6, false},
                          {201, 7, false}, {23, 1, false},  {39, 1, false},  {180, 1, false}, {138, 1, true},
                          {146, 1, true},  {147, 1, true},  {148, 1, true},  {149, 1, true}};
    auto source = Operand<uint8_t>(OZOengine::IMG_GREY8, 3, 2, {0, 1, 2, 3, 4, 5});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto op = Bound(c.code, source.get());
        op->CreateDestinations();
        ASSERT_EQ(op->destinations.size(), 1u);
        OZO_ImgOpd* made = Destination(*op);
        ASSERT_NE(made, nullptr);
        ASSERT_NE(made->Image(), nullptr);
        EXPECT_EQ(made->Image()->TypeCode(), c.type);
        EXPECT_EQ(made->Image()->width, 3);
        EXPECT_EQ(made->Image()->height, 2);
        // 7 is 2 * 3 + 1 and 6 is 3 * 2, the original size the helper set on the source rather
        // than the 3 by 2 of the pixels.
        EXPECT_EQ(made->Image()->originalWidth, 7);
        EXPECT_EQ(made->Image()->originalHeight, 6);
        EXPECT_EQ(made->Id(), 12);
        EXPECT_EQ(made->OwnerId(), 12);
        EXPECT_NE(made->DisplayImage(), nullptr);
        // A mask is named from the source's name, the first letter of the operation's own name and
        // the id 12. The other destinations must still have an empty name at this point, before
        // any execution.
        EXPECT_EQ(made->Name(), c.named ? "cells" + std::string(1, op->descriptor.name[0]) + "12" : "");
        op->DeleteDestinations();
    }
}

TEST(TypedOperations, CreationRefusesAValueOrAMissingSourceAndMakesNothing) {
    OZO_ValDoc value(7, OZOengine::PixelValue::Real(2), kSourceFrame);
    for (int code : {37, 41, 85, 195, 196, 200, 27, 58, 66, 201, 23, 39, 180, 138, 146, 149}) {
        SCOPED_TRACE(code);
        auto op = Bound(code, &value);
        EXPECT_EQ(ozotest::StatusOf([&] { op->CreateDestinations(); }), ST_NO_IMAGE_OPERAND);
        EXPECT_TRUE(op->destinations.empty());
        // This operation has a place for its destination but no source, so the status must speak
        // of the missing source and not of a wrong kind of operand.
        std::unique_ptr<OZO_Oper> bare(CreateOperation(code));
        bare->AppendDestination(12, kFrame);
        EXPECT_EQ(ozotest::StatusOf([&] { bare->CreateDestinations(); }), ST_NO_SOURCE);
        EXPECT_TRUE(bare->destinations.empty());
    }
}

TEST(TypedOperations, SpectrumToDoubleKeepsTheOriginalSizeAndTheRealPart) {
    // Two pixels take four doubles: the first two are the real plane and the last two, 7 and 8,
    // the other plane, which must not reach the result.
    auto spectrum = Operand<double>(OZOengine::IMG_SPECTRUM, 2, 1, {1.5, -2.0, 7.0, 8.0});
    auto op = Bound(200, spectrum.get());
    op->CreateDestinations();
    ASSERT_EQ(op->Execute(), 0);
    const OZO_ImgOpd* made = Destination(*op);
    EXPECT_EQ(made->Image()->originalWidth, 5);
    EXPECT_EQ(made->Image()->originalHeight, 3);
    EXPECT_EQ(ozotest::ElementsOf<double>(*made->Image()), (std::vector<double>{1.5, -2.0}));
    // The table above expects no name from the creation for code 200, so this one appears with the
    // execution.
    EXPECT_EQ(made->Name(), "cellsc12");
    op->DeleteDestinations();
}

// Creation looks only at the kind of the operand and not at its pixel type. A colour source
// therefore gets its destination first, and the unsupported pair is reported by Execute; the
// destination still has to be deleted.
TEST(TypedOperations, PairWithoutConversionIsRefusedAfterCreation) {
    auto colour = Operand<uint8_t>(OZOengine::IMG_RGB24, 2, 1, {1, 2, 3, 4, 5, 6});
    for (int code : {195, 199, 200}) {
        auto op = Bound(code, colour.get());
        op->CreateDestinations();
        ASSERT_EQ(op->destinations.size(), 1u);
        EXPECT_EQ(op->Execute(), ST_CONVERSION_NOT_SUPPORTED) << code;
        op->DeleteDestinations();
    }
}

// The source's palettizer decides: a cluster palette gives its colours, a grey display grey levels.
TEST(TypedOperations, EightBitToColourTakesTheClusterPaletteTheOperandShows) {
    auto grey = Operand<uint8_t>(OZOengine::IMG_GREY8, 3, 1, {0, 1, 2});
    auto op = Bound(41, grey.get());
    op->CreateDestinations();
    ASSERT_EQ(op->Execute(), 0);
    // Without a cluster palette the grey values are repeated in the three planes, so 0, 1, 2
    // appears three times.
    EXPECT_EQ(ozotest::ElementsOf<uint8_t>(*Destination(*op)->Image()), (std::vector<uint8_t>{0, 1, 2, 0, 1, 2, 0, 1, 2}));
    op->DeleteDestinations();

    // The display image is filled first because the palettizer is rebuilt from it, and the palette
    // calls below need that palettizer. Within them the order is allocate, build, apply.
    ASSERT_EQ(grey->DisplayImage()->ResampleFrom(grey->Image()), 0);
    grey->RebuildPalettizer(*grey->DisplayImage());
    ASSERT_NE(grey->Palettizer(), nullptr);
    OZO_Palettizer& palettizer = *grey->Palettizer();
    ASSERT_EQ(palettizer.AllocateClusterPalette(2), 0);
    const double centres[] = {50, 200};
    ASSERT_EQ(palettizer.BuildClusterPalette(8, 2, centres), 0);
    ASSERT_EQ(palettizer.ApplyClusterPalette(), 0);
    ASSERT_TRUE(palettizer.HasClusterPalette());
    const uint8_t* table = palettizer.Palette();  // blue, green, red, reserved
    std::vector<uint8_t> want(9);
    // Turns the palette's four byte entries into three planes in the order red, green, blue. For
    // grey value 1 the entry starts at byte 4, so want[1] is table[6], want[4] is table[5] and
    // want[7] is table[4].
    for (int i = 0; i < 3; ++i) {
        want[size_t(i)] = table[4 * i + 2];
        want[size_t(3 + i)] = table[4 * i + 1];
        want[size_t(6 + i)] = table[4 * i];
    }
    // A new operation on the same operand: only the palette state of the source has changed since
    // the first run, so a different result can come from nothing else.
    auto coloured = Bound(41, grey.get());
    coloured->CreateDestinations();
    ASSERT_EQ(coloured->Execute(), 0);
    EXPECT_EQ(ozotest::ElementsOf<uint8_t>(*Destination(*coloured)->Image()), want);
    coloured->DeleteDestinations();
}

}  // namespace
