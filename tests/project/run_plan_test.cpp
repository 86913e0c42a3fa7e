// The plan of a run's files: passes chosen as the toolbar's Run chooses them, clashes found from
// hashes of the files' identities, and list files read a piece at a time.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "project/project_log_manager.h"
#include "project/run/run_files.h"
#include "project/run/run_plan.h"
#include "project/run/save_target.h"

#include <QFileInfo>
#include <QString>

namespace {

class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ozo-plan-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~Folder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

TEST(RunPlan, AFilesAbsolutePathIsWhatQFileInfoGives) {
    struct Case {
        std::string path;
        bool unchanged;  // a clean absolute path is its own absolute path
    };
    const Case cases[] = {
        {"/data/run/img0001_l7.tif", true},
        {"/a", true},
        {"/a/.hidden/..b/b..", true},
        {"/", true},
        {"/a/../b.tif", false},
        {"/a/./b.tif", false},
        {"/a/..", false},
        {"/a/.", false},
        {"//a/b", false},
        {"/a//b", false},
        {"/a/b/", false},
        {"a/b.tif", false},
        {"./b.tif", false},
        {"../b.tif", false},
        {".", false},
        {"..", false},
        {"", false},
        {"/d\xc3\xa9j\xc3\xa0/b.tif", true},
        {"/bad\xff/b.tif", false},
    };
    for (const Case& c : cases) {
        const QFileInfo info(QString::fromUtf8(c.path.data(), qsizetype(c.path.size())));
        const QByteArray expected = info.absoluteFilePath().toUtf8();
        EXPECT_EQ(AbsoluteFilePath(c.path), expected.toStdString()) << c.path;
        if (c.unchanged) {
            EXPECT_EQ(AbsoluteFilePath(c.path), c.path);
        }
    }
}

TEST(RunPlan, PassesChooseTheFilesTheToolbarsRunChooses) {
    // Three lists of 3, 1 and 4 files: every pass the batch's own counter makes, in its order.
    OZO_ProjLogMng logs;
    ASSERT_EQ(logs.AddFileList(2, {"/a0", "/a1", "/a2"}), 0);
    ASSERT_EQ(logs.AddFileList(5, {"/b0"}), 0);
    ASSERT_EQ(logs.AddFileList(7, {"/c0", "/c1", "/c2", "/c3"}), 0);
    const uint64_t total = logs.CountBatchItems();
    ASSERT_EQ(total, 12u);
    for (uint64_t pass = 0; pass < total; ++pass) {
        ASSERT_EQ(logs.ChoosePass(int64_t(pass)), 0);
        EXPECT_EQ(ChosenOfPass(logs.FileLists(), pass), logs.ChosenBatchItems()) << pass;
    }
    EXPECT_TRUE(ChosenOfPass(logs.FileLists(), total).empty());
    EXPECT_TRUE(ChosenOfPass({}, 0).empty());
}

TEST(RunPlan, ClashesAreFoundByIdentityAmongTwentyThousandPasses) {
    Folder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string dir = folder.Path();
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
    const uint64_t passes = 20000;
    // Pass p writes out<p>.tif and reads in<p>.tif, but for the faults placed here: pass 19999 names
    // pass 7's output through "sub/..", pass 12345 writes pass 3's input, pass 500 saves its own file
    // twice (no loss), and pass 800 writes what it reads itself (no other pass loses it).
    const auto writes = [&](uint64_t p) -> std::vector<std::string> {
        if (p == 19999) return {dir + "/sub/../out7.tif"};
        if (p == 12345) return {dir + "/in3.tif"};
        if (p == 500) return {dir + "/out500.tif", dir + "/out500.tif"};
        if (p == 800) return {dir + "/in800.tif"};
        return {dir + "/out" + std::to_string(p) + ".tif"};
    };
    const auto reads = [&](uint64_t p) -> std::vector<std::string> { return {dir + "/in" + std::to_string(p) + ".tif"}; };
    OZO_FileIdentities identities;
    EXPECT_EQ(FindClashes(passes, writes, reads, identities),
              (std::vector<std::string>{dir + "/sub/../out7.tif (passes 7 and 19999)",
                                        dir + "/in3.tif (written by pass 12345, read by pass 3)"}));
    // A limit of one: the first clash only.
    EXPECT_EQ(FindClashes(passes, writes, reads, identities, 1).size(), 1u);
    // Without the faults: none, and a stop asked for ends the search.
    const auto plain = [&](uint64_t p) -> std::vector<std::string> { return {dir + "/out" + std::to_string(p) + ".tif"}; };
    EXPECT_TRUE(FindClashes(passes, plain, reads, identities).empty());
    int asked = 0;
    EXPECT_TRUE(FindClashes(passes, writes, reads, identities, 10, [&] { return ++asked > 2; }).empty());
    // One file written by every pass: each later pass clashes with the first, in pass order.
    const auto same = [&](uint64_t) -> std::vector<std::string> { return {dir + "/one.tif"}; };
    const std::vector<std::string> all = FindClashes(passes, same, reads, identities, 3);
    EXPECT_EQ(all, (std::vector<std::string>{dir + "/one.tif (passes 0 and 1)", dir + "/one.tif (passes 0 and 2)",
                                             dir + "/one.tif (passes 0 and 3)"}));
}

TEST(RunPlan, AFoldersNamesAreReadOnceUpToABound) {
    Folder folder;
    for (const char* name : {"a.tif", "b c.tif", "z"}) std::ofstream(folder.Path() + "/" + name) << "x";
    OZO_FolderNames names;
    // Three files and the folder's "." and "..".
    ASSERT_TRUE(names.Read(folder.Path(), 5));
    for (const char* name : {"a.tif", "b c.tif", "z", ".", ".."}) EXPECT_TRUE(names.Holds(name)) << name;
    for (const char* name : {"a", "b", "a.tif ", "y", ""}) EXPECT_FALSE(names.Holds(name)) << name;
    // Past the bound, or unreadable, it holds nothing, and every name is looked at alone.
    EXPECT_FALSE(names.Read(folder.Path(), 4));
    EXPECT_FALSE(names.Holds("a.tif"));
    EXPECT_FALSE(names.Read(folder.Path() + "/none", 100));
}

TEST(RunPlan, ListFilesAreReadAPieceAtATime) {
    Folder folder;
    const std::string list = folder.Path() + "/list.txt";
    // Paths long enough that the list spans pieces of a megabyte, one of them cut by a piece's end;
    // line ends of both kinds and blank lines between.
    std::vector<std::string> expected;
    std::string text;
    for (int i = 0; text.size() < (size_t(5) << 19); ++i) {
        const std::string path = "/data/" + std::string(200, char('a' + i % 26)) + std::to_string(i) + ".tif";
        expected.push_back(path);
        text += path + (i % 3 == 0 ? "\r\n" : "\n") + (i % 7 == 0 ? "  \n\n" : "");
    }
    // The last line without its end.
    expected.push_back("/data/last.tif");
    text += expected.back();
    std::ofstream(list, std::ios::binary) << text;
    std::vector<std::string> files;
    std::string error;
    ASSERT_TRUE(ReadListFile(list, files, error)) << error;
    EXPECT_EQ(files, expected);
    // A NUL in a line past the first piece is told by its line number.
    std::string bad = text + "\n/data/x?y.tif\n";
    bad[text.size() + 8] = '\0';
    std::ofstream(list, std::ios::binary | std::ios::trunc).write(bad.data(), std::streamsize(bad.size()));
    EXPECT_FALSE(ReadListFile(list, files, error));
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(error, "the list " + list + " has a NUL byte in line " + std::to_string(lines + 1));
}

}  // namespace
