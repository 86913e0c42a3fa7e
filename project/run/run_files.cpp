/*
 * Checks, reads and names files for a run. The reading functions share one opening step that
 * refuses anything but a regular file within a size limit, then read from that same descriptor.
 * Identities come from resolving folders through the system and keeping the answers, with reads
 * and writes differing in how they treat a link in the last place. The run folder's name carries
 * the host tag and process id, which the removal of stale folders later parses back, so the two
 * must keep the same layout.
 */
#include "project/run/run_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <cstring>
#include <filesystem>
#include <memory>

#include "io/host_tag.h"
#include "io/image_path.h"

std::string FileKindWords(unsigned mode) {
    // The mask drops the permission bits, so a whole st_mode can be passed in.
    switch (mode & S_IFMT) {
        case S_IFREG: return {};
        case S_IFIFO: return "a named pipe";
        case S_IFDIR: return "a directory";
        case S_IFCHR: return "a character device";
        case S_IFBLK: return "a block device";
        case S_IFSOCK: return "a socket";
        default: return "no regular file";
    }
}

namespace {

std::string SystemWords(int error) {
    if (error == ELOOP) return "a loop of symbolic links";
    return std::strerror(error);
}

}  // namespace

namespace {

// The file opened without blocking (a pipe with no writer would wait for one) and checked on its
// descriptor; -1 with the reason in error.
int OpenRegularFile(const std::string& path, int64_t maxBytes, const std::string& what, int64_t& size,
                    std::string& error) {
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + what + ": " + SystemWords(errno);
        return -1;
    }
    struct stat st {};
    // fstat looks at the opened file, not at the path again, so the file checked is the one read
    // even if the path is replaced meanwhile. The limit is shown in whole MiB: 1 << 30 bytes
    // shifted by 20 gives 1024.
    if (fstat(fd, &st) != 0) error = "cannot read " + what + ": " + SystemWords(errno);
    else if (!S_ISREG(st.st_mode))
        error = "cannot read " + what + ": it is " + FileKindWords(st.st_mode) + ", not a regular file";
    else if (st.st_size > maxBytes)
        error = "cannot read " + what + ": it has " + std::to_string(int64_t(st.st_size)) + " bytes, more than the " +
                std::to_string(maxBytes >> 20) + " MiB a run reads";
    // A non-empty error is the sign of failure here, so callers must pass it in empty.
    if (!error.empty()) {
        close(fd);
        return -1;
    }
    size = st.st_size;
    return fd;
}

}  // namespace

bool CheckRegularFile(const std::string& path, int64_t maxBytes, const std::string& what, std::string& error) {
    int64_t size = 0;
    const int fd = OpenRegularFile(path, maxBytes, what, size, error);
    if (fd < 0) return false;
    close(fd);
    return true;
}

namespace {

// The opened file read up to the size it had when opened (a file that grows while read stops
// there), a megabyte at most at a time; closes fd.
bool ReadOpenedFile(int fd, int64_t size, const std::string& what,
                    const std::function<void(std::string_view piece)>& take, std::string& error) {
    // A file of 2.5 MiB gets a 1 MiB buffer and at least three reads. An empty file gets an empty
    // buffer, skips the loop and succeeds without calling take.
    std::string buffer(size_t(std::min<int64_t>(size, int64_t(1) << 20)), '\0');
    int64_t left = size;
    while (left > 0) {
        const ssize_t n = read(fd, buffer.data(), size_t(std::min<int64_t>(left, int64_t(buffer.size()))));
        // A signal interrupted the read before any byte came, so it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + what + ": " + SystemWords(errno);
            close(fd);
            return false;
        }
        // The file became shorter after it was opened; what was read so far counts as its whole
        // content.
        if (n == 0) break;
        left -= n;
        take(std::string_view(buffer.data(), size_t(n)));
    }
    close(fd);
    return true;
}

}  // namespace

// Pieces reach take as they are read, so a false return can follow pieces already handed over.
bool ReadRegularFileInPieces(const std::string& path, int64_t maxBytes, const std::string& what,
                             const std::function<void(std::string_view piece)>& take, std::string& error) {
    int64_t size = 0;
    const int fd = OpenRegularFile(path, maxBytes, what, size, error);
    if (fd < 0) return false;
    return ReadOpenedFile(fd, size, what, take, error);
}

