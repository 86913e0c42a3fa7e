// The run loop with real worker threads: a hand-written project replayed headless, failures and Esc
// at every stage of a step, and the interactive road from arming to the finished step.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <functional>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "operands/image_operand.h"
#include "operands/memory_manager.h"
#include "platform/work_counters.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/support/held_step.h"
#include "tests/workbench/run_fakes.h"

namespace {

using namespace ozotest;
using namespace OZOengine::status_codes;

constexpr int kWidth = 21;
constexpr int kHeight = 13;

uint8_t PixelAt(int x, int y) { return uint8_t((x * 37 + y * 11 + x * y) % 256); }

std::string Rect(const std::string& slot, const OZO_Rect& r) {
    return "<OpdTop" + slot + ">" + std::to_string(r.top) + "</OpdTop" + slot + ">\n" + "<OpdLeft" + slot + ">" +
           std::to_string(r.left) + "</OpdLeft" + slot + ">\n" + "<OpdBot" + slot + ">" + std::to_string(r.bottom) +
           "</OpdBot" + slot + ">\n" + "<OpdRght" + slot + ">" + std::to_string(r.right) + "</OpdRght" + slot + ">\n";
}

TextLines Lines(const std::string& text) {
    TextLines out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Open an 8-bit TIFF (1), invert it (2), copy the inverse (3), set a value (4), save the inverse as TIFF.
TextLines HandWrittenProject(const std::string& folder) {
    return Lines("<Op>\n<OpCode>1</OpCode>\n<OpdIdDest1>1</OpdIdDest1>\n<OpdPathDest1>" + folder +
                 "/cells.tif</OpdPathDest1>\n" + Rect("Dest1", Cell(0, 0)) +
                 "</Op>\n"
                 "<Op>\n<OpCode>5</OpCode>\n<OpdIdSrc1>1</OpdIdSrc1>\n<OpdIdDest1>2</OpdIdDest1>\n" +
                 Rect("Src1", Cell(0, 0)) + Rect("Dest1", Cell(1, 0)) +
                 "</Op>\n"
                 "<Op>\n<OpCode>4</OpCode>\n<OpdIdSrc1>2</OpdIdSrc1>\n<OpdIdDest1>3</OpdIdDest1>\n" +
                 Rect("Src1", Cell(1, 0)) + Rect("Dest1", Cell(1, 1)) +
                 "</Op>\n"
                 "<Op>\n<OpCode>21</OpCode>\n<OpdIdDest1>4</OpdIdDest1>\n<OpdVal>3</OpdVal>\n" + Rect("Dest1", Cell(0, 1)) +
                 "</Op>\n"
                 "<Op>\n<OpCode>2</OpCode>\n<OpdIdSrc1>2</OpdIdSrc1>\n<OpdPathSrc1>" + folder +
                 "/cells_i2</OpdPathSrc1>\n" + Rect("Src1", Cell(1, 0)) + "<FType>1</FType>\n</Op>\n");
}

void WriteCells(const std::string& path) {
    TiffLayout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pixels.push_back(PixelAt(x, y));
    WriteTiff(path, layout, pixels);
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Replays the hand-written project and checks everything one replay must leave.
void ReplayHandWrittenProject(const std::string& folder) {
    OZO_MemMng memory(folder + "/swap", [](ozo::MemoryStatus& s) {
        s.totalPhysical = uint64_t(1) << 36;
        s.availablePhysical = uint64_t(1) << 35;
        return true;
    });
    Project p;
    p.operands.SetMemoryManager(&memory);
    p.Logs().TakeOperationLines(HandWrittenProject(folder));
    const int lineCount = int(p.Log().Lines().size());
    p.StartReplay();
    ASSERT_TRUE(p.RunToEnd());

    EXPECT_TRUE(p.boxes.empty()) << p.boxes.front().text;
    const std::vector<int> closing = ClosingLines(p.Log().Lines());
    ASSERT_EQ(closing.size(), 5u);
    EXPECT_EQ(p.CurrentLine(), closing.back());
    EXPECT_EQ(p.CurrentLine(), lineCount - 1);
    EXPECT_EQ(p.document.runsEnded, 1);
    EXPECT_FALSE(p.manager.Execution().Replaying());
    // One record per step, the copy sharing the record of the step after it; every operation executed.
    EXPECT_EQ(p.Records(), 4u);
    ASSERT_EQ(p.manager.Store().Count(), 5u);
    for (const auto& op : p.manager.Store().Operations()) EXPECT_TRUE(op->Executed());

    // Progress after each started step: its "<Op>" line x 100 / line count.
    std::vector<uint64_t> expected;
    expected.push_back(0);
    for (size_t k = 0; k + 1 < closing.size(); ++k) expected.push_back(uint64_t((closing[k] + 1) * 100 / lineCount));
    EXPECT_EQ(p.frame.Params(ozo::UM_RUN_STEP), expected);
    // Every step was handed to the worker and marked the document modified, however quickly it ended.
    EXPECT_EQ(p.frame.Count(ozo::UM_BUSY_START), 5u);
    EXPECT_EQ(p.document.modified, 5);
    // Each finished step asked once for a memory check, on the check's own message.
    EXPECT_EQ(p.delivered[ozo::UM_MEMORY_CHECK], 5);
    EXPECT_EQ(p.delivered[ozo::UM_VIEWER_CLOSED], 0);
    // The replay's paints are left to the event loop, which merges them; only its end paints the
    // frame at once.
    EXPECT_EQ(p.view.repaints, 0);
    EXPECT_EQ(p.frame.repaints, 1);
    EXPECT_GE(p.view.invalidated, 5);

    ASSERT_EQ(p.operands.Store().Count(), 4u);
    const OZO_Operand* inverse = p.operands.Store().FindById(2);
    ASSERT_NE(inverse, nullptr);
    EXPECT_TRUE(EndsWith(inverse->Name(), "cellsi2")) << inverse->Name();
    EXPECT_TRUE(EndsWith(p.operands.Store().FindById(1)->Name(), "cells"));
    EXPECT_EQ(p.operands.Store().FindById(4)->Kind(), OPERAND_VALUE);
    // The images the steps made are tracked; the copy shares the inverse's image.
    std::vector<int> tracked;
    for (const auto& r : memory.Records()) tracked.push_back(r.operandId);
    std::sort(tracked.begin(), tracked.end());
    EXPECT_EQ(tracked, (std::vector<int>{1, 2}));

    const Read saved = ReadWithLibtiff(folder + "/cells_i2.tif");
    ASSERT_TRUE(saved.ok);
    ASSERT_EQ(saved.width, uint32_t(kWidth));
    ASSERT_EQ(saved.height, uint32_t(kHeight));
    ASSERT_EQ(saved.bitsPerSample, 8);
    ASSERT_EQ(saved.rows.size(), size_t(kWidth * kHeight));
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) wrong += saved.rows[size_t(y * kWidth + x)] != uint8_t(255 - PixelAt(x, y));
    EXPECT_EQ(wrong, 0);
}

class RunLoopTest : public testing::Test {
protected:
    void SetUp() override { OZOengine::OZO_EReport::PopulateMessages(); }
};

TEST_F(RunLoopTest, HandWrittenProjectReplaysOnTheWorker) {
    TempDir folder;
    WriteCells(folder.File("cells.tif"));
    ReplayHandWrittenProject(folder.File("").substr(0, folder.File("").size() - 1));
}

// A race in the hand-over between the threads shows as a hang, a lost step or a sanitizer report.
TEST_F(RunLoopTest, ReplayRepeatedKeepsEveryStep) {
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        TempDir folder;
        WriteCells(folder.File("cells.tif"));
        ReplayHandWrittenProject(folder.File("").substr(0, folder.File("").size() - 1));
        if (HasFatalFailure()) return;
    }
}

// A list of the image and files never reached (held beside the log as the project file's reading
// holds it), then `steps` inverts, 1 -> 2 -> ...; cells on rows of 20.
void WriteListAndInverts(OZO_ProjLogMng& logs, const std::string& image, int steps) {
    const auto cell = [](int id) { return Cell((id - 1) % 20, (id - 1) / 20); };
    TextLines text = {"<OpLog>"};
    OZO_ifListOp list;
    list.AddDestinationId(1);
    list.destinationFrames.push_back(cell(1));
    list.SetFileList({image, "/never/a.tif", "/never/b.tif", "/never/c.tif"});
    list.AppendRecordTo(text);
    for (int id = 2; id <= steps + 1; ++id) {
        std::unique_ptr<OZO_Oper> invert(CreateOperation(5));
        invert->SetOperandIds(id - 1, cell(id - 1), id, cell(id));
        invert->AppendRecordTo(text);
    }
    text.push_back("</OpLog>");
    logs.ParseProjectText(text);
}

// The progress a step sends numbers its line as the project file does, a held list by its entries;
// doing so, and every other piece of a step's bookkeeping, costs the same however many steps the
// project has.
TEST_F(RunLoopTest, AStepOfALongReplayDoesTheWorkOfAStepOfAShortOne) {
    TempDir folder;
    WriteCells(folder.File("cells.tif"));
    struct StepWork {
        ozo::WorkCounts middle, last;
    };
    const auto replay = [&](int steps) {
        SCOPED_TRACE(std::to_string(steps) + " steps");
        Project p;
        WriteListAndInverts(p.logs, folder.File("cells.tif"), steps);
        EXPECT_EQ(p.Log().Lines().size(), 12u + 13u * size_t(steps)) << "the list held as one line";
        // The counts at each progress message: a step's work lies between two.
        std::vector<ozo::WorkCounts> at;
        p.frame.recorder.seen = [&](uint32_t message) {
            if (message == ozo::UM_RUN_STEP) at.push_back(ozo::Work().Now());
        };
        p.StartReplay();
        EXPECT_TRUE(p.RunToEnd());
        EXPECT_TRUE(p.boxes.empty());
        EXPECT_EQ(p.operands.Store().Count(), size_t(steps) + 1);

        // Each step's "<Op>" line x 100 / line count, read from the lines the file holds.
        const TextLines file = p.Log().FileLines();
        std::vector<uint64_t> expected = {0};
        for (size_t i = 1; i < file.size(); ++i)
            if (file[i] == "<Op>" && i > 3) expected.push_back(uint64_t(i) * 100 / file.size());
        EXPECT_EQ(p.frame.Params(ozo::UM_RUN_STEP), expected);

        StepWork work;
        if (at.size() != size_t(steps) + 1) {
            ADD_FAILURE() << at.size() << " progress messages";
            return work;
        }
        const auto between = [&](size_t k) {
            const ozo::WorkCounts &a = at[k], &b = at[k + 1];
            return ozo::WorkCounts{b.linesRead - a.linesRead,     b.operationsBuilt - a.operationsBuilt, 0,
                                   b.blocksRead - a.blocksRead,   b.recordsWritten - a.recordsWritten,
                                   b.linesIndexed - a.linesIndexed, b.linesNumbered - a.linesNumbered};
        };
        work.middle = between(size_t(steps) / 2);
        work.last = between(size_t(steps) - 1);
        return work;
    };
    const StepWork small = replay(20), large = replay(160);
    // The progress numbers past the held list: its line, looked at once for the step's line and once
    // for the count.
    EXPECT_EQ(small.last.linesNumbered, 2u);
    EXPECT_GT(small.last.blocksRead, 0u);
    // A step builds its operation once, though it is read to choose its undo record and run.
    EXPECT_EQ(small.last.operationsBuilt, 1u);
    for (const ozo::WorkCounts& step : {small.middle, large.middle, large.last}) {
        EXPECT_EQ(step.linesNumbered, small.last.linesNumbered);
        EXPECT_EQ(step.linesRead, small.last.linesRead);
        EXPECT_EQ(step.operationsBuilt, small.last.operationsBuilt);
        EXPECT_EQ(step.blocksRead, small.last.blocksRead);
        EXPECT_EQ(step.recordsWritten, small.last.recordsWritten);
        EXPECT_EQ(step.linesIndexed, small.last.linesIndexed);
    }
}

// The log without the line of block b (0 first) that holds the text.
TextLines Without(TextLines log, int b, const std::string& text) {
    int block = -1;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i] == "<Op>") ++block;
        if (block == b && log[i].find(text) != std::string::npos) {
            log.erase(log.begin() + long(i));
            break;
        }
    }
    return log;
}

