// The viewer's neighbourhood view and image information dialogs, and the viewer closing its
// analysis windows.
#include <gtest/gtest.h>

#include <limits>

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "engine/image.h"
#include "operand_views/neighbourhood_dialog.h"
#include "tests/support/images.h"
#include "tests/viewer/view_window.h"
#include "viewer/histogram_window.h"
#include "viewer/bitmap_file.h"
#include "viewer/info_dialogs.h"
#include "viewer/line_profile.h"

namespace {

using namespace OZOengine;
using namespace viewer_ids;
using ozotest::MakeImage;
using ozotest::OpenViewer;

TEST(PixelDigits, TheNumbersOfAProbeText) {
    struct Case {
        const char* text;
        const char* digits;
    };
    const Case cases[] = {
        {" i=123", "123"},         {" i=-7", "-7"},           {" i=1.5e+10", "1.5e+10"},
        {" i=4000000000", "4000000000"},                      {" Re=1.5, Im=2", "1.5,2"},
        {" Re=-0.25, Im=-1e-05", "-0.25,-1e-05"},            {" r=10; g=20; b=30", "10;20;30"},
        {" r=0; g=255; b=7", "0;255;7"},                      {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DigitsOfPixelText(c.text), QString::fromLatin1(c.digits)) << c.text;
}

// NaN and the infinities in the neighbourhood view read as the read-out has them, complex parts too;
// only cells outside the image are empty.
TEST(PixelDigits, NaNAndInfinitiesAsTheReadOutShowsThem) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    for (const bool complex : {false, true}) {
        SCOPED_TRACE(complex ? "complex" : "float");
        auto v = complex ? OpenViewer(MakeImage<double>(8, 4, 1, {nan, inf, -inf, 1.5, inf, nan, 2, -inf}))
                         : OpenViewer(MakeImage<float>(6, 4, 1, {float(nan), float(inf), float(-inf), 1.5f}));
        for (int x = 0; x < 4; ++x) {
            const std::string text = v.image().GetPixelText(x, 0);
            QString shown = QString::fromStdString(text.substr(text.find('=') + 1));
            if (complex) shown.replace(", Im=", ",");
            EXPECT_EQ(v->PixelValueDigits(x, 0), shown) << text;
            EXPECT_FALSE(v->PixelValueDigits(x, 0).isEmpty());
        }
        EXPECT_TRUE(v->PixelValueDigits(4, 0).isEmpty());
    }
}

// The viewport point that shows the image point at zoom 1.
QPoint ViewportPointOf(OZO_ImgView& v, QPoint image) {
    return image + QPoint(0, v.StatusBarHeight()) - v.ViewportToClient(QPoint(0, 0));
}

void MoveTo(OZO_ImgView& v, QPoint image) {
    const QPoint at = ViewportPointOf(v, image);
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(v.viewport()->mapToGlobal(at)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v.viewport(), &event);
}

// Grey x + 10 y on a 10 x 10 image.
std::unique_ptr<OZO_Image> Grid8() {
    std::vector<uint8_t> pixels(100);
    for (int i = 0; i < 100; ++i) pixels[size_t(i)] = uint8_t(i % 10 + 10 * (i / 10));
    return MakeImage<uint8_t>(2, 10, 10, pixels);
}

TEST(NeighbourhoodView, ValuesHeadersAndPictureFollowTheMouse) {
    auto v = OpenViewer(Grid8());
    v->OnCommand(kNeighbours);
    OZO_NeighbDlg* dialog = v->NeighbourhoodDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(v->ViewCursor(), info_ids::kNeighbourCursor);
    EXPECT_EQ(v->viewport()->cursor().shape(), Qt::CrossCursor);
    EXPECT_TRUE(dialog->findChild<QPushButton*>(QString::number(info_ids::kHiddenCancel))->isHidden());
    EXPECT_TRUE(dialog->findChild<QLabel*>(QString::number(info_ids::kHiddenHint))->isHidden());
    const QImage display = BitmapToImage(*v->Bitmap());
    const uint8_t* table = v->Bitmap()->ColourTable();
    const QRgb grey = qRgb(table[127 * 4 + 2], table[127 * 4 + 1], table[127 * 4]);
    for (const QPoint centre : {QPoint(0, 0), QPoint(5, 5), QPoint(9, 8)}) {
        SCOPED_TRACE(std::to_string(centre.x()) + "," + std::to_string(centre.y()));
        MoveTo(*v, centre);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(dialog->ColumnHeader(i)->text(), QString::number(centre.x() - 2 + i));
            EXPECT_EQ(dialog->RowHeader(i)->text(), QString::number(centre.y() - 2 + i));
        }
        const QImage picture = dialog->Picture()->Picture();
        for (int i = 0; i < 25; ++i) {
            const int x = centre.x() - 2 + i % 5, y = centre.y() - 2 + i / 5;
            const bool inside = x >= 0 && y >= 0 && x < 10 && y < 10;
            EXPECT_EQ(dialog->Cell(i)->text(), inside ? QString::number(x + 10 * y) : QString()) << i;
            EXPECT_EQ(dialog->Cell(i)->objectName().toInt(), info_ids::kValueEdits[i]);
            EXPECT_EQ(picture.pixel(i % 5, i / 5) & 0xFFFFFF, (inside ? display.pixel(x, y) : grey) & 0xFFFFFF) << i;
        }
    }
}

