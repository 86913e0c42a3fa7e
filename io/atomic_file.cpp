#include "io/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

#include "io/host_tag.h"
#include "io/pending_names.h"
#include "platform/work_counters.h"

namespace OZOio {

namespace {

constexpr size_t kRandomLetters = 6;

// The file a path names: a symbolic link is followed so that the link itself stays.
std::string ResolvedTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? std::string(real) : path;
}

bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string RandomNameSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random(std::random_device{}() ^
                                        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                        static_cast<uint64_t>(getpid()));
    std::string s(kRandomLetters, 'x');
    for (char& c : s) c = kLetters[random() % (sizeof kLetters - 1)];
    return s;
}

// The pid a hidden file of ours carries after its prefix ("<pid>-<random>"), or 0.
pid_t PidOfTemporary(std::string_view rest) {
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || rest.size() != dash + 1 + kRandomLetters) return 0;
    long pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    for (char c : rest.substr(dash + 1))
        if (!IsLetterOrDigit(c)) return 0;
    return static_cast<pid_t>(pid);
}

// A name of ours under this host's tag: "." + target + "." + tag + "-<pid>-<random>".
bool IsTemporaryName(std::string_view name) {
    if (name.size() < 2 || name.front() != '.') return false;
    static const std::string mark = std::string(1, '.').append(HostTag()).append(1, '-');
    const size_t at = name.rfind(mark);
    return at != std::string_view::npos && at > 0 && PidOfTemporary(name.substr(at + mark.size())) > 0;
}

// Removes one hidden file of a save killed on this host: only a regular file of this user whose
// process no longer runs. A live writer's file stays. True when the name is gone.
bool RemoveIfStale(const std::string& folder, const std::string& name, pid_t pid) {
    if (pid <= 0 || pid == getpid()) return false;
    // EPERM: the process runs under another user.
    if (kill(pid, 0) == 0 || errno != ESRCH) return false;
    const std::string path = folder + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) return false;
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

// A batch saves thousands of files into one folder: its listing serves the saves of the next few
// seconds, and of as many saves as the folder held entries, so that a save costs no walk of the whole
// folder however large it grows. A save killed meanwhile leaves a file that the next listing finds.
constexpr auto kListingLife = std::chrono::seconds(2);

struct FolderListing {
    std::chrono::steady_clock::time_point at;
    std::vector<std::string> temporaries;
    uint64_t entries = 0;
    uint64_t savesSince = 0;
    bool Stale(std::chrono::steady_clock::time_point now) const {
        return now - at >= kListingLife && savesSince >= entries;
    }
};

std::mutex listingsMutex;
std::map<std::string, FolderListing> listings;

FolderListing ListTemporaries(const std::string& folder, std::chrono::steady_clock::time_point now) {
    FolderListing listing{now, {}};
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return listing;
    while (const dirent* entry = readdir(dir)) {
        ++listing.entries;
        if (IsTemporaryName(entry->d_name)) listing.temporaries.emplace_back(entry->d_name);
    }
    closedir(dir);
    ozo::CountWork(ozo::Work().folderEntriesListed, listing.entries);
    return listing;
}

// Removes the hidden files that saves of prefix's target killed on this host left (see
// RemoveIfStale). Anything named otherwise stays.
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix) {
    std::lock_guard lock(listingsMutex);
    const auto now = std::chrono::steady_clock::now();
    auto it = listings.find(folder);
    if (it == listings.end() || it->second.Stale(now)) {
        for (auto old = listings.begin(); old != listings.end();)
            old = old->second.Stale(now) ? listings.erase(old) : std::next(old);
        it = listings.insert_or_assign(folder, ListTemporaries(folder, now)).first;
    }
    ++it->second.savesSince;
    std::vector<std::string>& names = it->second.temporaries;
    for (auto name = names.begin(); name != names.end();) {
        const bool gone = name->size() > prefix.size() && name->compare(0, prefix.size(), prefix) == 0 &&
                          RemoveIfStale(folder, *name, PidOfTemporary(std::string_view(*name).substr(prefix.size())));
        name = gone ? names.erase(name) : std::next(name);
    }
}

}  // namespace

