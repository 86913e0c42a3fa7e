/*
 * Turns project lines into file bytes and back, and carries a save or a load through the log
 * manager. On a save, gather fills the logs first, BuildProjectText assembles their lines, and
 * those lines go to disk. On a load, the split lines go straight to ParseProjectText; checking
 * them is a separate call that yields a message, not a status. Of the failures met here, only a
 * RaisedStatus thrown by gather is caught.
 */
#include "project/project_file.h"

#include <QFile>
#include <QString>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "io/atomic_file.h"
#include "operations/catalogue/project_vocabulary.h"
#include "project/project_log_manager.h"

using namespace OZOengine::status_codes;

namespace {

QString FileName(const std::string& path) {
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

// A row with the code but a null text is passed over, so the number itself is shown, as in "Error
// 7".
std::string StatusText(int status) {
    for (const OZOengine::StatusRow& row : OZOengine::kStatusRows)
        if (row.code == status && row.text) return row.text;
    return "Error " + std::to_string(status);
}

}  // namespace

std::string JoinProjectLines(const TextLines& lines) {
    size_t size = 0;
    for (const std::string& line : lines) size += line.size() + 1;
    std::string bytes;
    bytes.reserve(size);
    for (const std::string& line : lines) {
        bytes += line;
        bytes += '\n';
    }
    return bytes;
}

TextLines SplitProjectBytes(std::string_view bytes) {
    TextLines lines;
    size_t from = 0;
    while (from < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", from);
        // For a last line without a line end, from becomes size + 1 and the loop stops. A final LF
        // adds no empty line: "a\r\n\r\nb\n" gives "a", "" and "b".
        if (end == std::string_view::npos) end = bytes.size();
        lines.emplace_back(bytes.substr(from, end - from));
        // CR LF is one line end, as is a CR alone (files from older editors).
        if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') ++end;
        from = end + 1;
    }
    return lines;
}

bool HoldsProjectBlocks(const TextLines& lines) {
    const std::string open = OpeningTag(KeyOpLog);
    const std::string close = ClosingTag(KeyOpLog);
    for (const std::string& line : lines) {
        const size_t at = line.find(open);
        // The first line holding the opening tag decides alone; later lines are not looked at.
        if (at == std::string::npos) continue;
        // A log whose closing tag shares its line holds no block a line can be read from.
        return line.find(close, at) == std::string::npos;
    }
    // Without a log, the replay's validation names what is missing.
    for (const std::string& line : lines)
        if (line.find_first_not_of(" \t") != std::string::npos) return true;
    return false;
}

bool ReadProjectFile(const std::string& path, TextLines& lines) {
    lines.clear();
    QFile file(FileName(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    lines = SplitProjectBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return true;
}

bool WriteProjectFile(const std::string& path, const TextLines& lines, std::string& reason) {
    // Tested before the replacement, so an empty document cannot take the place of an existing
    // file.
    if (lines.empty()) {
        reason = std::string(kProjectEmptyMessage);
        return false;
    }
    std::string error;
    if (!OZOio::ReplaceFile(path, JoinProjectLines(lines), &error)) {
        reason = "Cannot write the project file " + path + ": " + error;
        return false;
    }
    return true;
}

ProjectSaveResult SaveProject(const std::string& path, OZO_ProjLogMng& logs,
                              const std::function<void(OZO_ProjLogMng&)>& gather) {
    ProjectSaveResult result;
    try {
        if (gather) gather(logs);
    } catch (const OZOengine::RaisedStatus& raised) {
        int status = raised.Status();
        result.status = status;
        result.message = StatusText(status);
        return result;
    }
    logs.BuildProjectText();
    // A failed write leaves status at 0 and fills only the message, so callers have to test saved,
    // not status.
    result.saved = WriteProjectFile(path, logs.ProjectLines(), result.message);
    return result;
}

bool LoadProject(const std::string& path, OZO_ProjLogMng& logs) {
    TextLines lines;
    const bool opened = ReadProjectFile(path, lines);
    // Runs even when the file did not open: the empty lines then clear what the logs held from the
    // project before.
    logs.ParseProjectText(lines);
    return opened;
}

std::string ValidateProjectText(const TextLines& projectLines) {
    if (!HoldsProjectBlocks(projectLines)) return StatusText(ST_PROJECT_INVALID);
    std::string message;
    if (!HasElementBlock(projectLines, KeyProj, 0)) message = std::string(kNotValidProjectMessage);
    // The later assignment overwrites the earlier, so swapping these two tests would change the
    // message when both blocks are missing.
    if (!HasElementBlock(projectLines, KeyOpLog, 0)) message = std::string(kNoOperationsMessage);
    return message;
}
