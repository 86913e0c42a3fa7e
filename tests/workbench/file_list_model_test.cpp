// The batch file-list dialog's lists without widgets, over a temporary folder tree.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "workbench/file_list_model.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// d/: b.tif, a.tif, A.tif, r.tif (read-only), .hidden.tif, a fifo, sub/ (with c.tif); e/: e.tif.
class FileListModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ozo-filelist-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        d = root + "/d";
        e = root + "/e";
        fs::create_directories(d + "/sub");
        fs::create_directories(e);
        for (const char* name : {"b.tif", "a.tif", "A.tif", "r.tif", ".hidden.tif", "sub/c.tif"}) Touch(d + "/" + name);
        Touch(e + "/e.tif");
        // Sets exactly the read bits, so r.tif checks that a file without write permission is
        // still listed.
        fs::permissions(d + "/r.tif", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // A named pipe is a directory entry but no regular file, so it must not show up among the
        // files.
        ASSERT_EQ(mkfifo((d + "/pipe").c_str(), 0600), 0);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Creates the file with one byte; its folder must already exist, so SetUp makes the folders
    // first.
    static void Touch(const std::string& path) { std::ofstream(path) << "x"; }

    std::string root, d, e;
};

TEST_F(FileListModelTest, ListsRegularNonHiddenFilesReadOnlyIncludedAndSubfoldersApart) {
    OZO_FileListModel m;
    // Of the seven entries in d, the hidden file, the pipe and the subfolder drop out, which
    // leaves four. The order is by byte value, so "A.tif" comes before "a.tif".
    EXPECT_EQ(m.ListFolderFiles(d), 4);
    EXPECT_EQ(m.ShownFiles(), (Names{"A.tif", "a.tif", "b.tif", "r.tif"}));
    EXPECT_EQ(OZO_FileListModel::ListSubfolders(d), (Names{"sub"}));
    // A folder that cannot be read lists nothing and offers no subfolders.
    EXPECT_EQ(m.ListFolderFiles(root + "/missing"), 0);
    EXPECT_TRUE(m.ShownFiles().empty());
    EXPECT_TRUE(OZO_FileListModel::ListSubfolders(root + "/missing").empty());
}