TEST(NeighbourhoodView, RgbAndComplexCentres) {
    struct Case {
        std::unique_ptr<OZO_Image> image;
        const char* centre;
    };
    Case cases[] = {
        {MakeImage<uint8_t>(4, 1, 1, {10, 20, 30}), "10;20;30"},
        {MakeImage<double>(8, 1, 1, {1.5, 2}), "1.5,2"},
        {MakeImage<float>(6, 1, 1, {1.5e10f}), "1.5e+10"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.centre);
        auto v = OpenViewer(std::move(c.image));
        v->OnCommand(kNeighbours);
        ASSERT_NE(v->NeighbourhoodDialog(), nullptr);
        MoveTo(*v, QPoint(0, 0));
        EXPECT_EQ(v->NeighbourhoodDialog()->Cell(12)->text(), QString::fromLatin1(c.centre));
        EXPECT_EQ(v->NeighbourhoodDialog()->Cell(13)->text(), QString());
    }
}

TEST(NeighbourhoodView, CloseAndEscBothPutTheArrowBack) {
    for (const bool esc : {false, true}) {
        SCOPED_TRACE(esc ? "Esc" : "Close");
        auto v = OpenViewer(Grid8());
        v->OnCommand(kNeighbours);
        QPointer<OZO_NeighbDlg> dialog = v->NeighbourhoodDialog();
        ASSERT_NE(dialog, nullptr);
        MoveTo(*v, QPoint(4, 4));
        if (esc) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(dialog, &key);
        } else {
            dialog->findChild<QPushButton*>(QString::number(info_ids::kClose))->click();
        }
        EXPECT_EQ(v->ViewCursor(), 0);
        EXPECT_EQ(v->viewport()->cursor().shape(), Qt::ArrowCursor);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(dialog->IsWindow());
        // The gone window no longer follows the mouse.
        MoveTo(*v, QPoint(6, 6));
        EXPECT_EQ(dialog->Cell(12)->text(), QStringLiteral("44"));
        // The command again makes a new dialog in place of the old one.
        v->OnCommand(kNeighbours);
        EXPECT_TRUE(dialog.isNull());
        EXPECT_EQ(v->ViewCursor(), info_ids::kNeighbourCursor);
    }
}

TEST(NeighbourhoodView, OnlyAtZoomOneAndClosedWhenAComponentIsShown) {
    std::vector<uint8_t> planes(300);
    for (size_t i = 0; i < planes.size(); ++i) planes[i] = uint8_t(i);
    auto v = OpenViewer(MakeImage<uint8_t>(4, 10, 10, planes));
    v->OnCommand(kZoomIn);
    v->OnCommand(kNeighbours);
    EXPECT_EQ(v->NeighbourhoodDialog(), nullptr);
    v->OnCommand(kZoomOriginal);
    v->OnCommand(kNeighbours);
    QPointer<OZO_NeighbDlg> dialog = v->NeighbourhoodDialog();
    ASSERT_NE(dialog, nullptr);
    MoveTo(*v, QPoint(3, 2));
    EXPECT_EQ(dialog->Cell(12)->text(), QStringLiteral("23;123;223"));
    v->OnCommand(kViewGreen);
    ASSERT_TRUE(v->ComponentShown());
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(v->ViewCursor(), 0);
    // Opened on the component, it shows the component's values.
    v->OnCommand(kNeighbours);
    ASSERT_NE(v->NeighbourhoodDialog(), nullptr);
    MoveTo(*v, QPoint(3, 2));
    EXPECT_EQ(v->NeighbourhoodDialog()->Cell(12)->text(), QStringLiteral("123"));
}

