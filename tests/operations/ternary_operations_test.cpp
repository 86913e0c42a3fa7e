// The three-source family: its record, links and naming, colour composition, the directional low
// pass, the windows within an intensity range and the thresholds by another image's statistics,
// each against the engine or a hand computation, and a refusal table per family.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "tests/operations/operand_fixtures.h"

using namespace OZOengine::status_codes;
using namespace ozotest;
using OZOengine::IMG_BINARY;
using OZOengine::IMG_FLOAT;
using OZOengine::IMG_GREY8;
using OZOengine::IMG_RGB24;
using OZOengine::PixelValue;

namespace {

// Builds a deterministic w by h plane in which the seed shifts every value by 11 and the squared
// term breaks the even steps of 37. With seed 1 the first three elements are 11, 49 and 89.
// Nothing is random, so a failing comparison repeats with the same numbers.
std::vector<uint8_t> Pattern(int w, int h, int seed) {
    std::vector<uint8_t> p(size_t(w) * h);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t((i * 37 + size_t(seed) * 11 + (i * i) % 7) % 256);
    return p;
}

// Created and executed; the status of the first that fails.
int CreateAndExecute(OZO_Oper& op) {
    // Stops at a failed creation, because running the operation without its destination would hide
    // the first status behind a second one.
    if (int status = CreationStatus(op)) return status;
    return ExecutionStatus(op);
}

TEST(TernaryFamily, RecordLinksAndNaming) {
    auto leaf = ImageOperand<uint8_t>(IMG_GREY8, 4, 3, Pattern(4, 3, 1), 3, "leaf");
    // The 7 given here shows up again in the destination name expected below; the 8 given to the
    // direction does not.
    auto length = ValueOperand(PixelValue::Real(3), 7);
    auto direction = ValueOperand(PixelValue::Real(30), 8);
    // The direction gets a frame of its own, since the link check below computes each start point
    // from the frame of its source.
    direction->SetFrame(SourceFrame(2));
    direction->SetSourceName("angles");
    auto op = BoundOperation(177, {leaf.get(), length.get(), direction.get()});
    ASSERT_EQ(CreateAndExecute(*op), 0);
    OZO_Operand& d = *op->destinations.at(0);
    // The name starts with that of the first source and ends in 12. The two value operands
    // contribute no name of their own, as neither was given one here.
    EXPECT_EQ(d.Name(), "leafb7d12");
    // Sources 1 and 2 have no source name: source 3's is taken.
    EXPECT_EQ(d.SourceName(), "angles");
    // Fatal on purpose: the loop below indexes three links and would read past the end if fewer
    // had been made.
    ASSERT_EQ(op->links.size(), 3u);
    // Integer mid height of the destination frame, halved the same way as the source frames below
    // so that rounding cannot make the points differ.
    const int middle = (kDestinationFrame.top + kDestinationFrame.bottom) / 2;
    for (int k = 0; k < 3; ++k) {
        const OZO_Rect f = op->sources[size_t(k)]->Frame();
        // A link leaves its source at the middle of the right edge.
        EXPECT_EQ(op->links[size_t(k)]->from, (OZO_Point{f.right, (f.top + f.bottom) / 2}));
        EXPECT_EQ(op->links[size_t(k)]->to, (OZO_Point{kDestinationFrame.left - 32, middle - 32 + 32 * k}));
    }
    op->WriteRecord();
    const std::vector<std::string> keys = {"OpCode", "OpdIdSrc1", "OpdIdSrc2", "OpdIdSrc3", "OpdIdDest1"};
    // The five keyed lines come first and at least 16 more must follow. Being fatal, the check
    // also keeps the indexing in the next loop within the record.
    ASSERT_GE(op->recordLines.size(), 5u + 16u);
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test:
    // the line must open with the tag, and whatever follows it is left unchecked.
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(op->recordLines[i].rfind("<" + keys[i] + ">", 0), 0u);
    EXPECT_EQ(op->cursorIds, (std::vector<int>{219, 490}));
    // The reference d points into the destination released here, so every check on it has to come
    // before this call.
    op->DeleteDestinations();
}

TEST(TernaryFamily, ThreeEightBitPlanesComposeByteForByte) {
    const auto r = Pattern(5, 3, 1), g = Pattern(5, 3, 2), b = Pattern(5, 3, 3);
    auto red = ImageOperand<uint8_t>(IMG_GREY8, 5, 3, r, 1);
    auto green = ImageOperand<uint8_t>(IMG_GREY8, 5, 3, g, 2);
    auto blue = ImageOperand<uint8_t>(IMG_GREY8, 5, 3, b, 4);
    auto op = BoundOperation(62, {red.get(), green.get(), blue.get()});
    ASSERT_EQ(CreateAndExecute(*op), 0);
    const OZOengine::OZO_Image& out = *DestinationImage(*op).Image();
    EXPECT_EQ(out.TypeCode(), IMG_RGB24);
    // The expected elements are planar, not interleaved: 15 red values, then 15 green, then 15
    // blue, 45 in all. The order of the sources alone decides which plane becomes which colour.
    std::vector<uint8_t> want = r;
    want.insert(want.end(), g.begin(), g.end());
    want.insert(want.end(), b.begin(), b.end());
    EXPECT_EQ(ElementsOf<uint8_t>(out), want);
    op->DeleteDestinations();
}

TEST(TernaryFamily, HueSaturationAndIntensityComposeBackWithinOneLevel) {
    // Three planes of 24 elements, from seeds 4, 5 and 6, are laid one after the other as the red,
    // green and blue of the model image.
    std::vector<uint8_t> planes;
    for (int seed = 4; seed < 7; ++seed) {
        const auto p = Pattern(6, 4, seed);
        planes.insert(planes.end(), p.begin(), p.end());
    }
    auto model = MakeImage<uint8_t>(IMG_RGB24, 6, 4, planes);
    std::unique_ptr<OZO_ImgDoc> parts[3];
    for (int k = 0; k < 3; ++k) {
        // The parts are float images so that hue, saturation and intensity keep their fractions;
        // rounding them to bytes here would add an error of its own to the round trip.
        parts[k] = std::make_unique<OZO_ImgDoc>(SourceFrame(k), 6, 4, IMG_FLOAT, true);
        parts[k]->AssignId(k + 1);
        OZOengine::OZO_Image& part = *parts[k]->Image();
        // The index picks the extraction, and parts[0], parts[1] and parts[2] are later bound in
        // that order, so hue, saturation and intensity must keep these positions.
        const int status = k == 0 ? part.ExtractHue(model.get())
                           : k == 1 ? part.ExtractSaturation(model.get())
                                    : part.ExtractIntensity(model.get());
        ASSERT_EQ(status, 0) << k;
    }
    auto op = BoundOperation(88, {parts[0].get(), parts[1].get(), parts[2].get()});
    ASSERT_EQ(CreateAndExecute(*op), 0);
    const std::vector<uint8_t> back = ElementsOf<uint8_t>(*DestinationImage(*op).Image());
    ASSERT_EQ(back.size(), planes.size());
    // Going to the three float planes and back to bytes may round, so a difference of one level is
    // accepted in either direction; an exact comparison would be too strict.
    for (size_t i = 0; i < back.size(); ++i) EXPECT_LE(std::abs(int(back[i]) - int(planes[i])), 1) << i;
    op->DeleteDestinations();
}

TEST(TernaryFamily, CompositionRefusesNonImagesAndPassesTheEnginesSizeCodes) {
    auto a = ImageOperand<uint8_t>(IMG_GREY8, 5, 3, Pattern(5, 3, 1), 1);
    auto b = ImageOperand<uint8_t>(IMG_GREY8, 5, 3, Pattern(5, 3, 2), 2);
    auto narrow = ImageOperand<uint8_t>(IMG_GREY8, 4, 3, Pattern(4, 3, 3), 4);
    auto low = ImageOperand<uint8_t>(IMG_GREY8, 5, 2, Pattern(5, 2, 3), 6);
    auto value = ValueOperand(PixelValue::Real(1));
    // Holds one row of the table. The executed status is looked at only when created is 0, so the
    // 0 in the refused rows is a filler and not an expectation.
    struct Case {
        int code;
        std::vector<OZO_Operand*> sources;
        int created, executed;
    };
    // Two kinds of refusal are kept apart. A value operand in an image position, be it first,
    // second or third, stops the creation; images of unequal size pass the creation and are
    // reported by the execution, with width and height under separate codes.
    const Case cases[] = {
        {62, {a.get(), value.get(), b.get()}, ST_SOURCE_NOT_SUPPLIED, 0},
        {62, {a.get(), b.get(), value.get()}, ST_SOURCE_NOT_SUPPLIED, 0},
        {88, {value.get(), a.get(), b.get()}, ST_SOURCE_NOT_SUPPLIED, 0},
        {62, {a.get(), b.get(), narrow.get()}, 0, ST_WIDTH_DIFFERS},
        {62, {a.get(), b.get(), low.get()}, 0, ST_HEIGHT_DIFFERS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto op = BoundOperation(c.code, c.sources);
        EXPECT_EQ(CreationStatus(*op), c.created);
        // A refused creation must leave nothing behind, and without a destination there is nothing
        // to run or delete, so the row ends here.
        if (c.created) {
            EXPECT_TRUE(op->destinations.empty());
            continue;
        }
        ASSERT_EQ(op->destinations.size(), 1u);
        // The destination is 5 wide like the first two sources, even in the row where the third is
        // only 4 wide.
        EXPECT_EQ(DestinationImage(*op).Image()->width, 5);
        EXPECT_EQ(op->Execute(), c.executed);
        op->DeleteDestinations();
    }
}

// The directional low pass against the engine called directly: the length truncated, the
// direction's modulus.
TEST(TernaryFamily, DirectionalLowPassTruncatesTheLengthAndTakesTheDirectionsModulus) {
    const auto pixels = Pattern(9, 7, 5);
    auto source = ImageOperand<uint8_t>(IMG_GREY8, 9, 7, pixels, 1, "leaf");
    auto direct = MakeImage<uint8_t>(IMG_GREY8, 9, 7, pixels);
    // 63 is 9 times 7, one zero for each pixel of the reference image that the engine call fills
    // next.
    auto want = MakeImage<uint8_t>(IMG_GREY8, 9, 7, std::vector<uint8_t>(63, 0));
    // The reference is computed with the plain numbers 5 and 30, which both runs below must arrive
    // at from other inputs.
    ASSERT_EQ(want->SmoothAlongLine(direct.get(), 5, 30), 0);
    // 5.9 tells truncation from rounding, since rounding would give 6. With -5.0 the result must
    // still equal that of length 5, so the sign of the length has no effect either. The angle of
    // -30 stands against the 30 of the reference in both runs.
    for (double length : {5.9, -5.0}) {
        SCOPED_TRACE(length);
        auto l = ValueOperand(PixelValue::Real(length), 2);
        auto angle = ValueOperand(PixelValue::Real(-30), 4);
        auto op = BoundOperation(177, {source.get(), l.get(), angle.get()});
        ASSERT_EQ(CreateAndExecute(*op), 0);
        EXPECT_EQ(ElementsOf<uint8_t>(*DestinationImage(*op).Image()), ElementsOf<uint8_t>(*want));
        op->DeleteDestinations();
    }
}

// A window within a range wider than the image's spread is the plain mean of the mirrored disc:
// worked here by hand for diameter 7, and a range of -20 acts as 20.
TEST(TernaryFamily, LocalMeanWithinAWideRangeIsTheMirroredDiscMean) {
    const int w = 11, h = 9;
    std::vector<uint8_t> pixels(size_t(w) * h);
    // The values stay between 100 and 112, so two pixels differ by at most 12. That is below the
    // range of 20, and no neighbour can be left out of a window.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(100 + (i * 7) % 13);  // spread 12
    // Mirrors an index about the edge pixel without repeating it: -1 becomes 1, and for n = 11 the
    // index 11 becomes 9. One reflection is enough only because the radius of 3 is smaller than
    // both sides of the image.
    auto reflect = [](int i, int n) { return i < 0 ? -i : i >= n ? 2 * (n - 1) - i : i; };
    std::vector<uint8_t> want(pixels.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int64_t sum = 0, count = 0;
            // Diameter 7 means radius 3. Of the 49 offsets in the square, the condition dx * dx +
            // dy * dy <= 9 keeps 29; (3, 0) belongs to the disc and (3, 1) does not.
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    if (dx * dx + dy * dy <= 9) {
                        sum += pixels[size_t(reflect(y + dy, h)) * w + size_t(reflect(x + dx, w))];
                        ++count;
                    }
            // The integer division drops the fraction, so the expected mean is rounded down.
            // Rounding to nearest here would disagree with the engine's bytes for some pixels.
            want[size_t(y) * w + size_t(x)] = uint8_t(sum / count);
        }
    auto source = ImageOperand<uint8_t>(IMG_GREY8, w, h, pixels, 1);
    auto diameter = ValueOperand(PixelValue::Real(7), 2);
    for (double range : {20.0, -20.0}) {
        SCOPED_TRACE(range);
        auto r = ValueOperand(PixelValue::Real(range), 4);
        auto op = BoundOperation(125, {source.get(), diameter.get(), r.get()});
        ASSERT_EQ(CreateAndExecute(*op), 0);
        EXPECT_EQ(DestinationImage(*op).Image()->TypeCode(), IMG_GREY8);
        EXPECT_EQ(ElementsOf<uint8_t>(*DestinationImage(*op).Image()), want);
        op->DeleteDestinations();
    }
}

// The diameter reaches the filters as a real and the thresholds truncated, as the engine called
// directly with those numbers shows.
TEST(TernaryFamily, RangeWindowsPassTheDiameterRealToFiltersAndTruncatedToThresholds) {
    const auto pixels = Pattern(10, 8, 9);
    auto source = ImageOperand<uint8_t>(IMG_GREY8, 10, 8, pixels, 1);
    auto direct = MakeImage<uint8_t>(IMG_GREY8, 10, 8, pixels);
    auto diameter = ValueOperand(PixelValue::Real(5.9), 2);
    auto range = ValueOperand(PixelValue::Real(30), 4);
    // A plain function pointer is enough because the lambdas capture nothing; each row therefore
    // writes its diameter and range out as literals, and they have to match the operands bound
    // above.
    struct Case {
        int code;
        int type;
        int (*engine)(OZOengine::OZO_Image& d, const OZOengine::OZO_Image* s);
    };
    // The two rows with a grey result call the engine with 5.9, the three with a binary result
    // with 5. The operations get the same 5.9 operand in all five rows, so the difference comes
    // from the operations themselves.
    const Case cases[] = {
        {125, IMG_GREY8, [](OZOengine::OZO_Image& d, const OZOengine::OZO_Image* s) { return d.LocalMeanInRange(s, 5.9, 30); }},
        {183, IMG_GREY8, [](OZOengine::OZO_Image& d, const OZOengine::OZO_Image* s) { return d.LocalMedianInRange(s, 5.9, 30); }},
        {131, IMG_BINARY, [](OZOengine::OZO_Image& d, const OZOengine::OZO_Image* s) { return d.ThresholdLocalMeanInRange(s, 5, 30); }},
        {171, IMG_BINARY, [](OZOengine::OZO_Image& d, const OZOengine::OZO_Image* s) { return d.ThresholdAboveLocalMean(s, 5, 30); }},
        {172, IMG_BINARY, [](OZOengine::OZO_Image& d, const OZOengine::OZO_Image* s) { return d.ThresholdBelowLocalMean(s, 5, 30); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto op = BoundOperation(c.code, {source.get(), diameter.get(), range.get()});
        ASSERT_EQ(CreateAndExecute(*op), 0);
        const OZOengine::OZO_Image& got = *DestinationImage(*op).Image();
        EXPECT_EQ(got.TypeCode(), c.type);
        // The reference gets the destination type of its row, grey or binary. Both are compared as
        // bytes, which is why one element type serves the whole table.
        std::unique_ptr<OZOengine::OZO_Image> want(OZOengine::CreateImageOfType(10, 8, c.type));
        ASSERT_EQ(c.engine(*want, direct.get()), 0);
        EXPECT_EQ(ElementsOf<uint8_t>(got), ElementsOf<uint8_t>(*want));
        op->DeleteDestinations();
    }
    // An even diameter is accepted and refused by the engine.
    auto even = ValueOperand(PixelValue::Real(4), 2);
    auto op = BoundOperation(125, {source.get(), even.get(), range.get()});
    ASSERT_EQ(CreationStatus(*op), 0);
    // Only a nonzero status is asked for, so the test does not depend on which code the engine
    // picks.
    EXPECT_NE(op->Execute(), 0);
    op->DeleteDestinations();
}

// Refusal table of the range windows and the directional low pass: code, and no destination.
TEST(TernaryFamily, RangeWindowRefusals) {
    auto image = ImageOperand<uint8_t>(IMG_GREY8, 6, 5, Pattern(6, 5, 1), 1);
    auto five = ValueOperand(PixelValue::Real(5), 2);
    auto zero = ValueOperand(PixelValue::Real(0), 4);
    // A colour whose three components are 0 has to be refused like the plain 0 above.
    auto black = ValueOperand(PixelValue::Rgb(0, 0, 0), 6);
    // Comparisons with NaN are false, so a check written as "value <= 0 is refused" would let it
    // through. This operand pins down that it is refused as not positive.
    auto nan = ValueOperand(PixelValue::Real(std::numeric_limits<double>::quiet_NaN()), 8);
    auto twenty = ValueOperand(PixelValue::Real(20), 9);
    struct Case {
        int code;
        std::vector<OZO_Operand*> sources;
        int status;
    };
    // The rows go by position: a range that is zero, black or NaN, then an image where the
    // diameter, length, range or direction belongs, then a value where the image belongs. A wrong
    // kind of operand and a bad number have different codes.
    const Case cases[] = {
        {125, {image.get(), five.get(), zero.get()}, ST_VALUE_NOT_POSITIVE},
        {126, {image.get(), five.get(), black.get()}, ST_VALUE_NOT_POSITIVE},
        {131, {image.get(), five.get(), nan.get()}, ST_VALUE_NOT_POSITIVE},
        {133, {image.get(), image.get(), twenty.get()}, ST_VALUE_OPERAND_EXPECTED},
        {134, {image.get(), five.get(), image.get()}, ST_VALUE_OPERAND_EXPECTED},
        {153, {five.get(), five.get(), twenty.get()}, ST_NO_IMAGE_OPERAND},
        {177, {five.get(), five.get(), twenty.get()}, ST_NO_IMAGE_OPERAND},
        {177, {image.get(), image.get(), twenty.get()}, ST_VALUE_OPERAND_EXPECTED},
        {177, {image.get(), five.get(), image.get()}, ST_VALUE_OPERAND_EXPECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto op = BoundOperation(c.code, c.sources);
        EXPECT_EQ(CreationStatus(*op), c.status);
        EXPECT_TRUE(op->destinations.empty());
    }
    // Execute checks again: a range that became 0 after the creation is refused there.
    auto range = ValueOperand(PixelValue::Real(20), 4);
    auto op = BoundOperation(161, {image.get(), five.get(), range.get()});
    ASSERT_EQ(CreationStatus(*op), 0);
    // The operation refers to the operand itself, so the new value is seen although the operation
    // was bound and created while the range was still 20.
    range->SetValue(PixelValue::Real(0));
    EXPECT_EQ(ExecutionStatus(*op), ST_VALUE_NOT_POSITIVE);
    op->DeleteDestinations();
}

// Thresholds by another image's statistics: the table of their checks, and an accepted pair of
// images of other types than each other.
TEST(TernaryFamily, StatisticsThresholdRefusalsAndABinaryDestination) {
    auto image = ImageOperand<uint8_t>(IMG_GREY8, 6, 5, Pattern(6, 5, 1), 1);
    // The statistics image is 3 by 2 while the thresholded one is 6 by 5. Only its mean and
    // deviation are used, so the sizes need not agree.
    auto other = ImageOperand<uint8_t>(IMG_GREY8, 3, 2, Pattern(3, 2, 2), 2);
    auto k = ValueOperand(PixelValue::Real(1.5), 4);
    struct Case {
        std::vector<OZO_Operand*> sources;
        int status;
    };
    // The code depends on the combination. An image in the third position alone gives
    // ST_NO_VALUE_OPERAND and a value in the second alone gives ST_NO_IMAGE_OPERAND, but both
    // mistakes together, as when the two are swapped, give ST_VALUE_OPERAND_EXPECTED.
    const Case cases[] = {
        {{k.get(), other.get(), k.get()}, ST_NO_IMAGE_OPERAND},
        {{image.get(), other.get(), image.get()}, ST_NO_VALUE_OPERAND},
        {{image.get(), k.get(), image.get()}, ST_VALUE_OPERAND_EXPECTED},
        {{image.get(), k.get(), k.get()}, ST_NO_IMAGE_OPERAND},
    };
    for (const Case& c : cases) {
        auto op = BoundOperation(214, c.sources);
        EXPECT_EQ(CreationStatus(*op), c.status);
        EXPECT_TRUE(op->destinations.empty());
    }
    auto op = BoundOperation(214, {image.get(), other.get(), k.get()});
    ASSERT_EQ(CreationStatus(*op), 0);
    EXPECT_EQ(DestinationImage(*op).Image()->TypeCode(), IMG_BINARY);
    // The size follows the first source, not the 3 wide statistics image.
    EXPECT_EQ(DestinationImage(*op).Image()->width, 6);
    auto want = MakeImage<uint8_t>(IMG_BINARY, 6, 5, std::vector<uint8_t>(30, 0));
    ASSERT_EQ(want->ThresholdByMeanStdDev(image->Image(), other->Image(), PixelValue::Real(1.5)), 0);
    ASSERT_EQ(op->Execute(), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*DestinationImage(*op).Image()), ElementsOf<uint8_t>(*want));
    op->DeleteDestinations();
}

}  // namespace
