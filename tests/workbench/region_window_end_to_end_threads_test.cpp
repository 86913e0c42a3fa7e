// The manual sub-image selection replayed through the real region window: a project whose selection
// block records a rectangle is opened as the command line opens it, the window opens preset with
// that rectangle (clipped to a smaller image), Select is pressed, and the TIFF the project saves holds
// the source block (both files written and read by libtiff here). A choice that is cancelled or gives
// no sub-image ends the run with the operation error report, the status bar back at rest.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/status_messages.h"
#include "operand_views/region_window.h"
#include "platform/events/question_hook.h"
#include "platform/instance_lock.h"
#include "project/operation_manager.h"
#include "project/run/run_loop.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/platform/qt_application.h"
#include "workbench/main_frame.h"
#include "workbench/ozo_app.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"
#include "project/project_file.h"
#include "workbench/status_bar.h"

namespace {

constexpr uint32_t kW = 60, kH = 40;

std::string Element(const std::string& key, int value) {
    return "<" + key + ">" + std::to_string(value) + "</" + key + ">";
}
std::string Element(const std::string& key, const std::string& text) { return "<" + key + ">" + text + "</" + key + ">"; }

void Place(TextLines& out, const std::string& slot, int top, int left) {
    out.push_back(Element("OpdTop" + slot, top));
    out.push_back(Element("OpdLeft" + slot, left));
    out.push_back(Element("OpdBot" + slot, top + 90));
    out.push_back(Element("OpdRght" + slot, left + 120));
}

class RegionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        OZOengine::OZO_EReport::PopulateMessages();
        ASSERT_TRUE(folder.isValid());
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
        ASSERT_TRUE(QDir(folder.path()).mkdir("tmp"));
        ASSERT_TRUE(QDir(folder.path()).mkdir("run"));
        QFile::setPermissions(folder.filePath("run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        SaveEnv("TMPDIR", folder.filePath("tmp"));
        SaveEnv("XDG_RUNTIME_DIR", folder.filePath("run"));
        lock = std::make_unique<ozo::InstanceLock>("OZO_Application");
        ASSERT_TRUE(lock->Lock(10)) << lock->Error();
        AnswerQuestions();
        frame = std::make_unique<CMainFrame>(folder.filePath("recent.ini"));
        frame->show();
    }

    void TearDown() override {
        if (frame) frame->CloseAllChildren();
        frame.reset();
        SetQuestionHook({});
        lock.reset();
        for (auto& [name, value] : savedEnv) {
            if (value.isNull()) unsetenv(name.c_str());
            else setenv(name.c_str(), value.toUtf8().constData(), 1);
        }
        QDir::setCurrent(previousFolder);
    }

    // Questions are recorded and answered OK, or No where there is a choice.
    void AnswerQuestions() {
        SetQuestionHook([this](const OZO_Question& q) {
            asked.push_back(q);
            OZO_Answer a;
            a.button = (q.flags & 0xF) == OZO_Question::kOk ? OZO_Answer::kIdOk : OZO_Answer::kIdNo;
            return a;
        });
    }

    void SaveEnv(const std::string& name, const QString& value) {
        const char* old = getenv(name.c_str());
        savedEnv.emplace_back(name, old ? QString::fromUtf8(old) : QString());
        setenv(name.c_str(), value.toUtf8().constData(), 1);
    }

    // Events are handled until the condition holds; false after a minute.
    static bool Until(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (done()) return true;
            QThread::msleep(1);
        }
        return false;
    }

    static OZO_ImgRgnSel* RegionWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* region = dynamic_cast<OZO_ImgRgnSel*>(w); region && region->isVisible()) return region;
        return nullptr;
    }

    QTemporaryDir folder;
    QString previousFolder;
    std::vector<std::pair<std::string, QString>> savedEnv;
    std::unique_ptr<ozo::InstanceLock> lock;
    std::unique_ptr<CMainFrame> frame;
    std::vector<OZO_Question> asked;
};

