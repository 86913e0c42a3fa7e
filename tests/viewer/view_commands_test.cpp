// The viewer window's palette, look-up and component commands, with the workbench's messages
// recorded in place of the notifier.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <bit>
#include <cstring>
#include <limits>
#include <map>

#include "engine/image_factory.h"
#include "operand_views/gamma_dialog.h"
#include "platform/events/message_receiver.h"
#include "platform/qt/question_dialogs.h"
#include "tests/support/images.h"
#include "tests/viewer/view_window.h"
#include "viewer/bitmap_file.h"
#include "viewer/histogram_2d_window.h"
#include "viewer/histogram_window.h"
#include "viewer/sel_range_dialog.h"

namespace {

using namespace OZOengine;
using namespace viewer_ids;
using ozo::ChannelRecord;
using ozotest::MakeImage;
using ozotest::OpenViewer;

// Drives an opened viewer through its menu commands and checks that the palettizer's settings, the
// bytes of the bitmaps and the messages to the workbench agree. The helpers build small images
// with known values, and Picture puts a bitmap's rows in image order so they can be compared with
// elements. Dialogs and questions are answered by a replaced runner and hook, set before a command
// and cleared after it so that they do not reach into the next test. Messages to the workbench
// carry this operand number last, which ties them to the viewer opened with it.
constexpr int kId = 23;

uint64_t Bits(float g) { return std::bit_cast<uint32_t>(g); }

// Spreads twelve values from 0 to top with integer division. For 4000 the second is 363 and the
// last, 4000 * 11 / 11, is exactly 4000, so the image's range is known to be 0 to top.
std::unique_ptr<OZO_Image> Grey16(uint16_t top) {
    std::vector<uint16_t> v(12);
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(top * i / 11);
    return MakeImage<uint16_t>(3, 4, 3, v);
}

// The 36 bytes are three planes of 12, red, green and blue in turn, so blue starts at byte 24.
// Values past 255 wrap: the last is 245 + 100 = 345, stored as 89. The first red byte is set to
// 255 for the check that a rebuild keeps that level.
std::unique_ptr<OZO_Image> Rgb4x3() {
    std::vector<uint8_t> v(36);
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 7 + (i % 3) * 50);
    v[0] = 255;
    return MakeImage<uint8_t>(4, 4, 3, v);
}

// The first 12 doubles are the real parts and the next 12 the imaginary ones. The real parts run
// from -4.5 to 6.5 unless constant is set, which gives them all realConstant and leaves the
// imaginary parts varying.
std::unique_ptr<OZO_Image> Complex4x3(double realConstant = 0, bool constant = false) {
    std::vector<double> v(24);
    for (size_t i = 0; i < 12; ++i) v[i] = constant ? realConstant : double(i) - 4.5;
    for (size_t i = 12; i < 24; ++i) v[i] = double(i % 5) * 0.75 - 1;
    return MakeImage<double>(8, 4, 3, v);
}

// A bitmap stores its bottom row first, so the rows are read from the last stored one down to get
// the image's order. It takes one byte for each column, which is a whole pixel in an 8-bit bitmap.
std::vector<uint8_t> Picture(const OZO_BMP& bitmap) {
    std::vector<uint8_t> out;
    for (int y = bitmap.Height() - 1; y >= 0; --y)
        for (int x = 0; x < bitmap.Width(); ++x) out.push_back(bitmap.StoredRow(y)[x]);
    return out;
}

// Runs several rounds so that a message posted while another is being handled is delivered as
// well.
void Deliver() {
    for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
}

