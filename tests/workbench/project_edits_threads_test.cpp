// Project edits on opened and replayed projects of TIFF files, with the operations on the worker:
// the logs each edit leaves (expected logs written by hand), the pixels of the re-run against
// 255 - p computed here, undo and redo, and the failures of a re-run's first and later steps.
#include <tiffio.h>

#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTest>
#include <algorithm>
#include <map>
#include <set>

#include "engine/core/status_messages.h"
#include "operands/image_operand.h"
#include "operations/operation_families.h"
#include "platform/qt/question_dialogs.h"
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "project/run/run_loop.h"
#include "tests/platform/message_recorder.h"
#include "tests/project/log_blocks.h"
#include "tests/support/images.h"
#include "tests/workbench/doc_fixture.h"
#include "tests/workbench/run_fakes.h"
#include "workbench/command_table.h"
#include "workbench/edit_dialogs.h"
#include "workbench/ozo_view.h"

namespace ozotest {
namespace {

constexpr int kCopy = 4, kInvert = 5, kAdd = 11, kAnd = 16;

// An 8-bit grey TIFF of 6 x 4 pixels written with libtiff; pixel i holds (seed + 37 i) mod 256.
std::vector<uint8_t> WriteTiff(const std::string& path, int seed) {
    std::vector<uint8_t> pixels(24);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((seed + 37 * i) % 256);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    if (!tif) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 6u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    for (uint32_t y = 0; y < 4; ++y) EXPECT_GE(TIFFWriteScanline(tif, &pixels[y * 6], y, 0), 0);
    TIFFClose(tif);
    return pixels;
}

std::vector<uint8_t> Inverted(std::vector<uint8_t> p) {
    for (uint8_t& v : p) v = uint8_t(255 - v);
    return p;
}

TextLines OpenBlock(int id, const std::string& path, const OZO_Rect& frame) {
    OZO_ifopenOp op(id, path, frame);
    TextLines t;
    op.AppendRecordTo(t);
    return t;
}
TextLines UnitBlock(int code, int source, const OZO_Rect& sourceFrame, int destination, const OZO_Rect& frame) {
    std::unique_ptr<OZO_Oper> op(CreateOperation(code));
    op->SetOperandIds(source, sourceFrame, destination, frame);
    TextLines t;
    op->AppendRecordTo(t);
    return t;
}
// A two-source operation standing in for the catalogue's: its destination is a value operand
// holding 10 x the first source's id + the second's, as bound when it ran.
class PairOp : public OZO_binOp {
public:
    PairOp() : OZO_binOp(kAnd) {}
    void CreateDestinations() override {
        const double v = sources.size() == 2 ? 10.0 * sources[0]->Id() + sources[1]->Id() : -1.0;
        auto* d = new OZO_ValDoc(ElementAt(destinationIds, 0), OZOengine::PixelValue::Real(v),
                                 ElementAt(destinationFrames, 0));
        d->SetName("pair" + std::to_string(d->Id()));
        AddDestination(d);
    }
    int Execute() override { return 0; }
};

TextLines AndBlock(int a, const OZO_Rect& fa, int b, const OZO_Rect& fb, int d, const OZO_Rect& fd) {
    auto op = std::make_unique<PairOp>();
    op->sourceIds = {a, b};
    op->sourceFrames = {fa, fb};
    op->destinationIds = {d};
    op->destinationFrames = {fd};
    TextLines t;
    op->AppendRecordTo(t);
    return t;
}
TextLines SaveBlock(int source, const std::string& path, const OZO_Rect& frame) {
    std::unique_ptr<OZO_Oper> op(CreateSaveOperation(source, path, frame, 1));
    TextLines t;
    op->AppendRecordTo(t);
    return t;
}

TextLines ProjectLines(const TextLines& opLog) {
    TextLines lines = {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>"};
    lines.insert(lines.end(), opLog.begin(), opLog.end());
    lines.push_back("</OpLog>");
    lines.push_back("</Proj>");
    return lines;
}

// A document with its view on a fake frame, opened from a file and replayed.
struct EditedProject {
    explicit EditedProject(const QString& path) : view(doc, frame) {
        doc.SetFrame(&frame);
        // The messages of this project's runs: the worker posts them to the view's run loop.
        messages.posting = &doc.OpManager();
        view.MessageTarget()->installEventFilter(&messages);
        opened = doc.OnOpenDocument(path);
    }
    ~EditedProject() { view.MessageTarget()->removeEventFilter(&messages); }
    bool Replay() {
        doc.ReloadAndReplay();
        return Settle();
    }
    bool Idle() {
        return !doc.OpManager().IsWorkerRunning() && doc.OpManager().Execution().Current() == nullptr &&
               !view.RunLoop().RunGoing() && !doc.OpManager().Execution().ReplayingOpened();
    }
    size_t MessagesDelivered() const {
        size_t n = 0;
        for (const auto& [message, count] : messages.counts) n += size_t(count);
        return n;
    }
    // The run that an edit or command started has ended: nothing runs, and delivering every event
    // queued meanwhile (each step of a run is a message posted to the run loop) delivered no message
    // and started nothing.
    bool Settle() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            if (!ProcessEventsUntil([&] { return Idle(); })) return false;
            const size_t delivered = MessagesDelivered();
            QCoreApplication::sendPostedEvents();
            if (Idle() && MessagesDelivered() == delivered) return true;
        }
        return false;
    }
    OZO_OpMangr& Manager() { return doc.OpManager(); }
    OZO_OpdMangr& Operands() { return doc.OpdManager(); }
    const OZO_OperLog& Log() { return doc.LogManager().OperationLog(); }
    OZO_ProjLogMng& Logs() { return doc.LogManager(); }
    OZO_Operand* Operand(int id) { return doc.OpdManager().Store().FindById(id); }
    std::vector<uint8_t> Pixels(int id) {
        auto* image = dynamic_cast<OZO_ImgOpd*>(Operand(id));
        if (!image || !image->Image()) return {};
        return ElementsOf<uint8_t>(*image->Image());
    }
    // Operations are told apart by the serial their making gave them: a new one may take the address
    // of one an edit deleted.
    OZO_Oper* Made(OZO_Oper* op) {
        if (op) serials[op] = ++lastSerial;
        return op;
    }
    uint64_t SerialOf(const OZO_Oper* op) const {
        auto it = serials.find(op);
        if (it != serials.end()) return it->second;
        ADD_FAILURE() << "an operation not made through the factory";
        return 0;
    }
    std::set<uint64_t> Executed() const {
        std::set<uint64_t> out;
        for (const auto& op : doc.OpManager().Store().Operations()) out.insert(SerialOf(op.get()));
        return out;
    }
    // The blocks re-executed since `before` was taken: operations in the store that were not there.
    size_t NewlyExecuted(const std::set<uint64_t>& before) const {
        size_t n = 0;
        for (const auto& op : doc.OpManager().Store().Operations()) n += before.count(SerialOf(op.get())) == 0;
        return n;
    }
    // Arms an operation on the operand as its context menu does.
    void Arm(int operandId, int code) {
        doc.OpdManager().SetCurrentOperand(Operand(operandId));
        doc.OpManager().ArmOperation(code);
    }
    // A click of the view at the middle of the operand's frame.
    void Click(int operandId) {
        const OZO_Rect f = Operand(operandId)->Frame();
        view.OnLButtonUp(QPoint((f.left + f.right) / 2, (f.top + f.bottom) / 2) - view.GetScrollPosition());
    }

