// The viewer window: read-out, painting with overlays, line and marker, and the zoom commands.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <array>
#include <cmath>

#include "engine/image.h"
#include "platform/events/question_hook.h"
#include "tests/support/images.h"
#include "tests/viewer/view_window.h"

namespace {

using namespace OZOengine;
using namespace viewer_ids;
using ozotest::MakeImage;
using ozotest::OpenViewer;

QImage Shown(OZO_ImgView& window) { return window.viewport()->grab().toImage(); }

QRgb Rgb(QRgb c) { return c & 0xFFFFFFu; }

// The read-out after the mouse moves to the displayed point (x, y).
QString ReadOut(OZO_ImgView& window, int x, int y) {
    window.OnMouseMove(QPoint(x, y + window.StatusBarHeight()));
    return window.StatusText();
}

// Messages answered in place of a person, and the texts asked.
struct Questions {
    Questions() {
        SetQuestionHook([this](const OZO_Question& q) {
            asked.push_back(q);
            OZO_Answer a;
            a.button = answer;
            a.path = path;
            return a;
        });
    }
    ~Questions() { SetQuestionHook({}); }
    std::vector<OZO_Question> asked;
    int answer = OZO_Answer::kIdOk;
    std::string path;
};

std::unique_ptr<OZO_Image> Grey3x2() { return MakeImage<uint8_t>(2, 3, 2, {10, 20, 30, 40, 50, 60}); }

TEST(ViewerWindow, ThreeWindowLayersAndTheStatusBarOnTop) {
    auto v = OpenViewer(MakeImage<uint8_t>(4, 4, 3, std::vector<uint8_t>(36, 9)));
    ASSERT_NE(v->StatusBar(), nullptr);
    EXPECT_EQ(v->StatusBar()->property("controlId").toInt(), kStatusBar);
    // Menu bar, then the status bar, then the picture.
    EXPECT_LT(v->MenuBar()->geometry().bottom(), v->StatusBar()->geometry().top() + 1);
    EXPECT_EQ(v->viewport()->geometry().top(), v->StatusBar()->geometry().bottom() + 1);
    // An RGB image: palette menu grey, look-up menu on, "&View components" with "&All" checked.
    EXPECT_FALSE(v->Popup(kPalettePosition)->menuAction()->isEnabled());
    EXPECT_TRUE(v->Popup(kLookUpPosition)->menuAction()->isEnabled());
    ASSERT_NE(v->Popup(kExtraPosition), nullptr);
    EXPECT_EQ(v->Popup(kExtraPosition)->title(), "&View components");
    EXPECT_TRUE(v->Action(kViewAll)->isChecked());
}

TEST(ViewerWindow, ReadOutTexts) {
    {
        auto v = OpenViewer(MakeImage<uint8_t>(2, 3, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90}));
        EXPECT_EQ(ReadOut(*v, 1, 1), " x=1; y=1; " + QString::fromStdString(v->Image()->GetPixelText(1, 1)));
        EXPECT_TRUE(ReadOut(*v, 2, 0).endsWith("30")) << ReadOut(*v, 2, 0).toStdString();
        v->OnCommand(kZoomIn);
        EXPECT_EQ(ReadOut(*v, 5, 3), "x=2, y=1, i=60");
        v->OnCommand(kZoomOriginal);
        v->OnCommand(kZoomSmooth);
        ASSERT_TRUE(v->HasSmoothBuffer());
        // The display bitmap at the image point, not the doubled buffer.
        EXPECT_EQ(ReadOut(*v, 3, 1), "x=1, y=0, i=20");
        EXPECT_EQ(ReadOut(*v, 5, 3), "x=2, y=1, i=60");
    }
    {
        std::vector<uint16_t> v16 = {0, 1000, 2000, 3000, 4000, 5000};
        auto v = OpenViewer(MakeImage<uint16_t>(3, 3, 2, v16));
        const QString at1 = ReadOut(*v, 2, 1);
        EXPECT_TRUE(at1.startsWith(" x=2; y=1; ")) << at1.toStdString();
        EXPECT_TRUE(at1.contains("5000")) << at1.toStdString();
        v->OnCommand(kZoomIn);
        // The image's own pixel text at the image point.
        EXPECT_EQ(ReadOut(*v, 3, 1), "x=1, y=0, " + QString::fromStdString(v->Image()->GetPixelText(1, 0)));
        EXPECT_TRUE(ReadOut(*v, 3, 1).contains("1000"));
    }
    {
        std::vector<uint8_t> rgb(3 * 9);
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 9);
        auto v = OpenViewer(MakeImage<uint8_t>(4, 3, 3, rgb));
        v->OnCommand(kZoomIn);
        // Planes red, green, blue: pixel (1, 2) is element 7 of each.
        EXPECT_EQ(ReadOut(*v, 2, 5), "x=1, y=2, r=63, g=144, b=225");
        v->OnCommand(kZoomOriginal);
        v->OnCommand(kZoomSmooth);
        EXPECT_EQ(ReadOut(*v, 3, 5), "x=1, y=2, r=63, g=144, b=225");
    }
    {
        std::vector<double> c = {1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -2, -3, -4, -5, -6, -7, -8, -9};
        auto v = OpenViewer(MakeImage<double>(8, 3, 3, c));
        const QString own = ReadOut(*v, 2, 0);
        EXPECT_EQ(own, " x=2; y=0; " + QString::fromStdString(v->Image()->GetPixelText(2, 0)));
        v->OnCommand(kZoomIn);
        EXPECT_EQ(ReadOut(*v, 5, 1), "x=2, y=0, " + QString::fromStdString(v->Image()->GetPixelText(2, 0)));
    }
    {
        // A binary object of four pixels: the read-out appends its measures.
        std::vector<uint8_t> b(25, 0);
        for (int i : {6, 7, 11, 12}) b[size_t(i)] = 1;
        auto v = OpenViewer(MakeImage<uint8_t>(1, 5, 5, b));
        const QString over = ReadOut(*v, 1, 1);
        EXPECT_TRUE(over.startsWith(" x=1; y=1; ")) << over.toStdString();
        EXPECT_TRUE(over.contains(" Area=4; Perimeter=")) << over.toStdString();
        EXPECT_FALSE(ReadOut(*v, 4, 4).contains("Area"));
        v->OnCommand(kZoomIn);
        EXPECT_EQ(ReadOut(*v, 3, 3), "x=1, y=1, i=1");
        // No smooth doubling of binary images.
        EXPECT_FALSE(v->StateOf(kZoomSmooth).enabled);
    }
}

