#pragma once
#include <string>

namespace ozo {

// The system's temporary folder: $TMPDIR when it names an absolute path, else "/tmp"; no trailing '/'.
std::string TempBaseFolder();

// The user's private folder "ozo" under base (under TempBaseFolder() when base is empty), with a
// trailing '/', so that file names can be appended directly.
std::string TempFolderPath(const std::string& base = {});

// Creates the folder at path when missing (mode 0700, whatever the umask) and checks that it may be
// used: a directory, not a symbolic link, owned by the effective user. A folder of ours that is open
// to group or others is closed to them. Returns its path with a trailing '/', or an empty string with
// the reason in *error when it may not be used.
std::string PreparePrivateFolder(const std::string& path, std::string* error = nullptr);

// PreparePrivateFolder for the folder "ozo" under base (under TempBaseFolder() when base is empty).
std::string PrepareTempFolder(std::string* error = nullptr, const std::string& base = {});

// Deletes everything inside the private folder and then the folder itself, as the workbench does at
// start-up. Symbolic links are removed, never followed. A folder that fails the checks of
// PrepareTempFolder is left alone. A missing folder counts as cleared. Returns false when something
// could not be removed (or the folder was refused), with the reason in *error.
bool ClearTempFolder(std::string* error = nullptr, const std::string& base = {});

}  // namespace ozo