    COzoDoc doc;
    FakeFrame frame;
    COzoView view;
    bool opened = false;
    DeliveredCounter messages;
    std::map<const OZO_Oper*, uint64_t> serials;
    uint64_t lastSerial = 0;
};

double Value(EditedProject& p, int id) {
    auto* value = dynamic_cast<OZO_ValDoc*>(p.Operand(id));
    return value ? value->Value().d1 : -999.0;
}

class ProjectEdits : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        OZOengine::OZO_EReport::PopulateMessages();
        a = WriteTiff(PathUtf8("a.tif"), 3);
        b = WriteTiff(PathUtf8("b.tif"), 100);
        // A moved input asks where the file went; the person cancels.
        SetOpenFileAsker([this](const std::string& missing, const QString&) -> std::optional<std::string> {
            located.push_back(missing);
            return std::nullopt;
        });
    }
    void TearDown() override {
        SetOpenFileAsker({});
        DocTest::TearDown();
    }
    std::unique_ptr<EditedProject> Open(const TextLines& opLog, const QString& name = "p.ozj") {
        WriteBytes(Path(name), JoinProjectLines(ProjectLines(opLog)));
        auto p = std::make_unique<EditedProject>(Path(name));
        EXPECT_TRUE(p->opened);
        auto factory = p->Manager().OperationFactory();
        p->Manager().SetOperationFactory([factory, project = p.get()](int code) -> OZO_Oper* {
            return project->Made(code == kAnd ? new PairOp : factory(code));
        });
        EXPECT_TRUE(p->Replay()) << ::testing::PrintToString(BoxTexts());
        return p;
    }
    // [open A -> 1; invert 1 -> 2; copy 1 -> 3; save 2]
    TextLines ChainProject() {
        return Joined({OpenBlock(1, PathUtf8("a.tif"), Cell(0, 0)), UnitBlock(kInvert, 1, Cell(0, 0), 2, Cell(1, 0)),
                       UnitBlock(kCopy, 1, Cell(0, 0), 3, Cell(0, 1)), SaveBlock(2, PathUtf8("out.tif"), Cell(1, 0))});
    }
    // [open A -> 1; open B -> 2; and 1, 2 -> 3]
    TextLines AndProject() {
        return Joined({OpenBlock(1, PathUtf8("a.tif"), Cell(0, 0)), OpenBlock(2, PathUtf8("b.tif"), Cell(0, 1)),
                       AndBlock(1, Cell(0, 0), 2, Cell(0, 1), 3, Cell(1, 0))});
    }
    std::vector<uint8_t> a, b;
    std::vector<std::string> located;
};

// The run loop ends a revert's re-run by the view's Revert mode: when the re-run is one step, that
// step is the run's end and the copy goes with the mode; a longer one (above) keeps the copy.
TEST_F(ProjectEdits, ARevertReRunOfOneStepDropsTheCopyAtItsEnd) {
    auto p = Open(OpenBlock(1, PathUtf8("a.tif"), Cell(0, 0)));
    const TextLines original = p->Log().Lines();
    ASSERT_TRUE(p->Manager().DeleteOperationChain(1));
    ASSERT_TRUE(p->Settle());
    ASSERT_TRUE(p->Log().Lines().empty());
    ASSERT_EQ(p->Log().SavedLines(), original);

    p->view.OnExtendedEdit(view_command::kRevertExtendedEdit);
    EXPECT_TRUE(p->view.RevertRerunGoing());
    ASSERT_TRUE(p->Settle());
    EXPECT_EQ(p->Log().Lines(), original);
    EXPECT_EQ(p->Pixels(1), a);
    EXPECT_FALSE(p->view.RevertRerunGoing());
    EXPECT_EQ(p->view.EditMode(), OZO_ViewEditMode::None);
    EXPECT_TRUE(p->Log().SavedLines().empty());
}

