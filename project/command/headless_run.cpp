#include "project/command/headless_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "engine/core/raise_status.h"
#include "engine/core/status_messages.h"
#include "io/atomic_file.h"
#include "io/image_path.h"
#include "io/pending_names.h"
#include "io/pending_saves.h"
#include "io/swap_files.h"
#include "io/tiff_messages.h"
#include "operands/image_operand.h"
#include "operands/memory_manager.h"
#include "operands/output_folder.h"
#include "operands/operand_store.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/catalogue/project_vocabulary.h"
#include "operations/operation_families.h"
#include "platform/events/question_hook.h"
#include "platform/parallel.h"
#include "platform/temp_folder.h"
#include "platform/numbers.h"
#include "platform/report.h"
#include "project/command/headless_project.h"
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "project/run/run_files.h"
#include "project/run/run_plan.h"
#include "project/run/values_table.h"

namespace {

volatile sig_atomic_t caughtSignal = 0;
// The handler's byte wakes the pass's event loop, which sleeps until something happens.
int stopPipe[2] = {-1, -1};

// The signals that end a run: a closed terminal (SIGHUP) and a closed reader of the output
// (SIGPIPE, e.g. `| head`) end it as Ctrl+C does.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

const char* SignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGPIPE: return "SIGPIPE";
        default: return "a signal";
    }
}

// The first signal stops the step under way, as Esc does; a second one ends the process at once.
// A broken pipe comes back at every later write to it, so it is ignored from then on.
void OnStopSignal(int signal) {
    const int savedErrno = errno;
    if (!caughtSignal) caughtSignal = signal;
    if (stopPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(stopPipe[1], &byte, 1);
    }
    errno = savedErrno;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (const int s : kStopSignals) {
        action.sa_handler = s == SIGPIPE ? SIG_IGN : SIG_DFL;
        sigaction(s, &action, nullptr);
    }
}

void CatchStopSignals() {
    if (stopPipe[0] < 0 && pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe[0] = stopPipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : kStopSignals) sigaction(s, &action, nullptr);
}

// Tests stop a run at a chosen point: OZO_TEST_SIGNAL_AT=<point>:<signal number>, the points
// "project" (the project being read), "list" (a list being read) and "pass<K>" (pass K's steps
// under way).
void SignalAtTestPoint(const std::string& point) {
    static const char* wanted = std::getenv("OZO_TEST_SIGNAL_AT");
    if (!wanted) return;
    const std::string text = wanted;
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || text.compare(0, colon, point) != 0) return;
    raise(std::atoi(text.c_str() + colon + 1));
}

// Sets an environment variable until the object goes, then puts back what it was.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

void Say(const std::string& text) { std::fprintf(stderr, "OZO: %s\n", text.c_str()); }

constexpr int kSetValueCode = operation_code::OZO_vsetOp;

std::string OperationName(int code) {
    const OperationRow* row = code > 0 ? FindOperationRow(code) : nullptr;
    if (!row) return "operation " + std::to_string(code);
    return row->descriptor.name;
}

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, s < 10 ? "%.2f s" : "%.0f s", s);
    return text;
}

// One run: the project read without a window, its passes replayed one after the other.
class OZO_Run {
public:
    explicit OZO_Run(const OZO_RunOptions& options) : options_(options) {}
    int Run();

private:
    enum class PassEnd { Made, Failed, Refused, Interrupted };

    OZO_Answer Answer(const OZO_Question& question);
    // A step failed: the report that follows is the pass's failure.
    void OnStepFailed(const OZO_StepFailure& failure);
    bool SetUpLists();
    bool PlanOutputs();
    bool UseOutputFolder();
    bool CheckValuesPath();
    bool OpenValuesTable();
    PassEnd MakePass(int64_t pass);
    // The values the pass computed, by column, with the columns in operand order.
    std::map<std::string, std::string> PassValues(std::vector<std::string>& columns) const;
    void TablePass(int64_t pass, PassEnd end);
    // Saves whose flush or rename failed after their pass went on: each fails its pass. True when
    // there was any.
    bool FailPassesOfSaves(const std::vector<OZOio::SaveFailure>& failures);
    std::string PassFiles() const;

    const OZO_RunOptions& options_;
    std::unique_ptr<OZO_HeadlessProject> project_;
    OZO_RunPlan plan_;
    uint64_t total_ = 1;
    bool hasLists_ = false;

