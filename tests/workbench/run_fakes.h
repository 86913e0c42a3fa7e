#pragma once
// A project as the run loop sees it: the logs, the operand and operation managers and the run loop
// itself, with the view, document, frame and Esc key faked, and boxes answered through the question
// hook. Test operations whose Execute waits or fails are made through the manager's factory.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "operands/image_operand.h"
#include "operands/operand_store.h"
#include "operations/catalogue/project_vocabulary.h"
#include "operations/operation_families.h"
#include "platform/events/message_receiver.h"
#include "platform/events/question_hook.h"
#include "project/operation_manager.h"
#include "project/run/project_settings.h"
#include "project/run/run_loop.h"
#include "project/run_host.h"
#include "tests/platform/message_recorder.h"
#include "tests/platform/qt_application.h"

namespace ozotest {

// The code the test operations take: a one-source, one-destination code of category 4.
constexpr int kTestCode = 26;
// How an error box names the test operation: by the menu text of the code it borrows.
constexpr const char* kTestName = "Outline";

// What the next test operations do: fail with a code, or wait in Execute until released.
struct TestScript {
    std::mutex mutex;
    std::condition_variable changed;
    int failWith = 0;        // Execute's result
    int displayFailure = 0;  // a display that could not be made, kept by Execute with its result
    int failOnCall = -1;     // only this call fails (every call when -1)
    int blockOnCall = -1;    // the Execute call (0 first) that waits for Release()
    bool released = false;
    std::atomic<int> calls{0};     // Execute calls begun (read without the mutex)
    std::atomic<int> returned{0};  // Execute calls ended
    bool throwBadAlloc = false;
    std::exception_ptr toThrow;            // thrown by Execute when set
    int createMs = 0;                      // time CreateDestinations takes
    int executeMs = 0;                     // time Execute takes
    int pressEscOnCall = -1;               // the Execute call that presses Esc on entry
    std::atomic<bool>* escape = nullptr;   // the key it presses

    void Release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool WaitUntilCalled(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return calls >= n; });
    }
};

// A one-source operation bound like any other by its source id (a block without a source id makes it
// an input); its destination is a value operand, and Execute does what the script says.
class TestOp : public OZO_unitOp {
public:
    explicit TestOp(TestScript& script) : OZO_unitOp(kTestCode), script_(script) {}
    int ReadRecord(const RecordView& lines) override {
        if (!lines.Text("OpdIdSrc1").empty()) return OZO_unitOp::ReadRecord(lines);
        int id = 0;
        if (!ReadRecordNumber(lines, "OpdIdDest1", id)) return 516;
        StoreAt(destinationIds, 0, id);
        OZO_Rect r;
        if (int status = ReadDestinationRect(lines, r)) return status;
        StoreAt(destinationFrames, 0, r);
        return 0;
    }
    void WriteRecord() override {
        if (!sourceIds.empty()) return OZO_unitOp::WriteRecord();
        recordLines = {MakeIntElement(KeyOpCode, kTestCode), MakeIntElement("OpdIdDest1", ElementAt(destinationIds, 0))};
        WriteDestinationRect(ElementAt(destinationFrames, 0));
    }
    void CreateDestinations() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(script_.createMs));
        auto* d = new OZO_ValDoc(ElementAt(destinationIds, 0), OZOengine::PixelValue::Real(1), ElementAt(destinationFrames, 0));
        d->SetName("t" + std::to_string(d->Id()));
        AddDestination(d);
    }
    int Execute() override {
        std::unique_lock lock(script_.mutex);
        const int call = script_.calls++;
        if (call == script_.pressEscOnCall && script_.escape) *script_.escape = true;
        script_.changed.notify_all();
        if (call == script_.blockOnCall) script_.changed.wait(lock, [&] { return script_.released; });
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(script_.executeMs));
        lock.lock();
        ++script_.returned;
        if (script_.throwBadAlloc) throw std::bad_alloc();
        if (script_.toThrow) std::rethrow_exception(script_.toThrow);
        if (script_.displayFailure != 0) return KeepResult(script_.displayFailure);
        return script_.failOnCall < 0 || call == script_.failOnCall ? script_.failWith : 0;
    }

private:
    TestScript& script_;
};

class FakeView : public OZO_RunView {
public:
    QObject* MessageTarget() override { return target; }
    void SetClassCursor(int id) override { cursors.push_back(id); }
    void SetWaitCursor(bool on) override { waitCursor += on ? 1 : -1; }
    void InvalidateView() override { ++invalidated; }
    void Repaint() override { ++repaints; }
    void BeginModalState() override { ++modalBegun; }
    void EndModalState() override { ++modalEnded; }
    QObject* Widget() override { return nullptr; }
    QObject* target = nullptr;
    std::vector<int> cursors;
    int waitCursor = 0;
    int invalidated = 0;
    int repaints = 0;
    int modalBegun = 0;
    int modalEnded = 0;
};