TEST_F(FileListModelTest, ButtonsKeepTheListsAsTheDialogShowsThem) {
    struct Case {
        const char* name;
        Names given;  // relative to root
        // Runs the button actions under test. It gets the real path of d, since entries to remove
        // are named by full path while files to add are named without a folder.
        std::function<void(OZO_FileListModel&, const std::string& d)> act;
        Names returned;       // relative to root, in the order of giving and adding
        Names shownFiles;     // what "Files in this directory" then shows
    };
    const Case cases[] = {
        {"add keeps the order of adding, not the sorted order", {},
         [](OZO_FileListModel& m, const std::string&) { m.Add({"b.tif"}), m.Add({"a.tif"}); },
         {"/d/b.tif", "/d/a.tif"}, {"A.tif", "r.tif"}},
        {"add all after the given entries; a given file is not added twice", {"/e/e.tif", "/d/b.tif"},
         [](OZO_FileListModel& m, const std::string&) { m.AddAll(); },
         {"/e/e.tif", "/d/b.tif", "/d/A.tif", "/d/a.tif", "/d/r.tif"}, {}},
        {"case: A.tif and a.tif are two files", {"/d/A.tif"},
         [](OZO_FileListModel& m, const std::string&) { m.Add({"a.tif", "A.tif"}); },
         {"/d/A.tif", "/d/a.tif"}, {"b.tif", "r.tif"}},
        {"remove takes the shown folder's entries back, others stay", {"/e/e.tif", "/d/a.tif", "/d/b.tif"},
         [](OZO_FileListModel& m, const std::string& d) { m.Remove({d + "/a.tif", "/nowhere/e.tif"}); },
         {"/e/e.tif", "/d/b.tif"}, {"A.tif", "a.tif", "r.tif"}},
        {"remove all keeps other folders' entries", {"/e/e.tif", "/d/a.tif"},
         [](OZO_FileListModel& m, const std::string&) { m.AddAll(), m.RemoveAll(); },
         {"/e/e.tif"}, {"A.tif", "a.tif", "b.tif", "r.tif"}},
        {"clear empties the list whatever the folders", {"/e/e.tif", "/d/a.tif"},
         [](OZO_FileListModel& m, const std::string&) { m.Clear(); },
         {}, {"A.tif", "a.tif", "b.tif", "r.tif"}},
        {"an entry given twice leaves twice", {"/d/a.tif", "/d/a.tif"},
         [](OZO_FileListModel& m, const std::string& d) { m.Remove({d + "/a.tif", d + "/a.tif"}); },
         {}, {"A.tif", "a.tif", "a.tif", "b.tif", "r.tif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OZO_FileListModel m;
        Names given;
        // Only entries under /d or /e get the temporary root in front: "/d/b.tif" becomes root +
        // "/d/b.tif".
        for (const std::string& g : c.given) given.push_back(g.starts_with("/d") || g.starts_with("/e") ? root + g : g);
        m.SetProcessingList(given);
        m.ListFolderFiles(d);
        // Listing a folder shows all its files, even those already in the processing list. This
        // refresh takes them out, so each case starts with the two lists apart.
        m.RefreshLists();
        c.act(m, d);
        Names expected;
        for (const std::string& r : c.returned) expected.push_back(root + r);
        EXPECT_EQ(m.GetProcessingList(), expected);
        Names sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        // The same entries in two orders: the returned list keeps giving and adding order, the
        // shown one is sorted by bytes.
        EXPECT_EQ(m.ShownProcessing(), sorted);
        EXPECT_EQ(m.ShownFiles(), c.shownFiles);
    }
}

TEST_F(FileListModelTest, AfterAFolderChangeEveryFileShowsUntilTheNextAddAndAddingAgainAddsNothing) {
    OZO_FileListModel m;
    m.SetProcessingList({d + "/a.tif"});
    // Visits another folder first, so that listing d is a real folder change with a.tif already in
    // the processing list.
    m.ListFolderFiles(e);
    m.ListFolderFiles(d);
    EXPECT_EQ(m.ShownFiles(), (Names{"A.tif", "a.tif", "b.tif", "r.tif"}));
    // UnselectedNames already leaves a.tif out while ShownFiles still has it; the two differ until
    // the next refresh.
    EXPECT_EQ(m.UnselectedNames(), (Names{"A.tif", "b.tif", "r.tif"}));
    // The name is in the list already, so nothing is added, but Add refreshes the shown files and
    // a.tif disappears from them.
    m.Add({"a.tif"});
    EXPECT_EQ(m.GetProcessingList(), (Names{d + "/a.tif"}));
    EXPECT_EQ(m.ShownFiles(), (Names{"A.tif", "b.tif", "r.tif"}));
}

TEST_F(FileListModelTest, AGivenListComesBackByteForByte) {
    // Non-ASCII names, bytes that are no UTF-8, and entries of folders never shown.
    const Names given = {"/x/\xc3\xa9t\xc3\xa9.tif", "/y/\xff\xfe.tif", "/x/\xc3\xa9t\xc3\xa9.tif", "relative.tif"};
    OZO_FileListModel m;
    m.SetProcessingList(given);
    m.ListFolderFiles(d);
    m.RefreshLists();
    // No given entry lies in d, so removing all of d's entries must leave the list alone, with its
    // order, its duplicate and its relative name.
    m.RemoveAll();
    EXPECT_EQ(m.GetProcessingList(), given);
}

TEST(FileListModelPaths, JoinAndSplitAtTheLastSlashWithTheRootAsAFolder) {
    // The root already ends in a slash, so Join must not add a second one.
    EXPECT_EQ(OZO_FileListModel::Join("/", "a.tif"), "/a.tif");
    EXPECT_EQ(OZO_FileListModel::Join("/data", "a.tif"), "/data/a.tif");
    // Cutting at the last slash would leave nothing before it here, so the root itself is the
    // folder.
    EXPECT_EQ(OZO_FileListModel::FolderOf("/a.tif"), "/");
    // The dot in the folder name plays no part; only the last slash counts.
    EXPECT_EQ(OZO_FileListModel::FolderOf("/data/v1.2/a.tif"), "/data/v1.2");
    EXPECT_EQ(OZO_FileListModel::NameOf("/data/v1.2/a.tif"), "a.tif");
}

}  // namespace
