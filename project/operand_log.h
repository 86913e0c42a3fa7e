#pragma once
#include <map>
#include <vector>

#include "operands/project_text.h"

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

    TextLines lines;
    TextLines savedLines;
};
