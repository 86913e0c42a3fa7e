// Batch runs over file lists and the Replace commands, driven through a project document with its view
// and run loop, the operations on the worker, inputs written with libtiff and outputs read back by it.
#include <sys/wait.h>
#include <tiffio.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <fstream>
#include <chrono>
#include <iterator>
#include <map>
#include <sstream>
#include <memory>

#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/operation_families.h"
#include "platform/qt/question_dialogs.h"
#include "platform/work_counters.h"
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "tests/platform/message_recorder.h"
#include "tests/project/log_blocks.h"
#include "tests/support/process.h"
#include "tests/workbench/doc_fixture.h"
#include "tests/workbench/run_fakes.h"
#include "workbench/edit_dialogs.h"
#include "workbench/ozo_view.h"

namespace ozotest {
namespace {

using OZOengine::PixelValue;

// A grey TIFF written with libtiff; the pattern differs with the seed so that each input is told apart.
template <class T>
std::vector<T> WriteGreyTiff(const std::string& path, int width, int height, uint32_t seed) {
    std::vector<T> pixels(size_t(width) * size_t(height));
    const uint64_t top = (uint64_t(1) << (8 * sizeof(T))) - 1;
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = T((i * 2654435761u + seed * 40503u) % (top + 1));
    pixels[0] = 0;
    pixels[1] = T(top);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr) << path;
    if (!tif) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8 * sizeof(T)));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    for (int y = 0; y < height; ++y)
        EXPECT_GE(TIFFWriteScanline(tif, &pixels[size_t(y) * size_t(width)], uint32_t(y), 0), 0);
    TIFFClose(tif);
    return pixels;
}

template <class T>
std::vector<T> ReadGreyTiff(const std::string& path) {
    std::vector<T> out;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return out;
    uint32_t w = 0, h = 0;
    uint16_t bits = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    if (bits == 8 * sizeof(T)) {
        out.resize(size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y) EXPECT_GE(TIFFReadScanline(tif, &out[size_t(y) * w], y, 0), 0);
    }
    TIFFClose(tif);
    return out;
}

template <class T>
std::vector<T> Complement(std::vector<T> v) {
    for (T& x : v) x = T(~x);
    return v;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TextLines ProjectLines(const TextLines& opLog) {
    TextLines lines = {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>"};
    lines.insert(lines.end(), opLog.begin(), opLog.end());
    lines.insert(lines.end(), {"</OpLog>", "<OpdLog>", "</OpdLog>", "</Proj>"});
    return lines;
}

void AppendOpen(TextLines& log, int id, const std::string& path, const OZO_Rect& frame) {
    OZO_ifopenOp op(id, path, frame);
    op.AppendRecordTo(log);
}
void AppendList(TextLines& log, int id, const std::vector<std::string>& files, const OZO_Rect& frame) {
    OZO_ifListOp op;
    op.AddDestinationId(id);
    op.destinationFrames.push_back(frame);
    op.SetFileList(files);
    op.AppendRecordTo(log);
}
void AppendInvert(TextLines& log, int source, const OZO_Rect& sourceFrame, int destination, const OZO_Rect& frame) {
    std::unique_ptr<OZO_Oper> op(CreateOperation(5));
    op->SetOperandIds(source, sourceFrame, destination, frame);
    op->AppendRecordTo(log);
}
void AppendSaveTif(TextLines& log, int source, const OZO_Rect& frame) {
    OZO_ifsaveOp op(source, "out", frame, 1);
    op.AppendRecordTo(log);
}
// [open -> id; invert id -> id + 1; save id + 1 as TIF] in row `row`.
void AppendOpenInvertSave(TextLines& log, int id, const std::string& path, int row) {
    AppendOpen(log, id, path, Cell(0, row));
    AppendInvert(log, id, Cell(0, row), id + 1, Cell(1, row));
    AppendSaveTif(log, id + 1, Cell(1, row));
}

// The TIFF a save of the inverted input writes beside it: "<stem>_<letter>N.tif".
std::string OutputOf(const std::string& input) {
    const QFileInfo info(QString::fromStdString(input));
    QString stem = info.fileName();
    if (stem.contains('.')) stem = stem.left(stem.lastIndexOf('.'));
    const QStringList found =
        info.dir().entryList({stem + "_?[0-9].tif", stem + "_?[0-9][0-9].tif"}, QDir::Files, QDir::Name);
    return found.size() == 1 ? info.dir().filePath(found[0]).toStdString() : "<" + std::to_string(found.size()) + " outputs>";
}

// A document with its view and run loop, opened from a project file.
struct Opened {
    explicit Opened(const QString& path) : view(doc, frame) {
        doc.SetFrame(&frame);
        opened = doc.OnOpenDocument(path);
    }
    bool Idle() {
        const bool done = ProcessEventsUntil([&] {
            // A step started outside the run loop (a re-run's first) leaves the manager replaying.
            return !doc.IsRunGoing() && !doc.OpManager().IsWorkerRunning() && doc.OpManager().Execution().Current() == nullptr &&
                   !doc.OpManager().Execution().Replaying() &&
                   doc.OpManager().Batch().RunMode() != OZO_RunMode::EveryPass;
        });
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done;
    }
    bool Replay() {
        doc.ReloadAndReplay();
        return Idle();
    }
    // What the File batch command does with the list of an input operand.
    void FileBatch(int id, const std::vector<std::string>& files) {
        ASSERT_EQ(doc.LogManager().AddFileList(id, files), 0);
        doc.OpManager().BatchRewound();
        ASSERT_GE(doc.LogManager().ConvertToFileList(id, files), 0);
        doc.NextBatchPass();
        ASSERT_TRUE(Idle());
    }
    std::string FileOf(int id) const {
        const OZO_Operand* o = doc.OpdManager().Store().FindById(id);
        return o ? o->FilePath() : "<none>";
    }
    COzoDoc doc;
    FakeFrame frame;
    COzoView view;
    bool opened = false;
};

class BatchRun : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        OZOengine::OZO_EReport::PopulateMessages();
        // Every question recorded; the overwrite questions take the scripted answers, all else OK.
        SetQuestionHook([this](const OZO_Question& q) {
            asked.push_back(q);
            OZO_Answer a;
            a.button = q.kind == OZO_Question::MessageBox ? OZO_Answer::kIdOk : OZO_Answer::kIdCancel;
            if (q.text.find("Overwrite") != std::string::npos) {
                a.button = overwriteAnswers.empty() ? OZO_Answer::kIdNo : overwriteAnswers.front();
                if (!overwriteAnswers.empty()) overwriteAnswers.pop_front();
            } else if (q.kind == OZO_Question::OpenFile && !files.empty()) {
                a.button = OZO_Answer::kIdOk;
                a.path = files.front();
                files.pop_front();
            } else if (q.kind == OZO_Question::Value) {
                a.button = OZO_Answer::kIdOk;
                a.value = value;
            }
            return a;
        });
        SetModalDialogRunner([this](QDialog& dialog) {
            if (auto* replace = dynamic_cast<OZO_DlgSlctRplc*>(&dialog)) {
                for (int row : imageRowsToReplace) replace->OnImageDoubleClick(row);
                return acceptReplace ? int(QDialog::Accepted) : int(QDialog::Rejected);
            }
            return int(QDialog::Rejected);
        });
    }
    void TearDown() override {
        SetModalDialogRunner({});
        DocTest::TearDown();
    }
    std::string In(const QString& name) const { return PathUtf8(name); }
    QString WriteProject(const QString& name, const TextLines& log) {
        WriteBytes(Path(name), JoinProjectLines(ProjectLines(log)));
        return Path(name);
    }
    std::vector<std::string> Texts(const std::string& part) const {
        std::vector<std::string> out;
        for (const OZO_Question& q : asked)
            if (q.text.find(part) != std::string::npos) out.push_back(q.text);
        return out;
    }

    std::deque<int> overwriteAnswers;
    std::deque<std::string> files;
    PixelValue value;
    std::vector<int> imageRowsToReplace;
    bool acceptReplace = true;
};

