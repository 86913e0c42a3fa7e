/*
 * Keeps the batch list and the remaining files of one folder in step. Append puts a path into
 * processing_ and raises its number in counts_, and Remove lowers both, so asking whether a path
 * is chosen is a hash lookup instead of a search. Adding moves names from unselected_ to
 * processing_, removing moves them back, and RefreshLists then derives the two sorted lists for
 * display. Add and Remove work on the folder that ListFolderFiles set last, so that call has to
 * come first.
 */
#include "workbench/file_list_model.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Removes the first `count` occurrences of each key from the list in one pass, keeping the order.
void RemoveFirstOccurrences(std::vector<std::string>& list, std::unordered_map<std::string, int> count) {
    if (count.empty()) return;
    std::erase_if(list, [&count](const std::string& item) {
        // The map is captured by reference because an algorithm may copy its predicate, and the
        // copies must share one set of numbers. With a count of 1 for "a", the list a, b, a
        // becomes b, a.
        auto it = count.find(item);
        if (it == count.end() || it->second == 0) return false;
        --it->second;
        return true;
    });
}

template <class Keep>
std::vector<std::string> ListEntries(const std::string& folder, Keep keep) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms keep an unreadable folder from throwing: a failed open gives an empty
    // list, and an error on the way ends the loop with the names read so far.
    fs::directory_iterator it(fs::path(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (keep(*it, name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The root already ends in a slash, so "/" and "a" give "/a", while "/data" and "a" give
// "/data/a". Paths are compared as text, so a doubled slash would make one file look like two.
std::string OZO_FileListModel::Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// "/data/a" gives "/data", "/a" gives "/", and a path without a slash gives an empty folder.
// Remove compares this result with folder_ as text.
std::string OZO_FileListModel::FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string OZO_FileListModel::NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> OZO_FileListModel::ListSubfolders(const std::string& folder) {
    return ListEntries(folder, [](const fs::directory_entry& entry, const std::string&) {
        std::error_code ec;
        return entry.is_directory(ec);
    });
}

std::vector<std::string> OZO_FileListModel::ListFiles(const std::string& folder) {
    return ListEntries(folder, [](const fs::directory_entry& entry, const std::string& name) {
        std::error_code ec;
        // A type that cannot be read counts as "no" instead of throwing. The check follows
        // symbolic links, so a link to a regular file is listed too.
        return name.front() != '.' && entry.is_regular_file(ec);
    });
}

void OZO_FileListModel::Append(std::string path) {
    // Counted before the move, which leaves the path unspecified.
    ++counts_[path];
    processing_.push_back(std::move(path));
}

// Adds to what is there and leaves unselected_ alone, so the folder must be listed afterwards for
// its unselected names to leave out these paths.
void OZO_FileListModel::SetProcessingList(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) Append(path);
    RefreshLists();
}

int OZO_FileListModel::ListFolderFiles(const std::string& folder) {
    folder_ = folder;
    shownFiles_ = ListFiles(folder);
    unselected_.clear();
    if (counts_.empty()) {
        unselected_ = shownFiles_;
    } else {
        for (const std::string& name : shownFiles_)
            if (!counts_.contains(Join(folder_, name))) unselected_.push_back(name);
    }
    return int(shownFiles_.size());
}

void OZO_FileListModel::Add(const std::vector<std::string>& names) {
    if (names.empty()) return;
    // These pointers refer into names, which may be shownFiles_ itself, so that list must stay
    // untouched until RefreshLists.
    std::vector<const std::string*> added;
    counts_.reserve(counts_.size() + names.size());
    for (const std::string& name : names) {
        std::string full = Join(folder_, name);
        // Also skips a name given twice, since the first one has been counted by then.
        if (counts_.contains(full)) continue;
        Append(std::move(full));
        added.push_back(&name);
    }
    // A name added was an unselected one: when as many were added as there are, none is left.
    if (added.size() == unselected_.size()) {
        unselected_.clear();
    } else {
        std::unordered_map<std::string, int> taken;
        for (const std::string* name : added) ++taken[*name];
        RemoveFirstOccurrences(unselected_, std::move(taken));
    }
    RefreshLists();
}

// The shown files are read only before the boxes are refilled at the end.
void OZO_FileListModel::AddAll() { Add(shownFiles_); }

void OZO_FileListModel::Remove(const std::vector<std::string>& entries) {
    if (entries.empty()) return;
    std::unordered_map<std::string, int> removed;
    for (const std::string& entry : entries) {
        if (FolderOf(entry) != folder_) continue;
        // counts_ stays unchanged during this loop, so removed can be held against it: of three
        // selections of an entry held twice, the third is skipped.
        auto it = counts_.find(entry);
        // A selection naming an entry more often than the list holds it removes what is there.
        if (it == counts_.end() || removed[entry] == it->second) continue;
        ++removed[entry];
        unselected_.push_back(NameOf(entry));
    }
    for (const auto& [entry, n] : removed) {
        auto it = counts_.find(entry);
        // A path at zero must be erased, because Add and ListFolderFiles test for the key and not
        // for its number.
        if ((it->second -= n) == 0) counts_.erase(it);
    }
    RemoveFirstOccurrences(processing_, std::move(removed));
    RefreshLists();
}

void OZO_FileListModel::RemoveAll() { Remove(shownProcessing_); }

void OZO_FileListModel::Clear() {
    // Runs first so that the shown folder's names return to unselected_; the entries of other
    // folders are then simply dropped.
    RemoveAll();
    processing_.clear();
    counts_.clear();
    RefreshLists();
}

void OZO_FileListModel::RefreshLists() {
    // Lists usually come in order already (a folder's listing, its files added in turn).
    shownFiles_ = unselected_;
    if (!std::is_sorted(shownFiles_.begin(), shownFiles_.end())) std::sort(shownFiles_.begin(), shownFiles_.end());
    shownProcessing_ = processing_;
    if (!std::is_sorted(shownProcessing_.begin(), shownProcessing_.end()))
        std::sort(shownProcessing_.begin(), shownProcessing_.end());
}
