// The workbench's side of the viewer: the transfer file, the command line, the process and the
// channel back, with a stub program and with the real viewer.
#include "operand_views/project_view.h"
#include "operands/viewer_launch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QAbstractScrollArea>
#include <chrono>
#include <cstring>
#include <set>

#include "operands/image_operand.h"
#include "platform/qt/viewer_channel.h"
#include "platform/report.h"
#include "platform/temp_folder.h"
#include "tests/platform/message_recorder.h"
#include "tests/platform/qt_application.h"
#include "tests/support/process.h"

namespace {

using namespace std::chrono_literals;

// Runs an image operand through ShowFullSize and CloseViewer and checks what the started program
// receives and what is left behind. The program is whatever SetViewerProgram names: a shell stub
// that records its arguments and environment, one that exits at once, a path that does not exist,
// or the built ozoImage. The suite sets up one server and one temporary folder for all cases,
// while the report hook and the program path are set and cleared around each case. Listings of the
// folder before and after a call show whether the call left a transfer file.
const OZO_Rect kFrame{0, 0, 100, 100};

// Stands as the operands' owner view and keeps every message it is sent, so a test can assert at
// its end that starting and closing a viewer sent none.
class FakeView : public OZO_View {
public:
    intptr_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override {
        received.push_back({message, wParam, lParam});
        return 0;
    }
    struct Message {
        uint32_t message;
        uint64_t wParam;
        int64_t lParam;
    };
    std::vector<Message> received;
};

// Sorted because directory iteration has no defined order and the tests compare two listings with
// ==. The error code makes a folder that cannot be opened give an empty list instead of an
// exception.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Used before asserting that nothing arrived: late events get the whole span to come in, so an
// empty record means more than that the test looked too early.
void Turn(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The workbench's server lives as long as the test program; so does its private folder.
class ViewerLaunchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestApplication();
        // Static, so the folder outlasts this function and the suite. TMPDIR is pointed at it
        // before PrepareTempFolder and the server run.
        static ozotest::ScratchFolder base;
        setenv("TMPDIR", base.Path().c_str(), 1);
        folder_ = ozo::PrepareTempFolder();
        ASSERT_NE(ozo::ViewerServer::Instance(), nullptr);
    }
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no case runs with an empty
        // folder path.
        ASSERT_FALSE(folder_.empty());
        ozo::SetReportHook([this](const std::string& text, const std::string& title) {
            reports_.push_back(title + "|" + text);
        });
    }
    void TearDown() override {
        // The hook captures this fixture, which gtest destroys after the test; left installed, it
        // would write into a dead object.
        ozo::SetReportHook(nullptr);
        SetViewerProgram({});
    }

    std::unique_ptr<OZO_ImgDoc> MakeOperand(int id, int ownerId, const std::string& name) {
        auto doc = std::make_unique<OZO_ImgDoc>(kFrame, 5, 3, 2, true);
        doc->RebuildPalettizer(*doc->DisplayImage());
        doc->SetId(id);
        doc->SetOwnerId(ownerId);
        doc->SetName(name);
        // The view is a fixture member and the operands are locals of the test body, so the view
        // outlives them.
        doc->SetOwnerView(&view_);
        // The pixel pointer is used only between Pin and Unpin. The 15 values of the 5 by 3
        // picture run 0, 17, 34 up to 238, so none wraps in a byte.
        uint8_t* pixels = doc->Image()->store->Pin();
        for (int i = 0; i < 15; ++i) pixels[i] = uint8_t(i * 17);
        doc->Image()->store->Unpin();
        return doc;
    }

    static std::string folder_;
    FakeView view_;
    std::vector<std::string> reports_;
};
std::string ViewerLaunchTest::folder_;