class FakeDocument : public OZO_RunDocument {
public:
    void MarkModified() override {
        ++modified;
        isModified = true;
    }
    void MarkModifiedDespiteReplay() override {
        MarkModified();
        ++forcedModified;
    }
    bool IsModified() const override { return isModified; }
    void ClearModified() override { isModified = false; }
    void ApplyOperandLog() override { ++operandLogsApplied; }
    void EndRun() override {
        ++runsEnded;
        // As the document's: its run's state in the manager ends with it.
        if (manager) {
            manager->EndOpenedReplay();
            manager->Disarm();
        }
    }
    void RunProject() override { ++projectRuns; }
    void RunProjectOneFile() override { ++oneFileRuns; }
    void RewindBatch() override {
        ++batchRewinds;
        // As the document's: the logs are rewound.
        if (manager && manager->LogManager()) manager->LogManager()->RewindBatch();
    }
    void PushCalibrationToOperandManager() override { ++calibrationPushes; }
    void PushCalibrationToOperands() override { ++calibrationPushes; }
    void RefreshOperandDisplays() override { ++displayRefreshes; }
    void UpdateAllViews() override { ++viewUpdates; }
    ExecTimeLog* TimeLog() override { return &times; }

    OZO_OpMangr* manager = nullptr;
    bool isModified = false;
    int modified = 0, forcedModified = 0, operandLogsApplied = 0, runsEnded = 0, projectRuns = 0, oneFileRuns = 0,
        batchRewinds = 0, calibrationPushes = 0, displayRefreshes = 0, viewUpdates = 0;
    ExecTimeLog times;
};

class FakeFrame : public OZO_RunFrame {
public:
    QObject* MessageTarget() override { return &recorder; }
    void Repaint() override { ++repaints; }
    void InvalidateFrame() override { ++invalidated; }
    bool InModalState() override { return modalStates > 0; }
    void EndModalState() override { --modalStates; }
    bool LogExecutionTimes() override { return logTimes; }
    void ReportDisplayFailure(int code) override { displayFailures.push_back(code); }

    // The messages of one kind, in order.
    std::vector<uint64_t> Params(uint32_t message) const {
        std::vector<uint64_t> out;
        for (const Received& r : recorder.received)
            if (r.message == message) out.push_back(r.wParam);
        return out;
    }
    size_t Count(uint32_t message) const { return Params(message).size(); }

    Recorder recorder;
    int repaints = 0;
    int invalidated = 0;
    int modalStates = 0;
    bool logTimes = false;
    std::vector<int> displayFailures;
};

class FakeKeys : public OZO_EscapeKeys {
public:
    bool EscapePressed() override { return pressed.exchange(false); }
    std::atomic<bool> pressed{false};
};

// Counts the messages delivered to the object it watches.
class DeliveredCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        // As the run loop does: a message from the worker is read once its post has ended.
        if (posting) posting->AwaitPosting();
        if (event->type() != ozo::MessageEvent::EventType()) return false;
        ++counts[static_cast<ozo::MessageEvent*>(event)->message];
        return false;
    }
    OZO_OpMangr* posting = nullptr;
    int operator[](uint32_t message) const {
        auto it = counts.find(message);
        return it == counts.end() ? 0 : it->second;
    }
    std::map<uint32_t, int> counts;
};

// One project with its run loop; boxes are recorded and answered with `answer`.
struct Project {
    Project() {
        TestApplication();
        manager.SetLogManager(&logs);
        manager.SetOperandManager(&operands);
        manager.SetView(&view);
        document.manager = &manager;
        manager.SetOperationFactory([this](int code) -> OZO_Oper* {
            if (code == kTestCode) return new TestOp(script);
            return CreateOperation(code);
        });
        loop = std::make_unique<OZO_RunLoop>(manager, view, document, frame, &keys);
        view.target = loop.get();
        delivered.posting = &manager;
        loop->installEventFilter(&delivered);
        script.escape = &keys.pressed;
        SetQuestionHook([this](const OZO_Question& q) {
            boxes.push_back(q);
            OZO_Answer a;
            a.button = answer;
            return a;
        });
    }
    ~Project() {
        loop.reset();
        SetQuestionHook(nullptr);
    }

    const OZO_OperLog& Log() const { return logs.OperationLog(); }
    OZO_ProjLogMng& Logs() { return logs; }
    int CurrentLine() { return logs.OperationLog().CurrentLine(); }
    size_t Records() const { return manager.Editing().Transactions().size(); }
    bool HasOperand(int id) const { return operands.Store().FindById(id) != nullptr; }
    int RunEnds() const { return int(frame.Count(ozo::UM_RUN_END)); }

