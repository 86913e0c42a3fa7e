// The workbench driven as a user drives it: a frame with a new project, "Add image..." on a TIFF,
// "Invert" from the operand's menu, Save As, close, and the saved project opened again, which replays
// it. Each test has its own current, temporary and runtime folders and holds the single-instance lock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <tiffio.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/status_messages.h"
#include "operand_views/context_menus.h"
#include "operands/context_menu.h"
#include "operands/image_operand.h"
#include "operands/operand_store.h"
#include "operations/operation_families.h"
#include "platform/events/question_hook.h"
#include "platform/events/window_messages.h"
#include "platform/instance_lock.h"
#include "project/operation_manager.h"
#include "project/run/run_loop.h"
#include "tests/platform/qt_application.h"
#include "tests/support/images.h"
#include "workbench/child_frame.h"
#include "workbench/main_frame.h"
#include "workbench/ozo_app.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"
#include "project/project_file.h"
#include "workbench/project_template.h"
#include "workbench/status_bar.h"

namespace {

// Two of these ids go straight to the frame's OnCommand. kInvert is instead handed back by the
// menu tracker, as if that entry had been picked from the operand's menu.
constexpr int kAddImage = 33015;
constexpr int kInvert = 32774;
constexpr int kSaveAs = 57604;
// ExpectIdleStatusBar compares this text exactly, both with the frame's status text and with the
// second part of the status bar.
const char* const kIdlePrompt =
    "Double-click on empty space to open new image or right click on image to apply operation";

// A grey TIFF written with libtiff: 8 or 16 bits, values from a pattern that reaches both ends.
template <class T>
std::vector<T> WriteGreyTiff(const std::string& path, int width, int height) {
    // The pattern needs at least two pixels, since elements 0 and 1 are overwritten with the two
    // extremes. The tests use 13 x 7 = 91 and 14 x 8 = 112.
    std::vector<T> pixels(size_t(width) * height);
    // The largest value T can hold: 255 for one byte, 65535 for two. T must be narrower than 32
    // bits, because shifting a 32-bit one by 32 is undefined.
    const uint32_t top = (uint32_t(1) << (8 * sizeof(T))) - 1;
    // Multiplying by a large odd number scatters neighbouring pixels. With 8 bits the factor
    // counts as 177 modulo 256, so pixel 2 gets 98 and pixel 3 gets 19. The modulus is a power of
    // two, so wrap-around in the product would not change the result.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = T((i * 2654435761u) % (top + 1));
    pixels[0] = 0;
    pixels[1] = T(top);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    // An ASSERT macro cannot be used in a function that returns a value. The failure is therefore
    // recorded with EXPECT, and an empty vector tells the caller to stop.
    EXPECT_NE(tif, nullptr);
    if (!tif) return {};
    // TIFFSetField takes variable arguments, so nothing is converted to the type a tag expects.
    // The casts supply the widths libtiff reads: 32 bits for the dimensions, 16 bits for the
    // others.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8 * sizeof(T)));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // With one sample per pixel a scanline is exactly width elements of T, so row y starts at
    // element y * width. In the 13-wide image row 2 starts at element 26.
    for (int y = 0; y < height; ++y) EXPECT_GE(TIFFWriteScanline(tif, &pixels[size_t(y) * width], uint32_t(y), 0), 0);
    // Closing writes out what libtiff still holds, including the directory with the tags. Before
    // this the file cannot be read back.
    TIFFClose(tif);
    return pixels;
}

// The pixels libtiff itself reads back from the file.
template <class T>
std::vector<T> ReadGreyTiff(const std::string& path) {
    // T has to be the sample type the file was written with: each row is read into w elements of
    // T, and the file's own bit depth is not consulted. The result is empty when the file cannot
    // be opened.
    std::vector<T> out;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tif, nullptr);
    if (!tif) return out;
    // Starting at zero gives an empty result rather than a random size if a tag is absent.
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    out.resize(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) EXPECT_GE(TIFFReadScanline(tif, &out[size_t(y) * w], y, 0), 0);
    TIFFClose(tif);
    return out;
}

// The whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path) {
    // Binary mode keeps line ends as they are, which the byte-for-byte comparisons of saved
    // projects depend on.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines between "<OpLog>" and "</OpLog>".
TextLines OpLogOf(const TextLines& lines) {
    TextLines out;
    // The order of the three checks in the loop keeps both tags out of the result: the end tag
    // stops before anything is added, and the start tag sets the flag after its own line has been
    // passed over. Lines must match a tag in full, without indentation.
    bool in = false;
    for (const std::string& line : lines) {
        if (line == "</OpLog>") break;
        if (in) out.push_back(line);
        if (line == "<OpLog>") in = true;
    }
    return out;
}

