// The manual sub-image selection replayed through the real region window: a project whose selection
// block records (10, 5, 50, 25) is opened as the command line opens it, the window opens preset with
// that rectangle, Select is pressed, and the TIFF the project saves holds the source block (both
// files written and read by libtiff here).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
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
#include "tests/io/tiff_fixtures.h"
#include "tests/platform/qt_application.h"
#include "workbench/main_frame.h"
#include "workbench/ozo_app.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"
#include "workbench/project_file.h"
#include "workbench/run_loop.h"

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
        SetQuestionHook([this](const OZO_Question& q) {
            asked.push_back(q);
            OZO_Answer a;
            a.button = (q.flags & 0xF) == OZO_Question::kOk ? OZO_Answer::kIdOk : OZO_Answer::kIdNo;
            return a;
        });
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

TEST_F(RegionEndToEnd, RecordedRectangleOpensPresetAndSelectSavesTheSourceBlock) {
    const std::string image = folder.filePath("plate.tif").toStdString();
    std::vector<uint8_t> pixels(size_t(kW) * kH);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 37 + i / kW) % 253);
    ozotest::TiffLayout layout;
    layout.width = kW;
    layout.height = kH;
    ozotest::WriteTiff(image, layout, pixels);

    TextLines project = {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>", "<Op>", Element("OpCode", 1),
                         Element("OpdIdDest1", 1), Element("OpdPathDest1", image)};
    Place(project, "Dest1", 45, 60);
    project.insert(project.end(), {"</Op>", "<Op>", Element("OpCode", 47), Element("OpdIdSrc1", 1), Element("OpdIdDest1", 2)});
    Place(project, "Src1", 45, 60);
    Place(project, "Dest1", 45, 240);
    project.insert(project.end(), {Element("OpdTopSelect", 5), Element("OpdLeftSelect", 10), Element("OpdBotSelect", 25),
                                   Element("OpdRghtSelect", 50), "</Op>", "<Op>", Element("OpCode", 2),
                                   Element("OpdIdSrc1", 2), Element("OpdPathSrc1", "ignored")});
    Place(project, "Src1", 45, 240);
    project.insert(project.end(), {Element("FType", 1), "</Op>", "</OpLog>", "</Proj>"});
    const std::string projectPath = folder.filePath("select.ozj").toStdString();
    std::string reason;
    ASSERT_TRUE(WriteProjectFile(projectPath, project, reason)) << reason;

    ASSERT_TRUE(ProcessCommandLine(*frame, {"OZO", QString::fromStdString(projectPath)}));
    ASSERT_EQ(OpenProjects().size(), 1u);
    COzoDoc* doc = OpenProjects().front();

    ASSERT_TRUE(Until([] { return RegionWindow() != nullptr; }));
    OZO_ImgRgnSel* window = RegionWindow();
    EXPECT_EQ(window->Selection(), (OZO_Rect{10, 5, 50, 25}));
    OZO_SelctDlg* dialog = window->Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    using namespace region_ids;
    EXPECT_EQ(dialog->Edit(kTop)->text(), "5");
    EXPECT_EQ(dialog->Edit(kLeft)->text(), "10");
    EXPECT_EQ(dialog->Edit(kBottom)->text(), "25");
    EXPECT_EQ(dialog->Edit(kRight)->text(), "50");
    // The window shows the whole picture, not a part of it.
    EXPECT_EQ(window->Bitmap()->Width(), int(kW));
    EXPECT_EQ(window->Bitmap()->Height(), int(kH));

    auto* select = dialog->findChild<QPushButton*>(QString::number(kSelect));
    ASSERT_NE(select, nullptr);
    select->click();

    ASSERT_TRUE(Until([&] {
        COzoView* view = doc->FirstView();
        return view && doc->opdManager->store.Count() == 2 && !doc->opManager->IsWorkerRunning() &&
               !view->RunLoop().RunGoing() && doc->opManager->Execution().Current() == nullptr;
    }));
    EXPECT_EQ(RegionWindow(), nullptr);
    for (const OZO_Question& q : asked) ADD_FAILURE() << "asked: " << q.text;

    // A save names its file after the operand.
    OZO_Operand* copy = doc->opdManager->store.FindById(2);
    ASSERT_NE(copy, nullptr);
    const ozotest::Read got = ozotest::ReadWithLibtiff(copy->OutputBaseName() + ".tif");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.width, 40u);
    EXPECT_EQ(got.height, 20u);
    EXPECT_EQ(got.bitsPerSample, 8);
    std::vector<uint8_t> block;
    for (uint32_t y = 5; y < 25; ++y)
        for (uint32_t x = 10; x < 50; ++x) block.push_back(pixels[size_t(y) * kW + x]);
    EXPECT_EQ(got.rows, block);
}

}  // namespace