TEST_F(ProjectEdits, DeleteChainRevertAndInsertAfterReRunFromTheEditLine) {
    auto p = Open(ChainProject());
    ASSERT_EQ(Blocks(p->Log().Lines()), (std::vector<std::string>{"1:>1", "5:1>2", "4:1>3", "2:2>"}));
    ASSERT_EQ(p->Pixels(2), Inverted(a));
    const TextLines original = p->Log().Lines();
    const OZO_Operand* first = p->Operand(1);

    // The invert and its save go; the copy becomes operand 2. Only the copy runs again.
    auto before = p->Executed();
    ASSERT_TRUE(p->Manager().DeleteOperationChain(2));
    ASSERT_TRUE(p->Settle());
    EXPECT_EQ(Blocks(p->Log().Lines()), (std::vector<std::string>{"1:>1", "4:1>2"}));
    EXPECT_EQ(p->NewlyExecuted(before), 1u);
    EXPECT_EQ(p->Operand(1), first);
    EXPECT_EQ(p->Pixels(2), a);
    EXPECT_EQ(p->Operands().Store().Count(), 2u);
    EXPECT_EQ(p->Log().SavedLines(), original);
    EXPECT_EQ(p->Log().CurrentLine(), int(p->Log().Lines().size()) - 1);

    // Revert: the old lines, re-run from line 0. Its save asks before writing over the first run's file.
    Answer(OZO_Answer::kIdYes);
    before = p->Executed();
    p->view.OnExtendedEdit(view_command::kRevertExtendedEdit);
    ASSERT_TRUE(p->Settle());
    EXPECT_EQ(p->Log().Lines(), original);
    EXPECT_EQ(p->NewlyExecuted(before), 4u);
    EXPECT_EQ(p->Pixels(2), Inverted(a));
    EXPECT_EQ(p->Pixels(3), a);
    EXPECT_EQ(p->view.EditMode(), OZO_ViewEditMode::None);
    EXPECT_EQ(p->Log().SavedLines(), original);

    // Insert invert after operand 1: the new invert makes 2, the old one 3, the copy 4. The save now
    // writes operand 3's file, which does not exist yet.
    before = p->Executed();
    p->Manager().BeginEdit(OZO_EditKind::InsertAfter);
    p->Arm(1, kInvert);
    ASSERT_TRUE(p->Settle());
    EXPECT_EQ(Blocks(p->Log().Lines()), (std::vector<std::string>{"1:>1", "5:1>2", "5:1>3", "4:1>4", "2:3>"}));
    // The open block is the edit line: it and everything after run again.
    EXPECT_EQ(p->NewlyExecuted(before), 5u);
    EXPECT_EQ(p->Pixels(2), Inverted(a));
    EXPECT_EQ(p->Pixels(3), Inverted(a));
    EXPECT_EQ(p->Pixels(4), a);
    EXPECT_EQ(p->Manager().Editing().EditMode(), OZO_EditKind::None);
    EXPECT_FALSE(p->Manager().Editing().RerunPending());
    EXPECT_EQ(p->Operands().PlacementMode(), OZO_EditKind::None);
    // The re-runs were replays: the revert's save asked before writing over the first run's file.
    ASSERT_EQ(BoxTexts().size(), 1u) << ::testing::PrintToString(BoxTexts());
    EXPECT_NE(BoxTexts()[0].find("a_i2.tif. Overwrite them"), std::string::npos);

    // The edited project saves and reloads to the same log; the revert copy never reaches the file.
    ASSERT_TRUE(p->doc.SaveDocument(Path("edited.ozj")));
    const TextLines edited = p->Log().Lines();
    EditedProject reloaded(Path("edited.ozj"));
    ASSERT_TRUE(reloaded.opened);
    EXPECT_EQ(reloaded.Log().Lines(), edited);
    EXPECT_EQ(Blocks(reloaded.Log().Lines()), (std::vector<std::string>{"1:>1", "5:1>2", "5:1>3", "4:1>4", "2:3>"}));
    EXPECT_TRUE(reloaded.Log().SavedLines().empty());
    // One log of five blocks in the file: the revert copy (four blocks) is not there.
    const std::string file = ReadBytes(Path("edited.ozj"));
    size_t opens = 0;
    for (size_t at = file.find("<Op>"); at != std::string::npos; at = file.find("<Op>", at + 1)) ++opens;
    EXPECT_EQ(opens, 5u);
}

TEST_F(ProjectEdits, ReplaceTheInputByAClickedOperand) {
    // [open A -> 1; open B -> 2; invert 1 -> 3]: replace the invert's input by operand 2.
    auto p = Open(Joined({OpenBlock(1, PathUtf8("a.tif"), Cell(0, 0)), OpenBlock(2, PathUtf8("b.tif"), Cell(0, 1)),
                          UnitBlock(kInvert, 1, Cell(0, 0), 3, Cell(1, 0))}));
    ASSERT_EQ(p->Pixels(3), Inverted(a));
    p->view.OnExtendedEdit(view_command::kReplaceOperationInputs);
    EXPECT_EQ(p->view.EditMode(), OZO_ViewEditMode::PickReplaceTarget);
    p->Click(3);
    EXPECT_EQ(p->view.EditMode(), OZO_ViewEditMode::PickReplaceSource);
    EXPECT_TRUE(p->Operand(3)->Marked());
    EXPECT_FALSE(p->Operand(2)->Marked());
    p->Click(2);
    ASSERT_TRUE(p->Settle());
    EXPECT_EQ(Blocks(p->Log().Lines()), (std::vector<std::string>{"1:>1", "1:>2", "5:2>3"}));
    EXPECT_EQ(p->Pixels(3), Inverted(b));
    EXPECT_EQ(p->view.EditMode(), OZO_ViewEditMode::None);
    EXPECT_FALSE(p->Operand(3)->Marked());
    EXPECT_EQ(p->Manager().Editing().EditMode(), OZO_EditKind::None);
}

