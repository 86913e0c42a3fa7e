// The viewer started by the workbench on a real X screen (Xvfb, 1280 x 1024) under a window manager
// (openbox): every frame that the window manager puts around the viewer's windows, title bar
// included, lies wholly within the screen's work area, whatever the image's shape. Skipped when the
// X tools are not installed (scripts/install-deps.sh installs them).
#include <gtest/gtest.h>

#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "operand_views/project_view.h"
#include "operands/image_operand.h"
#include "operands/viewer_launch.h"
#include "platform/qt/viewer_channel.h"
#include "platform/report.h"
#include "platform/temp_folder.h"
#include "tests/platform/qt_application.h"
#include "tests/support/process.h"
#include "tests/viewer/x_screen.h"
#include "viewer/smooth_zoom.h"

namespace {

using namespace std::chrono_literals;
using ozotest::XScreen;
using ozotest::XWindow;
using ozotest::Output;

const OZO_Rect kPlace{0, 0, 100, 100};

std::string Name(QSize s) { return "fit " + std::to_string(s.width()) + "x" + std::to_string(s.height()); }

class FakeView : public OZO_View {
public:
    intptr_t OnMessage(uint32_t, uint64_t, int64_t) override { return 0; }
};

class ViewerScreenFit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestApplication();
        static ozotest::ScratchFolder base;
        setenv("TMPDIR", base.Path().c_str(), 1);
        ozo::PrepareTempFolder();
    }
    void SetUp() override {
        const XScreen& screen = XScreen::Instance();
        if (!screen.Missing().empty()) GTEST_SKIP() << "not installed: " << screen.Missing();
        ASSERT_TRUE(screen.Ready()) << screen.Why();
        const std::string program = ozotest::ProgramPath("bin/ozoImage");
        ASSERT_FALSE(program.empty()) << "OZO_BINARY_DIR is not set";
        SetViewerProgram(program);
        ASSERT_NE(ozo::ViewerServer::Instance(), nullptr);
        // The viewers show on the virtual screen; this program stays off it.
        Save("DISPLAY");
        Save("QT_QPA_PLATFORM");
        setenv("DISPLAY", screen.Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // The X keyboard library reads past a string that AddressSanitizer copies (strndup): not ours.
        Save("ASAN_OPTIONS");
        const std::string asan = saved_["ASAN_OPTIONS"].value_or("");
        setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "intercept_strndup=0").c_str(), 1);
        ozo::SetReportHook([this](const std::string& text, const std::string&) { reports_.push_back(text); });
    }
    void TearDown() override {
        ozo::SetReportHook(nullptr);
        SetViewerProgram({});
        for (const auto& [name, value] : saved_)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        saved_.clear();
    }

    void Save(const std::string& name) {
        const char* value = std::getenv(name.c_str());
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }

    // An 8-bit operand of the size with a diagonal ramp (or the given pattern), shown by the
    // workbench's viewer.
    std::unique_ptr<OZO_ImgDoc> Show(int width, int height, const std::string& name,
                                     const std::function<uint8_t(int, int)>& pattern = {}) {
        auto doc = std::make_unique<OZO_ImgDoc>(kPlace, width, height, 2, true);
        uint8_t* pixels = doc->Image()->store->Pin();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[int64_t(y) * width + x] = pattern ? pattern(x, y) : uint8_t((x + y) & 0xFF);
        doc->Image()->store->Unpin();
        doc->Image()->PixelsChanged();
        doc->RebuildPalettizer(*doc->DisplayImage());
        doc->AssignId(++lastId_);
        doc->SetName(name);
        doc->SetOwnerView(&view_);
        doc->ShowFullSize();
        EXPECT_TRUE(reports_.empty()) << reports_.front();
        return doc;
    }

    // Every framed window of the process lies in the work area; the windows, for further use.
    std::vector<XWindow> ExpectInside(const OZO_ImgDoc& doc, size_t windows, const std::string& what) {
        const XScreen& screen = XScreen::Instance();
        const QRect area = screen.WorkArea();
        EXPECT_EQ(area, QRect(0, 0, 1280, 1024));
        const auto found = screen.SettledWindowsOf(doc.ViewerProcessId(), windows);
        EXPECT_GE(found.size(), windows) << what;
        for (const XWindow& w : found) {
            const QRect f = w.frame;
            EXPECT_FALSE(f.isNull()) << what << ": " << w.title << " has no frame";
            EXPECT_TRUE(area.contains(f)) << what << ": \"" << w.title << "\" frame at " << f.x() << "," << f.y() << " "
                                          << f.width() << " x " << f.height() << " leaves the screen";
        }
        return found;
    }

    FakeView view_;
    std::vector<std::string> reports_;
    std::map<std::string, std::optional<std::string>> saved_;
    int lastId_ = 0;
};

