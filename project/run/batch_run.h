#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/events/question_hook.h"

class OZO_OpMangr;
class OZO_ProjLogMng;

// A step of a run failed: the pass it belonged to (-1 outside a batch), the failing block's operation
// code, the operand it made or worked on (0 when the block names none) and the status.
struct OZO_StepFailure {
    int64_t pass = -1;
    int operationCode = 0;
    int operandId = 0;
    int status = 0;
};

// What a run needs of whoever started it: the window program's document or the command line's run.
class OZO_BatchRunHost {
public:
    virtual ~OZO_BatchRunHost() = default;
    // A question of the run (a save over a file, the batch's failure); the answer.
    virtual OZO_Answer AskAboutRun(const OZO_Question& question) = 0;
    // A pass begins (the execution-time log starts one).
    virtual void PassBegins() {}
    // A step failed; its report (the operation error box) follows.
    virtual void StepFailed(const OZO_StepFailure& /*failure*/) {}
    // A view's run loop has a run going.
    virtual bool ViewsRunGoing() const { return false; }
};

// The run of a project: its batch passes and where each starts, the confirmation of replayed saves
// and the run's questions and outcomes. It alone holds the run's state; the document and the
// command line's run ask it and tell it what happened. GUI thread only.
class OZO_BatchRun {
public:
    OZO_BatchRun(OZO_OpMangr& manager, OZO_ProjLogMng& logs, OZO_BatchRunHost& host);

    // The end of the log: empty, on its last line, or at the pause line.
    static bool AtProjectEnd(const OZO_ProjLogMng* logs);
    bool AtProjectEnd() const { return AtProjectEnd(&logs_); }
    // An operation runs or waits to be finished, or a run (replay, redo, batch) goes on between steps.
    bool Going() const;

    // Run: every pass; a Run pressed during a one-file pass makes that pass go on to the others.
    void RunEveryPass();
    // Run one file: the next pass, or, during a whole Run, the pass going becomes the last.
    void RunOnePass();
    // The next pass of a whole Run, at the end of the one before.
    void NextPass();
    // The pass numbered `pass` (0 the first) of the lists, as a run that chooses its passes makes it:
    // the first pass of a run replays the whole log, later ones from the first input whose file
    // changed. The status of a first step that failed, else 0; -1 when there is no such pass.
    int StartPassNumber(int64_t pass, bool firstOfRun);
    // A pass that failed (the batch's box after the cause) or was stopped ends its batch, rewound.
    void StopPass(int code);
    // A step failed: the host hears of it before its report.
    void StepFailed(int code);
    // A run, or a pass of a whole Run, ends.
    void RunEnded();

    // A new run asks again before its saves overwrite files.
    void ResetOverwriteCheck();
    // The command line's run: its passes, each started by StartPassNumber, are one run whose answers
    // hold over all of them, as a whole Run's do. overwrite: Yes to saving over existing files was
    // given before the run, so no pass looks for them.
    void BeginRunOfPasses(bool overwrite);
    // Before a replayed step runs: false stops the run as an interruption. A replayed save that would
    // write over an existing file asks once per run; one that would write over a file the run wrote
    // for another operand or pass asks too.
    bool ConfirmReplayedStep();
    // The file a replayed save block at the log's next step writes, and through operandId the operand
    // it saves; empty for any other step.
    std::string NextReplayedSaveTarget(int* operandId = nullptr) const;
    // The chosen files of the pass, joined by ", " ("no file list" without lists).
    std::string PassInputs() const;

private:
    // The next pass needing a run: its start line, or -1 when the batch is done.
    int FindNextPass();
    // Where the chosen pass starts; -1 when the project shows this pass's results already and a whole
    // Run should go on with the next.
    int PassStartLine(bool everyPass);
    // The first input block of the chosen files whose operand was not opened from them; -1 when none.
    int FirstUncomputedInput() const;
    void StartNextPass();
    void EndBatch();

    OZO_OpMangr& manager_;
    OZO_ProjLogMng& logs_;
    OZO_BatchRunHost& host_;
    // A pass started by this run is running.
    bool passGoing_ = false;
    // A whole Run goes on over its passes: its overwrite questions hold across them.
    bool everyPassGoing_ = false;
    // The command line's passes are one run (BeginRunOfPasses).
    bool runOfPasses_ = false;
    // Yes to overwriting an existing file was given in the current run.
    bool overwriteAllowed_ = false;
    // Yes to writing over a file the run wrote for another pass or operand.
    bool ownOverwriteAllowed_ = false;
    // A file the current run's saves have made, and what it was last written for: the pass (-1
    // outside a whole Run), that pass's inputs and the operand saved. Writing it again for the same
    // pass and operand asks nothing.
    struct Write {
        int pass = -1;
        std::string inputs;
        int operandId = 0;
    };
    // By path: a pass looks its save up whatever the number of passes before it.
    std::unordered_map<std::string, Write> madeByRun_;
};