// The log tables: each edit's log, written by hand as "code:sources>destination".
TEST_F(ProjectEdits, InsertBeforeInsertProjectAndReplaceLogs) {
    {
        // Insert a value before operand 3: it takes id 3, the and makes 4.
        auto p = Open(AndProject());
        p->Operands().SetCurrentOperand(p->Operand(3));
        p->Manager().BeginEdit(OZO_EditKind::InsertInputBefore);
        p->Manager().AddValueOperandToLog("5", Cell(1, 1));
        ASSERT_TRUE(p->Settle());
        EXPECT_EQ(Blocks(p->Log().Lines()), (std::vector<std::string>{"1:>1", "1:>2", "21:>3", "16:1,2>4"}));
        auto* value = dynamic_cast<OZO_ValDoc*>(p->Operand(3));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->Value().d1, 5.0);
        EXPECT_EQ(Value(*p, 4), 12.0);
        EXPECT_EQ(p->Pixels(1), a);
        EXPECT_EQ(p->Operands().Store().Count(), 4u);
    }
    {
        // Replace and 1, 2 -> 3 by and 2, 1: both in the column left of operand 3, no copy.
        auto p = Open(AndProject(), "q.ozj");
        p->Manager().ChooseReplaceTarget(3);
        p->Manager().BeginEdit(OZO_EditKind::ReplaceInputs);
        p->Arm(2, kAnd);
        ASSERT_TRUE(p->doc.OpManager().Picking().Armed());
        p->Operands().SetCurrentOperand(p->Operand(1));
        EXPECT_EQ(p->Manager().PickOperand(), -1);
        ASSERT_TRUE(p->Settle());
        EXPECT_EQ(Blocks(p->Log().Lines()), (std::vector<std::string>{"1:>1", "1:>2", "16:2,1>3"}));
        EXPECT_EQ(Value(*p, 3), 21.0);
    }
    {
        // [open A -> 1; invert 1 -> 2; and 1, 2 -> 3; copy 3 -> 4]: the and's inputs become 2, 1;
        // operand 1 lies two columns left of 3, so a copy of it (id 3, in operand 1's column below
        // it) comes first and every later id moves up by 1.
        auto p = Open(Joined({OpenBlock(1, PathUtf8("a.tif"), Cell(0, 0)),
                              UnitBlock(kInvert, 1, Cell(0, 0), 2, Cell(1, 0)),
                              AndBlock(1, Cell(0, 0), 2, Cell(1, 0), 3, Cell(2, 0)),
                              UnitBlock(kCopy, 3, Cell(2, 0), 4, Cell(2, 1))}),
                      "r.ozj");
        ASSERT_EQ(Value(*p, 3), 12.0);
        p->Manager().ChooseReplaceTarget(3);
        p->Manager().BeginEdit(OZO_EditKind::ReplaceInputs);
        p->Arm(2, kAnd);
        p->Operands().SetCurrentOperand(p->Operand(1));
        EXPECT_EQ(p->Manager().PickOperand(), -1);
        ASSERT_TRUE(p->Settle());
        EXPECT_EQ(Blocks(p->Log().Lines()),
                  (std::vector<std::string>{"1:>1", "5:1>2", "4:1>3", "16:2,3>4", "4:4>5"}));
        const std::vector<TextLines> blocks = BlockContents(p->Log().Lines());
        OZO_Rect copyFrame;
        ASSERT_EQ(ReadDestinationRect(blocks[2], copyFrame), 0);
        EXPECT_EQ(copyFrame, Cell(0, 1));
        OZO_Rect addSource2;
        ASSERT_EQ(ReadSourceRect(blocks[3], 2, addSource2), 0);
        EXPECT_EQ(addSource2, Cell(0, 1));
        EXPECT_EQ(p->Pixels(3), a);
        EXPECT_EQ(Value(*p, 4), 23.0);
        EXPECT_EQ(p->Operands().Store().Count(), 5u);
    }
}

TEST_F(ProjectEdits, InsertProjectAfterAnOperand) {
    auto p = Open(Joined({OpenBlock(1, PathUtf8("a.tif"), Cell(0, 0)), UnitBlock(kInvert, 1, Cell(0, 0), 2, Cell(1, 0))}));
    auto q = Open(Joined({OpenBlock(1, PathUtf8("b.tif"), Cell(0, 0)), UnitBlock(kInvert, 1, Cell(0, 0), 2, Cell(1, 0))}),
                  "q.ozj");
    p->Operands().SetCurrentOperand(p->Operand(1));
    p->doc.InsertProject(q->doc);
    ASSERT_TRUE(p->Settle());
    // Ids of the other project raised by 1, later ids above 1 raised by its 2 operands; its frames
    // moved down by the bottom of this project's frames (135).
    EXPECT_EQ(Blocks(p->Log().Lines()), (std::vector<std::string>{"1:>1", "1:>2", "5:2>3", "5:1>4"}));
    const std::vector<TextLines> blocks = BlockContents(p->Log().Lines());
    OZO_Rect r;
    ASSERT_EQ(ReadDestinationRect(blocks[1], r), 0);
    EXPECT_EQ(r, Cell(0, 0).Moved(0, 135));
    ASSERT_EQ(ReadDestinationRect(blocks[2], r), 0);
    EXPECT_EQ(r, Cell(1, 0).Moved(0, 135));
    EXPECT_EQ(p->Pixels(3), Inverted(b));
    EXPECT_EQ(p->Pixels(4), Inverted(a));
    EXPECT_TRUE(p->doc.IsModified());
}

TEST_F(ProjectEdits, DeleteSaveKeepsTheOperationLogCopyOnly) {
    auto p = Open(Joined({OpenBlock(1, PathUtf8("a.tif"), Cell(0, 0)), UnitBlock(kInvert, 1, Cell(0, 0), 2, Cell(1, 0)),
                          SaveBlock(2, PathUtf8("out.tif"), Cell(1, 0))}));
    const TextLines original = p->Log().Lines();
    // An operand copy left by an earlier edit.
    const TextLines records = p->doc.LogManager().OperandLog().Lines();
    p->doc.LogManager().TakeOperandRecords({"<Opd>", "<OpdId>9</OpdId>", "</Opd>"});
    p->doc.LogManager().KeepRevertCopy();
    p->doc.LogManager().TakeOperandRecords(records);
    const OZO_Operand* first = p->Operand(1);
    auto before = p->Executed();
    ASSERT_TRUE(p->Manager().DeleteSaveOperation(p->Operand(2)));
    ASSERT_TRUE(p->Settle());
    EXPECT_EQ(Blocks(p->Log().Lines()), (std::vector<std::string>{"1:>1", "5:1>2"}));
    // Re-run from the block before the save: the invert only.
    EXPECT_EQ(p->NewlyExecuted(before), 1u);
    EXPECT_EQ(p->Operand(1), first);
    EXPECT_EQ(p->Log().SavedLines(), original);
    EXPECT_TRUE(p->doc.LogManager().OperandLog().SavedLines().empty());
    // No save left: nothing to delete.
    EXPECT_FALSE(p->Manager().DeleteSaveOperation(p->Operand(2)));
}