// Eight hex digits that tell this host's boot and pid namespace from others: a pid in a hidden
// file's name means this process only where the file was made under the same tag. A folder shared
// with another machine or container shows the others' files with other tags, and those stay.
std::string HostTag() {
    static const std::string tag = [] {
        std::string identity;
        for (const char* file : {"/proc/sys/kernel/random/boot_id", "/proc/sys/kernel/hostname"}) {
            std::ifstream in(file);
            identity.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        char link[64] = {};
        if (readlink("/proc/self/ns/pid", link, sizeof link - 1) > 0) identity += link;
        uint64_t hash = 14695981039346656037ull;
        for (unsigned char c : identity) hash = (hash ^ c) * 1099511628211ull;
        char text[9];
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash ^ (hash >> 32)));
        return std::string(text);
    }();
    return tag;
}

const char* NotRegularFileText(unsigned mode) {
    if (S_ISFIFO(mode)) return "Is a named pipe, not a regular file";
    if (S_ISSOCK(mode)) return "Is a socket, not a regular file";
    if (S_ISCHR(mode)) return "Is a character device, not a regular file";
    if (S_ISBLK(mode)) return "Is a block device, not a regular file";
    if (S_ISDIR(mode)) return "Is a directory";
    return "Not a regular file";
}

AtomicFile::AtomicFile(const std::string& target, Sync sync) : target_(ResolvedTarget(target)), sync_(sync) {}

AtomicFile::~AtomicFile() { Discard(); }

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)),
      sync_(other.sync_),
      temporary_(std::move(other.temporary_)),
      fd_(other.fd_),
      stream_(other.stream_),
      failed_(other.failed_),
      error_(other.error_),
      refusal_(other.refusal_) {
    other.temporary_.clear();
    other.fd_ = -1;
    other.stream_ = nullptr;
}

bool AtomicFile::Open() {
    if (fd_ >= 0 || failed_) return fd_ >= 0;
    // Saves of one file land in the order they were made.
    WaitForPendingSave(target_);
    struct stat old {};
    const bool exists = stat(target_.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        Fail(EISDIR);
        return false;
    }
    // Never opened: a pipe without a reader would hold the writer for ever.
    if (exists && !S_ISREG(old.st_mode)) {
        refusal_ = NotRegularFileText(old.st_mode);
        Fail(EINVAL);
        return false;
    }
    const size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // Room for the dot, the tag, the pid and the letters within a name's 255 bytes.
    if (name.size() > 200) name.resize(200);
    const std::string prefix = "." + name + "." + HostTag() + "-";
    RemoveStaleTemporaries(folder, prefix);
    const std::string own = prefix + std::to_string(getpid()) + "-";
    // O_EXCL makes a new regular file every time: whatever is swapped in at the target meanwhile is
    // never opened, only renamed over.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = folder + own + RandomNameSuffix();
        fd_ = open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        Fail(errno);
        temporary_.clear();
        return false;
    }
    // The replaced file's readers keep their access.
    if (exists) (void)fchmod(fd_, old.st_mode & 07777);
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
    if (!failed_ && sync_ == Sync::kYes && fdatasync(fd_) != 0) Fail(errno);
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
    if (CloseNew() && rename(temporary_.c_str(), target_.c_str()) == 0) {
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
    if (refusal_) return refusal_;
    return error_ == 0 ? std::string() : std::error_code(error_, std::generic_category()).message();
}

AtomicFile::Sync ImageSaveSync() {
    static const AtomicFile::Sync sync = [] {
        const char* value = std::getenv("OZO_IMAGE_SAVE_SYNC");
        return value && std::string_view(value) == "0" ? AtomicFile::Sync::kNo : AtomicFile::Sync::kYes;
    }();
    return sync;
}

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* reason) {
    AtomicFile file(path);
    const bool done = file.Open() && file.Write(bytes) && file.Commit();
    if (!done && reason) *reason = file.ErrorText();
    return done;
}

}  // namespace OZOio