TEST(ViewerCommands, PaletteCommandsTellTheWorkbenchExceptRandom) {
    auto v = OpenViewer(MakeImage<uint8_t>(2, 4, 2, {0, 10, 20, 30, 40, 50, 60, 70}), kId);
    const std::vector<uint8_t> grey = Picture(*v->Bitmap());
    // The table is 256 entries of 4 bytes, 1024 in all; it is copied because the next command
    // changes the bitmap's own.
    const std::vector<uint8_t> greyTable(v->Bitmap()->ColourTable(), v->Bitmap()->ColourTable() + 1024);
    v->OnCommand(kPaletteRandom);
    EXPECT_TRUE(v.posts().empty());
    // The colours changed: the bitmap's table is the palettizer's.
    EXPECT_NE(std::vector<uint8_t>(v->Bitmap()->ColourTable(), v->Bitmap()->ColourTable() + 1024), greyTable);
    EXPECT_EQ(0, std::memcmp(v->Bitmap()->ColourTable() + 4, v.palettizer().Palette() + 4, 4));
    EXPECT_EQ(v.palettizer().PaletteCode(), PALETTE_RANDOM);
    EXPECT_TRUE(v->Action(kPaletteRandom)->isChecked());
    EXPECT_FALSE(v->Action(kPaletteGrey)->isChecked());
    // The look-up submenu is greyed under the random palette and must come back once the grey
    // palette is chosen again.
    EXPECT_FALSE(v->Popup(kLookUpPosition)->menuAction()->isEnabled());
    v->OnCommand(kPaletteDistinct);
    v->OnCommand(kPaletteGrey);
    ASSERT_EQ(v.posts().size(), 2u);
    EXPECT_EQ(v.posts()[0], (ChannelRecord{ozo::UM_VIEWER_PALETTE, 4, kId}));
    // The message number is written out here, so a change to its value fails this test.
    EXPECT_EQ(v.posts()[1], (ChannelRecord{0x4A5, 2, kId}));
    EXPECT_TRUE(v->Popup(kLookUpPosition)->menuAction()->isEnabled());
    // Only the colours changed on the way: after the return to grey the pixel indices are the ones
    // first shown.
    EXPECT_EQ(Picture(*v->Bitmap()), grey);
}

TEST(ViewerCommands, LookUpCommandsTellTheWorkbench) {
    {
        auto v = OpenViewer(Grey16(4000), kId);
        // Starting from a gamma of 2 makes the reset visible: the linear command must bring it
        // back to 1 and post that value.
        v.palettizer().SetGamma(2.0);
        v->OnCommand(kLookupLinear);
        ASSERT_EQ(v.posts().size(), 1u);
        EXPECT_EQ(v.posts()[0], (ChannelRecord{ozo::UM_VIEWER_GAMMA, 0x3F800000, kId}));
        EXPECT_EQ(v.palettizer().Gamma(), 1.0);
        EXPECT_EQ(v.palettizer().LookUpMethod(), LOOKUP_LINEAR);
    }
    {
        auto v = OpenViewer(Complex4x3(), kId);
        EXPECT_TRUE(v->StateOf(kLookupUniform).enabled);
        v->OnCommand(kLookupUniform);
        ASSERT_EQ(v.posts().size(), 1u);
        EXPECT_EQ(v.posts()[0], (ChannelRecord{ozo::UM_VIEWER_UNIFORM, 0, kId}));
        EXPECT_EQ(v.palettizer().LookUpMethod(), LOOKUP_UNIFORM);
        EXPECT_TRUE(v->Action(kLookupUniform)->isChecked());
    }
}

TEST(ViewerCommands, TheGammaDialogReportsOnceOnOkAndTwiceOnCancel) {
    for (const bool ok : {true, false}) {
        auto v = OpenViewer(Grey16(4000), kId);
        // Takes the place of running the dialog: the lambda acts as the user and its return value
        // is the dialog's result.
        SetModalDialogRunner([&](QDialog& dialog) {
            auto* gamma = dynamic_cast<OZO_GammaDlg*>(&dialog);
            if (!gamma) return 0;
            EXPECT_EQ(gamma->gamma, 1.0);
            // The value is applied while the dialog is still open, which gives the first message.
            // Cancel then has to undo it, so a second message carries the opening gamma of 1.
            gamma->OnEditEnter(2.0f);
            if (ok) return int(QDialog::Accepted);
            gamma->reject();
            return int(QDialog::Rejected);
        });
        v->OnCommand(kLookupGamma);
        SetModalDialogRunner({});
        Deliver();
        std::vector<ChannelRecord> expected = {{ozo::UM_VIEWER_GAMMA, Bits(2.0f), kId}};
        if (!ok) expected.push_back({ozo::UM_VIEWER_GAMMA, Bits(1.0f), kId});
        EXPECT_EQ(v.posts(), expected) << ok;
        EXPECT_EQ(v.palettizer().Gamma(), ok ? 2.0 : 1.0);
    }
}

