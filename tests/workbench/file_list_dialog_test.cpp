// The batch file-list dialog offscreen over a temporary folder tree: the buttons, the folder tree's
// descent and climb, the volumes, and the runner that opens it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/qt/question_dialogs.h"
#include "tests/platform/qt_application.h"
#include "workbench/file_list_dialog.h"
#include "workbench/folder_controls.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Rows are read in display order, so a comparison with the result checks the sorting as well as
// the content.
Names Shown(const QListWidget* list) {
    Names texts;
    for (int row = 0; row < list->count(); ++row) texts.push_back(list->item(row)->text().toStdString());
    return texts;
}

// The names of the tree's nodes, depth first, a subfolder node marked with "+".
Names TreeNames(const CDirectoryTree& tree) {
    Names names;
    std::vector<QTreeWidgetItem*> stack;
    // Pushed last to first, so the stack pops the first top-level node first. With children a and
    // b, b goes in before a, and a's whole subtree is visited before b.
    for (int i = tree.topLevelItemCount() - 1; i >= 0; --i) stack.push_back(tree.topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* node = stack.back();
        stack.pop_back();
        names.push_back((CDirectoryTree::IsPathNode(node) ? "" : "+") + CDirectoryTree::NameOf(node));
        for (int i = node->childCount() - 1; i >= 0; --i) stack.push_back(node->child(i));
    }
    return names;
}

// The chain from "/" down to the folder, as TreeNames gives it.
Names Chain(const std::string& folder) {
    // relative_path() drops the root, so "/" appears once: "/tmp/t/top" gives "/", "tmp", "t",
    // "top".
    Names names{"/"};
    for (const auto& part : fs::path(folder).relative_path()) names.push_back(part.string());
    return names;
}

// Searches the whole depth for the exact text and returns the first match, or null, which
// DoubleClick reports as a failure.
QTreeWidgetItem* FindNode(const CDirectoryTree& tree, const std::string& name) {
    for (QTreeWidgetItem* node : tree.findItems(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchRecursive))
        return node;
    return nullptr;
}