// Plays the user's part through two hooks: Answer replies to questions from imagePath and
// projectPath, and the menu tracker returns menuChoice. Both hooks capture this fixture, so they
// must be taken out before it is destroyed.
class WorkbenchEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        OZOengine::OZO_EReport::PopulateMessages();
        ASSERT_TRUE(folder.isValid());
        // Read before the change of folder, so that TearDown can return to it.
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
        ASSERT_TRUE(QDir(folder.path()).mkdir("tmp"));
        ASSERT_TRUE(QDir(folder.path()).mkdir("run"));
        // The XDG convention wants the runtime folder to be accessible to its owner alone, and
        // mkdir would otherwise leave the mode to the umask.
        QFile::setPermissions(folder.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner);
        // Both variables are in place before the lock and the frame are constructed, so what these
        // look up in the environment leads into the test's folder.
        SaveEnv("TMPDIR", folder.filePath("tmp"));
        SaveEnv("XDG_RUNTIME_DIR", folder.filePath("run"));
        lock = std::make_unique<ozo::InstanceLock>("OZO_Application");
        ASSERT_TRUE(lock->Lock(10)) << lock->Error();
        SetQuestionHook([this](const OZO_Question& q) { return Answer(q); });
        // menuChoice is read each time a menu is tracked, not when the hook is set, so a test can
        // change the choice between menus.
        SetMenuTracker([this](QMenu&, QPoint) { return menuChoice; });
        frame = std::make_unique<CMainFrame>(folder.filePath("recent.ini"));
        frame->show();
    }

    // Runs even when an ASSERT in SetUp failed, hence the check for a missing frame. The projects
    // are closed while the question hook is still set, because closing a modified one asks a
    // question that Answer must take.
    void TearDown() override {
        if (frame) frame->CloseAllChildren();
        frame.reset();
        SetMenuTracker({});
        SetQuestionHook({});
        // Released once the frame is gone, so the lock is held for as long as the window exists.
        lock.reset();
        for (auto& [name, value] : savedEnv) {
            // A null string means the variable did not exist before, so it is removed. An empty
            // but non-null one is set back to empty.
            if (value.isNull()) unsetenv(name.c_str());
            else setenv(name.c_str(), value.toUtf8().constData(), 1);
        }
        // The process leaves the temporary folder before the folder member's destructor removes
        // it.
        QDir::setCurrent(previousFolder);
    }

    // Call it once per name in a test: TearDown restores in the order saved, so a second entry for
    // the same name would put the test's own value back last.
    void SaveEnv(const std::string& name, const QString& value) {
        const char* old = getenv(name.c_str());
        // The old text is copied before setenv runs, since changing the environment may invalidate
        // the pointer getenv returned.
        savedEnv.emplace_back(name, old ? QString::fromUtf8(old) : QString());
        setenv(name.c_str(), value.toUtf8().constData(), 1);
    }

    OZO_Answer Answer(const OZO_Question& q) {
        // Each question is recorded before it is answered, so a test can demand that none came, or
        // count them.
        asked.push_back(q);
        OZO_Answer a;
        switch (q.kind) {
            case OZO_Question::OpenFile:
                a.button = OZO_Answer::kIdOk;
                a.path = imagePath;
                break;
            case OZO_Question::SaveFile:
                a.button = OZO_Answer::kIdOk;
                a.path = projectPath;
                break;
            default:
                // The low four bits of the flags are compared with the plain OK box. That one gets
                // OK; the rest get No, so a modified project is closed without being saved.
                a.button = (q.flags & 0xF) == OZO_Question::kOk ? OZO_Answer::kIdOk : OZO_Answer::kIdNo;
                break;
        }
        return a;
    }

    // Events are handled until the project has the operands and no run goes on.
    bool WaitForRunEnd(COzoDoc& doc, size_t operands) {
        // Returns false after 60 seconds. The operand count must match exactly, so a project that
        // ends up with more operands than expected also times out.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // The view is fetched anew on each pass, as there may be none yet.
            COzoView* view = doc.FirstView();
            // The count alone is not enough, since the last operand can be present while the run
            // is still finishing. The worker, the view's run loop and the current operation must
            // be at rest as well.
            if (view && doc.OpdManager().Store().Count() == operands && !doc.OpManager().IsWorkerRunning() &&
                !view->RunLoop().RunGoing() && doc.OpManager().Execution().Current() == nullptr) {
                // One more turn handles events the end of the run has left behind, so the caller
                // sees the settled state.
                QCoreApplication::processEvents();
                return true;
            }
            QThread::msleep(1);
        }
        return false;
    }

    // Gives null both when the id is unknown and when the operand is not an image, because
    // dynamic_cast passes a null pointer through.
    OZO_ImgOpd* ImageOperand(COzoDoc& doc, int id) {
        return dynamic_cast<OZO_ImgOpd*>(doc.OpdManager().Store().FindById(id));
    }

    // Right-click on the operand; its menu answers the command.
    void ApplyFromMenu(COzoDoc& doc, int operandId, int command) {
        OZO_Operand* operand = doc.OpdManager().Store().FindById(operandId);
        ASSERT_NE(operand, nullptr);
        // Must be set before the menu is shown, since the tracker returns it from within
        // ShowOperandMenu.
        menuChoice = command;
        // Five units in from the corner lies inside the frame: operand 1 at left 60, top 45 is
        // clicked at (65, 50).
        const QPoint inside(operand->Frame().left + 5, operand->Frame().top + 5);
        ASSERT_EQ(doc.ShowOperandMenu(inside), operand);
        // Cleared so that a later menu does not repeat this command.
        menuChoice = 0;
    }

    // Runs the same session for either pixel type: add the image, invert it, save, close, reopen.
    // The pixels after the replay are checked against the first run and against a complement
    // computed here from the file.
    template <class T>
    void RunEndToEnd(const TextLines& expectedOpLog) {
        imagePath = folder.filePath("plate.tif").toStdString();
        projectPath = folder.filePath("plate project.ozj").toStdString();
        const std::vector<T> written = WriteGreyTiff<T>(imagePath, 13, 7);
        ASSERT_FALSE(written.empty());

        // A start without arguments gives one new project window.
        ASSERT_TRUE(ProcessCommandLine(*frame, {"OZO"}));
        ASSERT_EQ(OpenProjects().size(), 1u);
        COzoDoc* doc = OpenProjects().front();
        ASSERT_TRUE(frame->OnCommand(kAddImage));
        // The command starts a run, so operand 1 can be used after the wait, not directly after
        // OnCommand.
        ASSERT_TRUE(WaitForRunEnd(*doc, 1));
        ApplyFromMenu(*doc, 1, kInvert);
        ASSERT_TRUE(WaitForRunEnd(*doc, 2));
        OZO_ImgOpd* inverted = ImageOperand(*doc, 2);
        ASSERT_NE(inverted, nullptr);
        ASSERT_NE(inverted->Image(), nullptr);
        // The pixels are copied out because doc and inverted belong to the project closed below
        // and must not be used after that.
        const std::vector<T> firstRun = ozotest::ElementsOf<T>(*inverted->Image());

        ASSERT_TRUE(frame->OnCommand(kSaveAs));
        TextLines saved;
        ASSERT_TRUE(ReadProjectFile(projectPath, saved));
        EXPECT_EQ(OpLogOf(saved), expectedOpLog);
        EXPECT_FALSE(doc->IsModified());
        ExpectIdleStatusBar();

        ASSERT_TRUE(frame->CloseAllChildren());
        EXPECT_TRUE(OpenProjects().empty());

        // Opened as the command line opens it: the replay rebuilds both operands.
        asked.clear();
        ASSERT_TRUE(ProcessCommandLine(*frame, {"OZO", QString::fromStdString(projectPath)}));
        ASSERT_EQ(OpenProjects().size(), 1u);
        COzoDoc* reopened = OpenProjects().front();
        ASSERT_TRUE(WaitForRunEnd(*reopened, 2));
        // The list was emptied just before reopening, so the file questions of the first half do
        // not count. A replay takes the image path from the log and has nothing to ask.
        for (const OZO_Question& q : asked) ADD_FAILURE() << "asked: " << q.text;
        OZO_ImgOpd* replayed = ImageOperand(*reopened, 2);
        ASSERT_NE(replayed, nullptr);
        ASSERT_NE(replayed->Image(), nullptr);
        const std::vector<T> secondRun = ozotest::ElementsOf<T>(*replayed->Image());
        EXPECT_EQ(secondRun, firstRun);

        std::vector<T> complement = ReadGreyTiff<T>(imagePath);
        // Shows that the session left the source image on disk untouched, so the complement starts
        // from the right pixels.
        ASSERT_EQ(complement, written);
        // The operand of ~ is promoted to int, and the cast keeps the low bits: in 8 bits 0
        // becomes 255 and 200 becomes 55.
        for (T& v : complement) v = T(~v);
        EXPECT_EQ(secondRun, complement);
        EXPECT_FALSE(reopened->IsModified());
        ExpectIdleStatusBar();
    }

    // After a run: the idle prompt in the second of two parts, the progress hidden, no busy mark.
    void ExpectIdleStatusBar() {
        EXPECT_EQ(frame->StatusText().toStdString(), kIdlePrompt);
        const OZO_StatusBarState& bar = frame->StatusBar()->State();
        EXPECT_EQ(bar.PartCount(), 2);
        EXPECT_FALSE(bar.busy);
        EXPECT_FALSE(bar.progressVisible);
        // Guards the index below: with fewer than two texts, reading texts[1] would be out of
        // range.
        ASSERT_EQ(bar.texts.size(), 2u);
        EXPECT_EQ(bar.texts[1].toStdString(), kIdlePrompt);
    }

    // Declared first and so destroyed last, after any frame or lock still held has gone.
    QTemporaryDir folder;
    QString previousFolder;
    // Name and former value of each changed variable; a null value marks one that was not set.
    std::vector<std::pair<std::string, QString>> savedEnv;
    std::unique_ptr<ozo::InstanceLock> lock;
    std::unique_ptr<CMainFrame> frame;
    std::string imagePath;
    std::string projectPath;
    std::vector<OZO_Question> asked;
    int menuChoice = 0;
};

