#pragma once
#include <string>
#include <unordered_map>
#include <vector>

// The lists of the batch file-list dialog without its widgets: the processing list (full paths, in
// the order given and added), the shown folder and its files not yet chosen. Paths are UTF-8 bytes
// and compare byte for byte; folders are named with "/" and the root is "/".
class OZO_FileListModel {
public:
    // Appends the paths in order, without a duplicate check (a list given back unchanged comes back
    // byte for byte).
    void SetProcessingList(const std::vector<std::string>& paths);
    // The processing list in the order of giving and adding.
    const std::vector<std::string>& GetProcessingList() const { return processing_; }

    // Lists the folder's regular, non-hidden files (read-only ones too) and makes it the shown
    // folder; the names not yet chosen become the unselected names. The shown files are then the whole
    // listing until the next add or remove. The number of files; 0 for a folder that cannot be read.
    int ListFolderFiles(const std::string& folder);
    const std::string& Folder() const { return folder_; }

    // "-->": each name of the shown folder not yet chosen is appended to the processing list.
    void Add(const std::vector<std::string>& names);
    // ">>": every shown file.
    void AddAll();
    // "<--": each entry of the shown folder leaves the processing list; entries of other folders stay.
    void Remove(const std::vector<std::string>& entries);
    // "<<": every entry of the shown folder.
    void RemoveAll();
    // "Clear processing list": every entry of every folder.
    void Clear();

    // What the two boxes show, each sorted: the shown folder's files and the processing list.
    const std::vector<std::string>& ShownFiles() const { return shownFiles_; }
    const std::vector<std::string>& ShownProcessing() const { return shownProcessing_; }
    // The unselected names, in the order they were listed or given back.
    const std::vector<std::string>& UnselectedNames() const { return unselected_; }
    // Both boxes refilled: the unselected names and the processing list, each sorted.
    void RefreshLists();

    // The folder joined with a name, and an entry's folder and name ("/a" is in "/").
    static std::string Join(const std::string& folder, const std::string& name);
    static std::string FolderOf(const std::string& path);
    static std::string NameOf(const std::string& path);
    // The folder's subfolders (hidden ones too), sorted; none for a folder that cannot be read.
    static std::vector<std::string> ListSubfolders(const std::string& folder);
    // The folder's regular non-hidden files, sorted; none for a folder that cannot be read.
    static std::vector<std::string> ListFiles(const std::string& folder);

private:
    void Append(std::string path);

    std::vector<std::string> processing_;
    // How often each path is in the processing list: adding asks this for every name.
    std::unordered_map<std::string, int> counts_;
    std::vector<std::string> unselected_;
    std::string folder_;
    std::vector<std::string> shownFiles_;
    std::vector<std::string> shownProcessing_;
};
