// The viewer reached as a user reaches it after a fresh start: a new temporary folder under the usual
// umask, the workbench's start-up cleaning, "Add image...", a double-click on the operand, and the
// real viewer program showing the picture.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "engine/core/status_messages.h"
#include "io/tiff_file.h"
#include "operands/image_operand.h"
#include "operands/operand_store.h"
#include "operands/viewer_launch.h"
#include "platform/events/question_hook.h"
#include "platform/instance_lock.h"
#include "platform/qt/viewer_channel.h"
#include "platform/report.h"
#include "platform/temp_folder.h"
#include "project/operation_manager.h"
#include "project/run/run_loop.h"
#include "tests/platform/qt_application.h"
#include "tests/support/images.h"
#include "tests/support/process.h"
#include "workbench/main_frame.h"
#include "workbench/ozo_app.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"

namespace {

constexpr int kAddImage = 33015;
constexpr int kWidth = 13;
constexpr int kHeight = 7;

// Black and white in a pattern no other part of the window shows: found in a picture of the window,
// it can only be the image at 1:1.
bool White(int x, int y) { return (x * 3 + y * 5) % 7 < 3; }

// Runs Qt's event loop in short turns, because the work waited for goes on only while events are
// handled. The condition is tested after each turn and once more when the time is up, so a result
// arriving in the last turn still counts; with a limit of zero it is tested just once.
bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done()) return true;
        QThread::msleep(5);
    }
    return done();
}

// Where the pattern lies in the picture, or (-1, -1).
QPoint FindPattern(const QImage& shot) {
    // Both bounds are inclusive, so a pattern flush with the right or bottom edge is still found.
    // A picture smaller than 13 by 7 never enters the loops and gives (-1, -1).
    for (int top = 0; top + kHeight <= shot.height(); ++top) {
        for (int left = 0; left + kWidth <= shot.width(); ++left) {
            bool same = true;
            // The flag stands in both loop conditions, so the first wrong pixel ends the
            // comparison at this position. Pixels must match exactly, alpha included: (0, 0) gives
            // 0 and must be opaque white, (1, 0) gives 3 and must be opaque black.
            for (int y = 0; y < kHeight && same; ++y)
                for (int x = 0; x < kWidth && same; ++x)
                    same = shot.pixel(left + x, top + y) == (White(x, y) ? 0xFFFFFFFFu : 0xFF000000u);
            if (same) return {left, top};
        }
    }
    return {-1, -1};
}

// SetUp redirects the process-wide state (umask, environment, hooks, viewer program) and TearDown
// puts it back. A failed assertion leaves SetUp early, yet TearDown still runs, so it has to cope
// with members that were never filled.
class ViewerFreshStart : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        OZOengine::OZO_EReport::PopulateMessages();
        ASSERT_TRUE(folder.isValid());
        savedUmask = umask(022);
        ASSERT_EQ(mkdir(Path("tmp").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(Path("run").c_str(), 0700), 0);
        // The variables must point into the test's folder before the clearing and the main frame
        // below, or these would work on the user's real temporary folder.
        SaveEnv("TMPDIR", Path("tmp"));
        SaveEnv("XDG_RUNTIME_DIR", Path("run"));
        SaveEnv("OZO_VIEWER_PICTURE", Path("shown.png"));
        SaveEnv("QT_QPA_PLATFORM", "offscreen");
        const std::string program = ozotest::ProgramPath("bin/ozoImage");
        ASSERT_FALSE(program.empty()) << "OZO_BINARY_DIR is not set";
        SetViewerProgram(program);
        lock = std::make_unique<ozo::InstanceLock>("OZO_Application");
        ASSERT_TRUE(lock->Lock(10)) << lock->Error();
        // "Add image..." asks for its file; nothing else may ask anything.
        SetQuestionHook([this](const OZO_Question& q) {
            OZO_Answer a;
            a.button = OZO_Answer::kIdOk;
            // Any other question is answered with OK so that the test runs on, and its text is
            // kept to fail the test later.
            if (q.kind == OZO_Question::OpenFile) a.path = Path("plate.tif");
            else asked.push_back(q.text);
            return a;
        });
        ozo::SetReportHook([this](const std::string& text, const std::string& title) {
            asked.push_back(title + ": " + text);
        });
        // The workbench's start-up: whatever an earlier run left is cleared, the folder included.
        ASSERT_TRUE(ozo::ClearTempFolder());
        // With the folder proven absent here, finding it later shows that it was made anew.
        ASSERT_FALSE(std::filesystem::exists(Path("tmp/ozo")));
        frame = std::make_unique<CMainFrame>(QString::fromStdString(Path("recent.ini")));
        frame->show();
    }

    void TearDown() override {
        // The frame goes first, while the hooks it may still call are in place. The hooks capture
        // this fixture, so they must be removed before it is destroyed.
        if (frame) frame->CloseAllChildren();
        frame.reset();
        ozo::SetReportHook(nullptr);
        SetQuestionHook({});
        SetViewerProgram({});
        lock.reset();
        for (auto& [name, value] : savedEnv) {
            if (value.empty()) unsetenv(name.c_str());
            else setenv(name.c_str(), value.c_str(), 1);
        }
        umask(savedUmask);
    }

    std::string Path(const std::string& name) const { return folder.filePath(QString::fromStdString(name)).toStdString(); }

    void SaveEnv(const std::string& name, const std::string& value) {
        const char* old = getenv(name.c_str());
        // An unset variable is stored as an empty string, which TearDown takes as the sign to
        // remove it again.
        savedEnv.emplace_back(name, old ? old : "");
        setenv(name.c_str(), value.c_str(), 1);
    }

    void WritePlate() {
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pixels[size_t(y) * kWidth + x] = White(x, y) ? 255 : 0;
        const auto image = ozotest::MakeImage(2, kWidth, kHeight, pixels);
        OZOio::OZO_TIFF file(kWidth, kHeight, 2);
        file.originalWidth = kWidth;
        file.originalHeight = kHeight;
        // The file works on the pinned pixels, so the pin is held until Write has returned.
        file.SetPixelBuffer(image->store->Pin());
        ASSERT_EQ(file.Write(Path("plate.tif")), 0);
        image->store->Unpin();
    }

    // Declared first and therefore destroyed last: the directory is deleted only after the other
    // members are gone.
    QTemporaryDir folder;
    mode_t savedUmask = 022;
    std::vector<std::pair<std::string, std::string>> savedEnv;
    std::unique_ptr<ozo::InstanceLock> lock;
    std::unique_ptr<CMainFrame> frame;
    std::vector<std::string> asked;
};

