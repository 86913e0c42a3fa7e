#pragma once
#include <QComboBox>
#include <QTreeWidget>
#include <string>
#include <vector>

// The folder tree of the batch file-list dialog: one chain of open folders from "/" down to the shown
// folder, with the shown folder's subfolders below it. Double-clicking a subfolder descends into it,
// double-clicking a folder of the chain climbs to it; either tells the parent by a queued
// folderChanged. Names are kept as their bytes, so that any file name comes back unchanged.
class CDirectoryTree : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kId = 1131;

    explicit CDirectoryTree(QWidget* parent = nullptr);

    // The shown folder (UTF-8 bytes).
    std::string GetPath() const { return path_; }
    // Shows the chain down to the folder and its subfolders.
    void ShowFolder(const std::string& folder);
    // What a double-click on the node does.
    void OnDoubleClick(QTreeWidgetItem* node);
    // The node's folder name (bytes) and whether it is a node of the chain.
    static std::string NameOf(const QTreeWidgetItem* node);
    static bool IsPathNode(const QTreeWidgetItem* node);

signals:
    void folderChanged();

protected:
    // No expand buttons: the chain is always open and folders open by double-click only.
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

private:
    QTreeWidgetItem* MakeNode(const std::string& name, bool pathNode);
    void MarkPathNode(QTreeWidgetItem* node);
    void AddSubfolders(const std::string& folder, QTreeWidgetItem* node);
    std::string PathFromItem(const QTreeWidgetItem* node) const;

    std::string path_;
    QTreeWidgetItem* deepest_ = nullptr;
};

// The volume drop-down of the batch file-list dialog: "/", the home folder and the mounted volumes,
// sorted; each item's data is its folder (bytes).
class CDriveCombo : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kId = 1132;

    explicit CDriveCombo(QWidget* parent = nullptr);

    // Fills the items and selects the one holding the folder (the longest matching folder).
    void FillDrives(const std::string& currentFolder);
    // Adds one volume's folder, unless it is there already.
    void AddDrive(const std::string& folder);
    // The item's folder can be listed; otherwise "Drive %s: is not ready." names it and the result
    // is false.
    bool IsDriveReady(int index);
    // Selects the item of the folder; nothing changes when there is none.
    void SelectDrive(const std::string& folder);
    std::string DrivePath(int index) const;
    // The folders of the volumes offered: "/", home and the mounted ones.
    static std::vector<std::string> Volumes();
};