TEST(ImageInfo, FourConnectedNeighboursSplitObjectsTouchingAtACorner) {
    // Two 2 x 2 squares meeting at one corner.
    std::vector<uint8_t> b(36, 0);
    for (const QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1), QPoint(2, 2), QPoint(3, 2),
                           QPoint(2, 3), QPoint(3, 3)})
        b[size_t(p.y() * 6 + p.x())] = 1;
    auto v = OpenViewer(MakeImage<uint8_t>(1, 6, 6, b));
    v->OnCommand(kInfo);
    OZO_InfoDlg* info = v->InfoDialog();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isVisible());
    EXPECT_TRUE(info->Text().contains("Blob count(8-conn): 1\n")) << info->Text().toStdString();
    QCheckBox* check = info->findChild<QCheckBox*>(QString::number(info_ids::kUse4Connected));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isVisible());
    // The box posts; the count changes once the message arrives.
    check->click();
    EXPECT_TRUE(info->Text().contains("Blob count(8-conn): 1\n"));
    QCoreApplication::processEvents();
    // Counted 4-connected, and saying so.
    EXPECT_TRUE(info->Text().contains("Blob count(4-conn): 2\n")) << info->Text().toStdString();
    EXPECT_TRUE(info->Text().contains("Average blob area(4-conn): 4\n"));
    EXPECT_TRUE(info->Text().contains("Max. blob area(4-conn): 4\n"));
    EXPECT_FALSE(info->Text().contains("8-conn"));
    check->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(info->Text().contains("Blob count(8-conn): 1\n")) << info->Text().toStdString();
    // OK hides; the command shows the same dialog again.
    info->findChild<QPushButton*>()->click();
    EXPECT_FALSE(info->isVisible());
    v->OnCommand(kInfo);
    EXPECT_EQ(v->InfoDialog(), info);
    EXPECT_TRUE(info->isVisible());
}

// An RGB image's luminance in Info is the histogram's: the integer mean of each pixel's channels,
// not the mean of the channels' extremes.
TEST(ImageInfo, RgbLuminanceAgreesWithTheHistogram) {
    // Pixels (255, 0, 0), (0, 255, 0), (0, 0, 255), (30, 30, 31): means 85, 85, 85, 30.
    auto v = OpenViewer(MakeImage<uint8_t>(4, 4, 1, {255, 0, 0, 30, 0, 255, 0, 30, 0, 0, 255, 31}));
    v->OnCommand(kInfo);
    ASSERT_NE(v->InfoDialog(), nullptr);
    const QString text = v->InfoDialog()->Text();
    v->OnCommand(kHistogram);
    ASSERT_TRUE(v->histogramWindow);
    // The levels that hold pixels.
    const HistogramPlot& plot = v->histogramWindow->plot;
    std::vector<double> held;
    for (uint64_t i = 0; i < plot.L(); ++i)
        if (plot.counts[i]) held.push_back(plot.levels[i]);
    EXPECT_EQ(held, (std::vector<double>{30, 85}));
    EXPECT_TRUE(text.contains(" min. luminance: 30\n max. luminance: 85\n")) << text.toStdString();
    // The channels' own extremes stay.
    EXPECT_TRUE(text.contains(" max.R 255\n")) << text.toStdString();
}

TEST(ImageInfo, NoCheckBoxBeyondBinaryImages) {
    auto v = OpenViewer(Grid8());
    v->OnCommand(kInfo);
    ASSERT_NE(v->InfoDialog(), nullptr);
    EXPECT_FALSE(v->InfoDialog()->CheckBox()->isVisible());
    EXPECT_EQ(v->InfoDialog()->Text(), QString::fromStdString(v.image().GetInfoText()));
    // The messages do nothing for it.
    EXPECT_EQ(ozo::SendMessage(&*v, ozo::UM_CONNECTIVITY_4), 0);
}

TEST(AnalysisWindowsClosing, TheViewerClosesItsWindowsThenReportsOnce) {
    auto v = OpenViewer(Grid8());
    v->OnCommand(kNeighbours);
    v->OnCommand(kInfo);
    v->lineStart = QPoint(1, 1);
    v->lineEnd = QPoint(8, 3);
    ASSERT_TRUE(v->OpenLineProfile());
    QPointer<OZO_LProf> profile = v->ProfileWindow();
    QPointer<OZO_NeighbDlg> neighbours = v->NeighbourhoodDialog();
    QPointer<OZO_InfoDlg> info = v->InfoDialog();
    ASSERT_TRUE(profile && neighbours && info);
    ASSERT_TRUE(profile->isVisible() && neighbours->isVisible() && info->isVisible());
    v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(profile.isNull());
    EXPECT_FALSE(neighbours->isVisible());
    EXPECT_FALSE(info->isVisible());
    EXPECT_EQ(v->viewport()->cursor().shape(), Qt::ArrowCursor);
    int closed = 0;
    for (const auto& p : v.posts()) closed += p.message == ozo::UM_VIEWER_CLOSED;
    EXPECT_EQ(closed, 1);
    ASSERT_FALSE(v.posts().empty());
    EXPECT_EQ(v.posts().back().message, ozo::UM_VIEWER_CLOSED);
}

}  // namespace
