#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace OZOio {

class AtomicFile;

// A save whose flush or rename failed after its writer had gone on: the pass that made it, the file,
// the writer's failure status and the system's reason ("No space left on device").
struct SaveFailure {
    int64_t pass = -1;
    std::string path;
    int status = 0;
    std::string reason;
};

// While one of these lives, image saves that flush (AtomicFile::Sync::kYes) hand their flush and
// rename to threads of its own (io/pending_names.h tells which are pending), so that a batch's next pass computes while the last one's files reach
// the disk. A file still appears under its name only once its bytes are on the disk. At most `most`
// saves are pending: a further save waits for a place (each holds a descriptor and the kernel's dirty
// pages of its file, never the image). A read of a pending file, and a new save over it, wait until
// it is in place. The destructor waits for every pending save; one at a time in a process.
class PendingSaves {
public:
    // A flush beside other shards' takes 10-20 ms: with eight places a pass rarely waits for one, with four
    // it often did.
    static constexpr size_t kMostPending = 8;
    // beforeCommit, when given, is called on the committing thread with the target's path just before
    // its flush: tests hold a save there.
    explicit PendingSaves(size_t most = kMostPending, std::function<void(const std::string&)> beforeCommit = {});
    ~PendingSaves();
    PendingSaves(const PendingSaves&) = delete;
    PendingSaves& operator=(const PendingSaves&) = delete;

    // The pass that the saves handed over from now on belong to.
    void SetPass(int64_t pass);
    // The failures met since the last call, without waiting, in the order they happened.
    std::vector<SaveFailure> TakeFailures();
    // Waits until no save is pending; then the failures not yet taken.
    std::vector<SaveFailure> WaitAll();

private:
    bool owner_ = false;
};

// Hands the written file's flush and rename to the pending saves, when there are any and the file
// flushes: true, and file is left empty. Otherwise false, and the caller commits. failure is the
// status a failed commit gives.
bool CommitLater(AtomicFile& file, int failure);

}  // namespace OZOio