// A ramp that differs in every pixel of the small images and in most of the large one.
std::vector<uint8_t> Ramp(uint32_t w, uint32_t h) {
    std::vector<uint8_t> pixels(size_t(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 37 + i / w) % 253);
    return pixels;
}

// The rows top..bottom, columns left..right of a w-wide image.
std::vector<uint8_t> Block(const std::vector<uint8_t>& pixels, uint32_t w, const OZO_Rect& r) {
    std::vector<uint8_t> block;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) block.push_back(pixels[size_t(y) * w + size_t(x)]);
    return block;
}

class RegionReplay : public RegionEndToEnd {
protected:
    // Writes a w x h 8-bit TIFF and a project that opens it, selects `recorded` and saves the copy as
    // TIFF, then opens the project as the command line does; waits for the region window when asked.
    OZO_ImgRgnSel* Replay(uint32_t w, uint32_t h, const OZO_Rect& recorded, bool waitForWindow = true) {
        // Named after its size, so that each replay in one folder saves a file of its own.
        const std::string image =
            folder.filePath(QString("plate%1x%2.tif").arg(w).arg(h)).toStdString();
        pixels = Ramp(w, h);
        ozotest::TiffLayout layout;
        layout.width = w;
        layout.height = h;
        ozotest::WriteTiff(image, layout, pixels);

        TextLines project = {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>", "<Op>", Element("OpCode", 1),
                             Element("OpdIdDest1", 1), Element("OpdPathDest1", image)};
        Place(project, "Dest1", 45, 60);
        project.insert(project.end(), {"</Op>", "<Op>", Element("OpCode", 47), Element("OpdIdSrc1", 1), Element("OpdIdDest1", 2)});
        Place(project, "Src1", 45, 60);
        Place(project, "Dest1", 45, 240);
        project.insert(project.end(), {Element("OpdTopSelect", recorded.top), Element("OpdLeftSelect", recorded.left),
                                       Element("OpdBotSelect", recorded.bottom), Element("OpdRghtSelect", recorded.right),
                                       "</Op>", "<Op>", Element("OpCode", 2), Element("OpdIdSrc1", 2),
                                       Element("OpdPathSrc1", "ignored")});
        Place(project, "Src1", 45, 240);
        project.insert(project.end(), {Element("FType", 1), "</Op>", "</OpLog>", "</Proj>"});
        const std::string projectPath = folder.filePath("select.ozj").toStdString();
        std::string reason;
        EXPECT_TRUE(WriteProjectFile(projectPath, project, reason)) << reason;

        started = std::chrono::steady_clock::now();
        EXPECT_TRUE(ProcessCommandLine(*frame, {"OZO", QString::fromStdString(projectPath)}));
        EXPECT_EQ(OpenProjects().size(), 1u);
        doc = OpenProjects().empty() ? nullptr : OpenProjects().front();
        if (!doc || !waitForWindow) return nullptr;
        return Until([] { return RegionWindow() != nullptr; }) ? RegionWindow() : nullptr;
    }

    // The run has ended: no step waits, no worker, the frame free and its status bar at rest.
    bool RunEnded() const {
        COzoView* view = doc->FirstView();
        return view && !view->RunLoop().RunGoing() && !doc->OpManager().IsWorkerRunning() &&
               doc->OpManager().Execution().Current() == nullptr && doc->OpManager().Execution().Interactive() == nullptr &&
               RegionWindow() == nullptr;
    }

    void ExpectStatusBarAtRest() const {
        const OZO_StatusBarState& bar = frame->StatusBar()->State();
        EXPECT_EQ(bar.progress, 0);
        EXPECT_FALSE(bar.progressVisible);
        EXPECT_FALSE(bar.busy);
        EXPECT_FALSE(frame->StatusBar()->TimerRunning());
        EXPECT_FALSE(frame->InModalState());
    }

