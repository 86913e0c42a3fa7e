#include "platform/temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ozo {
namespace {

constexpr const char* kFolderName = "ozo";

void SetError(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
}

std::string SystemError(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

std::string FolderWithoutSlash(const std::string& base) {
    std::string path = TempFolderPath(base);
    path.pop_back();
    return path;
}

// Opens the folder without following a link and checks on the open descriptor (not on the name,
// which could change in between) that it is a directory of ours, closing it to others when it is
// open to them (a folder made under a loose umask, or by an older version). Returns -1 when refused.
int OpenPrivateFolder(const std::string& path, std::string* error) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        SetError(error, SystemError("Cannot access", path, errno));
        return -1;
    }
    if (S_ISLNK(st.st_mode)) {
        SetError(error, path + " is a symbolic link");
        return -1;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, SystemError("Cannot open", path, errno));
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetError(error, path + " is not a directory");
    } else if (st.st_uid != geteuid()) {
        SetError(error, path + " belongs to another user");
    } else if ((st.st_mode & 07777) != S_IRWXU && fchmod(fd, S_IRWXU) != 0) {
        SetError(error, SystemError("Cannot close to other users", path, errno));
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

// Removes every entry below the open folder dirFd. Links and other non-directories are unlinked;
// sub-folders are opened with O_NOFOLLOW, emptied and removed. Goes on after a failure so that as
// much as possible is gone.
bool EmptyFolder(int dirFd, const std::string& path, std::string* error) {
    const int listFd = dup(dirFd);
    if (listFd < 0) {
        SetError(error, SystemError("Cannot list", path, errno));
        return false;
    }
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        SetError(error, SystemError("Cannot list", path, errno));
        close(listFd);
        return false;
    }
    bool ok = true;
    while (true) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            if (errno != 0) {
                SetError(error, SystemError("Cannot list", path, errno));
                ok = false;
            }
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        const std::string entryPath = path + "/" + name;
        struct stat st {};
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                SetError(error, SystemError("Cannot access", entryPath, errno));
                ok = false;
            }
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int subFd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (subFd < 0) {
                SetError(error, SystemError("Cannot open", entryPath, errno));
                ok = false;
                continue;
            }
            struct stat opened {};
            // The entry may have been swapped since fstatat; only empty what was checked.
            if (fstat(subFd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
                // A read-only sub-folder of ours would refuse the removal of its entries.
                if (opened.st_uid == geteuid() && (opened.st_mode & S_IRWXU) != S_IRWXU) {
                    fchmod(subFd, (opened.st_mode & 07777) | S_IRWXU);
                }
                ok = EmptyFolder(subFd, entryPath, error) && ok;
            }
            close(subFd);
            if (unlinkat(dirFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
                SetError(error, SystemError("Cannot remove", entryPath, errno));
                ok = false;
            }
        } else if (unlinkat(dirFd, name, 0) != 0 && errno != ENOENT) {
            SetError(error, SystemError("Cannot remove", entryPath, errno));
            ok = false;
        }
    }
    closedir(dir);
    return ok;
}

}  // namespace

std::string TempBaseFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string base = (tmpdir && tmpdir[0] == '/') ? tmpdir : "/tmp";
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

std::string TempFolderPath(const std::string& base) {
    std::string path = base.empty() ? TempBaseFolder() : base;
    if (path.back() != '/') {
        path += '/';
    }
    return path + kFolderName + "/";
}

std::string PreparePrivateFolder(const std::string& folder, std::string* error) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path.empty()) {
        SetError(error, "No folder given");
        return {};
    }
    if (mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        SetError(error, SystemError("Cannot create", path, errno));
        return {};
    }
    const int fd = OpenPrivateFolder(path, error);
    if (fd < 0) {
        return {};
    }
    close(fd);
    return path + "/";
}

std::string PrepareTempFolder(std::string* error, const std::string& base) {
    return PreparePrivateFolder(FolderWithoutSlash(base), error);
}

bool ClearTempFolder(std::string* error, const std::string& base) {
    const std::string path = FolderWithoutSlash(base);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        return true;
    }
    const int fd = OpenPrivateFolder(path, error);
    if (fd < 0) {
        return false;
    }
    bool ok = EmptyFolder(fd, path, error);
    close(fd);
    if (rmdir(path.c_str()) != 0 && errno != ENOENT) {
        SetError(error, SystemError("Cannot remove", path, errno));
        ok = false;
    }
    return ok;
}

}  // namespace ozo
