/*
 * Parses the command line of a run without a window and works out beforehand which files the
 * passes of a project read and write. Read walks the operation log once and keeps inputs and saves
 * as patterns; ChosenOfPass turns a pass number into one file per list, and FilesOfPass and
 * InputsOfPass fill the patterns with them. Read has to come before the checks, and TakeLists
 * before CheckBatch and CheckValuesTable, since these count passes from the lists in the log
 * manager. FindClashes compares file identities, not spelled paths, over the passes.
 */
#include "project/run/run_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <fstream>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>

#include "io/image_path.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/catalogue/project_vocabulary.h"
#include "operations/binary_operations.h"
#include "operations/operation_families.h"
#include "operations/record_numbers.h"
#include "operations/ternary_operations.h"
#include "operations/unit_operations.h"
#include "operands/operand.h"
#include "operands/output_folder.h"
#include "project/project_log_manager.h"
#include "project/run/run_files.h"
#include "project/run/save_target.h"

namespace {

// Read sorts log blocks by these codes: the first two bring in an input, the three saves write a
// file, and a block with another code is taken as a step that makes an operand. A new kind of save
// has to be added here and in Read's test, or its files stay out of the clash check.
constexpr int kOpenCode = operation_code::OZO_ifopenOp;
constexpr int kFileListCode = operation_code::OZO_ifListOp;
constexpr int kSaveImageCode = operation_code::OZO_ifsaveOp;
constexpr int kSaveValueCode = operation_code::OZO_vfsaveOp;
constexpr int kSaveHistogramCode = operation_code::OZO_iSaveHistoTxtOp;

// Takes plain decimal digits, so a sign, a blank or an empty text is refused. The limit of nine
// digits keeps std::stoi from throwing: the largest text accepted, 999999999, still fits a 32-bit
// int. value is left untouched on failure.
bool ParseInt(const std::string& text, int& value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    value = std::stoi(text);
    return true;
}

}  // namespace

bool IsRunCommandLine(const std::vector<std::string>& arguments) {
    // Every long option is the command's, so that one given without --run is told so, not taken by
    // the window program; Qt's own single-dash options stay the window program's.
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& a) { return a.rfind("--", 0) == 0 || a == "-h"; });
}

// The text shares no table with ParseRunOptions, so an option, a limit or a default changed there
// has to be changed here by hand.
const char* RunHelpText() {
    return "Usage: OZO [project.ozj]\n"
           "       OZO --run project.ozj [options]\n"
           "\n"
           "Without --run the workbench opens its window (and replays the project, if one is named).\n"
           "\n"
           "--run replays the project without a window and makes every pass of its file lists, in the\n"
           "order of the toolbar's Run (the list of the highest operand number changes fastest), then\n"
           "ends. No display is needed; each run has a temporary folder of its own, so many runs can\n"
           "share a machine.\n"
           "\n"
           "Options:\n"
           "  --files N=LIST    input operand N takes its files from LIST, a text file of paths, one a\n"
           "                    line (replacing the project's own list); repeat for up to four inputs\n"
           "  --shard K/N       make passes K, K+N, K+2N, ... (K from 0); N shards together write the\n"
           "                    files of one run. Under a Slurm array:\n"
           "                    --shard $SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT\n"
           "  --output DIR      save every file into the folder DIR, under the name it would have beside\n"
           "                    its input (without it, beside the input)\n"
           "  --values FILE     write a table of values (CSV): one row per pass, with the pass number,\n"
           "                    each input's file, every value the pass computed (a column per value\n"
           "                    operand named by its number and operation) and its status (ok, or why it\n"
           "                    failed); one run holds a table at a time\n"
           "  --skip-done       make only the passes not done (their files left by an unfinished pass\n"
           "                    are written over); an existing table is completed, a row per pass\n"
           "  --threads N       the steps use at most N threads (default: one per core); give each of\n"
           "                    several runs on one machine its share\n"
           "  --stop-on-error   stop at the first failed pass (otherwise the run goes on)\n"
           "  --overwrite       answer Yes when the project would save over existing files (otherwise\n"
           "                    No, which stops the run)\n"
           "  --quiet           no progress line per pass\n"
           "  --help, -h        this text\n"
           "  --version         the program's version\n"
           "\n"
           "Exit status: 0 every step of every pass ran; 1 a step failed in some pass; 2 a bad command\n"
           "line, project or list; 3 a question answered No stopped the run; 128 + the signal's number\n"
           "when interrupted (SIGINT, SIGTERM, SIGHUP, SIGPIPE: the pass under way ends, no file is left\n"
           "half written).\n";
}