bool ReadRegularFile(const std::string& path, int64_t maxBytes, const std::string& what, std::string& text,
                     std::string& error) {
    int64_t size = 0;
    const int fd = OpenRegularFile(path, maxBytes, what, size, error);
    if (fd < 0) return false;
    // Emptied only once the file is open: a refused file leaves text as it was, while a read error
    // leaves the part read so far.
    text.clear();
    text.reserve(size_t(size));
    return ReadOpenedFile(fd, size, what, [&text](std::string_view piece) { text.append(piece); }, error);
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string here;
    // getcwd allocates the buffer itself when given null and 0, hence the release with free. If it
    // fails, the path is returned still relative.
    if (const std::unique_ptr<char, void (*)(void*)> cwd(getcwd(nullptr, 0), free); cwd) here = cwd.get();
    if (here.empty()) return path;
    std::string rest = path;
    // "./a" and "a" name one file; a lone "." says nothing more than the folder.
    while (rest.size() > 2 && rest.compare(0, 2, "./") == 0) rest.erase(0, 2);
    // In the root folder "a" becomes "/a", not "//a".
    return here == "/" ? "/" + rest : here + "/" + rest;
}

std::string InputProblem(const std::string& named) {
    // A page's name ("stack_$2.tif") reads its file.
    std::string path;
    OZOio::SplitPageSuffix(named, path);
    struct stat st {};
    // stat follows links, so a link to a regular file passes and a dangling one is reported as
    // missing.
    if (stat(path.c_str(), &st) != 0) return SystemWords(errno);
    if (!S_ISREG(st.st_mode)) return FileKindWords(st.st_mode) + ", not a regular file";
    if (access(path.c_str(), R_OK) != 0) return SystemWords(errno);
    return {};
}

// Resolves a folder and remembers the answer, so a link changed later is not noticed by the same
// object. A folder that cannot be resolved keeps its own text. The root is held as an empty
// string, so that adding "/" and a name gives "/a".
std::string OZO_FileIdentities::Folder(const std::string& folder) {
    const auto it = folders_.find(folder);
    if (it != folders_.end()) return it->second;
    std::string resolved = folder;
    if (const std::unique_ptr<char, void (*)(void*)> real(realpath(folder.empty() ? "/" : folder.c_str(), nullptr),
                                                          free);
        real)
        resolved = real.get();
    if (resolved == "/") resolved.clear();
    folders_.emplace(folder, resolved);
    return resolved;
}

// Resolves the folder but not the last name: with /data/link pointing to /data/real,
// "/data/link/out.tif" becomes "/data/real/out.tif", even if out.tif is itself a link.
std::string OZO_FileIdentities::OfWrite(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    const std::string name = path.substr(slash + 1);
    // A name that is itself a step between folders is resolved whole.
    if (name == "." || name == ".." || name.empty()) return Folder(path);
    return Folder(path.substr(0, slash)) + "/" + name;
}

std::string OZO_FileIdentities::OfRead(const std::string& named) {
    std::string path;
    OZOio::SplitPageSuffix(named, path);
    struct stat st {};
    // Only a link in the last place needs resolving whole; other names, and links that lead
    // nowhere, go through the remembered folders of OfWrite.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (const std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), free); real)
            return real.get();
    }
    return OfWrite(path);
}

bool OZO_FolderNames::Read(const std::string& folder, size_t maxNames) {
    names_.clear();
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return false;
    // readdir returns null both at the end and on an error, and only errno tells them apart.
    errno = 0;
    while (const dirent* entry = readdir(dir.get())) {
        // Reached only when one more name follows a full list, so exactly maxNames names are
        // accepted. The entries "." and ".." count too.
        if (names_.size() == maxNames) {
            names_.clear();
            return false;
        }
        names_.emplace_back(entry->d_name);
    }
    if (errno != 0) {
        names_.clear();
        return false;
    }
    // Holds searches by halves and relies on this order.
    std::sort(names_.begin(), names_.end());
    return true;
}

bool OZO_FolderNames::Holds(std::string_view name) const {
    return std::binary_search(names_.begin(), names_.end(), name,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

std::string RunFolderPattern(const std::string& base) {
    return base + "/ozo-run-" + OZOio::HostTag() + "-" + std::to_string(getpid()) + "-XXXXXX";
}

void RemoveStaleRunFolders(const std::string& base) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(base.c_str()), closedir);
    if (!dir) return;
    // The tag keeps the folders of other machines and containers sharing the folder out.
    const std::string prefix = "ozo-run-" + OZOio::HostTag() + "-";
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        char* end = nullptr;
        // In a name ending "-4711-aB3xYz" the number stops at the next "-", giving 4711. Zero and
        // negative ids are skipped because kill would take them as process groups.
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || !end || *end != '-') continue;
        // Signal 0 sends nothing and only asks whether the process exists. Any failure other than
        // ESRCH, such as a lack of permission, means it may still run, so its folder stays.
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path = base + "/" + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
        // remove_all removes links inside as links.
        std::error_code ec;
        // A folder that cannot be removed is passed over, and the loop goes on with the next.
        std::filesystem::remove_all(path, ec);
    }
}
