// Saves replace a file whole or not at all: on a full disk, at a failed flush, when the writer is
// killed half way, the old file stays byte for byte and no new file is left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "format_fixtures.h"
#include "io/atomic_file.h"
#include "io/image_formats.h"
#include "tests/support/file_size_limit.h"
#include "tiff_fixtures.h"

using namespace OZOio;
using namespace OZOengine::status_codes;
using ozotest::FileSizeLimit;
using ozotest::ReadFileBytes;
using ozotest::TempDir;

namespace {

// The names in a folder, hidden ones included.
std::vector<std::string> SavedNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path(); }

struct SaveFormat {
    const char* name;
    int fileType;
    int failure;  // the status of a failed write
};

constexpr SaveFormat kSaveFormats[] = {
    {"TIFF", FILE_TIFF, ST_TIFF_WRITE_ERROR},
    {"BMP", FILE_BMP, ST_BMP_WRITE_FAILED},
    {"JPEG", FILE_JPEG, ST_JPEG_CANNOT_CREATE},
    {"text", FILE_TEXT, ST_TEXT_WRITE_FAILED},
};

// An 8-bit image of side x side pixels that no coder squeezes much; seed tells images apart.
std::vector<uint8_t> NoisyPixels(int side, unsigned seed) {
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side);
    uint32_t x = 2463534242u + seed;
    for (auto& p : pixels) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        p = static_cast<uint8_t>(x);
    }
    return pixels;
}

// Saves the pixels as the workbench does; name is the path without the extension, which the
// writer adds. The status, and the full path through path.
int SaveGrey(int fileType, int side, std::vector<uint8_t>& pixels, const std::string& name, std::string* path) {
    std::string full = name;
    auto writer = CreateImageFileForWrite(fileType, side, side, OZOengine::IMG_GREY8, full);
    if (!writer) return -1;
    writer->SetPixelBuffer(pixels.data());
    if (path) *path = full;
    return writer->Write(full);
}

TEST(AtomicSave, AFailedWriteKeepsTheOldFileInEveryFormat) {
    // Large: the disk fills in the middle of the pixels. Small: every byte is still buffered when
    // the disk is found full, so only the flush at the end can tell.
    const struct {
        const char* name;
        int side;
        uint64_t room;
    } sizes[] = {{"large", 256, 4096}, {"small", 4, 0}};
    for (const SaveFormat& format : kSaveFormats) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(format.name) + ", " + size.name);
            TempDir dir;
            auto before = NoisyPixels(size.side, 1);
            std::string path;
            ASSERT_EQ(SaveGrey(format.fileType, size.side, before, dir.File("kept"), &path), 0);
            const auto old = ReadFileBytes(path);
            ASSERT_GT(old.size(), size.room);
            const auto names = SavedNames(FolderOf(path));

            auto after = NoisyPixels(size.side, 2);
            {
                FileSizeLimit full(size.room);
                ASSERT_TRUE(full.Applied());
                EXPECT_EQ(SaveGrey(format.fileType, size.side, after, dir.File("kept"), nullptr), format.failure);
            }
            EXPECT_EQ(ReadFileBytes(path), old);
            EXPECT_EQ(SavedNames(FolderOf(path)), names);

            // With room again the same save replaces the file whole.
            ASSERT_EQ(SaveGrey(format.fileType, size.side, after, dir.File("kept"), nullptr), 0);
            EXPECT_NE(ReadFileBytes(path), old);
            EXPECT_EQ(SavedNames(FolderOf(path)), names);
            ozotest::Loaded back = ozotest::LoadImage(path);
            EXPECT_EQ(back.status, 0);
            if (format.fileType != FILE_JPEG) {
                EXPECT_EQ(back.pixels, after);
            }
        }
    }
}

