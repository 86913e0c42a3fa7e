#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "operands/project_text.h"

class OZO_ProjLogMng;

inline constexpr std::string_view kSaveProjectErrorCaption = "Save project error";
inline constexpr std::string_view kReloadErrorCaption = "Reload error";
inline constexpr std::string_view kProjectEmptyMessage = "Project document is empty";
inline constexpr std::string_view kNotValidProjectMessage = "Not a valid OZO project";
inline constexpr std::string_view kNoOperationsMessage = "No operations in the project";

// The bytes of a project file: every line followed by one LF; no CR, no byte-order mark.
std::string JoinProjectLines(const TextLines& lines);
// Lines split at LF, CR LF or a CR alone; a last line without a line end is kept; every other byte
// stays as it is.
TextLines SplitProjectBytes(std::string_view bytes);
// False for loaded lines that cannot be a project: nothing but blanks (an empty file), or an "OpLog"
// that opens and closes on one line (a project written all on one line).
bool HoldsProjectBlocks(const TextLines& lines);

// Reads the file at the UTF-8 path; false, with no lines, when it cannot be opened.
bool ReadProjectFile(const std::string& path, TextLines& lines);
// Replaces the file whole, or leaves it as it was: the text goes to a temporary file beside it that
// takes the file's place only once written. False with the reason when writing fails or there are
// no lines ("Project document is empty").
bool WriteProjectFile(const std::string& path, const TextLines& lines, std::string& reason);

// Saving a project: gather fills the log manager's parts (settings, operation log rebuilt from the
// executed operations, operand records) and may raise a status (RaiseStatus); then the project text is built
// and written. Any failure leaves the previous file byte for byte and gives the message to show under
// kSaveProjectErrorCaption; the document then stays modified.
struct ProjectSaveResult {
    bool saved = false;
    int status = 0;       // the status gather threw, else 0
    std::string message;  // empty when saved
};
ProjectSaveResult SaveProject(const std::string& path, OZO_ProjLogMng& logs,
                              const std::function<void(OZO_ProjLogMng&)>& gather);

// Reads the file once and parses it into the log manager; the replay validates and runs the same
// project lines. False when the file cannot be opened.
bool LoadProject(const std::string& path, OZO_ProjLogMng& logs);

// The message to show under kReloadErrorCaption for loaded project lines, or empty when they may be
// replayed: "Supplied OZO project file is invalid" for lines without blocks (HoldsProjectBlocks),
// else a missing "OpLog" wins over a missing "Proj".
std::string ValidateProjectText(const TextLines& projectLines);