TEST(ViewerWindow, TheLinePenForMeans0And255) {
    auto dark = OpenViewer(MakeImage<uint8_t>(2, 3, 3, std::vector<uint8_t>(9, 0)));
    EXPECT_EQ(dark->ContrastPen().color(), QColor(255, 128, 64));
    auto light = OpenViewer(MakeImage<uint8_t>(2, 3, 3, std::vector<uint8_t>(9, 255)));
    EXPECT_EQ(light->ContrastPen().color(), QColor(0, 129, 65));
    EXPECT_EQ(light->ContrastPen().style(), Qt::DashDotDotLine);
    // The marker stands out against the pen.
    const QColor m = dark->markerColour;
    EXPECT_GE(std::abs((m.red() + m.green() + m.blue()) / 3 - (255 + 128 + 64) / 3), 100);
}

TEST(ViewerWindow, PaintsEachPixelAtOneTwoAndAHalf) {
    auto v = OpenViewer(MakeImage<uint8_t>(2, 4, 2, {0, 40, 80, 120, 160, 200, 240, 255}));
    auto grey = [&](int x, int y) { const int g = v->Image()->GetPixelValue(x, y).d1; return qRgb(g, g, g); };
    QImage shown = Shown(*v);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Rgb(shown.pixel(x, y)), Rgb(grey(x, y))) << x << "," << y;
    // Beside the picture: light grey.
    EXPECT_EQ(Rgb(shown.pixel(10, 10)), qRgb(192, 192, 192) & 0xFFFFFF);
    v->OnCommand(kZoomIn);
    shown = Shown(*v);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Rgb(shown.pixel(x, y)), Rgb(grey(x / 2, y / 2))) << x << "," << y;
    v->OnCommand(kZoomOriginal);
    v->OnCommand(kZoomOut);
    EXPECT_EQ(v->DisplayedWidth(), 2);
    EXPECT_EQ(v->DisplayedHeight(), 1);
    shown = Shown(*v);
    EXPECT_EQ(Rgb(shown.pixel(0, 0)), Rgb(grey(0, 0)));
    EXPECT_EQ(Rgb(shown.pixel(1, 0)), Rgb(grey(2, 0)));
    EXPECT_EQ(Rgb(shown.pixel(2, 0)), qRgb(192, 192, 192) & 0xFFFFFF);
}