    // What the pass under way met.
    int64_t pass_ = -1;
    std::vector<std::string> errors_;
    bool refused_ = false;
    // A step failed and its report is still to come.
    bool failureReported_ = false;
    bool toldOverwrite_ = false;
    bool firstPass_ = true;

    OZO_ValuesTable table_;
    bool tabling_ = false;
    // Failed passes met before any pass gave the table its columns.
    struct Waiting {
        int64_t pass;
        std::vector<std::string> inputs;
        std::string status;
    };
    std::vector<Waiting> waiting_;
    // Wakes a pass's loop when a signal is caught; its byte is read at once.
    std::unique_ptr<QSocketNotifier> signalNotifier_;
};

OZO_Answer OZO_Run::Answer(const OZO_Question& q) {
    OZO_Answer answer;
    if (q.kind != OZO_Question::MessageBox) return answer;  // dialogs: Cancel
    const int buttons = q.flags & 0xF;
    const std::string where = pass_ >= 0 ? "pass " + std::to_string(pass_) + " (" + PassFiles() + "): " : "";
    // Reports may begin with a space of their own.
    const size_t start = std::min(q.text.find_first_not_of(' '), q.text.size());
    std::string text = q.text.substr(start);
    // The report of a failed step, which the run announced; any other box is no failure.
    const bool failure = failureReported_;
    failureReported_ = false;
    // "Cannot open image file" says not why: the system's reason for the input that failed.
    if (failure && project_)
        for (const auto& [id, path] : project_->Logs().ChosenBatchItems())
            if (const std::string problem = InputProblem(path); !problem.empty()) {
                text += " (" + path + ": " + problem + ")";
                break;
            }
    if (buttons == OZO_Question::kYesNo || buttons == OZO_Question::kYesNoCancel) {
        // An error that offers a revert is still an error: the replay keeps its parameters.
        if (failure) {
            if (!caughtSignal) errors_.push_back(text);
            Say(where + text + " No");
            answer.button = OZO_Answer::kIdNo;
            return answer;
        }
        const bool yes = options_.overwrite || options_.skipDone;
        if (yes) {
            if (!toldOverwrite_)
                Say(std::string(options_.overwrite ? "--overwrite" : "--skip-done") + ": answered Yes to \"" + text +
                    "\"");
            toldOverwrite_ = true;
            answer.button = OZO_Answer::kIdYes;
        } else {
            Say(where + "answered No to \"" + text + "\" (--overwrite answers Yes)");
            refused_ = true;
            answer.button = OZO_Answer::kIdNo;
        }
        return answer;
    }
    answer.button = OZO_Answer::kIdOk;
    if (failure) {
        // The interruption's own report: the run says so at its end.
        if (caughtSignal) return answer;
        errors_.push_back(text);
    }
    Say(where + text);
    return answer;
}

void OZO_Run::OnStepFailed(const OZO_StepFailure&) { failureReported_ = true; }

std::string OZO_Run::PassFiles() const { return project_ ? project_->Run().PassInputs() : "no file list"; }

bool OZO_Run::SetUpLists() {
    OZO_ProjLogMng& logs = project_->Logs();
    // A file the document takes but whose log has no step would "run" doing nothing.
    if (!HasElementBlock(logs.OperationLog().Lines(), KeyOp, 0)) {
        Say("cannot open the project " + options_.project + ": it holds no step");
        return false;
    }
    plan_.Read(logs);
    std::string error;
    if (!plan_.TakeLists(logs, options_.lists, [] { SignalAtTestPoint("list"); }, error)) {
        Say(error);
        return false;
    }
    hasLists_ = !logs.FileLists().empty();
    total_ = logs.CountBatchItems();
    return true;
}

bool OZO_Run::PlanOutputs() {
    std::string error, note;
    const bool planned = plan_.CheckBatch(project_->Logs(), [] { return caughtSignal != 0; }, error, note);
    if (!error.empty()) Say(error);
    if (!note.empty()) Say(note);
    return planned;
}

