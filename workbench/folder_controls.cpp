/*
 * Provides the two folder pickers of the dialog, a tree that shows one open chain of folders and a
 * drop-down of volumes. Both keep the folder's bytes as item data beside the decoded text and
 * build their paths from those bytes. In the tree, ShowFolder rebuilds the whole chain, while
 * OnDoubleClick trims or extends it, updates path_ and queues folderChanged. In the drop-down,
 * FillDrives collects the volumes through AddDrive, which drops duplicates, and then selects the
 * one that holds the current folder.
 */
#include "workbench/folder_controls.h"

#include <QByteArray>
#include <QDir>
#include <QMetaObject>
#include <QStorageInfo>
#include <QStyle>
#include <filesystem>
#include <system_error>

#include "platform/events/question_hook.h"
#include "platform/events/utf8_text.h"
#include "workbench/file_list_model.h"

namespace {

// The node's text is for display only; the name is read back from this role, so bytes that are not
// valid UTF-8 survive.
constexpr int kNameRole = Qt::UserRole;
constexpr int kPathNodeRole = Qt::UserRole + 1;

QByteArray Bytes(const std::string& text) { return QByteArray(text.data(), qsizetype(text.size())); }
std::string FromBytes(const QByteArray& bytes) { return std::string(bytes.constData(), size_t(bytes.size())); }

// Constructing the iterator opens the folder, which is enough to learn whether it can be read; an
// empty folder passes.
bool Listable(const std::string& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    return !ec;
}

// The folder's parts from the root: "/data/set" gives "/", "data" and "set".
std::vector<std::string> SplitPath(const std::string& folder) {
    std::vector<std::string> parts{"/"};
    size_t start = 0;
    while (start < folder.size()) {
        size_t slash = folder.find('/', start);
        if (slash == std::string::npos) slash = folder.size();
        // Empty parts are skipped, so "/data//set/" splits like "/data/set", and an empty folder
        // gives just the root.
        if (slash > start) parts.push_back(folder.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

}  // namespace

// The tree

CDirectoryTree::CDirectoryTree(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("tree%1").arg(kId));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(12);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node, int) { OnDoubleClick(node); });
}

std::string CDirectoryTree::NameOf(const QTreeWidgetItem* node) {
    return node ? FromBytes(node->data(0, kNameRole).toByteArray()) : std::string();
}

bool CDirectoryTree::IsPathNode(const QTreeWidgetItem* node) {
    return node && node->data(0, kPathNodeRole).toBool();
}

// The node has no parent yet and belongs to the caller until it is put into the tree.
QTreeWidgetItem* CDirectoryTree::MakeNode(const std::string& name, bool pathNode) {
    auto* node = new QTreeWidgetItem(QStringList(QString::fromUtf8(name.data(), qsizetype(name.size()))));
    node->setData(0, kNameRole, Bytes(name));
    node->setData(0, kPathNodeRole, pathNode);
    node->setIcon(0, style()->standardIcon(pathNode ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
    return node;
}

void CDirectoryTree::MarkPathNode(QTreeWidgetItem* node) {
    node->setData(0, kPathNodeRole, true);
    node->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon));
}

void CDirectoryTree::ShowFolder(const std::string& folder) {
    clear();
    // clear() has deleted the old nodes, so the pointer must be reset before the loop uses it as
    // the parent of the next part. No folderChanged is sent from here.
    deepest_ = nullptr;
    path_ = folder;
    for (const std::string& part : SplitPath(folder)) {
        QTreeWidgetItem* node = MakeNode(part, true);
        if (deepest_) deepest_->addChild(node);
        else addTopLevelItem(node);
        // Expanding works only on a node that is already in the tree, hence after it has been
        // attached.
        node->setExpanded(true);
        deepest_ = node;
    }
    setCurrentItem(deepest_);
    AddSubfolders(path_, deepest_);
}

void CDirectoryTree::AddSubfolders(const std::string& folder, QTreeWidgetItem* node) {
    // An unreadable folder simply has no subfolders to offer.
    for (const std::string& name : OZO_FileListModel::ListSubfolders(folder)) node->addChild(MakeNode(name, false));
    node->setExpanded(true);
}