// A replayed step that fails ends the run: the project no longer counts as running, and once the
// missing file is back a replay runs to the end.
TEST_F(ProjectEdits, AFailedReplayStepEndsTheRun) {
    auto p = Open(Joined({OpenBlock(1, PathUtf8("a.tif"), Cell(0, 0)), OpenBlock(2, PathUtf8("c.tif"), Cell(0, 1)),
                          UnitBlock(kInvert, 2, Cell(0, 1), 3, Cell(1, 1))}));
    ASSERT_EQ(BoxTexts().size(), 1u) << ::testing::PrintToString(BoxTexts());
    EXPECT_NE(BoxTexts()[0].find("Cannot open image file"), std::string::npos) << BoxTexts()[0];
    EXPECT_EQ(located, (std::vector<std::string>{PathUtf8("c.tif")}));
    EXPECT_FALSE(p->Manager().Execution().ReplayingOpened());
    EXPECT_FALSE(p->Manager().Execution().Replaying());
    EXPECT_FALSE(p->doc.IsRunGoing());
    EXPECT_EQ(p->Pixels(1), a);
    EXPECT_EQ(p->Operand(2), nullptr);

    const std::vector<uint8_t> c = WriteTiff(PathUtf8("c.tif"), 50);
    ASSERT_TRUE(p->Replay());
    EXPECT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(p->Pixels(3), Inverted(c));
    EXPECT_FALSE(p->doc.IsRunGoing());
}

// Undo and redo: (action -> currentLine, operands, executed operations) on [open A -> 1; invert
// 1 -> 2; copy 1 -> 3; invert 3 -> 4], whose copy shares its record with the invert after it.
TEST_F(ProjectEdits, UndoRedoTable) {
    auto p = Open(Joined({OpenBlock(1, PathUtf8("a.tif"), Cell(0, 0)), UnitBlock(kInvert, 1, Cell(0, 0), 2, Cell(1, 0)),
                          UnitBlock(kCopy, 1, Cell(0, 0), 3, Cell(0, 1)), UnitBlock(kInvert, 3, Cell(0, 1), 4, Cell(1, 1))}));
    const std::vector<int> ends = ClosingLines(p->Log().Lines());
    const TextLines log = p->Log().Lines();
    struct Step {
        const char* action;
        int end;  // index into the closing lines; -1 before the first block
        size_t operands;
        size_t executed;
    };
    const Step steps[] = {
        {"undo", 1, 2, 2},   // the copy and the invert after it go together
        {"redo", 3, 4, 4},   // and come back together
        {"undo", 1, 2, 2},  {"undo", 0, 1, 1}, {"undo", -1, 0, 0},
        {"undo", -1, 0, 0},  // nothing left: 10, nothing changes
        {"redo", 0, 1, 1},   // after undoing all, the first block only
        {"redo", 1, 2, 2},
    };
    for (const Step& s : steps) {
        if (std::string(s.action) == "undo") p->doc.OnEditUndo();
        else p->doc.OnEditRedo();
        ASSERT_TRUE(p->Settle()) << s.action;
        EXPECT_EQ(p->Log().CurrentLine(), s.end < 0 ? -1 : ends[size_t(s.end)]) << s.action << " to " << s.end;
        EXPECT_EQ(p->Operands().Store().Count(), s.operands) << s.action << " to " << s.end;
        EXPECT_EQ(p->Manager().Store().Count(), s.executed) << s.action << " to " << s.end;
        // Undo and redo keep the log.
        EXPECT_EQ(p->Log().Lines(), log) << s.action;
    }
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(p->Pixels(2), Inverted(a));
    // An append drops the undone blocks.
    p->Arm(2, kInvert);
    ASSERT_TRUE(p->Settle());
    EXPECT_EQ(Blocks(p->Log().Lines()), (std::vector<std::string>{"1:>1", "5:1>2", "5:2>3"}));
    EXPECT_EQ(p->Pixels(3), a);
}

// A later step of an insert's re-run fails: No takes the edit back, Yes reverts and re-runs from 0.
TEST_F(ProjectEdits, LaterStepOfAnInsertFails) {
    for (int button : {OZO_Answer::kIdNo, OZO_Answer::kIdYes}) {
        SCOPED_TRACE(button);
        auto p = Open(Joined({OpenBlock(1, PathUtf8("a.tif"), Cell(0, 0)), UnitBlock(kInvert, 1, Cell(0, 0), 2, Cell(1, 0))}),
                      button == OZO_Answer::kIdNo ? "no.ozj" : "yes.ozj");
        const TextLines original = p->Log().Lines();
        TestScript script;
        script.failWith = 130;
        auto factory = p->Manager().OperationFactory();
        p->Manager().SetOperationFactory([&script, factory](int code) -> OZO_Oper* {
            return code == kTestCode ? new TestOp(script) : factory(code);
        });
        asked.clear();
        Answer(button);
        p->Manager().BeginEdit(OZO_EditKind::InsertAfter);
        p->Arm(1, kTestCode);
        ASSERT_TRUE(p->Settle());
        ASSERT_EQ(BoxTexts().size(), 1u);
        EXPECT_NE(BoxTexts()[0].find("Do you want to revert to previous parameters?"), std::string::npos);
        EXPECT_EQ(p->Log().Lines(), original);
        EXPECT_EQ(Blocks(p->Log().Lines()), (std::vector<std::string>{"1:>1", "5:1>2"}));
        EXPECT_EQ(p->Pixels(2), Inverted(a));
        EXPECT_EQ(p->Operands().Store().Count(), 2u);
        EXPECT_EQ(p->Manager().Store().Count(), 2u);
        EXPECT_FALSE(p->Manager().Editing().RerunPending());
        EXPECT_EQ(p->Log().CurrentLine(), int(original.size()) - 1);
    }
}

