#include "io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <random>
#include <system_error>

namespace OZOio {

namespace {

// The file a path names: a symbolic link is followed so that the link itself stays.
std::string ResolvedTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? std::string(real) : path;
}

std::string RandomNameSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random(std::random_device{}() ^
                                        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                        static_cast<uint64_t>(getpid()));
    std::string s(6, 'x');
    for (char& c : s) c = kLetters[random() % (sizeof kLetters - 1)];
    return s;
}

}  // namespace

AtomicFile::AtomicFile(const std::string& target, Sync sync) : target_(ResolvedTarget(target)), sync_(sync) {}

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open() {
    if (fd_ >= 0 || failed_) return fd_ >= 0;
    struct stat old {};
    const bool exists = stat(target_.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        Fail(EISDIR);
        return false;
    }
    // A device or a pipe is written as it is: renaming a file over it would replace it.
    if (exists && !S_ISREG(old.st_mode)) {
        fd_ = open(target_.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0 && errno == EACCES) fd_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) Fail(errno);
        return fd_ >= 0;
    }
    const size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // Room for the dot and the suffix within a name's 255 bytes.
    if (name.size() > 200) name.resize(200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = folder + "." + name + "." + RandomNameSuffix();
        fd_ = open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        Fail(errno);
        temporary_.clear();
        return false;
    }
    // The replaced file's readers keep their access.
    if (exists && S_ISREG(old.st_mode)) (void)fchmod(fd_, old.st_mode & 07777);
    return true;
}

std::FILE* AtomicFile::Stream() {
    if (stream_ || fd_ < 0) return stream_;
    stream_ = fdopen(fd_, "wb");
    if (!stream_) Fail(errno);
    return stream_;
}

bool AtomicFile::Write(const void* data, size_t n) {
    if (fd_ < 0 || failed_) return false;
    if (stream_) {
        if (std::fwrite(data, 1, n, stream_) != n) Fail(errno);
        return !failed_;
    }
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t put = write(fd_, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            Fail(put < 0 ? errno : ENOSPC);
            return false;
        }
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

void AtomicFile::Fail(int error) {
    failed_ = true;
    if (error_ == 0) error_ = error != 0 ? error : EIO;
}

bool AtomicFile::CloseNew() {
    if (fd_ < 0) return false;
    if (stream_ && (std::fflush(stream_) != 0 || std::ferror(stream_))) Fail(errno);
    // A disk that fills up or fails may say so only at the flush, the sync or the close.
    if (!failed_ && sync_ == Sync::kYes && !temporary_.empty() && fdatasync(fd_) != 0) Fail(errno);
    const int closed = stream_ ? std::fclose(stream_) : close(fd_);
    if (closed != 0) Fail(errno);
    stream_ = nullptr;
    fd_ = -1;
    return !failed_;
}

bool AtomicFile::Commit() {
    if (fd_ < 0) {
        Fail(EBADF);
        return false;
    }
    if (CloseNew() && (temporary_.empty() || rename(temporary_.c_str(), target_.c_str()) == 0)) {
        temporary_.clear();
        return true;
    }
    if (!failed_) Fail(errno);
    Discard();
    return false;
}

void AtomicFile::Discard() {
    if (stream_) std::fclose(stream_);
    else if (fd_ >= 0) close(fd_);
    stream_ = nullptr;
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

std::string AtomicFile::ErrorText() const {
    return error_ == 0 ? std::string() : std::error_code(error_, std::generic_category()).message();
}

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* reason) {
    AtomicFile file(path);
    const bool done = file.Open() && file.Write(bytes) && file.Commit();
    if (!done && reason) *reason = file.ErrorText();
    return done;
}

}  // namespace OZOio