// The log written by hand from the record format: the open-file block of operand 1 in the first
// cell, the invert block making operand 2 one column to the right.
TextLines ExpectedOpLog(const std::string& imagePath) {
    // A cell is 120 wide and 90 high, and columns are 180 apart, so operand 2 spans 60 + 180 = 240
    // to 240 + 120 = 360. No line mentions the bit depth, which lets the 8-bit and 16-bit tests
    // share this log.
    return {"<Op>",
            "<OpCode>1</OpCode>",
            "<OpdIdDest1>1</OpdIdDest1>",
            "<OpdPathDest1>" + imagePath + "</OpdPathDest1>",
            "<OpdTopDest1>45</OpdTopDest1>",
            "<OpdLeftDest1>60</OpdLeftDest1>",
            "<OpdBotDest1>135</OpdBotDest1>",
            "<OpdRghtDest1>180</OpdRghtDest1>",
            "</Op>",
            "<Op>",
            "<OpCode>5</OpCode>",
            "<OpdIdSrc1>1</OpdIdSrc1>",
            "<OpdIdDest1>2</OpdIdDest1>",
            "<OpdTopSrc1>45</OpdTopSrc1>",
            "<OpdLeftSrc1>60</OpdLeftSrc1>",
            "<OpdBotSrc1>135</OpdBotSrc1>",
            "<OpdRghtSrc1>180</OpdRghtSrc1>",
            "<OpdTopDest1>45</OpdTopDest1>",
            "<OpdLeftDest1>240</OpdLeftDest1>",
            "<OpdBotDest1>135</OpdBotDest1>",
            "<OpdRghtDest1>360</OpdRghtDest1>",
            "</Op>"};
}

