// The viewer's start-up in the test process (offscreen): what it reads, maps, shows and deletes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/status_codes.h"
#include "platform/qt/viewer_channel.h"
#include "platform/events/window_messages.h"
#include "tests/platform/message_recorder.h"
#include "tests/support/images.h"
#include "tests/viewer/viewer_fixture.h"
#include "viewer/image_view.h"
#include "viewer/image_view_app.h"

namespace {

using namespace OZOengine;
using ozotest::Exists;

constexpr int kWidth = 6;
constexpr int kHeight = 4;
constexpr int kCount = kWidth * kHeight;

// An image of the type with distinct pixels; spectra real and constant, which saving keeps as they are.
std::unique_ptr<OZO_Image> PatternImage(int type) {
    switch (type) {
        case 1: {
            std::vector<uint8_t> v(kCount);
            for (int i = 0; i < kCount; ++i) v[size_t(i)] = i % 3 == 0;
            return ozotest::MakeImage(type, kWidth, kHeight, v);
        }
        case 2:
        case 4: {
            std::vector<uint8_t> v(size_t(kCount) * (type == 4 ? 3 : 1));
            for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 7 + 3);
            return ozotest::MakeImage(type, kWidth, kHeight, v);
        }
        case 3: {
            std::vector<uint16_t> v(kCount);
            for (int i = 0; i < kCount; ++i) v[size_t(i)] = uint16_t(i * 1000 + 5);
            return ozotest::MakeImage(type, kWidth, kHeight, v);
        }
        case 5: {
            std::vector<uint32_t> v(kCount);
            for (int i = 0; i < kCount; ++i) v[size_t(i)] = uint32_t(i) * 100000u + 9u;
            return ozotest::MakeImage(type, kWidth, kHeight, v);
        }
        case 6: {
            std::vector<float> v(kCount);
            for (int i = 0; i < kCount; ++i) v[size_t(i)] = float(i) * 0.5f - 3.0f;
            return ozotest::MakeImage(type, kWidth, kHeight, v);
        }
        case 7: {
            std::vector<double> v(kCount);
            for (int i = 0; i < kCount; ++i) v[size_t(i)] = double(i) * 1.25 - 7.0;
            return ozotest::MakeImage(type, kWidth, kHeight, v);
        }
        case 8: {
            std::vector<double> v(size_t(kCount) * 2);
            for (size_t i = 0; i < v.size(); ++i) v[i] = double(i) * 0.75 - 4.0;
            return ozotest::MakeImage(type, kWidth, kHeight, v);
        }
        default: {
            std::vector<double> v(size_t(kCount) * 2, 0.0);
            for (int i = 0; i < kCount; ++i) v[size_t(i)] = 2.0;
            return ozotest::MakeImage(type, kWidth, kHeight, v);
        }
    }
}

std::vector<uint8_t> Bytes(const OZO_BasicImage& image) { return ozotest::ElementsOf<uint8_t>(image); }

class ViewerStartupApp : public ozotest::ViewerFolderFixture {
protected:
    // Runs the start-up with the parameters after the program name.
    bool Start(OZO_ImageViewApp& app, std::vector<std::string> args) {
        std::vector<char*> argv;
        static char name[] = "ozoImage";
        argv.push_back(name);
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return app.InitInstance(int(args.size() + 1), argv.data());
    }
};

TEST_F(ViewerStartupApp, ReadsEveryTypeDeletesItsFileAndShowsTheBitmap) {
    for (int type = 1; type <= 9; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        const auto written = PatternImage(type);
        ASSERT_NE(written, nullptr);
        const std::string file = WriteTiff(*written, InFolder("opd" + std::to_string(type) + ".TMP"));
        // A spectrum is made conjugate-symmetric in the file: the file, read by the io library, says
        // what the viewer must hold.
        std::vector<uint8_t> expected = Bytes(*written);
        if (type == 9) {
            std::unique_ptr<OZO_Image> back(CreateImageOfType(kWidth, kHeight, 9));
            OZOio::OZO_TIFF reader;
            ASSERT_EQ(reader.ReadHeader(file, 0), 0);
            reader.SetPixelBuffer(back->store->Pin());
            ASSERT_EQ(reader.ReadPixels(file, 0), 0);
            back->store->Unpin();
            expected = Bytes(*back);
        }
        OZO_ImageViewApp app;
        ASSERT_TRUE(Start(app, {file, "-w", "77", "-o", "3", "-t", "my*cells"}));
        ASSERT_NE(app.Image(), nullptr);
        EXPECT_EQ(app.Image()->TypeCode(), type);
        EXPECT_EQ(app.Image()->format.spectrum, type == 9 ? 1 : 0);
        EXPECT_EQ(Bytes(*app.Image()), expected);
        EXPECT_FALSE(Exists(file));
        EXPECT_EQ(ViewerLevelCount(*app.Image()),
                  type == 4 || type == 9 ? kCount / 2 : int(app.Image()->CountDisplayLevels()));
        OZO_ImgView* window = app.MainWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), "my cells");
        EXPECT_EQ(window->operandId, 3);
        ASSERT_NE(window->Bitmap(), nullptr);
        EXPECT_EQ(window->Bitmap()->Width(), kWidth);
        EXPECT_EQ(window->Bitmap()->Height(), kHeight);
        EXPECT_EQ(window->Bitmap()->Bits(), type == 1 || type == 2 ? 8 : 24);
        EXPECT_TRUE(window->Bitmap()->Ready());
        EXPECT_TRUE(window->isVisible());
    }
}