TEST_F(BatchRun, FileBatchOverThreeFilesWritesTheComplementBesideEach) {
    ASSERT_TRUE(QDir(folder.path()).mkdir("run.1"));
    const std::string a = In("a.tif"), b = In("b.tif"), c = In("run.1/cell");
    const auto pa = WriteGreyTiff<uint8_t>(a, 40, 30, 1);
    const auto pb = WriteGreyTiff<uint16_t>(b, 33, 21, 2);
    const auto pc = WriteGreyTiff<uint8_t>(c, 17, 50, 3);
    TextLines log;
    AppendOpenInvertSave(log, 1, a, 0);
    Opened p(WriteProject("three.ozj", log));
    ASSERT_TRUE(p.opened);
    ASSERT_TRUE(p.Replay());
    ASSERT_EQ(ReadGreyTiff<uint8_t>(OutputOf(a)), Complement(pa));

    // The list's first pass runs again, over the replay's output.
    overwriteAnswers = {OZO_Answer::kIdYes};
    p.FileBatch(1, {a, b, c});
    EXPECT_EQ(Texts("Overwrite").size(), 1u);
    asked.clear();
    EXPECT_EQ(p.doc.LogManager().BatchCounter(), 0);
    EXPECT_EQ(p.doc.OpManager().Batch().RunMode(), OZO_RunMode::Ready);
    p.doc.RunProject();
    ASSERT_TRUE(p.Idle());
    EXPECT_EQ(ReadGreyTiff<uint8_t>(OutputOf(a)), Complement(pa));
    EXPECT_EQ(ReadGreyTiff<uint16_t>(OutputOf(b)), Complement(pb));
    // Named within the last component: "run.1/cell_I2.tif", not "run_...".
    EXPECT_EQ(QFileInfo(QString::fromStdString(OutputOf(c))).path(), QFileInfo(QString::fromStdString(c)).path());
    EXPECT_EQ(ReadGreyTiff<uint8_t>(OutputOf(c)), Complement(pc));
    EXPECT_EQ(p.FileOf(1), c);
    EXPECT_EQ(p.doc.OpManager().Batch().RunMode(), OZO_RunMode::Ready);
    EXPECT_EQ(p.doc.LogManager().BatchCounter(), -1);
    EXPECT_TRUE(Texts("Overwrite").empty());
    EXPECT_TRUE(Texts("failed").empty());

    // An interactive operation afterwards runs alone: no pass starts at its end.
    const std::string outputC = ReadFileBytes(OutputOf(c));
    p.doc.OpdManager().SetCurrentOperand(p.doc.OpdManager().Store().FindById(2));
    p.doc.OpManager().ArmOperation(5);
    ASSERT_TRUE(p.Idle());
    ASSERT_EQ(p.doc.OpdManager().Store().Count(), 3u);
    EXPECT_EQ(p.FileOf(1), c);
    EXPECT_EQ(p.doc.OpManager().Batch().RunMode(), OZO_RunMode::Ready);
    EXPECT_EQ(p.doc.LogManager().BatchCounter(), -1);
    EXPECT_EQ(ReadFileBytes(OutputOf(c)), outputC);
}

// Two lists, A of 3 and B of 2 files, on [open A -> invert -> save; open B -> invert -> save].
class TwoLists : public BatchRun {
protected:
    void Build() {
        for (int i = 0; i < 3; ++i) {
            A.push_back(In(QString("a%1.tif").arg(i)));
            pa.push_back(WriteGreyTiff<uint8_t>(A.back(), 24, 16, 10 + i));
        }
        for (int i = 0; i < 2; ++i) {
            B.push_back(In(QString("b%1.tif").arg(i)));
            pb.push_back(WriteGreyTiff<uint16_t>(B.back(), 20, 12, 20 + i));
        }
        TextLines log;
        AppendOpenInvertSave(log, 1, A[0], 0);
        AppendOpenInvertSave(log, 4, B[0], 1);
        p = std::make_unique<Opened>(WriteProject("two.ozj", log));
        ASSERT_TRUE(p->opened);
        ASSERT_TRUE(p->Replay());
        // Each list's first pass runs again from A, over the replay's outputs.
        overwriteAnswers = {OZO_Answer::kIdYes, OZO_Answer::kIdYes};
        p->FileBatch(1, A);
        p->FileBatch(4, B);
        ASSERT_EQ(p->doc.LogManager().BatchCounter(), 0);
        ASSERT_EQ(Texts("Overwrite").size(), 2u);
        asked.clear();
        p->frame.logTimes = true;
    }
    // The files the passes opened, in order, from the execution-time log.
    std::vector<std::string> OpenedFiles() const {
        std::vector<std::string> out;
        std::istringstream in(ReadFileBytes(p->doc.TimeLog()->path));
        for (std::string line; std::getline(in, line);)
            for (const std::string& f : Joined2(A, B))
                if (line.size() >= f.size() && line.compare(line.size() - f.size(), f.size(), f) == 0) out.push_back(f);
        return out;
    }
    static std::vector<std::string> Joined2(const std::vector<std::string>& x, const std::vector<std::string>& y) {
        std::vector<std::string> out = x;
        out.insert(out.end(), y.begin(), y.end());
        return out;
    }
    std::vector<std::string> A, B;
    std::vector<std::vector<uint8_t>> pa;
    std::vector<std::vector<uint16_t>> pb;
    std::unique_ptr<Opened> p;
};

