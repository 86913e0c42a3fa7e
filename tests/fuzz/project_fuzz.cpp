// Feeds arbitrary bytes as a project file through the project reader and the log parser, reads every
// operation block with its code's record reader (factory, record, block check, links), applies the
// log edits a user can ask for, and writes what could be read back out. What is written must read
// back as the same lines, and a record an operation wrote must read back into the same record.
// With OZO_FUZZ_REPLAY=1 in the environment, short logs that read are also replayed headless
// (tests/fuzz/project_replay.h).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "operands/project_text.h"
#include "operations/operation_families.h"
#include "project/operation_log.h"
#include "project/project_log_manager.h"
#include "project/run/project_settings.h"
#include "tests/fuzz/private_folder.h"
#include "tests/fuzz/project_replay.h"
#include "project/project_file.h"

namespace {

// A project's lines are parsed many times over by the edits; longer inputs only slow the search.
constexpr size_t kMaxInputBytes = 64 * 1024;
constexpr size_t kMaxBlocks = 256;

struct MemoryFile {
    explicit MemoryFile(const char* name) : fd(memfd_create(name, 0)) {
        if (fd < 0) std::abort();
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    void Fill(const uint8_t* data, size_t size) const {
        if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
            std::abort();
    }
    int fd;
    std::string path;
};

// Where the round trips write.
const std::string& OutputPath() {
    static const PrivateFolder folder("ozo-fuzz-projects");
    static const std::string path = folder.root + "/out.ozj";
    return path;
}

// The opening lines of the log's blocks, in order.
std::vector<int> BlockOpenings(const OZO_OperLog& log) {
    std::vector<int> openings;
    for (int i = 0; i < static_cast<int>(log.Lines().size()) && openings.size() < kMaxBlocks; ++i)
        if (log.Lines()[static_cast<size_t>(i)].find("<Op>") != std::string::npos) openings.push_back(i);
    return openings;
}

// Reads one block as the replay does; a record that reads and passes the check is written back and
// must read again to the same lines.
void ReadBlock(const OZO_OperLog& log, int position, TextLines& written) {
    const int code = log.GetOpCode(position);
    std::unique_ptr<OZO_Oper> op(CreateOperation(code));
    if (!op) return;
    if (log.LoadOperationParameters(position, op.get()) != 0) return;
    try {
        op->BuildLinks();
        op->recordLines.clear();
        op->WriteRecord();
    } catch (const OZOengine::RaisedStatus& raised) {
        if (raised.Status() != OZOengine::ST_NO_SOURCE) throw;
        return;  // a record without the ids or frames its writer needs
    }
    const TextLines first = op->recordLines;
    op->AppendRecordTo(written);

    std::unique_ptr<OZO_Oper> again(CreateOperation(code));
    if (!again || again->ReadRecord(first) != 0) std::abort();
    again->recordLines.clear();
    try {
        again->WriteRecord();
    } catch (const OZOengine::RaisedStatus&) {
        std::abort();
    }
    if (again->recordLines != first) std::abort();
}

// The log queries and edits of the workbench, on a copy of the parsed project.
void EditLogs(const OZO_ProjLogMng& parsed) {
    std::vector<InputFileInfo> files;
    std::vector<InputValInfo> values;
    parsed.OperationLog().GetOperationInputs(files, values);

    OZO_ProjLogMng logs = parsed;
    logs.OperationLog().FindLastOp();
    logs.MoveCurrentLine(-1);
    logs.OperationLog().FindRedoEnd();
    for (const int open : BlockOpenings(logs.OperationLog())) logs.OperationLog().FindPrecedingBlock(open);

    if (!files.empty()) {
        OZO_OperLog edit = parsed.OperationLog();
        edit.SetInputFilePath(files.front().id, "/data/other.tif");
        OZO_ProjLogMng listed = parsed;
        listed.TakeOperationLines(edit.Lines());
        try {
            listed.ConvertToFileList(files.front().id, {"/data/a.tif", "/data/b.tif"});
        } catch (const OZOengine::RaisedStatus&) {
        }
    }
    const std::vector<int> made = logs.OperationLog().DestinationIdsBetween(0, static_cast<int>(logs.OperationLog().Lines().size()) - 1);
    if (!made.empty()) {
        int line = 0;
        logs.DeleteOperationChain(made.front(), line);
        OZO_ProjLogMng truncated = parsed;
        truncated.TruncateLog(truncated.OperationLog().FindLastOp() - 1);
    }
}

bool ReplayMode() {
    static const bool on = [] {
        const char* mode = std::getenv("OZO_FUZZ_REPLAY");
        return mode && std::string(mode) == "1";
    }();
    return on;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInputBytes) return 0;
    static const MemoryFile input("ozo-fuzz-project");
    input.Fill(data, size);

    OZO_ProjLogMng logs;
    if (!LoadProject(input.path, logs)) std::abort();
    const TextLines lines = SplitProjectBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (lines != logs.ProjectLines()) std::abort();
    ValidateProjectText(logs.ProjectLines());

    OZO_ProjSet settings;
    settings.ReadLines(logs.SettingsLines());
    settings.WriteLines();

    TextLines written;
    for (const int open : BlockOpenings(logs.OperationLog())) ReadBlock(logs.OperationLog(), open, written);
    EditLogs(logs);
    if (ReplayMode()) ReplayAcceptedLog(logs);

    // The project text rebuilt from its parts, and the records the operations wrote, go out and back.
    logs.BuildProjectText();
    for (const TextLines* out : {&logs.ProjectLines(), static_cast<const TextLines*>(&written)}) {
        std::string reason;
        if (!WriteProjectFile(OutputPath(), *out, reason)) {
            if (!out->empty()) std::abort();
            continue;
        }
        TextLines back;
        if (!ReadProjectFile(OutputPath(), back) || back != SplitProjectBytes(JoinProjectLines(*out)))
            std::abort();
    }
    std::error_code ignored;
    std::filesystem::remove(OutputPath(), ignored);
    return 0;
}