TEST(ViewerWindow, OverlaysCombineByAndOrOrOnlyAtGammaOne) {
    std::vector<uint8_t> rgb = {0x0F, 0xF0, 0x33, 0xCC, 0x55, 0xAA};  // 2 x 1, planes r, g, b
    for (const bool useAnd : {true, false}) {
        auto v = OpenViewer(MakeImage<uint8_t>(4, 2, 1, rgb));
        auto overlay = std::make_unique<OZO_BMP>(*v->Bitmap());
        // Overlay pixel 0: (r, g, b) = (0x3C, 0x5A, 0x81); pixel 1 untouched.
        uint8_t* row = overlay->StoredRow(0);
        row[0] = 0x81, row[1] = 0x5A, row[2] = 0x3C;
        overlay->SetReady(true);
        v->levelOverlay = std::move(overlay);
        v->levelOverlayOn = true;
        v->overlayGrey = useAnd ? 200 : 50;
        QImage shown = Shown(*v);
        const QRgb p0 = useAnd ? qRgb(0x0F & 0x3C, 0x33 & 0x5A, 0x55 & 0x81) : qRgb(0x0F | 0x3C, 0x33 | 0x5A, 0x55 | 0x81);
        EXPECT_EQ(Rgb(shown.pixel(0, 0)), Rgb(p0)) << useAnd;
        EXPECT_EQ(Rgb(shown.pixel(1, 0)), Rgb(qRgb(0xF0, 0xCC, 0xAA))) << useAnd;
        // At x2 the overlay is stretched like the picture.
        v->OnCommand(kZoomIn);
        shown = Shown(*v);
        EXPECT_EQ(Rgb(shown.pixel(1, 1)), Rgb(p0));
        v->OnCommand(kZoomOriginal);
        // None at gamma 2.
        v->palettizer->SetGamma(2.0);
        shown = Shown(*v);
        EXPECT_EQ(Rgb(shown.pixel(0, 0)), Rgb(qRgb(0x0F, 0x33, 0x55)));
        // A stale overlay (not ready) is not drawn either.
        v->palettizer->SetGamma(1.0);
        v->levelOverlay->SetReady(false);
        EXPECT_EQ(Rgb(Shown(*v).pixel(0, 0)), Rgb(qRgb(0x0F, 0x33, 0x55)));
    }
}