TEST(ViewerCommands, AComponentsGammaChangesOnlyItsPicture) {
    auto v = OpenViewer(Rgb4x3(), kId);
    const std::vector<uint8_t> display(v->Bitmap()->Block(), v->Bitmap()->Block() + v->Bitmap()->BlockSize());
    v->OnCommand(kViewRed);
    const std::vector<uint8_t> linear = Picture(*v->ComponentBitmap());
    // Sends the gamma change without a dialog. It is posted, not sent, so nothing has changed
    // until Deliver processes it.
    ozo::PostMessage(&*v, ozo::UM_GAMMA_CHANGED, Bits(2.0f), 0);
    Deliver();
    ASSERT_EQ(v.posts().size(), 1u);
    EXPECT_EQ(v.posts()[0], (ChannelRecord{ozo::UM_VIEWER_GAMMA, Bits(2.0f), kId}));
    // The component has a gamma of its own. The palettizer, which maps the whole image, stays at
    // 1, and that is why the display bytes saved above must still match.
    EXPECT_EQ(v->viewGamma, 2.0);
    EXPECT_EQ(v.palettizer().Gamma(), 1.0);
    ASSERT_NE(v->ComponentBitmap(), nullptr);
    EXPECT_NE(Picture(*v->ComponentBitmap()), linear);
    EXPECT_EQ(0, std::memcmp(display.data(), v->Bitmap()->Block(), display.size()));
    // The menu, when it opens, checks "&Gamma" for the component's gamma.
    v->UpdateMenus();
    EXPECT_TRUE(v->Action(kLookupGamma)->isChecked());
}