// Finds the button by its object name, "button" followed by the id. A failed ASSERT leaves only
// this helper, so the calling test goes on to its next check.
void Click(const OZO_DlgFileList& dialog, int id) {
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

void DoubleClick(CDirectoryTree& tree, QTreeWidgetItem* node) {
    ASSERT_NE(node, nullptr);
    // visualItemRect gives viewport coordinates, which is why the mouse events go to
    // tree.viewport() and not to the tree itself.
    const QPoint at = tree.visualItemRect(node).center();
    // A click first, as a double-click begins with one: the tree takes the press of the pair.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, at);
    // The folder change is queued behind the double-click.
    QCoreApplication::processEvents();
}

// top/: x.tif, y.tif, sub1/ (s.tif), sub2/.
class FileListDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        // mkdtemp replaces the X's in place, so it needs a writable string; root is copied only
        // after the call.
        std::string pattern = (fs::temp_directory_path() / "ozo-dialog-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        top = root + "/top";
        fs::create_directories(top + "/sub1");
        fs::create_directories(top + "/sub2");
        for (const char* name : {"x.tif", "y.tif", "sub1/s.tif"}) std::ofstream(top + "/" + name) << "x";
        workingFolder = QDir::currentPath();
        // LastFolder is shared between dialogs and outlives them. Setting it before a dialog is
        // built makes each test start in its own tree, whatever the test before left there.
        OZO_DlgFileList::LastFolder() = top;
        // Answers each question with OK at once, so no message box can block the test, and records
        // it. The hook captures this, so TearDown must clear it before the fixture is destroyed.
        SetQuestionHook([this](const OZO_Question& q) {
            questions.push_back(q);
            return OZO_Answer{OZO_Answer::kIdOk, {}, {}};
        });
    }
    void TearDown() override {
        SetQuestionHook({});
        SetModalDialogRunner({});
        EXPECT_EQ(QDir::currentPath(), workingFolder);  // never changed by the dialog
        // The error_code overload reports a failure without throwing, so a tree the test has
        // already partly deleted does not break the teardown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    std::string root, top;
    QString workingFolder;
    std::vector<OZO_Question> questions;
};

TEST_F(FileListDialogTest, OpensInTheLastFolderWithTheGivenListAndMovesFilesBothWays) {
    OZO_DlgFileList dialog(nullptr);
    // An entry from a folder the dialog does not show, so the steps below can tell which buttons
    // act on the shown folder only.
    dialog.SetProcessingList({"/elsewhere/z.tif"});
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Select file list for batch processing");
    EXPECT_EQ(dialog.PathEdit()->text().toStdString(), top);
    Names tree = Chain(top);
    tree.insert(tree.end(), {"+sub1", "+sub2"});
    EXPECT_EQ(TreeNames(*dialog.Tree()), tree);
    EXPECT_EQ(Shown(dialog.Files()), (Names{"x.tif", "y.tif"}));
    EXPECT_EQ(Shown(dialog.Processing()), (Names{"/elsewhere/z.tif"}));

    dialog.Files()->item(1)->setSelected(true);
    Click(dialog, OZO_DlgFileList::kAdd);
    EXPECT_EQ(Shown(dialog.Files()), (Names{"x.tif"}));
    EXPECT_EQ(Shown(dialog.Processing()), (Names{"/elsewhere/z.tif", top + "/y.tif"}));
    Click(dialog, OZO_DlgFileList::kAddAll);
    // GetProcessingList keeps the order of adding, y before x, while the list on screen is sorted.
    EXPECT_EQ(dialog.GetProcessingList(), (Names{"/elsewhere/z.tif", top + "/y.tif", top + "/x.tif"}));

    // Shown sorted: "/elsewhere/z.tif" first, then x and y.
    dialog.Processing()->item(2)->setSelected(true);
    Click(dialog, OZO_DlgFileList::kRemove);
    // Row 2 was y.tif: removed from the processing list, it returns to the files of the shown
    // folder, while x.tif stays in the processing list.
    EXPECT_EQ(Shown(dialog.Files()), (Names{"y.tif"}));
    Click(dialog, OZO_DlgFileList::kRemoveAll);
    // Remove all takes back x.tif, which lies in top, and leaves the entry from elsewhere; only
    // Clear below drops that one too.
    EXPECT_EQ(dialog.GetProcessingList(), (Names{"/elsewhere/z.tif"}));
    Click(dialog, OZO_DlgFileList::kClear);
    EXPECT_TRUE(dialog.GetProcessingList().empty());
    EXPECT_EQ(Shown(dialog.Files()), (Names{"x.tif", "y.tif"}));
    EXPECT_TRUE(questions.empty());
}

TEST_F(FileListDialogTest, DoubleClicksDescendAndClimbAndTheNextDialogStartsWhereThisOneEnded) {
    {
        OZO_DlgFileList dialog(nullptr);
        dialog.show();
        // The double-clicks aim at item rectangles on screen, so the window has to be exposed
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        CDirectoryTree& tree = *dialog.Tree();
        DoubleClick(tree, FindNode(tree, "sub1"));
        EXPECT_EQ(tree.GetPath(), top + "/sub1");
        EXPECT_EQ(dialog.PathEdit()->text().toStdString(), top + "/sub1");
        EXPECT_EQ(TreeNames(tree), Chain(top + "/sub1"));  // sub2 gone, sub1 has no subfolders
        EXPECT_EQ(Shown(dialog.Files()), (Names{"s.tif"}));
        // s.tif now sits in the processing list and has to survive the folder changes that follow.
        Click(dialog, OZO_DlgFileList::kAddAll);

        // The shown folder with subfolders stays as it is.
        fs::create_directories(top + "/sub1/deeper");
        // sub1 is already the shown folder but had no child nodes, so this double-click reads the
        // disk again and finds "deeper". The second one finds a child node and leaves the tree
        // unchanged.
        DoubleClick(tree, FindNode(tree, "sub1"));
        EXPECT_EQ(TreeNames(tree).back(), "+deeper");  // none before: read again
        DoubleClick(tree, FindNode(tree, "sub1"));
        EXPECT_EQ(TreeNames(tree).back(), "+deeper");

        DoubleClick(tree, FindNode(tree, "top"));
        // After climbing, sub1 is no longer part of the chain: it is a "+" node again, next to its
        // sibling sub2.
        Names climbed = Chain(top);
        climbed.insert(climbed.end(), {"+sub1", "+sub2"});
        EXPECT_EQ(TreeNames(tree), climbed);
        EXPECT_EQ(Shown(dialog.Files()), (Names{"x.tif", "y.tif"}));
        EXPECT_EQ(Shown(dialog.Processing()), (Names{top + "/sub1/s.tif"}));
        // "<<" here leaves sub1's entry.
        Click(dialog, OZO_DlgFileList::kRemoveAll);
        // The shown folder is top, and a file in its subfolder sub1 does not count as being in it.
        EXPECT_EQ(dialog.GetProcessingList(), (Names{top + "/sub1/s.tif"}));

        // A folder gone since it was offered shows no subfolders, no files and no box.
        fs::remove_all(top + "/sub2");
        // The tree still holds the node, since deleting the folder on disk does not refresh it.
        DoubleClick(tree, FindNode(tree, "sub2"));
        EXPECT_EQ(TreeNames(tree), Chain(top + "/sub2"));
        EXPECT_EQ(dialog.Files()->count(), 0);
        // Climbs back to a folder that exists, because the next dialog is expected to open where
        // this one ended.
        DoubleClick(tree, FindNode(tree, "top"));
    }
    OZO_DlgFileList next(nullptr);
    next.show();
    EXPECT_EQ(next.Tree()->GetPath(), top);
    EXPECT_TRUE(questions.empty());
}

TEST_F(FileListDialogTest, VolumesOfferRootAndHomeAndAVolumeNotListableIsRefusedWithItsPath) {
    OZO_DlgFileList dialog(nullptr);
    dialog.show();
    CDriveCombo& drives = *dialog.Drives();
    // Volumes are looked up by item data, the path as UTF-8 bytes, and not by the shown text.
    EXPECT_GE(drives.findData(QByteArray("/")), 0);
    EXPECT_GE(drives.findData(QDir::homePath().toUtf8()), 0);
    const int before = drives.currentIndex();
    ASSERT_GE(before, 0);

    // This folder is never created, so adding it to the combo works but listing it fails.
    const std::string gone = root + "/gone";
    drives.AddDrive(gone);
    const int goneIndex = drives.findData(QByteArray::fromStdString(gone));
    drives.setCurrentIndex(goneIndex);
    // The handler is called directly with the new index. Exactly one question for this line and
    // the one above shows that the refusal is reported once.
    dialog.OnDriveChanged(goneIndex);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Drive " + gone + ": is not ready.");
    EXPECT_EQ(questions[0].caption, "Error");
    EXPECT_EQ(questions[0].flags, OZO_Question::kOk | OZO_Question::kExclamation);
    EXPECT_EQ(drives.DrivePath(drives.currentIndex()), drives.DrivePath(before > goneIndex ? before + 1 : before));
    // A refused volume leaves the folder tree where it was.
    EXPECT_EQ(dialog.Tree()->GetPath(), top);

    // An ordinary readable folder serves as the volume here. The question count stays at one, so
    // it was accepted without a box.
    drives.AddDrive(top + "/sub1");
    const int ready = drives.findData(QByteArray::fromStdString(top + "/sub1"));
    dialog.OnDriveChanged(ready);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(dialog.Tree()->GetPath(), top + "/sub1");
    EXPECT_EQ(Shown(dialog.Files()), (Names{"s.tif"}));
}

TEST_F(FileListDialogTest, TheRunnerHandsTheListInAndTheComposedListBackOnOkOnly) {
    for (const bool ok : {true, false}) {
        // Takes the place of running the dialog modally: it works on the dialog and returns the
        // result code a user's OK or Cancel would give.
        SetModalDialogRunner([ok](QDialog& shown) {
            // A cast to a reference throws if the runner was handed another kind of dialog, which
            // fails the test.
            auto& dialog = dynamic_cast<OZO_DlgFileList&>(shown);
            dialog.show();
            EXPECT_EQ(dialog.GetProcessingList(), (Names{"/given/\xc3\xa9.tif"}));
            // Files are added in both rounds, so the cancelled round proves that the composed list
            // is thrown away.
            dialog.OnAddAll();
            return ok ? QDialog::Accepted : QDialog::Rejected;
        });
        Names list{"/given/\xc3\xa9.tif"};
        EXPECT_EQ(RunFileListDialog(nullptr, list), ok);
        // On OK the two files of top follow the given entry; on Cancel the caller's list is
        // untouched.
        const Names expected = ok ? Names{"/given/\xc3\xa9.tif", top + "/x.tif", top + "/y.tif"} : Names{"/given/\xc3\xa9.tif"};
        EXPECT_EQ(list, expected);
    }
}

}  // namespace
