// Histogram images of colour pairs and the sub-image selection: their destinations, refusals and
// the preparation that asks for the rectangle.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "tests/operations/operand_fixtures.h"

using namespace OZOengine::status_codes;
using namespace ozotest;
using OZOengine::IMG_GREY16;
using OZOengine::IMG_GREY8;
using OZOengine::IMG_RGB24;
using OZOengine::IMG_UINT32;

namespace {

// An RGB image whose pixels all have red r and green g, except `others` pixels with red r + 1.
std::unique_ptr<OZO_ImgDoc> Colour(int w, int h, uint8_t r, uint8_t g, int others = 0) {
    const size_t n = size_t(w) * h;
    std::vector<uint8_t> planes(3 * n, 9);
    for (size_t i = 0; i < n; ++i) {
        planes[i] = uint8_t(i < size_t(others) ? r + 1 : r);
        planes[n + i] = g;
    }
    return ImageOperand<uint8_t>(IMG_RGB24, w, h, planes, 1, "rgb");
}

TEST(HistogramImage, OneColourGivesOneCellOfItsCountInTheNarrowestType) {
    auto source = Colour(100, 100, 40, 200);
    auto op = BoundOperation(105, {source.get()});
    ASSERT_EQ(CreationStatus(*op), 0);
    ASSERT_EQ(op->destinations.size(), 1u);
    const OZOengine::OZO_Image& made = *DestinationImage(*op).Image();
    EXPECT_EQ(made.TypeCode(), IMG_GREY16);
    EXPECT_EQ(made.width, 256);
    EXPECT_EQ(made.height, 256);
    const std::vector<uint16_t> cells = ElementsOf<uint16_t>(made);
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i == size_t(200) * 256 + 40) EXPECT_EQ(cells[i], 10000);
        else if (cells[i] != 0) ADD_FAILURE() << "cell " << i << " holds " << cells[i];
    }
    ASSERT_EQ(op->Execute(), 0);
    EXPECT_EQ(op->destinations[0]->name, "rgbc12");
    op->DeleteDestinations();
}

TEST(HistogramImage, TheLargestCountChoosesTheType) {
    struct Case {
        int w, h, type;
    };
    // 255 pixels, 256, and 65536 of one colour.
    const Case cases[] = {{255, 1, IMG_GREY8}, {256, 1, IMG_GREY16}, {256, 256, IMG_UINT32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w * c.h);
        auto source = Colour(c.w, c.h, 7, 9);
        auto op = BoundOperation(107, {source.get()});
        ASSERT_EQ(CreationStatus(*op), 0);
        EXPECT_EQ(DestinationImage(*op).Image()->TypeCode(), c.type);
        op->DeleteDestinations();
    }
}

// Refusals: code, and no destination.
TEST(HistogramImage, RefusesNonImagesAndImagesThatAreNotColour) {
    auto grey = ImageOperand<uint8_t>(IMG_GREY8, 4, 4, std::vector<uint8_t>(16, 3));
    auto value = ValueOperand(OZOengine::PixelValue::Real(1));
    for (int code = 105; code <= 110; ++code) {
        SCOPED_TRACE(code);
        auto a = BoundOperation(code, {grey.get()});
        EXPECT_EQ(CreationStatus(*a), ST_RGB_ONLY);
        EXPECT_TRUE(a->destinations.empty());
        auto b = BoundOperation(code, {value.get()});
        EXPECT_EQ(CreationStatus(*b), ST_NO_IMAGE_OPERAND);
        EXPECT_TRUE(b->destinations.empty());
    }
}

// A 40 x 30 8-bit source whose pixel (x, y) holds x + 3 y.
std::unique_ptr<OZO_ImgDoc> Plate() {
    std::vector<uint8_t> p(40 * 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) p[size_t(y) * 40 + size_t(x)] = uint8_t(x + 3 * y);
    return ImageOperand<uint8_t>(IMG_GREY8, 40, 30, p, 1, "plate");
}