// Returns false with error set at the first argument it cannot take; options then holds what was
// read before it. Options may come in any order, and those with a value may be written as one
// argument or two.
bool ParseRunOptions(const std::vector<std::string>& arguments, OZO_RunOptions& options, std::string& error) {
    // Gets the value of option name from "--files=1=a.txt" (the text after the first equals sign,
    // here "1=a.txt") or from the argument that follows. In the second form i moves on, so that
    // the main loop does not read the value as an option. The first form can give an empty value,
    // which is why callers test for one.
    auto value = [&](size_t& i, const std::string& name, std::string& out) {
        const std::string& a = arguments[i];
        if (a.size() > name.size() && a.compare(0, name.size() + 1, name + "=") == 0) {
            out = a.substr(name.size() + 1);
            return true;
        }
        if (i + 1 >= arguments.size()) {
            error = name + " needs a value";
            return false;
        }
        out = arguments[++i];
        return true;
    };
    // Looked at before the parsing proper, so that "--quiet" alone is answered with the hint that
    // it belongs to a run, and not with a complaint about a missing project.
    const bool asksRun = std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
        return a == "--run" || a.rfind("--run=", 0) == 0 || a == "--help" || a == "-h" || a == "--version";
    });
    if (!asksRun) {
        const auto option = std::find_if(arguments.begin(), arguments.end(),
                                         [](const std::string& a) { return a.rfind("-", 0) == 0; });
        error = option == arguments.end() ? std::string("--run needs a project file")
                                          : *option + " is an option of a run: OZO --run project.ozj [options]";
        return false;
    }
    bool run = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // Matches the bare name or the name followed by an equals sign, so "--filesX" is not taken
        // for "--files" and ends as an unknown argument.
        auto is = [&](const char* name) {
            const std::string n(name);
            return a == n || a.compare(0, n.size() + 1, n + "=") == 0;
        };
        std::string v;
        // Parsing goes on after a request for help or the version: a wrong argument later in the
        // line is still an error, while the need for a project is waived after the loop.
        if (a == "--help" || a == "-h") {
            options.help = true;
        } else if (a == "--version") {
            options.version = true;
        } else if (is("--run")) {
            if (!value(i, "--run", v)) return false;
            if (run) {
                error = "--run is given twice";
                return false;
            }
            run = true;
            options.project = v;
        } else if (is("--files")) {
            if (!value(i, "--files", v)) return false;
            // The first equals sign divides number from path, so a path may hold others:
            // "2=runs/a=b.txt" gives operand 2 the list "runs/a=b.txt". Whether operand 2 is an
            // input of the project is found out later, in TakeLists.
            const size_t eq = v.find('=');
            int id = 0;
            if (eq == std::string::npos || !ParseInt(v.substr(0, eq), id) || id < 1 || eq + 1 == v.size()) {
                error = "--files wants N=LIST (an input operand's number and a list file), not \"" + v + "\"";
                return false;
            }
            if (options.lists.count(id)) {
                error = "--files gives operand " + std::to_string(id) + " two lists";
                return false;
            }
            options.lists[id] = v.substr(eq + 1);
        } else if (is("--shard")) {
            if (!value(i, "--shard", v)) return false;
            const size_t slash = v.find('/');
            int k = 0, n = 0;
            // K and N are read before they are compared, and N below 1 is refused here, so the
            // next test deals with real counts: "3/4" passes as the last of four shards, "4/4"
            // does not.
            if (slash == std::string::npos || !ParseInt(v.substr(0, slash), k) || !ParseInt(v.substr(slash + 1), n) ||
                n < 1) {
                error = "--shard wants K/N (shard K of N, K from 0), not \"" + v + "\"";
                return false;
            }
            if (k >= n) {
                error = "--shard " + v + ": K must be below N (shards are numbered from 0)";
                return false;
            }
            if (options.sharded) {
                error = "--shard is given twice";
                return false;
            }
            options.sharded = true;
            options.shard = k;
            options.shards = n;
        } else if (is("--values")) {
            if (!value(i, "--values", v)) return false;
            if (v.empty()) {
                error = "--values needs a file name";
                return false;
            }
            if (!options.valuesPath.empty()) {
                error = "--values is given twice";
                return false;
            }
            options.valuesPath = v;
        } else if (is("--threads")) {
            if (!value(i, "--threads", v)) return false;
            int n = 0;
            if (!ParseInt(v, n) || n < 1 || n > 4096) {
                error = "--threads wants a count from 1 to 4096, not \"" + v + "\"";
                return false;
            }
            // Zero stands for an option not given. The range test above admits no zero, so a
            // nonzero count here means a second --threads.
            if (options.threads) {
                error = "--threads is given twice";
                return false;
            }
            options.threads = n;
        } else if (is("--output")) {
            if (!value(i, "--output", v)) return false;
            if (v.empty()) {
                error = "--output needs a folder";
                return false;
            }
            if (!options.outputFolder.empty()) {
                error = "--output is given twice";
                return false;
            }
            options.outputFolder = v;
        } else if (a == "--quiet") {
            options.quiet = true;
        } else if (a == "--skip-done") {
            options.skipDone = true;
        } else if (a == "--stop-on-error") {
            options.stopOnError = true;
        } else if (a == "--overwrite") {
            options.overwrite = true;
        } else {
            error = "unknown argument \"" + a + "\"";
            return false;
        }
    }
    // Help and version need no project, so they leave before the checks on --run.
    if (options.help || options.version) return true;
    if (!run) {
        error = "--run needs a project file";
        return false;
    }
    // Reached by "--run=", which counts as given but carries an empty path.
    if (options.project.empty()) {
        error = "--run needs a project file";
        return false;
    }
    if (options.lists.size() > size_t(OZO_ProjLogMng::kMaxFileLists)) {
        error = "at most " + std::to_string(OZO_ProjLogMng::kMaxFileLists) + " inputs may have a list";
        return false;
    }
    return true;
}

