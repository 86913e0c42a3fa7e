#pragma once
// The files a run without a person reads and names, taken as the system takes them: read from a
// descriptor that cannot block, compared by what they resolve to, never by their text.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The most bytes of a project or a list file the run reads (a list of a million long paths fits).
constexpr int64_t kMaxRunTextBytes = int64_t(1) << 30;

// What a file that is no regular file is, in words: "a named pipe", "a directory", "a device", ...;
// empty for a regular file.
std::string FileKindWords(unsigned mode);

// Reads the whole regular file at path into text, opened without blocking and checked on its
// descriptor: a pipe, a device or a folder is refused with what it is, and so is a file larger than
// maxBytes. `what` begins the reason ("the list l.txt"); false with the reason in error.
bool ReadRegularFile(const std::string& path, int64_t maxBytes, const std::string& what, std::string& text,
                     std::string& error);

// As ReadRegularFile, the text given piece by piece (a megabyte at most each), so that a large file
// is never held whole.
bool ReadRegularFileInPieces(const std::string& path, int64_t maxBytes, const std::string& what,
                             const std::function<void(std::string_view piece)>& take, std::string& error);

// As ReadRegularFile, without reading: the file at path is a regular file of at most maxBytes.
bool CheckRegularFile(const std::string& path, int64_t maxBytes, const std::string& what, std::string& error);

// The path made absolute from the current folder, its bytes kept: no `..` is taken away as text,
// since the system resolves it after any link before it.
std::string AbsolutePath(const std::string& path);

// Why a path (a page's name: its file) does not name a readable regular file, in the system's words ("No such file or
// directory", "a loop of symbolic links", "a named pipe, not a regular file"); empty when it does.
std::string InputProblem(const std::string& path);

// Files by their identity: the folder resolved by the system (links and `..` as the system follows
// them) and the name in it. A save replaces the name (a link named is replaced, not followed); a read
// follows it, so a read names the file the link points to, and a page's name its file. Folders are resolved once each.
class OZO_FileIdentities {
public:
    std::string OfWrite(const std::string& absolutePath);
    std::string OfRead(const std::string& absolutePath);

private:
    std::string Folder(const std::string& folder);
    std::map<std::string, std::string> folders_;
};

// The names a folder holds, read once: a list naming many missing files in one folder is answered
// from one reading of it instead of a failed look per name.
class OZO_FolderNames {
public:
    // False, holding nothing, when the folder cannot be read or holds more than maxNames names.
    bool Read(const std::string& folder, size_t maxNames);
    bool Holds(std::string_view name) const;

private:
    std::vector<std::string> names_;
};

// Removes the folders "ozo-run-<host tag>-<pid>-*" under base of this machine's runs whose process no
// longer exists: only folders (never a link) owned by this user.
void RemoveStaleRunFolders(const std::string& base);

// The name of this process's run folder under base, before mkdtemp fills its Xs.
std::string RunFolderPattern(const std::string& base);