std::string Message(int code) { return OZOengine::OZO_EReport::GetMessageText(code); }

constexpr int kThrowsBadAlloc = -408;
constexpr int kThrowsRuntimeError = -25;
constexpr int kThrowsFilesystemError = -101;

struct ErrorCase {
    const char* name;
    std::function<TextLines()> log;
    int failWith;      // the test steps' Execute result
    int escOnCall;     // the test step's Execute call that presses Esc and waits to be released
    bool spareLater;   // the spare run step is queued only once that call has begun
    int code;          // the code reported
    int kept;          // blocks (and operands) that stay
    const char* operation;  // how the box names the failed block's operation; null: not at all
};

// The head of the error box: the operation named when it has a name, with the operand it worked on as
// drawn (" on operand 2") or, for an input, the one it makes; then the line the run stands on once the
// step is undone (none before the first block).
std::string Head(const char* operation, int line, const std::string& operand) {
    std::string named = operation ? std::string("Operation \"") + operation + "\"" + operand : std::string("Operation");
    std::string head = " " + named + " failed. ";
    if (line >= 1) head += "The step is at line " + std::to_string(line + 5) + " of the project file. ";
    return head;
}
std::string On(int id) { return " on operand " + std::to_string(id); }

TEST_F(RunLoopTest, ErrorsUndoTheFailingStepOnlyAndNameTheLineBeforeIt) {
    const ErrorCase cases[] = {
        {"record error in block 1", [] { return Without(Chain(5), 0, "OpdIdDest1"); }, 0, -1, false,
         ST_PROJECT_NO_DESTINATION_ID, 0, "set value"},
        {"record error in block 3", [] { return Without(Chain(5), 2, "OpdBotDest1"); }, 0, -1, false,
         ST_PROJECT_NO_RECT_BOTTOM, 2, kTestName},
        {"unknown code in block 3", [] {
             TextLines log = Chain(5);
             for (std::string& line : log) {
                 if (line == "<OpCode>26</OpCode>" && &line > &log[ClosingLines(log)[1]]) {
                     line = "<OpCode>3</OpCode>";
                     break;
                 }
             }
             return log;
         }, 0, -1, false, ST_PROJECT_UNKNOWN_OPERATION, 2, nullptr},
        {"block 2 without an operation code", [] { return Without(Chain(3), 1, "OpCode"); }, 0, -1, false,
         ST_PROJECT_INVALID, 1, nullptr},
        {"a source id no operand has", [] {
             TextLines log;
             AppendValueBlock(log, 1, Cell(0, 0));
             AppendTestBlock(log, 9, Cell(0, 0), 2, Cell(1, 0));
             return log;
         }, 0, -1, false, ST_NO_SOURCE, 1, kTestName},
        {"destination refused on the GUI thread", [] {
             TextLines log;
             AppendValueBlock(log, 1, Cell(0, 0));
             OZO_iinvrtOp invert;
             invert.SetOperandIds(1, Cell(0, 0), 2, Cell(1, 0));
             invert.AppendRecordTo(log);
             return log;
         }, 0, -1, false, ST_NO_IMAGE_OPERAND, 1, "Invert"},
        {"Execute fails on the worker in block 2", [] { return Chain(5); }, ST_VALUE_OPERAND_EXPECTED, -1, false,
         ST_VALUE_OPERAND_EXPECTED, 1, kTestName},
        // Once the number a step's result had before the worker set it: a status like any other now.
        {"Execute answers 2", [] { return Chain(3); }, 2, -1, false, 2, 1, kTestName},
        {"Execute runs out of memory", [] { return Chain(3); }, kThrowsBadAlloc, -1, false, ST_NO_MEMORY, 1, kTestName},
        // Only a failed allocation is reported as low memory.
        {"Execute throws another exception", [] { return Chain(3); }, kThrowsRuntimeError, -1, false,
         ST_UNEXPECTED_EXCEPTION, 1, kTestName},
        {"Execute meets a path the system refuses", [] { return Chain(3); }, kThrowsFilesystemError, -1, false,
         ST_PATH_NOT_FOUND, 1, kTestName},
        {"Esc during block 3 of 5", [] { return Chain(5); }, 0, 1, false, ST_USER_INTERRUPTED, 2, kTestName},
        {"Esc seen by the spare step while block 1 runs", [] {
             TextLines log;
             AppendTestInputBlock(log, 1, Cell(0, 0));
             AppendTestBlock(log, 1, Cell(0, 0), 2, Cell(1, 0));
             return log;
         }, 0, 0, true, ST_USER_INTERRUPTED, 0, kTestName},
        {"Esc seen by the spare step while the only block runs", [] {
             TextLines log;
             AppendTestInputBlock(log, 1, Cell(0, 0));
             return log;
         }, 0, 0, true, ST_USER_INTERRUPTED, 0, kTestName},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Project p;
        p.Logs().TakeOperationLines(c.log());
        p.script.failWith = c.failWith < 0 ? 0 : c.failWith;
        p.script.throwBadAlloc = c.failWith == kThrowsBadAlloc;
        if (c.failWith == kThrowsRuntimeError) p.script.toThrow = std::make_exception_ptr(std::runtime_error("regex"));
        if (c.failWith == kThrowsFilesystemError)
            p.script.toThrow = std::make_exception_ptr(std::filesystem::filesystem_error(
                "status", std::make_error_code(std::errc::filename_too_long)));
        p.script.blockOnCall = c.escOnCall;
        p.script.pressEscOnCall = c.escOnCall;
        int returnedAtBox = -1;
        p.answer = OZO_Answer::kIdOk;
        SetQuestionHook([&](const OZO_Question& q) {
            p.boxes.push_back(q);
            returnedAtBox = p.script.returned.load();
            OZO_Answer a;
            a.button = OZO_Answer::kIdOk;
            return a;
        });
        std::thread releaser;
        if (c.spareLater) {
            p.StartReplay(1);
            const bool begun = ProcessEventsUntil([&] { return p.script.calls > c.escOnCall; });
            if (!begun) p.script.Release();
            ASSERT_TRUE(begun);
            // The spare step sees the press and waits in the abort for Execute to return: the step is
            // released once the loop waits there.
            releaser = std::thread([&] {
                for (int i = 0; i < 30000 && !p.manager.Execution().AbortRequested(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                p.script.Release();
            });
            ozo::PostMessage(p.loop.get(), ozo::UM_RUN_STEP);
        } else {
            p.StartReplay();
            if (c.escOnCall >= 0) {
                // Released from this thread, between two events, once the loop has handed the step
                // that presses Esc to the worker and gone back to its queue.
                const bool handed = ProcessEventsUntil([&] { return p.script.calls > c.escOnCall; });
                p.script.Release();
                ASSERT_TRUE(handed);
            }
        }
        const bool ended = p.RunToEnd();
        if (releaser.joinable()) releaser.join();
        ASSERT_TRUE(ended);

        const std::vector<int> closing = ClosingLines(p.Log().Lines());
        const int line = c.kept == 0 ? -1 : closing[size_t(c.kept - 1)];
        EXPECT_EQ(p.CurrentLine(), line);
        EXPECT_EQ(p.Records(), size_t(c.kept));
        EXPECT_EQ(p.manager.Store().Count(), size_t(c.kept));
        EXPECT_EQ(p.operands.Store().Count(), size_t(c.kept));
        for (int id = 1; id <= c.kept; ++id) EXPECT_TRUE(p.HasOperand(id)) << id;
        ASSERT_EQ(p.boxes.size(), 1u);
        // A block without sources names the input it makes; a source no operand has is not named.
        const std::string operand = c.code == ST_PROJECT_NO_DESTINATION_ID || c.code == ST_NO_SOURCE ? std::string()
                                    : c.kept == 0 ? std::string(" making operand 1")
                                                  : On(c.kept);
        EXPECT_EQ(p.boxes[0].text, Head(c.operation, line, operand) + Message(c.code));
        if (c.failWith == kThrowsRuntimeError || c.failWith == kThrowsFilesystemError) {
            EXPECT_EQ(p.boxes[0].text.find("memory"), std::string::npos);
        }
        EXPECT_EQ(p.boxes[0].caption, "Operation error");
        EXPECT_EQ(p.boxes[0].flags, OZO_Question::kOk | OZO_Question::kExclamation);
        EXPECT_FALSE(p.loop->RunGoing());
        EXPECT_EQ(p.manager.Execution().Current(), nullptr);
        if (c.spareLater) {
            // The GUI waited for Execute to return; the aborted step posted nothing.
            EXPECT_EQ(returnedAtBox, 1);
            EXPECT_EQ(p.delivered[ozo::UM_OPERATION_DONE], 0);
            EXPECT_EQ(p.delivered[ozo::UM_MEMORY_CHECK], 0);
        }
    }
}

// A failure after closing line 14 names line 19; the notes a hand-edited block carries are ignored.
TEST_F(RunLoopTest, FailureAfterClosingLineFourteenNamesLineNineteen) {
    Project p;
    TextLines log;
    AppendValueBlock(log, 1, Cell(0, 0));
    for (int i = 0; i < 6; ++i) log.insert(log.end() - 1, "<OpdNote>kept by hand</OpdNote>");
    ASSERT_EQ(ClosingLines(log), std::vector<int>{14});
    AppendTestBlock(log, 1, Cell(0, 0), 2, Cell(1, 0));
    p.Logs().TakeOperationLines(log);
    p.script.failWith = ST_VALUE_OPERAND_EXPECTED;
    p.StartReplay();
    ASSERT_TRUE(p.RunToEnd());
    EXPECT_EQ(p.CurrentLine(), 14);
    EXPECT_EQ(p.Records(), 1u);
    EXPECT_TRUE(p.HasOperand(1));
    EXPECT_FALSE(p.HasOperand(2));
    ASSERT_EQ(p.boxes.size(), 1u);
    EXPECT_EQ(p.boxes[0].text, Head(kTestName, 14, On(1)) + Message(ST_VALUE_OPERAND_EXPECTED));
}

// What a finished run leaves, for comparing two runs.
struct RunState {
    int currentLine;
    size_t records, operations, operands, boxes;
    int runsEnded, runEnds, operandLogsApplied;
    std::vector<uint64_t> progress;
    bool operator==(const RunState&) const = default;
};

RunState StateOf(Project& p) {
    return {p.CurrentLine(), p.Records(), p.manager.Store().Count(), p.operands.Store().Count(), p.boxes.size(),
            p.document.runsEnded, p.RunEnds(), p.document.operandLogsApplied, p.frame.Params(ozo::UM_RUN_STEP)};
}

// A replay queues two run steps; the spare one handled after the worker has finished, but before its
// completion message, must leave the run as one step leaves it: no early end, no second run end.
TEST_F(RunLoopTest, SpareRunStepAfterTheWorkerFinishedChangesNothing) {
    for (const int blocks : {1, 3}) {
        SCOPED_TRACE(blocks);
        RunState alone{};
        {
            Project p;
            p.Logs().TakeOperationLines(Chain(blocks));
            p.StartReplay(1);
            ASSERT_TRUE(p.RunToEnd());
            alone = StateOf(p);
        }
        Project p;
        p.Logs().TakeOperationLines(Chain(blocks));
        p.StartReplay(0);
        EXPECT_EQ(p.loop->OnRunStep(), 0);
        // Wait for the worker without turning the queue, then take the spare step.
        for (int i = 0; i < 3000 && !p.manager.Execution().WorkerEnded(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(p.manager.Execution().WorkerEnded());
        const int line = p.CurrentLine();
        EXPECT_EQ(p.loop->OnRunStep(), 0);
        EXPECT_EQ(p.CurrentLine(), line);
        EXPECT_EQ(p.document.runsEnded, 0);
        ASSERT_TRUE(p.RunToEnd());
        EXPECT_EQ(StateOf(p), alone);
        EXPECT_EQ(p.document.runsEnded, 1);
        EXPECT_EQ(p.CurrentLine(), int(p.Log().Lines().size()) - 1);
    }
}

// An Esc press counts only while a run is going: one made while idle, or during the last block (the
// run then ends at the end of the log), never cancels the next run.
TEST_F(RunLoopTest, EscPressOutsideARunIsForgotten) {
    Project p;
    p.Logs().TakeOperationLines(Chain(2));
    p.keys.pressed = true;
    p.StartReplay();
    ASSERT_TRUE(p.RunToEnd());
    EXPECT_TRUE(p.boxes.empty());
    EXPECT_EQ(p.Records(), 2u);

    // Esc during the last block: the run ends normally and forgets the press.
    TextLines log = p.Log().Lines();
    AppendTestBlock(log, 2, Cell(1, 0), 3, Cell(2, 0));
    p.Logs().TakeOperationLines(log);
    p.manager.BeginRedo();
    p.script.pressEscOnCall = p.script.calls;
    ozo::PostMessage(p.loop.get(), ozo::UM_RUN_STEP);
    ASSERT_TRUE(p.RunToEnd());
    EXPECT_TRUE(p.boxes.empty());
    EXPECT_EQ(p.Records(), 3u);
    EXPECT_FALSE(p.keys.pressed);

    // The next run is not cancelled by it.
    log = p.Log().Lines();
    AppendTestBlock(log, 3, Cell(2, 0), 4, Cell(3, 0));
    p.Logs().TakeOperationLines(log);
    p.manager.BeginRedo();
    ozo::PostMessage(p.loop.get(), ozo::UM_RUN_STEP);
    ASSERT_TRUE(p.RunToEnd());
    EXPECT_TRUE(p.boxes.empty());
    EXPECT_EQ(p.Records(), 4u);
    EXPECT_TRUE(p.HasOperand(4));
}

// Invert armed on operand 3 of 3 runs as one step on the worker and leaves the inverse as operand 4.
TEST_F(RunLoopTest, InvertArmedOnTheLastOperandRunsOneStep) {
    Project p;
    for (int id = 1; id <= 3; ++id) SeedImage(p, id, Cell(id - 1, 0));
    p.operands.SetCurrentOperand(p.operands.Store().FindById(3));
    EXPECT_FALSE(p.manager.ArmOperation(5));
    ASSERT_TRUE(p.RunToEnd());
    EXPECT_TRUE(p.boxes.empty());
    EXPECT_EQ(p.delivered[ozo::UM_RUN_STEP], 2);  // the armed step and the one that finds the end
    EXPECT_EQ(p.Records(), 1u);
    EXPECT_EQ(p.CurrentLine(), int(p.Log().Lines().size()) - 1);
    auto* inverse = dynamic_cast<OZO_ImgOpd*>(p.operands.Store().FindById(4));
    ASSERT_NE(inverse, nullptr);
    ASSERT_NE(inverse->Image(), nullptr);
    const uint8_t* pixels = inverse->Image()->store->Pin();
    int wrong = 0;
    for (int i = 0; i < 20; ++i) wrong += pixels[i] != uint8_t(255 - (3 * i + 3));
    inverse->Image()->store->Unpin();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(p.document.runsEnded, 1);
    // A step of its own shows at once.
    EXPECT_GE(p.view.repaints, 1);
    EXPECT_GE(p.frame.repaints, 2);
    // Undo takes the step back.
    EXPECT_EQ(p.manager.UndoLastTransaction(), 0);
    EXPECT_FALSE(p.HasOperand(4));
    EXPECT_EQ(p.CurrentLine(), -1);
}

// "add" (a shell whose destination is refused with 7) picked with source 2 two columns left of source
// 1: the copy runs, the add fails, and one undo takes back both, naming the line before the copy.
TEST_F(RunLoopTest, FailureAfterASourceCopyUndoesTheCopyToo) {
    Project p;
    p.Logs().TakeOperationLines(Chain(5));
    p.StartReplay();
    ASSERT_TRUE(p.RunToEnd());
    ASSERT_TRUE(p.boxes.empty());
    const int before = p.CurrentLine();
    const size_t lines = p.Log().Lines().size();

    p.operands.SetCurrentOperand(p.operands.Store().FindById(4));
    // Bitwise AND refuses two value operands (900), so the step after the copy fails.
    ASSERT_TRUE(p.manager.ArmOperation(16));
    p.operands.SetCurrentOperand(p.operands.Store().FindById(2));
    EXPECT_EQ(p.manager.PickOperand(), -1);
    EXPECT_EQ(p.Records(), 6u);
    // The copy block and the add block on the copy follow the executed log.
    TextLines appended(p.Log().Lines().begin() + long(lines), p.Log().Lines().end());
    const std::vector<int> closing = ClosingLines(appended);
    ASSERT_EQ(closing.size(), 2u);
    TextLines copy(appended.begin(), appended.begin() + closing[0] + 1);
    TextLines add(appended.begin() + closing[0] + 1, appended.end());
    EXPECT_EQ(GetElementText(copy, "OpCode"), "4");
    EXPECT_EQ(GetElementText(copy, "OpdIdSrc1"), "2");
    EXPECT_EQ(GetElementText(copy, "OpdIdDest1"), "6");
    EXPECT_EQ(GetElementText(copy, "OpdLeftDest1"), std::to_string(Cell(3, 0).left));
    EXPECT_EQ(GetElementText(add, "OpCode"), "16");
    EXPECT_EQ(GetElementText(add, "OpdIdSrc1"), "4");
    EXPECT_EQ(GetElementText(add, "OpdIdSrc2"), "6");
    EXPECT_EQ(GetElementText(add, "OpdIdDest1"), "7");

    ASSERT_TRUE(p.RunToEnd());
    EXPECT_EQ(p.script.calls.load(), 4);
    EXPECT_EQ(p.Records(), 5u);
    EXPECT_EQ(p.CurrentLine(), before);
    EXPECT_FALSE(p.HasOperand(6));
    EXPECT_FALSE(p.HasOperand(7));
    EXPECT_EQ(p.manager.Store().Count(), 5u);
    ASSERT_EQ(p.boxes.size(), 1u);
    // Named by the operation that failed, on the copy the user saw made for it.
    EXPECT_EQ(p.boxes[0].text, Head("AND", before, " on operand 6=2") + Message(ST_NO_IMAGE_OPERAND));
}

// Esc while a step the user started runs: Execute is not interrupted, the busy state lasts until it
// has ended, and then its result is dropped: no operand, no operation, the log's line and the undo
// records as before the command. Without Esc the same step keeps its result.
TEST_F(RunLoopTest, EscDuringAnInteractiveStepDiscardsItsResult) {
    for (const bool esc : {true, false}) {
        SCOPED_TRACE(esc ? "Esc" : "no Esc");
        Project p;
        p.Logs().TakeOperationLines(Chain(2));
        p.StartReplay();
        ASSERT_TRUE(p.RunToEnd());
        p.manager.StopReplay();
        p.manager.EndOpenedReplay();
        const int line = p.CurrentLine();
        const size_t records = p.Records();
        const size_t executed = p.manager.Store().Count();
        const int ends = p.RunEnds();
        const TextLines log = p.Log().Lines();
        p.document.isModified = false;

        TestOp op(p.script);
        op.SetOperandIds(2, Cell(1, 0), 3, Cell(2, 0));
        op.WriteRecord();
        p.manager.AppendToLog(&op);
        p.manager.PushTransaction();
        {
            std::lock_guard lock(p.script.mutex);
            p.script.blockOnCall = p.script.calls;
            p.script.released = false;
        }
        ozo::PostMessage(p.loop.get(), ozo::UM_RUN_STEP);
        ASSERT_TRUE(ProcessEventsUntil([&] { return p.script.calls > p.script.blockOnCall; }));
        if (esc) p.keys.pressed = true;
        // The step goes on: the busy state holds and nothing is taken back yet.
        p.Flush();
        EXPECT_TRUE(p.manager.IsWorkerRunning());
        EXPECT_NE(p.manager.Execution().Current(), nullptr);
        EXPECT_EQ(p.RunEnds(), ends);
        EXPECT_EQ(p.Records(), records + 1);
        p.script.Release();
        ASSERT_TRUE(ProcessEventsUntil([&] { return p.RunEnds() > ends && !p.manager.IsWorkerRunning(); }));
        p.Flush();
        EXPECT_EQ(p.manager.Execution().Current(), nullptr);
        EXPECT_FALSE(p.manager.Execution().HasWorker() && !p.manager.Execution().WorkerEnded());
        EXPECT_TRUE(p.boxes.empty());
        EXPECT_FALSE(p.keys.pressed);
        EXPECT_EQ(p.HasOperand(3), !esc);
        EXPECT_EQ(p.manager.Store().Count(), executed + (esc ? 0 : 1));
        EXPECT_EQ(p.Records(), records + (esc ? 0 : 1));
        if (esc) {
            EXPECT_EQ(p.Log().Lines(), log);
        }
        EXPECT_EQ(p.CurrentLine(), esc ? line : int(p.Log().Lines().size()) - 1);
        EXPECT_EQ(p.script.returned.load(), p.script.calls.load());
        // Nothing changed when the step was dropped.
        EXPECT_EQ(p.document.isModified, !esc);
    }
}

// Commands that start something are refused while the worker runs; the step then ends as usual.
TEST_F(RunLoopTest, ArmingIsRefusedWhileTheWorkerRuns) {
    Project p;
    SeedImage(p, 1, Cell(0, 0));
    p.Logs().TakeOperationLines({});
    AppendTestBlock(p.Logs(), 1, Cell(0, 0), 2, Cell(1, 0));
    p.script.blockOnCall = 0;
    p.StartReplay();
    ASSERT_TRUE(ProcessEventsUntil([&] { return p.script.calls >= 1; }));
    ASSERT_TRUE(p.manager.IsWorkerRunning());
    const TextLines lines = p.Log().Lines();
    p.operands.SetCurrentOperand(p.operands.Store().FindById(1));
    EXPECT_FALSE(p.manager.ArmOperation(5));
    EXPECT_FALSE(p.manager.ArmOperation(11));
    EXPECT_EQ(p.Log().Lines(), lines);
    EXPECT_EQ(p.Records(), 1u);
    EXPECT_EQ(p.manager.Picking().Pending(), p.manager.Execution().Current());
    EXPECT_TRUE(p.view.cursors.empty());
    p.script.Release();
    ASSERT_TRUE(p.RunToEnd());
    EXPECT_TRUE(p.HasOperand(2));
    EXPECT_TRUE(p.boxes.empty());
    // Once it has ended, a command goes through.
    EXPECT_FALSE(p.manager.ArmOperation(5));
    EXPECT_EQ(p.Records(), 2u);
}

// A step started while the previous worker thread is still alive waits for it and then starts; it
// never answers success without a start.
TEST_F(RunLoopTest, NextStepJoinsAWorkerStillAlive) {
    Project p;
    TextLines log;
    AppendTestInputBlock(log, 1, Cell(0, 0));
    AppendTestInputBlock(log, 2, Cell(0, 1));
    p.Logs().TakeOperationLines(log);
    p.script.blockOnCall = 0;
    p.manager.PushTransaction();
    ASSERT_EQ(p.manager.ExecuteNextStep(), 0);
    ASSERT_TRUE(p.script.WaitUntilCalled(1));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        p.script.Release();
    });
    // The first step's end on the GUI thread is skipped: the next one starts at once.
    p.Logs().MoveCurrentLine(ClosingLines(log)[0]);
    p.manager.PushTransaction();
    EXPECT_EQ(p.manager.ExecuteNextStep(), 0);
    releaser.join();
    ASSERT_TRUE(p.script.WaitUntilCalled(2));
    for (int i = 0; i < 3000 && !p.manager.Execution().WorkerEnded(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(p.manager.Execution().WorkerResult(), std::optional<int>(0));
    EXPECT_EQ(p.script.returned.load(), 2);
    p.manager.AbortOperation();
    EXPECT_FALSE(p.manager.Execution().HasWorker());
}

// Closing the project while an operation runs waits for its Execute and joins the worker.
TEST_F(RunLoopTest, ClosingWaitsForTheRunningOperation) {
    Project p;
    p.Logs().TakeOperationLines(Chain(3));
    p.script.blockOnCall = 0;
    p.StartReplay();
    ASSERT_TRUE(ProcessEventsUntil([&] { return p.script.calls >= 1; }));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        p.script.Release();
    });
    p.loop.reset();
    releaser.join();
    EXPECT_EQ(p.script.returned.load(), 1);
    EXPECT_FALSE(p.manager.Execution().HasWorker());
    EXPECT_EQ(p.manager.Execution().Current(), nullptr);
}

// Every step of a run is handed to one worker, kept between steps; the run loop's end joins it.
TEST_F(RunLoopTest, OneWorkerServesEveryStepUntilTheRunLoopGoes) {
    Project p;
    std::atomic<int> started{0}, returned{0};
    p.manager.SetThreadStarter([&](std::function<void()> body) {
        ++started;
        return std::thread([&returned, body = std::move(body)] {
            body();
            ++returned;
        });
    });
    p.Logs().TakeOperationLines(Chain(4));
    p.StartReplay();
    ASSERT_TRUE(p.RunToEnd());
    EXPECT_TRUE(p.boxes.empty());
    EXPECT_EQ(p.script.returned.load(), 3);
    ASSERT_EQ(p.manager.Store().Count(), 4u);
    for (const auto& op : p.manager.Store().Operations()) EXPECT_TRUE(op->Executed());
    EXPECT_EQ(started.load(), 1);
    EXPECT_EQ(returned.load(), 0);
    p.loop.reset();
    EXPECT_EQ(returned.load(), 1);
    EXPECT_FALSE(p.manager.Execution().HasWorker());
}

// A step whose result could not be shown keeps the result and goes on: the display's code is
// reported once a step, no box, no undo.
TEST_F(RunLoopTest, ADisplayFailureKeepsTheResultAndTheRun) {
    Project p;
    p.script.displayFailure = ST_COLOUR_INDEX_OUTSIDE_PALETTE;
    p.Logs().TakeOperationLines(Chain(3));
    p.StartReplay();
    ASSERT_TRUE(p.RunToEnd());
    EXPECT_TRUE(p.boxes.empty());
    EXPECT_EQ(p.script.returned.load(), 2);  // a value, then two test steps
    EXPECT_EQ(p.Records(), 3u);
    for (int id : {1, 2, 3}) EXPECT_TRUE(p.HasOperand(id)) << id;
    for (const auto& op : p.manager.Store().Operations()) EXPECT_TRUE(op->Executed());
    EXPECT_EQ(p.frame.displayFailures, std::vector<int>(2, int(ST_COLOUR_INDEX_OUTSIDE_PALETTE)));
}

// Execution times go to the log of a replay when the frame's flag is on, one entry per step.
TEST_F(RunLoopTest, ReplayLogsExecutionTimesWhenAsked) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        Project p;
        p.frame.logTimes = on;
        p.Logs().TakeOperationLines(Chain(3));
        p.StartReplay();
        ASSERT_TRUE(p.RunToEnd());
        ASSERT_EQ(p.document.times.pendingLines.size(), on ? 3u : 0u);
        if (on) {
            EXPECT_NE(p.document.times.pendingLines[2].find("Operation with output operand 3"), std::string::npos)
                << p.document.times.pendingLines[2];
        }
    }
}