TEST(SubImage, CopiesThePartOfTheRectangleInsideTheImage) {
    auto source = Plate();
    struct Case {
        OZO_Rect asked, copied;
        int status;
    };
    const Case cases[] = {
        {{10, 5, 25, 12}, {10, 5, 25, 12}, 0},
        {{-5, -5, 20, 20}, {0, 0, 20, 20}, 0},
        {{30, 20, 90, 70}, {30, 20, 40, 30}, 0},
        {{12, 7, 12, 7}, {12, 7, 13, 8}, 0},  // zero width and height: one pixel
        {{40, 0, 50, 10}, {}, ST_SUBIMAGE_TOO_WIDE},
        {{-20, 0, -1, 10}, {}, ST_SUBIMAGE_TOO_WIDE},
        {{0, 35, 10, 50}, {}, ST_SUBIMAGE_TOO_HIGH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.left);
        auto op = BoundOperation(47, {source.get()});
        auto* select = static_cast<OZO_iselctOp*>(op.get());
        select->selection = c.asked;
        ASSERT_EQ(CreationStatus(*op), c.status);
        if (c.status) {
            EXPECT_TRUE(op->destinations.empty());
            continue;
        }
        EXPECT_EQ(select->selection, c.copied);
        const OZO_ImgOpd& made = DestinationImage(*op);
        EXPECT_EQ(made.subImageFlag, 1);
        EXPECT_EQ(made.name, "plates12");
        ASSERT_EQ(made.Image()->width, c.copied.Width());
        ASSERT_EQ(made.Image()->height, c.copied.Height());
        const std::vector<uint8_t> got = ElementsOf<uint8_t>(*made.Image());
        for (int y = 0; y < c.copied.Height(); ++y)
            for (int x = 0; x < c.copied.Width(); ++x)
                ASSERT_EQ(got[size_t(y * c.copied.Width() + x)], uint8_t(c.copied.left + x + 3 * (c.copied.top + y)));
        // Execute writes the record with the rectangle copied, in the order top, left, bottom, right.
        ASSERT_EQ(op->Execute(), 0);
        const TextLines& r = op->recordLines;
        ASSERT_GE(r.size(), 4u);
        EXPECT_EQ(TextLines(r.end() - 4, r.end()),
                  (TextLines{"<OpdTopSelect>" + std::to_string(c.copied.top) + "</OpdTopSelect>",
                             "<OpdLeftSelect>" + std::to_string(c.copied.left) + "</OpdLeftSelect>",
                             "<OpdBotSelect>" + std::to_string(c.copied.bottom) + "</OpdBotSelect>",
                             "<OpdRghtSelect>" + std::to_string(c.copied.right) + "</OpdRghtSelect>"}));
        op->DeleteDestinations();
    }
    auto value = ValueOperand(OZOengine::PixelValue::Real(1));
    auto op = BoundOperation(47, {value.get()});
    EXPECT_EQ(CreationStatus(*op), ST_NO_IMAGE_OPERAND);
    EXPECT_EQ(StatusOf([&] { op->PrepareInteractive(nullptr); }), ST_NO_IMAGE_OPERAND);
}

// The opener stands in for the window: it sees the whole image for an all-zero rectangle and the
// owner to tell, and its refusal is the preparation's.
TEST(SubImage, PreparingOpensTheWindowOnTheRectangle) {
    auto source = Plate();
    OZO_Rect seen;
    QObject owner;
    QObject* told = nullptr;
    int answer = 0;
    SetRegionSelectionOpener([&](OZO_ImgDoc& doc, OZO_Rect* r, QObject* o) {
        EXPECT_EQ(&doc, source.get());
        seen = *r;
        told = o;
        *r = {1, 2, 3, 4};
        return answer;
    });
    auto op = BoundOperation(47, {source.get()});
    auto* select = static_cast<OZO_iselctOp*>(op.get());
    op->PrepareInteractive(&owner);
    EXPECT_EQ(seen, (OZO_Rect{0, 0, 40, 30}));
    EXPECT_EQ(told, &owner);
    EXPECT_EQ(select->selection, (OZO_Rect{1, 2, 3, 4}));
    answer = ST_NOT_FOR_TYPE;
    EXPECT_EQ(StatusOf([&] { op->PrepareInteractive(nullptr); }), ST_NOT_FOR_TYPE);
    SetRegionSelectionOpener({});
}

}  // namespace
