/*
 * Carries a project between disk and its list of text lines, and checks such lines for required
 * blocks and sane numbers. Saving lets a callback fill the logs, has the log manager build the
 * project lines, then joins and writes them. Loading runs the other way: read, split, parse into
 * the logs. The checks work on lines alone and LoadProject runs neither, so its result says only
 * whether the file opened.
 */
#include "workbench/project_file.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <cctype>
#include <cstdint>
#include <map>

#include "engine/core/status_codes.h"
#include "operands/project_vocabulary.h"
#include "workbench/project_log_manager.h"

using namespace OZOengine::status_codes;

namespace {

QString FileName(const std::string& path) {
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

// A status with no row, or whose row has no text, is shown by its number.
std::string StatusText(int status) {
    for (const OZOengine::StatusRow& row : OZOengine::kStatusRows)
        if (row.code == status && row.text) return row.text;
    return "Error " + std::to_string(status);
}

// Limits of what a block may ask the workbench to make.
constexpr int64_t kMaxOperandId = 100000;
constexpr int64_t kMaxCellWidth = 120;
constexpr int64_t kMaxCellHeight = 90;
constexpr int64_t kMaxCorner = 1000000;

// The leading decimal integer of an element value as ReadRecordNumber sees it, kept wide so that a
// value past the int range is refused rather than wrapped or clamped into range.
bool LeadingInteger(const std::string& text, int64_t& out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    // Capping at 2^40 after each digit keeps the next multiplication by ten inside 64 bits,
    // however many digits follow, and still leaves the value far above every limit here.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), INT64_C(1) << 40);
    out = negative ? -v : v;
    // Only an empty text counts as no value. Text without digits, such as "abc", succeeds with 0,
    // which CheckBlockRecord refuses as an operand id but accepts as a corner.
    return !text.empty();
}

struct Corners {
    int64_t top = 0, left = 0, bottom = 0, right = 0;
    // Top sets 1, left 2, bottom 4 and right 8, so 0xF means that all four edges were read.
    int seen = 0;  // bit per edge
};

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

// Undoes JoinProjectLines: the final line break ends the last line and adds no empty one, so
// "a\nb\n" gives two lines. A carriage return is dropped only right before a line break; in
// "a\r\nb\r" the second line keeps its own.
TextLines SplitProjectBytes(std::string_view bytes) {
    TextLines lines;
    size_t from = 0;
    while (from < bytes.size()) {
        size_t end = bytes.find('\n', from);
        const bool terminated = end != std::string_view::npos;
        if (!terminated) end = bytes.size();
        size_t stop = end;
        if (terminated && stop > from && bytes[stop - 1] == '\r') --stop;
        lines.emplace_back(bytes.substr(from, stop - from));
        from = end + 1;
    }
    return lines;
}

// Clears lines first, so a file that cannot be opened leaves them empty.
bool ReadProjectFile(const std::string& path, TextLines& lines) {
    lines.clear();
    QFile file(FileName(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    lines = SplitProjectBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return true;
}

// Refuses an empty project before touching the file. QSaveFile writes to a temporary file and
// replaces the target only on commit, so a failed write leaves the earlier project in place.
// reason is set only on failure.
bool WriteProjectFile(const std::string& path, const TextLines& lines, std::string& reason) {
    if (lines.empty()) {
        reason = std::string(kProjectEmptyMessage);
        return false;
    }
    QSaveFile file(FileName(path));
    if (!file.open(QIODevice::WriteOnly)) {
        reason = "Cannot write the project file " + path + ": " + file.errorString().toStdString();
        return false;
    }
    const std::string bytes = JoinProjectLines(lines);
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        reason = "Cannot write the project file " + path + ": " + file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        reason = "Cannot write the project file " + path + ": " + file.errorString().toStdString();
        return false;
    }
    return true;
}

// An int thrown by gather ends the save before the text is built or the file opened, and comes
// back as status with its text. A failed write is told by saved and message alone; status is not
// set for it.
ProjectSaveResult SaveProject(const std::string& path, OZO_ProjLogMng& logs,
                              const std::function<void(OZO_ProjLogMng&)>& gather) {
    ProjectSaveResult result;
    try {
        if (gather) gather(logs);
    } catch (int status) {
        result.status = status;
        result.message = StatusText(status);
        return result;
    }
    logs.BuildProjectText();
    result.saved = WriteProjectFile(path, logs.projectLines, result.message);
    return result;
}

bool LoadProject(const std::string& path, OZO_ProjLogMng& logs) {
    TextLines lines;
    const bool opened = ReadProjectFile(path, lines);
    // Parsed even when the file did not open: the logs are then given an empty project, not left
    // unparsed.
    logs.ParseProjectText(lines);
    return opened;
}

std::string ValidateProjectText(const TextLines& projectLines) {
    std::string message;
    if (!HasElementBlock(projectLines, KeyProj, 0)) message = std::string(kNotValidProjectMessage);
    // The later test overwrites the earlier message, so a text lacking both blocks reports the
    // missing operations. An empty result means both were found.
    if (!HasElementBlock(projectLines, KeyOpLog, 0)) message = std::string(kNoOperationsMessage);
    return message;
}

// Returns 0 when the record's operand ids and frames are within limits, else ST_PROJECT_INVALID.
// Edges may come in any order, so they are first gathered per frame and compared only after the
// last line.
int CheckBlockRecord(const TextLines& record) {
    static const std::string kEdges[] = {std::string(KeyOpdTop), std::string(KeyOpdLeft), std::string(KeyOpdBot),
                                         std::string(KeyOpdRght)};
    std::map<std::string, Corners> frames;
    for (const std::string& line : record) {
        const std::string tag = GetTagName(line);
        if (tag.empty()) continue;
        int64_t value = 0;
        if (tag.starts_with(KeyOpdIdSrc) || tag.starts_with(KeyOpdIdDest)) {
            if (!LeadingInteger(GetElementTextInLine(line, tag), value)) continue;
            if (value < 1 || value > kMaxOperandId) return ST_PROJECT_INVALID;
            continue;
        }
        for (int edge = 0; edge < 4; ++edge) {
            if (!tag.starts_with(kEdges[edge])) continue;
            if (!LeadingInteger(GetElementTextInLine(line, tag), value)) break;
            if (value < -kMaxCorner || value > kMaxCorner) return ST_PROJECT_INVALID;
            // What follows the edge name in the tag names the frame, so edges with the same ending
            // meet in one entry. If an edge is repeated, its last value counts.
            Corners& c = frames[tag.substr(kEdges[edge].size())];
            int64_t* fields[] = {&c.top, &c.left, &c.bottom, &c.right};
            *fields[edge] = value;
            c.seen |= 1 << edge;
            break;
        }
    }
    for (const auto& [name, c] : frames) {
        if (c.seen != 0xF) continue;  // a missing edge is the record reader's to report
        if (name == KeySelect) {
            // Image coordinates; an empty or zero-wide selection is recorded as it was made.
            if (c.right < c.left || c.bottom < c.top) return ST_PROJECT_INVALID;
            continue;
        }
        if (c.right <= c.left || c.bottom <= c.top) return ST_PROJECT_INVALID;
        // The limits are inclusive: left 60 and right 180 make a width of 120 and pass, while
        // right 181 is refused.
        if (c.right - c.left > kMaxCellWidth || c.bottom - c.top > kMaxCellHeight) return ST_PROJECT_INVALID;
    }
    return 0;
}