// Fills files with one absolute path per line that is not blank. On failure files may already hold
// the paths before the bad line, so a caller must not use it then.
bool ReadListFile(const std::string& path, std::vector<std::string>& files, std::string& error) {
    files.clear();
    // Read a piece at a time: the list is held once, as its paths.
    std::string line;
    size_t number = 0;
    bool bad = false;
    // Closes the line gathered so far. The carriage return of a Windows line end is dropped;
    // blanks around a path stay, as they may belong to the name. Blank lines add no path but are
    // counted, so that the number in the message agrees with a text editor's.
    const auto endLine = [&] {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A path holds no NUL: the system would read the name only up to it.
        if (line.find('\0') != std::string::npos) {
            error = "the list " + path + " has a NUL byte in line " + std::to_string(number);
            bad = true;
        } else if (line.find_first_not_of(" \t") != std::string::npos) {
            files.push_back(AbsolutePath(line));
        }
        line.clear();
    };
    // A piece may end in the middle of a path, so the unfinished tail stays in line for the next
    // call: the pieces "a.tif\nb." and "tif\n" give a.tif and b.tif. After a bad line the
    // remaining pieces are passed over.
    const auto take = [&](std::string_view piece) {
        size_t at = 0;
        while (!bad && at < piece.size()) {
            const size_t end = piece.find('\n', at);
            if (end == std::string_view::npos) {
                line.append(piece.substr(at));
                return;
            }
            line.append(piece.substr(at, end - at));
            endLine();
            at = end + 1;
        }
    };
    if (!ReadRegularFileInPieces(path, kMaxRunTextBytes, "the list " + path, take, error)) return false;
    // The last line may lack its newline and is closed here. It can be bad too, so bad is tested
    // after this and not before.
    if (!bad && !line.empty()) endLine();
    if (bad) return false;
    if (files.empty()) {
        error = "the list " + path + " holds no file";
        return false;
    }
    return true;
}

// Pass numbers of one shard, counted from 0: of 10 passes, shard 1 of 4 makes 1, 5 and 9. The
// shards 0 to N-1 share no pass and together cover them all. A shard outside that range gets no
// passes, as does one whose number is not below total.
std::vector<int64_t> ShardPasses(uint64_t total, int shard, int shards) {
    std::vector<int64_t> passes;
    if (shards < 1 || shard < 0 || shard >= shards) return passes;
    for (uint64_t p = uint64_t(shard); p < total; p += uint64_t(shards)) passes.push_back(int64_t(p));
    return passes;
}

namespace {

// While the log is read, the names operands would have stand for the inputs' names by markers, which
// no path holds; a pass puts the names of its files in their place.
std::string InputMarker(int id) { return "\x01" + std::to_string(id) + "\x02"; }
// The literal is in two parts because a hex escape takes as many hex digits as follow: written
// together, \x01b would be the single character 0x1b. The letter between the marks is no number,
// so MarkedInput does not take this marker for an input's.
const std::string kBaseMarker = "\x01" "b\x02";

// The input whose marker begins text (its length in length), or 0.
int MarkedInput(const std::string& text, size_t& length) {
    // For marker 2 followed by "_m" the result is 2 and length becomes 3, the two marks and one
    // digit. When the result is 0, length keeps the value it had, and Read relies on that.
    if (text.empty() || text[0] != '\x01') return 0;
    const size_t end = text.find('\x02');
    int id = 0;
    if (end == std::string::npos || !ParseInt(text.substr(1, end - 1), id)) return 0;
    length = end + 1;
    return id;
}

using Placeholders = std::map<int, std::unique_ptr<OZO_Operand>>;

// Names the step's destination as the step names it when it runs, from its sources' names; false
// when the step names it in a way not followed here.
bool NameLikeTheStep(int code, OZO_Oper& op, const Placeholders& named, OZO_Operand& destination) {
    // One unknown source is enough to give up, since the destination's name may be built from any
    // of them.
    std::vector<OZO_Operand*> sources;
    for (const int id : op.sourceIds) {
        const auto it = named.find(id);
        if (it == named.end()) return false;
        sources.push_back(it->second.get());
    }
    // This step needs no source for its destination, so it is dealt with before the test that
    // turns away steps without sources.
    if (code == operation_code::OZO_vsetOp) {
        destination.SetInputFlag(1);
        return true;
    }
    if (sources.empty()) return false;
    if (dynamic_cast<OZO_icopyOp*>(&op)) return destination.CopyFrom(*sources.front()) == 0;
    bool known = true;
    // The step's own naming code is run on the placeholders, so the plan needs no second copy of
    // the naming rules. The pointers are borrowed from the map and from the caller, and are
    // cleared below, after an exception as well, so that the step does not keep them.
    op.sources = sources;
    op.destinations = {&destination};
    try {
        if (auto* unit = dynamic_cast<OZO_unitOp*>(&op)) unit->NameDestination();
        else if (auto* binary = dynamic_cast<OZO_binOp*>(&op)) binary->NameDestination();
        else if (auto* ternary = dynamic_cast<OZO_itriOp*>(&op)) ternary->NameDestination();
        else if (auto* condition = dynamic_cast<OZO_condOp*>(&op)) {
            // Which source a condition takes is known only when it runs: its name is source 3's
            // either way, its source name the chosen one's.
            condition->conditionOutcome = 1;
            condition->NameDestination();
        } else {
            known = false;
        }
    } catch (...) {
        known = false;
    }
    op.sources.clear();
    op.destinations.clear();
    return known;
}

}  // namespace

