#include "io/image_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>

#include "engine/core/status_codes.h"
#include "io/image_file.h"

namespace OZOio {

size_t LastSeparator(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string WithoutExtension(const std::string& path) {
    const size_t start = LastSeparator(path);
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < start) return path;
    return path.substr(0, dot);
}

namespace {

// 0 for a regular file or a missing one; what the path is when it exists and is no regular file;
// ST_PATH_NOT_FOUND when it cannot be looked up.
int CheckExisting(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? 0 : NotRegularFileStatus(st.st_mode);
    if (errno == ENOENT || errno == ENOTDIR) return 0;
    // A lookup the system refuses (a name too long, a loop of links) would make the loader throw.
    return OZOengine::ST_PATH_NOT_FOUND;
}

}  // namespace

int SplitPageSuffix(const std::string& path, std::string& file) {
    file = path;
    const size_t start = LastSeparator(path);
    const std::string stem = WithoutExtension(path);
    const size_t suffix = stem.rfind("_$");
    if (suffix == std::string::npos || suffix <= start) return 0;
    const std::string digits = stem.substr(suffix + 2);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    file = stem.substr(0, suffix) + path.substr(stem.size());
    return std::stoi(digits);
}

int CheckImagePath(const std::string& path) {
    // PATH_MAX counts the terminating NUL; a NUL inside would cut the path the system sees.
    if (path.size() >= size_t(PATH_MAX) || path.find('\0') != std::string::npos) return OZOengine::ST_PATH_NOT_FOUND;
    if (int status = CheckExisting(path)) return status;
    std::string file;
    SplitPageSuffix(path, file);
    return file != path ? CheckExisting(file) : 0;
}

}  // namespace OZOio