TEST(ViewerCommands, ComponentsEqualThePlanesAndExtractions) {
    auto v = OpenViewer(Rgb4x3(), kId);
    const auto elements = ozotest::ElementsOf<uint8_t>(v.image());
    struct Case {
        int id;
        const char* name;
        int (OZO_Image::*extract)(const OZO_Image*);
    };
    const Case cases[] = {
        {kViewRed, "Red", &OZO_Image::ExtractRedChannel},
        {kViewGreen, "Green", &OZO_Image::ExtractGreenChannel},
        {kViewBlue, "Blue", &OZO_Image::ExtractBlueChannel},
        {kViewHue, "Hue", &OZO_Image::ExtractHue},
        {kViewIntensity, "Intensity", &OZO_Image::ExtractIntensity},
        {kViewSaturation, "Saturation", &OZO_Image::ExtractSaturation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v->OnCommand(c.id);
        ASSERT_TRUE(v->ComponentShown());
        EXPECT_EQ(v->ComponentName(), c.name);
        std::unique_ptr<OZO_Image> expected(CreateImageOfType(4, 3, 2));
        // The extraction is called on the receiving image with the source as its argument, and 0
        // means success. It gives a reference made without the viewer.
        ASSERT_EQ((expected.get()->*c.extract)(&v.image()), 0);
        const auto bytes = ozotest::ElementsOf<uint8_t>(*expected);
        EXPECT_EQ(ozotest::ElementsOf<uint8_t>(*v->ComponentImage()), bytes);
        // Each byte is its own level.
        EXPECT_EQ(Picture(*v->ComponentBitmap()), bytes);
        EXPECT_TRUE(v->Action(c.id)->isChecked());
        EXPECT_FALSE(v->Action(kViewAll)->isChecked());
    }
    // The planes are the image's own.
    v->OnCommand(kViewBlue);
    // Blue is the third plane, so it begins after 2 * 12 = 24 bytes.
    EXPECT_EQ(Picture(*v->ComponentBitmap()), std::vector<uint8_t>(elements.begin() + 24, elements.end()));
    // The read-out at its own size describes the component.
    v->OnMouseMove(QPoint(1, 1 + v->StatusBarHeight()));
    EXPECT_EQ(v->StatusText(), " x=1; y=1; " + QString::fromStdString(v->ComponentImage()->GetPixelText(1, 1)));
    // A rebuild keeps byte 255 at 255, as at the first display.
    const auto first = Picture(*v->ComponentBitmap());
    v->OnCommand(kViewRed);
    const auto red = Picture(*v->ComponentBitmap());
    EXPECT_EQ(red[0], 255);
    // A rebuild maps the component anew. Red holds a 255 at its first pixel, so a mapping that
    // stretched or shortened the levels would show in this comparison.
    ASSERT_EQ(v->RebuildDisplayMapping(), 0);
    EXPECT_EQ(Picture(*v->ComponentBitmap()), red);
    (void)first;
    // "&All": the image again, the component kept.
    v->OnCommand(kViewAll);
    EXPECT_FALSE(v->ComponentShown());
    EXPECT_EQ(v->ShownBitmap(), v->Bitmap());
    // Going back to the image only changes what is shown; the extracted component stays in memory.
    EXPECT_NE(v->ComponentImage(), nullptr);
    EXPECT_TRUE(v->Action(kViewAll)->isChecked());
}

// Showing a component closes the windows that describe the picture; opened again they describe the
// component; "&All" closes the component's histogram.
TEST(ViewerCommands, AComponentClosesTheHistogramsAndReopenedTheyDescribeIt) {
    auto v = OpenViewer(Rgb4x3(), kId);
    // Looks through the application's top-level windows instead of the viewer's pointers, so a
    // window the viewer has let go of but left on the screen is still counted.
    auto openWindows = [] {
        int open = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && (dynamic_cast<OZO_Profl*>(w) || dynamic_cast<OZO_2DHistoWnd*>(w))) ++open;
        return open;
    };
    for (const int component : {kViewRed, kViewBlue}) {
        // The 2-D histogram is offered only while the image itself is shown.
        v->OnCommand(kViewAll);
        v->OnCommand(kHistogram);
        v->OnCommand(kHistogram2D);
        ASSERT_NE(v->histogramWindow, nullptr);
        ASSERT_NE(v->histogram2dWindow, nullptr);
        ASSERT_EQ(openWindows(), 2);
        // These pointers turn null when the window is deleted, so they can be asked after the
        // close whether it was deleted or only hidden.
        QPointer<QWidget> histogram = v->histogramWindow.data(), histogram2d = v->histogram2dWindow.data();
        v->OnCommand(component);
        Deliver();
        ASSERT_TRUE(v->ComponentShown());
        EXPECT_EQ(v->histogramWindow, nullptr);
        EXPECT_EQ(v->histogram2dWindow, nullptr);
        EXPECT_TRUE(histogram.isNull() || !histogram->isVisible());
        EXPECT_TRUE(histogram2d.isNull() || !histogram2d->isVisible());
        EXPECT_EQ(openWindows(), 0);
        EXPECT_FALSE(v->histogramOpen);
    }
    // Opened again: the blue plane's counts under the component's name.
    v->OnCommand(kHistogram);
    ASSERT_NE(v->histogramWindow, nullptr);
    EXPECT_TRUE(v->histogramWindow->windowTitle().endsWith(" Blue")) << v->histogramWindow->windowTitle().toStdString();
    const auto elements = ozotest::ElementsOf<uint8_t>(v.image());
    std::map<double, uint32_t> blue;
    // Counts the blue plane straight from the elements, bytes 24 to 35, as the histogram should
    // show it.
    for (size_t i = 24; i < 36; ++i) ++blue[double(elements[i])];
    const HistogramPlot& plot = v->histogramWindow->plot;
    // Levels with a count of 0 are left out, since the map built from the pixels has entries only
    // for values that occur.
    std::map<double, uint32_t> shown;
    for (size_t i = 0; i < plot.levels.size(); ++i)
        if (plot.counts[i] != 0) shown[plot.levels[i]] += plot.counts[i];
    EXPECT_EQ(shown, blue);
    // Back to the image: the component's histogram goes.
    v->OnCommand(kViewAll);
    Deliver();
    EXPECT_EQ(v->histogramWindow, nullptr);
    EXPECT_EQ(openWindows(), 0);
}

