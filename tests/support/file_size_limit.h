#pragma once
// A disk that fills up, without mounting one: while a FileSizeLimit lives, this process cannot make
// any file longer than the limit. A write past it fails (EFBIG) as a write on a full disk fails
// (ENOSPC): short, or not at all, and only at the flush for bytes still buffered.
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

namespace ozotest {

class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // The signal would end the process; ignored, the write fails instead.
        savedSignal_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        applied_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, savedSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Applied() const { return applied_; }

private:
    rlimit saved_{};
    sighandler_t savedSignal_ = SIG_DFL;
    bool applied_ = false;
};

}  // namespace ozotest
