#pragma once
#include <memory>
#include <string>
#include <vector>

#include "operands/project_text.h"

// A batch's file list held once, beside the text of the log that records it: the block keeps one
// line naming the list in place of its entries, so that a pass reading or rewriting the block (its
// chosen file changes every pass) handles a few lines whatever the list's length. The project file
// keeps the entries themselves; HeldListLines gives them back when the log is written out.
struct OZO_HeldList {
    TextLines lines;                  // the entries as the file holds them
    std::vector<std::string> decoded;  // the paths, when an entry is escaped; else the entries are the paths
};

// The paths of a held list, sharing its lifetime.
std::shared_ptr<const std::vector<std::string>> HeldPaths(const std::shared_ptr<const OZO_HeldList>& list);

// The line standing for a held list; none of a list's entries (absolute paths) begins as it does.
bool IsHeldListLine(const std::string& line);
// Holds the entries of a list (between its opening and closing tags, as read from a file) when they
// are a list a block may run: every entry an absolute path without a tag. Gives the line standing for
// it, or an empty string (nothing held). The holder keeps the list alive: a line whose holders are
// all gone no longer resolves.
std::string HoldList(const TextLines& entries, std::shared_ptr<const OZO_HeldList>& holder);
// The list a held-list line names; null when the line names none alive.
std::shared_ptr<const OZO_HeldList> FindHeldList(const std::string& line);
