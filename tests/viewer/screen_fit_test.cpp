// The viewer started by the workbench on a real X screen (Xvfb, 1280 x 1024) under a window manager
// (openbox): every frame that the window manager puts around the viewer's windows, title bar
// included, lies wholly within the screen's work area, whatever the image's shape. Skipped when the
// X tools are not installed (scripts/install-deps.sh installs them).
#include <gtest/gtest.h>

#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <chrono>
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

namespace {

using namespace std::chrono_literals;

const char* const kTools[] = {"Xvfb", "openbox", "xprop", "xwininfo", "xdotool"};

// A program's output once it has ended; empty when it failed.
std::string Output(const std::string& program, const QStringList& args, const std::string& display) {
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display));
    p.setProcessEnvironment(environment);
    p.start(QString::fromStdString(program), args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return p.readAllStandardOutput().toStdString();
}

// The numbers of a text, in order ("0x3a" and "12," both count).
std::vector<long> Numbers(const std::string& text) {
    std::vector<long> out;
    for (size_t i = 0; i < text.size();) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) ||
            (text[i] == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            size_t used = 0;
            out.push_back(std::stol(text.substr(i), &used, 0));
            i += used;
        } else {
            ++i;
        }
    }
    return out;
}

// The value of "label: n" in xwininfo's report.
long Field(const std::string& report, const std::string& label) {
    const size_t at = report.find(label + ":");
    if (at == std::string::npos) return -1;
    return std::stol(report.substr(at + label.size() + 1));
}

struct Window {
    std::string id;
    std::string title;
    QRect frame;  // the client grown by the window manager's frame extents
};

// A virtual screen with a window manager, for the whole program; the viewers it starts inherit it.
class Screen {
public:
    static Screen& Instance() {
        static Screen screen;
        return screen;
    }
    const std::string& Missing() const { return missing_; }
    bool Ready() const { return ready_; }
    const std::string& Why() const { return why_; }

    std::string Tool(const char* name) const { return tools_.at(name); }
    const std::string& Display() const { return display_; }

    // The work area the window manager announces (the screen less its panels).
    QRect WorkArea() const {
        const auto n = Numbers(Output(Tool("xprop"), {"-root", "_NET_WORKAREA"}, display_));
        if (n.size() < 4) return {};
        return QRect(int(n[0]), int(n[1]), int(n[2]), int(n[3]));
    }

    // The visible windows of a process with their frames; empty entries for windows not yet framed.
    std::vector<Window> WindowsOf(int64_t pid) const {
        std::vector<Window> out;
        std::istringstream ids(Output(Tool("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(pid)}, display_));
        for (std::string id; ids >> id;) {
            const std::string info = Output(Tool("xwininfo"), {"-id", QString::fromStdString(id)}, display_);
            const auto extents = Numbers(Output(Tool("xprop"), {"-id", QString::fromStdString(id), "_NET_FRAME_EXTENTS"}, display_));
            if (info.empty()) continue;
            Window w;
            w.id = id;
            const size_t quote = info.find('"');
            if (quote != std::string::npos) w.title = info.substr(quote + 1, info.find('"', quote + 1) - quote - 1);
            const QRect client(int(Field(info, "Absolute upper-left X")), int(Field(info, "Absolute upper-left Y")),
                               int(Field(info, "Width")), int(Field(info, "Height")));
            // left, right, top, bottom; a window the manager has not framed yet has none.
            if (extents.size() == 4)
                w.frame = client.adjusted(int(-extents[0]), int(-extents[2]), int(extents[1]), int(extents[3]));
            out.push_back(w);
        }
        return out;
    }

    // The windows once framed and unchanged for a while (the viewer may fit itself again once).
    std::vector<Window> SettledWindowsOf(int64_t pid, size_t atLeast) const {
        std::vector<Window> last;
        int same = 0;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto now = WindowsOf(pid);
            const bool framed = now.size() >= atLeast &&
                                std::all_of(now.begin(), now.end(), [](const Window& w) { return !w.frame.isNull(); });
            const bool unchanged = now.size() == last.size() &&
                                   std::equal(now.begin(), now.end(), last.begin(), [](const Window& a, const Window& b) {
                                       return a.id == b.id && a.frame == b.frame;
                                   });
            same = framed && unchanged ? same + 1 : 0;
            last = now;
            if (same >= 3) return last;
            std::this_thread::sleep_for(150ms);
        }
        return last;
    }

    void Raise(const std::string& window) const {
        Output(Tool("xdotool"), {"windowactivate", "--sync", QString::fromStdString(window)}, display_);
    }

    // Keys typed into the window (focused first).
    void Type(const std::string& window, const QStringList& keys) const {
        Raise(window);
        QStringList args = {"key", "--clearmodifiers"};
        args += keys;
        Output(Tool("xdotool"), args, display_);
    }

    // The whole screen as a PNG, when pictures are asked for (OZO_WINDOW_SHOTS names the folder).
    void Shoot(const std::string& name) const {
        const char* folder = std::getenv("OZO_WINDOW_SHOTS");
        const QString import = QStandardPaths::findExecutable("import");
        if (!folder || import.isEmpty()) return;
        Output(import.toStdString(), {"-window", "root", QString::fromStdString(std::string(folder) + "/" + name + ".png")}, display_);
    }

private:
    Screen() {
        for (const char* name : kTools) {
            const std::string path = QStandardPaths::findExecutable(name).toStdString();
            if (path.empty()) missing_ += std::string(missing_.empty() ? "" : ", ") + name;
            tools_[name] = path;
        }
        if (!missing_.empty()) return;
        // Under a loaded machine a window manager has now and then never come up on its new screen
        // (its log empty): each try starts both afresh, and the last one's state is told.
        for (int attempt = 0; attempt < 3 && !ready_; ++attempt) {
            wm_.reset();
            xvfb_.reset();
            ready_ = StartScreen();
        }
    }

    // Xvfb picks a free display and writes its number; openbox is up once it has set the work area.
    bool StartScreen() {
        xvfb_ = std::make_unique<ozotest::Process>(Tool("Xvfb"),
                                                   std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1280x1024x24",
                                                                            "-nolisten", "tcp"},
                                                   std::map<std::string, std::string>{}, scratch_ / "display", scratch_ / "xvfb.log");
        if (!ozotest::WaitUntil([&] { return ozotest::ReadFile(scratch_ / "display").find('\n') != std::string::npos; }, 30s)) {
            why_ = "Xvfb did not start: " + ozotest::ReadFile(scratch_ / "xvfb.log");
            return false;
        }
        display_ = ":" + std::to_string(std::stoi(ozotest::ReadFile(scratch_ / "display")));
        wm_ = std::make_unique<ozotest::Process>(Tool("openbox"), std::vector<std::string>{"--sm-disable"},
                                                 std::map<std::string, std::string>{{"DISPLAY", display_}},
                                                 scratch_ / "wm.out", scratch_ / "wm.log");
        if (!ozotest::WaitUntil([&] { return !WorkArea().isEmpty(); }, 20s)) {
            why_ = "openbox did not start on " + display_ + " (Xvfb " + (xvfb_->Running() ? "running" : "ended") +
                   ", openbox " + (wm_->Running() ? "running" : "ended") + "): " + ozotest::ReadFile(scratch_ / "wm.log") +
                   ozotest::ReadFile(scratch_ / "xvfb.log");
            return false;
        }
        return true;
    }

    ozotest::ScratchFolder scratch_;
    std::map<std::string, std::string> tools_;
    std::string missing_;
    std::string why_;
    std::string display_;
    bool ready_ = false;
    std::unique_ptr<ozotest::Process> xvfb_;
    std::unique_ptr<ozotest::Process> wm_;
};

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
        const Screen& screen = Screen::Instance();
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

