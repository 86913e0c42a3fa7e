/*
 * Checks operations that take one source, from pixel arithmetic to the copy, against values worked
 * out by hand. Operand builds an image with known elements, Bound ties it to an operation made
 * from a numeric code, and Apply runs that operation and hands back its elements or its status.
 * Tests that look at names, links or refusals drive the operation themselves instead of using
 * Apply. The order is the same in both cases: CreateDestinations, then Execute, then reading the
 * result, then DeleteDestinations, after which the destination is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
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
using OZOengine::IMG_BINARY;
using OZOengine::IMG_COMPLEX;
using OZOengine::IMG_DOUBLE;
using OZOengine::IMG_FLOAT;
using OZOengine::IMG_GREY16;
using OZOengine::IMG_GREY8;
using OZOengine::IMG_RGB24;
using OZOengine::IMG_UINT32;

namespace {

const OZO_Rect kSourceFrame{0, 45, 120, 135};
const OZO_Rect kFrame{200, 45, 320, 135};

// An image operand of the type holding the elements (all planes, one after the other).
template <class T>
std::unique_ptr<OZO_ImgDoc> Operand(int type, int w, int h, const std::vector<T>& elements, int id = 3,
                                    const std::string& name = "cells") {
    // The model only gives the type and size here. The elements are written again below into the
    // operand's own store, so they are certain to be the listed ones.
    auto model = ozotest::MakeImage<T>(type, w, h, elements);
    auto op = std::make_unique<OZO_ImgDoc>(kSourceFrame, *model);
    op->AssignId(id);
    op->SetName(name);
    uint8_t* pixels = op->Image()->store->Pin();
    // Copies as many bytes as the vector holds, without a check against the image. The vector must
    // therefore cover all planes and no more: 6 bytes for a colour image of 2 pixels, 4 doubles
    // for a complex one.
    std::memcpy(pixels, elements.data(), elements.size() * sizeof(T));
    op->Image()->store->Unpin();
    op->Image()->PixelsChanged();
    return op;
}

// The operation of the code bound to the source, with destination id 12 on kFrame.
std::unique_ptr<OZO_Oper> Bound(int code, OZO_Operand* source) {
    std::unique_ptr<OZO_Oper> op(CreateOperation(code));
    op->AddSource(source);
    op->AppendDestination(12, kFrame);
    return op;
}

// Creation and execution as the manager runs them; the destination's elements, or the status.
template <class T>
int Apply(int code, OZO_Operand* source, std::vector<T>* out = nullptr) {
    auto op = Bound(code, source);
    op->CreateDestinations();
    int status = op->Execute();
    // T has to be the element type of the destination, since it decides how the pixels are read.
    // On a failure out keeps its old content, so callers check the status before they compare.
    if (status == 0 && out) *out = ozotest::ElementsOf<T>(*static_cast<OZO_ImgOpd*>(op->destinations[0])->Image());
    // The elements have been copied out by now, so the destination can go on success and on
    // failure alike.
    op->DeleteDestinations();
    return status;
}

// Applies f to each element to form an expected result. The functions used with it work in int and
// cast back, so the reference itself does not wrap around.
template <class T>
std::vector<T> Map(const std::vector<T>& in, T (*f)(T)) {
    std::vector<T> out(in.size());
    std::transform(in.begin(), in.end(), out.begin(), f);
    return out;
}

TEST(PlainOperations, InvertGivesTheComplementOfEveryElement) {
    const std::vector<uint8_t> bytes{0, 1, 127, 128, 200, 255};
    std::vector<uint8_t> got;
    auto grey = Operand<uint8_t>(IMG_GREY8, 3, 2, bytes);
    ASSERT_EQ(Apply<uint8_t>(5, grey.get(), &got), 0);
    EXPECT_EQ(got, (std::vector<uint8_t>{255, 254, 128, 127, 55, 0}));

    const std::vector<uint16_t> words{0, 1, 300, 32768, 65534, 65535};
    std::vector<uint16_t> got16;
    auto grey16 = Operand<uint16_t>(IMG_GREY16, 2, 3, words);
    ASSERT_EQ(Apply<uint16_t>(5, grey16.get(), &got16), 0);
    EXPECT_EQ(got16, Map<uint16_t>(words, [](uint16_t v) { return uint16_t(65535 - v); }));

    // Three planes of two pixels each.
    const std::vector<uint8_t> rgb{0, 10, 20, 30, 250, 255};
    auto colour = Operand<uint8_t>(IMG_RGB24, 2, 1, rgb);
    ASSERT_EQ(Apply<uint8_t>(5, colour.get(), &got), 0);
    EXPECT_EQ(got, Map<uint8_t>(rgb, [](uint8_t v) { return uint8_t(255 - v); }));

    auto binary = Operand<uint8_t>(IMG_BINARY, 4, 1, {0, 1, 1, 0});
    ASSERT_EQ(Apply<uint8_t>(5, binary.get(), &got), 0);
    // The complement of a binary element is taken within 0 and 1. The 255 - v of the grey case
    // would turn 0 into 255, which is not a binary value.
    EXPECT_EQ(got, (std::vector<uint8_t>{1, 0, 0, 1}));
}

TEST(PlainOperations, XorWithItselfClearsIntegralImagesAndRefusesTheOthers) {
    std::vector<uint8_t> got8;
    auto binary = Operand<uint8_t>(IMG_BINARY, 3, 1, {1, 0, 1});
    ASSERT_EQ(Apply<uint8_t>(9, binary.get(), &got8), 0);
    EXPECT_EQ(got8, std::vector<uint8_t>(3, 0));
    auto grey = Operand<uint8_t>(IMG_GREY8, 3, 1, {7, 200, 255});
    ASSERT_EQ(Apply<uint8_t>(9, grey.get(), &got8), 0);
    EXPECT_EQ(got8, std::vector<uint8_t>(3, 0));
    auto colour = Operand<uint8_t>(IMG_RGB24, 1, 2, {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(Apply<uint8_t>(9, colour.get(), &got8), 0);
    EXPECT_EQ(got8, std::vector<uint8_t>(6, 0));
    std::vector<uint16_t> got16{1};
    auto grey16 = Operand<uint16_t>(IMG_GREY16, 2, 1, {40000, 3});
    ASSERT_EQ(Apply<uint16_t>(9, grey16.get(), &got16), 0);
    EXPECT_EQ(got16, std::vector<uint16_t>(2, 0));
    std::vector<uint32_t> got32{1};
    // The largest 32 bit value is included so that a path through a narrower or signed type would
    // be noticed.
    auto wide = Operand<uint32_t>(IMG_UINT32, 2, 1, {0xFFFFFFFFu, 12345u});
    ASSERT_EQ(Apply<uint32_t>(9, wide.get(), &got32), 0);
    EXPECT_EQ(got32, std::vector<uint32_t>(2, 0));

    // The refusals cover real and complex elements, where an exclusive or of the bits has no
    // meaning as arithmetic. No output vector is passed because only the status counts.
    auto real = Operand<float>(IMG_FLOAT, 2, 1, {1.5f, -2.0f});
    EXPECT_EQ(Apply<float>(9, real.get()), ST_NOT_FOR_TYPE);
    auto precise = Operand<double>(IMG_DOUBLE, 2, 1, {1.5, -2.0});
    EXPECT_EQ(Apply<double>(9, precise.get()), ST_NOT_FOR_TYPE);
    auto complex = Operand<double>(IMG_COMPLEX, 2, 1, {1, 2, 3, 4});
    EXPECT_EQ(Apply<double>(9, complex.get()), ST_NOT_FOR_TYPE);
}

TEST(PlainOperations, AddToItselfDoublesAndSaturates) {
    const std::vector<uint8_t> bytes{0, 1, 100, 127, 128, 255};
    std::vector<uint8_t> got;
    auto grey = Operand<uint8_t>(IMG_GREY8, 6, 1, bytes);
    ASSERT_EQ(Apply<uint8_t>(7, grey.get(), &got), 0);
    // The doubling happens in int, so 128 gives 256 and is cut to 255, while 127 gives 254 and
    // stays. In uint8_t the 128 would wrap to 0.
    EXPECT_EQ(got, Map<uint8_t>(bytes, [](uint8_t v) { return uint8_t(std::min(2 * v, 255)); }));

    const std::vector<uint16_t> words{0, 7, 32767, 32768, 60000, 65535};
    std::vector<uint16_t> got16;
    auto grey16 = Operand<uint16_t>(IMG_GREY16, 3, 2, words);
    ASSERT_EQ(Apply<uint16_t>(7, grey16.get(), &got16), 0);
    // The limit moves with the type: 32767 doubles to 65534 and fits, 32768 is the first value to
    // be cut to 65535.
    EXPECT_EQ(got16, Map<uint16_t>(words, [](uint16_t v) { return uint16_t(std::min(2 * v, 65535)); }));

    const std::vector<uint8_t> rgb{10, 200, 127, 128, 0, 255};
    auto colour = Operand<uint8_t>(IMG_RGB24, 2, 1, rgb);
    ASSERT_EQ(Apply<uint8_t>(7, colour.get(), &got), 0);
    EXPECT_EQ(got, Map<uint8_t>(rgb, [](uint8_t v) { return uint8_t(std::min(2 * v, 255)); }));

    std::vector<float> gotf;
    auto real = Operand<float>(IMG_FLOAT, 3, 1, {-1.25f, 0.5f, 1e30f});
    ASSERT_EQ(Apply<float>(7, real.get(), &gotf), 0);
    // Floats are not cut off. Doubling only changes the exponent, so the results are exact and may
    // be compared for equality.
    EXPECT_EQ(gotf, (std::vector<float>{-2.5f, 1.0f, 2e30f}));
}

TEST(PlainOperations, AddToItselfChecksTheSizesOfAHandPairedDestination) {
    auto source = Operand<uint8_t>(IMG_GREY8, 3, 2, {1, 2, 3, 4, 5, 6});
    struct Case {
        int w, h, status;
    };
    // Each row differs from the 3 by 2 source in one dimension only, so that the width and the
    // height check are seen separately.
    for (Case c : {Case{2, 2, ST_WIDTH_DIFFERS}, Case{3, 1, ST_HEIGHT_DIFFERS}}) {
        auto op = Bound(7, source.get());
        // This destination takes the place of the one CreateDestinations would make, which would
        // always match the source. It is handed over as a raw pointer and released through
        // DeleteDestinations below, so the test must not delete it.
        auto* other = new OZO_ImgDoc(kFrame, c.w, c.h, IMG_GREY8, true);
        other->SetId(12);
        op->AddDestination(other);
        EXPECT_EQ(op->Execute(), c.status) << c.w << "x" << c.h;
        op->DeleteDestinations();
    }
}

// Every plain operation creates a destination like its source, named from its letter, and runs
// on a small real image of a type it is offered for.
TEST(PlainOperations, CreateTheirDestinationAndRunOnARealImage) {
    // binaryOnly chooses both the type and the content of the source, the ring or the grey
    // pattern. The name is the full expected one, written out rather than derived from the
    // operation.
    struct Case {
        int code;
        bool binaryOnly;
        const char* name;
    };
    // The letter does not identify the operation: 24 and 25 share f, and 26, 50 and 120 share o.
    // Upper and lower case do count, as S for 45 and s for 52 show.
    const Case cases[] = {
        {5, false, "cellsi12"},   {6, false, "cellsh12"},   {7, false, "cellsa12"},   {8, false, "cellsm12"},
        {9, false, "cellsx12"},   {24, true, "cellsf12"},   {25, true, "cellsf12"},   {26, true, "cellso12"},
        {45, false, "cellsS12"},  {48, false, "cellse12"},  {49, false, "cellsd12"},  {50, false, "cellso12"},
        {51, false, "cellsc12"},  {52, true, "cellss12"},   {53, true, "cellsp12"},   {94, false, "cellse12"},
        {118, false, "cellsd12"}, {119, false, "cellse12"}, {120, false, "cellso12"}, {121, false, "cellsc12"},
        {150, false, "cellsg12"}, {151, false, "cellsa12"}, {184, true, "cellsp12"},  {206, false, "cellsc12"},
        {213, false, "cellsa12"},
    };
    // A ring with a hole, so the fills, outlines, skeletons and prunes have something to do.
    std::vector<uint8_t> ring(8 * 6, 0);
    // Draws the outline of a 6 by 4 rectangle with a hole of 4 by 2 inside it, and leaves a border
    // of one background pixel on all sides so that the shape does not touch the image edge.
    for (int y = 1; y <= 4; ++y)
        for (int x = 1; x <= 6; ++x) ring[y * 8 + x] = (y == 1 || y == 4 || x == 1 || x == 6) ? 1 : 0;
    std::vector<uint8_t> grey(8 * 6);
    // 251 is prime and there are only 48 pixels, so the values are all different and the image has
    // no flat areas.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 37 % 251);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const int type = c.binaryOnly ? IMG_BINARY : IMG_GREY8;
        auto source = Operand<uint8_t>(type, 8, 6, c.binaryOnly ? ring : grey);
        // Taken before the operation is even created, so that the comparison at the end covers the
        // creation as well as the execution.
        const auto before = ozotest::ElementsOf<uint8_t>(*source->Image());
        auto op = Bound(c.code, source.get());
        op->CreateDestinations();
        ASSERT_EQ(op->destinations.size(), 1u);
        auto* made = dynamic_cast<OZO_ImgDoc*>(op->destinations[0]);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Id(), 12);
        EXPECT_EQ(made->OwnerId(), 12);
        EXPECT_EQ(made->Name(), c.name);
        EXPECT_EQ(made->Image()->TypeCode(), type);
        EXPECT_EQ(made->GetWidth(), 8);
        EXPECT_EQ(made->GetHeight(), 6);
        // The destination must have an image of its own. If it shared the source's, the run would
        // overwrite the source.
        ASSERT_NE(made->Image(), source->Image());
        EXPECT_EQ(op->Execute(), 0);
        // The name given at creation must survive the execution unchanged.
        EXPECT_EQ(made->Name(), c.name);
        EXPECT_NE(made->Palettizer(), nullptr);
        EXPECT_EQ(ozotest::ElementsOf<uint8_t>(*source->Image()), before);
        EXPECT_EQ(op->links.size(), 1u);
        op->DeleteDestinations();
    }
}

TEST(PlainOperations, EngineRefusalsAreReturned) {
    auto grey = Operand<uint8_t>(IMG_GREY8, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    // These are the codes marked binaryOnly in the table above, now run on a grey image. Creation
    // goes through and Execute returns the refusal.
    for (int code : {24, 25, 26, 52, 53, 184}) EXPECT_EQ(Apply<uint8_t>(code, grey.get()), ST_BINARY_ONLY) << code;
    // 3 by 2 has an odd width and the next image, 2 by 3, an odd height, so either one alone must
    // be enough for the refusal.
    auto odd = Operand<uint8_t>(IMG_GREY8, 3, 2, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(Apply<uint8_t>(206, odd.get()), ST_DIMENSIONS_NOT_EVEN);
    auto tall = Operand<uint8_t>(IMG_GREY8, 2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(Apply<uint8_t>(206, tall.get()), ST_DIMENSIONS_NOT_EVEN);
    // The multi-level threshold needs six columns for its gradient.
    auto narrow = Operand<uint8_t>(IMG_GREY8, 5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(Apply<uint8_t>(213, narrow.get()), ST_SEPARABLE_KERNEL_TOO_WIDE);
}

TEST(PlainOperations, ShiftByHalfAndAbsoluteValueMatchTheirDefinitions) {
    // Shifting by half the size in both directions is its own inverse, so its direction does not
    // matter: out(x, y) = in((x + w/2) % w, (y + h/2) % h).
    const int w = 4, h = 2;
    std::vector<uint16_t> in(w * h);
    for (int i = 0; i < w * h; ++i) in[i] = uint16_t(1000 + i);
    std::vector<uint16_t> expected(w * h), got;
    // For 4 by 2 the offsets are 2 and 1. The output at (0, 0) comes from (2, 1), which is element
    // 6 and holds 1006.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) expected[y * w + x] = in[((y + h / 2) % h) * w + (x + w / 2) % w];
    auto source = Operand<uint16_t>(IMG_GREY16, w, h, in);
    ASSERT_EQ(Apply<uint16_t>(206, source.get(), &got), 0);
    EXPECT_EQ(got, expected);

    std::vector<float> gotf;
    auto real = Operand<float>(IMG_FLOAT, 3, 1, {-1.5f, 0.0f, 2.25f});
    ASSERT_EQ(Apply<float>(151, real.get(), &gotf), 0);
    EXPECT_EQ(gotf, (std::vector<float>{1.5f, 0.0f, 2.25f}));
}

TEST(PlainOperations, ExecuteWithoutImageOperandsReturnsAStatus) {
    auto op = Bound(48, nullptr);
    // Removes the null pointer that Bound added, so the first call meets an empty source list.
    // Each following step then supplies one more operand, and the status shows what is still
    // wrong.
    op->sources.clear();
    EXPECT_EQ(op->Execute(), ST_NO_SOURCE);
    OZO_ValDoc value(2, OZOengine::PixelValue::Real(1), kSourceFrame);
    // The value lives on the stack and is only referred to. Sources are not released by the
    // operation, so it merely has to outlive the calls that use it.
    op->AddSource(&value);
    EXPECT_EQ(op->Execute(), ST_NO_IMAGE_OPERAND);
    auto grey = Operand<uint8_t>(IMG_GREY8, 2, 1, {1, 2});
    op->sources = {grey.get()};
    EXPECT_EQ(op->Execute(), ST_NO_IMAGE_OPERAND);  // no destination yet
    // A destination of the wrong kind must be reported like a missing one, not treated as an
    // image. Unlike the sources it is created with new, because DeleteDestinations releases it.
    op->AddDestination(new OZO_ValDoc(12, OZOengine::PixelValue::Real(0), kFrame));
    EXPECT_EQ(op->Execute(), ST_NO_IMAGE_OPERAND);
    op->DeleteDestinations();
}

TEST(CopyOperation, SharesTheSourceImageAndCopiesValues) {
    auto source = Operand<uint8_t>(IMG_GREY8, 2, 1, {5, 9}, 3, "cells");
    source->SetSourceName("cells.tif");
    auto op = Bound(4, source.get());
    // The copy is whole once its destination is made (on the GUI thread, before the view paints
    // it); Execute, on the worker, changes nothing.
    op->CreateDestinations();
    ASSERT_EQ(op->destinations.size(), 1u);
    auto* copy = dynamic_cast<OZO_ImgDoc*>(op->destinations[0]);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Kind(), OPERAND_IMAGE);
    EXPECT_EQ(copy->Frame(), kFrame);
    EXPECT_EQ(copy->Id(), 12);
    // Compares pointers, not pixels: the copy refers to the very same image, and the next check
    // asks the same of the display bitmap.
    EXPECT_EQ(copy->Image(), source->Image());
    EXPECT_EQ(copy->DisplayBitmap(), source->DisplayBitmap());
    ASSERT_EQ(op->Execute(), 0);
    EXPECT_EQ(copy->Image(), source->Image());
    EXPECT_EQ(copy->DisplayBitmap(), source->DisplayBitmap());
    EXPECT_EQ(copy->Name(), "cells");
    // The copy has its own id 12 but keeps the source's id 3 as its owner, whereas the
    // destinations of the plain operations own themselves. The caption 12=3 shows both numbers.
    EXPECT_EQ(copy->OwnerId(), 3);
    EXPECT_EQ(copy->CaptionText(), "12=3");
    // A copy draws no link. Either an empty list or a null first entry satisfies this.
    EXPECT_TRUE(op->links.empty() || !op->links[0]);
    op->DeleteDestinations();
    // Read after the copy has been deleted: the shared image must survive as long as the source
    // still holds it.
    EXPECT_EQ(ozotest::ElementsOf<uint8_t>(*source->Image()), (std::vector<uint8_t>{5, 9}));

    OZO_ValDoc value(6, OZOengine::PixelValue::Complex(1.5, -2), kSourceFrame);
    // Set so that the copy has something beyond the number to carry over; the last check of this
    // test looks for it.
    value.SetCalibrationUnit(1);
    auto vop = Bound(4, &value);
    vop->CreateDestinations();
    auto* vcopy = dynamic_cast<OZO_ValDoc*>(vop->destinations.at(0));
    ASSERT_NE(vcopy, nullptr);
    EXPECT_EQ(vcopy->Id(), 12);
    ASSERT_EQ(vop->Execute(), 0);
    EXPECT_EQ(vcopy->Value().kind, OZOengine::VALUE_COMPLEX);
    // A complex value has two parts, so d1 and d2 are both compared; a copy that took only the
    // real part would pass on the first alone.
    EXPECT_EQ(vcopy->Value().d1, 1.5);
    EXPECT_EQ(vcopy->Value().d2, -2.0);
    EXPECT_EQ(vcopy->CalibrationUnit(), 1);
    vop->DeleteDestinations();
}

TEST(CopyOperation, RefusesOperandsItCannotCopy) {
    // A bare base operand is neither an image nor a value, the two kinds the copy handles.
    OZO_Operand bare(kSourceFrame);
    auto op = Bound(4, &bare);
    EXPECT_EQ(ozotest::StatusOf([&] { op->CreateDestinations(); }), ST_COPY_OF_UNSUPPORTED_OPERAND);
    EXPECT_TRUE(op->destinations.empty());
    op->sources.clear();
    EXPECT_EQ(ozotest::StatusOf([&] { op->CreateDestinations(); }), ST_NO_SOURCE);
    EXPECT_EQ(op->Execute(), ST_NO_SOURCE);

    // A destination made for an image, then run with a value (a hand-edited record): 20.
    auto image = Operand<uint8_t>(IMG_GREY8, 1, 1, {4});
    // The same operation is used again after two refused creations, which therefore must not have
    // left anything in it that blocks a good one.
    op->sources = {image.get()};
    op->CreateDestinations();
    OZO_ValDoc value(6, OZOengine::PixelValue::Real(2), kSourceFrame);
    // Swaps the source only. The destination is still the image made for the previous source, so
    // the kinds on the two sides no longer agree.
    op->sources = {&value};
    EXPECT_EQ(op->Execute(), ST_WRONG_OPERAND_TYPE);
    op->DeleteDestinations();
    // With the destination gone the source is still there, so the status is again that of a wrong
    // operand and not ST_NO_SOURCE.
    EXPECT_EQ(op->Execute(), ST_WRONG_OPERAND_TYPE);
}

}  // namespace