// Rebuilds the plan from the log, replacing what an earlier call left. Blocks are taken in log
// order because a step's name depends on the names its sources have at that point. The callback
// returns true to go on to the next block, even for a record it cannot use.
void OZO_RunPlan::Read(const OZO_ProjLogMng& logs) {
    inputs_.clear();
    inputPaths_.clear();
    inputOrder_.clear();
    saves_.clear();
    Placeholders named;
    ForEachOpBlock(logs.OperationLog().Lines(), [&](const TextLines& content) {
        const int code = OperationCodeOf(content);
        const std::unique_ptr<OZO_Oper> op(CreateOperation(code));
        if (!op || op->ReadRecord(content) != 0) return true;
        // An input enters under a marker in place of its recorded name, so names derived from it
        // show which part changes from pass to pass. If an operand is opened twice, the maps keep
        // the later path, and inputOrder_ holds the id twice, which does not disturb the search in
        // BaseName.
        if (code == kOpenCode || code == kFileListCode) {
            if (!op->destinationIds.empty() && !op->destinationNames.empty()) {
                const int id = op->destinationIds.front();
                inputs_[id] = OZOio::WithoutExtension(op->destinationNames.front());
                inputPaths_[id] = op->destinationNames.front();
                inputOrder_.push_back(id);
                auto input = std::make_unique<OZO_ValDoc>(id, OZOengine::PixelValue{}, OZO_Rect{});
                input->SetInputFlag(1);
                input->SetName(InputMarker(id));
                named[id] = std::move(input);
            }
            return true;
        }
        if (code != kSaveImageCode && code != kSaveValueCode && code != kSaveHistogramCode) {
            if (op->destinationIds.empty()) return true;
            const int id = op->destinationIds.front();
            // A value operand with an empty rectangle serves as a bearer of names; no pixels are
            // involved. It is a new object even when the step writes onto one of its sources, so
            // the source's old name is still there to be read.
            auto made = std::make_unique<OZO_ValDoc>(id, OZOengine::PixelValue{}, OZO_Rect{});
            if (!NameLikeTheStep(code, *op, named, *made)) {
                // An older placeholder under this id would give a later save a name that is out of
                // date. With it gone, that save falls back on its recorded name.
                named.erase(id);
                return true;
            }
            // As the manager gives a destination without one the project's base name.
            if (made->SourceName().empty()) made->SetSourceName(kBaseMarker);
            named[id] = std::move(made);
            return true;
        }
        const auto* save = dynamic_cast<const OZO_fsaveOp*>(op.get());
        if (!save || save->sourceIds.empty()) return true;
        Save s;
        s.code = code;
        s.fileType = save->fileType;
        if (const auto it = named.find(save->sourceIds.front()); it != named.end()) {
            s.named = true;
            const std::string name = it->second->Name().Text();
            size_t length = 0;
            // Splits the name into an input and the text after it. A name made of input 1's marker
            // and "_sm" is kept as input 1 and "_sm", and a pass that takes /d/a.tif then gets
            // /d/a_sm. A name without a marker at its start leaves length at 0 and is kept whole
            // as the rest.
            s.nameInput = MarkedInput(name, length);
            s.nameRest = name.substr(length);
            const std::string& sourceName = it->second->SourceName();
            if (sourceName == kBaseMarker) {
                // The source name is tied to an input only when the marker is the whole of it;
                // otherwise the text is kept as it stands and is the same in all passes.
                s.sourceInput = kBaseInput;
            } else if ((s.sourceInput = MarkedInput(sourceName, length)) == 0 || length != sourceName.size()) {
                s.sourceInput = 0;
                s.fixedSource = sourceName;
            }
            saves_.push_back(std::move(s));
            return true;
        }
        // A source the log does not make: named after the input its recorded name begins with.
        if (save->sourceNames.empty() || save->sourceNames.front().empty()) return true;
        s.recorded = save->sourceNames.front();
        // A histogram's save records its file name whole.
        const std::string histogram = ".histo.csv";
        if (code == kSaveHistogramCode && s.recorded.size() > histogram.size() &&
            s.recorded.compare(s.recorded.size() - histogram.size(), histogram.size(), histogram) == 0)
            s.recorded.resize(s.recorded.size() - histogram.size());
        // The longest input name wins. With inputs /d/a and /d/ab, a recorded /d/ab_m begins with
        // both, but belongs to the second with the suffix "_m"; taking the first would turn the
        // suffix into "b_m" and the pass's file name would be wrong.
        size_t best = 0;
        for (const auto& [id, name] : inputs_) {
            if (!name.empty() && name.size() > best && s.recorded.compare(0, name.size(), name) == 0) {
                best = name.size();
                s.inputId = id;
            }
        }
        s.suffix = s.recorded.substr(best);
        saves_.push_back(std::move(s));
        return true;
    });
}