    // Starts a replay of the whole log as the document does: two run steps queued (one, the spare
    // left to the test, with steps 1).
    void StartReplay(int steps = 2) {
        logs.MoveCurrentLine(-1);
        manager.BeginReplay();
        manager.BeginOpenedReplay();
        for (int i = 0; i < steps; ++i) ozo::PostMessage(loop.get(), ozo::UM_RUN_STEP);
    }
    // Turns the queue until the run has ended (the document's end of run or a box) and nothing is
    // left to do.
    bool RunToEnd() {
        const int ends = document.runsEnded;
        const size_t shown = boxes.size();
        const bool ended = ProcessEventsUntil([&] {
            return (document.runsEnded > ends || boxes.size() > shown) && !manager.IsWorkerRunning() &&
                   manager.Execution().Current() == nullptr;
        });
        Flush();
        return ended;
    }
    // Turns the queue a little longer, for whatever a finished run may still have queued.
    void Flush() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    OZO_ProjLogMng logs;
    OZO_OpdMangr operands;
    TestScript script;
    OZO_OpMangr manager;
    FakeView view;
    FakeDocument document;
    FakeFrame frame;
    FakeKeys keys;
    DeliveredCounter delivered;
    std::unique_ptr<OZO_RunLoop> loop;
    std::vector<OZO_Question> boxes;
    int answer = OZO_Answer::kIdOk;
};

// A frame in column c, row r of the grid of 120 x 90 thumbnails.
inline OZO_Rect Cell(int c, int r) { return {60 + 180 * c, 45 + 135 * r, 180 + 180 * c, 135 + 135 * r}; }

// An 8-bit image operand registered as if an earlier step had made it; pixel i holds 3 * i + id.
inline OZO_ImgDoc* SeedImage(Project& p, int id, const OZO_Rect& frame) {
    auto image = std::make_unique<OZO_ImgDoc>(frame, 5, 4, 2, true);
    image->AssignId(id);
    image->SetName("img" + std::to_string(id));
    uint8_t* pixels = image->Image()->store->Pin();
    for (int i = 0; i < 20; ++i) pixels[i] = uint8_t(3 * i + id);
    image->Image()->store->Unpin();
    image->Image()->PixelsChanged();
    if (image->DisplayImage()) {
        image->DisplayImage()->ResampleFrom(image->Image());
        image->RebuildPalettizer(*image->DisplayImage());
    }
    p.operands.BeginTransaction();
    return static_cast<OZO_ImgDoc*>(p.operands.RegisterOperand(std::move(image)));
}

// Log blocks written by the operations themselves.
inline void AppendValueBlock(TextLines& log, int id, const OZO_Rect& frame, const std::string& value = "7") {
    OZO_vsetOp op(id, value, frame);
    op.AppendRecordTo(log);
}
inline void AppendTestInputBlock(TextLines& log, int destination, const OZO_Rect& frame) {
    TestScript unused;
    TestOp op(unused);
    op.AddDestinationId(destination);
    op.destinationFrames.push_back(frame);
    op.AppendRecordTo(log);
}
inline void AppendTestBlock(TextLines& log, int source, const OZO_Rect& sourceFrame, int destination,
                            const OZO_Rect& destinationFrame) {
    TestScript unused;
    TestOp op(unused);
    op.SetOperandIds(source, sourceFrame, destination, destinationFrame);
    op.AppendRecordTo(log);
}
// A log's lines edited as text, as a project file edited by hand.
template <class Edit>
void EditLines(OZO_ProjLogMng& logs, Edit&& edit) {
    TextLines text = logs.OperationLog().Lines();
    edit(text);
    logs.TakeOperationLines(std::move(text));
}
// An edit's revert copy holding the lines given, the log's own lines left as they are.
inline void KeepRevertCopyOf(OZO_ProjLogMng& logs, TextLines copy) {
    TextLines lines = logs.OperationLog().Lines();
    logs.TakeOperationLines(std::move(copy));
    logs.KeepRevertCopy();
    logs.TakeOperationLines(std::move(lines));
}
inline void AppendValueBlock(OZO_ProjLogMng& log, int id, const OZO_Rect& frame, const std::string& value = "7") {
    EditLines(log, [&](TextLines& text) { AppendValueBlock(text, id, frame, value); });
}
inline void AppendTestInputBlock(OZO_ProjLogMng& log, int destination, const OZO_Rect& frame) {
    EditLines(log, [&](TextLines& text) { AppendTestInputBlock(text, destination, frame); });
}
inline void AppendTestBlock(OZO_ProjLogMng& log, int source, const OZO_Rect& sourceFrame, int destination,
                            const OZO_Rect& destinationFrame) {
    EditLines(log, [&](TextLines& text) { AppendTestBlock(text, source, sourceFrame, destination, destinationFrame); });
}
// Operands 1..n made by a value block and a chain of test steps: 1 -> 2 -> ... -> n.
inline TextLines Chain(int n) {
    TextLines log;
    AppendValueBlock(log, 1, Cell(0, 0));
    for (int id = 2; id <= n; ++id) AppendTestBlock(log, id - 1, Cell(id - 2, 0), id, Cell(id - 1, 0));
    return log;
}
// The "</Op>" lines of the log, in order.
inline std::vector<int> ClosingLines(const TextLines& log) {
    std::vector<int> out;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i] == "</Op>") out.push_back(int(i));
    return out;
}

}  // namespace ozotest