// One record of the one-source family, source 1 at the left, the destination in column k.
TextLines OneSourceRecord(int code, int destination, int column) {
    // Writes one tagged line: n("OpCode", 5) gives <OpCode>5</OpCode>.
    auto n = [](const char* key, int v) { return "<" + std::string(key) + ">" + std::to_string(v) + "</" + key + ">"; };
    // Odd columns are also set 120 lower than even ones. Column 3 gives left 600, right 720, top
    // 165 and bottom 255.
    const int left = 60 + 180 * column;
    return {"<Op>", n("OpCode", code), n("OpdIdSrc1", 1), n("OpdIdDest1", destination),
            n("OpdTopSrc1", 45), n("OpdLeftSrc1", 60), n("OpdBotSrc1", 135), n("OpdRghtSrc1", 180),
            n("OpdTopDest1", 45 + 120 * (column % 2)), n("OpdLeftDest1", left), n("OpdBotDest1", 135 + 120 * (column % 2)),
            n("OpdRghtDest1", left + 120), "</Op>"};
}

// A project of every one-source image operation that runs on an 8-bit image, a set value and a save,
// replayed and saved again: the saved file equals, byte for byte, the one the workbench wrote for the
// same project before the operations came from their catalogue (the image folder stands as "@DIR@").
TEST_F(WorkbenchEndToEnd, GoldenProjectReplaysAndSavesByteIdentically) {
    imagePath = folder.filePath("plate.tif").toStdString();
    ASSERT_FALSE(WriteGreyTiff<uint8_t>(imagePath, 14, 8).empty());
    TextLines project = {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>", "<Op>", "<OpCode>1</OpCode>",
                         "<OpdIdDest1>1</OpdIdDest1>", "<OpdPathDest1>" + imagePath + "</OpdPathDest1>",
                         "<OpdTopDest1>45</OpdTopDest1>", "<OpdLeftDest1>60</OpdLeftDest1>",
                         "<OpdBotDest1>135</OpdBotDest1>", "<OpdRghtDest1>180</OpdRghtDest1>", "</Op>"};
    // The 19 codes each take operand 1 as their source and make operands 2 to 20, in this order.
    const int codes[] = {5, 6, 7, 8, 9, 45, 48, 49, 50, 51, 94, 118, 119, 120, 121, 150, 151, 206, 213};
    int id = 1;
    for (int code : codes) {
        // Raised before use, because id 1 is the opened image. The column is one less than the id,
        // so the first result stands in column 1.
        ++id;
        const TextLines op = OneSourceRecord(code, id, id - 1);
        project.insert(project.end(), op.begin(), op.end());
    }
    // Becomes 21, the highest id in the project and therefore the operand count to wait for; the
    // save that follows names no destination.
    const int valueId = ++id;
    for (const char* line : {"<Op>", "<OpCode>21</OpCode>"}) project.push_back(line);
    project.push_back("<OpdIdDest1>" + std::to_string(valueId) + "</OpdIdDest1>");
    for (const char* line : {"<OpdVal>2.5</OpdVal>", "<OpdTopDest1>300</OpdTopDest1>", "<OpdLeftDest1>60</OpdLeftDest1>",
                             "<OpdBotDest1>340</OpdBotDest1>", "<OpdRghtDest1>180</OpdRghtDest1>", "</Op>", "<Op>",
                             "<OpCode>2</OpCode>", "<OpdIdSrc1>2</OpdIdSrc1>"})
        project.push_back(line);
    project.push_back("<OpdPathSrc1>" + folder.filePath("plate_i2").toStdString() + "</OpdPathSrc1>");
    for (const char* line : {"<OpdTopSrc1>45</OpdTopSrc1>", "<OpdLeftSrc1>240</OpdLeftSrc1>", "<OpdBotSrc1>135</OpdBotSrc1>",
                             "<OpdRghtSrc1>360</OpdRghtSrc1>", "<FType>1</FType>", "</Op>", "</OpLog>", "<OpdLog>",
                             "<Opd>", "<OpdId>2</OpdId>", "<OpdCommt>inverted plate</OpdCommt>", "</Opd>", "</OpdLog>",
                             "</Proj>"})
        project.push_back(line);
    // Input and saved project are separate files, so the comparison cannot be met by the input
    // left lying there.
    const std::string inputPath = folder.filePath("golden input.ozj").toStdString();
    std::string reason;
    ASSERT_TRUE(WriteProjectFile(inputPath, project, reason)) << reason;

    ASSERT_TRUE(ProcessCommandLine(*frame, {"OZO", QString::fromStdString(inputPath)}));
    ASSERT_EQ(OpenProjects().size(), 1u);
    COzoDoc* doc = OpenProjects().front();
    ASSERT_TRUE(WaitForRunEnd(*doc, size_t(valueId)));
    for (const OZO_Question& q : asked) ADD_FAILURE() << "asked: " << q.text;
    projectPath = folder.filePath("golden saved.ozj").toStdString();
    ASSERT_TRUE(frame->OnCommand(kSaveAs));

    std::string saved = ReadFileBytes(projectPath);
    const std::string dir = folder.path().toStdString();
    // The temporary folder has a different name on each run and would spoil a fixed comparison.
    // The search restarts from the beginning each time, and it ends because the replacement does
    // not contain the folder's path.
    for (size_t at; (at = saved.find(dir)) != std::string::npos;) saved.replace(at, dir.size(), "@DIR@");
    EXPECT_EQ(saved, ReadFileBytes(std::string(OZO_TEST_PROJECTS) + "/golden_operations.ozj"));
}