TEST(AtomicSave, AWriterKilledHalfWayLeavesTheOldFile) {
    // Large enough that the writer is caught long before its end.
    const int sides[] = {6000, 6000, 6000, 3000};
    for (size_t k = 0; k < std::size(kSaveFormats); ++k) {
        const SaveFormat& format = kSaveFormats[k];
        SCOPED_TRACE(format.name);
        TempDir dir;
        auto before = NoisyPixels(64, 1);
        std::string path;
        // A small old file of another size: any mixing of old and new would show.
        {
            std::string smallName = dir.File("kept");
            auto writer = CreateImageFileForWrite(format.fileType, 64, 64, OZOengine::IMG_GREY8, smallName);
            ASSERT_NE(writer, nullptr);
            writer->SetPixelBuffer(before.data());
            ASSERT_EQ(writer->Write(smallName), 0);
            path = smallName;
        }
        const auto old = ReadFileBytes(path);
        const std::string folder = FolderOf(path);
        const std::string fileName = std::filesystem::path(path).filename();

        auto big = NoisyPixels(sides[k], 3);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string full;
            _exit(SaveGrey(format.fileType, sides[k], big, dir.File("kept"), &full) == 0 ? 0 : 1);
        }
        // Killed once the new file holds a good part of a megabyte.
        std::string partial;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (partial.empty() && std::chrono::steady_clock::now() < deadline) {
            for (const std::string& name : SavedNames(folder)) {
                struct stat st {};
                const std::string at = folder + "/" + name;
                if (name != fileName && stat(at.c_str(), &st) == 0 && st.st_size > (256 << 10)) partial = at;
            }
            if (partial.empty()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        kill(child, SIGKILL);
        int wait = 0;
        ASSERT_EQ(waitpid(child, &wait, 0), child);
        ASSERT_FALSE(partial.empty()) << "no new file grew";
        ASSERT_TRUE(WIFSIGNALED(wait)) << "the writer ended before it was killed";
        EXPECT_EQ(ReadFileBytes(path), old);
        ozotest::Loaded back = ozotest::LoadImage(path);
        EXPECT_EQ(back.status, 0);
        EXPECT_EQ(back.file ? back.file->width : 0, 64);
        // What the killed writer left is hidden beside the file, named after it.
        EXPECT_EQ(std::filesystem::path(partial).filename().string().rfind("." + fileName + ".", 0), 0u) << partial;
    }
}

TEST(AtomicFile, ReplacesTheFileNamedAndKeepsItsPermissions) {
    TempDir dir;
    const std::string target = dir.File("value.txt");
    ozotest::WriteFile(target, {'o', 'l', 'd'});
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // A link names the file that is replaced; the link stays a link.
    const std::string link = dir.File("link.txt");
    ASSERT_EQ(symlink("value.txt", link.c_str()), 0);

    std::string reason;
    ASSERT_TRUE(ReplaceFile(link, "new", &reason)) << reason;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{'n', 'e', 'w'}));
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(SavedNames(FolderOf(target)), (std::vector<std::string>{"link.txt", "value.txt"}));
}

TEST(AtomicFile, APipeIsWrittenAndStaysAPipe) {
    TempDir dir;
    const std::string pipe = dir.File("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Held open for reading, so that the writer's open does not wait.
    const int reader = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(ReplaceFile(pipe, "abc"));
    char got[8] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 3);
    EXPECT_STREQ(got, "abc");
    close(reader);
    struct stat st {};
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(SavedNames(FolderOf(pipe)), (std::vector<std::string>{"pipe"}));
}

TEST(AtomicFile, FailuresKeepTheOldFileAndSayWhy) {
    TempDir dir;
    const std::string target = dir.File("kept.txt");
    ozotest::WriteFile(target, {'o', 'l', 'd'});
    std::string reason;
    {
        FileSizeLimit full(2);
        EXPECT_FALSE(ReplaceFile(target, "longer", &reason));
    }
    EXPECT_EQ(reason, "File too large");
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));

    // A writer's own failure, seen on the stream, fails the commit.
    {
        AtomicFile file(target);
        ASSERT_TRUE(file.Open());
        ASSERT_NE(file.Stream(), nullptr);
        std::fputs("half", file.Stream());
        file.Fail();
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));

    // A file dropped before its commit changes nothing.
    {
        AtomicFile file(target);
        ASSERT_TRUE(file.Open());
        EXPECT_TRUE(file.Write("never"));
    }
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(SavedNames(FolderOf(target)), (std::vector<std::string>{"kept.txt"}));

    // A folder of that name, or a folder that does not exist, takes no file.
    const std::string folder = dir.File("folder");
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(ReplaceFile(folder, "x", &reason));
    EXPECT_EQ(reason, "Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(ReplaceFile(dir.File("missing/x.txt"), "x", &reason));
    EXPECT_EQ(reason, "No such file or directory");
}

}  // namespace
