#pragma once
#include <QObject>
#include <cstdint>
#include <string>

#include "platform/events/message_receiver.h"

class OZO_OpMangr;
class OZO_RunDocument;
class OZO_RunFrame;
class OZO_RunView;

// Tells whether Esc is down or was pressed since the last question.
class OZO_EscapeKeys {
public:
    virtual ~OZO_EscapeKeys() = default;
    virtual bool EscapePressed() = 0;
};

// The project view's run loop: takes the UM_* messages posted to the project view, runs the
// operation log one step per UM_RUN_STEP and finishes each step on UM_OPERATION_DONE. The view's
// message target for the operation manager. GUI thread only.
class OZO_RunLoop : public ozo::MessageTarget<QObject> {
public:
    // keys may be null: no Esc then stops a run (a run without a person stops on signals instead).
    OZO_RunLoop(OZO_OpMangr& manager, OZO_RunView& view, OZO_RunDocument& document, OZO_RunFrame& frame,
                OZO_EscapeKeys* keys = nullptr);
    // A view that goes away aborts the running operation and waits for its worker.
    ~OZO_RunLoop() override;

    intptr_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;

    int OnRunStep();
    int OnOperationDone();
    // reason: the system's words for the failure, shown on a line of its own.
    int ReportOperationError(int code, const std::string& reason = {});
    // The region window's answer; cancelled (5), or a rectangle that gives no sub-image, ends the
    // step with the operation error report and returns its code.
    int OnRegionSelected(bool cancelled = false);
    int OnViewerPalette(int paletteCode, int operandId);
    int OnViewerGamma(uint32_t gammaBits, int operandId);
    int OnViewerUniform(int operandId);
    int OnViewerClosed(int operandId);
    int OnCalibrationChanged();
    // Checks free memory, setting the force flag first when asked to.
    int OnMemoryCheck(bool force);
    // The check a finished step asks for, within the step's reading of the memory status.
    int CheckMemoryAfterStep();
    void OnRunProject();
    void OnRewindProject();
    void OnRunProjectOneFile();
    // A host that loops over its steps (OZO_OpMangr::KeepDoneMessagesHere) takes the done message the
    // last step run here left, as OnMessage takes a posted one; false when none waits. Called from
    // the host's loop, never from within a message, so that the steps of a long log do not nest.
    bool TakeDoneMessage();

    // The end of the log: empty, on its last line, or at the pause line.
    bool IsAtProjectEnd() const;
    // A run is going: from its first step to its end, error or Esc.
    bool RunGoing() const { return runGoing_; }

protected:
    void customEvent(QEvent* event) override;

private:
    // The log's current line x 100 / line count during a replay, else 0.
    int Progress() const;
    void SendToFrame(uint32_t message, uint64_t wParam = 0);
    void PostToFrame(uint32_t message);
    // A run ends: an Esc pressed during it is forgotten with it.
    void EndRunDisplay();
    // The steps of OnRunStep, in their order. A run step marks the run going and clears what the
    // step before left.
    void BeginRunStep();
    // The log has run to its end: the run ends, and a whole Run goes on with its next pass.
    int EndAtProjectEnd();
    // Esc during a run: the replay is interrupted, and the step below takes it back.
    void InterruptOnEscape();
    void PaintBeforeStep();
    // A replayed step refused before it began (its save would overwrite a file): the run stops there.
    int StopRefusedStep();
    // The log's next step is executed, or handed to the worker.
    int StartNextStep();
    // A failed step: the worker released, the error reported, the view brought up to date.
    int FailStep(int code, const std::string& reason = {});
    // The finished step of an interactive command, cancelled by Esc while it ran, is taken back.
    int DiscardStep();
    bool EscapePressed();

    OZO_OpMangr& manager_;
    OZO_RunView& view_;
    OZO_RunDocument& document_;
    OZO_RunFrame& frame_;
    OZO_EscapeKeys* keys_;
    bool runGoing_ = false;
    // Run steps queued before a run ended on an error or Esc are dropped.
    bool discardSteps_ = false;
    // The document's modified state before the running step marked it.
    bool modifiedBeforeStep_ = true;
};