// Code 10 in a project that opens an 8-bit TIFF, opened as the command line opens it: the replay
// leaves a value operand holding the mean of the pixels libtiff reads from the file.
TEST_F(WorkbenchEndToEnd, MeanOfAnEightBitImageReplaysHeadless) {
    imagePath = folder.filePath("plate.tif").toStdString();
    ASSERT_FALSE(WriteGreyTiff<uint8_t>(imagePath, 13, 7).empty());
    const std::vector<uint8_t> pixels = ReadGreyTiff<uint8_t>(imagePath);
    ASSERT_EQ(pixels.size(), 91u);
    // Summed as integers, at most 91 * 255 = 23205, so the division is the one place where
    // rounding can occur.
    uint64_t sum = 0;
    for (uint8_t v : pixels) sum += v;
    const double mean = double(sum) / double(pixels.size());

    TextLines project = {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>", "<Op>", "<OpCode>1</OpCode>",
                         "<OpdIdDest1>1</OpdIdDest1>", "<OpdPathDest1>" + imagePath + "</OpdPathDest1>",
                         "<OpdTopDest1>45</OpdTopDest1>", "<OpdLeftDest1>60</OpdLeftDest1>",
                         "<OpdBotDest1>135</OpdBotDest1>", "<OpdRghtDest1>180</OpdRghtDest1>", "</Op>"};
    // Operand 2 is made from operand 1 and placed in column 1.
    const TextLines op = OneSourceRecord(10, 2, 1);
    project.insert(project.end(), op.begin(), op.end());
    for (const char* line : {"</OpLog>", "</Proj>"}) project.push_back(line);
    projectPath = folder.filePath("mean.ozj").toStdString();
    std::string reason;
    ASSERT_TRUE(WriteProjectFile(projectPath, project, reason)) << reason;

    ASSERT_TRUE(ProcessCommandLine(*frame, {"OZO", QString::fromStdString(projectPath)}));
    ASSERT_EQ(OpenProjects().size(), 1u);
    COzoDoc* doc = OpenProjects().front();
    ASSERT_TRUE(WaitForRunEnd(*doc, 2));
    for (const OZO_Question& q : asked) ADD_FAILURE() << "asked: " << q.text;
    auto* value = dynamic_cast<OZO_ValDoc*>(doc->OpdManager().Store().FindById(2));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Value().kind, OZOengine::VALUE_REAL);
    // Allows a difference of a few units in the last place, so the engine may add up in another
    // way.
    EXPECT_DOUBLE_EQ(value->Value().d1, mean);
    OZO_Operand* source = doc->OpdManager().Store().FindById(1);
    ASSERT_NE(source, nullptr);
    // The result's name is the source's name followed by "m" and its own id, 2.
    EXPECT_EQ(value->Name(), source->Name().Text() + "m2");
    EXPECT_FALSE(doc->IsModified());
}

