/*
 * Lets the user gather files from several folders into one list for batch processing. The model
 * holds both the current folder's files and the processing list; the two list widgets merely show
 * it. A button hands its request, with the selected paths where needed, to the model, and both
 * widgets are then refilled from it. A change of folder, by tree or by drive, passes through
 * ListFolderFiles, which also remembers the folder for the next dialog. Callers enter through
 * RunFileListDialog, which a runner set beforehand can replace.
 */
#include "workbench/file_list_dialog.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "platform/qt/question_dialogs.h"
#include "workbench/folder_controls.h"

namespace {

// The item keeps the path's own bytes beside its text. A file name that is not valid UTF-8 changes
// when it is decoded for display, and the shown text could not be turned back into the real path.
constexpr int kBytesRole = Qt::UserRole;

std::string FromBytes(const QByteArray& bytes) { return std::string(bytes.constData(), size_t(bytes.size())); }

QString Shown(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QListWidget* MakeList(int id, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("list%1").arg(id));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return list;
}

void Fill(QListWidget* list, const std::vector<std::string>& texts) {
    // Refilling drops the selection, so the selected texts have to be read before the lists are
    // shown again.
    list->clear();
    for (const std::string& text : texts) {
        auto* item = new QListWidgetItem(Shown(text), list);
        // Long paths run past the box; the whole one shows on hovering.
        item->setToolTip(item->text());
        item->setData(kBytesRole, QByteArray(text.data(), qsizetype(text.size())));
    }
}

std::vector<std::string> SelectedTexts(const QListWidget* list) {
    std::vector<std::string> texts;
    // In the order shown, as a list box reads its selected indices.
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected()) texts.push_back(FromBytes(list->item(row)->data(kBytesRole).toByteArray()));
    return texts;
}

QPushButton* MakeButton(const char* text, int id, QWidget* parent) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    // In a dialog, push buttons are auto-default unless told otherwise, and Enter would then press
    // the focused one instead of OK.
    button->setAutoDefault(false);
    return button;
}

// The folder itself when it still exists, else the nearest existing folder above it.
std::string ExistingFolder(std::string folder) {
    // With an error code the test answers false for a folder that cannot be examined, instead of
    // throwing, and the search goes on upwards. If /data/a/b is wanted and just /data is left, the
    // result is /data; the root ends the loop untested.
    std::error_code ec;
    while (!folder.empty() && folder != "/" && !std::filesystem::is_directory(folder, ec))
        folder = OZO_FileListModel::FolderOf(folder);
    return folder.empty() ? std::string("/") : folder;
}

FileListDialogRunner& Runner() {
    // Created empty on first use, and an empty runner means the real dialog is shown.
    static FileListDialogRunner runner;
    return runner;
}

}  // namespace

std::string& OZO_DlgFileList::LastFolder() {
    // One folder shared by all dialogs of the process. It starts as the working directory at the
    // time of the first call and afterwards follows the folder last listed.
    static std::string folder = FromBytes(QDir::currentPath().toUtf8());
    return folder;
}

// Builds and connects the widgets but lists nothing yet. The contents wait for the first show, so
// that a processing list can be set in between.
OZO_DlgFileList::OZO_DlgFileList(QWidget* ownerView) : QDialog(ownerView) {
    setObjectName(QStringLiteral("OZO_DlgFileList_%1").arg(kResource));
    setWindowTitle(QStringLiteral("Select file list for batch processing"));

    pathEdit_ = new QLineEdit(this);
    pathEdit_->setObjectName(QStringLiteral("edit%1").arg(kPathEdit));
    pathEdit_->setReadOnly(true);
    tree_ = new CDirectoryTree(this);
    drives_ = new CDriveCombo(this);
    files_ = MakeList(kFiles, this);
    processing_ = MakeList(kProcessing, this);
    auto* filesCaption = new QLabel(QStringLiteral("Files in this directory"), this);
    filesCaption->setObjectName(QStringLiteral("static1135"));
    auto* processingCaption = new QLabel(QStringLiteral("List of files selected for processing"), this);
    processingCaption->setObjectName(QStringLiteral("static1136"));
    QPushButton* add = MakeButton("-->", kAdd, this);
    QPushButton* addAll = MakeButton(">>", kAddAll, this);
    QPushButton* remove = MakeButton("<--", kRemove, this);
    QPushButton* removeAll = MakeButton("<<", kRemoveAll, this);
    QPushButton* clearList = MakeButton("Clear processing list", kClear, this);
    QPushButton* ok = MakeButton("OK", 1, this);
    ok->setDefault(true);
    QPushButton* cancel = MakeButton("Cancel", 2, this);

    auto* folderColumn = new QVBoxLayout;
    folderColumn->addWidget(pathEdit_);
    folderColumn->addWidget(tree_, 1);
    folderColumn->addWidget(drives_);
    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    for (QPushButton* button : {add, addAll, remove, removeAll}) {
        // Sized from one fixed text and not from each button's own, so the four come out equally
        // wide.
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("-->")) * 3);
        moves->addWidget(button);
    }
    moves->addStretch(1);
    auto* lists = new QGridLayout;
    lists->addWidget(filesCaption, 0, 0);
    lists->addWidget(files_, 1, 0);
    lists->addLayout(moves, 1, 1);
    lists->addWidget(processingCaption, 0, 2);
    lists->addWidget(processing_, 1, 2);
    lists->setColumnStretch(0, 2);
    // Full paths need the room more than plain names.
    lists->setColumnStretch(2, 4);
    auto* top = new QHBoxLayout;
    top->addLayout(folderColumn, 2);
    top->addLayout(lists, 5);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clearList);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    // About the template's 522 x 167 dialog units.
    resize(800, 320);

    connect(add, &QPushButton::clicked, this, &OZO_DlgFileList::OnAdd);
    connect(addAll, &QPushButton::clicked, this, &OZO_DlgFileList::OnAddAll);
    connect(remove, &QPushButton::clicked, this, &OZO_DlgFileList::OnRemove);
    connect(removeAll, &QPushButton::clicked, this, &OZO_DlgFileList::OnRemoveAll);
    connect(clearList, &QPushButton::clicked, this, &OZO_DlgFileList::OnClearList);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tree_, &CDirectoryTree::folderChanged, this, &OZO_DlgFileList::OnFolderChanged);
    // This signal comes from the user's choice and not from a selection made in code, so putting
    // the old drive back in OnDriveChanged does not call that slot again.
    connect(drives_, &QComboBox::activated, this, &OZO_DlgFileList::OnDriveChanged);
}

