// The creations of the sized, counting, shape and FFT rows on operands: sizes worked in 64 bits,
// the padding of a spectrum, and every refusal leaving no destination.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pixel_format.h"
#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "engine/image1.h"
#include "operands/image_operand.h"
#include "operations/operation_families.h"
#include "platform/memory_status.h"

using namespace OZOengine::status_codes;

namespace {

const OZO_Rect kFrame{200, 45, 320, 135};

// The code thrown by the creation of the operation on the source, 0 when it made a destination.
int CreationStatus(int code, OZO_Operand* source, size_t* made = nullptr) {
    std::unique_ptr<OZO_Oper> op(CreateOperation(code));
    op->AddSource(source);
    op->AppendDestination(12, kFrame);
    int status = 0;
    try {
        op->CreateDestinations();
    } catch (const OZOengine::RaisedStatus& raised) {
        status = raised.Status();
    }
    // Counted before DeleteDestinations empties the list, so a refusal that left something behind
    // shows as more than 0.
    if (made) *made = op->destinations.size();
    op->DeleteDestinations();
    return status;
}

TEST(SizedOperations, ASpectrumSideIsAPowerOfTwoTenBeyondTheImage) {
    // The side is the smallest power of two that holds the image plus 10: 6 + 10 = 16 gives 16, 7
    // + 10 = 17 gives 32, and 119 + 10 = 129 gives 256. Sides of 16, 1024 and 2097152 are kept as
    // they are, while 8 still goes to 32. 2097152 is also the ceiling, so 3000000 gets a side
    // smaller than the image.
    const int64_t cases[][2] = {{1, 16},     {6, 16},     {7, 32},      {8, 32},       {16, 16},
                                {17, 32},    {22, 32},    {100, 128},   {118, 128},    {119, 256},
                                {1000, 1024}, {1024, 1024}, {2097152, 2097152}, {3000000, 2097152}};
    for (const auto& c : cases) EXPECT_EQ(FftPaddedSide(c[0]), c[1]) << c[0];
}

TEST(SizedOperations, SidesBeyondIntGetTheRowsSizeCode) {
    const int64_t big = int64_t(1) << 30;
    struct Case {
        SizeRule rule;
        int64_t w, h;
        int status;
    };
    // big is 2 to the power 30, so doubling it gives 2147483648, one beyond INT_MAX; the sides are
    // 64-bit so that this can be noticed before narrowing to int. Each row has just one bad side,
    // which shows that width and height have their own status.
    const Case cases[] = {
        {SizeRule::DOUBLING, big, 4, ST_UPSAMPLING_WIDTH_WRONG},
        {SizeRule::DOUBLING, 4, big, ST_UPSAMPLING_HEIGHT_WRONG},
        {SizeRule::EXPANSION, big + 2, 4, ST_EXPANSION_WIDTH_WRONG},
        {SizeRule::EXPANSION, 4, INT_MAX, ST_EXPANSION_HEIGHT_WRONG},
    };
    for (const Case& c : cases) {
        int status = 0;
        try {
            (void)SizedSides(c.rule, c.w, c.h);
        } catch (const OZOengine::RaisedStatus& raised) {
            status = raised.Status();
        }
        EXPECT_EQ(status, c.status);
    }
    EXPECT_EQ(SizedSides(SizeRule::DOUBLING, big - 1, 3), std::make_pair(int(2 * big - 2), 6));
    // Expansion is not plain doubling: 10 gives 20 but 7 gives 13. Contraction takes these back to
    // 10 and 7, so it rounds an odd side up, whereas halving rounds down, 7 to 3 and 5 to 2.
    EXPECT_EQ(SizedSides(SizeRule::EXPANSION, 10, 7), std::make_pair(20, 13));
    EXPECT_EQ(SizedSides(SizeRule::CONTRACTION, 20, 13), std::make_pair(10, 7));
    EXPECT_EQ(SizedSides(SizeRule::HALVING, 7, 5), std::make_pair(3, 2));
    EXPECT_EQ(SizedSides(SizeRule::QUARTER_TURN, 640, 480), std::make_pair(480, 640));
}

TEST(SizedOperations, ShapeSizesComeFromTheModulusAndRefuseZeroOneAndBeyondInt) {
    struct Case {
        OZOengine::PixelValue value;
        int code, status, w, h;
    };
    using OZOengine::PixelValue;
    // The modulus is truncated to whole pixels: 0.5 becomes 0 and -1.9 becomes 1, each with its
    // own refusal, and NaN is refused like 0. 3e9 does not fit an int. 3 + 4i has modulus 5. The
    // size then fills both sides for 164, the height for 169 and the width for 170, with 1 for the
    // other side.
    const Case cases[] = {
        {PixelValue::Real(0.5), 164, ST_KERNEL_REFUSED_3014, 0, 0},
        {PixelValue::Real(0), 169, ST_KERNEL_REFUSED_3014, 0, 0},
        {PixelValue::Real(1), 164, ST_KERNEL_REFUSED_3005, 0, 0},
        {PixelValue::Real(-1.9), 170, ST_KERNEL_REFUSED_3005, 0, 0},
        {PixelValue::Real(3e9), 164, ST_KERNEL_SIZE_TOO_LARGE, 0, 0},
        {PixelValue::Real(std::numeric_limits<double>::quiet_NaN()), 164, ST_KERNEL_REFUSED_3014, 0, 0},
        {PixelValue::Real(5.5), 164, 0, 5, 5},
        {PixelValue::Real(-7), 169, 0, 1, 7},
        {PixelValue::Complex(3, 4), 170, 0, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        OZO_ValDoc value(3, c.value, kFrame);
        std::unique_ptr<OZO_Oper> op(CreateOperation(c.code));
        op->AddSource(&value);
        op->AppendDestination(12, kFrame);
        int status = 0;
        try {
            op->CreateDestinations();
        } catch (const OZOengine::RaisedStatus& raised) {
            status = raised.Status();
        }
        EXPECT_EQ(status, c.status);
        if (status == 0) {
            auto* made = dynamic_cast<OZO_ImgOpd*>(op->destinations.at(0));
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->Image()->width, c.w);
            EXPECT_EQ(made->Image()->height, c.h);
            EXPECT_EQ(made->Image()->TypeCode(), OZOengine::IMG_BINARY);
            // 5.5 makes a 5 x 5 image that the disc of diameter 5.5 does not fit.
            if (c.code == 164) {
                EXPECT_EQ(op->Execute(), ST_SET_WIDTH_FAILED);
            }
        } else {
            EXPECT_TRUE(op->destinations.empty());
        }
        op->DeleteDestinations();
    }
}

TEST(SizedOperations, RefusedCreationsAppendNothing) {
    OZO_ValDoc value(3, OZOengine::PixelValue::Real(4), kFrame);
    OZO_ImgDoc grey(kFrame, 6, 4, OZOengine::IMG_GREY8, true);
    OZO_ImgDoc real(kFrame, 6, 4, OZOengine::IMG_FLOAT, true);
    OZO_ImgDoc spectrum(kFrame, 32, 16, OZOengine::IMG_SPECTRUM, true);
    // One more than the 32 columns the spectrum has, so the creation is refused with the width
    // status.
    spectrum.Image()->originalWidth = 33;
    // A recorded size of 0 never reaches the image constructor.
    OZO_ImgDoc noWidth(kFrame, 32, 16, OZOengine::IMG_SPECTRUM, true), noHeight(kFrame, 32, 16, OZOengine::IMG_SPECTRUM, true);
    noWidth.Image()->originalWidth = 0;
    noHeight.Image()->originalHeight = 0;
    struct Case {
        int code;
        OZO_Operand* source;
        int status;
    };
    // The rows cover three kinds of refusal: a value where an image is needed, or for 164 the
    // reverse; an image of the wrong pixel type, where 187 has a status of its own; and a spectrum
    // whose recorded size does not match.
    const Case cases[] = {
        {30, &value, ST_NO_IMAGE_OPERAND},  {54, &value, ST_NO_IMAGE_OPERAND},
        {136, &value, ST_NO_IMAGE_OPERAND}, {193, &value, ST_NO_IMAGE_OPERAND},
        {194, &value, ST_NO_IMAGE_OPERAND}, {132, &value, ST_NO_IMAGE_OPERAND},
        {30, &grey, ST_BINARY_ONLY},        {186, &grey, ST_BINARY_ONLY},
        {219, &grey, ST_BINARY_ONLY},       {187, &grey, ST_BINARY_SOURCE_ONLY},
        {57, &real, ST_NOT_FOR_TYPE},       {164, &grey, ST_VALUE_OPERAND_EXPECTED},
        {194, &spectrum, ST_FFT_WIDTH_DIFFERS}, {194, &noWidth, ST_FFT_WIDTH_DIFFERS},
        {194, &noHeight, ST_FFT_HEIGHT_DIFFERS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        size_t made = 99;
        EXPECT_EQ(CreationStatus(c.code, c.source, &made), c.status);
        EXPECT_EQ(made, 0u);
    }
}

TEST(SizedOperations, AnImageWithoutObjectsGivesAnEightBitLabelImageOfZeros) {
    OZO_ImgDoc empty(kFrame, 9, 5, OZOengine::IMG_BINARY, true);
    // One byte per pixel, 9 x 5 = 45. The pointer from Pin is used only up to Unpin, and
    // PixelsChanged follows to tell the image of the direct write.
    std::memset(empty.Image()->store->Pin(), 0, 45);
    empty.Image()->store->Unpin();
    empty.Image()->PixelsChanged();
    empty.SetName("e");
    for (int code : {30, 186, 175, 187}) {
        SCOPED_TRACE(code);
        std::unique_ptr<OZO_Oper> op(CreateOperation(code));
        op->AddSource(&empty);
        op->AppendDestination(12, kFrame);
        ASSERT_NO_THROW(op->CreateDestinations());
        auto* made = dynamic_cast<OZO_ImgOpd*>(op->destinations.at(0));
        // With no objects to number, the creation already settles on eight bits; Execute then has
        // to succeed and leave 0 everywhere instead of reporting an error.
        EXPECT_EQ(made->Image()->TypeCode(), OZOengine::IMG_GREY8);
        EXPECT_EQ(op->Execute(), 0);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x) EXPECT_EQ(made->Image()->GetPixelValue(x, y).ToDouble(), 0.0);
        op->DeleteDestinations();
    }
}

// A labelling that cannot have its label plane (a memory limit below its 4 MB) reports low memory,
// not too many objects.
TEST(SizedOperations, ALabellingShortOfMemoryReportsLowMemory) {
    OZO_ImgDoc dots(kFrame, 1024, 1024, OZOengine::IMG_BINARY, true);
    uint8_t* pixels = dots.Image()->store->Pin();
    // Setting every seventh byte gives 149797 dots. A row is 1024 = 7 * 146 + 2 long, so the dots
    // move two columns from one row to the next and no two touch, even diagonally; each is an
    // object of its own.
    for (int i = 0; i < 1024 * 1024; ++i) pixels[i] = uint8_t(i % 7 == 0);
    dots.Image()->store->Unpin();
    dots.Image()->PixelsChanged();
    // 2 MB free is less than a label plane of 1024 x 1024 x 4 bytes. The checks up to the reset
    // below are EXPECT ones, as a failed ASSERT would return with the limit still in force.
    ozo::OverrideMemoryStatus([](ozo::MemoryStatus& s) {
        s.totalPhysical = uint64_t(64) << 20;
        s.availablePhysical = uint64_t(2) << 20;
        return true;
    });
    for (int code : {30, 186, 175, 187}) {
        SCOPED_TRACE(code);
        size_t made = 99;
        EXPECT_EQ(CreationStatus(code, &dots, &made), ST_NO_MEMORY_32BIT);
        EXPECT_EQ(made, 0u);
    }
    // An empty function lifts the limit. The same image must now succeed, which shows that memory
    // alone caused the refusals.
    ozo::OverrideMemoryStatus({});
    size_t made = 0;
    EXPECT_EQ(CreationStatus(30, &dots, &made), 0);
    EXPECT_EQ(made, 1u);
}

// An 8-bit image whose crop finder answers what the test says.
class CropStub : public OZOengine::OZO_Image1 {
public:
    CropStub(int status, uint32_t firstRow, uint32_t lastRow, uint32_t firstColumn, uint32_t lastColumn)
        : OZO_Image1(10, 8), status_(status), bounds_{firstRow, lastRow, firstColumn, lastColumn} {}
    // The bounds are handed out even with an error status, and they need not lie inside the 10 x 8
    // image, so it is the caller's own checks that get tested.
    int FindCropRectangle(uint32_t* firstRow, uint32_t* lastRow, uint32_t* firstColumn, uint32_t* lastColumn) override {
        *firstRow = bounds_[0];
        *lastRow = bounds_[1];
        *firstColumn = bounds_[2];
        *lastColumn = bounds_[3];
        return status_;
    }

private:
    int status_;
    uint32_t bounds_[4];
};

class StubOperand : public OZO_ImgDoc {
public:
    explicit StubOperand(std::shared_ptr<OZOengine::OZO_Image> image) : OZO_ImgDoc(kFrame) { image_ = std::move(image); }
};

TEST(SizedOperations, TheCropPassesOnTheFindersAndTheCopysStatusAndRefusesEmptyOrInvertedBounds) {
    struct Case {
        int finder;
        uint32_t bounds[4];  // first row, last row, first column, last column
        int status;
        int w, h;
    };
    // The last row and column are not part of the crop: rows 2 to 6 and columns 1 to 9 make 9 - 1
    // = 8 wide and 6 - 2 = 4 high, so equal bounds mean an empty crop. A height of 0xffffffff does
    // not fit an int. Columns 4 to 30 are 26 wide in an image of 10, and rows 3 to 12 are 9 high
    // in one of 8.
    const Case cases[] = {
        {0, {2, 6, 1, 9}, 0, 8, 4},
        {ST_NO_MEMORY, {2, 6, 1, 9}, ST_NO_MEMORY, 0, 0},
        {0, {6, 2, 1, 9}, ST_CROP_SIZE_WRONG, 0, 0},
        {0, {2, 6, 9, 1}, ST_CROP_SIZE_WRONG, 0, 0},
        {0, {2, 2, 1, 9}, ST_CROP_SIZE_WRONG, 0, 0},
        {0, {0, 0xffffffffu, 0, 5}, ST_CROP_SIZE_WRONG, 0, 0},
        {0, {2, 6, 4, 30}, ST_SUBIMAGE_TOO_WIDE, 0, 0},
        {0, {3, 12, 1, 9}, ST_SUBIMAGE_TOO_HIGH, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        StubOperand source(std::make_shared<CropStub>(c.finder, c.bounds[0], c.bounds[1], c.bounds[2], c.bounds[3]));
        std::unique_ptr<OZO_Oper> op(CreateOperation(132));
        op->AddSource(&source);
        op->AppendDestination(12, kFrame);
        int status = 0;
        try {
            op->CreateDestinations();
        } catch (const OZOengine::RaisedStatus& raised) {
            status = raised.Status();
        }
        EXPECT_EQ(status, c.status);
        if (status == 0) {
            ASSERT_EQ(op->destinations.size(), 1u);
            const auto& made = *static_cast<OZO_ImgOpd*>(op->destinations[0])->Image();
            EXPECT_EQ(made.width, c.w);
            EXPECT_EQ(made.height, c.h);
        } else {
            EXPECT_TRUE(op->destinations.empty());
        }
        op->DeleteDestinations();
    }
}

}  // namespace