// Opening a project replays it and leaves it unmodified, also when a step asks for its region again
// and the same rectangle is taken and when operands carry comments: closing asks nothing. A different
// rectangle changes the project.
TEST_F(WorkbenchEndToEnd, OpeningAProjectLeavesItUnmodified) {
    imagePath = folder.filePath("plate.tif").toStdString();
    ASSERT_FALSE(WriteGreyTiff<uint8_t>(imagePath, 13, 7).empty());
    TextLines project = {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>", "<Op>", "<OpCode>1</OpCode>",
                         "<OpdIdDest1>1</OpdIdDest1>", "<OpdPathDest1>" + imagePath + "</OpdPathDest1>",
                         "<OpdTopDest1>45</OpdTopDest1>", "<OpdLeftDest1>60</OpdLeftDest1>",
                         "<OpdBotDest1>135</OpdBotDest1>", "<OpdRghtDest1>180</OpdRghtDest1>", "</Op>"};
    TextLines select = OneSourceRecord(47, 2, 1);
    const TextLines rectangle = {"<OpdTopSelect>1</OpdTopSelect>", "<OpdLeftSelect>2</OpdLeftSelect>",
                                 "<OpdBotSelect>5</OpdBotSelect>", "<OpdRghtSelect>9</OpdRghtSelect>"};
    // Inserted before the last line, as the rectangle must stand inside the record that </Op>
    // closes.
    select.insert(select.end() - 1, rectangle.begin(), rectangle.end());
    project.insert(project.end(), select.begin(), select.end());
    // Inverts operand 1, not the selected region, so this result does not depend on the rectangle
    // chosen.
    const TextLines invert = OneSourceRecord(5, 3, 2);
    project.insert(project.end(), invert.begin(), invert.end());
    for (const char* line : {"</OpLog>", "<OpdLog>", "<Opd>", "<OpdId>1</OpdId>", "<OpdCommt>the plate</OpdCommt>",
                             "</Opd>", "</OpdLog>", "</Proj>"})
        project.push_back(line);
    projectPath = folder.filePath("region.ozj").toStdString();
    std::string reason;
    ASSERT_TRUE(WriteProjectFile(projectPath, project, reason)) << reason;

    // Both rounds open the same file. It stays as written because nothing in the loop saves the
    // project.
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "another rectangle" : "the same rectangle");
        // The region window answers at once, with the rectangle shown or a moved one.
        SetRegionSelectionOpener([moved](OZO_ImgDoc&, OZO_Rect* r, QObject* owner) {
            // The answer is written through r before the message is posted, so the new rectangle
            // is in place when the message is handled.
            if (moved) *r = {0, 0, 4, 3};
            // Looked up at the time of the call, because the test gets its own doc pointer only
            // after ProcessCommandLine has returned.
            COzoDoc* doc = OpenProjects().empty() ? nullptr : OpenProjects().front();
            if (doc && doc->FirstView()) ozo::PostMessage(doc->FirstView()->MessageTarget(), ozo::UM_REGION_SELECTED);
            (void)owner;
            return 0;
        });
        asked.clear();
        ASSERT_TRUE(ProcessCommandLine(*frame, {"OZO", QString::fromStdString(projectPath)}));
        ASSERT_EQ(OpenProjects().size(), 1u);
        COzoDoc* doc = OpenProjects().front();
        ASSERT_TRUE(WaitForRunEnd(*doc, 3));
        for (const OZO_Question& q : asked) ADD_FAILURE() << "asked: " << q.text;
        EXPECT_EQ(doc->OpdManager().Store().FindById(1)->Comment(), "the plate");
        // Taking {0, 0, 4, 3} instead of the recorded rectangle must mark the project as changed;
        // confirming the recorded one must not.
        EXPECT_EQ(doc->IsModified(), moved);
        asked.clear();
        ASSERT_TRUE(frame->CloseAllChildren());
        // Answered No when asked.
        EXPECT_EQ(asked.size(), moved ? 1u : 0u);
    }
    // TearDown does not reset this opener, so the test removes it itself.
    SetRegionSelectionOpener({});
}