TEST(ViewerCommands, ComplexComponents) {
    auto v = OpenViewer(Complex4x3(), kId);
    const struct {
        int id;
        const char* name;
        int (OZO_Image::*extract)(const OZO_Image*);
    } cases[] = {{kViewMagnitude, "Modulus", &OZO_Image::ExtractMagnitude},
                 {kViewArgument, "Argument", &OZO_Image::ExtractArgument},
                 {kViewReal, "Real", &OZO_Image::ExtractRealPart},
                 {kViewImaginary, "Imaginary", &OZO_Image::ExtractImaginaryPart}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        v->OnCommand(c.id);
        ASSERT_TRUE(v->ComponentShown());
        EXPECT_EQ(v->ComponentName(), c.name);
        std::unique_ptr<OZO_Image> expected(CreateImageOfType(4, 3, 7));
        ASSERT_EQ((expected.get()->*c.extract)(&v.image()), 0);
        const auto values = ozotest::ElementsOf<double>(*expected);
        EXPECT_EQ(ozotest::ElementsOf<double>(*v->ComponentImage()), values);
        // Levels 0 .. 255 over the component's own range: the lowest at 0, the highest at 255.
        const auto levels = Picture(*v->ComponentBitmap());
        // Picture gives its bytes in the order of the elements, so an index found in the values
        // also finds the same pixel's level.
        const auto low = std::min_element(values.begin(), values.end()) - values.begin();
        const auto high = std::max_element(values.begin(), values.end()) - values.begin();
        EXPECT_EQ(levels[size_t(low)], 0);
        EXPECT_EQ(levels[size_t(high)], 255);
    }
    // These states belong to the component on show: a range can be set, while the uniform look-up
    // and the smooth zoom are not offered.
    EXPECT_TRUE(v->StateOf(kLookupRange).enabled);
    EXPECT_FALSE(v->StateOf(kLookupUniform).enabled);
    EXPECT_FALSE(v->StateOf(kZoomSmooth).enabled);
    // A constant real part: a zero-range map, every pixel at level 0.
    auto flat = OpenViewer(Complex4x3(3.5, true), kId);
    // The lowest and highest values are both 3.5 here, so there is no width to divide by; the
    // mapping must still succeed and give level 0.
    flat->OnCommand(kViewReal);
    ASSERT_TRUE(flat->ComponentShown());
    EXPECT_EQ(Picture(*flat->ComponentBitmap()), std::vector<uint8_t>(12, 0));
}

TEST(ViewerCommands, AFailedRebuildShowsTheDisplayAndCopiesIt) {
    auto v = OpenViewer(Complex4x3(), kId);
    v->OnCommand(kViewMagnitude);
    ASSERT_TRUE(v->ComponentShown());
    // Forced past the grey item: the component's rebuild no longer fits the displayed size.
    v->OnZoomSmooth();
    ASSERT_TRUE(v->HasSmoothBuffer());
    // A failed rebuild drops the component's bitmap but leaves the component marked as shown.
    // ShownBitmap then has to fall back to the displayed bitmap, or copying and painting would
    // have nothing to work on.
    EXPECT_NE(v->RebuildDisplayMapping(), 0);
    EXPECT_EQ(v->ComponentBitmap(), nullptr);
    EXPECT_TRUE(v->ComponentShown());
    EXPECT_EQ(v->ShownBitmap(), v->DisplayedBitmap());
    // A clipboard that accepts each step and keeps the bytes it is given, so the copy can be
    // compared without touching the desktop's clipboard.
    struct Board : ViewerClipboard {
        bool Open() override { return true; }
        bool Empty() override { return true; }
        bool SetBitmap(const QByteArray& b, const QImage&) override {
            bytes = b;
            return true;
        }
        void Close() override {}
        QByteArray bytes;
    } board;
    v->clipboard = &board;
    v->OnCopy();
    EXPECT_EQ(board.bytes, BitmapFileBytes(*v->DisplayedBitmap()));
    EXPECT_FALSE(v->viewport()->grab().isNull());
}