TEST_F(ViewerLaunchTest, AStubProgramGetsItsOwnFileArgumentsAndEnvironment) {
    ozotest::ScratchFolder records;
    const std::string stub = records / "stub.sh";
    // The stub names its records after its own process id, and exec lets sleep take over that same
    // id. So the files can be found through ViewerProcessId, and ending that one process leaves no
    // stray sleep behind.
    ozotest::WriteFile(stub,
                       "#!/bin/sh\n"
                       "out=\"$STUB_RECORD/$$\"\n"
                       "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.args\"\n"
                       "env > \"$out.env\"\n"
                       "exec sleep 60\n");
    chmod(stub.c_str(), 0700);
    setenv("STUB_RECORD", records.Path().c_str(), 1);
    SetViewerProgram(stub);

    auto first = MakeOperand(4, 4, "my image");
    first->SetMetresPerPixel(0.0005);
    ASSERT_EQ(first->Palettizer()->SetGamma(2.2), 0);
    // Here the id (7) and the owner's id (3) differ, so the "-o 3" expected below shows that the
    // owner's id is passed. With the first operand both are 4 and could not be told apart.
    auto second = MakeOperand(7, 3, "a*b");
    first->ShowFullSize();
    second->ShowFullSize();
    // Both children already have their own copy of the environment, so removing the variable here
    // does not reach them and keeps it out of later tests.
    unsetenv("STUB_RECORD");
    ASSERT_TRUE(reports_.empty()) << reports_.front();
    ASSERT_TRUE(first->IsViewerRunning());
    ASSERT_TRUE(second->IsViewerRunning());
    const int pid1 = first->ViewerProcessId(), pid2 = second->ViewerProcessId();
    ASSERT_NE(pid1, 0);
    const std::string args1 = records / (std::to_string(pid1) + ".args");
    const std::string env1 = records / (std::to_string(pid1) + ".env");
    const std::string args2 = records / (std::to_string(pid2) + ".args");
    const std::string env2 = records / (std::to_string(pid2) + ".env");
    // Each stub writes its environment after its whole argument list.
    ASSERT_TRUE(ozotest::WaitUntil([&] { return !ozotest::ReadFile(env1).empty() && !ozotest::ReadFile(env2).empty(); }, 20s));

    const std::string file1 = first->Viewer()->TransferFile();
    const std::string file2 = second->Viewer()->TransferFile();
    EXPECT_NE(file1, file2);
    for (const std::string& f : {file1, file2}) {
        EXPECT_EQ(f.rfind(folder_ + "opd", 0), 0u) << f;
        EXPECT_EQ(f.substr(f.size() - 4), ".TMP");
        EXPECT_TRUE(std::filesystem::is_regular_file(f));
    }
    // The blank in "my image" arrives as an asterisk, while the asterisk in the second name "a*b"
    // arrives unchanged. The second operand has neither gamma nor calibration set and shows the
    // defaults, 1.000000 and 0.
    const std::vector<std::string> expected1 = {file1, "-w", std::to_string(first->Viewer()->Key()), "-o", "4",
                                                "-p", "2", "-g", "2.200000", "-m", "0.0005", "-t", "my*image"};
    EXPECT_EQ(Lines(ozotest::ReadFile(args1)), expected1);
    const std::vector<std::string> expected2 = {file2, "-w", std::to_string(second->Viewer()->Key()), "-o", "3",
                                                "-p", "2", "-g", "1.000000", "-m", "0", "-t", "a*b"};
    EXPECT_EQ(Lines(ozotest::ReadFile(args2)), expected2);
    EXPECT_NE(first->Viewer()->Key(), second->Viewer()->Key());
    const auto env = Lines(ozotest::ReadFile(env1));
    const std::set<std::string> vars(env.begin(), env.end());
    EXPECT_TRUE(vars.count(std::string(ozo::kViewerServerVariable) + "=" + ozo::ViewerServer::Instance()->Path()));
    EXPECT_TRUE(vars.count("STUB_RECORD=" + records.Path()));  // the workbench's own environment

    // A second request for a running viewer starts nothing and writes nothing.
    const auto before = FilesIn(folder_);
    first->ShowFullSize();
    EXPECT_EQ(first->ViewerProcessId(), pid1);
    EXPECT_EQ(FilesIn(folder_), before);

    // Closing ends and reaps the program and deletes the file it left.
    first->CloseViewer();
    EXPECT_EQ(first->ViewerProcessId(), 0);
    EXPECT_FALSE(first->IsViewerRunning());
    // Signal 0 only asks whether the process exists, and it still succeeds for a zombie. A failure
    // therefore shows that the child was reaped as well as ended.
    EXPECT_NE(kill(pid1, 0), 0);  // gone, not a zombie
    EXPECT_FALSE(std::filesystem::exists(file1));
    // Destroying the operand must have the same effect as CloseViewer: process reaped, file
    // deleted.
    second.reset();
    EXPECT_NE(kill(pid2, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(file2));
    Turn(200ms);
    EXPECT_TRUE(view_.received.empty());
}

TEST_F(ViewerLaunchTest, AViewerThatEndsByItselfIsForgottenWithItsFile) {
    ozotest::ScratchFolder records;
    const std::string stub = records / "stub.sh";
    ozotest::WriteFile(stub, "#!/bin/sh\nexit 0\n");
    chmod(stub.c_str(), 0700);
    SetViewerProgram(stub);
    auto doc = MakeOperand(2, 2, "x");
    doc->ShowFullSize();
    ASSERT_NE(doc->Viewer(), nullptr);
    // Copied before events are handled, because the viewer's record may be dropped as soon as its
    // exit is noticed.
    const std::string file = doc->Viewer()->TransferFile();
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return !std::filesystem::exists(file); }));
    EXPECT_FALSE(doc->IsViewerRunning());
    EXPECT_EQ(doc->ViewerProcessId(), 0);
}

