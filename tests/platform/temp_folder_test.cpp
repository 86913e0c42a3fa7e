/*
 * Checks the folder "ozo" that the program keeps for itself under a temporary base folder, on a
 * real file system inside a scratch folder. Preparing must yield a directory of the current user
 * with mode 0700, or an empty path and an error text; clearing must remove that folder without
 * following links out of it. Most tests pass the scratch base explicitly, so the machine's own
 * temporary folder stays out of play. A sibling folder "outside" holds a file whose unchanged
 * content shows that nothing escaped.
 */
#include "platform/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/process.h"

namespace fs = std::filesystem;
using ozotest::ReadFile;
using ozotest::WriteFile;

namespace {

bool Exists(const std::string& path) {
    // lstat looks at the link itself, so a dangling symbolic link counts as existing; stat would
    // report it as missing.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

class TempFolderTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test builds its paths on an
    // empty scratch path.
    void SetUp() override { ASSERT_FALSE(scratch_.Path().empty()); }
    std::string Base() const { return scratch_ / "base"; }
    std::string Folder() const { return scratch_ / "base/ozo"; }
    // Something outside the private folder that must never be touched.
    std::string Outside() const { return scratch_ / "outside"; }

    void MakeBaseAndOutside() {
        ASSERT_EQ(mkdir(Base().c_str(), 0755), 0);
        ASSERT_EQ(mkdir(Outside().c_str(), 0700), 0);
        // The tests compare this content later, which reveals a file overwritten or emptied as
        // well as one deleted.
        WriteFile(Outside() + "/keep.txt", "outside");
    }

    ozotest::ScratchFolder scratch_;
};

TEST_F(TempFolderTest, CreatesAPrivateFolder) {
    MakeBaseAndOutside();
    std::string error;
    const std::string path = ozo::PrepareTempFolder(&error, Base());
    ASSERT_EQ(path, Folder() + "/") << error;
    struct stat st {};
    ASSERT_EQ(lstat(Folder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask 07777 takes in the set-user-id, set-group-id and sticky bits too, so exactly 0700
    // is required and not just closed access for others.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    // An existing private folder is taken as it is.
    WriteFile(Folder() + "/swap.tmp", "x");
    // Preparing twice must not clear: the file written between the two calls is still there
    // afterwards.
    EXPECT_EQ(ozo::PrepareTempFolder(&error, Base()), path) << error;
    EXPECT_TRUE(Exists(Folder() + "/swap.tmp"));
}

TEST_F(TempFolderTest, BaseComesFromTmpdir) {
    const char* saved = std::getenv("TMPDIR");
    // Copied at once, because the setenv and unsetenv calls below may invalidate the pointer that
    // getenv returned.
    const std::string savedValue = saved ? saved : "";
    struct Case {
        const char* tmpdir;
        const char* base;
    };
    // An absolute path is used without its trailing slashes, so "/var/tmp//" gives "/var/tmp" and
    // then "/var/tmp/ozo/". A relative path or an unset variable falls back to "/tmp".
    for (const Case c : {Case{"/var/tmp", "/var/tmp"}, Case{"/var/tmp//", "/var/tmp"},
                         Case{"relative/dir", "/tmp"}, Case{"", "/tmp"}, Case{nullptr, "/tmp"}}) {
        if (c.tmpdir) {
            setenv("TMPDIR", c.tmpdir, 1);
        } else {
            unsetenv("TMPDIR");
        }
        EXPECT_EQ(ozo::TempBaseFolder(), c.base) << (c.tmpdir ? c.tmpdir : "(unset)");
        EXPECT_EQ(ozo::TempFolderPath(), std::string(c.base) + "/ozo/");
    }
    // The environment belongs to the whole process, so later tests would see the last case without
    // this; a variable that was unset must become unset again, not empty.
    if (saved) {
        setenv("TMPDIR", savedValue.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

// Each way in which the name "ozo" can be taken by something we must not use; the folder is then
// neither used nor cleared, and what it leads to survives.
TEST_F(TempFolderTest, RefusesFoldersThatAreNotPrivate) {
    struct Case {
        const char* what;
        // Puts the obstacle at the folder's name and returns whether that worked. The lambdas
        // capture nothing, so they convert to this plain function pointer.
        bool (*make)(const std::string& folder, const std::string& outside);
    };
    const Case cases[] = {
        {"symbolic link to a folder of ours",
         [](const std::string& folder, const std::string& outside) {
             return symlink(outside.c_str(), folder.c_str()) == 0;
         }},
        {"dangling symbolic link",
         [](const std::string& folder, const std::string& outside) {
             return symlink((outside + "/none").c_str(), folder.c_str()) == 0;
         }},
        {"plain file",
         [](const std::string& folder, const std::string&) {
             WriteFile(folder, "not a folder");
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts afresh, since mkdir fails on an existing name. remove_all deletes a
        // symbolic link and not its target, so the link of the previous case does no harm here.
        fs::remove_all(Base());
        fs::remove_all(Outside());
        MakeBaseAndOutside();
        ASSERT_TRUE(c.make(Folder(), Outside()));
        std::string error;
        EXPECT_EQ(ozo::PrepareTempFolder(&error, Base()), "");
        EXPECT_FALSE(error.empty());
        // Both calls share this string; emptied here, it can only pass the next check with a
        // message from ClearTempFolder.
        error.clear();
        EXPECT_FALSE(ozo::ClearTempFolder(&error, Base()));
        EXPECT_FALSE(error.empty());
        // For the two link cases this asks whether the link is still there, not its target.
        EXPECT_TRUE(Exists(Folder()));
        EXPECT_EQ(ReadFile(Outside() + "/keep.txt"), "outside");
    }
}

// A folder of ours left open to others (a loose umask, an older version) is closed, not refused;
// the same under a umask that would open a new folder to everybody.
TEST_F(TempFolderTest, ClosesAnOpenFolderOfOurs) {
    struct Case {
        const char* what;
        mode_t existing;  // 0: no folder yet
        mode_t umask;
    };
    for (const Case c : {Case{"open to all", 0777, 022}, Case{"group and others read", 0755, 022},
                         Case{"others only", 0701, 022}, Case{"set-group-id", 02770, 022},
                         Case{"new under umask 000", 0, 0}, Case{"new under umask 077", 0, 077}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Base());
        fs::remove_all(Outside());
        MakeBaseAndOutside();
        if (c.existing != 0) {
            ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
            // mkdir's mode is reduced by the umask (0777 under 022 would become 0755), whereas
            // chmod sets the bits exactly as the case names them.
            ASSERT_EQ(chmod(Folder().c_str(), c.existing), 0);
            WriteFile(Folder() + "/p1_3.tmp", "swap");
            ASSERT_EQ(symlink((Outside() + "/keep.txt").c_str(), (Folder() + "/link").c_str()), 0);
        }
        // The umask is process-wide, so it is changed for the one call under test and put back
        // before anything else creates files.
        const mode_t saved = umask(c.umask);
        std::string error;
        const std::string path = ozo::PrepareTempFolder(&error, Base());
        umask(saved);
        EXPECT_EQ(path, Folder() + "/") << error;
        struct stat st {};
        ASSERT_EQ(lstat(Folder().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        // The cases without an existing folder end here: they have no swap file to keep and no
        // link to leave alone.
        if (c.existing != 0) {
            EXPECT_EQ(ReadFile(Folder() + "/p1_3.tmp"), "swap");
            // Clearing an open folder closes it first and still never follows a link out.
            ASSERT_EQ(chmod(Folder().c_str(), c.existing), 0);
            EXPECT_TRUE(ozo::ClearTempFolder(&error, Base())) << error;
            EXPECT_FALSE(Exists(Folder()));
            EXPECT_EQ(ReadFile(Outside() + "/keep.txt"), "outside");
        }
    }
}

// Any folder, not only the one under the temporary folder: the memory manager's swap folder.
TEST_F(TempFolderTest, PreparesAnyPrivateFolder) {
    MakeBaseAndOutside();
    const std::string swap = Base() + "/swap";
    std::string error;
    // Trailing slashes are folded into one: "swap//" comes back as "swap/".
    EXPECT_EQ(ozo::PreparePrivateFolder(swap + "//", &error), swap + "/") << error;
    struct stat st {};
    ASSERT_EQ(lstat(swap.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(symlink(Outside().c_str(), (Base() + "/link").c_str()), 0);
    EXPECT_EQ(ozo::PreparePrivateFolder(Base() + "/link", &error), "");
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    // Here the parent is missing as well, and the call must fail with an empty path.
    EXPECT_EQ(ozo::PreparePrivateFolder(Base() + "/missing/deeper", &error), "");
    EXPECT_EQ(ozo::PreparePrivateFolder("", &error), "");
}

TEST_F(TempFolderTest, RefusesAFolderOfAnotherUser) {
    MakeBaseAndOutside();
    ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
    WriteFile(Folder() + "/theirs.tmp", "theirs");
    // Any user id but our own will do; the second number is for a run under the first one.
    const uid_t other = geteuid() == 65534 ? 65533 : 65534;
    // Giving a folder away normally needs privileges, so an ordinary user's run skips the rest. A
    // group of -1 leaves the group unchanged.
    if (chown(Folder().c_str(), other, gid_t(-1)) != 0) {
        GTEST_SKIP() << "cannot give a folder to another user here";
    }
    // Open to all, it is still theirs: refused, and left as it is.
    ASSERT_EQ(chmod(Folder().c_str(), 0777), 0);
    std::string error;
    EXPECT_EQ(ozo::PrepareTempFolder(&error, Base()), "");
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
    EXPECT_FALSE(ozo::ClearTempFolder(&error, Base()));
    EXPECT_EQ(ReadFile(Folder() + "/theirs.tmp"), "theirs");
    struct stat st {};
    ASSERT_EQ(lstat(Folder().c_str(), &st), 0);
    // The mode must still be 0777: the owner has to be checked before any attempt to close the
    // folder.
    EXPECT_EQ(st.st_mode & 07777, 0777u);
}

TEST_F(TempFolderTest, ClearingRemovesOnlyWhatIsInside) {
    MakeBaseAndOutside();
    ASSERT_EQ(mkdir((Outside() + "/dir").c_str(), 0700), 0);
    WriteFile(Outside() + "/dir/deep.txt", "deep");
    // The error pointer may be null when the caller does not want the text.
    ASSERT_NE(ozo::PrepareTempFolder(nullptr, Base()), "");

    const std::string f = Folder();
    WriteFile(f + "/opd1.TMP", "transfer");
    WriteFile(f + "/p1_4.tmp", "swap");
    // Removing a file needs write permission on its folder, not on the file, so a read-only file
    // must not stop the clearing.
    ASSERT_EQ(chmod((f + "/p1_4.tmp").c_str(), 0400), 0);
    ASSERT_EQ(mkdir((f + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((f + "/sub/subsub").c_str(), 0700), 0);
    WriteFile(f + "/sub/subsub/file", "x");
    ASSERT_EQ(mkdir((f + "/readonly").c_str(), 0700), 0);
    WriteFile(f + "/readonly/file", "x");
    // Without privileges, nothing can be removed from a folder of mode 0500, so clearing has to
    // make it writable before it can empty it.
    ASSERT_EQ(chmod((f + "/readonly").c_str(), 0500), 0);
    // Links to things outside, at the top and deeper down.
    ASSERT_EQ(symlink((Outside() + "/keep.txt").c_str(), (f + "/file-link").c_str()), 0);
    // The telling case: code that took this link for a folder and descended into it would delete
    // deep.txt outside.
    ASSERT_EQ(symlink((Outside() + "/dir").c_str(), (f + "/dir-link").c_str()), 0);
    ASSERT_EQ(symlink(Outside().c_str(), (f + "/sub/outside-link").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent", (f + "/dangling").c_str()), 0);

    std::string error;
    EXPECT_TRUE(ozo::ClearTempFolder(&error, Base())) << error;
    EXPECT_FALSE(Exists(f));
    EXPECT_EQ(ReadFile(Outside() + "/keep.txt"), "outside");
    EXPECT_EQ(ReadFile(Outside() + "/dir/deep.txt"), "deep");
    // Only the private folder goes; the base it stood in is shared and stays.
    EXPECT_TRUE(Exists(Base()));

    // Nothing left is fine, and the next writer creates the folder again.
    EXPECT_TRUE(ozo::ClearTempFolder(&error, Base())) << error;
    EXPECT_EQ(ozo::PrepareTempFolder(&error, Base()), f + "/") << error;
}

}  // namespace