// A first step fails: one box, the step taken back, and the next append is well-formed.
TEST_F(ProjectEdits, FirstStepFailures) {
    {
        // Insert before operand 2 an input whose file is gone (130); No takes the edit back.
        auto p = Open(Joined({OpenBlock(1, PathUtf8("a.tif"), Cell(0, 0)), UnitBlock(kInvert, 1, Cell(0, 0), 2, Cell(1, 0))}));
        const TextLines original = p->Log().Lines();
        Answer(OZO_Answer::kIdOk, PathUtf8("gone.tif"));
        Answer(OZO_Answer::kIdNo);
        p->Operands().SetCurrentOperand(p->Operand(2));
        p->Manager().BeginEdit(OZO_EditKind::InsertInputBefore);
        p->Manager().AddImageOperand(Cell(1, 1));
        ASSERT_TRUE(p->Settle());
        ASSERT_EQ(BoxTexts().size(), 1u);
        EXPECT_EQ(p->Log().Lines(), original);
        EXPECT_EQ(p->Operands().Store().Count(), 2u);
        EXPECT_EQ(p->Pixels(2), Inverted(a));
        p->Arm(2, kInvert);
        ASSERT_TRUE(p->Settle());
        EXPECT_EQ(Blocks(p->Log().Lines()), (std::vector<std::string>{"1:>1", "5:1>2", "5:2>3"}));
        EXPECT_EQ(p->Pixels(3), a);
    }
    {
        // The insertion's file dialog cancelled: nothing changes and no edit state stays behind.
        asked.clear();
        auto p = Open(Joined({OpenBlock(1, PathUtf8("a.tif"), Cell(0, 0))}), "c.ozj");
        p->Operands().SetCurrentOperand(p->Operand(1));
        p->Manager().BeginEdit(OZO_EditKind::InsertInputBefore);
        p->Manager().AddImageOperand(Cell(1, 1));
        EXPECT_EQ(p->Manager().Editing().EditMode(), OZO_EditKind::None);
        EXPECT_EQ(p->Operands().PlacementMode(), OZO_EditKind::None);
        EXPECT_TRUE(BoxTexts().empty());
        p->Arm(1, kInvert);
        ASSERT_TRUE(p->Settle());
        EXPECT_EQ(Blocks(p->Log().Lines()), (std::vector<std::string>{"1:>1", "5:1>2"}));
    }
    {
        // Redo of an open block whose file was moved away (130).
        asked.clear();
        auto p = Open(Joined({OpenBlock(1, PathUtf8("b.tif"), Cell(0, 0))}), "d.ozj");
        p->doc.OnEditUndo();
        ASSERT_EQ(p->Operands().Store().Count(), 0u);
        ASSERT_TRUE(QFile::rename(Path("b.tif"), Path("moved.tif")));
        p->doc.OnEditRedo();
        ASSERT_TRUE(p->Settle());
        ASSERT_EQ(BoxTexts().size(), 1u);
        EXPECT_NE(BoxTexts()[0].find("Cannot open image file"), std::string::npos);
        EXPECT_EQ(p->Log().CurrentLine(), -1);
        EXPECT_TRUE(p->Manager().Editing().Transactions().empty());
        // The next append replaces the block that could not be redone.
        Answer(OZO_Answer::kIdOk, PathUtf8("a.tif"));
        p->Manager().AddImageOperand(Cell(0, 0));
        ASSERT_TRUE(p->Settle());
        EXPECT_EQ(Blocks(p->Log().Lines()), (std::vector<std::string>{"1:>1"}));
        EXPECT_EQ(p->Pixels(1), a);
        EXPECT_EQ(p->Manager().Editing().Transactions().size(), 1u);
    }
}

TEST_F(ProjectEdits, DeleteChainWhoseReRunFailsAtOnceIsStillDone) {
    // The open block after the deleted invert reads a file that went away: the re-run's first step.
    auto p = Open(Joined({OpenBlock(1, PathUtf8("a.tif"), Cell(0, 0)), UnitBlock(kInvert, 1, Cell(0, 0), 2, Cell(1, 0)),
                          OpenBlock(3, PathUtf8("b.tif"), Cell(0, 1))}));
    ASSERT_TRUE(QFile::rename(Path("b.tif"), Path("moved.tif")));
    Answer(OZO_Answer::kIdYes);  // "Delete this operation ..."
    Answer(OZO_Answer::kIdNo);   // no revert
    p->view.OnExtendedEdit(view_command::kDeleteOperationChain);
    p->Click(2);
    ASSERT_TRUE(p->Settle());
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 2u) << ::testing::PrintToString(boxes);
    EXPECT_EQ(boxes[0], "Delete this operation and all operations depending on it!") << ::testing::PrintToString(boxes);
    EXPECT_EQ(located.size(), 1u);
    EXPECT_NE(boxes[1].find("Cannot open image file"), std::string::npos) << boxes[1];
    for (const std::string& text : boxes) EXPECT_EQ(text.find("No operation was deleted"), std::string::npos);
    // The open A block served the invert only and went with it: open B is now the first block.
    EXPECT_EQ(Blocks(p->Log().Lines()), (std::vector<std::string>{"1:>1"}));
    EXPECT_FALSE(p->Log().SavedLines().empty());
    EXPECT_TRUE(p->doc.IsModified());
    EXPECT_EQ(p->Operands().Store().Count(), 0u);
    EXPECT_EQ(p->Log().CurrentLine(), -1);
    EXPECT_TRUE(p->Manager().Editing().Transactions().empty());
}

// While an operation runs the seven edit commands are greyed and a click changes nothing.
TEST_F(ProjectEdits, EditsWaitForARunningOperation) {
    // The invert's operand was not read from a file: replace-inputs is possible.
    auto p = Open(Joined({OpenBlock(1, PathUtf8("a.tif"), Cell(0, 0)), UnitBlock(kInvert, 1, Cell(0, 0), 2, Cell(1, 0))}));
    TestScript script;
    script.blockOnCall = 0;
    auto factory = p->Manager().OperationFactory();
    p->Manager().SetOperationFactory([&script, factory](int code) -> OZO_Oper* {
        return code == kTestCode ? new TestOp(script) : factory(code);
    });
    // A second project makes insert-project possible; a saved copy makes revert possible.
    EditedProject other(Path("p.ozj"));
    p->Logs().KeepRevertCopy();
    const int edits[] = {33016, 33017, 33018, 33021, 33023, 33024, 33025};
    for (int id : edits) EXPECT_EQ(p->view.CommandEnabled(id), true) << id;
    p->Arm(1, kTestCode);
    ASSERT_TRUE(ProcessEventsUntil([&] { return script.calls >= 1; }));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The append emptied the copy; one again, so that only the running operation greys revert.
    p->Logs().KeepRevertCopy();
    for (int id : edits) EXPECT_EQ(p->view.CommandEnabled(id), false) << id;
    const TextLines log = p->Log().Lines();
    p->view.SetEditMode(OZO_ViewEditMode::DeleteChain);
    p->Click(1);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(p->view.EditMode(), OZO_ViewEditMode::DeleteChain);
    EXPECT_FALSE(p->Manager().DeleteOperationChain(1));
    EXPECT_FALSE(p->Manager().RevertExtendedEdit());
    EXPECT_EQ(p->Log().Lines(), log);
    script.Release();
    ASSERT_TRUE(p->Settle());
    EXPECT_EQ(p->Operands().Store().Count(), 3u);
}

