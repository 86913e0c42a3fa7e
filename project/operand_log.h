#pragma once
#include <map>
#include <vector>

#include "operands/project_text.h"
#include "project/log_lines.h"

// The operand log: one "Opd" block per operand with settings to remember, its first element the
// "OpdId". Kept in step with the operation log by the project log manager.
class OZO_OpdLog {
public:
    virtual ~OZO_OpdLog() = default;

    // Appends the content of the "OpdLog" block found from start; the index of its closing line, or
    // start when there is none.
    int ReadFromProject(const TextLines& projectLines, int start);
    // Removes the first block of each id.
    void RemoveOperands(const std::vector<int>& ids);
    // Gives each block whose id the map holds the new id; each block is changed at most once.
    void RenumberOperands(const std::map<int, int>& renumbered);

    const TextLines& Lines() const { return lines; }
    void SetLines(TextLines text) { lines.Assign(std::move(text)); }
    void ClearLines() { lines.Clear(); }
    // The copy an edit keeps to go back to, as the operation log's.
    const TextLines& SavedLines() const { return savedLines; }
    void SaveLines() { savedLines = lines.Text(); }
    void ClearSaved() { savedLines.clear(); }
    // Takes the saved copy back as the lines, keeping the copy; false (nothing changed) when none is kept.
    bool RestoreSaved();

private:
    OZO_LogLines lines;
    TextLines savedLines;
};