TEST(ViewerWindow, TheLineAndTheMarker) {
    auto v = OpenViewer(MakeImage<uint8_t>(2, 40, 20, std::vector<uint8_t>(800, 0)));
    v->lineStart = QPoint(2, 5);
    v->lineEnd = QPoint(30, 5);
    v->lineDrawn = true;
    v->markerShown = true;
    v->marker = QPoint(10, 15);
    const QImage shown = Shown(*v);
    const QRgb pen = v->ContrastPen().color().rgb() & 0xFFFFFF;
    EXPECT_EQ(Rgb(shown.pixel(2, 5)), pen);
    int onLine = 0;
    for (int x = 2; x <= 30; ++x) onLine += Rgb(shown.pixel(x, 5)) == pen;
    EXPECT_GT(onLine, 10);
    EXPECT_LT(onLine, 29);  // dash-dot-dot
    for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
        EXPECT_EQ(Rgb(shown.pixel(QPoint(10, 15) + d)), Rgb(v->markerColour.rgb()));
    EXPECT_EQ(Rgb(shown.pixel(11, 16)), 0u);
    // At x2 both follow the zoom.
    v->OnCommand(kZoomIn);
    const QImage zoomed = Shown(*v);
    EXPECT_EQ(Rgb(zoomed.pixel(20, 30)), Rgb(v->markerColour.rgb()));
    // No line while an overlay is on.
    v->OnCommand(kZoomOriginal);
    v->levelOverlayOn = true;
    EXPECT_EQ(Rgb(Shown(*v).pixel(10, 15)), 0u);
}

TEST(ViewerWindow, FortyHalvingsStopAtOnePixelAndTheMouseStillWorks) {
    std::vector<uint8_t> pixels(320 * 32);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 320 / 2);
    auto v = OpenViewer(MakeImage<uint8_t>(2, 320, 32, pixels));
    for (int k = 0; k < 40; ++k) v->OnCommand(kZoomOut);
    EXPECT_EQ(v->DisplayedHeight(), 1);
    EXPECT_EQ(v->DisplayedWidth(), 10);
    EXPECT_FALSE(Shown(*v).isNull());
    // Displayed column 5 is image column 160.
    EXPECT_EQ(ReadOut(*v, 5, 0), "x=160, y=0, i=80");
    // Doubling back up is bounded too.
    for (int k = 0; k < 40; ++k) v->OnCommand(kZoomIn);
    EXPECT_LE(v->DisplayedWidth(), 1 << 20);
    EXPECT_EQ(v->DisplayedWidth(), 1 << 20);
    EXPECT_LT(std::abs(v->DisplayedWidth() - v->DisplayedHeight() * 10), 10);
}

TEST(ViewerWindow, SmoothDoublingShowsTheBufferAndOriginalFreesIt) {
    Questions questions;
    auto v = OpenViewer(MakeImage<uint8_t>(2, 3, 3, {0, 0, 255, 0, 0, 255, 0, 0, 255}));
    v->OnCommand(kZoomSmooth);
    ASSERT_TRUE(v->HasSmoothBuffer());
    EXPECT_EQ(v->DisplayedWidth(), 6);
    EXPECT_EQ(v->DisplayedBitmap()->Width(), 6);
    EXPECT_FALSE(v->StateOf(kZoomIn).enabled);
    EXPECT_FALSE(v->StateOf(kNeighbours).enabled);
    EXPECT_FALSE(v->Action(kZoomIn)->isEnabled());
    v->OnCommand(kZoomSmooth);
    EXPECT_EQ(v->DisplayedWidth(), 12);
    EXPECT_EQ(v->DisplayedHeight(), 12);
    // The painted picture is the buffer at its own size.
    const QImage shown = Shown(*v);
    const OZO_BMP& buffer = *v->DisplayedBitmap();
    for (int x = 0; x < 12; ++x) {
        const int b = buffer.StoredRow(11)[x];
        EXPECT_EQ(Rgb(shown.pixel(x, 0)), Rgb(qRgb(b, b, b))) << x;
    }
    v->OnCommand(kZoomOriginal);
    EXPECT_FALSE(v->HasSmoothBuffer());
    EXPECT_EQ(v->DisplayedWidth(), 3);
    EXPECT_TRUE(v->StateOf(kNeighbours).enabled);
    EXPECT_TRUE(questions.asked.empty());
    // Under 3 pixels wide or high the item is grey; reached all the same, the message, nothing
    // doubled. 3 x 3 is enough.
    EXPECT_TRUE(v->StateOf(kZoomSmooth).enabled);
    auto narrow = OpenViewer(MakeImage<uint8_t>(2, 2, 5, std::vector<uint8_t>(10, 1)));
    EXPECT_FALSE(narrow->StateOf(kZoomSmooth).enabled);
    EXPECT_FALSE(narrow->Action(kZoomSmooth)->isEnabled());
    narrow->OnZoomSmooth();
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].text, " Cannot zoom bitmap less than 3 pix wide!");
    EXPECT_FALSE(narrow->HasSmoothBuffer());
    auto low = OpenViewer(MakeImage<uint8_t>(2, 5, 2, std::vector<uint8_t>(10, 1)));
    EXPECT_FALSE(low->StateOf(kZoomSmooth).enabled);
    low->OnZoomSmooth();
    ASSERT_EQ(questions.asked.size(), 2u);
    EXPECT_EQ(questions.asked[1].text, " Cannot zoom bitmap less than 3 pix high!");
}

