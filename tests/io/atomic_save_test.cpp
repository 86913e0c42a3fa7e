// Saves replace a file whole or not at all: on a full disk, at a failed flush, when the writer is
// killed half way, the old file stays byte for byte and no new file is left behind. A target that is
// no regular file is refused unopened; a failure says why in the system's words; what a killed
// writer left is removed by the next save once the writer is gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "format_fixtures.h"
#include "io/atomic_file.h"
#include "io/image_formats.h"
#include "platform/work_counters.h"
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
// writer adds. The status, the full path through path and the writer's reason through why.
int SaveGrey(int fileType, int side, std::vector<uint8_t>& pixels, const std::string& name, std::string* path,
             std::string* why = nullptr) {
    std::string full = name;
    auto writer = CreateImageFileForWrite(fileType, side, side, OZOengine::IMG_GREY8, full);
    if (!writer) return -1;
    writer->SetPixelBuffer(pixels.data());
    if (path) *path = full;
    const int status = writer->Write(full);
    if (why) *why = writer->writeFailure;
    return status;
}

struct Outcome {
    int status = -1;
    std::string why;
};

// Runs the save in a child process, so that a save that blocks fails the test instead of hanging
// it: nothing when the child has not answered within the limit (it is killed).
std::optional<Outcome> SaveWithin(std::chrono::milliseconds limit, const std::function<Outcome()>& save) {
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const Outcome o = save();
        const std::string text = std::to_string(o.status) + "\n" + o.why;
        (void)!write(channel[1], text.data(), text.size());
        _exit(0);
    }
    close(channel[1]);
    std::string text;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        pollfd p{channel[0], POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (poll(&p, 1, int(std::max<int64_t>(left.count(), 0))) <= 0) continue;
        char buffer[512];
        const ssize_t got = read(channel[0], buffer, sizeof buffer);
        if (got > 0) text.append(buffer, size_t(got));
        else ended = true;
    }
    if (!ended) kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(channel[0]);
    if (!ended) return std::nullopt;
    const size_t line = text.find('\n');
    if (line == std::string::npos) return std::nullopt;
    return Outcome{std::stoi(text.substr(0, line)), text.substr(line + 1)};
}

// A listening-less socket bound at path; the name stays after the descriptor is closed.
bool MakeSocketAt(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return bound;
}

// What a path is, without following a link.
mode_t KindOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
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
                std::string why;
                EXPECT_EQ(SaveGrey(format.fileType, size.side, after, dir.File("kept"), nullptr, &why), format.failure);
                // The system's words, for the message's second line.
                EXPECT_EQ(why, "File too large");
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

// A pipe without a reader would hold a writer that opens it for ever; a socket or a device is no
// place for an image either. Each is refused at once, with the format's failed-write status and
// what the target is, and stays as it was.
TEST(AtomicSave, ATargetThatIsNoRegularFileIsRefusedAtOnce) {
    const struct {
        const char* name;
        mode_t kind;  // of the target, a link followed
        const char* why;
    } targets[] = {
        {"pipe", S_IFIFO, "Is a named pipe, not a regular file"},
        {"socket", S_IFSOCK, "Is a socket, not a regular file"},
        {"link to a pipe", S_IFIFO, "Is a named pipe, not a regular file"},
        {"link to a device", S_IFCHR, "Is a character device, not a regular file"},
    };
    const char* extensions[] = {".tif", ".bmp", ".jpg", ".txt"};
    for (size_t f = 0; f < std::size(kSaveFormats); ++f) {
        const SaveFormat& format = kSaveFormats[f];
        for (const auto& target : targets) {
            SCOPED_TRACE(std::string(format.name) + ", " + target.name);
            TempDir dir;
            const std::string path = dir.File("out") + extensions[f];
            const std::string aside = dir.File("aside");
            if (target.kind == S_IFSOCK) {
                ASSERT_TRUE(MakeSocketAt(path));
            } else if (std::string(target.name).rfind("link", 0) == 0) {
                if (target.kind == S_IFIFO) {
                    ASSERT_EQ(mkfifo(aside.c_str(), 0600), 0);
                }
                ASSERT_EQ(symlink(target.kind == S_IFIFO ? aside.c_str() : "/dev/null", path.c_str()), 0);
            } else {
                ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            }
            const auto names = SavedNames(FolderOf(dir.File("x")));
            // More than a pipe holds, so that a writer into it would wait for a reader.
            auto pixels = NoisyPixels(400, 4);
            // A writer waiting for a reader never returns; the bound only keeps the test from hanging.
            const std::optional<Outcome> done = SaveWithin(std::chrono::seconds(10), [&] {
                Outcome o;
                o.status = SaveGrey(format.fileType, 400, pixels, dir.File("out"), nullptr, &o.why);
                return o;
            });
            ASSERT_TRUE(done.has_value()) << "the save blocked";
            EXPECT_EQ(done->status, format.failure);
            EXPECT_EQ(done->why, target.why);
            EXPECT_EQ(SavedNames(FolderOf(dir.File("x"))), names);
            struct stat st {};
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & S_IFMT, target.kind);
        }
    }
}