TEST(ViewerCommands, RangeOpensOnlyOverWideSpansAndCancelStillSwitches) {
    int opened = 0;
    {
        auto v = OpenViewer(Grey16(200), kId);
        // The comma expression counts the opening and then answers as Cancel; for this image,
        // spanning only 200, it must not run at all.
        SetModalDialogRunner([&](QDialog&) { return ++opened, int(QDialog::Rejected); });
        v->OnCommand(kLookupRange);
        SetModalDialogRunner({});
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(v.palettizer().LookUpMethod(), LOOKUP_LINEAR);
        // Why nothing opened, in the status bar.
        EXPECT_EQ(v->StatusBar()->currentMessage(),
                  "Range maps a span of more than 255 into the palette; this image spans 0 to 200.");
    }
    {
        // A float picture of 0 .. 1, as narrow.
        auto v = OpenViewer(MakeImage<float>(IMG_FLOAT, 3, 1, {0.0f, 0.5f, 1.0f}), kId);
        SetModalDialogRunner([&](QDialog&) { return ++opened, int(QDialog::Rejected); });
        v->OnCommand(kLookupRange);
        SetModalDialogRunner({});
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(v->StatusBar()->currentMessage(),
                  "Range maps a span of more than 255 into the palette; this image spans 0 to 1.");
    }
    // Both answers switch to the clamped look-up. OK maps 1000 to 3000 as typed, while Cancel
    // drops the typed numbers and keeps the full range of 0 to 4000.
    for (const bool ok : {false, true}) {
        auto v = OpenViewer(Grey16(4000), kId);
        SetModalDialogRunner([&](QDialog& dialog) {
            auto* range = dynamic_cast<OZO_SelRangeDlg*>(&dialog);
            if (!range) return 0;
            ++opened;
            EXPECT_EQ(range->start, 0.0);
            EXPECT_EQ(range->finish, 4000.0);
            // Beside the picture, not over it.
            range->show();
            EXPECT_FALSE(range->frameGeometry().intersects(v->ShownPictureOnScreen()));
            EXPECT_FALSE(v->ShownPictureOnScreen().isEmpty());
            range->StartEdit()->setText("1000");
            range->FinishEdit()->setText("3000");
            ok ? range->accept() : range->reject();
            return range->result();
        });
        v->OnCommand(kLookupRange);
        SetModalDialogRunner({});
        EXPECT_EQ(v.palettizer().LookUpMethod(), LOOKUP_CLAMPED);
        EXPECT_EQ(v.palettizer().RangeMinimum().d1, ok ? 1000.0 : 0.0);
        EXPECT_EQ(v.palettizer().RangeMaximum().d1, ok ? 3000.0 : 4000.0);
        EXPECT_TRUE(v->Action(kLookupRange)->isChecked());
        // A range is not reported to the workbench, unlike a gamma or the uniform look-up.
        EXPECT_TRUE(v.posts().empty());
    }
    // Only the two runs over the wide image opened the dialog.
    EXPECT_EQ(opened, 2);
}

// NaN and the infinities stay out of the range offered (numbers typed beyond it are brought into it);
// a range that maps nothing, or whose width is beyond a double, is refused with a message and leaves
// the mapping as it was.
TEST(ViewerCommands, RangeOffersTheFiniteValuesAndRefusesAnEmptyRange) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // The smallest and largest finite values are -5.5 and 1e6; the NaN and the infinity between
    // them must not widen that range.
    const std::vector<float> floats = {-5.5f, 0, 1, 2, 1e6f, float(nan), float(inf), 3, 4, 5, 6, 7};
    const std::vector<double> doubles = {-1e300, 0, 1, 2, 1e300, 3, 4, 5, 6, 7, 8, 9};
    // kExtremes: the doubles with two pixels set to -1e308 and 1e308 once shown, a span beyond the
    // largest double (opened with them, the picture fails its first mapping).
    enum Values { kFloats, kDoubles, kExtremes };
    struct Case {
        const char* what;
        Values values;
        const char* start;
        const char* finish;
        double offeredStart, offeredFinish;
        const char* refusal;  // a part of the message; empty: mapped
    };
    // A null text leaves the offered number in its field. With 50 and 10 typed, the finish is
    // raised to 50 and the empty range is refused. From -1e308 to 1e308 the width is 2e308, above
    // the largest double of about 1.8e308, while from -1e307 it is 1.1e308 and can be mapped.
    const Case cases[] = {
        {"the finite range", kFloats, nullptr, nullptr, -5.5, 1e6, ""},
        {"a chosen part", kFloats, "0", "100", -5.5, 1e6, ""},
        {"beyond the finite range", kFloats, "-1e308", "1e308", -5.5, 1e6, ""},
        {"start at the finish", kFloats, "7", "7", -5.5, 1e6, "finish must lie above its start"},
        {"finish below the start (raised to it)", kFloats, "50", "10", -5.5, 1e6, "finish must lie above its start"},
        {"the finite range of outliers", kDoubles, nullptr, nullptr, -1e300, 1e300, ""},
        {"a range too wide", kExtremes, nullptr, nullptr, -1e308, 1e308, "too wide"},
        {"a part of it typed", kExtremes, "-1e307", "1e308", -1e308, 1e308, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = c.values == kFloats ? OpenViewer(MakeImage<float>(6, 4, 3, floats), kId)
                                     : OpenViewer(MakeImage<double>(7, 4, 3, doubles), kId);
        if (c.values == kExtremes) {
            auto* pixels = reinterpret_cast<double*>(v.image().store->Pin());
            // Elements 0 and 4 hold the image's lowest and highest values, -1e300 and 1e300, so
            // replacing them moves both ends of the range.
            pixels[0] = -1e308;
            pixels[4] = 1e308;
            v.image().store->Unpin();
            // The pixels were written behind the image's back; it has to be told, so that the
            // range offered next comes from the new values.
            v.image().PixelsChanged();
        }
        const std::vector<uint8_t> before = Picture(*v->Bitmap());
        const int method = v.palettizer().LookUpMethod();
        std::vector<std::string> asked;
        // Answers each message with OK and keeps its text, so a refusal can be read and no window
        // waits for a user.
        SetQuestionHook([&](const OZO_Question& q) {
            asked.push_back(q.text);
            return OZO_Answer{OZO_Answer::kIdOk, {}, {}};
        });
        SetModalDialogRunner([&](QDialog& dialog) {
            auto* range = dynamic_cast<OZO_SelRangeDlg*>(&dialog);
            if (!range) return 0;
            EXPECT_EQ(range->start, c.offeredStart);
            EXPECT_EQ(range->finish, c.offeredFinish);
            if (c.start) range->StartEdit()->setText(c.start);
            if (c.finish) range->FinishEdit()->setText(c.finish);
            range->accept();
            return range->result();
        });
        v->OnCommand(kLookupRange);
        SetModalDialogRunner({});
        SetQuestionHook({});
        if (*c.refusal) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_NE(asked[0].find(c.refusal), std::string::npos) << asked[0];
            // A refusal must leave both the look-up method and the picture as they were before the
            // command.
            EXPECT_EQ(v.palettizer().LookUpMethod(), method);
            EXPECT_EQ(Picture(*v->Bitmap()), before);
        } else {
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(v.palettizer().LookUpMethod(), LOOKUP_CLAMPED);
            // Typed numbers are brought into the offered range before they are used: -1e308 and
            // 1e308 over the floats become -5.5 and 1e6.
            EXPECT_EQ(v.palettizer().RangeMinimum().d1, std::clamp(c.start ? std::stod(c.start) : c.offeredStart, c.offeredStart, c.offeredFinish));
            EXPECT_EQ(v.palettizer().RangeMaximum().d1, std::clamp(c.finish ? std::stod(c.finish) : c.offeredFinish, c.offeredStart, c.offeredFinish));
            // Not all black.
            const std::vector<uint8_t> now = Picture(*v->Bitmap());
            EXPECT_NE(std::count(now.begin(), now.end(), uint8_t(0)), std::ptrdiff_t(now.size()));
        }
    }
}