// Float and double images of nothing but NaN or infinities (and one mixing them with finite values)
// open and show: NaN and -inf in the first grey, +inf in the last.
TEST_F(ViewerStartupApp, ImagesOfNaNAndInfinitiesShow) {
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> values;  // repeated over the image
        std::vector<int> greys;
    };
    const Case cases[] = {
        {"all NaN", {nan}, {0}},
        {"all +inf", {inf}, {255}},
        {"all -inf", {-inf}, {0}},
        {"mixed", {nan, inf, -inf, 0, 10, 5}, {0, 255, 0, 0, 255, 127}},
    };
    for (const Case& c : cases) {
        for (int type : {6, 7}) {
            SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type));
            std::unique_ptr<OZO_Image> image;
            if (type == 6) {
                std::vector<float> v(kCount);
                for (int i = 0; i < kCount; ++i) v[size_t(i)] = float(c.values[size_t(i) % c.values.size()]);
                image = ozotest::MakeImage(type, kWidth, kHeight, v);
            } else {
                std::vector<double> v(kCount);
                for (int i = 0; i < kCount; ++i) v[size_t(i)] = c.values[size_t(i) % c.values.size()];
                image = ozotest::MakeImage(type, kWidth, kHeight, v);
            }
            const std::string file = WriteTiff(*image, InFolder("opd.TMP"));
            OZO_ImageViewApp app;
            ASSERT_TRUE(Start(app, {file, "-w", "1"}));
            OZO_ImgView* window = app.MainWindow();
            ASSERT_NE(window, nullptr);
            ASSERT_NE(window->Bitmap(), nullptr);
            EXPECT_TRUE(window->Bitmap()->Ready());
            const OZO_BMP& bitmap = *window->Bitmap();
            for (int i = 0; i < kCount; ++i) {
                const int x = i % kWidth, y = i / kWidth;
                const uint8_t* p = bitmap.StoredRow(kHeight - 1 - y) + 3 * x;
                const int grey = c.greys[size_t(i) % c.greys.size()];
                EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{grey, grey, grey})) << "pixel " << i;
            }
        }
    }
}

// What the window paints is the bitmap upright: picture row y is the bitmap's stored row h - 1 - y.
TEST_F(ViewerStartupApp, TheWindowPaintsTheBitmapUpright) {
    for (int type : {2, 3}) {
        SCOPED_TRACE(type);
        const auto written = PatternImage(type);
        const std::string file = WriteTiff(*written, InFolder("opd.TMP"));
        OZO_ImageViewApp app;
        ASSERT_TRUE(Start(app, {file, "-w", "1"}));
        OZO_ImgView* window = app.MainWindow();
        const QImage shown = window->viewport()->grab().toImage();
        ASSERT_GE(shown.width(), kWidth);
        ASSERT_GE(shown.height(), kHeight);
        const OZO_BMP& bitmap = *window->Bitmap();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = bitmap.StoredRow(kHeight - 1 - y);
                const QRgb expected = type == 2 ? qRgb(bitmap.ColourTable()[4 * p[x] + 2], bitmap.ColourTable()[4 * p[x] + 1],
                                                       bitmap.ColourTable()[4 * p[x]])
                                                : qRgb(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
                ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFF, expected & 0xFFFFFF) << x << "," << y;
            }
        }
    }
}

