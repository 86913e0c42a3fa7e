#include "workbench/headless_run.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "engine/core/raise_status.h"
#include "engine/core/status_messages.h"
#include "io/atomic_file.h"
#include "io/image_path.h"
#include "io/swap_files.h"
#include "operands/memory_manager.h"
#include "operands/operand_store.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/catalogue/project_vocabulary.h"
#include "operations/operation_families.h"
#include "platform/events/question_hook.h"
#include "platform/temp_folder.h"
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "workbench/main_frame.h"
#include "workbench/ozo_app.h"
#include "workbench/ozo_doc.h"
#include "workbench/project_template.h"
#include "workbench/run_plan.h"

namespace {

volatile sig_atomic_t caughtSignal = 0;
// The handler's byte wakes the pass's event loop, which sleeps until something happens.
int stopPipe[2] = {-1, -1};

// The first signal stops the step under way, as Esc does; a second one ends the process at once.
void OnStopSignal(int signal) {
    const int savedErrno = errno;
    caughtSignal = signal;
    if (stopPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(stopPipe[1], &byte, 1);
    }
    errno = savedErrno;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void CatchStopSignals() {
    if (stopPipe[0] < 0 && pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe[0] = stopPipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void Say(const std::string& text) { std::fprintf(stderr, "OZO: %s\n", text.c_str()); }

constexpr const char* kOperationErrorCaption = OZO_OpMangr::kOperationErrorCaption;
constexpr int kFileListCode = operation_code::OZO_ifListOp;
constexpr int kSetValueCode = operation_code::OZO_vsetOp;
// The most passes whose files are worked out, and checked for clashes, before the first.
constexpr uint64_t kPlannedPasses = 2000000;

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

// One run: the project opened in a window never shown, its passes replayed one after the other.
class OZO_Run {
public:
    explicit OZO_Run(const OZO_RunOptions& options) : options_(options) {}
    int Run(const std::string& privateFolder);

private:
    enum class PassEnd { Made, Failed, Refused, Interrupted };

    OZO_Answer Answer(const OZO_Question& question);
    bool SetUpLists();
    bool PlanOutputs();
    // The files the pass will write.
    std::vector<std::string> FilesOfPass(int64_t pass) const;
    bool OpenValuesTable();
    PassEnd MakePass(int64_t pass);
    void WriteValuesRow(int64_t pass);
    std::string PassFiles() const;

    const OZO_RunOptions& options_;
    std::unique_ptr<CMainFrame> frame_;
    COzoDoc* doc_ = nullptr;
    OZO_RunPlan plan_;
    uint64_t total_ = 1;
    bool hasLists_ = false;
    // Files each pass of the whole batch writes, by pass number.
    std::vector<std::vector<std::string>> outputs_;

    // What the pass under way met.
    int64_t pass_ = -1;
    std::vector<std::string> errors_;
    bool refused_ = false;
    bool toldOverwrite_ = false;
    bool firstPass_ = true;

    // The table is written beside its file and renamed into place at the run's end, so an earlier
    // table is never left half overwritten.
    std::unique_ptr<OZOio::AtomicFile> valuesFile_;
    std::FILE* values_ = nullptr;
    std::vector<std::string> valueColumns_;
    // Passes the table a rerun adds to has rows of.
    std::set<int64_t> tabled_;
    bool headerWritten_ = false;
};

OZO_Answer OZO_Run::Answer(const OZO_Question& q) {
    OZO_Answer answer;
    if (q.kind != OZO_Question::MessageBox) return answer;  // dialogs: Cancel
    const int buttons = q.flags & 0xF;
    const std::string where = pass_ >= 0 ? "pass " + std::to_string(pass_) + " (" + PassFiles() + "): " : "";
    if (buttons == OZO_Question::kYesNo || buttons == OZO_Question::kYesNoCancel) {
        // An error that offers a revert is still an error: the replay keeps its parameters.
        if (q.caption == kOperationErrorCaption) {
            if (!caughtSignal) errors_.push_back(q.text);
            Say(where + q.text + " No");
            answer.button = OZO_Answer::kIdNo;
            return answer;
        }
        const bool yes = options_.overwrite || options_.skipDone;
        if (yes) {
            if (!toldOverwrite_)
                Say(std::string(options_.overwrite ? "--overwrite" : "--skip-done") + ": answered Yes to \"" + q.text +
                    "\"");
            toldOverwrite_ = true;
            answer.button = OZO_Answer::kIdYes;
        } else {
            Say(where + "answered No to \"" + q.text + "\" (--overwrite answers Yes)");
            refused_ = true;
            answer.button = OZO_Answer::kIdNo;
        }
        return answer;
    }
    answer.button = OZO_Answer::kIdOk;
    if (q.caption == kOperationErrorCaption) {
        // The interruption's own report: the run says so at its end.
        if (caughtSignal) return answer;
        errors_.push_back(q.text);
    }
    Say(where + q.text);
    return answer;
}

std::string OZO_Run::PassFiles() const {
    if (!doc_ || doc_->logManager->chosenBatchItems.empty()) return "no file list";
    std::string text;
    for (const auto& [id, path] : doc_->logManager->chosenBatchItems) text += (text.empty() ? "" : ", ") + path;
    return text;
}

bool OZO_Run::SetUpLists() {
    OZO_ProjLogMng& logs = *doc_->logManager;
    // A file the document takes but whose log has no step would "run" doing nothing.
    if (!HasElementBlock(logs.operationLog.lines, KeyOp, 0)) {
        Say("cannot open the project " + options_.project + ": it holds no step");
        return false;
    }
    plan_.Read(logs);
    // The lists the project's file-list blocks carry, as their replay would register them.
    bool listsTaken = true;
    ForEachOpBlock(logs.operationLog.lines, [&](const TextLines& content) {
        if (GetElementText(content, KeyOpCode) != std::to_string(kFileListCode)) return true;
        const std::unique_ptr<OZO_Oper> op(CreateOperation(kFileListCode));
        if (!op || op->ReadRecord(content) != 0) return true;
        std::vector<std::string> files;
        op->GetFileList(files);
        const int id = op->destinationIds.empty() ? 0 : op->destinationIds.front();
        if (options_.lists.count(id)) return true;
        if (files.empty()) {
            Say("the file list of input operand " + std::to_string(id) + " in the project is empty");
            return listsTaken = false;
        }
        if (logs.AddFileList(id, files) != 0) {
            Say("the project has too many file lists or passes");
            return listsTaken = false;
        }
        return true;
    });
    if (!listsTaken) return false;
    for (const auto& [id, listFile] : options_.lists) {
        if (!plan_.IsInput(id)) {
            Say("--files " + std::to_string(id) + "=" + listFile + ": operand " + std::to_string(id) +
                " is not an input image of the project");
            return false;
        }
        std::vector<std::string> files;
        std::string error;
        if (!ReadListFile(listFile, files, error)) {
            Say(error);
            return false;
        }
        if (logs.AddFileList(id, files) != 0) {
            Say("--files " + std::to_string(id) + "=" + listFile + ": too many file lists or passes");
            return false;
        }
    }
    hasLists_ = !logs.fileLists.empty();
    total_ = logs.CountBatchItems();
    return true;
}

std::vector<std::string> OZO_Run::FilesOfPass(int64_t pass) const {
    if (size_t(pass) < outputs_.size()) return outputs_[size_t(pass)];
    if (!hasLists_) return plan_.FilesOfPass({});
    OZO_ProjLogMng choice;
    choice.fileLists = doc_->logManager->fileLists;
    choice.batchCounter = int(pass) - 1;
    if (choice.NextBatchItem() != 0) return {};
    return plan_.FilesOfPass(choice.chosenBatchItems);
}

bool OZO_Run::PlanOutputs() {
    const OZO_ProjLogMng& logs = *doc_->logManager;
    if (total_ > kPlannedPasses) {
        // Names of billions of passes would not fit in memory: each pass's are worked out when it comes.
        Say("more than " + std::to_string(kPlannedPasses) + " passes: their files are not checked for clashes ahead");
        return true;
    }
    std::vector<std::vector<std::string>> outputs;
    outputs.resize(size_t(total_));
    OZO_ProjLogMng choice;
    choice.fileLists = logs.fileLists;
    for (uint64_t p = 0; p < total_; ++p) {
        choice.batchCounter = int(p) - 1;
        if (hasLists_ && choice.NextBatchItem() != 0) break;
        outputs[size_t(p)] = plan_.FilesOfPass(choice.chosenBatchItems);
    }
    outputs_ = std::move(outputs);
    const std::vector<std::string> shared = FindSharedOutputs(outputs_);
    if (!shared.empty()) {
        Say("two passes would write one file, so one would lose the other's; nothing was run:");
        for (const std::string& s : shared) std::fprintf(stderr, "  %s\n", s.c_str());
        return false;
    }
    std::set<std::string> folders;
    for (const auto& files : outputs_)
        for (const std::string& f : files) folders.insert(std::filesystem::path(f).parent_path().string());
    for (const std::string& folder : folders) {
        if (access(folder.c_str(), W_OK | X_OK) != 0) {
            Say("cannot write into the output folder " + folder + "; nothing was run");
            return false;
        }
    }
    return true;
}

bool OZO_Run::OpenValuesTable() {
    if (options_.valuesPath.empty()) return true;
    valuesFile_ = std::make_unique<OZOio::AtomicFile>(options_.valuesPath);
    values_ = valuesFile_->Open() ? valuesFile_->Stream() : nullptr;
    if (!values_) {
        Say("cannot write the values table " + options_.valuesPath + ": " + valuesFile_->ErrorText());
        return false;
    }
    // A rerun of unfinished passes adds its rows to the table the first run began.
    std::ifstream in;
    if (options_.skipDone) in.open(options_.valuesPath, std::ios::binary);
    if (in) {
        // A header without its line end is none: the rows follow a header written anew.
        std::string header;
        if (!std::getline(in, header) || in.eof()) header.clear();
        headerWritten_ = !header.empty();
        if (headerWritten_) std::fprintf(values_, "%s\n", header.c_str());
        // The passes the table has rows of: a pass whose files exist is done only with its row. A row
        // an interrupted writer left without its line end is no row.
        for (std::string row; std::getline(in, row) && !in.eof();) {
            std::fprintf(values_, "%s\n", row.c_str());
            if (!row.empty() && row[0] != ',') tabled_.insert(std::strtoll(row.c_str(), nullptr, 10));
        }
        // The columns are the first run's: the same project gives the same.
        size_t at = 0;
        int field = 0;
        const size_t inputs = doc_->logManager->fileLists.size();
        while (at <= header.size() && headerWritten_) {
            const size_t comma = header.find(',', at);
            const std::string name = header.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            if (field > int(inputs)) valueColumns_.push_back(name);
            ++field;
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
    }
    return true;
}

void OZO_Run::WriteValuesRow(int64_t pass) {
    if (!values_) return;
    std::map<std::string, std::string> row;
    std::vector<std::string> order;
    const OZO_OperLog& log = doc_->logManager->operationLog;
    std::vector<const OZO_Operand*> operands;
    for (const auto& operand : doc_->opdManager->store.operands)
        if (operand && operand->kind == OPERAND_VALUE) operands.push_back(operand.get());
    std::sort(operands.begin(), operands.end(), [](const OZO_Operand* a, const OZO_Operand* b) { return a->id < b->id; });
    for (const OZO_Operand* operand : operands) {
        const int line = log.FindProducer(operand->id);
        const int code = line >= 0 ? log.GetOpCode(line) : 0;
        // Values typed into the project are no results of the pass.
        if (code == kSetValueCode || code == 0) continue;
        const std::string column = std::to_string(operand->id) + " " + OperationName(code);
        row[column] = static_cast<const OZO_ValDoc*>(operand)->value.ToText(17);
        order.push_back(column);
    }
    if (!headerWritten_) {
        valueColumns_ = order;
        std::string header = "pass";
        for (const auto& [id, list] : doc_->logManager->fileLists) header.append(",input ").append(std::to_string(id));
        for (const std::string& c : valueColumns_) header.append(",").append(CsvField(c));
        std::fprintf(values_, "%s\n", header.c_str());
        headerWritten_ = true;
    }
    std::string line = std::to_string(pass);
    for (const auto& [id, path] : doc_->logManager->chosenBatchItems) line.append(",").append(CsvField(path));
    for (const std::string& c : valueColumns_) {
        const auto it = row.find(c);
        line += ',';
        if (it != row.end()) line += CsvField(it->second);
    }
    std::fprintf(values_, "%s\n", line.c_str());
    std::fflush(values_);
}

OZO_Run::PassEnd OZO_Run::MakePass(int64_t pass) {
    OZO_ProjLogMng& logs = *doc_->logManager;
    OZO_OpMangr& manager = *doc_->opManager;
    pass_ = pass;
    errors_.clear();
    refused_ = false;
    // The first pass replays the whole log; later ones, as the toolbar's Run, re-run from the first
    // input whose file changed.
    int line = 0;
    if (hasLists_) {
        logs.batchCounter = int(pass) - 1;
        if (logs.NextBatchItem() != 0) return PassEnd::Failed;
        int changed = 0;
        if (logs.FindBatchStartLine(changed) == 0) line = changed;
        else line = logs.operationLog.FindProducer(logs.chosenBatchItems.begin()->first);
        if (line < 0 || firstPass_) line = 0;
    }
    firstPass_ = false;
    if (doc_->memManager) doc_->memManager->ReleaseAll();
    // A first step that failed was taken back and reported (the hook keeps the report).
    if (const int failed = manager.RerunPass(line))
        if (errors_.empty()) errors_.push_back(OZOengine::OZO_EReport::GetMessageText(failed));
    // The loop sleeps until the worker, the run loop or a signal posts something; before each sleep
    // it looks whether the run has ended.
    QEventLoop loop;
    bool interrupted = false;
    const auto look = [&] {
        if (caughtSignal && !interrupted) {
            // As Esc in the run loop: the step under way is aborted, and the next turn of the loop
            // takes the replay back to it and ends the run.
            interrupted = true;
            manager.InterruptRun();
            manager.PostRunStep();
        }
        if (!doc_->IsRunGoing()) loop.quit();
    };
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, look);
    std::unique_ptr<QSocketNotifier> woken;
    if (stopPipe[0] >= 0) {
        woken = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
        QObject::connect(woken.get(), &QSocketNotifier::activated, &loop, [&] {
            char bytes[16];
            while (read(stopPipe[0], bytes, sizeof bytes) > 0) {
            }
            look();
        });
    }
    // A signal caught before the notifier was made has left its byte in the pipe: the notifier
    // sees it at the loop's first turn.
    loop.exec();
    if (caughtSignal) return PassEnd::Interrupted;
    if (!errors_.empty()) return PassEnd::Failed;
    if (refused_) return PassEnd::Refused;
    if (!doc_->IsAtProjectEnd()) {
        errors_.push_back("the replay stopped before the project's end");
        Say("pass " + std::to_string(pass) + ": the replay stopped before the project's end");
        return PassEnd::Failed;
    }
    return PassEnd::Made;
}

int OZO_Run::Run(const std::string& privateFolder) {
    SetQuestionHook([this](const OZO_Question& q) { return Answer(q); });
    OZOio::InstallSwapFiles();
    OZOengine::OZO_EReport::PopulateMessages();
    frame_ = std::make_unique<CMainFrame>(QString::fromStdString(privateFolder + "/OZO.conf"));
    int status = kRunSucceeded;
    doc_ = OpenDocumentForRun(*frame_, QString::fromUtf8(options_.project.c_str()));
    if (!doc_) {
        Say("cannot open the project " + options_.project);
        status = kRunBadInput;
    } else if (!SetUpLists() || !PlanOutputs() || !OpenValuesTable()) {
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
    }
    const auto started = std::chrono::steady_clock::now();
    size_t made = 0;
    for (size_t i = 0; i < passes.size() && status != kRunRefused; ++i) {
        if (caughtSignal) break;
        const int64_t pass = passes[i];
        const std::vector<std::string> files = FilesOfPass(pass);
        if (options_.skipDone && !files.empty() && (!values_ || tabled_.count(pass)) &&
            std::all_of(files.begin(), files.end(), [](const std::string& f) { return std::filesystem::exists(f); })) {
            if (!options_.quiet) Say("pass " + std::to_string(pass) + ": done already");
            continue;
        }
        const auto begun = std::chrono::steady_clock::now();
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
            text += ": " + PassFiles() + ", " + Seconds(seconds) + ", " + Seconds(left) + " left";
            if (end == PassEnd::Failed) text += ", FAILED";
            Say(text);
        }
        if (end == PassEnd::Made) {
            WriteValuesRow(pass);
            for (const std::string& f : files)
                if (!std::filesystem::exists(f)) Say("pass " + std::to_string(pass) + " did not write " + f + ", which the plan named");
        } else if (end == PassEnd::Refused) {
            status = kRunRefused;
        } else {
            status = kRunStepFailed;
            if (options_.stopOnError) {
                Say("--stop-on-error: the run ends at the failed pass " + std::to_string(pass));
                break;
            }
        }
    }
    if (valuesFile_ && values_ && !valuesFile_->Commit()) {
        Say("cannot write the values table " + options_.valuesPath + ": " + valuesFile_->ErrorText());
        if (status == 0) status = kRunBadInput;
    }
    SetQuestionHook(nullptr);
    frame_.reset();
    return status;
}

}  // namespace

bool IsRunCommand(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return IsRunCommandLine(arguments);
}

int RunWithoutWindow(int argc, char** argv) {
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
    // A folder of this run's own: swap files, the viewer's transfer file and the settings of a run
    // never meet another run's.
    std::string pattern = ozo::TempBaseFolder() + "/ozo-run-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        Say("cannot make a temporary folder in " + ozo::TempBaseFolder() + ": " + std::strerror(errno));
        return kRunBadInput;
    }
    const std::string folder = pattern;
    setenv("TMPDIR", folder.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    CatchStopSignals();
    int status = kRunSucceeded;
    {
        // Qt would take options of its own from the command line: it sees the program's name only.
        int qtArgc = 1;
        char* qtArgv[] = {argv[0], nullptr};
        COzoApp app(qtArgc, qtArgv);
        OZO_Run run(options);
        status = run.Run(folder);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (caughtSignal) {
        Say(std::string("interrupted by ") + (caughtSignal == SIGINT ? "SIGINT" : "SIGTERM") +
            "; --skip-done makes the passes left");
        return 128 + caughtSignal;
    }
    return status;
}