TEST_F(TwoLists, SixPassesAskEachQuestionOnce) {
    Build();
    overwriteAnswers = {OZO_Answer::kIdYes, OZO_Answer::kIdYes};
    p->doc.RunProject();
    ASSERT_TRUE(p->Idle());
    // Pass 0 is the project as the lists found it; passes 1 to 5 change the list of the higher id fastest.
    EXPECT_EQ(OpenedFiles(), (std::vector<std::string>{B[1], A[1], B[0], B[1], A[2], B[0], B[1]}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadGreyTiff<uint8_t>(OutputOf(A[size_t(i)])), Complement(pa[size_t(i)])) << i;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ReadGreyTiff<uint16_t>(OutputOf(B[size_t(i)])), Complement(pb[size_t(i)])) << i;
    // b0's output predates the run (pass 2 asks); b1's was written by pass 1 (pass 3 asks, naming both).
    const std::vector<std::string> questions = Texts("Overwrite");
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_NE(questions[0].find(OutputOf(B[0]).substr(folder.path().size() + 1)), std::string::npos) << questions[0];
    EXPECT_EQ(questions[1], "The file " + OutputOf(B[1]) + " was written in this run for " + A[0] + ", " + B[1] +
                                ", and the pass for " + A[1] + ", " + B[1] +
                                " saves over it. Overwrite the files of this run for the rest of the run?");
    EXPECT_EQ(p->doc.OpManager().Batch().RunMode(), OZO_RunMode::Ready);
    EXPECT_EQ(p->doc.LogManager().BatchCounter(), -1);
}

TEST_F(TwoLists, NoStopsTheRunAndLeavesTheFile) {
    Build();
    const std::string before = ReadFileBytes(OutputOf(B[0]));
    overwriteAnswers = {OZO_Answer::kIdNo};
    p->doc.RunProject();
    ASSERT_TRUE(p->Idle());
    ASSERT_EQ(Texts("Overwrite").size(), 1u);
    EXPECT_EQ(ReadFileBytes(OutputOf(B[0])), before);
    // Pass 2 wrote a1's output before it stopped; a2 never ran.
    EXPECT_EQ(ReadGreyTiff<uint8_t>(OutputOf(A[1])), Complement(pa[1]));
    EXPECT_EQ(OutputOf(A[2]), "<0 outputs>");
    EXPECT_EQ(p->doc.OpManager().Batch().RunMode(), OZO_RunMode::Ready);
    EXPECT_EQ(p->doc.LogManager().BatchCounter(), -1);
    EXPECT_FALSE(p->doc.OpManager().Execution().Replaying());
    EXPECT_TRUE(Texts("failed").empty());
}

// Steps the user makes on a batch project that fail at once leave nothing in it: one refused at its
// pick (an image picked for More Than's value, the image first copied into the value's column) and
// one refused by its engine call (half-image shift of an odd-sized image). The Run afterwards makes
// every pass, Save asks nothing, and the saved project replays.
TEST_F(BatchRun, FailedInteractiveStepsLeaveNothingInABatchProject) {
    const std::string a = In("a.tif"), b = In("b.tif"), c = In("c.tif");
    const auto pa = WriteGreyTiff<uint8_t>(a, 41, 31, 1);
    const auto pb = WriteGreyTiff<uint8_t>(b, 41, 31, 2);
    const auto pc = WriteGreyTiff<uint8_t>(c, 41, 31, 3);
    TextLines log;
    AppendOpenInvertSave(log, 1, a, 0);
    Opened p(WriteProject("spots.ozj", log));
    ASSERT_TRUE(p.opened);
    ASSERT_TRUE(p.Replay());
    overwriteAnswers = {OZO_Answer::kIdYes};
    p.FileBatch(1, {a, b, c});
    asked.clear();
    const TextLines before = p.doc.LogManager().OperationLog().Lines();
    const TextLines operandsBefore = p.doc.LogManager().OperandLog().Lines();
    const int lineBefore = p.doc.LogManager().OperationLog().CurrentLine();
    OZO_OpdMangr& operands = p.doc.OpdManager();

    struct Case {
        const char* name;
        int code;
        int picked;  // source 2, 0 for none
        const char* cause;
    };
    const Case cases[] = {
        {"refused at its pick, after a source copy", CatalogueCodeForCommand(32793), 1, "\"More Than\""},
        {"refused by its engine call", CatalogueCodeForCommand(33110), 0,
         "Image dimensions for this operation expected to be even"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        asked.clear();
        operands.SetCurrentOperand(operands.Store().FindById(2));
        EXPECT_EQ(p.doc.OpManager().ArmOperation(k.code), k.picked != 0);
        if (k.picked) {
            operands.SetCurrentOperand(operands.Store().FindById(k.picked));
            EXPECT_EQ(p.doc.OpManager().PickOperand(), -1);
            // The copy of operand 1 into the value's column was made for the step.
            EXPECT_EQ(ozotest::Blocks(p.doc.LogManager().OperationLog().Lines()).size(), ozotest::Blocks(before).size() + 2);
        }
        ASSERT_TRUE(p.Idle());
        const std::vector<std::string> errors = Texts("failed");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(k.cause), std::string::npos) << errors[0];
        EXPECT_EQ(p.doc.LogManager().OperationLog().Lines(), before);
        EXPECT_EQ(p.doc.LogManager().OperandLog().Lines(), operandsBefore);
        EXPECT_EQ(p.doc.LogManager().OperationLog().CurrentLine(), lineBefore);
        EXPECT_EQ(operands.Store().Count(), 2u);
        EXPECT_EQ(p.doc.OpManager().Batch().RunMode(), OZO_RunMode::Ready);
    }

    asked.clear();
    p.doc.RunProject();
    ASSERT_TRUE(p.Idle());
    EXPECT_TRUE(Texts("failed").empty()) << Texts("failed")[0];
    EXPECT_EQ(ReadGreyTiff<uint8_t>(OutputOf(a)), Complement(pa));
    EXPECT_EQ(ReadGreyTiff<uint8_t>(OutputOf(b)), Complement(pb));
    EXPECT_EQ(ReadGreyTiff<uint8_t>(OutputOf(c)), Complement(pc));
    EXPECT_EQ(p.FileOf(1), c);
    EXPECT_EQ(p.doc.LogManager().BatchCounter(), -1);

    asked.clear();
    ASSERT_TRUE(p.doc.SaveDocument(Path("saved.ozj")));
    EXPECT_TRUE(asked.empty()) << asked[0].text;
    Opened q(Path("saved.ozj"));
    ASSERT_TRUE(q.opened);
    ASSERT_TRUE(q.Replay());
    EXPECT_TRUE(asked.empty() || Texts("failed").empty());
    EXPECT_EQ(ozotest::Blocks(q.doc.LogManager().OperationLog().Lines()), ozotest::Blocks(before));
    EXPECT_EQ(q.doc.OpdManager().Store().Count(), 2u);
    EXPECT_EQ(q.doc.LogManager().FileLists().at(1), (std::vector<std::string>{a, b, c}));
}