bool OZO_Run::UseOutputFolder() {
    if (options_.outputFolder.empty()) return true;
    struct stat st {};
    const std::string folder = AbsolutePath(options_.outputFolder);
    if (stat(folder.c_str(), &st) != 0) {
        Say("the output folder " + options_.outputFolder + " cannot be used: " + std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        Say("the output folder " + options_.outputFolder + " is " + FileKindWords(st.st_mode) + ", not a folder");
        return false;
    }
    OZOoperands::SetOutputFolder(folder);
    plan_.SetOutputFolder(folder);
    return true;
}

bool OZO_Run::CheckValuesPath() {
    if (options_.valuesPath.empty()) return true;
    std::vector<std::pair<std::string, std::string>> named{{options_.project, "the project"}};
    for (const auto& [id, list] : options_.lists) named.emplace_back(list, "the list");
    std::string error;
    if (plan_.CheckValuesTable(project_->Logs(), options_.valuesPath, named, error)) return true;
    Say(error);
    return false;
}

bool OZO_Run::OpenValuesTable() {
    if (options_.valuesPath.empty()) return true;
    std::string error;
    if (!table_.Open(options_.valuesPath, options_.skipDone, error)) {
        Say(error);
        return false;
    }
    tabling_ = true;
    return true;
}

std::map<std::string, std::string> OZO_Run::PassValues(std::vector<std::string>& columns) const {
    std::map<std::string, std::string> row;
    const OZO_OperLog& log = project_->Logs().OperationLog();
    std::vector<const OZO_Operand*> operands;
    for (const auto& operand : project_->Operands().Store().Operands())
        if (operand && operand->Kind() == OPERAND_VALUE) operands.push_back(operand.get());
    std::sort(operands.begin(), operands.end(), [](const OZO_Operand* a, const OZO_Operand* b) { return a->Id() < b->Id(); });
    for (const OZO_Operand* operand : operands) {
        const int line = log.FindProducer(operand->Id());
        const int code = line >= 0 ? log.GetOpCode(line) : 0;
        // Values typed into the project are no results of the pass.
        if (code == kSetValueCode || code == 0) continue;
        const std::string column = std::to_string(operand->Id()) + " " + OperationName(code);
        row[column] = static_cast<const OZO_ValDoc*>(operand)->Value().ToText(17);
        columns.push_back(column);
    }
    return row;
}

void OZO_Run::TablePass(int64_t pass, PassEnd end) {
    if (!tabling_) return;
    std::vector<std::string> inputs;
    std::vector<int> ids;
    for (const auto& [id, path] : project_->Logs().ChosenBatchItems()) {
        ids.push_back(id);
        inputs.push_back(path);
    }
    std::vector<std::string> columns;
    const std::map<std::string, std::string> values = PassValues(columns);
    if (end == PassEnd::Failed) {
        std::string status = errors_.empty() ? "failed" : errors_.front();
        std::replace(status.begin(), status.end(), '\n', ' ');
        // A failed pass may lack values of later steps: the columns come from a pass that was made.
        if (!table_.HasHeader()) {
            waiting_.push_back({pass, inputs, status});
            return;
        }
        table_.SetRow(pass, inputs, {}, status);
        return;
    }
    if (!table_.HasHeader()) table_.SetHeader(ids, columns);
    table_.SetRow(pass, inputs, values, "ok");
    for (const Waiting& w : waiting_) table_.SetRow(w.pass, w.inputs, {}, w.status);
    waiting_.clear();
}

bool OZO_Run::FailPassesOfSaves(const std::vector<OZOio::SaveFailure>& failures) {
    for (const OZOio::SaveFailure& f : failures) {
        const std::string text = OZOengine::OZO_EReport::GetMessageText(f.status) + " " + f.path + ": " + f.reason;
        Say("pass " + std::to_string(f.pass) + ": " + text);
        if (tabling_) table_.MarkFailed(f.pass, text);
    }
    return !failures.empty();
}

OZO_Run::PassEnd OZO_Run::MakePass(int64_t pass) {
    OZO_OpMangr& manager = project_->Manager();
    pass_ = pass;
    errors_.clear();
    refused_ = false;
    // The first pass replays the whole log; later ones, as the toolbar's Run, re-run from the first
    // input whose file changed. A first step that failed was taken back and reported.
    const int started = project_->Run().StartPassNumber(pass, firstPass_);
    firstPass_ = false;
    if (started < 0) return PassEnd::Failed;
    if (started > 0 && errors_.empty()) errors_.push_back(OZOengine::OZO_EReport::GetMessageText(started));
    SignalAtTestPoint("pass" + std::to_string(pass));
    // Before each step, and before the run sleeps waiting for a message, it looks for a signal.
    bool interrupted = false;
    project_->RunSteps([&] {
        if (caughtSignal && !interrupted) {
            // As Esc in the run loop: the step under way is aborted, and the next run step takes the
            // replay back to it and ends the run.
            interrupted = true;
            manager.InterruptRun();
            manager.PostRunStep();
        }
    });
    if (caughtSignal) return PassEnd::Interrupted;
    if (!errors_.empty()) return PassEnd::Failed;
    if (refused_) return PassEnd::Refused;
    if (!project_->Run().AtProjectEnd()) {
        errors_.push_back("the replay stopped before the project's end");
        Say("pass " + std::to_string(pass) + ": the replay stopped before the project's end");
        return PassEnd::Failed;
    }
    return PassEnd::Made;
}

int OZO_Run::Run() {
    SetQuestionHook([this](const OZO_Question& q) { return Answer(q); });
    OZOio::InstallSwapFiles();
    OZOengine::OZO_EReport::PopulateMessages();
    project_ = std::make_unique<OZO_HeadlessProject>([this](const OZO_Question& q) { return Answer(q); },
                                                     [this](const OZO_StepFailure& f) { OnStepFailed(f); });
    int status = kRunSucceeded;
    SignalAtTestPoint("project");
    std::string unreadable;
    if (!project_->Open(options_.project, unreadable)) {
        Say(unreadable);
        Say("cannot open the project " + options_.project);
        status = kRunBadInput;
    } else if (!UseOutputFolder() || !SetUpLists() || !PlanOutputs() || !CheckValuesPath() || !OpenValuesTable()) {
        status = kRunBadInput;
    }
    std::vector<int64_t> passes;
    if (status == kRunSucceeded) {
        if (!hasLists_ && options_.sharded) {
            Say("the project has no file lists: one pass, made by shard 0");
            if (options_.shard == 0) passes.push_back(0);
        } else {
            passes = ShardPasses(total_, options_.shard, options_.shards);
        }
        // --overwrite is the answer Yes before the run: no pass looks whether its files exist.
        project_->Run().BeginRunOfPasses(options_.overwrite);
    }
    if (stopPipe[0] >= 0 && !passes.empty()) {
        // A signal caught before it was made has left its byte in the pipe: the first pass's loop
        // sees it at its first turn.
        signalNotifier_ = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier_.get(), &QSocketNotifier::activated, [] {
            char bytes[16];
            while (read(stopPipe[0], bytes, sizeof bytes) > 0) {
            }
        });
    }
    const auto started = std::chrono::steady_clock::now();
    size_t made = 0;
    // A pass's files reach the disk while the next pass computes; the run ends once all are in place.
    std::optional<OZOio::PendingSaves> saves;
    if (!passes.empty()) saves.emplace();
    const auto failSaves = [&](const std::vector<OZOio::SaveFailure>& failures) {
        if (FailPassesOfSaves(failures) && status != kRunRefused) status = kRunStepFailed;
        return !failures.empty();
    };
    for (size_t i = 0; i < passes.size() && status != kRunRefused; ++i) {
        if (caughtSignal) break;
        const int64_t pass = passes[i];
        const std::vector<std::string> files = plan_.FilesOfPassNumber(project_->Logs(), uint64_t(pass));
        // Done: its files are there and, with a table, its row says it was made. A pass that saves
        // no file is known done only by its row.
        if (options_.skipDone && (tabling_ ? table_.IsDone(pass) : !files.empty()) &&
            std::all_of(files.begin(), files.end(), [](const std::string& f) { return std::filesystem::exists(f); })) {
            if (!options_.quiet) Say("pass " + std::to_string(pass) + ": done already");
            continue;
        }
        const auto begun = std::chrono::steady_clock::now();
        saves->SetPass(pass);
        const PassEnd end = MakePass(pass);
        if (end == PassEnd::Interrupted) break;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        ++made;
        if (!options_.quiet) {
            const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const double left = spent / double(made) * double(passes.size() - i - 1);
            std::string text = "pass " + std::to_string(pass) + ", " + std::to_string(i + 1) + " of " +
                               std::to_string(passes.size());
            if (options_.sharded) text += " in shard " + std::to_string(options_.shard) + "/" + std::to_string(options_.shards);
            text += ": " + PassFiles() + ", " + Seconds(seconds);
            if (end == PassEnd::Refused) text += ", stopped: answered No";
            else text += ", " + Seconds(left) + " left";
            if (end == PassEnd::Failed) text += ", FAILED";
            Say(text);
        }
        if (end != PassEnd::Refused) TablePass(pass, end);
        if (end == PassEnd::Made) {
            for (const std::string& f : files)
                // Pending first: a save that ends between the two looks is in place by the second.
                if (!OZOio::IsSavePending(f) && !std::filesystem::exists(f)) Say("pass " + std::to_string(pass) + " did not write " + f + ", which the plan named");
        } else if (end == PassEnd::Refused) {
            status = kRunRefused;
        } else {
            status = kRunStepFailed;
            if (options_.stopOnError) {
                Say("--stop-on-error: the run ends at the failed pass " + std::to_string(pass));
                break;
            }
        }
        if (failSaves(saves->TakeFailures()) && options_.stopOnError) {
            Say("--stop-on-error: the run ends at a pass whose file did not land");
            break;
        }
    }
    if (saves) failSaves(saves->WaitAll());
    if (tabling_) {
        std::vector<int> ids;
        for (const auto& [id, list] : project_->Logs().FileLists()) ids.push_back(id);
        // No pass was made: the failed passes' rows, or a shard's header alone, under the inputs.
        if (!table_.HasHeader() && (!waiting_.empty() || passes.empty())) table_.SetHeader(ids, {});
        for (const Waiting& w : waiting_) table_.SetRow(w.pass, w.inputs, {}, w.status);
        std::string error;
        if (!table_.Commit(passes.empty() && status == kRunSucceeded, error)) {
            Say(error);
            if (status == 0) status = kRunBadInput;
        }
    }
    signalNotifier_.reset();
    project_.reset();
    SetQuestionHook(nullptr);
    return status;
}

}  // namespace

