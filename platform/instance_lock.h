#pragma once
#include <string>

namespace ozo {

// Folder for the user's lock files: $XDG_RUNTIME_DIR when it is a directory of the effective user,
// else TempBaseFolder(). Never the private "ozo" folder, which start-up empties.
std::string LockFolder();

// A named lock shared between the processes of one user, like a named mutex: flock on the file
// "<folder>/<name>-<uid>.lock". The kernel drops the lock when its holder dies, so a crashed process
// does not block the next one. The descriptor is close-on-exec, so programs started by the holder do
// not keep the lock.
class InstanceLock {
public:
    // An empty folder means LockFolder().
    explicit InstanceLock(const std::string& name, const std::string& folder = {});
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock, waiting at most waitMs milliseconds for another holder to let it go. Returns
    // false when another holder keeps it, or when the lock file cannot be used (see Error()).
    bool Lock(int waitMs);
    void Unlock();
    bool IsLocked() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    // Why the last Lock() failed; empty when the lock was merely held by another process.
    const std::string& Error() const { return error_; }

private:
    std::string path_;
    std::string error_;
    int fd_ = -1;
};

}  // namespace ozo