    static std::string Boxes(OZO_SelctDlg& dialog) {
        using namespace region_ids;
        return (dialog.Edit(kLeft)->text() + "," + dialog.Edit(kTop)->text() + "," + dialog.Edit(kRight)->text() +
                "," + dialog.Edit(kBottom)->text())
            .toStdString();
    }

    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    std::vector<uint8_t> pixels;
    COzoDoc* doc = nullptr;
    std::chrono::steady_clock::time_point started;
};

TEST_F(RegionReplay, RecordedRectangleOpensPresetAndSelectSavesTheSourceBlock) {
    OZO_ImgRgnSel* window = Replay(kW, kH, {10, 5, 50, 25});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Selection(), (OZO_Rect{10, 5, 50, 25}));
    OZO_SelctDlg* dialog = window->Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Boxes(*dialog), "10,5,50,25");
    // The window shows the whole picture, not a part of it.
    EXPECT_EQ(window->Bitmap()->Width(), int(kW));
    EXPECT_EQ(window->Bitmap()->Height(), int(kH));

    auto* select = dialog->findChild<QPushButton*>(QString::number(region_ids::kSelect));
    ASSERT_NE(select, nullptr);
    select->click();

    ASSERT_TRUE(Until([&] { return doc->OpdManager().Store().Count() == 2 && RunEnded(); }));
    for (const OZO_Question& q : asked) ADD_FAILURE() << "asked: " << q.text;

    // A save names its file after the operand.
    OZO_Operand* copy = doc->OpdManager().Store().FindById(2);
    ASSERT_NE(copy, nullptr);
    const ozotest::Read got = ozotest::ReadWithLibtiff(copy->OutputBaseName() + ".tif");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.width, 40u);
    EXPECT_EQ(got.height, 20u);
    EXPECT_EQ(got.bitsPerSample, 8);
    EXPECT_EQ(got.rows, Block(pixels, kW, {10, 5, 50, 25}));
}

// A project made on a larger image, replayed on a smaller one: the dialog opens on the rectangle
// clipped to the image (the whole image when none of it is inside), takes its own values when the
// focus moves through the boxes, and Enter on its default button makes and saves that block.
TEST_F(RegionReplay, OnASmallerImageOpensClippedAndTheDefaultButtonMakesTheBlock) {
    struct Case {
        uint32_t w, h;
        OZO_Rect opened;
    };
    const Case cases[] = {{1, 1, {0, 0, 1, 1}}, {3, 5, {0, 0, 3, 5}}, {5, 3, {0, 0, 5, 3}}, {20, 30, {5, 10, 20, 30}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        asked.clear();
        OZO_ImgRgnSel* window = Replay(c.w, c.h, {5, 10, 25, 40});
        ASSERT_NE(window, nullptr);
        OZO_SelctDlg* dialog = window->Dialog();
        ASSERT_NE(dialog, nullptr);
        const OZO_Rect& o = c.opened;
        EXPECT_EQ(window->Selection(), o);
        EXPECT_EQ(Boxes(*dialog), std::to_string(o.left) + "," + std::to_string(o.top) + "," +
                                      std::to_string(o.right) + "," + std::to_string(o.bottom));
        using namespace region_ids;
        for (int id : {kTop, kLeft, kBottom, kRight, kTop}) {
            dialog->Edit(id)->setFocus();
            QApplication::processEvents();
        }
        for (const OZO_Question& q : asked) ADD_FAILURE() << "asked: " << q.text;
        EXPECT_EQ(window->Selection(), o);
        QTest::keyClick(dialog->Edit(kTop), Qt::Key_Return);

        ASSERT_TRUE(Until([&] { return RunEnded(); }));
        EXPECT_LT(Seconds(), 10.0);
        for (const OZO_Question& q : asked) ADD_FAILURE() << "asked: " << q.text;
        ExpectStatusBarAtRest();
        OZO_Operand* copy = doc->OpdManager().Store().FindById(2);
        ASSERT_NE(copy, nullptr);
        const ozotest::Read got = ozotest::ReadWithLibtiff(copy->OutputBaseName() + ".tif");
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.width, uint32_t(o.Width()));
        EXPECT_EQ(got.height, uint32_t(o.Height()));
        EXPECT_EQ(got.rows, Block(pixels, c.w, o));
        // The record holds the rectangle copied.
        const TextLines& log = doc->OpManager().LogManager()->OperationLog().Lines();
        EXPECT_NE(std::find(log.begin(), log.end(), Element("OpdRghtSelect", o.right)), log.end());
        frame->CloseAllChildren();
        ASSERT_TRUE(Until([] { return OpenProjects().empty(); }));
    }
}

