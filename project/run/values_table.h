#pragma once
// The values table of a run without a person: one row per pass, held by one run at a time, replaced
// whole, and completed (never duplicated) by a rerun of the passes left.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class OZO_ValuesTable {
public:
    OZO_ValuesTable() = default;
    ~OZO_ValuesTable();
    OZO_ValuesTable(const OZO_ValuesTable&) = delete;
    OZO_ValuesTable& operator=(const OZO_ValuesTable&) = delete;

    // Takes the table at path for this run: an advisory lock, refused while another run holds it.
    // With keepRows the existing table's header and rows are read (lines ending in CRLF as in LF; a
    // last row left without its line end is no row). False with the reason in error.
    bool Open(const std::string& path, bool keepRows, std::string& error);

    bool HasHeader() const { return !header_.empty(); }
    // "pass", "input N" for each list input, the value columns, "status".
    void SetHeader(const std::vector<int>& inputIds, const std::vector<std::string>& valueColumns);

    // A pass with a row whose status is "ok".
    bool IsDone(int64_t pass) const;
    // The pass's row, replacing any row the pass had: its inputs' files, its values by column name (a
    // column the header lacks is left out, one the pass lacks is empty) and its status ("ok" or
    // the failure's text).
    void SetRow(int64_t pass, const std::vector<std::string>& inputs, const std::map<std::string, std::string>& values,
                const std::string& status);

    // The pass's row, made "ok", now says the failure found after it (a save that did not land),
    // its values kept. A pass without a row is left alone.
    void MarkFailed(int64_t pass, const std::string& status);

    // Writes header and rows in pass order through a temporary renamed over the table. With no row
    // made by this run the table is written only when it has none yet and writeHeaderAlone is set
    // (a shard with no pass); otherwise it stays as it was. False with the reason in error.
    bool Commit(bool writeHeaderAlone, std::string& error);

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int lockFd_ = -1;
    bool createdByUs_ = false;
    bool existed_ = false;
    std::string header_;
    std::vector<std::string> valueColumns_;
    struct Row {
        std::string line;
        bool ok = false;
    };
    std::map<int64_t, Row> rows_;
    bool madeRows_ = false;
};

// The fields of one CSV line: quoted fields may hold commas and doubled quotes.
std::vector<std::string> SplitCsvLine(const std::string& line);