// The Edit menu's command and a click of the mouse; both questions answered by the hook.
TEST_F(ProjectEdits, DeleteChainFromTheMenuAndAClick) {
    auto p = Open(ChainProject());
    p->view.resize(900, 600);
    p->view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p->view));
    Answer(OZO_Answer::kIdNo);   // not the save only
    Answer(OZO_Answer::kIdYes);  // the chain
    ASSERT_TRUE(p->view.OnCommand(view_command::kDeleteOperationChain));
    EXPECT_EQ(p->view.EditMode(), OZO_ViewEditMode::DeleteChain);
    EXPECT_EQ(COzoView::ClassCursor(), 425);
    const OZO_Rect f = p->Operand(2)->Frame();
    QTest::mouseClick(p->view.viewport(), Qt::LeftButton, {},
                      QPoint(f.left + 10, f.top + 10) - p->view.GetScrollPosition());
    ASSERT_TRUE(p->Settle());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Delete Save operation only?",
                                                    "Delete this operation and all operations depending on it!"}));
    EXPECT_EQ(asked[0].caption, "Confirm Delete action");
    EXPECT_EQ(Blocks(p->Log().Lines()), (std::vector<std::string>{"1:>1", "4:1>2"}));
    EXPECT_EQ(p->view.EditMode(), OZO_ViewEditMode::None);
    EXPECT_EQ(COzoView::ClassCursor(), 0x7F00);
    EXPECT_TRUE(p->doc.IsModified());
}

TEST_F(ProjectEdits, InsertProjectListsTheOtherProjectAndCancelLeavesModeZero) {
    auto p = Open(Joined({OpenBlock(1, PathUtf8("a.tif"), Cell(0, 0))}));
    auto q = Open(Joined({OpenBlock(1, PathUtf8("b.tif"), Cell(0, 0)), UnitBlock(kInvert, 1, Cell(0, 0), 2, Cell(1, 0))}),
                  "other.ozj");
    std::vector<std::string> listed;
    bool choose = false;
    SetModalDialogRunner([&](QDialog& d) {
        auto* dialog = dynamic_cast<OZO_DlgSelInsProj*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        listed.clear();
        for (int i = 0; i < dialog->List()->count(); ++i) listed.push_back(dialog->List()->item(i)->text().toStdString());
        if (!choose) return int(QDialog::Rejected);
        dialog->List()->setCurrentRow(0);
        dialog->accept();
        return int(QDialog::Accepted);
    });
    const TextLines log = p->Log().Lines();
    ASSERT_TRUE(p->view.OnCommand(view_command::kInsertProjectAfter));
    EXPECT_EQ(p->view.EditMode(), OZO_ViewEditMode::InsertProject);
    p->Click(1);
    EXPECT_EQ(listed, (std::vector<std::string>{q->doc.GetTitle().toStdString()}));
    EXPECT_EQ(p->view.EditMode(), OZO_ViewEditMode::None);
    EXPECT_EQ(p->Log().Lines(), log);
    EXPECT_FALSE(p->doc.IsModified());

    choose = true;
    ASSERT_TRUE(p->view.OnCommand(view_command::kInsertProjectAfter));
    p->Click(1);
    ASSERT_TRUE(p->Settle());
    SetModalDialogRunner({});
    EXPECT_EQ(Blocks(p->Log().Lines()), (std::vector<std::string>{"1:>1", "1:>2", "5:2>3"}));
    EXPECT_EQ(p->Pixels(3), Inverted(b));
}