// A failure while replaying an edited project offers the previous lines; Yes puts them back and
// runs them from the start.
TEST_F(RunLoopTest, RevertAnswerRerunsThePreviousLines) {
    Project p;
    p.Logs().TakeOperationLines(Chain(3));
    KeepRevertCopyOf(p.logs, Chain(2));
    p.script.failWith = ST_VALUE_OPERAND_EXPECTED;
    p.script.failOnCall = 1;  // the step making operand 3
    p.answer = OZO_Answer::kIdYes;
    p.StartReplay();
    ASSERT_TRUE(ProcessEventsUntil([&] { return p.document.runsEnded >= 1; }));
    p.Flush();
    ASSERT_EQ(p.boxes.size(), 1u);
    EXPECT_EQ(p.boxes[0].flags, OZO_Question::kYesNo | OZO_Question::kExclamation);
    EXPECT_EQ(p.boxes[0].text, Head(kTestName, ClosingLines(Chain(3))[1], On(2)) + Message(ST_VALUE_OPERAND_EXPECTED) +
                                   " Do you want to revert to previous parameters?");
    EXPECT_EQ(p.Log().Lines(), Chain(2));
    EXPECT_EQ(p.script.calls.load(), 3);
    EXPECT_EQ(p.Records(), 2u);
    EXPECT_TRUE(p.HasOperand(2));
    EXPECT_FALSE(p.HasOperand(3));
    EXPECT_EQ(p.CurrentLine(), int(p.Log().Lines().size()) - 1);
    EXPECT_EQ(p.document.runsEnded, 1);
}