// The name without extension of the file the pass takes for this input: the chosen one if its list
// has one, else the one recorded in the project. An id that is no input gives an empty text.
std::string OZO_RunPlan::InputName(int id, const std::map<int, std::string>& chosen) const {
    const auto it = chosen.find(id);
    if (it != chosen.end()) return OZOio::WithoutExtension(it->second);
    const auto recorded = inputPaths_.find(id);
    return recorded != inputPaths_.end() ? OZOio::WithoutExtension(recorded->second) : std::string();
}

// An input whose name has no folder in it is passed over, and with no other the result is empty.
std::string OZO_RunPlan::BaseName(const std::map<int, std::string>& chosen) const {
    // The first input's name, as a pass from the log's top adopts it.
    for (const int id : inputOrder_) {
        const std::string name = InputName(id, chosen);
        if (name.find('/') != std::string::npos) return name;
    }
    return {};
}

// The files a pass would write, in the order of the log's saves. A save for which no target can be
// worked out is left out, so the result may be shorter than the list of saves and must not be
// matched to it by index.
std::vector<std::string> OZO_RunPlan::FilesOfPass(const std::map<int, std::string>& chosen) const {
    std::vector<std::string> files;
    for (const Save& s : saves_) {
        std::string path;
        if (s.named) {
            const std::string name = (s.nameInput ? InputName(s.nameInput, chosen) : std::string()) + s.nameRest;
            const std::string sourceName = s.sourceInput == kBaseInput ? BaseName(chosen)
                                           : s.sourceInput      ? InputName(s.sourceInput, chosen)
                                                                : s.fixedSource;
            // The output folder goes into SaveTargetOf here, whereas a save known by its recorded
            // name is moved into the folder afterwards by InFolder.
            path = SaveTargetOf(s.code, s.fileType, sourceName, name, outputFolder_);
            if (!path.empty()) files.push_back(AbsolutePath(path));
            continue;
        }
        std::string base = s.recorded;
        if (s.inputId != 0) {
            const auto it = chosen.find(s.inputId);
            if (it != chosen.end()) base = OZOio::WithoutExtension(it->second) + s.suffix;
        }
        path = SaveTargetPath(s.code, s.fileType, base);
        if (!path.empty()) files.push_back(OZOoperands::InFolder(AbsolutePath(path), outputFolder_));
    }
    return files;
}

// Goes through the project's inputs, not through chosen, so inputs without a list are included
// with their recorded file.
std::vector<std::string> OZO_RunPlan::InputsOfPass(const std::map<int, std::string>& chosen) const {
    std::vector<std::string> files;
    for (const auto& [id, recorded] : inputPaths_) {
        const auto it = chosen.find(id);
        const std::string& path = it != chosen.end() ? it->second : recorded;
        if (!path.empty()) files.push_back(AbsolutePath(path));
    }
    return files;
}

// Example with two files for operand 1 and three for operand 3: pass 4 takes file 4 % 3 = 1 of
// operand 3, leaving 4 / 3 = 1, and so file 1 of operand 1. Pass 6 leaves 1 after both lists,
// which means it lies beyond the last pass, and the result is empty. The result is empty as well
// when there are no lists, so callers that must tell the two apart look at the lists first.
std::map<int, std::string> ChosenOfPass(const std::map<int, std::vector<std::string>>& lists, uint64_t pass) {
    std::map<int, std::string> chosen;
    // Mixed radix: the list of the highest id is the lowest digit.
    uint64_t rest = pass;
    for (auto it = lists.rbegin(); it != lists.rend(); ++it) {
        const uint64_t n = it->second.size();
        if (n == 0) return {};
        chosen[it->first] = it->second[size_t(rest % n)];
        rest /= n;
    }
    if (rest != 0) return {};
    return chosen;
}