TEST_F(WorkbenchEndToEnd, EightBitImageInvertedSavedAndReplayed) {
    // The path must be the one RunEndToEnd builds, since it appears in the expected log.
    RunEndToEnd<uint8_t>(ExpectedOpLog(folder.filePath("plate.tif").toStdString()));
}

TEST_F(WorkbenchEndToEnd, SixteenBitImageInvertedSavedAndReplayed) {
    // Same session with values up to 65535; a path that cut pixels down to 8 bits would fail the
    // complement check.
    RunEndToEnd<uint16_t>(ExpectedOpLog(folder.filePath("plate.tif").toStdString()));
}

// Two hundred steps of the four families that name a result after a source (invert, subtract a
// value, directional low pass, "If" larger), each on the previous result, then a save of the last:
// every name is the text the naming rule spells out, the save writes the file its short base name
// gives, and the project saved again is the very file the project was read from.
TEST_F(WorkbenchEndToEnd, ALongMixedChainIsNamedAsSpelledOutAndSavesUnchanged) {
    imagePath = folder.filePath("plate.tif").toStdString();
    ASSERT_FALSE(WriteGreyTiff<uint8_t>(imagePath, 14, 8).empty());
    // Lays the operands out 40 to a row. Operand 41 starts the second row at left 60, top 180, and
    // operand 205 has column 4 and row 5, so left 780 and top 720.
    const auto cell = [](int id) {
        const int c = (id - 1) % 40, r = (id - 1) / 40;
        return OZO_Rect{60 + 180 * c, 45 + 135 * r, 180 + 180 * c, 135 + 135 * r};
    };
    const auto n = [](const char* key, int v) { return "<" + std::string(key) + ">" + std::to_string(v) + "</" + key + ">"; };
    TextLines project = {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>"};
    {
        // The operation's own writer makes the record, which gives the text the form a later save
        // is compared with.
        OZO_ifopenOp open(1, imagePath, cell(1));
        open.AppendRecordTo(project);
    }
    // 2: the length, 3: the angle, 4 and 5: the compared values (4 is the larger).
    const double values[] = {3, 30, 5, 1};
    for (int id = 2; id <= 5; ++id) {
        const OZO_Rect f = cell(id);
        // The value is written through int because to_string on a double would give "3.000000"
        // rather than "3", and the saved file must match this text exactly.
        for (const std::string& line : {std::string("<Op>"), n("OpCode", 21), n("OpdIdDest1", id),
                                        "<OpdVal>" + std::to_string(int(values[id - 2])) + "</OpdVal>", n("OpdTopDest1", f.top),
                                        n("OpdLeftDest1", f.left), n("OpdBotDest1", f.bottom), n("OpdRghtDest1", f.right),
                                        std::string("</Op>")})
            project.push_back(line);
    }
    constexpr int kLast = 205;
    // Indexed by operand id; entries 0 to 5 stay empty because the chain begins at 6.
    std::vector<std::string> suffixes(kLast + 1);  // what each step appends to its source's name
    // The id of the newest image in the chain, at first the opened one.
    int end = 1;
    for (int id = 6; id <= kLast; ++id) {
        std::vector<int> sources;
        int code = 0;
        const std::string d = std::to_string(id);
        // The remainder picks the family, giving 50 steps of each. Steps 6 to 9 append "b2d6",
        // "c6If 7", "i8" and "b2s9". For code 173 the chain's image is the third source, after the
        // two compared values, and the name still follows it.
        switch (id % 4) {
            case 0: code = 5, sources = {end}, suffixes[size_t(id)] = "i" + d; break;
            case 1: code = 12, sources = {end, 2}, suffixes[size_t(id)] = "b2s" + d; break;
            case 2: code = 177, sources = {end, 2, 3}, suffixes[size_t(id)] = "b2d" + d; break;
            default: code = 173, sources = {4, 5, end, 3}, suffixes[size_t(id)] = "c" + std::to_string(end) + "If " + d; break;
        }
        // The unique_ptr takes over the operation the factory returns and frees it at the end of
        // each step.
        std::unique_ptr<OZO_Oper> op(CreateOperation(code));
        for (int s : sources) {
            // Ids and frames are filled side by side, so that entry i of one belongs to entry i of
            // the other.
            op->AddSourceId(s);
            op->sourceFrames.push_back(cell(s));
        }
        op->AddDestinationId(id);
        op->destinationFrames.push_back(cell(id));
        op->AppendRecordTo(project);
        // Moved on last, because the sources and the "If" suffix above need the previous id.
        end = id;
    }
    const std::string savedImage = folder.filePath("plate_s" + QString::number(kLast)).toStdString();
    for (const std::string& line : {std::string("<Op>"), n("OpCode", 2), n("OpdIdSrc1", kLast),
                                    "<OpdPathSrc1>" + savedImage + "</OpdPathSrc1>", n("OpdTopSrc1", cell(kLast).top),
                                    n("OpdLeftSrc1", cell(kLast).left), n("OpdBotSrc1", cell(kLast).bottom),
                                    n("OpdRghtSrc1", cell(kLast).right), n("FType", 1), std::string("</Op>")})
        project.push_back(line);
    // The operand log is present though empty, as the saved file is compared with this one to the
    // byte.
    for (const char* line : {"</OpLog>", "<OpdLog>", "</OpdLog>", "</Proj>"}) project.push_back(line);
    const std::string inputPath = folder.filePath("chain.ozj").toStdString();
    std::string reason;
    ASSERT_TRUE(WriteProjectFile(inputPath, project, reason)) << reason;

    ASSERT_TRUE(ProcessCommandLine(*frame, {"OZO", QString::fromStdString(inputPath)}));
    ASSERT_EQ(OpenProjects().size(), 1u);
    COzoDoc* doc = OpenProjects().front();
    ASSERT_TRUE(WaitForRunEnd(*doc, size_t(kLast)));
    for (const OZO_Question& q : asked) ADD_FAILURE() << "asked: " << q.text;
    const OZO_Operand* opened = doc->OpdManager().Store().FindById(1);
    ASSERT_NE(opened, nullptr);
    std::string expected = opened->Name().Text();
    // The opened image is named by its path without the extension; the expected names grow from
    // there.
    EXPECT_EQ(expected, folder.filePath("plate").toStdString());
    end = 1;
    for (int id = 6; id <= kLast; ++id) {
        const OZO_Operand* made = doc->OpdManager().Store().FindById(id);
        ASSERT_NE(made, nullptr) << id;
        // Names accumulate: operand 8 is the base name followed by "b2d6c6If 7i8".
        expected += suffixes[size_t(id)];
        // Stops at the first wrong name, since each later name contains it and would fail too.
        ASSERT_EQ(made->Name().Text(), expected) << id;
        ASSERT_EQ(made->SourceName(), opened->SourceName()) << id;
    }
    // The record gives the path without an extension, and the save adds ".tif".
    EXPECT_TRUE(QFile::exists(QString::fromStdString(savedImage + ".tif")));

    projectPath = folder.filePath("chain saved.ozj").toStdString();
    ASSERT_TRUE(frame->OnCommand(kSaveAs));
    // Equality of the whole files covers ids, frames, values and paths of the 200 steps, and shows
    // that the long names do not find their way into the project.
    EXPECT_EQ(ReadFileBytes(projectPath), ReadFileBytes(inputPath));
}

}  // namespace
