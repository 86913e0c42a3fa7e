#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/temp_folder.h"

namespace ozo {

std::string LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        struct stat st {};
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) {
            return runtime;
        }
    }
    return TempBaseFolder();
}

InstanceLock::InstanceLock(const std::string& name, const std::string& folder) {
    std::string dir = folder.empty() ? LockFolder() : folder;
    if (dir.back() != '/') {
        dir += '/';
    }
    path_ = dir + name + "-" + std::to_string(geteuid()) + ".lock";
}

InstanceLock::~InstanceLock() { Unlock(); }

bool InstanceLock::Lock(int waitMs) {
    error_.clear();
    if (fd_ >= 0) {
        return true;
    }
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        error_ = "Cannot open " + path_ + ": " + std::strerror(errno);
        return false;
    }
    // In a shared folder the file could have been planted by someone else, who could then hold it.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        error_ = path_ + " is not a lock file of this user";
        close(fd);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            error_ = "Cannot lock " + path_ + ": " + std::strerror(errno);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(fd);
    return false;
}

void InstanceLock::Unlock() {
    if (fd_ >= 0) {
        // Closing the only descriptor of the open file releases the lock; the file stays, since
        // removing it would let two processes lock two different files of the same name.
        close(fd_);
        fd_ = -1;
    }
}

}  // namespace ozo