// Undo, redo and the edits give the same project whether or not it was saved between them: a save
// rebuilds the file's log with the saves last, and the undo records must still reach their steps.
// Each sequence runs on [open A -> 1; open B -> 2] with and without its saves; every question is
// answered Yes (the overwrite of a redone save, keeping undone steps in the file).
TEST_F(ProjectEdits, UndoRedoAndEditsAreTheSameWithOrWithoutSaves) {
    SetQuestionHook([this](const OZO_Question& q) {
        asked.push_back(q);
        OZO_Answer a;
        a.button = OZO_Answer::kIdYes;
        return a;
    });
    const TextLines start =
        Joined({OpenBlock(1, PathUtf8("a.tif"), Cell(0, 0)), OpenBlock(2, PathUtf8("b.tif"), Cell(0, 1))});
    // Actions: "add" (1 + 2), "inv N", "tif N" (I/O > Save TIF), "save" (File > Save), "undo", "redo",
    // "chain N" (Delete Operation Chain), "insert N" (Insert After N: an invert).
    struct Case {
        const char* what;
        std::vector<std::string> actions;
        std::vector<std::string> blocks;  // the log's blocks at the end, worked by hand
    };
    const Case cases[] = {
        {"the reported sequence",
         {"add", "tif 3", "inv 3", "save", "undo", "redo"},
         {"1:>1", "1:>2", "11:1,2>3", "2:3>", "5:3>4"}},
        {"undo twice after a save, then redo twice",
         {"inv 1", "tif 3", "inv 3", "inv 4", "save", "undo", "undo", "redo", "redo"},
         {"1:>1", "1:>2", "5:1>3", "2:3>", "5:3>4", "5:4>5"}},
        {"save between undo and redo",
         {"inv 1", "tif 3", "inv 3", "undo", "save", "redo"},
         {"1:>1", "1:>2", "5:1>3", "2:3>", "5:3>4"}},
        {"undo down to the opened files across two saves",
         {"inv 1", "tif 3", "save", "inv 2", "save", "undo", "undo", "undo", "redo"},
         {"1:>1", "1:>2", "5:1>3", "2:3>", "5:2>4"}},
        {"an append after an undo across a save",
         {"inv 1", "tif 3", "inv 3", "save", "undo", "inv 2", "undo", "redo"},
         {"1:>1", "1:>2", "5:1>3", "2:3>", "5:2>4"}},
        // The chain of 3 takes its save and the open feeding only it; the ids close up.
        {"delete chain after a save",
         {"inv 1", "tif 3", "inv 2", "tif 4", "inv 4", "save", "chain 3"},
         {"1:>1", "5:1>2", "2:2>", "5:2>3"}},
        {"delete chain after a save, then undo",
         {"inv 1", "tif 3", "inv 2", "tif 4", "save", "chain 4", "undo", "redo"},
         {"1:>1", "5:1>2", "2:2>"}},
        {"insert after an operand after a save",
         {"inv 1", "tif 3", "inv 3", "save", "insert 1"},
         {"1:>1", "5:1>2", "1:>3", "5:1>4", "2:4>", "5:4>5"}},
        {"insert, save, undo and redo",
         {"inv 1", "tif 3", "inv 3", "insert 3", "save", "undo", "undo", "redo"},
         {"1:>1", "1:>2", "5:1>3", "5:3>4", "2:3>", "5:3>5"}},
    };
    struct Outcome {
        TextLines log;
        int currentLine = 0;
        size_t operands = 0, executed = 0;
        std::vector<uint8_t> last;
        std::vector<std::string> boxes;
    };
    int run = 0;
    auto play = [&](const Case& c, bool withSaves) {
        Outcome out;
        // The saved images of an earlier play would make the redone saves ask before overwriting.
        for (const QString& name : QDir(folder.path()).entryList({"*_*.tif"}, QDir::Files)) QFile::remove(Path(name));
        auto p = Open(start, QString("p%1.ozj").arg(++run));
        asked.clear();
        for (const std::string& action : c.actions) {
            const int id = action.find(' ') != std::string::npos ? std::stoi(action.substr(action.find(' ') + 1)) : 0;
            if (action == "add") {
                p->Arm(1, kAdd);
                p->Operands().SetCurrentOperand(p->Operand(2));
                EXPECT_EQ(p->Manager().PickOperand(), -1) << c.what;
            } else if (action.starts_with("inv")) {
                p->Arm(id, kInvert);
            } else if (action.starts_with("tif")) {
                p->Operands().SetCurrentOperand(p->Operand(id));
                p->Manager().SaveImageAs(1);
            } else if (action == "save") {
                if (withSaves) {
                    p->doc.OnFileSave();
                    EXPECT_FALSE(p->doc.IsModified()) << c.what;
                }
            } else if (action == "undo") {
                p->doc.OnEditUndo();
            } else if (action == "redo") {
                p->doc.OnEditRedo();
            } else if (action.starts_with("insert")) {
                // Insert After: an invert of the operand, placed after it.
                p->Manager().BeginEdit(OZO_EditKind::InsertAfter);
                p->Arm(id, kInvert);
            } else if (action.starts_with("chain")) {
                EXPECT_TRUE(p->Manager().DeleteOperationChain(id)) << c.what;
            }
            EXPECT_TRUE(p->Settle()) << c.what << ": " << action;
        }
        out.log = p->Log().Lines();
        out.currentLine = p->Log().CurrentLine();
        out.operands = p->Operands().Store().Count();
        out.executed = p->Manager().Store().Count();
        out.last = p->Pixels(int(out.operands));
        for (const OZO_Question& q : asked)
            if (q.text.find("Keep the operations") == std::string::npos) out.boxes.push_back(q.text);
        return out;
    };
    for (const Case& c : cases) {
        const Outcome plain = play(c, false);
        const Outcome saved = play(c, true);
        EXPECT_EQ(Blocks(plain.log), c.blocks) << c.what;
        EXPECT_EQ(Blocks(saved.log), Blocks(plain.log)) << c.what;
        EXPECT_EQ(saved.log, plain.log) << c.what;
        EXPECT_EQ(saved.currentLine, plain.currentLine) << c.what;
        EXPECT_EQ(saved.operands, plain.operands) << c.what;
        EXPECT_EQ(saved.executed, plain.executed) << c.what;
        EXPECT_EQ(saved.last, plain.last) << c.what;
        EXPECT_EQ(saved.boxes, plain.boxes) << c.what;
    }
}

// The file keeps the saves after the operations making operands while the log in memory keeps the
// order the steps ran in; the saved file replays to the same operands.
TEST_F(ProjectEdits, SavedFileKeepsTheSavesLast) {
    auto p = Open(Joined({OpenBlock(1, PathUtf8("a.tif"), Cell(0, 0))}));
    p->Arm(1, kInvert);
    ASSERT_TRUE(p->Settle());
    p->Operands().SetCurrentOperand(p->Operand(2));
    p->Manager().SaveImageAs(1);
    ASSERT_TRUE(p->Settle());
    p->Arm(2, kInvert);
    ASSERT_TRUE(p->Settle());
    ASSERT_TRUE(p->doc.SaveDocument(Path("saved.ozj")));
    EXPECT_EQ(Blocks(p->Log().Lines()), (std::vector<std::string>{"1:>1", "5:1>2", "2:2>", "5:2>3"}));
    TextLines file;
    ASSERT_TRUE(ReadProjectFile(PathUtf8("saved.ozj"), file));
    EXPECT_EQ(Blocks(file), (std::vector<std::string>{"1:>1", "5:1>2", "5:2>3", "2:2>"}));
    EditedProject reloaded(Path("saved.ozj"));
    ASSERT_TRUE(reloaded.opened);
    Answer(OZO_Answer::kIdYes);  // the save writes over the file the first run made
    ASSERT_TRUE(reloaded.Replay());
    EXPECT_EQ(reloaded.Pixels(3), a);
    EXPECT_EQ(reloaded.Pixels(2), Inverted(a));
}

}  // namespace
}  // namespace ozotest
