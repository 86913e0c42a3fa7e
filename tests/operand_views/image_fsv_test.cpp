#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/pixel_format.h"
#include "engine/image.h"
#include "operand_views/image_fsv.h"
#include "operands/image_operand.h"
#include "tests/platform/qt_application.h"

using namespace image_window;

namespace {

const OZO_Rect kFrame{60, 45, 180, 135};

// An operand of the type holding the bytes (all planes), named as the window's title shows it.
std::unique_ptr<OZO_ImgOpd> MakeOperand(int typeCode, int w, int h, const std::vector<uint8_t>& bytes) {
    auto op = std::make_unique<OZO_ImgOpd>(kFrame, w, h, typeCode, false);
    op->SetName("Opd 7");
    EXPECT_EQ(int64_t(bytes.size()), op->Image()->store->byteSize);
    uint8_t* dst = op->Image()->store->Pin();
    std::memcpy(dst, bytes.data(), bytes.size());
    op->Image()->store->Unpin();
    op->Image()->PixelsChanged();
    return op;
}

// A binary image with the listed pixels set.
std::vector<uint8_t> BinaryPixels(int w, int h, const std::vector<QPoint>& set) {
    std::vector<uint8_t> bytes(size_t(w * h), 0);
    for (const QPoint& p : set) bytes[size_t(p.y() * w + p.x())] = 1;
    return bytes;
}

// A bitmap whose picture pixel (x, y) holds level(x, y), stored bottom-up as bitmaps are.
OZO_BMP* GreyBitmap(int w, int h, const std::function<uint8_t(int, int)>& level) {
    auto* bitmap = new OZO_BMP(w, h, 8, false, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->StoredRow(h - 1 - y)[x] = level(x, y);
    return bitmap;
}

TEST(ImageWindowRulesTest, ContrastPen) {
    struct Case {
        int64_t mean, pixels;
        QColor colour;
        int width;
    };
    const Case cases[] = {
        {0, 100, QColor(255, 128, 64), 1},
        {200, 10000, QColor(55, 184, 120), 1},
        {200, 10001, QColor(55, 184, 120), 2},
        {300, 100000, QColor(211, 84, 20), 2},  // only the mean's low 8 bits count
        {128, 100001, QColor(127, 0, 192), 3},
    };
    for (const Case& c : cases) {
        const QPen pen = ContrastPen(c.mean, c.pixels);
        EXPECT_EQ(pen.color(), c.colour) << c.mean;
        EXPECT_EQ(pen.width(), c.width) << c.pixels;
        EXPECT_EQ(pen.style(), Qt::DashDotDotLine);
    }
}

TEST(ImageWindowRulesTest, ZoomedSideTruncatesWithinBounds) {
    struct Case {
        int side;
        double factor;
        int want;
    };
    const Case cases[] = {
        {5, 0.5, 2},   {5, 2.0, 10},   {7, 1.0 / 3.0, 2},
        {5, 0.1, 1},   {3, -2.0, 1},   {3, std::nan(""), 1},
        {4096, 1e9, kMaxDisplayedSide}, {100000, 100000.0, kMaxDisplayedSide}, {kMaxDisplayedSide, 1.0, kMaxDisplayedSide},
    };
    for (const Case& c : cases) EXPECT_EQ(ZoomedSide(c.side, c.factor), c.want) << c.side << " x " << c.factor;
}

TEST(ImageWindowRulesTest, BlobText) {
    EXPECT_EQ(BlobText(OZOengine::ObjectRecord{}).toStdString(),
              " Area=0; Perimeter=0; COGx=1.79769e+308; COGy=1.79769e+308");
    OZOengine::ObjectRecord r;
    r.area = 4;
    r.boundary = 4;
    r.sumX = 2 + 3 + 2 + 3;
    r.sumY = 5 + 5 + 6 + 6;
    EXPECT_EQ(BlobText(r).toStdString(), " Area=4; Perimeter=4; COGx=2.5; COGy=5.5");
}

TEST(ImageWindowRulesTest, BitmapProbeReadsBottomUpPaddedRows) {
    // 3 columns of 8 bits pad each row to 4 bytes; 2 of 24 bits to 8.
    OZO_BMP grey(3, 2, 8, false, 0);
    ASSERT_EQ(grey.Stride(), 4u);
    std::memcpy(grey.StoredRow(0), "\x0a\x0b\x0c", 3);  // the picture's bottom row
    std::memcpy(grey.StoredRow(1), "\x14\x15\x16", 3);
    EXPECT_EQ(BitmapProbeText(grey, 1, 0, false, {}).toStdString(), "x=1, y=0, i=21");
    EXPECT_EQ(BitmapProbeText(grey, 2, 1, false, {}).toStdString(), "x=2, y=1, i=12");
    // A point rounded past the bitmap reads its last column.
    EXPECT_EQ(BitmapProbeText(grey, 3, 1, false, {}).toStdString(), "x=2, y=1, i=12");

    OZO_BMP colour(2, 2, 24, false, 0);
    ASSERT_EQ(colour.Stride(), 8u);
    const uint8_t bgr[3] = {30, 20, 10};
    std::memcpy(colour.StoredRow(0) + 3, bgr, 3);
    EXPECT_EQ(BitmapProbeText(colour, 1, 1, true, {}).toStdString(), "x=1, y=1, r=10, g=20, b=30");
    EXPECT_EQ(BitmapProbeText(colour, 1, 1, false, " i=1.5").toStdString(), "x=1, y=1,  i=1.5");
}

TEST(ImageWindowRulesTest, StretchRepeatsOrDropsRowsAndColumns) {
    // Picture rows: 10 20 / 30 40.
    std::unique_ptr<OZO_BMP> small(GreyBitmap(2, 2, [](int x, int y) { return uint8_t(10 + 10 * x + 20 * y); }));
    const QImage big = StretchBitmapPart(*small, QSize(4, 4), QRect(0, 0, 4, 4));
    ASSERT_EQ(big.size(), QSize(4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(qRed(big.pixel(x, y)), 10 + 10 * (x / 2) + 20 * (y / 2)) << x << "," << y;
    // A part of the displayed picture.
    const QImage corner = StretchBitmapPart(*small, QSize(4, 4), QRect(2, 2, 5, 5));
    ASSERT_EQ(corner.size(), QSize(2, 2));
    EXPECT_EQ(qRed(corner.pixel(0, 0)), 40);

    std::unique_ptr<OZO_BMP> wide(GreyBitmap(4, 4, [](int x, int y) { return uint8_t(x + 4 * y); }));
    const QImage half = StretchBitmapPart(*wide, QSize(2, 2), QRect(0, 0, 2, 2));
    EXPECT_EQ(qRed(half.pixel(0, 0)), 0);
    EXPECT_EQ(qRed(half.pixel(1, 0)), 2);
    EXPECT_EQ(qRed(half.pixel(0, 1)), 8);
    EXPECT_EQ(qRed(half.pixel(1, 1)), 10);

    OZO_BMP colour(1, 1, 24, false, 0);
    const uint8_t bgr[3] = {30, 20, 10};
    std::memcpy(colour.StoredRow(0), bgr, 3);
    EXPECT_EQ(StretchBitmapPart(colour, QSize(3, 2), QRect(0, 0, 3, 2)).pixel(2, 1), qRgb(10, 20, 30));
}

class ImageWindowTest : public ::testing::Test {
protected:
    void SetUp() override { TestApplication(); }

    // A window over an 8 x 10 binary image with the pixels set, and a bitmap whose levels differ
    // from the image (100 + x + 10 y) so that a read-out shows where it read.
    void Open(const std::vector<QPoint>& set, int w = 8, int h = 10) {
        operand = MakeOperand(OZOengine::IMG_BINARY, w, h, BinaryPixels(w, h, set));
        window = std::make_unique<OZO_ImgFSV>(GreyBitmap(w, h, [](int x, int y) { return uint8_t(100 + x + 10 * y); }),
                                              operand.get());
        window->resize(300, 300);
        window->show();
        QApplication::processEvents();
    }
    // Where a pixel of the displayed picture lies in client coordinates while nothing is scrolled.
    QPoint Client(int x, int y) const { return QPoint(x, y + window->StatusBarHeight()); }
    std::string Text() const { return window->StatusText().toStdString(); }

    std::unique_ptr<OZO_ImgOpd> operand;
    std::unique_ptr<OZO_ImgFSV> window;
};

TEST_F(ImageWindowTest, UnzoomedBinaryPixelReadsTheImage) {
    Open({{3, 7}});
    window->OnMouseMove(Client(3, 7));
    EXPECT_EQ(Text(), " x=3; y=7;  i=1;");
    EXPECT_EQ(window->StatusBar()->currentMessage().toStdString(), Text());
    window->OnMouseMove(Client(4, 7));
    EXPECT_EQ(Text(), " x=4; y=7;  i=0;");
}

TEST_F(ImageWindowTest, ZoomedWindowReadsTheBitmap) {
    Open({});
    window->Zoom(2);
    EXPECT_EQ(window->DisplayedWidth(), 16);
    EXPECT_EQ(window->DisplayedHeight(), 20);
    EXPECT_FLOAT_EQ(window->GetZoomRatio(), 2.0f);
    window->OnMouseMove(Client(10, 19));
    EXPECT_EQ(Text(), "x=5, y=9, i=195");
    // Through the mouse event of the viewport as well.
    window->OnMouseMove(Client(0, 0));
    QMouseEvent move(QEvent::MouseMove, QPointF(11, 3), QPointF(11, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window->viewport(), &move);
    EXPECT_EQ(Text(), "x=5, y=1, i=115");
}

TEST_F(ImageWindowTest, ZoomTwoReadsBitmapPixelFiveTen) {
    operand = MakeOperand(OZOengine::IMG_GREY8, 8, 12, std::vector<uint8_t>(96, 3));
    window = std::make_unique<OZO_ImgFSV>(GreyBitmap(8, 12, [](int x, int y) { return uint8_t(x == 5 && y == 10 ? 77 : 1); }),
                                          operand.get());
    window->resize(300, 300);
    window->Zoom(2);
    window->OnMouseMove(Client(10, 20));
    EXPECT_EQ(Text(), "x=5, y=10, i=77");
}

TEST_F(ImageWindowTest, MaximisedUnzoomedWindowReadsTheBitmap) {
    operand = MakeOperand(OZOengine::IMG_BINARY, 8, 10, BinaryPixels(8, 10, {{3, 7}}));
    window = std::make_unique<OZO_ImgFSV>(GreyBitmap(8, 10, [](int, int) { return uint8_t(200); }), operand.get());
    window->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(window->isMaximized());
    window->OnMouseMove(Client(3, 7));
    EXPECT_EQ(Text(), "x=3, y=7, i=200");
}

TEST_F(ImageWindowTest, RgbAndOtherColourBitmaps) {
    // An RGB image: the bitmap's bytes; a 16-bit one shown in a colour bitmap: the image's text.
    std::vector<uint8_t> rgb(2 * 2 * 3, 9);
    operand = MakeOperand(OZOengine::IMG_RGB24, 2, 2, rgb);
    auto* colour = new OZO_BMP(2, 2, 24, false, 0);
    const uint8_t bgr[3] = {30, 20, 10};
    std::memcpy(colour->StoredRow(0) + 3, bgr, 3);
    window = std::make_unique<OZO_ImgFSV>(colour, operand.get());
    EXPECT_EQ(window->FormatBitmapProbe(QPoint(1, 1), 1.0f).toStdString(), "x=1, y=1, r=10, g=20, b=30");

    std::vector<uint16_t> levels = {1, 2, 3, 1234};
    std::vector<uint8_t> bytes(levels.size() * 2);
    std::memcpy(bytes.data(), levels.data(), bytes.size());
    auto grey16 = MakeOperand(OZOengine::IMG_GREY16, 2, 2, bytes);
    OZO_ImgFSV other(new OZO_BMP(2, 2, 24, false, 0), grey16.get());
    EXPECT_EQ(other.FormatBitmapProbe(QPoint(2, 2), 0.5f).toStdString(),
              "x=1, y=1, " + grey16->Image()->GetPixelText(1, 1));
    EXPECT_EQ(grey16->Image()->GetPixelText(1, 1), " i=1234");
}

TEST_F(ImageWindowTest, BlobReadOutShowsTheObjectUnderTheMouse) {
    // Object A: the 3 x 3 block from (1, 1), whose centre alone touches no background: area 9,
    // perimeter 8, centre (2, 2). Object B: the single pixel (6, 4): area 1, perimeter 1.
    std::vector<QPoint> set = {{6, 4}};
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x) set.push_back({x, y});
    Open(set);
    ASSERT_EQ(operand->Image()->LabelObjects(8), 2u);
    window->OnMouseMove(Client(2, 2));
    EXPECT_EQ(Text(), " x=2; y=2;  i=1; Area=9; Perimeter=8; COGx=2; COGy=2");
    window->OnMouseMove(Client(3, 1));
    EXPECT_EQ(Text(), " x=3; y=1;  i=1; Area=9; Perimeter=8; COGx=2; COGy=2");
    window->OnMouseMove(Client(6, 4));
    EXPECT_EQ(Text(), " x=6; y=4;  i=1; Area=1; Perimeter=1; COGx=6; COGy=4");
    window->OnMouseMove(Client(0, 5));
    EXPECT_EQ(Text(), " x=0; y=5;  i=0;");

    // A label without a measured object reads an empty record.
    operand->Image()->store->Pin();
    operand->Image()->store->LabelPlane()[5 * 8 + 0] = 5;
    operand->Image()->store->Unpin();
    window->OnMouseMove(Client(1, 1));
    window->OnMouseMove(Client(0, 5));
    EXPECT_EQ(Text(), " x=0; y=5;  i=0; Area=0; Perimeter=0; COGx=1.79769e+308; COGy=1.79769e+308");
}

TEST_F(ImageWindowTest, OutsideThePictureTheTextStays) {
    Open({{3, 7}});
    window->OnMouseMove(Client(3, 7));
    const std::string shown = Text();
    window->OnMouseMove(Client(100, 5));   // right of the picture
    EXPECT_EQ(Text(), shown);
    window->OnMouseMove(Client(2, 50));    // below it
    EXPECT_EQ(Text(), shown);
    window->OnMouseMove(QPoint(2, 1));     // over the status bar
    EXPECT_EQ(Text(), shown);
    EXPECT_EQ(window->StatusBar()->currentMessage().toStdString(), shown);
}

TEST_F(ImageWindowTest, ZoomTruncatesAndStaysBounded) {
    operand = MakeOperand(OZOengine::IMG_BINARY, 5, 4, std::vector<uint8_t>(20, 0));
    window = std::make_unique<OZO_ImgFSV>(GreyBitmap(5, 4, [](int, int) { return uint8_t(0); }), operand.get());
    window->resize(300, 300);
    window->Zoom(0.5);
    EXPECT_EQ(window->DisplayedWidth(), 2);
    EXPECT_EQ(window->DisplayedHeight(), 2);
    window->Zoom(1e-6);
    EXPECT_EQ(window->DisplayedWidth(), 1);
    EXPECT_EQ(window->DisplayedHeight(), 1);
    EXPECT_GT(window->GetZoomRatio(), 0.0f);
    window->Zoom(1e12);
    window->Zoom(1e12);
    EXPECT_EQ(window->DisplayedWidth(), kMaxDisplayedSide);
    EXPECT_EQ(window->DisplayedHeight(), kMaxDisplayedSide);
    EXPECT_EQ(window->TotalDevice(), QSize(kMaxDisplayedSide, kMaxDisplayedSide + window->StatusBarHeight()));
    // The far corner still reads a pixel of the bitmap; both directions scale by the height's
    // ratio, 4 / 5 of the width here.
    window->OnScroll(scroll_steps::kBottom | (scroll_steps::kBottom << 8), 0, true);
    const QSize client = window->ClientSize();
    window->OnMouseMove(QPoint(client.width() - 1, client.height() - 1));
    EXPECT_EQ(Text(), "x=3, y=3, i=0");
    EXPECT_TRUE(window->OnCommand(kZoomOriginal));
    EXPECT_TRUE(window->EraseBackground());
    EXPECT_EQ(window->DisplayedWidth(), 5);
    EXPECT_EQ(window->DisplayedHeight(), 4);
    EXPECT_FALSE(window->OnCommand(32805));
}

// The bound limits the factor once, so a long picture keeps its proportions at either end.
TEST_F(ImageWindowTest, BoundedZoomKeepsTheProportions) {
    const struct {
        int w, h;
        double factor;
        int displayedW, displayedH;
    } cases[] = {
        {1000, 2, 0.25, 500, 1},                          // the short side stops at 1
        {5, 4, 1e12, kMaxDisplayedSide, 838860},          // 4/5 of the bound, truncated
        {4, 5, 1e12, 838860, kMaxDisplayedSide},
        {6, 3, 2.0, 12, 6},                               // within the bounds: untouched
    };
    for (const auto& c : cases) {
        operand = MakeOperand(OZOengine::IMG_GREY8, c.w, c.h, std::vector<uint8_t>(size_t(c.w) * c.h, 0));
        window = std::make_unique<OZO_ImgFSV>(GreyBitmap(c.w, c.h, [](int, int) { return uint8_t(0); }),
                                              operand.get());
        window->Zoom(c.factor);
        EXPECT_EQ(window->DisplayedWidth(), c.displayedW) << c.w << "x" << c.h << " by " << c.factor;
        EXPECT_EQ(window->DisplayedHeight(), c.displayedH) << c.w << "x" << c.h << " by " << c.factor;
    }
}

TEST_F(ImageWindowTest, StatusBarAboveTheScrolledPicture) {
    Open({});
    EXPECT_EQ(window->windowTitle(), "Opd 7");
    QWidget* widget = window.get();
    EXPECT_NE(qobject_cast<CScrollWind*>(widget), nullptr);
    EXPECT_STREQ(widget->metaObject()->className(), "CScrollWind");
    const int bar = window->StatusBarHeight();
    ASSERT_GT(bar, 0);
    // At the top, as wide as the picture but never narrower than its longest read-out.
    EXPECT_EQ(window->StatusBar()->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(window->StatusBar()->height(), bar);
    EXPECT_GT(window->StatusBar()->width(), 8);
    EXPECT_EQ(window->viewport()->geometry().top(), bar);
    // A picture lower than the client scrolls exactly its own height.
    EXPECT_EQ(window->TotalDevice(), QSize(8, 10));
    EXPECT_FALSE(window->HasVerticalBar());
    // As high as the client or higher: the last rows must come out from under the bar.
    window->Zoom(40);
    EXPECT_EQ(window->TotalDevice(), QSize(320, 400 + bar));
    ASSERT_TRUE(window->HasVerticalBar());
    EXPECT_EQ(window->verticalScrollBar()->maximum(), 400 + bar - window->ClientSize().height());
    EXPECT_EQ(window->PageDevice(), window->ClientSize());
    window->resize(310, 300);
    QApplication::processEvents();
    // The displayed width, unless an object's read-out needs more.
    EXPECT_GE(window->StatusBar()->width(), 320);

    // Scrolling empties the bar but keeps the text; the read-out follows the position.
    window->OnMouseMove(Client(41, 0));
    EXPECT_EQ(Text(), "x=1, y=0, i=101");
    window->OnScroll(scroll_steps::kNoAction | (scroll_steps::kThumbTrack << 8), 80, true);
    EXPECT_TRUE(window->StatusBar()->currentMessage().isEmpty());
    window->OnMouseMove(Client(40, 0));
    EXPECT_EQ(Text(), "x=1, y=2, i=121");
}

TEST_F(ImageWindowTest, PaintsThePictureAndGreyBesideIt) {
    operand = MakeOperand(OZOengine::IMG_BINARY, 4, 3, std::vector<uint8_t>(12, 0));
    window = std::make_unique<OZO_ImgFSV>(GreyBitmap(4, 3, [](int x, int y) { return uint8_t(10 * x + 50 * y); }),
                                          operand.get());
    window->resize(200, 200);
    window->show();
    window->Zoom(2);
    QApplication::processEvents();
    const QImage shown = window->viewport()->grab().toImage();
    EXPECT_EQ(qRed(shown.pixel(0, 0)), 0);
    EXPECT_EQ(qRed(shown.pixel(7, 5)), 30 + 100);
    EXPECT_EQ(qRed(shown.pixel(3, 1)), 10);
    EXPECT_EQ(shown.pixel(8, 0), qRgb(192, 192, 192));
    EXPECT_EQ(shown.pixel(0, 6), qRgb(192, 192, 192));
    EXPECT_EQ(shown.pixel(150, 150), qRgb(192, 192, 192));
}

// Whatever the scroll position and zoom, every pixel of the client below the status bar is either the
// picture's (the bitmap pixel its displayed column and row fall in) or the light grey beside it.
TEST_F(ImageWindowTest, BesideTheScrolledOrZoomedPictureAllIsGrey) {
    const auto level = [](int x, int y) { return uint8_t((x * 37 + y * 11) % 180); };  // never the grey
    const int kFar = INT_MAX;
    struct Case {
        const char* what;
        int w, h;
        std::vector<double> zooms;
        QPoint scroll;  // thumb positions; kFar: as far as the bar goes
    };
    const Case cases[] = {
        {"narrow, scrolled down", 4, 600, {}, {0, 250}},
        {"short, scrolled right", 600, 4, {}, {250, 0}},
        {"narrow at x2, at the end", 3, 200, {2}, {0, kFar}},
        // The picture's last row and column end at the client's edges.
        {"larger both ways, at the far corner", 300, 300, {}, {kFar, kFar}},
        {"wide at x2, scrolled right", 150, 60, {2}, {kFar, 0}},
        // 2 x 2, then 4 x 4: the height's ratio (1) would put the fill's edge at column 5.
        {"halved and doubled, columns truncated", 5, 4, {0.5, 2}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) bytes.push_back(level(x, y));
        operand = MakeOperand(OZOengine::IMG_GREY8, c.w, c.h, bytes);
        window = std::make_unique<OZO_ImgFSV>(GreyBitmap(c.w, c.h, level), operand.get());
        window->resize(200, 200);
        window->show();
        QApplication::processEvents();
        for (const double z : c.zooms) window->Zoom(z);
        window->OnHScroll(scroll_steps::kThumbTrack, c.scroll.x() == kFar ? window->horizontalScrollBar()->maximum() : c.scroll.x());
        window->OnVScroll(scroll_steps::kThumbTrack, c.scroll.y() == kFar ? window->verticalScrollBar()->maximum() : c.scroll.y());
        QApplication::processEvents();
        const QPoint at = window->GetDeviceScrollPosition();
        // Each case scrolls where it asks to.
        EXPECT_EQ(at.x() > 0, c.scroll.x() != 0);
        EXPECT_EQ(at.y() > 0, c.scroll.y() != 0);
        const int dw = window->DisplayedWidth(), dh = window->DisplayedHeight();
        const QImage shown = window->viewport()->grab().toImage();
        ASSERT_FALSE(shown.isNull());
        int wrong = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                // The viewport's origin shows the picture's displayed point at the scroll position.
                const int px = x + at.x(), py = y + at.y();
                QRgb want = qRgb(192, 192, 192);
                if (px < dw && py < dh) {
                    const uint8_t l = level(int(int64_t(px) * c.w / dw), int(int64_t(py) * c.h / dh));
                    want = qRgb(l, l, l);
                }
                if ((shown.pixel(x, y) & 0xFFFFFFu) != (want & 0xFFFFFFu) && wrong++ < 3)
                    ADD_FAILURE() << "viewport pixel " << x << "," << y << " (displayed " << px << "," << py << " of "
                                  << dw << " x " << dh << "): " << std::hex << shown.pixel(x, y) << " for " << want;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ImageWindowTest, ContrastPenFollowsTheOperandsMean) {
    operand = MakeOperand(OZOengine::IMG_GREY8, 200, 100, std::vector<uint8_t>(20000, 100));
    OZO_ImgFSV w(GreyBitmap(200, 100, [](int, int) { return uint8_t(0); }), operand.get());
    EXPECT_EQ(w.ContrastPen().color(), QColor(155, 28, 220));
    EXPECT_EQ(w.ContrastPen().width(), 2);
}

TEST_F(ImageWindowTest, MenuBarExtentAndClosing) {
    Open({});
    auto* menus = new QMenuBar(window.get());
    menus->addAction("&Zoom");
    menus->addAction("Edit");
    const QFontMetrics metrics = window->fontMetrics();
    EXPECT_EQ(window->GetMenuBarExtent(), QSize(9 * metrics.averageCharWidth(), metrics.height()));
    window->viewport()->setCursor(Qt::CrossCursor);
    window->close();
    EXPECT_EQ(window->viewport()->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