void OZO_DlgFileList::showEvent(QShowEvent* event) {
    // Hiding and showing the dialog again must not reset its folder and lists, so the set-up runs
    // once.
    if (!initialised_) OnInitDialog();
    QDialog::showEvent(event);
}

void OZO_DlgFileList::OnInitDialog() {
    initialised_ = true;
    // The remembered folder may have been deleted since it was last listed.
    const std::string folder = ExistingFolder(LastFolder());
    drives_->FillDrives(folder);
    // Remembered so that OnDriveChanged has a drive to return to.
    drive_ = drives_->DrivePath(drives_->currentIndex());
    tree_->ShowFolder(folder);
    // Uses the path the tree reports, so that the files listed match the folder it shows.
    ListFolderFiles(tree_->GetPath());
    model_.RefreshLists();
    // ListFolderFiles has already drawn the lists, but before the model was refreshed, so they are
    // drawn once more.
    ShowLists();
}

void OZO_DlgFileList::ListFolderFiles(const std::string& folder) {
    pathEdit_->setText(Shown(folder));
    pathEdit_->setToolTip(pathEdit_->text());
    model_.ListFolderFiles(folder);
    // Stored at the time of listing, so the folder is remembered even if the dialog is cancelled.
    LastFolder() = folder;
    ShowLists();
}

void OZO_DlgFileList::ShowLists() {
    Fill(files_, model_.ShownFiles());
    Fill(processing_, model_.ShownProcessing());
}

void OZO_DlgFileList::OnAdd() {
    model_.Add(SelectedTexts(files_));
    ShowLists();
}

void OZO_DlgFileList::OnAddAll() {
    model_.AddAll();
    ShowLists();
}

void OZO_DlgFileList::OnRemove() {
    // The selection comes from the processing list here, whereas OnAdd takes it from the folder's
    // files.
    model_.Remove(SelectedTexts(processing_));
    ShowLists();
}

void OZO_DlgFileList::OnRemoveAll() {
    model_.RemoveAll();
    ShowLists();
}

void OZO_DlgFileList::OnClearList() {
    model_.Clear();
    ShowLists();
}

void OZO_DlgFileList::OnFolderChanged() { ListFolderFiles(tree_->GetPath()); }

void OZO_DlgFileList::OnDriveChanged(int index) {
    // With a drive that is not ready, the combo goes back to the last good one, while tree, path
    // and lists stay as they are.
    if (!drives_->IsDriveReady(index)) {
        drives_->SelectDrive(drive_);
        return;
    }
    // Updated after the readiness test, so drive_ holds a drive that could be opened.
    drive_ = drives_->DrivePath(index);
    tree_->ShowFolder(drive_);
    ListFolderFiles(tree_->GetPath());
}

// Setting an empty runner brings the real dialog back.
void SetFileListDialogRunner(FileListDialogRunner runner) { Runner() = std::move(runner); }

// The paths serve as both the starting list and the result. On cancel they are left untouched; on
// OK they are replaced as a whole, possibly by an empty list. A runner, when set, takes over
// completely, including what is written to the paths.
bool RunFileListDialog(QWidget* owner, std::vector<std::string>& paths) {
    if (Runner()) return Runner()(owner, paths);
    OZO_DlgFileList dialog(owner);
    dialog.SetProcessingList(paths);
    if (RunModalDialog(dialog) != QDialog::Accepted) return false;
    paths = dialog.GetProcessingList();
    return true;
}
