// Histogram images of colour pairs and the sub-image selection: their destinations, refusals and
// the preparation that asks for the rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "operations/selection_operation.h"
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
    EXPECT_EQ(op->destinations[0]->Name(), "rgbc12");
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
        EXPECT_EQ(made.SubImageFlag(), 1);
        EXPECT_EQ(made.Name(), "plates12");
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

// A recorded rectangle that does not fit the image (a project made on a larger one) opens clipped,
// or as the whole image when no pixel of it is inside; one that fits opens as it is. Whatever opens,
// the region dialog's ranges take it and the copy of exactly that rectangle is made from it.
TEST(SubImage, ARecordedRectangleOpensFittedToTheImage) {
    constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    struct Case {
        OZO_Rect recorded;
        int w, h;
        OZO_Rect opened;
    };
    const Case cases[] = {
        {{5, 10, 25, 40}, 1, 1, {0, 0, 1, 1}},
        {{5, 10, 25, 40}, 3, 5, {0, 0, 3, 5}},
        {{5, 10, 25, 40}, 5, 3, {0, 0, 5, 3}},
        {{5, 10, 25, 40}, 20, 30, {5, 10, 20, 30}},
        {{5, 10, 25, 40}, 25, 40, {5, 10, 25, 40}},
        {{25, 40, 5, 10}, 20, 30, {5, 10, 20, 30}},   // inverted: normalised, then clipped
        {{-5, -5, 20, 20}, 40, 30, {0, 0, 20, 20}},
        {{12, 7, 12, 7}, 40, 30, {12, 7, 12, 7}},      // fits: kept, the copy makes it one pixel
        {{40, 0, 40, 10}, 40, 30, {0, 0, 40, 30}},     // on the right edge: no pixel inside
        {{-20, 0, -1, 10}, 40, 30, {0, 0, 40, 30}},
        {{0, 35, 10, 50}, 40, 30, {0, 0, 40, 30}},     // beside the image in y only
        {{0, 0, 0, 0}, 40, 30, {0, 0, 40, 30}},
        {{kMin, kMin, kMax, kMax}, 40, 30, {0, 0, 40, 30}},
        {{kMax, kMax, kMin, kMin}, 7, 3, {0, 0, 7, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.recorded.left << "," << c.recorded.top << " on " << c.w << "x" << c.h);
        EXPECT_EQ(SelectionInImage(c.recorded, c.w, c.h), c.opened);
        const OZO_Rect& o = c.opened;
        // The dialog's ranges: top 0..height, right left..width, left 0..width, bottom top..height.
        EXPECT_TRUE(o.top >= 0 && o.top <= c.h && o.left >= 0 && o.left <= o.right && o.right <= c.w &&
                    o.bottom >= o.top && o.bottom <= c.h);

        std::vector<uint8_t> pixels(size_t(c.w) * size_t(c.h));
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + 1);
        auto source = ImageOperand<uint8_t>(IMG_GREY8, c.w, c.h, pixels, 1, "plate");
        OZO_Rect seen;
        SetRegionSelectionOpener([&](OZO_ImgDoc&, OZO_Rect* r, QObject*) {
            seen = *r;
            return 0;
        });
        auto op = BoundOperation(47, {source.get()});
        auto* select = static_cast<OZO_iselctOp*>(op.get());
        select->selection = c.recorded;
        op->PrepareInteractive(nullptr);
        SetRegionSelectionOpener({});
        EXPECT_EQ(seen, c.opened);
        ASSERT_EQ(CreationStatus(*op), 0);
        const OZOengine::OZO_Image& made = *DestinationImage(*op).Image();
        const int64_t left = o.left, top = o.top;
        ASSERT_EQ(made.width, std::max(1, o.Width()));
        ASSERT_EQ(made.height, std::max(1, o.Height()));
        const std::vector<uint8_t> got = ElementsOf<uint8_t>(made);
        for (int64_t y = 0; y < made.height; ++y)
            for (int64_t x = 0; x < made.width; ++x)
                ASSERT_EQ(got[size_t(y * made.width + x)], pixels[size_t((top + y) * c.w + left + x)]) << x << "," << y;
        op->DeleteDestinations();
    }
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
