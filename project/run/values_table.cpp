/*
 * Holds a CSV table with one row per pass in memory, under a file lock, and writes it out whole.
 * Open comes first: it takes the lock and may load the rows of an earlier run, which tell the
 * caller what passes are done. The header must be in place before rows are set, because its value
 * columns fix the order of each row's fields. Rows are kept as finished text lines, so loaded ones
 * are written back without being parsed again. The lock lasts as long as the descriptor, which the
 * destructor closes.
 */
#include "project/run/values_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "io/atomic_file.h"
#include "project/run/run_files.h"
#include "project/run/run_plan.h"

namespace {

constexpr const char* kStatusColumn = "status";

}  // namespace

// Walks the line once with a single quoted/unquoted state. Starting with one empty field keeps
// back() valid, so an empty line gives one empty field. For example, a,"b,""c""" gives the two
// fields a and b,"c".
std::vector<std::string> SplitCsvLine(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') fields.back() += c;
            else if (i + 1 < line.size() && line[i + 1] == '"') fields.back() += line[++i];
            else quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

OZO_ValuesTable::~OZO_ValuesTable() {
    if (lockFd_ >= 0) close(lockFd_);
    // A table this run made and never wrote is no table.
    struct stat st {};
    if (createdByUs_ && stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        unlink(path_.c_str());
}

bool OZO_ValuesTable::Open(const std::string& path, bool keepRows, std::string& error) {
    path_ = path;
    const std::string what = "the values table " + path;
    // O_EXCL makes success prove that this run created the file, which decides later whether it
    // may be removed. O_NONBLOCK keeps the open from waiting on a FIFO. Reading is enough here:
    // flock needs no write access, and Commit writes through another file.
    int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0666);
    createdByUs_ = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot write " + what + ": " + std::strerror(errno);
        return false;
    }
    // Stored before the checks below, so the destructor closes the descriptor on each failing
    // return as well.
    lockFd_ = fd;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "cannot write " + what + ": it is " + FileKindWords(st.st_mode) + ", not a regular file";
        // Whatever stands at the path is not a table of this run, so the destructor must not
        // unlink it.
        createdByUs_ = false;
        return false;
    }
    // An empty table left by an older run holds nothing to keep.
    existed_ = !createdByUs_ && st.st_size > 0;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = what + " is in use by another run (each shard needs a table of its own)";
        return false;
    }
    // Without keepRows the old content stays unread, but existed_ is already set, so Commit still
    // knows that there was a table.
    if (!keepRows || createdByUs_) return true;
    std::string text;
    if (!ReadRegularFile(path, kMaxRunTextBytes, what, text, error)) return false;
    std::vector<std::string> lines;
    size_t at = 0;
    // A line without its line end was left by an interrupted writer: no line.
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        // Without this, the last field of a CRLF line would be "ok\r" and the pass would not count
        // as done.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    // The header stays empty here, so HasHeader tells the caller that one has still to be set.
    if (lines.empty() || lines[0].empty()) return true;
    header_ = lines[0];
    std::vector<std::string> fields = SplitCsvLine(header_);
    // A table of an older run has no status column: its rows were all made.
    const bool hasStatus = fields.size() > 1 && fields.back() == kStatusColumn;
    if (!hasStatus) header_ += std::string(",") + kStatusColumn;
    else fields.pop_back();
    // Field 0 is the pass. From "pass,input 3,mean,status" the status has been popped, first stops
    // at 2, and "mean" is left as the only value column.
    size_t first = 1;
    while (first < fields.size() && fields[first].compare(0, 6, "input ") == 0) ++first;
    valueColumns_.assign(fields.begin() + std::ptrdiff_t(std::min(first, fields.size())), fields.end());
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Only lines that start with a digit are rows; others are dropped and so are missing from
        // the next write. strtoll stops at the comma: "12,a.tif" is pass 12.
        if (line.empty() || line[0] < '0' || line[0] > '9') continue;
        const int64_t pass = std::strtoll(line.c_str(), nullptr, 10);
        Row row;
        // Adding the field keeps old rows as wide as the extended header and gives MarkFailed the
        // ending it looks for.
        row.line = hasStatus ? line : line + ",ok";
        row.ok = !hasStatus || SplitCsvLine(line).back() == "ok";
        // When a pass has several lines, the last one wins.
        rows_[pass] = std::move(row);
    }
    return true;
}

void OZO_ValuesTable::SetHeader(const std::vector<int>& inputIds, const std::vector<std::string>& valueColumns) {
    valueColumns_ = valueColumns;
    // Inputs 3 and 7 without value columns give "pass,input 3,input 7,status". Rows already loaded
    // are not laid out again.
    header_ = "pass";
    for (int id : inputIds) header_.append(",input ").append(std::to_string(id));
    for (const std::string& c : valueColumns_) header_.append(",").append(CsvField(c));
    header_.append(",").append(kStatusColumn);
}

bool OZO_ValuesTable::IsDone(int64_t pass) const {
    const auto it = rows_.find(pass);
    // A failed pass counts as not done, like one without a row, so a rerun makes it again.
    return it != rows_.end() && it->second.ok;
}

void OZO_ValuesTable::SetRow(int64_t pass, const std::vector<std::string>& inputs,
                             const std::map<std::string, std::string>& values, const std::string& status) {
    Row row;
    row.line = std::to_string(pass);
    for (const std::string& input : inputs) row.line.append(",").append(CsvField(input));
    for (const std::string& c : valueColumns_) {
        const auto it = values.find(c);
        // The comma is written even when the pass lacks the value, so later fields stay under
        // their columns: with columns mean and max and only max = 9, the row reads
        // "4,a.tif,,9,ok".
        row.line += ',';
        if (it != values.end()) row.line += CsvField(it->second);
    }
    row.line.append(",").append(CsvField(status));
    row.ok = status == "ok";
    rows_[pass] = std::move(row);
    madeRows_ = true;
}

void OZO_ValuesTable::MarkFailed(int64_t pass, const std::string& status) {
    const auto it = rows_.find(pass);
    // A row that already failed keeps its first failure text.
    if (it == rows_.end() || !it->second.ok) return;
    Row& row = it->second;
    // The status is the row's last field, after the values.
    constexpr std::string_view made = ",ok";
    if (!std::string_view(row.line).ends_with(made)) return;
    // Cuts the ending just matched, so "4,a.tif,9,ok" becomes "4,a.tif,9," followed by the
    // failure, with the values untouched.
    row.line.resize(row.line.size() - made.size());
    row.line.append(",").append(CsvField(status));
    row.ok = false;
}

bool OZO_ValuesTable::Commit(bool writeHeaderAlone, std::string& error) {
    // The header alone is written only if no rows were loaded and the file was new or empty at
    // Open.
    if (!madeRows_ && !(writeHeaderAlone && rows_.empty() && !existed_)) return true;
    if (header_.empty()) return true;
    OZOio::AtomicFile file(path_);
    std::string text = header_ + "\n";
    // The map orders by number, so pass 10 follows pass 9 rather than pass 1.
    for (const auto& [pass, row] : rows_) text.append(row.line).append("\n");
    // The chain stops at the first failure, so Commit is not reached after a failed Write.
    if (!file.Open() || !file.Write(text) || !file.Commit()) {
        error = "cannot write the values table " + path_ + ": " + file.ErrorText();
        return false;
    }
    createdByUs_ = false;
    return true;
}