bool IsRunCommand(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return IsRunCommandLine(arguments);
}

int RunWithoutWindow(int argc, char** argv, const char* version) {
    OZO_RunOptions options;
    std::string error;
    if (!ParseRunOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        Say(error + " (OZO --help tells the options)");
        return kRunBadInput;
    }
    if (options.help) {
        std::fputs(RunHelpText(), stdout);
        return kRunSucceeded;
    }
    if (options.version) {
        std::printf("OZO %s\n", version);
        return kRunSucceeded;
    }
    if (!options.quiet) OZOio::SetTiffWarningReport([](const char* text) { Say(text); });
    else OZOio::SetTiffWarningReport(nullptr);
    if (!CheckRegularFile(options.project, kMaxRunTextBytes, "the project " + options.project, error)) {
        Say(error);
        return kRunBadInput;
    }
    // OpenMP reads its count once, at its first use.
    if (options.threads > 0) setenv("OMP_NUM_THREADS", std::to_string(options.threads).c_str(), 1);
    std::optional<ozo::ScopedThreadLimit> threads;
    if (options.threads > 0) threads.emplace(options.threads);
    // A folder of this run's own: swap files, the viewer's transfer file and the settings of a run
    // never meet another run's. Folders of runs that were killed go first, as the workbench clears its stale temporaries.
    RemoveStaleRunFolders(ozo::TempBaseFolder());
    std::string pattern = RunFolderPattern(ozo::TempBaseFolder());
    if (!mkdtemp(pattern.data())) {
        Say("cannot make a temporary folder in " + ozo::TempBaseFolder() + ": " + std::strerror(errno));
        return kRunBadInput;
    }
    const std::string folder = pattern;
    // The variables are the run's while it runs: a caller that goes on after it keeps its own.
    const ScopedVariable tmp("TMPDIR", folder), runtime("XDG_RUNTIME_DIR", folder);
    CatchStopSignals();
    int status = kRunSucceeded;
    {
        // Qt would take options of its own from the command line: it sees the program's name only.
        // Qt Core's application, or the one the caller made: the run opens no window system.
        int qtArgc = 1;
        char* qtArgv[] = {argv[0], nullptr};
        // The run's loop waits on its own posted messages and the signal pipe alone: the plain event
        // dispatcher serves them, without GLib's main-context round at every step's message.
        const ScopedVariable plainLoop("QT_NO_GLIB", "1");
        std::optional<QCoreApplication> app;
        if (!QCoreApplication::instance()) app.emplace(qtArgc, qtArgv);
        // Qt has just adopted the user's locale; numbers in files and command lines stay in "C".
        ozo::UseCNumericLocale();
        ozo::SetApplicationTitle("Vantrel");
        // Nothing here draws a thumbnail; a caller that goes on after the run draws its own again.
        const bool drawn = SetThumbnailsDrawn(false);
        OZO_Run run(options);
        status = run.Run();
        SetThumbnailsDrawn(drawn);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (caughtSignal) {
        Say(std::string("interrupted by ") + SignalName(caughtSignal) + "; --skip-done makes the passes left");
        return 128 + caughtSignal;
    }
    return status;
}
