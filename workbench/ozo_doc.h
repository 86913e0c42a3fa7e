#pragma once
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "project/run/batch_run.h"
#include "project/run/project_settings.h"
#include "project/run_host.h"
#include "workbench/project_comment.h"

class COzoDoc;
class COzoView;
class QWidget;
class OZO_MemMng;
class OZO_OpMangr;
class OZO_OpdMangr;
class OZO_Operand;
class OZO_ProjLogMng;
class QPainter;

// Every project document that exists, in order of creation (GUI thread). A document adds itself when
// it is made and removes itself when it goes.
std::vector<COzoDoc*>& OpenProjects();
// How many documents were ever made; numbers the swap files of each ("p%d").
int DocumentCounter();

// One open project: its four managers, settings and execution-time log, the document hooks (new,
// open, save, close, modified state) and the project commands. GUI thread only.
class COzoDoc : public QObject, public OZO_RunDocument, private OZO_BatchRunHost {
    Q_OBJECT
public:
    explicit COzoDoc(QObject* parent = nullptr);
    ~COzoDoc() override;
    COzoDoc(const COzoDoc&) = delete;
    COzoDoc& operator=(const COzoDoc&) = delete;

    // Document hooks.
    bool OnNewDocument();
    // Reads the project file (loading); the view's initial update then replays it. False when the
    // file cannot be read, after its message.
    bool OnOpenDocument(const QString& path);
    void DeleteContents();
    // False, after the refusal, while an operation runs.
    bool OnCloseDocument();
    // Before a modified project closes: asks to save it; false when the user cancels.
    bool SaveModified();
    bool IsModified() const override;
    void SetModifiedFlag(bool value = true);
    void SetProjectPath();
    // The class library's path name (absolute once set) and the title shown in the frames.
    QString GetPathName() const { return pathName_; }
    QString GetTitle() const { return title_; }

    // The document's commands (save, save as, undo, redo, project comments, spatial calibration);
    // false for other ids.
    bool OnCommand(int id);
    void OnFileSave();
    // Save As: asks for the path, then saves; false when cancelled or the save failed.
    bool OnFileSaveAs();
    void OnEditUndo();
    void OnEditRedo();
    // Neither a running step nor a batch is under way: undo and redo wait for both.
    bool UndoRedoAllowed() const;
    void OnComments();
    void OnSpatialCalibration();
    // The calibration dialog's result on OK: the arithmetic, the message and the push.
    void ApplyCalibration(unsigned pixelCount, double length, const QString& metersPerUnitText);

    // Services of the project view.
    void RunProject() override;
    void RunProjectOneFile() override;
    void OnReplaceOperand(QPoint scrollPosition);
    void OnFileBatch();
    void InsertProject(COzoDoc& other);
    // The operand at the point (logical coordinates) becomes current and shows its context menu.
    OZO_Operand* ShowOperandMenu(QPoint point);
    void DrawProjectComment(QPainter& painter, QRect rect);
    void EndRun() override;
    void ApplyOperandLog() override;
    void RefreshOperandDisplays() override;
    void PushCalibrationToOperandManager() override;
    void PushCalibrationToOperands() override;

    // The project file.
    bool LoadProjectText(const QString& path);
    // The view's run loop takes the settings' calibration.
    void TellCalibration();
    void ReloadAndReplay();
    void ValidateAndStartReplay(const std::string& caption);

    // The rest of the run loop's interface.
    void MarkModified() override { SetModifiedFlag(true); }
    void MarkModifiedDespiteReplay() override { ChangeModified(true, true); }
    void ClearModified() override { SetModifiedFlag(false); }
    void RewindBatch() override;
    void UpdateAllViews() override;
    ExecTimeLog* TimeLog() override { return &timeLog_; }