TEST_F(ViewerScreenFit, EveryShapeOpensWithItsWholeFrameOnTheScreen) {
    const QSize shapes[] = {{3, 4000}, {600, 1000}, {1024, 768}, {20, 20}, {4000, 3}};
    // All at once: each viewer's windows are told apart by its process.
    std::vector<std::unique_ptr<OZO_ImgDoc>> docs;
    for (const QSize s : shapes) {
        docs.push_back(Show(s.width(), s.height(), Name(s)));
        ASSERT_TRUE(docs.back()->IsViewerRunning());
    }
    for (size_t i = 0; i < docs.size(); ++i) ExpectInside(*docs[i], 1, Name(shapes[i]));
    for (size_t i = 0; i < docs.size(); ++i) {
        // Each on top for its picture.
        const auto windows = XScreen::Instance().WindowsOf(docs[i]->ViewerProcessId());
        if (!windows.empty()) XScreen::Instance().Raise(windows[0].id);
        XScreen::Instance().Shoot("viewer-" + std::to_string(shapes[i].width()) + "x" + std::to_string(shapes[i].height()));
    }
    for (auto& doc : docs) doc->CloseViewer();
}

// Viewers opened one after another cascade: each a title bar's height right of and below the last,
// never on top of it.
TEST_F(ViewerScreenFit, EachNewViewerOpensOffsetFromTheLast) {
    std::vector<std::unique_ptr<OZO_ImgDoc>> docs;
    std::vector<QRect> frames;
    for (int i = 0; i < 3; ++i) {
        docs.push_back(Show(200, 150, "cascade " + std::to_string(i)));
        ASSERT_TRUE(docs.back()->IsViewerRunning());
        const auto windows = ExpectInside(*docs.back(), 1, "cascade");
        ASSERT_EQ(windows.size(), 1u);
        frames.push_back(windows[0].frame);
    }
    XScreen::Instance().Shoot("viewer-cascade");
    for (size_t i = 1; i < frames.size(); ++i) {
        const QPoint step = frames[i].topLeft() - frames[i - 1].topLeft();
        EXPECT_EQ(step.x(), step.y()) << i;
        EXPECT_GE(step.x(), 20) << i;
        EXPECT_LE(step.x(), 40) << i;
    }
    for (auto& doc : docs) doc->CloseViewer();
}