// Value files, histograms and project files go through ReplaceFile: the same refusal, the reason
// for the caller's message.
TEST(AtomicFile, ReplaceFileRefusesAPipeAtOnce) {
    TempDir dir;
    const std::string pipe = dir.File("value.txt");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::optional<Outcome> done = SaveWithin(std::chrono::seconds(10), [&] {
        Outcome o;
        o.status = ReplaceFile(pipe, std::string(size_t(1) << 17, '7'), &o.why) ? 0 : 1;
        return o;
    });
    ASSERT_TRUE(done.has_value()) << "the save blocked";
    EXPECT_EQ(done->status, 1);
    EXPECT_EQ(done->why, "Is a named pipe, not a regular file");
    EXPECT_EQ(KindOf(pipe), mode_t(S_IFIFO));
    EXPECT_EQ(SavedNames(FolderOf(dir.File("x"))), (std::vector<std::string>{"value.txt"}));
}

// A folder of many files is not walked again every few seconds of a batch: after its listing, it is
// listed anew only once as many saves went into it as it held entries, however long that takes.
TEST(AtomicFile, AFolderIsListedAgainOnlyAfterAsManySavesAsItHeldEntries) {
    TempDir dir;
    for (int i = 0; i < 40; ++i) ozotest::WriteFile(dir.File("image" + std::to_string(i) + ".tif"), {'x'});
    const std::string target = dir.File("out.tif");
    const auto save = [&] {
        AtomicFile file(target, AtomicFile::Sync::kNo);
        ASSERT_TRUE(file.Open() && file.Write("data") && file.Commit());
    };
    auto& listed = ozo::Work().folderEntriesListed;
    uint64_t before = listed.load();
    save();
    // The first save lists the folder: its 40 files, "." and ".." and its own hidden file.
    const uint64_t entries = listed.load() - before;
    ASSERT_GE(entries, 42u);
    ASSERT_LE(entries, 44u);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    before = listed.load();
    for (uint64_t i = 1; i < entries; ++i) save();
    EXPECT_EQ(listed.load(), before) << "listed again before " << entries << " saves";
    save();
    EXPECT_GE(listed.load() - before, 42u);
}

// A writer killed before its commit leaves its hidden file; a later save of the target removes it
// once that writer's process is gone, and keeps a live writer's file and any other hidden name.
TEST(AtomicFile, ASaveRemovesTheHiddenFileOfAWriterThatIsGone) {
    TempDir dir;
    const std::string target = dir.File("kept.txt");
    ozotest::WriteFile(target, {'o', 'l', 'd'});
    const auto names = [&] {
        const auto v = SavedNames(FolderOf(dir.File("x")));
        return std::set<std::string>(v.begin(), v.end());
    };
    // The name a child's writer added to the folder.
    const auto added = [&](const std::set<std::string>& before) {
        std::string found;
        for (const std::string& n : names())
            if (!before.count(n)) found = n;
        return found;
    };
    // A writer that stops half way: told to end by the signal, or ending at once without its cleanup.
    const auto startWriter = [&](bool stays) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            AtomicFile file(target);
            const bool opened = file.Open() && file.Write("half");
            (void)!write(ready[1], opened ? "1" : "0", 1);
            if (stays) pause();
            _exit(0);
        }
        char got = 0;
        EXPECT_EQ(read(ready[0], &got, 1), 1);
        EXPECT_EQ(got, '1');
        close(ready[0]);
        close(ready[1]);
        return child;
    };

    auto before = names();
    const pid_t gone = startWriter(false);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string stale = added(before);
    ASSERT_EQ(stale.rfind(".kept.txt.", 0), 0u) << stale;

    before = names();
    const pid_t live = startWriter(true);
    const std::string running = added(before);
    ASSERT_EQ(running.rfind(".kept.txt.", 0), 0u) << running;

    // Names a save must not take for its own: another host's tag, a user's backup, another target's.
    std::string foreign = stale;
    const size_t tagAt = std::string(".kept.txt.").size();
    foreign[tagAt] = foreign[tagAt] == '0' ? '1' : '0';
    const std::string others[] = {foreign, ".kept.txt.backup", ".kept.txt.bak-1-abcdef",
                                  "." + stale.substr(1, tagAt - 2) + "x" + stale.substr(tagAt - 1)};
    for (const std::string& n : others) ozotest::WriteFile(dir.File(n), {'u'});

    std::string reason;
    ASSERT_TRUE(ReplaceFile(target, "new", &reason)) << reason;
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{'n', 'e', 'w'}));
    auto left = names();
    EXPECT_EQ(left.count(stale), 0u);
    EXPECT_EQ(left.count(running), 1u);
    for (const std::string& n : others) EXPECT_EQ(left.count(n), 1u) << n;

    kill(live, SIGKILL);
    ASSERT_EQ(waitpid(live, nullptr, 0), live);
    ASSERT_TRUE(ReplaceFile(target, "again", &reason)) << reason;
    left = names();
    EXPECT_EQ(left.count(running), 0u);
    for (const std::string& n : others) EXPECT_EQ(left.count(n), 1u) << n;

    // A file left after the folder was last listed, while saves go on into it: a listing within
    // seconds finds it.
    before = names();
    const pid_t late = startWriter(false);
    ASSERT_EQ(waitpid(late, nullptr, 0), late);
    const std::string lateName = added(before);
    ASSERT_EQ(lateName.rfind(".kept.txt.", 0), 0u) << lateName;
    bool removed = false;
    for (int i = 0; i < 40 && !removed; ++i) {
        ASSERT_TRUE(ReplaceFile(target, "later", &reason)) << reason;
        removed = names().count(lateName) == 0;
        if (!removed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(removed) << lateName << " stayed through 4 s of saves";
    for (const std::string& n : others) EXPECT_EQ(names().count(n), 1u) << n;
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
