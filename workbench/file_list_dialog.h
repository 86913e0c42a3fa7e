#pragma once
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "workbench/file_list_model.h"

class CDirectoryTree;
class CDriveCombo;
class QLineEdit;
class QListWidget;
class QPushButton;

// The batch file-list dialog (resource 312): composes the list of files one input operand iterates
// over. The lists follow OZO_FileListModel; the folder is the dialog's own (the process's working
// folder never changes) and the next dialog starts in the folder this one showed last.
class OZO_DlgFileList : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 312;
    static constexpr int kPathEdit = 1130, kFiles = 1123, kProcessing = 1122;
    static constexpr int kAdd = 1124, kAddAll = 1125, kRemove = 1126, kRemoveAll = 1127, kClear = 1133;

    explicit OZO_DlgFileList(QWidget* ownerView);

    // Before the dialog runs: the operand's present list (UTF-8 paths), appended in order.
    void SetProcessingList(const std::vector<std::string>& paths) { model_.SetProcessingList(paths); }
    // After OK: the list in the order of giving and adding.
    std::vector<std::string> GetProcessingList() const { return model_.GetProcessingList(); }

    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();
    void OnClearList();
    void OnFolderChanged();
    void OnDriveChanged(int index);

    const OZO_FileListModel& Model() const { return model_; }
    CDirectoryTree* Tree() const { return tree_; }
    CDriveCombo* Drives() const { return drives_; }
    QListWidget* Files() const { return files_; }
    QListWidget* Processing() const { return processing_; }
    QLineEdit* PathEdit() const { return pathEdit_; }

    // The folder the next dialog starts in: the last one shown, at first the working folder.
    static std::string& LastFolder();

protected:
    // OnInitDialog: volumes, tree and lists from the last folder, on the first show.
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void ListFolderFiles(const std::string& folder);
    // The boxes show the model's lists.
    void ShowLists();

    OZO_FileListModel model_;
    QLineEdit* pathEdit_ = nullptr;
    CDirectoryTree* tree_ = nullptr;
    CDriveCombo* drives_ = nullptr;
    QListWidget* files_ = nullptr;
    QListWidget* processing_ = nullptr;
    std::string drive_;
    bool initialised_ = false;
};

// Runs the dialog for a list: true on OK with the composed list in `paths`. Replaceable, so that tests
// answer in place of a person; an empty runner restores the dialog. GUI thread only.
using FileListDialogRunner = std::function<bool(QWidget* owner, std::vector<std::string>& paths)>;
void SetFileListDialogRunner(FileListDialogRunner runner);
bool RunFileListDialog(QWidget* owner, std::vector<std::string>& paths);