TEST_F(BatchRun, AFolderInAListFailsItsPass) {
    const std::string a = In("a.tif"), c = In("c.tif");
    const auto pa = WriteGreyTiff<uint8_t>(a, 12, 9, 1);
    WriteGreyTiff<uint8_t>(c, 12, 9, 2);
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.d"));
    const std::string bad = In("folder.d");
    TextLines log;
    AppendOpenInvertSave(log, 1, a, 0);
    Opened p(WriteProject("f.ozj", log));
    ASSERT_TRUE(p.Replay());
    overwriteAnswers = {OZO_Answer::kIdYes};
    p.FileBatch(1, {a, bad, c});
    p.doc.RunProject();
    ASSERT_TRUE(p.Idle());
    // The cause first, then the batch's box.
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_NE(boxes[boxes.size() - 2].find(OZOengine::OZO_EReport::GetMessageText(OZOengine::ST_INPUT_IS_DIRECTORY)),
              std::string::npos)
        << boxes[boxes.size() - 2];
    EXPECT_EQ(boxes.back(), "Batch processing failed on image " + In("folder"));
    EXPECT_EQ(p.doc.OpManager().Batch().RunMode(), OZO_RunMode::Failed);
    EXPECT_EQ(p.doc.LogManager().BatchCounter(), -1);
    EXPECT_EQ(ReadGreyTiff<uint8_t>(OutputOf(a)), Complement(pa));
    EXPECT_EQ(OutputOf(c), "<0 outputs>");
    EXPECT_FALSE(p.doc.OpManager().Execution().Replaying());
}

TEST_F(BatchRun, BadListBlocksInALoadedFile) {
    const std::string a = In("a.tif");
    WriteGreyTiff<uint8_t>(a, 8, 8, 1);
    struct Case {
        const char* name;
        TextLines entries;
        int code;
    };
    const Case cases[] = {{"no entry", {}, OZOengine::ST_PROJECT_NO_DESTINATION_PATH},
                          {"empty entry", {a, ""}, OZOengine::ST_PROJECT_INVALID},
                          {"relative entry", {a, "b.tif"}, OZOengine::ST_PROJECT_INVALID}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        TextLines log = {"<Op>", "<OpCode>122</OpCode>", "<OpdIdDest1>1</OpdIdDest1>", "<OpdPathDest1>" + a + "</OpdPathDest1>",
                         "<OpdListDest1>"};
        log.insert(log.end(), c.entries.begin(), c.entries.end());
        log.insert(log.end(), {"</OpdListDest1>", "<OpdTopDest1>45</OpdTopDest1>", "<OpdLeftDest1>60</OpdLeftDest1>",
                               "<OpdBotDest1>135</OpdBotDest1>", "<OpdRghtDest1>180</OpdRghtDest1>", "</Op>"});
        Opened p(WriteProject("bad.ozj", log));
        ASSERT_TRUE(p.Replay());
        const std::vector<std::string> boxes = BoxTexts();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(OZOengine::OZO_EReport::GetMessageText(c.code)), std::string::npos) << boxes[0];
        EXPECT_EQ(p.doc.OpdManager().Store().FindById(1), nullptr);
        EXPECT_TRUE(p.doc.LogManager().FileLists().empty());
    }
}

