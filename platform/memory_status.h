#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ozo {

// Physical memory the process can have, in bytes.
struct MemoryStatus {
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;  // what can be had without swapping, page cache included
};

// Reads the memory status from /proc/meminfo (MemTotal, MemAvailable), or from sysinfo when that
// file cannot be read, and bounds both by the memory limits of the process's control groups (a
// container's limit): the total by each limit, the available memory by each limit less what its
// group uses. Returns false, with both values 0, when neither source of the machine's figures works.
bool GetMemoryStatus(MemoryStatus& status);

// The same from the given files: a meminfo file and control-group folders, each holding memory.max
// and memory.current, or memory.limit_in_bytes and memory.usage_in_bytes; folders without them, or
// without a limit ("max"), bound nothing.
bool ReadMemoryStatus(const std::string& meminfo, const std::vector<std::string>& groupFolders,
                      MemoryStatus& status);

// ReadMemoryStatus's files kept open between readings and read again from their start: /proc and
// the control groups make their text afresh at each read, and an open costs more than the read. A
// file that cannot be opened is tried again at the next reading; one whose read fails, or that was
// removed or replaced, is opened again, so that each reading sees what ReadMemoryStatus would.
// Thread-safe.
class MemoryStatusFiles {
public:
    MemoryStatusFiles(const std::string& meminfo, const std::vector<std::string>& groupFolders);
    ~MemoryStatusFiles();
    MemoryStatusFiles(const MemoryStatusFiles&) = delete;
    MemoryStatusFiles& operator=(const MemoryStatusFiles&) = delete;
    bool Read(MemoryStatus& status);

private:
    struct Files;
    std::unique_ptr<Files> files_;
};

// The folders of the memory control groups the process is in, its own first and then each parent up
// to the hierarchy's mount: the unified hierarchy's group (the "0::" line of /proc/self/cgroup) and
// the first version's memory controller's (its "N:memory:" line), each under its mount found in
// /proc/self/mountinfo. Where a group's folder is not under the mount (a container shown its own
// group as the root), the mount's root stands for it. Only folders holding a limit's file are
// given. Every path read is under `root` (tests give a fake tree).
std::vector<std::string> FindMemoryGroupFolders(const std::string& root = "");

// Whether the system can still give the process `bytes` more: GetMemoryStatus's available memory.
// A reading costs tens of microseconds, so requests that together stay within half of what the last
// one found are answered from it: within a step (below) to the step's end, else for 50 ms; `fresh`
// always reads. True when nothing can be read. Thread-safe.
bool MemoryAvailableFor(uint64_t bytes, bool fresh = false);

// A step of a run reads the memory status at most once, when it first needs it: from BeginMemoryStep
// to EndMemoryStep, StepMemoryStatus and MemoryAvailableFor answer from that reading less what
// MemoryAvailableFor and NoteMemoryTaken granted since. What keeps it safe: the step's own takings
// are counted against the reading, a request beyond half of what is left reads afresh (so no more
// than half of a reading is ever handed out unread), ForgetMemoryReading (images swapped out or
// freed) makes the next need read again, and Begin drops the step before's reading. Only other
// processes' use during one step goes unseen, up to that half. Thread-safe: a step's work on other
// threads shares its reading.
void BeginMemoryStep();
void EndMemoryStep();
void ForgetMemoryReading();
// A step of a run that goes on: as BeginMemoryStep, but it may take over the reading the step before
// ended with, or a check between the two made, where a bound keeps that safe (see
// memory_status.cpp): a batch's passes then share one reading instead of reading once a step.
// Within a step already begun that holds a reading, nothing changes.
void BeginRunMemoryStep();
// The step answers from a reading taken before it began.
bool StepReadingCarried();
// The status as a step sees it; outside a step, GetMemoryStatus.
bool StepMemoryStatus(MemoryStatus& status);
// Memory the process took without asking MemoryAvailableFor (blocks too small to weigh one by one).
void NoteMemoryTaken(uint64_t bytes);

// Replaces what GetMemoryStatus reports by the reader's answer (an empty reader restores the
// system's): tests set a memory limit with it. Thread-safe.
void OverrideMemoryStatus(std::function<bool(MemoryStatus&)> reader);

}  // namespace ozo
