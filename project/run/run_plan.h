#pragma once
// What a run without a person plans before its first pass: its options, the passes of a shard and
// the files every pass of the batch will save.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "project/run/run_files.h"

class OZO_ProjLogMng;

// Exit statuses of `OZO --run`; an interruption by a signal ends with 128 + its number.
enum OZO_RunStatus : int {
    kRunSucceeded = 0,
    kRunStepFailed = 1,
    kRunBadInput = 2,
    kRunRefused = 3,
};

struct OZO_RunOptions {
    std::string project;
    // Input operand -> the file holding its list, one path a line.
    std::map<int, std::string> lists;
    bool sharded = false;
    int shard = 0;
    int shards = 1;
    std::string valuesPath;
    // Where every save writes, under the name it has beside its input; empty: beside the input.
    std::string outputFolder;
    // The most threads the steps' loops use; 0: every core.
    int threads = 0;
    bool quiet = false;
    bool skipDone = false;
    bool stopOnError = false;
    bool overwrite = false;
    bool help = false;
    bool version = false;
};

// True when the command line is the command's, not the window program's: any long option or -h.
bool IsRunCommandLine(const std::vector<std::string>& arguments);

// Reads the arguments after the program's name; false with the reason in error for a bad command
// line. Qt's own options (-platform ...) are not allowed: the run chooses its platform itself.
bool ParseRunOptions(const std::vector<std::string>& arguments, OZO_RunOptions& options, std::string& error);

// The text of `OZO --help`.
const char* RunHelpText();

// A list file: one path a line; blank lines and a trailing carriage return are dropped, relative
// paths are taken from the current folder. False with the reason when it cannot be read or is empty.
bool ReadListFile(const std::string& path, std::vector<std::string>& files, std::string& error);

// The passes shard `shard` of `shards` makes of a batch of `total`: shard, shard + shards, ...
std::vector<int64_t> ShardPasses(uint64_t total, int shard, int shards);

// The files pass `pass` takes, one from each list, as the toolbar's Run chooses them (the list of the
// highest operand number changes fastest); empty past the last pass. Nothing of the lists is copied
// but the chosen paths.
std::map<int, std::string> ChosenOfPass(const std::map<int, std::vector<std::string>>& lists, uint64_t pass);

// The files the save steps of the log write in a pass, named by the function the saves name them by
// (SaveTargetOf), from the names the steps give their destinations: the names of the pass's input
// files followed by what each step adds.
class OZO_RunPlan {
public:
    // Reads the log as loaded, before any pass rewrote its inputs.
    void Read(const OZO_ProjLogMng& logs);
    // The folder the saves write into (an absolute path), as the operands are told; empty: beside
    // their inputs.
    void SetOutputFolder(const std::string& folder) { outputFolder_ = folder; }
    // The absolute paths a pass with the chosen files (operand id -> path) writes, in log order.
    std::vector<std::string> FilesOfPass(const std::map<int, std::string>& chosen) const;
    // The absolute paths of the files a pass with the chosen files reads: each input's chosen file, or
    // the file the log recorded for an input without a list.
    std::vector<std::string> InputsOfPass(const std::map<int, std::string>& chosen) const;
    // Whether the operand is made by an input block (open file or file list).
    bool IsInput(int operandId) const { return inputs_.count(operandId) != 0; }

    // The batch, for a log Read has read. Registers the lists the project's file-list blocks carry,
    // as their replay would, then each of listFiles (input operand -> list file) in place of its
    // operand's; beforeReading is called before a list file is read. False with the reason.
    bool TakeLists(OZO_ProjLogMng& logs, const std::map<int, std::string>& listFiles,
                   const std::function<void()>& beforeReading, std::string& error);
    // Before the first pass: every input is a regular file or missing in a folder that exists, no
    // pass writes a file another writes or reads, and every folder saved into can be written. False
    // with the reason (empty when stop said so); note: what the run says though it goes on.
    bool CheckBatch(const OZO_ProjLogMng& logs, const std::function<bool()>& stop, std::string& error,
                    std::string& note);
    // The absolute paths pass `pass` of the batch writes.
    std::vector<std::string> FilesOfPassNumber(const OZO_ProjLogMng& logs, uint64_t pass) const;
    // A values table at valuesPath replaces no file of the run: none of `named` (file -> what it is,
    // "the project"), no input and no file a pass saves. False with the reason.
    bool CheckValuesTable(const OZO_ProjLogMng& logs, const std::string& valuesPath,
                          const std::vector<std::pair<std::string, std::string>>& named, std::string& error);
    // The most passes whose files are checked before the first; past it each pass's files are worked
    // out only when it comes.
    static constexpr uint64_t kPlannedPasses = 2000000;

private:
    static constexpr int kBaseInput = -1;
    struct Save {
        int code = 0;
        int fileType = 0;
        // Named as the steps name the source when they run: its name is an input's name (0: none)
        // followed by nameRest, its source name an input's name, the project's base name or fixed.
        bool named = false;
        int nameInput = 0;
        std::string nameRest;
        int sourceInput = 0;
        std::string fixedSource;
        // A source the log does not make: the recorded base name, after an input's name.
        int inputId = 0;        // 0: named after no input, the same in every pass
        std::string recorded;   // the base name the log recorded
        std::string suffix;     // what follows the input's name
    };
    // An input's name in a pass: its chosen file (a page keeps its suffix) without the extension.
    std::string InputName(int id, const std::map<int, std::string>& chosen) const;
    std::string BaseName(const std::map<int, std::string>& chosen) const;
    std::map<int, std::string> inputs_;  // id -> recorded path without its extension
    std::map<int, std::string> inputPaths_;  // id -> recorded path
    std::vector<int> inputOrder_;  // input ids in log order
    std::vector<Save> saves_;
    std::string outputFolder_;
    OZO_FileIdentities identities_;
};

// The files of a pass of a batch: the absolute paths it writes, or reads.
using OZO_FilesOfPass = std::function<std::vector<std::string>(uint64_t pass)>;

// Where a batch of `passes` would lose a file: two passes writing one file ("path (passes a and b)"),
// or a pass writing a file another reads ("path (written by pass a, read by pass b)"); at most
// `limit` lines, empty when none (or when stop said so). Files are compared by their identity, not
// their text, held as hashes: a pass's files are worked out when asked, and again for a clash found.
// readIdentity, when given, stands for identities.OfRead (a caller that knows which inputs are links).
std::vector<std::string> FindClashes(uint64_t passes, const OZO_FilesOfPass& writes, const OZO_FilesOfPass& reads,
                                     OZO_FileIdentities& identities, size_t limit = 10,
                                     const std::function<bool()>& stop = {},
                                     const std::function<std::string(const std::string&)>& readIdentity = {});

// One field of a values table: quoted when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text);