TEST_F(ViewerLaunchTest, AMissingProgramShowsTheThirdBoxAndLeavesNoFile) {
    SetViewerProgram(folder_ + "no-such-program");
    auto doc = MakeOperand(1, 1, "x");
    // Taken after the operand is made and before the start, so a transfer file written for the
    // failed start must be gone again for the lists to match.
    const auto before = FilesIn(folder_);
    doc->ShowFullSize();
    EXPECT_EQ(reports_, std::vector<std::string>{" Error creating full size view |Cannot create ozoImage process"});
    EXPECT_EQ(doc->ViewerProcessId(), 0);
    EXPECT_FALSE(doc->IsViewerRunning());
    EXPECT_EQ(FilesIn(folder_), before);
}

TEST_F(ViewerLaunchTest, TheRealViewerReadsItsFileAndIsRaisedAndClosed) {
    const std::string program = ozotest::ProgramPath("bin/ozoImage");
    ASSERT_FALSE(program.empty()) << "OZO_BINARY_DIR is not set";
    SetViewerProgram(program);
    // The viewer inherits this, so it needs no screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto doc = MakeOperand(6, 6, "cells one");
    doc->ShowFullSize();
    ASSERT_TRUE(reports_.empty()) << reports_.front();
    ASSERT_NE(doc->Viewer(), nullptr);
    // The key is kept in a local because it is needed after CloseViewer, to check that the server
    // no longer counts the viewer as connected.
    const uint64_t key = doc->Viewer()->Key();
    const std::string file = doc->Viewer()->TransferFile();
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return ozo::ViewerServer::Instance()->IsConnected(key); }));
    // The file goes while the viewer is still running; the sleeping stub's file stays until its
    // viewer is closed.
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return !std::filesystem::exists(file); }));
    ASSERT_TRUE(doc->IsViewerRunning());

    const auto before = FilesIn(folder_);
    const int pid = doc->ViewerProcessId();
    doc->ShowFullSize();  // raises, writes nothing
    EXPECT_EQ(doc->ViewerProcessId(), pid);
    EXPECT_EQ(FilesIn(folder_), before);

    doc->CloseViewer();
    EXPECT_NE(kill(pid, 0), 0);
    EXPECT_FALSE(ozo::ViewerServer::Instance()->IsConnected(key));
    Turn(300ms);
    EXPECT_TRUE(view_.received.empty());
}

}  // namespace