// A float picture's histogram on the real screen: its first and last bins (the blocks of -inf and
// +inf) stand inside the plot, and hovering the first marks its block in the picture, not the NaN
// block, which no bin holds.
TEST_F(ViewerScreenFit, AFloatPicturesHistogramShowsItsEdgeBinsAndMarksTheFirst) {
    const int w = 200, h = 120;
    auto doc = std::make_unique<OZO_ImgDoc>(kPlace, w, h, 6, true);
    auto* pixels = reinterpret_cast<float*>(doc->Image()->store->Pin());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float v = float((x * 7 + y * 13) % 1000) / 999.0f;
            if (y < 20 && x < 40) v = -std::numeric_limits<float>::infinity();
            if (y < 20 && x >= 60 && x < 100) v = std::numeric_limits<float>::infinity();
            if (y < 20 && x >= 120 && x < 160) v = std::numeric_limits<float>::quiet_NaN();
            pixels[y * w + x] = v;
        }
    doc->Image()->store->Unpin();
    doc->Image()->PixelsChanged();
    doc->RebuildPalettizer(*doc->DisplayImage());
    doc->AssignId(++lastId_);
    doc->SetName("float edges");
    doc->SetOwnerView(&view_);
    doc->ShowFullSize();
    ASSERT_TRUE(doc->IsViewerRunning());
    const XScreen& screen = XScreen::Instance();
    const auto viewer = ExpectInside(*doc, 1, "viewer");
    ASSERT_EQ(viewer.size(), 1u);
    screen.Type(viewer[0].id, {"alt+i", "h"});
    const auto all = ExpectInside(*doc, 2, "with the histogram");
    const auto histogram = std::find_if(all.begin(), all.end(), [](const XWindow& x) { return x.title.rfind("Histogram ", 0) == 0; });
    ASSERT_NE(histogram, all.end());
    screen.Shoot("histogram-float-edges");
    // The plot's first and last columns of bars: full height for the infinities' blocks of 800, with
    // white on either side.
    const QImage plot = screen.Grab(histogram->id);
    ASSERT_FALSE(plot.isNull());
    // The bars' bottom row: the lowest dark row of the plot.
    int bottom = -1;
    for (int y = plot.height() - 1; y >= 0 && bottom < 0; --y)
        for (int x = 0; x < plot.width(); ++x)
            if (qGray(plot.pixel(x, y)) == 0) {
                bottom = y;
                break;
            }
    ASSERT_GE(bottom, 0);
    std::vector<int> dark;
    for (int x = 0; x < plot.width(); ++x) dark.push_back(qGray(plot.pixel(x, bottom)) == 0);
    const auto first = std::find(dark.begin(), dark.end(), 1) - dark.begin();
    const auto last = dark.rend() - std::find(dark.rbegin(), dark.rend(), 1) - 1;
    EXPECT_GT(first, 10) << "the first bar lies under the labels or on the edge";
    EXPECT_LT(last, plot.width() - 2) << "the last bar lies on the edge";
    EXPECT_EQ(qGray(plot.pixel(int(first) - 1, bottom)), 255);
    EXPECT_EQ(qGray(plot.pixel(int(last) + 1, bottom)), 255);
    // Hover the first bin: the -inf block is marked (yellow), the NaN block not.
    // Moves apart in time, so that none is folded into another: the first after opening marks nothing.
    for (int dy : {9, 7, 5, 3}) {
        Output(screen.Tool("xdotool"),
               {"mousemove", "--window", QString::fromStdString(histogram->id), QString::number(first),
                QString::number(bottom - dy)},
               screen.Display());
        std::this_thread::sleep_for(300ms);
    }
    // The -inf block (top-left of the picture) turned yellow; the NaN block stays black.
    const QImage picture = screen.Grab(viewer[0].id);
    int yellow = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            yellow += qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 0;
        }
    EXPECT_GE(yellow, 800) << "the first bin's block is not marked";
    EXPECT_LT(yellow, 900) << "more than the first bin's pixels are marked";
    screen.Shoot("histogram-float-first-bin");
    doc->CloseViewer();
}

// The huge image's viewer and its histogram and neighbourhood windows.
TEST_F(ViewerScreenFit, AHugeImagesViewerAndItsAnalysisWindowsStayOnTheScreen) {
    auto doc = Show(9000, 7000, "fit 9000x7000");
    ASSERT_TRUE(doc->IsViewerRunning());
    const auto viewer = ExpectInside(*doc, 1, "viewer");
    ASSERT_EQ(viewer.size(), 1u);
    XScreen::Instance().Shoot("viewer-9000x7000");
    const XScreen& screen = XScreen::Instance();
    // "&Image" > "&Histogram", then "&Neighbours".
    screen.Type(viewer[0].id, {"alt+i", "h"});
    ExpectInside(*doc, 2, "with the histogram");
    screen.Type(viewer[0].id, {"alt+n"});
    const auto all = ExpectInside(*doc, 3, "with the neighbourhood view");
    XScreen::Instance().Shoot("viewer-9000x7000-analysis");
    std::vector<std::string> titles;
    for (const XWindow& w : all) titles.push_back(w.title);
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [](const std::string& t) { return t.rfind("Histogram ", 0) == 0; }));
    EXPECT_TRUE(std::find(titles.begin(), titles.end(), "Neighbourhood View") != titles.end());
    doc->CloseViewer();
}

// Mixed bits, so that a few pixels in a row are found nowhere else, with every level at least once
// (the grey palette then shows each level as itself).
uint8_t Mixed(int x, int y) {
    if (y == 0 && x < 2) return uint8_t(x == 0 ? 0 : 255);
    uint32_t v = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    return uint8_t(v);
}