TEST_F(ViewerStartupApp, BinaryImagesKeepTheBinaryPaletteAndPixelsMapToIt) {
    const auto written = PatternImage(1);
    const std::string file = WriteTiff(*written, InFolder("opd.TMP"));
    OZO_ImageViewApp app;
    ASSERT_TRUE(Start(app, {file, "-w", "1"}));
    const OZO_BMP& bitmap = *app.MainWindow()->Bitmap();
    const uint8_t* table = bitmap.ColourTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[4], 255);  // entry 1 white
    EXPECT_EQ(table[0], 0);
    // Image row 0 is the bitmap's last stored row.
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(bitmap.StoredRow(kHeight - 1)[x], x % 3 == 0 ? 1 : 0) << x;
}

TEST_F(ViewerStartupApp, LookUpPaletteAndGammaFromTheCommandLine) {
    struct Case {
        int type;
        std::vector<std::string> flags;
        int method;
        double gamma;
        int palette;
    };
    const Case cases[] = {
        {2, {"-l", "5"}, 1, 1.0, 2},
        {2, {"-l", "4"}, 0, 1.0, 2},
        {3, {"-g", "0.5"}, 1, 0.5, 2},
        // The palettizer's own rules follow the command line: a gamma selects the gamma method,
        // the distinct and random palettes the direct index.
        {3, {"-g", "2", "-l", "0"}, 1, 2.0, 2},
        {3, {"-p", "4"}, 3, 1.0, 4},
        {3, {"-p", "5"}, 3, 1.0, 5},
        {5, {"-p", "4"}, 3, 1.0, 4},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& f : c.flags) line += f + " ";
        SCOPED_TRACE("type " + std::to_string(c.type) + ": " + line);
        const auto written = PatternImage(c.type);
        const std::string file = WriteTiff(*written, InFolder("opd.TMP"));
        std::vector<std::string> args = {file, "-w", "1"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        OZO_ImageViewApp app;
        ASSERT_TRUE(Start(app, args));
        const OZO_Palettizer& p = *app.Palettizer();
        EXPECT_EQ(p.LookUpMethod(), c.method);
        EXPECT_EQ(p.Gamma(), c.gamma);
        EXPECT_EQ(p.PaletteCode(), c.palette);
        if (c.palette == 4 || c.palette == 5) {
            EXPECT_EQ(p.Entries(), uint64_t(app.Image()->CountDisplayLevels()));
        }
    }
}

// The colour map of a file becomes the custom palette; under -p 7 it is first the cluster palette.
TEST_F(ViewerStartupApp, FileColourMapsOfEverySize) {
    // Every byte value: 256 levels, so the cluster palette has 257 entries and the first 256 count.
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
    const auto image = ozotest::MakeImage(2, 16, 16, all);
    ASSERT_EQ(ViewerLevelCount(*image), 256);
    ozoImageCmdLnInfo custom, clusters;
    clusters.paletteCode = 7;
    for (int entries : {1, 2, 255, 256}) {
        SCOPED_TRACE(std::to_string(entries) + " entries");
        std::vector<PaletteEntry> map(256);  // zero beyond the map, as the reader leaves it
        for (int i = 0; i < entries; ++i) map[size_t(i)] = {uint8_t(255 - i), uint8_t(i), uint8_t(i / 2 + 1), 0};
        for (const ozoImageCmdLnInfo* info : {&custom, &clusters}) {
            auto p = BuildViewerPalettizer(*image, *info, map.data(), entries);
            // Two entries equal to the first two of the cluster palette just made from them leave
            // the cluster palette in place.
            const bool keepsClusters = info == &clusters && entries == 2;
            EXPECT_EQ(p->PaletteCode(), keepsClusters ? 7 : 8);
            EXPECT_EQ(p->Entries(), uint64_t(keepsClusters ? 256 : entries));
            EXPECT_EQ(std::memcmp(p->Palette(), map.data(), size_t(entries) * 4), 0);
            if (info == &clusters) {
                // The cluster palette took the first v entries, zeros past the map.
                EXPECT_TRUE(p->HasClusterPalette());
                const int v = std::min(ViewerLevelCount(*image), 256);
                for (int i = entries; i < v; ++i) ASSERT_EQ(p->Palette()[4 * i + 1], 0) << i;
            }
        }
    }
    // A two-entry map equal to the grey palette's first two entries changes nothing.
    std::vector<PaletteEntry> same = {{0, 0, 0, 0}, {1, 1, 1, 0}};
    auto p = BuildViewerPalettizer(*image, custom, same.data(), 2);
    EXPECT_EQ(p->PaletteCode(), 2);
    EXPECT_EQ(p->Entries(), 256u);
    EXPECT_FALSE(p->HasCustomPalette());
}