    // An 8-bit operand of the size with a diagonal ramp, shown by the workbench's viewer.
    std::unique_ptr<OZO_ImgDoc> Show(int width, int height, const std::string& name) {
        auto doc = std::make_unique<OZO_ImgDoc>(kPlace, width, height, 2, true);
        uint8_t* pixels = doc->Image()->store->Pin();
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x) pixels[y * width + x] = uint8_t((x + y) & 0xFF);
        doc->Image()->store->Unpin();
        doc->Image()->PixelsChanged();
        doc->RebuildPalettizer(*doc->DisplayImage());
        doc->id = doc->ownerId = ++lastId_;
        doc->name = name;
        doc->ownerView = &view_;
        doc->ShowFullSize();
        EXPECT_TRUE(reports_.empty()) << reports_.front();
        return doc;
    }

    // Every framed window of the process lies in the work area; the windows, for further use.
    std::vector<Window> ExpectInside(const OZO_ImgDoc& doc, size_t windows, const std::string& what) {
        const Screen& screen = Screen::Instance();
        const QRect area = screen.WorkArea();
        EXPECT_EQ(area, QRect(0, 0, 1280, 1024));
        const auto found = screen.SettledWindowsOf(doc.viewerProcessId, windows);
        EXPECT_GE(found.size(), windows) << what;
        for (const Window& w : found) {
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
        const auto windows = Screen::Instance().WindowsOf(docs[i]->viewerProcessId);
        if (!windows.empty()) Screen::Instance().Raise(windows[0].id);
        Screen::Instance().Shoot("viewer-" + std::to_string(shapes[i].width()) + "x" + std::to_string(shapes[i].height()));
    }
    for (auto& doc : docs) doc->CloseViewer();
}

// The huge image's viewer and its histogram and neighbourhood windows.
TEST_F(ViewerScreenFit, AHugeImagesViewerAndItsAnalysisWindowsStayOnTheScreen) {
    auto doc = Show(9000, 7000, "fit 9000x7000");
    ASSERT_TRUE(doc->IsViewerRunning());
    const auto viewer = ExpectInside(*doc, 1, "viewer");
    ASSERT_EQ(viewer.size(), 1u);
    Screen::Instance().Shoot("viewer-9000x7000");
    const Screen& screen = Screen::Instance();
    // "&Image" > "&Histogram", then "&Neighbours".
    screen.Type(viewer[0].id, {"alt+i", "h"});
    ExpectInside(*doc, 2, "with the histogram");
    screen.Type(viewer[0].id, {"alt+n"});
    const auto all = ExpectInside(*doc, 3, "with the neighbourhood view");
    Screen::Instance().Shoot("viewer-9000x7000-analysis");
    std::vector<std::string> titles;
    for (const Window& w : all) titles.push_back(w.title);
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [](const std::string& t) { return t.rfind("Histogram ", 0) == 0; }));
    EXPECT_TRUE(std::find(titles.begin(), titles.end(), "Neighbourhood View") != titles.end());
    doc->CloseViewer();
}

}  // namespace