// Takes the project's own lists first, then those of the command line. When it fails, lists added
// before the failure stay in logs, so the run should not go on with them.
bool OZO_RunPlan::TakeLists(OZO_ProjLogMng& logs, const std::map<int, std::string>& listFiles,
                            const std::function<void()>& beforeReading, std::string& error) {
    bool taken = true;
    ForEachOpBlock(logs.OperationLog().Lines(), [&](const TextLines& content) {
        if (OperationCodeOf(content) != kFileListCode) return true;
        const std::unique_ptr<OZO_Oper> op(CreateOperation(kFileListCode));
        if (!op || op->ReadRecord(content) != 0) return true;
        const int id = op->destinationIds.empty() ? 0 : op->destinationIds.front();
        // A list the command line replaces is not even read, so its being empty in the project
        // does no harm.
        if (listFiles.count(id)) return true;
        std::vector<std::string> files;
        op->GetFileList(files);
        if (files.empty()) {
            error = "the file list of input operand " + std::to_string(id) + " in the project is empty";
            // The assignment does two things: it ends the walk over the log and leaves the failure
            // for the test after it.
            return taken = false;
        }
        if (logs.AddFileList(id, std::move(files)) != 0) {
            error = "the project has too many file lists or passes";
            return taken = false;
        }
        return true;
    });
    if (!taken) return false;
    for (const auto& [id, listFile] : listFiles) {
        if (!IsInput(id)) {
            error = "--files " + std::to_string(id) + "=" + listFile + ": operand " + std::to_string(id) +
                    " is not an input image of the project";
            return false;
        }
        std::vector<std::string> files;
        // Called ahead of each list file, as a long list may take time to read.
        if (beforeReading) beforeReading();
        if (!ReadListFile(listFile, files, error)) return false;
        if (logs.AddFileList(id, std::move(files)) != 0) {
            error = "--files " + std::to_string(id) + "=" + listFile + ": too many file lists or passes";
            return false;
        }
    }
    return true;
}

// Without lists the recorded names hold for any pass number. With lists, a number beyond the last
// pass gives no files, not those recorded in the project.
std::vector<std::string> OZO_RunPlan::FilesOfPassNumber(const OZO_ProjLogMng& logs, uint64_t pass) const {
    if (logs.FileLists().empty()) return FilesOfPass({});
    const std::map<int, std::string> chosen = ChosenOfPass(logs.FileLists(), pass);
    if (chosen.empty()) return {};
    return FilesOfPass(chosen);
}

// The cheap checks come first: the inputs, then the number of passes, then clashes, then the right
// to write into the folders. Returning false means the batch must not start; when stop asked for
// it, error has no message about the stop. A true result may come with a note that the later
// checks were not made.
bool OZO_RunPlan::CheckBatch(const OZO_ProjLogMng& logs, const std::function<bool()>& stop, std::string& error,
                             std::string& note) {
    // Inputs that are no files would block the pass or read without end. Each list entry is looked
    // at once, and inputs without a list read the file the project recorded.
    std::set<std::string> missingFolders;
    // The last folder found to exist. Lists tend to name many files of one folder, so this spares
    // a repeated stat for each missing one.
    std::string presentFolder;
    // Of several, the first by name is told.
    std::string notFile;
    // The inputs that are links: the others' identities need no look at the disk again.
    std::set<std::string> links;
    // A folder where many listed files are missing is read once, and a name it lacks is missing
    // without a look of its own; one that cannot be read so is looked into name by name.
    struct FolderLooks {
        size_t missing = 0;
        bool read = false;
        OZO_FolderNames names;
    };
    std::map<std::string, FolderLooks, std::less<>> folderLooks;
    size_t listed = 0;
    for (const auto& [id, files] : logs.FileLists()) listed += files.size();
    const auto look = [&](const std::string& named) {
        // The page suffix is cut off first, because the disk knows the file and not its pages.
        std::string f;
        OZOio::SplitPageSuffix(named, f);
        const size_t slash = f.rfind('/');
        const bool namedInFolder = slash != std::string::npos && slash > 0 && slash + 1 < f.size();
        if (namedInFolder) {
            const auto it = folderLooks.find(std::string_view(f).substr(0, slash));
            if (it != folderLooks.end() && it->second.read &&
                !it->second.names.Holds(std::string_view(f).substr(slash + 1)))
                return true;
        }
        struct stat st {};
        // lstat comes first because stat would not show that the name is a link. For a link the
        // kind that matters is its target's, so stat follows; a link whose target is gone is then
        // handled as a missing file.
        int looked = lstat(f.c_str(), &st);
        if (looked == 0 && S_ISLNK(st.st_mode)) {
            links.insert(f);
            looked = stat(f.c_str(), &st);
        }
        if (looked == 0) {
            // Keeps the smallest name among the wrong ones, so the message does not depend on the
            // order of the lists. The search goes on after a hit for the same reason.
            if (S_ISREG(st.st_mode) || (!notFile.empty() && notFile <= f)) return true;
            notFile = f;
            error = "the input " + f + " is " + FileKindWords(st.st_mode) + ", not a regular file; nothing was run";
            return true;
        }
        // A missing file fails its pass; a missing folder is a mistyped list.
        if (errno != ENOENT) return true;
        const std::string folder = f.substr(0, f.rfind('/'));
        if (namedInFolder) {
            FolderLooks& looks = folderLooks[folder];
            // Equality, not "at least", makes the folder be read once: if the reading fails at the
            // 64th miss, the 65th does not try again. After a successful reading, names the folder
            // lacks return early above and are no longer counted.
            if (++looks.missing == 64) looks.read = looks.names.Read(folder, 2 * listed + 1024);
        }
        if (folder.empty() || folder == presentFolder || missingFolders.count(folder)) return true;
        if (stat(folder.c_str(), &st) != 0 && errno == ENOENT) missingFolders.insert(folder);
        else presentFolder = folder;
        return true;
    };
    size_t looked = 0;
    for (const auto& [id, files] : logs.FileLists())
        for (const std::string& f : files) {
            // Asks at the 1024th entry, the 2048th and so on, so that a long list on a slow disk
            // can be interrupted without a call per file.
            if ((++looked & 1023) == 0 && stop && stop()) return false;
            if (!look(f)) return false;
        }
    // Adds the inputs without a list. Their file is the same in all passes, so looking at pass 0
    // is enough.
    for (const std::string& f : InputsOfPass(ChosenOfPass(logs.FileLists(), 0)))
        if (!look(f)) return false;
    if (!notFile.empty()) return false;
    if (!missingFolders.empty()) {
        error = "the input folder " + *missingFolders.begin() + " does not exist; nothing was run";
        return false;
    }
    const uint64_t total = logs.CountBatchItems();
    if (total > kPlannedPasses) {
        // Names of billions of passes would not fit in memory: each pass's are worked out when it comes.
        note = "more than " + std::to_string(kPlannedPasses) + " passes: their files are not checked for clashes ahead";
        return true;
    }
    std::set<std::string> folders;
    std::string lastFolder;
    // Collects the target folders as a side effect while FindClashes goes through the passes. The
    // check of folders further down therefore has to stay after that call. lastFolder avoids a set
    // lookup for neighbouring files in one folder.
    const auto writes = [&](uint64_t pass) {
        std::vector<std::string> files = FilesOfPassNumber(logs, pass);
        for (const std::string& f : files) {
            const size_t slash = f.rfind('/');
            std::string folder = slash == 0 ? std::string("/") : f.substr(0, slash);
            if (folder == lastFolder) continue;
            lastFolder = folder;
            folders.insert(std::move(folder));
        }
        return files;
    };
    const auto reads = [&](uint64_t pass) { return InputsOfPass(ChosenOfPass(logs.FileLists(), pass)); };
    // links holds names without page suffix, so the suffix is cut before the lookup. It is filled
    // by look above, which must have seen the inputs by now; a link missing from it would be
    // compared under its own name and not its target's.
    const auto readIdentity = [&](const std::string& named) {
        std::string f;
        OZOio::SplitPageSuffix(named, f);
        return links.count(f) ? identities_.OfRead(named) : identities_.OfWrite(f);
    };
    bool stopped = false;
    // FindClashes returns an empty list both when nothing clashes and when it is stopped. The
    // callback therefore records its answer in stopped, and that is tested before the list is
    // believed.
    const std::vector<std::string> clashes = FindClashes(
        total, writes, reads, identities_, 10, [&] { return stopped = stop && stop(); }, readIdentity);
    if (stopped) return false;
    if (!clashes.empty()) {
        error = "two passes would write one file, or one would write what another reads, so a file would be lost; "
                "nothing was run:";
        for (const std::string& c : clashes) error += "\n  " + c;
        return false;
    }
    for (const std::string& folder : folders) {
        // Making a file in a folder takes both the write and the search permission. A folder that
        // does not exist fails here too.
        if (access(folder.c_str(), W_OK | X_OK) != 0) {
            error = "cannot write into the output folder " + folder + "; nothing was run";
            return false;
        }
    }
    return true;
}