std::string CDirectoryTree::PathFromItem(const QTreeWidgetItem* node) const {
    std::vector<std::string> names;
    // Collects from the node up to the root, for example "set", "data", "/", and then joins
    // backwards to "/", "/data" and "/data/set".
    for (; node; node = node->parent()) names.push_back(NameOf(node));
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path = path.empty() ? *it : OZO_FileListModel::Join(path, *it);
    return path;
}

void CDirectoryTree::OnDoubleClick(QTreeWidgetItem* node) {
    if (!node) return;
    // A subfolder joins the chain and its siblings go. Its parent is never null, because the one
    // top-level node is the root, which is a chain node from the start.
    if (!IsPathNode(node)) {
        MarkPathNode(node);
        QTreeWidgetItem* parent = node->parent();
        // Counting down keeps the remaining indexes valid while children are taken out. takeChild
        // only detaches, so the node has to be deleted here.
        for (int i = parent->childCount() - 1; i >= 0; --i)
            if (parent->child(i) != node) delete parent->takeChild(i);
    } else if (node == deepest_) {
        // The shown folder with subfolders stays; one without is read again.
        if (node->childCount() > 0) return;
    } else {
        while (node->childCount() > 0) delete node->takeChild(0);
    }
    deepest_ = node;
    setCurrentItem(node);
    path_ = PathFromItem(node);
    // Queued: the listing follows once the double-click has been handled.
    QMetaObject::invokeMethod(this, &CDirectoryTree::folderChanged, Qt::QueuedConnection);
    AddSubfolders(path_, node);
}

// The volumes

CDriveCombo::CDriveCombo(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("combo%1").arg(kId));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
}

std::vector<std::string> CDriveCombo::Volumes() {
    // May name a folder twice, for instance when the root is also reported as mounted; AddDrive
    // sorts that out.
    std::vector<std::string> folders{"/", ozo::Utf8(QDir::homePath())};
    // A file mounted on its own (a container's /etc/hosts) is no volume to browse.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        std::error_code ec;
        const std::string root = ozo::Utf8(volume.rootPath());
        if (volume.isValid() && std::filesystem::is_directory(root, ec)) folders.push_back(root);
    }
    return folders;
}

void CDriveCombo::AddDrive(const std::string& folder) {
    if (folder.empty() || findData(Bytes(folder)) >= 0) return;
    // Sorted by bytes, as the model sorts its lists.
    int at = 0;
    while (at < count() && DrivePath(at) < folder) ++at;
    insertItem(at, QString::fromUtf8(folder.data(), qsizetype(folder.size())), Bytes(folder));
}

void CDriveCombo::FillDrives(const std::string& currentFolder) {
    clear();
    for (const std::string& folder : Volumes()) AddDrive(folder);
    int best = -1;
    size_t bestLength = 0;
    for (int i = 0; i < count(); ++i) {
        const std::string drive = DrivePath(i);
        // The added slash keeps "/data" from holding "/database". The root needs its own test,
        // since "/" with another slash would match no ordinary path.
        const bool holds = drive == "/" || currentFolder == drive || currentFolder.starts_with(drive + "/");
        // With "/", "/data" and "/home/u" offered, "/data/set" matches the first two and the
        // longer "/data" wins.
        if (holds && drive.size() >= bestLength) best = i, bestLength = drive.size();
    }
    // Clearing, inserting and selecting all can change the current index, so a slot connected to
    // that signal may run during the fill.
    setCurrentIndex(best);
}

std::string CDriveCombo::DrivePath(int index) const {
    return index < 0 || index >= count() ? std::string() : FromBytes(itemData(index).toByteArray());
}

bool CDriveCombo::IsDriveReady(int index) {
    const std::string folder = DrivePath(index);
    // An index out of range gives an empty folder and is reported as not ready as well.
    if (!folder.empty() && Listable(folder)) return true;
    OZO_Question box;
    box.text = "Drive " + folder + ": is not ready.";
    box.caption = "Error";
    box.flags = OZO_Question::kOk | OZO_Question::kExclamation;
    box.owner = this;
    Ask(box);
    return false;
}

void CDriveCombo::SelectDrive(const std::string& folder) {
    const int index = findData(Bytes(folder));
    if (index >= 0) setCurrentIndex(index);
}