TEST(ViewerCommands, TheRangeDialogTakesOnlyFiniteNumbers) {
    // Widgets need an application object first, and this test opens no viewer before making its
    // dialog.
    TestApplication();
    std::vector<std::string> asked;
    SetQuestionHook([&](const OZO_Question& q) {
        asked.push_back(q.text);
        return OZO_Answer{OZO_Answer::kIdOk, {}, {}};
    });
    OZO_SelRangeDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Mapping intensity range");
    // After the first argument come the start and finish shown, then the lower and upper limits
    // that typed numbers are held to.
    dialog.Setup(16, 0, 4000, 0, 4000);
    // Each text is refused with one message, five in all, and the stored start stays 0. The last
    // shows that a number followed by other characters does not count as one.
    for (const char* bad : {"abc", "inf", "nan", "", "12x"}) {
        dialog.StartEdit()->setText(bad);
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << bad;
    }
    EXPECT_EQ(asked.size(), 5u);
    EXPECT_EQ(dialog.start, 0.0);
    // Clamped: start into the limits, finish into [start, upper].
    dialog.StartEdit()->setText("-5");
    dialog.FinishEdit()->setText("1e6");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.start, 0.0);
    EXPECT_EQ(dialog.finish, 4000.0);
    dialog.Setup(16, 100, 200, 0, 4000);
    dialog.StartEdit()->setText("300");
    dialog.FinishEdit()->setText("250");
    // Reads the fields without closing the dialog. The start of 300 lies within 0 to 4000 and is
    // kept; the finish of 250 lies below it and is raised to 300.
    ASSERT_TRUE(dialog.DoDataExchange());
    EXPECT_EQ(dialog.start, 300.0);
    EXPECT_EQ(dialog.finish, 300.0);
    // Cancel puts back the numbers given to Setup, even though the exchange has already stored 300
    // in both.
    dialog.reject();
    EXPECT_EQ(dialog.start, 100.0);
    EXPECT_EQ(dialog.finish, 200.0);
    SetQuestionHook({});
}

}  // namespace
