// A virtual X screen (Xvfb, 1280 x 1024) with a window manager (openbox) for tests that run the
// viewer program on a real display, and the X tools that look at and drive its windows. Tests skip
// when the tools are not installed (scripts/install-deps.sh installs them).
#pragma once
#include <xcb/xcb.h>

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <cstdint>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

namespace ozotest {

using namespace std::chrono_literals;

inline const char* const kTools[] = {"Xvfb", "openbox", "xprop", "xwininfo", "xdotool"};

// A program's output once it has ended; empty when it failed.
inline std::string Output(const std::string& program, const QStringList& args, const std::string& display) {
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display));
    p.setProcessEnvironment(environment);
    p.start(QString::fromStdString(program), args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return p.readAllStandardOutput().toStdString();
}

// The numbers of a text, in order ("0x3a" and "12," both count).
inline std::vector<long> Numbers(const std::string& text) {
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
inline long Field(const std::string& report, const std::string& label) {
    const size_t at = report.find(label + ":");
    if (at == std::string::npos) return -1;
    return std::stol(report.substr(at + label.size() + 1));
}

struct XWindow {
    std::string id;
    std::string title;
    QRect client;  // on the screen
    QRect frame;   // the client grown by the window manager's frame extents
};

// A virtual screen with a window manager, for the whole program; the viewers it starts inherit it.
class XScreen {
public:
    static XScreen& Instance() {
        static XScreen screen;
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
    std::vector<XWindow> WindowsOf(int64_t pid) const {
        std::vector<XWindow> out;
        std::istringstream ids(Output(Tool("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(pid)}, display_));
        for (std::string id; ids >> id;) {
            const std::string info = Output(Tool("xwininfo"), {"-id", QString::fromStdString(id)}, display_);
            const auto extents = Numbers(Output(Tool("xprop"), {"-id", QString::fromStdString(id), "_NET_FRAME_EXTENTS"}, display_));
            if (info.empty()) continue;
            XWindow w;
            w.id = id;
            const size_t quote = info.find('"');
            if (quote != std::string::npos) w.title = info.substr(quote + 1, info.find('"', quote + 1) - quote - 1);
            const QRect client(int(Field(info, "Absolute upper-left X")), int(Field(info, "Absolute upper-left Y")),
                               int(Field(info, "Width")), int(Field(info, "Height")));
            w.client = client;
            // left, right, top, bottom; a window the manager has not framed yet has none.
            if (extents.size() == 4)
                w.frame = client.adjusted(int(-extents[0]), int(-extents[2]), int(extents[1]), int(extents[3]));
            out.push_back(w);
        }
        return out;
    }

    // The windows once framed and unchanged for a while (the viewer may fit itself again once).
    std::vector<XWindow> SettledWindowsOf(int64_t pid, size_t atLeast) const {
        std::vector<XWindow> last;
        int same = 0;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto now = WindowsOf(pid);
            const bool framed = now.size() >= atLeast &&
                                std::all_of(now.begin(), now.end(), [](const XWindow& w) { return !w.frame.isNull(); });
            const bool unchanged = now.size() == last.size() &&
                                   std::equal(now.begin(), now.end(), last.begin(), [](const XWindow& a, const XWindow& b) {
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
        if (!folder) return;
        std::this_thread::sleep_for(100ms);
        GrabOf(0, QSize(1280, 1024)).save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
    }

    // The mouse on a point of the window (its own coordinates), clicked repeat times with the button.
    void Click(const std::string& window, QPoint at, int repeat = 1, int button = 1) const {
        Raise(window);
        Output(Tool("xdotool"),
               {"mousemove", "--window", QString::fromStdString(window), QString::number(at.x()), QString::number(at.y()),
                "click", "--repeat", QString::number(repeat), "--delay", "15", QString::number(button)},
               display_);
    }

    // The window's size as the X server has it.
    QSize SizeOf(const std::string& window) const {
        const std::string info = Output(Tool("xwininfo"), {"-id", QString::fromStdString(window)}, display_);
        return info.empty() ? QSize() : QSize(int(Field(info, "Width")), int(Field(info, "Height")));
    }

    // What the screen shows of the window (raised first), as the X server has it; null on failure.
    QImage Grab(const std::string& window) const {
        Raise(window);
        const QSize size = SizeOf(window);
        if (size.isEmpty()) return {};
        // Only once everything drawn so far has reached the server.
        std::this_thread::sleep_for(100ms);
        return GrabOf(uint32_t(std::stoul(window)), size);
    }

private:
    // The window's contents (0: the whole screen) through the X server.
    QImage GrabOf(uint32_t window, QSize size) const {
        xcb_connection_t* connection = xcb_connect(display_.c_str(), nullptr);
        QImage out;
        if (connection && !xcb_connection_has_error(connection)) {
            const xcb_window_t id = window ? xcb_window_t(window) : xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
            xcb_get_image_reply_t* reply = xcb_get_image_reply(
                connection,
                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, id, 0, 0, uint16_t(size.width()), uint16_t(size.height()), ~0u),
                nullptr);
            // A 24-bit screen gives 32 bits a pixel, blue first.
            if (reply && reply->depth == 24 && xcb_get_image_data_length(reply) == size.width() * size.height() * 4)
                out = QImage(xcb_get_image_data(reply), size.width(), size.height(), QImage::Format_RGB32).copy();
            free(reply);
        }
        if (connection) xcb_disconnect(connection);
        return out;
    }

    XScreen() {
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

}  // namespace ozotest