// Where the picture holds the block (rows of grey levels), pixel for pixel; none: (-1, -1).
QPoint Find(const QImage& picture, const std::vector<std::vector<uint8_t>>& block) {
    const int rows = int(block.size());
    const int columns = rows ? int(block[0].size()) : 0;
    if (picture.isNull() || !rows || !columns) return QPoint(-1, -1);
    auto grey = [](QRgb c, uint8_t v) { return qRed(c) == v && qGreen(c) == v && qBlue(c) == v; };
    for (int y = 0; y + rows <= picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x + columns <= picture.width(); ++x) {
            if (!grey(line[x], block[0][0])) continue;
            bool all = true;
            for (int j = 0; j < rows && all; ++j) {
                const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y + j));
                for (int i = 0; i < columns && all; ++i) all = grey(row[x + i], block[size_t(j)][size_t(i)]);
            }
            if (all) return QPoint(x, y);
        }
    }
    return QPoint(-1, -1);
}

bool Shows(const QImage& picture, const std::vector<std::vector<uint8_t>>& block) { return Find(picture, block).x() >= 0; }

// Every row and column of a picture can be brought into view by the scroll bar, the keys and the
// wheel, whatever its shape and zoom: the last rows and columns of a known pattern are looked for in
// what the X server shows of the window. A zoom grows the window to show the picture: a tiny one is
// then seen whole, a thin one keeps its rows in view with the bar along its long way.
TEST_F(ViewerScreenFit, TheFarCornerOfEveryShapeScrollsIntoView) {
    struct Case {
        QSize size;
        int doublings;  // "x2" this many times
        bool smooth;    // "x2 Smooth" first
    };
    const Case cases[] = {{{5000, 2}, 0, false}, {{2000, 300}, 0, false}, {{3, 3}, 0, true}, {{3, 3}, 1, false},
                          {{3, 3}, 2, false},    {{1, 1}, 1, false},      {{1, 1}, 2, false}, {{5000, 2}, 1, false}};
    const auto pattern = Mixed;
    const uint8_t three[3][3] = {{0, 40, 90}, {255, 130, 60}, {20, 200, 170}};
    const XScreen& screen = XScreen::Instance();
    for (const Case& c : cases) {
        const int w = c.size.width(), h = c.size.height();
        const bool tiny = w <= 3;
        const std::string name = "reach " + std::to_string(w) + "x" + std::to_string(h) +
                                 (c.smooth ? " smooth" : c.doublings ? " x" + std::to_string(1 << c.doublings) : "");
        SCOPED_TRACE(name);
        // A 1 x 1 picture in a grey found nowhere else on the screen.
        const auto level = [&](int x, int y) { return w == 1 ? uint8_t(137) : tiny ? three[y][x] : pattern(x, y); };
        auto doc = Show(w, h, name, level);
        ASSERT_TRUE(doc->IsViewerRunning());
        const auto windows = ExpectInside(*doc, 1, name);
        ASSERT_EQ(windows.size(), 1u);
        const std::string id = windows[0].id;
        // The displayed picture's grey levels, top row first.
        std::vector<std::vector<uint8_t>> shown(size_t(h), std::vector<uint8_t>(size_t(w), 0));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) shown[size_t(y)][size_t(x)] = level(x, y);
        if (c.smooth) {
            // "&Zoom" > "x2 Smooth"; the display bitmap is doubled in its stored order, bottom row first.
            screen.Type(id, {"alt+z", "Down", "Down", "Return"});
            std::vector<uint8_t> plane, doubled(size_t(4 * w * h));
            for (int y = h - 1; y >= 0; --y) plane.insert(plane.end(), shown[size_t(y)].begin(), shown[size_t(y)].end());
            ASSERT_EQ(SmoothDoublePlane(plane.data(), h, w, doubled.data()), 0);
            shown.assign(size_t(2 * h), std::vector<uint8_t>(size_t(2 * w)));
            for (int y = 0; y < 2 * h; ++y)
                for (int x = 0; x < 2 * w; ++x) shown[size_t(2 * h - 1 - y)][size_t(x)] = doubled[size_t(y * 2 * w + x)];
        }
        for (int k = 0; k < c.doublings; ++k) {
            // "&Zoom" > "x2": each pixel drawn as 2 x 2.
            screen.Type(id, {"alt+z", "Return"});
            std::vector<std::vector<uint8_t>> twice;
            for (const auto& row : shown) {
                std::vector<uint8_t> wide;
                for (uint8_t v : row) wide.insert(wide.end(), 2, v);
                twice.push_back(wide);
                twice.push_back(wide);
            }
            shown = twice;
        }
        std::string shot = "reach-" + name.substr(6);
        std::replace(shot.begin(), shot.end(), ' ', '-');
        if (tiny) {
            // The window has grown: the whole picture in view, nothing to scroll.
            screen.SettledWindowsOf(doc->ViewerProcessId(), 1);
            screen.Shoot(shot);
            EXPECT_TRUE(Shows(screen.Grab(id), shown)) << "the whole zoomed picture is not in view";
            doc->CloseViewer();
            continue;
        }
        screen.SettledWindowsOf(doc->ViewerProcessId(), 1);
        // The last two rows and up to 8 last columns.
        const int rows = 2, columns = std::min<int>(8, int(shown[0].size()));
        std::vector<std::vector<uint8_t>> corner;
        for (size_t y = shown.size() - size_t(rows); y < shown.size(); ++y)
            corner.emplace_back(shown[y].end() - columns, shown[y].end());
        const QSize size = screen.SizeOf(id);
        ASSERT_FALSE(size.isEmpty());
        screen.Shoot(shot + "-start");
        EXPECT_FALSE(Shows(screen.Grab(id), corner)) << "the far corner is in view from the start";
        // Each picture needs one bar only, which ends at the window's bottom-right corner: its arrow.
        screen.Click(id, QPoint(size.width() - 4, size.height() - 4), 60 << c.doublings);
        EXPECT_TRUE(Shows(screen.Grab(id), corner)) << "by the scroll bar";
        screen.Shoot(shot + "-bar");
        screen.Type(id, {"ctrl+Home"});
        EXPECT_FALSE(Shows(screen.Grab(id), corner)) << "Ctrl+Home";
        screen.Type(id, {"ctrl+End"});
        EXPECT_TRUE(Shows(screen.Grab(id), corner)) << "by Ctrl+End";
        screen.Type(id, {"ctrl+Home", "End"});
        EXPECT_TRUE(Shows(screen.Grab(id), corner)) << "by End";
        screen.Type(id, {"ctrl+Home"});
        // The wheel, over the window away from its bars.
        screen.Click(id, QPoint(size.width() / 3, size.height() / 2), 40 << c.doublings, 5);
        EXPECT_TRUE(Shows(screen.Grab(id), corner)) << "by the wheel";
        if (h == 2 && c.doublings == 0) {
            // A right-button drag along the second row draws a line profile: the rows are no longer
            // under the scroll bar.
            screen.Type(id, {"ctrl+Home"});
            const QPoint at = Find(screen.Grab(id), {std::vector<uint8_t>(shown[0].begin(), shown[0].begin() + 8)});
            ASSERT_GE(at.x(), 0) << "the first row is not shown";
            const QString y = QString::number(at.y() + 1);
            Output(screen.Tool("xdotool"),
                   {"mousemove", "--window", QString::fromStdString(id), QString::number(at.x() + 10), y, "mousedown", "3",
                    "mousemove", "--window", QString::fromStdString(id), QString::number(at.x() + 300), y, "mouseup", "3"},
                   screen.Display());
            EXPECT_GE(screen.SettledWindowsOf(doc->ViewerProcessId(), 2).size(), 2u) << "no line profile";
        }
        doc->CloseViewer();
    }
}