// The table must not replace a file the run depends on or makes. The files in named are compared
// first and in any case; inputs and saves are compared only up to kPlannedPasses passes.
// Identities are compared, so two spellings of one file can be recognised.
bool OZO_RunPlan::CheckValuesTable(const OZO_ProjLogMng& logs, const std::string& valuesPath,
                                   const std::vector<std::pair<std::string, std::string>>& named, std::string& error) {
    const std::string table = identities_.OfWrite(AbsolutePath(valuesPath));
    // Returns true when the file is the table, the opposite sense of the function's own result.
    auto clash = [&](const std::string& file, const std::string& what) {
        if (identities_.OfRead(AbsolutePath(file)) != table) return false;
        error = "--values " + valuesPath + " names " + what + " " + file + ", which the table would replace; nothing was run";
        return true;
    };
    for (const auto& [file, what] : named)
        if (clash(file, what)) return false;
    const uint64_t total = logs.CountBatchItems();
    if (total > kPlannedPasses) return true;
    for (const auto& [id, files] : logs.FileLists())
        for (const std::string& f : files)
            if (clash(f, "the input")) return false;
    for (const std::string& f : InputsOfPass(ChosenOfPass(logs.FileLists(), 0)))
        if (clash(f, "the input")) return false;
    for (uint64_t p = 0; p < total; ++p)
        for (const std::string& f : FilesOfPassNumber(logs, p))
            if (identities_.OfWrite(f) == table) {
                error = "--values " + valuesPath + " names the file " + f + " a pass saves; nothing was run";
                return false;
            }
    return true;
}

namespace {

// Ordered by hash and then by pass: writes of one file stand side by side with the lowest pass
// first, and a search for a hash with pass 0 lands on the first of them.
struct Mark {
    uint64_t hash;
    uint64_t pass;
    bool operator<(const Mark& other) const { return hash != other.hash ? hash < other.hash : pass < other.pass; }
};

}  // namespace