// The elapsed time of a step covers making its destinations and its Execute.
TEST_F(RunLoopTest, ElapsedTimeCoversCreationAndExecution) {
    Project p;
    TextLines log;
    AppendTestInputBlock(log, 1, Cell(0, 0));
    p.Logs().TakeOperationLines(log);
    p.script.createMs = 40;
    p.script.executeMs = 60;
    p.manager.PushTransaction();
    ASSERT_EQ(p.manager.ExecuteNextStep(), 0);
    const int64_t creation = p.manager.Execution().ElapsedMs();
    EXPECT_GE(creation, 40);
    for (int i = 0; i < 5000 && !p.manager.Execution().WorkerEnded(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(p.manager.Execution().ElapsedMs(), creation + 60);
    EXPECT_LT(p.manager.Execution().ElapsedMs(), 5000);
    ASSERT_TRUE(p.RunToEnd());
    EXPECT_TRUE(p.boxes.empty());
}

// A worker that finds no view to report to ends at once, touches nothing and leaves the worker free
// for the next step.
TEST_F(RunLoopTest, WorkerWithoutAViewEndsAtOnce) {
    Project p;
    TextLines log;
    AppendTestInputBlock(log, 1, Cell(0, 0));
    p.Logs().TakeOperationLines(log);
    p.view.target = nullptr;
    p.manager.PushTransaction();
    ASSERT_EQ(p.manager.ExecuteNextStep(), 0);
    for (int i = 0; i < 5000 && !p.manager.Execution().WorkerEnded(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(p.manager.Execution().WorkerEnded());
    EXPECT_EQ(p.script.calls.load(), 0);
    EXPECT_FALSE(p.manager.Execution().WorkerResult().has_value());
    p.manager.AbortOperation();
    EXPECT_FALSE(p.manager.Execution().HasWorker());
    EXPECT_EQ(p.manager.Execution().Current(), nullptr);

    // With the view back, the next step runs on a new worker, which takes the worker mutex.
    p.view.target = p.loop.get();
    ozotest::HeldStep next(p.manager);
    ASSERT_EQ(next.Started(), 0);
    ASSERT_TRUE(next.WaitUntilExecuting());
    next.Release();
    // The run loop takes the step's end from the worker's message.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return !p.manager.Execution().HasWorker() && p.manager.Execution().Current() == nullptr; }));
    EXPECT_TRUE(next.Operation()->Executed());
    EXPECT_TRUE(p.boxes.empty());
}

// Releasing a worker still in Execute gives up after its polls: the thread object stays for a later
// join and the running operation is no longer pending.
TEST_F(RunLoopTest, ReleaseGivesUpOnAWorkerStillRunning) {
    Project p;
    TextLines log;
    AppendTestInputBlock(log, 1, Cell(0, 0));
    p.Logs().TakeOperationLines(log);
    p.script.blockOnCall = 0;
    p.manager.PushTransaction();
    ASSERT_EQ(p.manager.ExecuteNextStep(), 0);
    ASSERT_TRUE(p.script.WaitUntilCalled(1));
    p.manager.ReleaseWorker();
    EXPECT_TRUE(p.manager.Execution().HasWorker());
    EXPECT_EQ(p.manager.Picking().Pending(), nullptr);
    EXPECT_EQ(p.manager.Execution().Current(), nullptr);
    EXPECT_EQ(p.manager.Store().Count(), 1u);
    p.script.Release();
    p.manager.CloseWorker();
    EXPECT_FALSE(p.manager.Execution().HasWorker());
    // Its completion finds nothing executing and is ignored.
    p.Flush();
    EXPECT_TRUE(p.boxes.empty());
    EXPECT_EQ(p.document.runsEnded, 0);
}

}  // namespace

namespace {

using namespace ozotest;
using namespace OZOengine::status_codes;

class RunLoopHandOver : public testing::Test {
protected:
    void SetUp() override { OZOengine::OZO_EReport::PopulateMessages(); }
};

// A worker that has ended leaves its completion to the run loop: a command in between is refused,
// so it can neither cut the finished block out of the log nor swallow the step's end.
TEST_F(RunLoopHandOver, CommandWaitsForTheCompletionOfAFinishedStep) {
    Project p;
    SeedImage(p, 1, Cell(0, 0));
    p.Logs().TakeOperationLines({});
    AppendTestBlock(p.Logs(), 1, Cell(0, 0), 2, Cell(1, 0));
    const TextLines lines = p.Log().Lines();
    p.script.blockOnCall = 0;
    p.StartReplay(1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return p.script.calls >= 1; }));
    p.script.Release();
    for (int i = 0; i < 30000 && !p.manager.Execution().WorkerEnded(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(p.manager.Execution().WorkerEnded());
    p.operands.SetCurrentOperand(p.operands.Store().FindById(1));
    EXPECT_FALSE(p.manager.ArmOperation(5));
    EXPECT_EQ(p.Log().Lines(), lines);
    EXPECT_EQ(p.Records(), 1u);
    ASSERT_TRUE(p.RunToEnd());
    EXPECT_TRUE(p.boxes.empty());
    EXPECT_EQ(p.document.runsEnded, 1);
    EXPECT_EQ(p.CurrentLine(), int(lines.size()) - 1);
    EXPECT_TRUE(p.HasOperand(2));
}

// An operation armed between two steps of a replay is dropped when the next step starts, and a
// double-click during that step picks nothing into the running operation.
TEST_F(RunLoopHandOver, ArmedOperationNeverReachesTheRunningStep) {
    Project p;
    OZO_ImgDoc* one = SeedImage(p, 1, Cell(0, 0));
    p.Logs().TakeOperationLines({});
    AppendTestBlock(p.Logs(), 1, Cell(0, 0), 2, Cell(1, 0));
    p.operands.SetCurrentOperand(one);
    ASSERT_TRUE(p.manager.ArmOperation(11));
    p.script.blockOnCall = 0;
    p.manager.BeginReplay();
    p.manager.PushTransaction();
    ASSERT_EQ(p.manager.ExecuteNextStep(), 0);
    ASSERT_TRUE(p.script.WaitUntilCalled(1));
    EXPECT_FALSE(p.manager.Picking().WaitingForSources());
    EXPECT_EQ(p.manager.Picking().Pending(), p.manager.Execution().Current());
    const size_t sources = p.manager.Execution().Current()->sources.size();
    EXPECT_EQ(p.manager.PickOperand(), 0);
    EXPECT_EQ(p.manager.Execution().Current()->sources.size(), sources);
    p.script.Release();
    p.manager.CloseWorker();
}

// Yes to the revert question while an edit's re-run is pending starts the old lines from the start
// and leaves that re-run alone: the edit's rewind would undo the step now running.
TEST_F(RunLoopHandOver, RevertAnswerDuringAPendingEditRerunKeepsTheNewRun) {
    Project p;
    // An edit turned the two steps into three; its re-run is pending.
    p.Logs().TakeOperationLines(Chain(2));
    p.manager.RebuildAfterEdit(ClosingLines(Chain(3))[0], Chain(3), p.logs.OperandLog().Lines());
    ASSERT_EQ(p.Log().SavedLines(), Chain(2));
    p.script.failWith = ST_VALUE_OPERAND_EXPECTED;
    p.script.failOnCall = 1;
    p.answer = OZO_Answer::kIdYes;
    p.StartReplay();
    ASSERT_TRUE(ProcessEventsUntil([&] { return p.document.runsEnded >= 1; }));
    p.Flush();
    ASSERT_EQ(p.boxes.size(), 1u);
    EXPECT_FALSE(p.manager.Editing().RerunPending());
    EXPECT_EQ(p.Log().Lines(), Chain(2));
    EXPECT_EQ(p.script.calls.load(), 3);
    EXPECT_EQ(p.Records(), 2u);
    EXPECT_TRUE(p.HasOperand(2));
    EXPECT_EQ(p.CurrentLine(), int(p.Log().Lines().size()) - 1);
}

}  // namespace