TEST_F(BatchRun, ASavedProjectReplaysRegistersItsListAndRunsTheRemainingPasses) {
    std::vector<std::string> list;
    std::vector<std::vector<uint8_t>> pixels;
    for (int i = 0; i < 3; ++i) {
        list.push_back(In(QString("s%1.tif").arg(i)));
        pixels.push_back(WriteGreyTiff<uint8_t>(list.back(), 10, 10, uint32_t(i)));
    }
    TextLines log;
    AppendList(log, 1, list, Cell(0, 0));
    AppendInvert(log, 1, Cell(0, 0), 2, Cell(1, 0));
    AppendSaveTif(log, 2, Cell(1, 0));
    Opened p(WriteProject("saved.ozj", log));
    ASSERT_TRUE(p.Replay());
    EXPECT_EQ(p.doc.LogManager().FileLists().at(1), list);
    // Registered by the replay (6), which did the first pass: 5 with the counter at 0.
    EXPECT_EQ(p.doc.OpManager().Batch().RunMode(), OZO_RunMode::OnePass);
    EXPECT_EQ(p.doc.LogManager().BatchCounter(), 0);
    EXPECT_EQ(OutputOf(list[1]), "<0 outputs>");

    // Run one file: the next pass alone.
    p.doc.RunProjectOneFile();
    ASSERT_TRUE(p.Idle());
    EXPECT_EQ(p.doc.LogManager().BatchCounter(), 1);
    EXPECT_EQ(p.FileOf(1), list[1]);
    EXPECT_EQ(OutputOf(list[2]), "<0 outputs>");
    EXPECT_EQ(p.doc.OpManager().Batch().RunMode(), OZO_RunMode::OnePass);
    p.doc.RunProject();
    ASSERT_TRUE(p.Idle());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadGreyTiff<uint8_t>(OutputOf(list[size_t(i)])), Complement(pixels[size_t(i)])) << i;
    EXPECT_EQ(p.doc.OpManager().Batch().RunMode(), OZO_RunMode::Ready);
    // Rewind, then a whole Run again: the project shows the last file, so every pass runs.
    ASSERT_TRUE(p.view.OnCommand(32982));
    EXPECT_EQ(p.doc.LogManager().BatchCounter(), -1);
    overwriteAnswers = {OZO_Answer::kIdYes};
    p.doc.RunProject();
    ASSERT_TRUE(p.Idle());
    EXPECT_EQ(Texts("Overwrite").size(), 1u);
    EXPECT_EQ(p.FileOf(1), list[2]);
    EXPECT_EQ(p.doc.OpManager().Batch().RunMode(), OZO_RunMode::Ready);
}