// Finds files written by two passes, then files written by one pass and read by another, up to
// limit messages. writesOf is called again for passes under suspicion, so it must give the same
// files each time. An empty result also follows from a stop.
std::vector<std::string> FindClashes(uint64_t passes, const OZO_FilesOfPass& writesOf, const OZO_FilesOfPass& readsOf,
                                     OZO_FileIdentities& identities, size_t limit, const std::function<bool()>& stop,
                                     const std::function<std::string(const std::string&)>& readIdentity) {
    const std::hash<std::string> hash;
    // Sixteen bytes a file written, whatever its path: the identities themselves are not kept.
    std::vector<Mark> writes;
    for (uint64_t p = 0; p < passes; ++p) {
        if ((p & 1023) == 0 && stop && stop()) return {};
        for (const std::string& f : writesOf(p)) writes.push_back({hash(identities.OfWrite(f)), p});
    }
    std::sort(writes.begin(), writes.end());
    // Where each value of a hash's top bits begins among the sorted writes: a read's hash is looked
    // up in a few marks, not by a binary search over all of them.
    const int topBits = std::clamp(int(std::bit_width(writes.size())), 1, 20);
    std::vector<uint32_t> firstOfTop((size_t(1) << topBits) + 1, 0);
    // Counts go one slot up, so that the running sum turns them into starting points. With 2 bits
    // and marks in buckets 0, 0 and 2 the slots hold 0 2 0 1 0 and then 0 2 2 3 3: bucket 2 runs
    // from mark 2 up to, not including, mark 3.
    for (const Mark& m : writes) ++firstOfTop[size_t(m.hash >> (64 - topBits)) + 1];
    for (size_t t = 1; t < firstOfTop.size(); ++t) firstOfTop[t] += firstOfTop[t - 1];
    // The file pass p writes whose identity has the hash, with that identity: a clash of hashes is
    // told from one of files by the identities themselves.
    const auto written = [&](uint64_t p, uint64_t h, std::string& identity) {
        for (const std::string& f : writesOf(p)) {
            identity = identities.OfWrite(f);
            if (hash(identity) == h) return f;
        }
        identity.clear();
        return std::string();
    };
    struct Candidate {
        uint64_t later, earlier, hash;
    };
    std::vector<Candidate> candidates;
    // Goes through each run of equal hashes and pairs its lowest pass with each other pass once.
    // Passes 2, 2, 5, 7 give the pairs 2 and 5, 2 and 7; the repeated 2 gives none.
    for (size_t i = 0; i < writes.size();) {
        size_t j = i + 1;
        for (; j < writes.size() && writes[j].hash == writes[i].hash; ++j)
            // One pass saving a file twice loses nothing another pass made.
            if (writes[j].pass != writes[i].pass && writes[j].pass != writes[j - 1].pass)
                candidates.push_back({writes[j].pass, writes[i].pass, writes[i].hash});
        i = j;
    }
    // Puts the pairs in order of passes. In hash order, the few that fit within limit would be an
    // arbitrary choice.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.later != b.later ? a.later < b.later : a.earlier < b.earlier;
    });
    std::vector<std::string> clashes;
    for (const Candidate& c : candidates) {
        if (clashes.size() >= limit) return clashes;
        std::string first, second;
        written(c.earlier, c.hash, first);
        const std::string file = written(c.later, c.hash, second);
        // Equal hashes with different identities are two different files, and the pair is dropped.
        if (file.empty() || first != second) continue;
        clashes.push_back(file + " (passes " + std::to_string(c.earlier) + " and " + std::to_string(c.later) + ")");
    }
    // A file one pass writes and another reads: the reader would take the writer's result, or the
    // writer would replace the reader's input before it is read.
    for (uint64_t p = 0; p < passes && clashes.size() < limit; ++p) {
        if ((p & 1023) == 0 && stop && stop()) return {};
        for (const std::string& f : readsOf(p)) {
            const std::string identity = readIdentity ? readIdentity(f) : identities.OfRead(f);
            const uint64_t h = hash(identity);
            const size_t top = size_t(h >> (64 - topBits));
            const auto end = writes.begin() + firstOfTop[top + 1];
            // The search stays within the bucket of the hash's top bits and finds the lowest pass
            // that writes it. A pass that reads what it writes itself is not reported here.
            const auto it = std::lower_bound(writes.begin() + firstOfTop[top], end, Mark{h, 0});
            if (it == end || it->hash != h || it->pass == p) continue;
            std::string writer;
            written(it->pass, h, writer);
            if (writer != identity) continue;
            clashes.push_back(f + " (written by pass " + std::to_string(it->pass) + ", read by pass " +
                              std::to_string(p) + ")");
            // Leaves the inner loop; the outer one ends by its own condition on the same count.
            if (clashes.size() >= limit) break;
        }
    }
    return clashes;
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b,c becomes "a""b,c". Other text, the empty one included, is returned unchanged.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}