TEST_F(ViewerFreshStart, ADoubleClickShowsThePictureAndASecondRaisesIt) {
    WritePlate();
    ASSERT_TRUE(ProcessCommandLine(*frame, {"OZO"}));
    ASSERT_EQ(OpenProjects().size(), 1u);
    COzoDoc* doc = OpenProjects().front();
    // The project's memory manager made the folder again: private, under a umask that opens new
    // folders to everybody.
    struct stat st {};
    // lstat does not follow links, so a symbolic link in the folder's place would be examined
    // itself.
    ASSERT_EQ(lstat(Path("tmp/ozo").c_str(), &st), 0);
    // The mask drops the file type and keeps the special bits. A plain mkdir with 0777 under umask
    // 022 would give 0755 and fail here.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    ASSERT_TRUE(frame->OnCommand(kAddImage));
    COzoView* view = nullptr;
    // The view is fetched anew in each turn. One stored operand is not enough: the worker, the run
    // and the current operation must all have finished before the double-click.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            view = doc->FirstView();
            return view && doc->OpdManager().Store().Count() == 1 && !doc->OpManager().IsWorkerRunning() &&
                   !view->RunLoop().RunGoing() && doc->OpManager().Execution().Current() == nullptr;
        },
        std::chrono::seconds(60)));
    auto* operand = dynamic_cast<OZO_ImgDoc*>(doc->OpdManager().Store().FindById(1));
    ASSERT_NE(operand, nullptr);

    const QPoint inside(operand->Frame().left + 5, operand->Frame().top + 5);
    // The operand's frame is in document coordinates, while the mouse handler takes a point
    // relative to the visible part. A point at 45 with the view scrolled by 30 is passed as 15.
    view->OnLButtonDblClk(inside - view->GetScrollPosition());
    // Reported before the viewer is checked, so that a failed launch shows its message too.
    for (const std::string& a : asked) ADD_FAILURE() << a;
    ASSERT_TRUE(operand->IsViewerRunning());
    const int pid = operand->ViewerProcessId();
    const uint64_t key = operand->Viewer()->Key();

    // The viewer greets its workbench and shows the picture at 1:1.
    ASSERT_TRUE(ProcessEventsUntil([&] { return std::filesystem::exists(Path("shown.png")); },
                                   std::chrono::seconds(30)))
        << "the viewer showed no window";
    EXPECT_TRUE(ProcessEventsUntil([&] { return ozo::ViewerServer::Instance()->IsConnected(key); },
                                   std::chrono::seconds(10)));
    const QImage shot(QString::fromStdString(Path("shown.png")));
    ASSERT_FALSE(shot.isNull());
    // The conversion to RGB32 makes every pixel's alpha 0xFF, which the exact comparison in
    // FindPattern needs.
    EXPECT_NE(FindPattern(shot.convertToFormat(QImage::Format_RGB32)), QPoint(-1, -1))
        << "the picture is not in the window";

    // A second double-click raises the same viewer and starts no other.
    view->OnLButtonDblClk(inside - view->GetScrollPosition());
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(operand->IsViewerRunning());
    // An unchanged process id and key show that the second double-click kept the running viewer.
    EXPECT_EQ(operand->ViewerProcessId(), pid);
    EXPECT_EQ(operand->Viewer()->Key(), key);
    operand->CloseViewer();
}

}  // namespace
