/*
 * Edits the operand log as plain text lines, finding each block by its tags and reading its id
 * from the content. Removal and renumbering share one scan: BlockFrom reports a block's open and
 * close lines, and the next search starts at that close line. The saved copy is kept beside the
 * lines and is not touched by these edits.
 */
#include "project/operand_log.h"

#include "operations/catalogue/project_vocabulary.h"

namespace {

const std::string kOpdOpen = std::string(KeyTagOpen) + std::string(KeyOpd) + std::string(KeyTagEnd);
const std::string kOpdClose = std::string(KeyTagClose) + std::string(KeyOpd) + std::string(KeyTagEnd);

// The block found from start; false when no complete block follows.
bool BlockFrom(const TextLines& lines, int start, TextLines& content, int& open, int& close) {
    content.clear();
    const int count = static_cast<int>(lines.size());
    if (start < 0 || start >= count) return false;
    open = FindLineContaining(lines, kOpdOpen, start, false);
    if (open >= count) return false;
    close = ExtractElementLines(lines, KeyOpd, start, content);
    // The close line must hold the closing tag itself, so a block cut off at the end of the log
    // counts as none and ends the scan.
    return close > open && lines[close].find(kOpdClose) != std::string::npos;
}

int IdOf(const TextLines& content) { return static_cast<int>(ParseLongText(GetElementText(content, KeyOpdId))); }

}  // namespace

int OZO_OpdLog::ReadFromProject(const TextLines& projectLines, int start) {
    if (!HasElementBlock(projectLines, KeyOpdLog, start)) return start;
    TextLines read;
    const int close = ExtractElementLines(projectLines, KeyOpdLog, start, read);
    // Lines already in the log stay in front of the ones read.
    lines.Append(read.begin(), read.end());
    return close;
}

bool OZO_OpdLog::RestoreSaved() {
    if (savedLines.empty()) return false;
    lines.Assign(savedLines);
    return true;
}

void OZO_OpdLog::RemoveOperands(const std::vector<int>& ids) {
    if (lines.empty() || ids.empty()) return;
    TextLines content;
    for (int id : ids) {
        int open = 0, close = 0;
        // Each id searches from the top again, because an erase shifts the lines after it. The
        // break after the erase matters too: open and close no longer fit the lines.
        for (int scan = 0; scan < static_cast<int>(lines.size()) - 1; scan = close) {
            if (!BlockFrom(lines, scan, content, open, close)) break;
            if (IdOf(content) == id) {
                lines.Erase(size_t(open), size_t(close) + 1);
                break;
            }
        }
    }
}

void OZO_OpdLog::RenumberOperands(const std::map<int, int>& renumbered) {
    if (renumbered.empty() || lines.size() < 2) return;
    TextLines content;
    int open = 0, close = 0;
    // Going on from the close line keeps a changed block from being matched again: with 3 to 4 and
    // 4 to 5 in the map, block 3 becomes 4 and stays 4.
    for (int scan = 0; scan < static_cast<int>(lines.size()) - 1; scan = close) {
        if (!BlockFrom(lines, scan, content, open, close)) break;
        const auto it = renumbered.find(IdOf(content));
        if (it == renumbered.end()) continue;
        const int at = FindLineContaining(lines, KeyOpdId, scan, false);
        // Set replaces one line by one line, so close is still right for the next scan.
        if (at < close) lines.Set(size_t(at), MakeIntElement(KeyOpdId, it->second));
    }
}