// Offscreen with no hook to answer, nobody can press Select: the window takes the rectangle it opened
// on at once and the replay runs to its end.
TEST_F(RegionReplay, WithoutScreenOrHookTheOpenedRectangleIsTakenAtOnce) {
    SetQuestionHook({});
    Replay(5, 3, {5, 10, 25, 40}, false);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Until([&] { return doc->OpdManager().Store().Count() == 2 && RunEnded(); }));
    EXPECT_LT(Seconds(), 10.0);
    ExpectStatusBarAtRest();
    const ozotest::Read got = ozotest::ReadWithLibtiff(doc->OpdManager().Store().FindById(2)->OutputBaseName() + ".tif");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.rows, pixels);
    // The project's close is answered by the test again.
    AnswerQuestions();
}

// The choice ends without a sub-image: Esc in the window or in its dialog, the window going without an
// answer, or a rectangle with no pixel in the image (a press on the picture's right edge). The run
// ends at once with the operation error report and nothing of the step is left.
TEST_F(RegionReplay, AChoiceWithoutASubImageEndsTheRunWithItsStatus) {
    struct Case {
        const char* name;
        std::function<void(OZO_ImgRgnSel&)> end;
        int status;
    };
    const Case cases[] = {
        {"Esc in the window", [](OZO_ImgRgnSel& w) { QTest::keyClick(&w, Qt::Key_Escape); }, OZOengine::ST_USER_INTERRUPTED},
        {"Esc in the dialog",
         [](OZO_ImgRgnSel& w) { QTest::keyClick(w.Dialog()->Edit(region_ids::kLeft), Qt::Key_Escape); },
         OZOengine::ST_USER_INTERRUPTED},
        {"window deleted", [](OZO_ImgRgnSel& w) { delete &w; }, OZOengine::ST_USER_INTERRUPTED},
        {"no pixel inside",
         [](OZO_ImgRgnSel& w) {
             w.SetSelection({3, 0, 3, 5});
             w.OnCommand(region_ids::kSelect);
         },
         OZOengine::ST_SUBIMAGE_TOO_WIDE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        OZO_ImgRgnSel* window = Replay(3, 5, {5, 10, 25, 40});
        ASSERT_NE(window, nullptr);
        // The step that waits has shown its progress.
        EXPECT_GT(frame->StatusBar()->State().progress, 0);
        c.end(*window);
        ASSERT_TRUE(Until([&] { return RunEnded() && !asked.empty(); }));
        EXPECT_LT(Seconds(), 10.0);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].caption, "Operation error");
        EXPECT_NE(asked[0].text.find(OZOengine::OZO_EReport::GetMessageText(c.status)), std::string::npos) << asked[0].text;
        ExpectStatusBarAtRest();
        EXPECT_EQ(doc->OpdManager().Store().Count(), 1u);
        EXPECT_EQ(doc->OpdManager().Store().FindById(2), nullptr);
        EXPECT_FALSE(doc->FirstView()->RunLoop().RunGoing());
        frame->CloseAllChildren();
        ASSERT_TRUE(Until([] { return OpenProjects().empty(); }));
    }
}

}  // namespace
