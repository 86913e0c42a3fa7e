#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/memory_status.h"

class OZO_Operand;
class OZO_ImgOpd;

// Swaps idle images of a project to files in the temporary folder when physical memory runs short,
// one worker thread per image. An image comes back by itself when it is next pinned. Workers are
// never killed: stopping one waits for it, so a write in progress finishes its file.
class OZO_MemMng {
public:
    using MemoryReader = std::function<bool(ozo::MemoryStatus&)>;

    // The swap folder is created when missing; an empty folder means the user's private temporary
    // folder. reader answers the memory status (the platform's by default).
    explicit OZO_MemMng(std::string folder = {}, MemoryReader reader = {});
    virtual ~OZO_MemMng();
    OZO_MemMng(const OZO_MemMng&) = delete;
    OZO_MemMng& operator=(const OZO_MemMng&) = delete;

    // One tracking record per image that an operand owns; value and sharing operands are ignored.
    void TrackOperand(OZO_Operand& operand);
    // Stops and removes the operand's record: 0, or ST_CACHE_ENTRY_MISSING when it has none.
    int UntrackOperand(const OZO_Operand& operand);
    // An operand sharing the image of ownerId was tracked: its record is preferred as a victim.
    void RaiseShareCount(int ownerId);
    // Swaps images out until enough memory is free (or always while swapping is forced).
    void EnsureMemory();
    // Stops swapping, waits for every worker and drops every record.
    void ReleaseAll();

    // A memory-check request forces swapping: every check swaps until the project view takes the
    // focus or everything is released.
    void ForceSwapping() { force_ = true; }
    void ClearForce() { force_ = false; }
    bool Forced() const { return force_; }
    // While stopped (an undo under way, or everything released) no swap starts.
    void StopSwapping() { stop_ = true; }
    void AllowSwapping() { stop_ = false; }

    // What the victim choice sees of a record; for tests and diagnostics.
    struct RecordState {
        int operandId;
        int shareCount;
        bool onDisk;
        bool running;
        std::string file;
    };
    std::vector<RecordState> Records() const;
    // Index of the record the next swap-out or release would take, -1 for none.
    int PickSwapVictim() const;
    int PickReleaseVictim() const;
    // Waits until no worker runs.
    void WaitForWorkers();

    // Swap files are named <prefix>_<operand id>.tmp in the folder; the project names its own, so
    // that the open projects' files stay apart. Set before the first image is tracked.
    const std::string& Prefix() const { return prefix; }
    void SetPrefix(std::string swapPrefix) { prefix = std::move(swapPrefix); }
    // Swapping starts once the available physical memory is at most this share of the total. Set
    // before the first check.
    void SetRatio(float share) { ratio = share; }

private:
    std::string folder;
    std::string prefix;
    float ratio = 0.5f;
    struct Tracker {
        OZO_ImgOpd* operand = nullptr;
        int operandId = 0;
        int shareCount = 0;
        bool onDisk = false;   // under mutex_
        bool running = false;  // under mutex_
        std::string file;
        std::thread worker;
    };
    int PickSwapVictimLocked() const;
    int PickReleaseVictimLocked() const;
    void Work(const std::shared_ptr<Tracker>& record);
    static void Join(Tracker& record);

    MemoryReader reader_;
    // reader_ is the step's view of the memory status (none was given).
    bool stepReader_ = false;
    std::atomic<bool> force_{false};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Tracker>> trackers_;
};
