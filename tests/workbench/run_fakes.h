#pragma once
// A project as the run loop sees it: the logs, the operand and operation managers and the run loop
// itself, with the view, document, frame and Esc key faked, and boxes answered through the question
// hook. Test operations whose Execute waits or fails are made through the manager's factory.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "operands/operand_store.h"
#include "operands/project_vocabulary.h"
#include "operations/operation_families.h"
#include "platform/qt/message_receiver.h"
#include "tests/platform/message_recorder.h"
#include "tests/platform/qt_application.h"
#include "workbench/operation_manager.h"
#include "workbench/project_settings.h"
#include "workbench/question_hook.h"
#include "workbench/run_host.h"
#include "workbench/run_loop.h"

namespace ozotest {

// The code the test operations take: a one-source, one-destination code of category 4.
constexpr int kTestCode = 26;

// What the next test operations do: fail with a code, or wait in Execute until released.
struct TestScript {
    std::mutex mutex;
    std::condition_variable changed;
    int failWith = 0;        // Execute's result
    int blockOnCall = -1;    // the Execute call (0 first) that waits for Release()
    bool released = false;
    int calls = 0;           // Execute calls begun
    int returned = 0;        // Execute calls ended
    bool throwBadAlloc = false;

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

// A one-source operation bound like any other by its source id; its destination is a value operand,
// and Execute does what the script says.
class TestOp : public OZO_unitOp {
public:
    explicit TestOp(TestScript& script) : OZO_unitOp(kTestCode), script_(script) {}
    void CreateDestinations() override {
        auto* d = new OZO_ValDoc(ElementAt(destinationIds, 0), OZOengine::PixelValue::Real(1), ElementAt(destinationFrames, 0));
        d->name = "t" + std::to_string(d->id);
        AddDestination(d);
    }
    int Execute() override {
        std::unique_lock lock(script_.mutex);
        const int call = script_.calls++;
        script_.changed.notify_all();
        if (call == script_.blockOnCall) script_.changed.wait(lock, [&] { return script_.released; });
        ++script_.returned;
        if (script_.throwBadAlloc) throw std::bad_alloc();
        return script_.failWith;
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
    void BeginModalState() override { ++modalBegun; }
    void EndModalState() override { ++modalEnded; }
    OZO_View* Widget() override { return nullptr; }
    QObject* target = nullptr;
    std::vector<int> cursors;
    int waitCursor = 0;
    int invalidated = 0;
    int modalBegun = 0;
    int modalEnded = 0;
};

class FakeDocument : public OZO_RunDocument {
public:
    void SetPendingOperationFlag(bool on) override { pending = on; }
    bool IsReplay() const override { return replay; }
    void SetForceModified(bool on) override { force = on; }
    void MarkModified() override {
        ++modified;
        if (force) ++forcedModified;
    }
    void ApplyOperandLog() override { ++operandLogsApplied; }
    void EndRun() override {
        ++runsEnded;
        replay = false;
        pending = false;
    }
    void RunProject() override { ++projectRuns; }
    void RunProjectOneFile() override { ++oneFileRuns; }
    void RewindBatch() override { ++batchRewinds; }
    void PushCalibrationToOperandManager() override { ++calibrationPushes; }
    void PushCalibrationToOperands() override { ++calibrationPushes; }
    void RefreshOperandDisplays() override { ++displayRefreshes; }
    void UpdateAllViews() override { ++viewUpdates; }
    ExecTimeLog* TimeLog() override { return &times; }

    bool pending = true;
    bool replay = false;
    bool force = false;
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
};

class FakeKeys : public OZO_EscapeKeys {
public:
    bool EscapePressed() override { return pressed.exchange(false); }
    std::atomic<bool> pressed{false};
};

// One project with its run loop; boxes are recorded and answered with `answer`.
struct Project {
    Project() {
        TestApplication();
        manager.logManager = &logs;
        manager.operandManager = &operands;
        manager.view = &view;
        manager.createOperation = [this](int code) -> OZO_Oper* {
            if (code == kTestCode) return new TestOp(script);
            return CreateOperation(code);
        };
        loop = std::make_unique<OZO_RunLoop>(manager, view, document, frame, &keys);
        view.target = loop.get();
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

    OZO_OperLog& Log() { return logs.operationLog; }
    int CurrentLine() { return logs.operationLog.currentLine; }
    size_t Records() const { return manager.transactions.size(); }
    bool HasOperand(int id) const { return operands.store.FindById(id) != nullptr; }
    int RunEnds() const { return int(frame.Count(ozo::UM_RUN_END)); }

    // Starts a replay of the whole log as the document does: two run steps queued.
    void StartReplay() {
        Log().currentLine = -1;
        manager.replaying = true;
        manager.interrupted = false;
        document.replay = true;
        ozo::PostMessage(loop.get(), ozo::UM_RUN_STEP);
        ozo::PostMessage(loop.get(), ozo::UM_RUN_STEP);
    }
    // Turns the queue until the run has ended (the document's end of run or a box) and nothing is
    // left to do.
    bool RunToEnd() {
        const int ends = document.runsEnded;
        const size_t shown = boxes.size();
        const bool ended = ProcessEventsUntil([&] {
            return (document.runsEnded > ends || boxes.size() > shown) && !manager.IsWorkerRunning() &&
                   manager.currentOperation.load() == nullptr;
        });
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return ended;
    }

    OZO_ProjLogMng logs;
    OZO_OpdMangr operands;
    TestScript script;
    OZO_OpMangr manager;
    FakeView view;
    FakeDocument document;
    FakeFrame frame;
    FakeKeys keys;
    std::unique_ptr<OZO_RunLoop> loop;
    std::vector<OZO_Question> boxes;
    int answer = OZO_Answer::kIdOk;
};

// A frame in column c, row r of the grid of 120 x 90 thumbnails.
inline OZO_Rect Cell(int c, int r) { return {60 + 180 * c, 45 + 135 * r, 180 + 180 * c, 135 + 135 * r}; }

// Log blocks written by the operations themselves.
inline void AppendValueBlock(TextLines& log, int id, const OZO_Rect& frame, const std::string& value = "7") {
    OZO_vsetOp op(id, value, frame);
    op.AppendRecordTo(log);
}
inline void AppendTestBlock(TextLines& log, int source, const OZO_Rect& sourceFrame, int destination,
                            const OZO_Rect& destinationFrame) {
    TestScript unused;
    TestOp op(unused);
    op.SetOperandIds(source, sourceFrame, destination, destinationFrame);
    op.AppendRecordTo(log);
}
// The "</Op>" lines of the log, in order.
inline std::vector<int> ClosingLines(const TextLines& log) {
    std::vector<int> out;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i] == "</Op>") out.push_back(int(i));
    return out;
}

}  // namespace ozotest