    // The views (one project view; "New Window" may add more) and the main frame. The document reaches
    // a view only through what it asks of it (the run view's interface); the frames and the tests get
    // the project view itself.
    void AddView(COzoView* view, OZO_RunView& asked);
    void RemoveView(COzoView* view);
    COzoView* FirstView() const { return views_.empty() ? nullptr : views_.front(); }
    const std::vector<COzoView*>& Views() const { return views_; }
    void SetFrame(OZO_RunFrame* frame) { frame_ = frame; }
    OZO_RunFrame* Frame() const { return frame_; }
    // The frame's "Log Execution Times" flag; false without a frame.
    bool LogExecutionTimes() const;

    // The project's four managers, made with the document and kept until it goes.
    OZO_OpMangr& OpManager() const { return *opManager_; }
    OZO_OpdMangr& OpdManager() const { return *opdManager_; }
    OZO_ProjLogMng& LogManager() const { return *logManager_; }
    OZO_MemMng& MemManager() const { return *memManager_; }
    // The project's settings: its comment and calibration. They change through the document's
    // commands (comments, spatial calibration, loading).
    const OZO_ProjSet& Settings() const { return settings_; }
    // The project comment, as the comments dialog sets it: the settings' lines follow.
    void SetComment(const QString& comment);

signals:
    // The title or the modified state changed: the frames show it.
    void TitleChanged();

private:
    std::unique_ptr<OZO_OpMangr> opManager_;
    std::unique_ptr<OZO_OpdMangr> opdManager_;
    std::unique_ptr<OZO_ProjLogMng> logManager_;
    std::unique_ptr<OZO_MemMng> memManager_;
    QString projectPath_;
    OZO_ProjSet settings_;
    ExecTimeLog timeLog_;
    bool modified_ = false;
    // An opened project's replay rebuilds what the file holds: the flag stays unless told otherwise.
    void ChangeModified(bool value, bool despiteReplay);
    QString pathName_;
    QString title_;
    std::vector<COzoView*> views_;
    // What the document asks of each view, in the order of views_.
    std::vector<OZO_RunView*> asked_;
    OZO_RunFrame* frame_ = nullptr;
    // The first view as the asked view, and as the owner of questions and dialogs; null without one.
    OZO_RunView* FirstAsked() const { return asked_.empty() ? nullptr : asked_.front(); }
    QWidget* DialogOwner() const;
    // Members added by the document's own files go below.
public:
    // Before a replayed step runs (run loop): the run's confirmation of replayed saves.
    bool ConfirmReplayedStep() override { return batchRun_->ConfirmReplayedStep(); }
    // Writes the project to the path (Serialize, storing); false, after the message, when nothing was
    // written.
    bool SaveDocument(const QString& path);
    // A project file exists for this document: it was opened or saved once.
    bool HasProjectFile() const { return hasFile_; }

private:
    // The save command; false when cancelled or failed.
    bool DoFileSave();
    // Gathers the settings, operation and operand lines into the log manager for saving.
    void GatherProjectLines(OZO_ProjLogMng& logs);
    void SetPathName(const QString& path);
    bool hasFile_ = false;
    // The project comment, measured once for each text.
    OZO_ProjectComment commentText_;
public:
    // An operation runs or waits to be finished, or a run (replay, redo, batch) goes on between steps:
    // the logs are the run's, so nothing may save or take a window away.
    bool IsRunGoing() const { return batchRun_->Going(); }
    // A further window of the project may close: false, after the refusal, while a run goes on.
    bool CanCloseView();

    // Batch runs, carried out by the project's run.
public:
    // The next pass of a whole Run, from the run loop.
    void NextBatchPass() override { batchRun_->NextPass(); }
    // A pass that failed (its box after the cause; run mode Failed) or was stopped (Ready) ends its
    // batch, rewound.
    void StopBatchRun(int code) override { batchRun_->StopPass(code); }
    void OnStepFailed(int code) override { batchRun_->StepFailed(code); }

private:
    // What the run asks of the document.
    OZO_Answer AskAboutRun(const OZO_Question& question) override;
    void PassBegins() override;
    bool ViewsRunGoing() const override;
    std::unique_ptr<OZO_BatchRun> batchRun_;
};