// An analysis window opens beside the picture where the screen has room, not over it, where the mouse
// must go to use it. A narrow picture's window is as wide as its menus: moved where the screen has no
// room beside the window, the neighbourhood view still finds room beside the picture. A picture of a
// few rows across the screen's top leaves room below for the line profile.
TEST_F(ViewerScreenFit, AnAnalysisWindowOpensBesideThePicture) {
    const XScreen& screen = XScreen::Instance();
    struct Case {
        QSize size;
        const char* window;  // its title's beginning
        bool crowd;          // the viewer moved where only the picture leaves room beside it
        const char* shot;
    };
    const Case cases[] = {
        {{3, 4000}, "Neighbourhood View", true, "neighbourhood"},
        {{2, 5000}, "Neighbourhood View", true, "neighbourhood"},
        {{5000, 2}, "Line Profile ", false, "line-profile"},
        {{2000, 300}, "Line Profile ", false, "line-profile"},
        {{5000, 2}, "Image Info", false, "info"},
    };
    for (const Case& c : cases) {
        const QSize s = c.size;
        SCOPED_TRACE(Name(s) + ", " + c.window);
        auto doc = Show(s.width(), s.height(), Name(s), Mixed);
        ASSERT_TRUE(doc->IsViewerRunning());
        const auto viewer = ExpectInside(*doc, 1, "viewer");
        ASSERT_EQ(viewer.size(), 1u);
        const std::string id = viewer[0].id;
        // The picture's top-left corner in the window, by its first rows and columns.
        std::vector<std::vector<uint8_t>> corner(size_t(std::min(4, s.height())));
        for (int y = 0; y < int(corner.size()); ++y)
            for (int x = 0; x < std::min(8, s.width()); ++x) corner[size_t(y)].push_back(Mixed(x, y));
        const QPoint origin = Find(screen.Grab(id), corner);
        ASSERT_GE(origin.x(), 0) << "the picture's corner is not shown";
        const std::string program = screen.Tool("xdotool");
        const QString window = QString::fromStdString(id);
        const auto open = [&] {
            if (std::string(c.window) == "Neighbourhood View") {
                screen.Type(id, {"alt+n"});
                return;
            }
            if (std::string(c.window) == "Image Info") {
                screen.Type(id, {"alt+i", "i"});
                return;
            }
            // A right-button drag from near the corner, along or across the picture.
            const QPoint from = origin + QPoint(1, 1);
            const QPoint to = origin + QPoint(std::min(s.width(), 200) - 1, std::min(s.height(), 200) - 1);
            screen.Raise(id);
            Output(program,
                   {"mousemove", "--window", window, QString::number(from.x()), QString::number(from.y()), "mousedown", "3",
                    "mousemove", "--window", window, QString::number(to.x()), QString::number(to.y()), "mouseup", "3"},
                   screen.Display());
        };
        auto find = [&](const std::vector<XWindow>& all, const std::string& title) {
            return std::find_if(all.begin(), all.end(),
                                [&](const XWindow& w) { return title.empty() ? w.id == id : w.title.rfind(title, 0) == 0; });
        };
        open();
        auto all = ExpectInside(*doc, 2, std::string("with the ") + c.window);
        auto opened = find(all, c.window);
        ASSERT_NE(opened, all.end()) << "not opened";
        if (c.crowd) {
            // The window's width first; then the viewer moved to where only the picture leaves room.
            const int width = opened->frame.width();
            const int left = 1280 - width - s.width() - 8;
            ASSERT_GT(left + viewer[0].frame.width() + width, 1280) << "room beside the window too: no case";
            Output(program, {"windowmove", "--sync", window, QString::number(left),
                             QString::number(viewer[0].client.top() - viewer[0].frame.top())},
                   screen.Display());
            open();
            all = ExpectInside(*doc, 2, std::string("with the ") + c.window);
            opened = find(all, c.window);
            ASSERT_NE(opened, all.end()) << "not opened again";
        }
        const auto main = find(all, "");
        ASSERT_NE(main, all.end());
        // What the client shows of the picture.
        const QRect client(QPoint(0, 0), main->client.size());
        const QRect picture = QRect(origin, s).intersected(client).translated(main->client.topLeft());
        EXPECT_FALSE(opened->frame.intersects(picture))
            << "the window at " << opened->frame.x() << "," << opened->frame.y() << " " << opened->frame.width() << " x "
            << opened->frame.height() << " covers the picture at " << picture.x() << "," << picture.y() << " "
            << picture.width() << " x " << picture.height();
        screen.Shoot(std::string(c.shot) + "-" + std::to_string(s.width()) + "x" + std::to_string(s.height()));
        doc->CloseViewer();
    }
}

}  // namespace