// "x2 Smooth" worked by hand on 3 x 3 pictures. A line p0 p1 p2 mirrors to p1 p0 | p0 p1 p2 | p2 p1
// p0, so its half positions are
//   q1 = 0.0295927 (p1 + p2) - 0.135766 (p0 + p2) + 0.606173 (p0 + p1)
//   q3 = 0.0295927 (p0 + p1) - 0.135766 (p0 + p2) + 0.606173 (p1 + p2)
//   q5 = 0.0295927 (2 p0)    - 0.135766 (2 p1)    + 0.606173 (2 p2)
// each clamped to 0..255 and truncated toward zero; rows first, then the columns of their bytes.
// E.g. 255 0 128: q1 = 3.788 - 52.000 + 154.574 = 106.36 -> 106, q3 = 7.546 - 52.000 + 77.590 = 33.14
// -> 33, q5 = 15.092 + 0 + 155.180 = 170.27 -> 170; 0 100 255: q1 = 36.50 -> 36 (rounding gives 37);
// 50 50 50: 49.99997 -> 49.
// 8-bit displays are doubled in their stored (bottom-up) row order, 24-bit ones (RGB, and 16-bit
// images, which show as grey triples) top-down.
TEST(ViewerWindow, SmoothDoublingTruncatesAsWorkedByHand) {
    using Plane = std::array<std::array<int, 6>, 6>;
    // Stored order: the picture's bottom row first.
    const Plane grey8 = {{{255, 106, 0, 33, 128, 170},
                          {151, 77, 21, 27, 64, 84},
                          {50, 49, 50, 49, 50, 49},
                          {4, 36, 78, 113, 138, 133},
                          {0, 36, 100, 183, 255, 255},
                          {1, 36, 107, 210, 255, 255}}};
    // Top-down.
    const Plane grey16 = {{{100, 108, 120, 131, 140, 143},
                           {72, 64, 67, 88, 114, 120},
                           {40, 48, 60, 71, 80, 83},
                           {14, 93, 145, 111, 45, 37},
                           {0, 159, 255, 171, 20, 0},
                           {0, 186, 255, 195, 10, 0}}};
    const Plane red = {{{10, 128, 200, 140, 30, 0},
                        {135, 121, 109, 103, 102, 112},
                        {220, 109, 40, 86, 180, 220},
                        {181, 90, 46, 117, 228, 255},
                        {90, 73, 90, 165, 250, 255},
                        {49, 66, 110, 184, 255, 249}}};
    const Plane green = {{{0, 0, 0, 0, 0, 0},
                          {162, 161, 162, 161, 162, 161},
                          {255, 254, 255, 254, 255, 254},
                          {162, 161, 162, 161, 162, 161},
                          {0, 0, 0, 0, 0, 0},
                          {0, 0, 0, 0, 0, 0}}};
    const Plane blue = {{{7, 33, 77, 131, 177, 194},
                         {11, 45, 97, 152, 197, 213},
                         {17, 59, 117, 174, 217, 232},
                         {22, 66, 125, 183, 225, 240},
                         {27, 69, 127, 184, 227, 242},
                         {28, 69, 126, 183, 226, 241}}};
    auto expectPlane = [](const OZO_BMP& doubled, const Plane& plane, int channel, int channels, bool topDown) {
        ASSERT_EQ(doubled.Width(), 6);
        ASSERT_EQ(doubled.Height(), 6);
        for (int r = 0; r < 6; ++r)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(doubled.StoredRow(topDown ? 5 - r : r)[x * channels + channel], plane[size_t(r)][size_t(x)])
                    << "channel " << channel << " row " << r << " column " << x;
    };
    {
        SCOPED_TRACE("8-bit");
        auto v = OpenViewer(MakeImage<uint8_t>(2, 3, 3, {0, 100, 255, 50, 50, 50, 255, 0, 128}));
        ASSERT_EQ(v->DisplayedBitmap()->StoredRow(0)[1], 0);  // the display bytes are the pixels
        v->OnCommand(kZoomSmooth);
        ASSERT_TRUE(v->HasSmoothBuffer());
        expectPlane(*v->DisplayedBitmap(), grey8, 0, 1, false);
    }
    {
        SCOPED_TRACE("16-bit");
        // 257 k shows as level k.
        const std::vector<int> levels = {100, 120, 140, 40, 60, 80, 0, 255, 20};
        std::vector<uint16_t> pixels;
        for (int k : levels) pixels.push_back(uint16_t(257 * k));
        auto v = OpenViewer(MakeImage<uint16_t>(3, 3, 3, pixels));
        // Shown as a 24-bit grey picture.
        ASSERT_EQ(v->DisplayedBitmap()->Bits(), 24);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3 * 3; ++x)
                ASSERT_EQ(v->DisplayedBitmap()->StoredRow(2 - y)[x], levels[size_t(3 * y + x / 3)]);
        v->OnCommand(kZoomSmooth);
        ASSERT_TRUE(v->HasSmoothBuffer());
        for (int c = 0; c < 3; ++c) expectPlane(*v->DisplayedBitmap(), grey16, c, 3, true);
    }
    {
        SCOPED_TRACE("RGB");
        // Red, green and blue planes.
        auto v = OpenViewer(MakeImage<uint8_t>(4, 3, 3, {10, 200, 30, 220, 40, 180, 90, 90, 250,  //
                                                         0, 0, 0, 255, 255, 255, 0, 0, 0,          //
                                                         7, 77, 177, 17, 117, 217, 27, 127, 227}));
        v->OnCommand(kZoomSmooth);
        ASSERT_TRUE(v->HasSmoothBuffer());
        // Blue, green, red in each triple.
        expectPlane(*v->DisplayedBitmap(), blue, 0, 3, true);
        expectPlane(*v->DisplayedBitmap(), green, 1, 3, true);
        expectPlane(*v->DisplayedBitmap(), red, 2, 3, true);
    }
}

TEST(ViewerWindow, ClosingTellsTheWorkbenchOnce) {
    auto v = OpenViewer(Grey3x2(), 12);
    v->levelOverlay = std::make_unique<OZO_BMP>(*v->Bitmap());
    v->levelOverlayOn = true;
    v->close();
    v->close();
    ASSERT_EQ(v.posts().size(), 1u);
    EXPECT_EQ(v.posts()[0], (ozo::ChannelRecord{ozo::UM_VIEWER_CLOSED, 12, 0}));
    EXPECT_EQ(v->levelOverlay, nullptr);
}

}  // namespace