// The same project through the toolbar's Run and through `OZO --run`: one run class makes both, so the
// files are the same bytes (and each the complement of its input, read back by libtiff). The project
// the toolbar's batch leaves, saved, reads back to the same bytes.
TEST_F(BatchRun, TheToolbarsRunAndTheCommandLinesRunWriteTheSameFiles) {
    std::vector<std::string> list;
    std::vector<std::vector<uint8_t>> pixels;
    for (int i = 0; i < 3; ++i) {
        list.push_back(In(QString("t%1.tif").arg(i)));
        pixels.push_back(WriteGreyTiff<uint8_t>(list.back(), 12 + i, 9, uint32_t(7 + i)));
    }
    TextLines log;
    AppendList(log, 1, list, Cell(0, 0));
    AppendInvert(log, 1, Cell(0, 0), 2, Cell(1, 0));
    AppendSaveTif(log, 2, Cell(1, 0));
    const QString project = WriteProject("both.ozj", log);
    const auto outputs = [&] {
        std::map<std::string, std::string> files;
        for (const std::string& input : list) files[OutputOf(input)] = ReadFileBytes(OutputOf(input));
        return files;
    };
    std::map<std::string, std::string> toolbar;
    const uint64_t displayedBefore = ozo::Work().displayUpdates.load();
    {
        Opened p(project);
        ASSERT_TRUE(p.Replay());
        p.doc.RunProject();
        ASSERT_TRUE(p.Idle());
        EXPECT_TRUE(Texts("failed").empty());
        toolbar = outputs();
        // The window program fills and draws its thumbnails.
        EXPECT_GT(ozo::Work().displayUpdates.load(), displayedBefore);
        for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(ReadGreyTiff<uint8_t>(OutputOf(list[i])), Complement(pixels[i])) << i;

        const QString saved = Path("after.ozj");
        ASSERT_TRUE(p.doc.SaveDocument(saved));
        const std::string bytes = ReadFileBytes(PathUtf8("after.ozj"));
        OZO_ProjLogMng again;
        ASSERT_TRUE(LoadProject(PathUtf8("after.ozj"), again));
        again.BuildProjectText();
        EXPECT_EQ(JoinProjectLines(again.ProjectLines()), bytes);
        // The list the batch ran is in it, every path.
        for (const std::string& input : list) EXPECT_NE(bytes.find(input), std::string::npos) << input;
    }
    ASSERT_EQ(toolbar.size(), list.size());
    for (const auto& [path, bytes] : toolbar) ASSERT_TRUE(QFile::remove(QString::fromStdString(path))) << path;

    const std::string program = ProgramPath("bin/OZO");
    ASSERT_FALSE(program.empty());
    Process run(program, {"--run", PathUtf8("both.ozj"), "--quiet"},
                {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}, {"OZO_WORK_REPORT", PathUtf8("work.txt")}},
                PathUtf8("run.out"), PathUtf8("run.err"));
    const auto status = run.WaitForExit(std::chrono::seconds(120));
    ASSERT_TRUE(status && WIFEXITED(*status)) << ReadFileBytes(PathUtf8("run.err"));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << ReadFileBytes(PathUtf8("run.err"));
    EXPECT_EQ(outputs(), toolbar);

    // The run's counts, for the benchmarks: the first pass reads the memory status at its rewind,
    // and its steps and the later passes answer from that reading while it is young (a second;
    // a stalled machine may make a pass read once more); the steps, run on the run's own thread,
    // post no message: the run takes their done messages in its own loop.
    std::map<std::string, uint64_t> counts;
    std::istringstream report(ReadFileBytes(PathUtf8("work.txt")));
    for (std::string line; std::getline(report, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            counts[line.substr(0, eq)] = std::stoull(line.substr(eq + 1));
    for (const char* name : {"lines_read", "operations_built", "memory_reads", "blocks_read", "records_written",
                             "messages_posted", "step_us", "files_read", "read_us", "input_opens", "display_updates"})
        EXPECT_EQ(counts.count(name), 1u) << name;
    // Each pass reads its input once, outside its steps' time, and counts it; the input's count of
    // pages, header and pixels are read through one opening.
    EXPECT_EQ(counts["files_read"], list.size());
    EXPECT_EQ(counts["input_opens"], list.size());
    // Nothing draws in OZO --run, and nothing reads an 8-bit display image's values: the same files
    // come without a display image filled or a thumbnail drawn.
    EXPECT_EQ(counts["display_updates"], 0u);
    EXPECT_GE(counts["memory_reads"], 1u);
    EXPECT_LE(counts["memory_reads"], 3u);
    // Each step builds its operation once a pass; besides, the plan reads the three blocks and the
    // list once, the passes read the list's record once, and the log keeps one operation for each
    // block whose lines stand from one pass to the next (the invert, the save), whose record the
    // later passes' operations take.
    EXPECT_EQ(counts["operations_built"], 3u * 3u + 3u + 1u + 1u + 2u);
    EXPECT_EQ(counts["messages_posted"], 0u);
}

TEST_F(BatchRun, APassOfALongBatchCostsWhatAPassOfAShortOneDoes) {
    // Three tiny images lead each list; the others are never reached. Counted per pass of the
    // toolbar's Run one file: lines of project text read, blocks read, records written, operations
    // built, memory readings, messages posted, lines the log's index is built from. Blocks before
    // the list's, never run again, make the log longer by a factor.
    std::vector<std::string> real;
    for (int i = 0; i < 4; ++i) {
        real.push_back(In(QString("t%1.tif").arg(i)));
        WriteGreyTiff<uint8_t>(real.back(), 4, 4, uint32_t(i));
    }
    uint64_t posted = 0;
    uint64_t filesRead = 0;
    auto perPass = [&](int n, int values) {
        std::vector<std::string> list = real;
        for (int i = int(list.size()); i < n; ++i) list.push_back(In(QString("absent%1.tif").arg(i)));
        TextLines log;
        SCOPED_TRACE(std::to_string(n) + " images, " + std::to_string(values) + " values");
        for (int v = 1; v <= values; ++v) AppendValueBlock(log, v, Cell(v % 8, 1 + v / 8));
        const int listed = values + 1;
        AppendList(log, listed, list, Cell(0, 0));
        AppendInvert(log, listed, Cell(0, 0), listed + 1, Cell(1, 0));
        AppendSaveTif(log, listed + 1, Cell(1, 0));
        Opened p(WriteProject(QString("long%1_%2.ozj").arg(n).arg(values), log));
        EXPECT_TRUE(p.Replay());
        overwriteAnswers = {OZO_Answer::kIdYes, OZO_Answer::kIdYes, OZO_Answer::kIdYes};
        const ozo::WorkCounts before = ozo::Work().Now();
        const uint64_t postedBefore = ozo::Work().messagesPosted.load();
        const uint64_t readBefore = ozo::Work().filesRead.load();
        for (int pass = 1; pass <= 3; ++pass) {
            p.doc.RunProjectOneFile();
            EXPECT_TRUE(p.Idle());
            EXPECT_EQ(p.FileOf(listed), list[size_t(pass)]);
            // The pass's work, not only its count: the saved file is the input's complement (the
            // longer log's save, of another operand, is named apart from the first runs').
            if (values == 1) {
                EXPECT_EQ(ReadGreyTiff<uint8_t>(OutputOf(list[size_t(pass)])),
                          Complement(ReadGreyTiff<uint8_t>(list[size_t(pass)])));
            }
        }
        const ozo::WorkCounts after = ozo::Work().Now();
        posted = ozo::Work().messagesPosted.load() - postedBefore;
        filesRead = ozo::Work().filesRead.load() - readBefore;
        return ozo::WorkCounts{after.linesRead - before.linesRead, after.operationsBuilt - before.operationsBuilt,
                               after.memoryReads - before.memoryReads, after.blocksRead - before.blocksRead,
                               after.recordsWritten - before.recordsWritten, after.linesIndexed - before.linesIndexed};
    };
    const ozo::WorkCounts small = perPass(100, 1);
    const uint64_t smallPosted = posted;
    // One input read a pass, whatever the list's length.
    EXPECT_EQ(filesRead, 3u);
    const ozo::WorkCounts large = perPass(10000, 1);
    const uint64_t largePosted = posted;
    EXPECT_EQ(filesRead, 3u);
    const ozo::WorkCounts longer = perPass(100, 40);
    EXPECT_GT(small.linesRead, 0u);
    EXPECT_EQ(large.linesRead, small.linesRead);
    EXPECT_EQ(large.operationsBuilt, small.operationsBuilt);
    // Each step's operation is built once a pass (the list, the invert, the save); the list's record is
    // read once more, by the first pass that sets its file, and kept for the others; the log keeps an
    // operation for the invert and the save, whose lines stand, whose record the later passes take.
    EXPECT_EQ(small.operationsBuilt, 3u * 3u + 1u + 2u);
    EXPECT_EQ(longer.operationsBuilt, small.operationsBuilt);
    // Each pass sets its file in the list's block: a record written, whatever the list's length.
    EXPECT_GT(small.recordsWritten, 0u);
    EXPECT_EQ(large.recordsWritten, small.recordsWritten);
    EXPECT_GT(small.blocksRead, 0u);
    EXPECT_EQ(large.blocksRead, small.blocksRead);
    // A pass reads the memory status once, at its rewind: its three steps (the list, the invert, the
    // save) answer from that reading, with what they took counted against it.
    EXPECT_GT(small.memoryReads, 0u);
    EXPECT_LE(small.memoryReads, 3u);
    EXPECT_EQ(large.memoryReads, small.memoryReads);
    EXPECT_GT(smallPosted, 0u);
    EXPECT_EQ(largePosted, smallPosted);
    // The lookups answer from the log's index, which a pass's rewrite of one record keeps: what a pass
    // reads does not grow with the blocks before the list either.
    EXPECT_EQ(large.linesIndexed, small.linesIndexed);
    EXPECT_EQ(longer.linesIndexed, small.linesIndexed);
    EXPECT_EQ(longer.blocksRead, small.blocksRead);
    EXPECT_EQ(longer.linesRead, small.linesRead);
    EXPECT_EQ(longer.recordsWritten, small.recordsWritten);
}

// Value blocks before the list, whatever their ids: each pass of the toolbar's Run one file opens its
// own file, and so does `OZO --run`; every output is the complement of its input, read back by libtiff.
TEST_F(BatchRun, EachPassOpensItsOwnFileWhateverTheIdsOfTheBlocksBeforeTheList) {
    struct Case {
        const char* name;
        int values;      // value blocks before the list, of operands 2 .. values + 1
    };
    const Case cases[] = {{"no value", 0}, {"one value of a higher id", 1}, {"nine values of higher ids", 9}};
    const std::string program = ProgramPath("bin/OZO");
    ASSERT_FALSE(program.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Inputs named per case: an earlier case's output, refused at the replay's overwrite question,
        // would stop the replay before its save, and a replay that stops short counts as no pass.
        std::vector<std::string> list;
        std::vector<std::vector<uint8_t>> pixels;
        for (int i = 0; i < 3; ++i) {
            list.push_back(In(QString("v%1_%2.tif").arg(c.values).arg(i)));
            pixels.push_back(WriteGreyTiff<uint8_t>(list.back(), 5 + i, 4, uint32_t(3 + i)));
        }
        TextLines log;
        for (int v = 2; v <= c.values + 1; ++v) AppendValueBlock(log, v, Cell(v % 8, 1 + v / 8));
        const int inverted = c.values + 2;
        AppendList(log, 1, list, Cell(0, 0));
        AppendInvert(log, 1, Cell(0, 0), inverted, Cell(1, 0));
        AppendSaveTif(log, inverted, Cell(1, 0));
        const QString project = WriteProject(QString("values%1.ozj").arg(c.values), log);
        const auto check = [&](const char* by) {
            for (size_t i = 0; i < list.size(); ++i)
                EXPECT_EQ(ReadGreyTiff<uint8_t>(OutputOf(list[i])), Complement(pixels[i])) << by << ", file " << i;
        };
        {
            Opened p(project);
            ASSERT_TRUE(p.Replay());
            EXPECT_EQ(p.FileOf(1), list[0]);
            overwriteAnswers = {OZO_Answer::kIdYes, OZO_Answer::kIdYes, OZO_Answer::kIdYes};
            for (size_t pass = 1; pass < list.size(); ++pass) {
                p.doc.RunProjectOneFile();
                ASSERT_TRUE(p.Idle());
                EXPECT_EQ(p.FileOf(1), list[pass]) << "pass " << pass;
            }
            check("toolbar");
        }
        for (const std::string& input : list) QFile::remove(QString::fromStdString(OutputOf(input)));
        Process run(program, {"--run", PathUtf8(QString("values%1.ozj").arg(c.values)), "--quiet"},
                    {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, PathUtf8("run.out"), PathUtf8("run.err"));
        const auto status = run.WaitForExit(std::chrono::seconds(120));
        ASSERT_TRUE(status && WIFEXITED(*status)) << ReadFileBytes(PathUtf8("run.err"));
        EXPECT_EQ(WEXITSTATUS(*status), 0) << ReadFileBytes(PathUtf8("run.err"));
        check("OZO --run");
    }
}

// [open a -> 1; invert 1 -> 2; value 5 -> 3]
class Replace : public BatchRun {
protected:
    void Build() {
        asked.clear();
        a = In("a.tif");
        n = In("n.tif");
        WriteGreyTiff<uint8_t>(a, 10, 8, 1);
        pn = WriteGreyTiff<uint8_t>(n, 9, 7, 2);
        TextLines log;
        AppendOpen(log, 1, a, Cell(0, 0));
        AppendInvert(log, 1, Cell(0, 0), 2, Cell(1, 0));
        AppendValueBlock(log, 3, Cell(0, 1), "5");
        p = std::make_unique<Opened>(WriteProject("r.ozj", log));
        ASSERT_TRUE(p->Replay());
        ASSERT_TRUE(asked.empty());
    }
    OZO_Operand* Operand(int id) const { return p->doc.OpdManager().Store().FindById(id); }
    double ValueOf(int id) const {
        auto* v = dynamic_cast<OZO_ValDoc*>(Operand(id));
        return v ? v->Value().d1 : -1.0;
    }
    void ReplaceOn(int id) {
        p->doc.OpdManager().SetCurrentOperand(Operand(id));
        p->doc.OnReplaceOperand(QPoint());
        ASSERT_TRUE(p->Idle());
    }
    std::string a, n;
    std::vector<uint8_t> pn;
    std::unique_ptr<Opened> p;
};

TEST_F(Replace, AFileAValueOrBothRerunFromTheFirstChangedInput) {
    struct Case {
        const char* name;
        int current;
        bool file;            // operand 1 gets n.tif
        bool value;           // operand 3 gets 9
        bool operand1Rerun;   // operands 1 and 2 made again
    };
    const Case cases[] = {{"file of operand 1", 1, true, false, true},
                          {"value of operand 3", 3, false, true, false},
                          {"both", 3, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        // Operands made again lose the mark (their addresses may come back).
        Operand(1)->SetSourceName("kept");
        Operand(3)->SetSourceName("kept");
        if (c.current == 1) files = {n};
        if (c.current == 3 && c.file) {
            imageRowsToReplace = {0};
            files = {n};
        }
        value = PixelValue::Real(9);
        ReplaceOn(c.current);
        imageRowsToReplace.clear();
        EXPECT_EQ(p->FileOf(1), c.file ? n : a);
        EXPECT_EQ(ValueOf(3), c.value ? 9.0 : 5.0);
        EXPECT_EQ(Operand(1)->SourceName() != "kept", c.operand1Rerun);
        EXPECT_NE(Operand(3)->SourceName(), "kept");
        auto* inverted = dynamic_cast<OZO_ImgDoc*>(Operand(2));
        ASSERT_NE(inverted, nullptr);
        EXPECT_EQ(inverted->Image()->width, c.file ? 9 : 10);
        // No lists: idle afterwards, with the revert copy kept.
        EXPECT_EQ(p->doc.OpManager().Batch().RunMode(), OZO_RunMode::Idle);
        EXPECT_FALSE(p->doc.LogManager().OperationLog().SavedLines().empty());
        EXPECT_TRUE(BoxTexts().empty());
    }
}

TEST_F(Replace, CancelAndNonInputOperandsChangeNothing) {
    Build();
    const TextLines before = p->doc.LogManager().OperationLog().Lines();
    files = {n};
    acceptReplace = false;
    ReplaceOn(1);
    EXPECT_EQ(p->doc.LogManager().OperationLog().Lines(), before);
    EXPECT_EQ(p->FileOf(1), a);
    acceptReplace = true;
    ReplaceOn(2);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Cannot replace with non-image operand!"}));
    EXPECT_EQ(p->doc.LogManager().OperationLog().Lines(), before);
}

TEST_F(Replace, AListOperandGivenOneFileLosesItsListAndRevertBringsItBack) {
    Build();
    const std::string b = In("b.tif");
    WriteGreyTiff<uint8_t>(b, 6, 6, 3);
    p->FileBatch(1, {a, b});
    const TextLines listed = p->doc.LogManager().OperationLog().Lines();
    ASSERT_EQ(Blocks(listed).front(), "122:>1");
    files = {n};
    ReplaceOn(1);
    EXPECT_EQ(Blocks(p->doc.LogManager().OperationLog().Lines()).front(), "1:>1");
    EXPECT_FALSE(p->doc.LogManager().IsFileListOperand(1));
    EXPECT_TRUE(p->doc.LogManager().ChosenBatchItems().empty());
    EXPECT_EQ(p->doc.LogManager().BatchCounter(), -1);
    EXPECT_EQ(p->doc.OpManager().Batch().RunMode(), OZO_RunMode::Idle);
    EXPECT_EQ(p->FileOf(1), n);

    ASSERT_TRUE(p->doc.OpManager().RevertExtendedEdit());
    ASSERT_TRUE(p->Idle());
    EXPECT_EQ(p->doc.LogManager().OperationLog().Lines(), listed);
    EXPECT_EQ(p->doc.LogManager().FileLists().at(1), (std::vector<std::string>{a, b}));
    EXPECT_EQ(p->FileOf(1), a);
}

TEST_F(Replace, AFailedFirstStepShowsTheCauseThenTheReplaceBox) {
    Build();
    ASSERT_TRUE(QDir(folder.path()).mkdir("dir.tif"));
    files = {In("dir.tif")};
    ReplaceOn(1);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find(OZOengine::OZO_EReport::GetMessageText(OZOengine::ST_INPUT_IS_DIRECTORY)),
              std::string::npos)
        << boxes[0];
    // The revert is offered with the cause (answered OK here: not taken).
    EXPECT_NE(boxes[0].find("revert"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1], "Replace failed! Reload project.");
    EXPECT_FALSE(p->doc.OpManager().Execution().Replaying());
}

// The view keeps the operand the user worked on in sight: the undone step's source, the redone
// step's result, an edited input after its re-run and a step's result (without moving when it is in
// sight already). The newest operand (2) lies apart from the step undone, four rows above it.
TEST_F(Replace, UndoRedoAndAnEditKeepTheirOperandInSight) {
    a = In("a.tif");
    WriteGreyTiff<uint8_t>(a, 10, 8, 1);
    TextLines log;
    AppendOpen(log, 1, a, Cell(0, 5));
    AppendValueBlock(log, 2, Cell(2, 1), "5");
    AppendInvert(log, 1, Cell(0, 5), 3, Cell(1, 5));
    p = std::make_unique<Opened>(WriteProject("sight.ozj", log));
    p->view.resize(400, 300);
    p->view.show();
    ASSERT_TRUE(p->Replay());
    auto frameOf = [&](int id) {
        const OZO_Rect f = Operand(id)->Frame();
        return QRect(f.left, f.top, f.Width(), f.Height());
    };
    auto inSight = [&](int id) {
        return QRect(p->view.GetScrollPosition(), p->view.viewport()->size()).contains(frameOf(id));
    };

    p->view.ScrollTo({0, 0});
    p->doc.OnEditUndo();
    ASSERT_TRUE(p->Idle());
    ASSERT_EQ(Operand(3), nullptr);
    EXPECT_TRUE(inSight(1)) << "undo, at " << p->view.GetScrollPosition().x() << ", " << p->view.GetScrollPosition().y();

    p->view.ScrollTo({0, 0});
    p->doc.OnEditRedo();
    ASSERT_TRUE(p->Idle());
    ASSERT_NE(Operand(3), nullptr);
    EXPECT_TRUE(inSight(3)) << "redo, at " << p->view.GetScrollPosition().x() << ", " << p->view.GetScrollPosition().y();

    // Operand 2 in sight but not at the top left: the re-run through step 3 leaves the view there.
    const QPoint shown(200, 100);
    p->view.ScrollTo(shown);
    ASSERT_TRUE(inSight(2));
    value = PixelValue::Real(9);
    p->doc.OpdManager().SetCurrentOperand(Operand(2));
    p->view.OnReplaceOperand();
    ASSERT_TRUE(p->Idle());
    ASSERT_EQ(ValueOf(2), 9.0);
    EXPECT_EQ(p->view.GetScrollPosition(), shown);
    // Out of sight before the edit: it is brought in.
    p->view.ScrollTo({0, 500});
    value = PixelValue::Real(4);
    p->doc.OpdManager().SetCurrentOperand(Operand(2));
    p->view.OnReplaceOperand();
    ASSERT_TRUE(p->Idle());
    ASSERT_EQ(ValueOf(2), 4.0);
    EXPECT_TRUE(inSight(2)) << "edit, at " << p->view.GetScrollPosition().x() << ", " << p->view.GetScrollPosition().y();

    // A step on operand 3, scrolled to from the edit's focus: its focus is held by no one until
    // the step ends, and its result, in sight, moves nothing.
    const QPoint row5(200, 560);
    p->view.ScrollTo(row5);
    ASSERT_TRUE(inSight(3));
    p->doc.OpdManager().SetCurrentOperand(Operand(3));
    // One source: applied to the current operand at once.
    p->doc.OpManager().ArmOperation(5);
    ASSERT_TRUE(p->Idle());
    ASSERT_NE(Operand(4), nullptr);
    EXPECT_TRUE(inSight(4)) << "step, at " << p->view.GetScrollPosition().x() << ", " << p->view.GetScrollPosition().y();
    EXPECT_EQ(p->view.GetScrollPosition(), row5);

    // Undone back to the value step, which has no source: the view stays where it was put.
    for (int source : {3, 1}) {
        p->view.ScrollTo({0, 0});
        p->doc.OnEditUndo();
        ASSERT_TRUE(p->Idle());
        EXPECT_TRUE(inSight(source)) << "undo to " << source;
    }
    p->view.ScrollTo({0, 0});
    p->doc.OnEditUndo();
    ASSERT_TRUE(p->Idle());
    ASSERT_EQ(Operand(2), nullptr);
    EXPECT_EQ(p->view.GetScrollPosition(), QPoint(0, 0));
    EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace
}  // namespace ozotest