TEST_F(ViewerStartupApp, AFileNotItsOwnIsShownAndKept) {
    const auto written = PatternImage(2);
    const std::string outside = WriteTiff(*written, scratch_ / "cells.tif");
    const std::string link = InFolder("opdlink.TMP");
    std::filesystem::create_symlink(outside, link);
    std::filesystem::create_directory(InFolder("sub"));
    const std::string nested = WriteTiff(*written, InFolder("sub/opd.TMP"));
    for (const std::string& file : {outside, link, nested}) {
        SCOPED_TRACE(file);
        OZO_ImageViewApp app;
        ASSERT_TRUE(Start(app, {file, "-w", "1"}));
        EXPECT_EQ(Bytes(*app.Image()), Bytes(*written));
        EXPECT_TRUE(Exists(file));
    }
    EXPECT_TRUE(Exists(outside));
}

TEST_F(ViewerStartupApp, ClosingTheWindowTellsTheWorkbenchOnce) {
    ozo::ViewerServer server;
    std::string error;
    ASSERT_TRUE(server.Listen(scratch_ / "server", &error)) << error;
    ozotest::Recorder view;
    const uint64_t key = server.Register(&view, 7, 0);
    setenv(ozo::kViewerServerVariable, server.Path().c_str(), 1);
    const auto written = PatternImage(3);
    const std::string file = WriteTiff(*written, InFolder("opd.TMP"));
    {
        OZO_ImageViewApp app;
        ASSERT_TRUE(Start(app, {file, "-w", std::to_string(key), "-o", "7"}));
        ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return server.IsConnected(key); }));
        app.MainWindow()->close();
        app.MainWindow()->close();
        app.Flush();
    }
    unsetenv(ozo::kViewerServerVariable);
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return !view.received.empty(); }));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(view.received.size(), 1u);
    EXPECT_EQ(view.received[0].message, ozo::UM_VIEWER_CLOSED);
    EXPECT_EQ(view.received[0].wParam, 7u);
    EXPECT_EQ(view.received[0].lParam, 0);
}

// Each new viewer opens a step right of and below the last one, not on top of it; a frame that would
// leave the screen there starts again at the screen's corner.
TEST_F(ViewerStartupApp, EachNewViewerOpensAStepFromTheLast) {
    const auto written = PatternImage(2);
    // The first place is random and follows whatever ran before in this process; from a recorded last
    // place near the corner, the three small frames all fit and none starts again at the corner.
    RecordViewerPlace(ViewerPlaceFile(), QPoint(40, 30));
    std::vector<QPoint> places;
    for (int i = 0; i < 3; ++i) {
        OZO_ImageViewApp app;
        ASSERT_TRUE(Start(app, {WriteTiff(*written, InFolder("opd" + std::to_string(i) + ".TMP")), "-w", "1"}));
        places.push_back(app.MainWindow()->pos());
        QPoint recorded;
        ASSERT_TRUE(ReadLastViewerPlace(ViewerPlaceFile(), recorded));
        EXPECT_EQ(recorded, places.back());
    }
    EXPECT_EQ(places[0] - QPoint(40, 30), QPoint(24, 24));
    EXPECT_EQ(places[1] - places[0], QPoint(24, 24));
    EXPECT_EQ(places[2] - places[1], QPoint(24, 24));

    const QRect area(0, 0, 1280, 1024);
    struct Case {
        QPoint last;
        QSize frame;
        QPoint expected;
    };
    for (const Case& c : {Case{{100, 50}, {400, 300}, {124, 74}}, Case{{900, 50}, {400, 300}, {0, 0}},
                          Case{{100, 720}, {400, 300}, {0, 0}}, Case{{0, 0}, {1300, 1024}, {24, 24}}}) {
        EXPECT_EQ(CascadeFrom(c.last, c.frame, area, 24), c.expected) << c.last.x() << "," << c.last.y();
    }
}

TEST_F(ViewerStartupApp, WindowPlacesRepeatFromTheUnseededGenerator) {
    // The C library's generator from its first state: 41, 18467, 6334, 26500, ...
    ViewerRandom generator;
    EXPECT_EQ(generator.Next(), 41);
    EXPECT_EQ(generator.Next(), 18467);
    EXPECT_EQ(generator.Next(), 6334);
    EXPECT_EQ(generator.Next(), 26500);
}

}  // namespace
