// The text-image reader in a real memory control group of 1 GB: a 160 MB text image of 2000 x 40000
// values loads with a peak of at most about three times the 80 MB image it makes, and once the group
// is nearly full that file, a 400 MB file of one line and a 50 GB file of zero bytes are refused
// with the low-memory status, the process alive and never killed by the kernel. The group is made
// for the test where the machine lets it (as the doubling test does), and the reads run in a child
// process moved into it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/core/pixel_format.h"
#include "engine/core/status_codes.h"
#include "io/image_formats.h"
#include "platform/memory_status.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/support/memory_group.h"
#include "tests/support/process.h"

namespace {

using namespace OZOengine::status_codes;

constexpr const char* kTextGroupVariable = "OZO_TEST_TEXT_MEMORY_GROUP";
constexpr const char* kTextFolderVariable = "OZO_TEST_TEXT_FOLDER";
constexpr uint64_t kGroupLimit = uint64_t(1) << 30;
constexpr int kWide = 2000;
constexpr int kHigh = 40000;
constexpr size_t kBlock = size_t(16) << 20;

// A line of /proc/self/status in bytes ("VmHWM:   1234 kB").
uint64_t StatusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string name;
    while (in >> name) {
        if (name == key) {
            uint64_t kib = 0;
            in >> kib;
            return kib * 1024;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

// A file read as the workbench loads one: header, pixels in image memory, pixels read. The status,
// and the first and last pixel of an 8-bit image.
struct TextLoad {
    int status = -1;
    int first = -1;
    int last = -1;
};

TextLoad LoadText(const std::string& path) {
    TextLoad load;
    std::unique_ptr<OZOio::OZO_ImgFile> file = OZOio::OpenImageFile(path, &load.status, 0);
    if (!file) return load;
    const size_t bytes = size_t(file->width) * size_t(file->height) *
                         size_t(OZOengine::BytesPerPixelOf(file->format.bpp));
    OZOengine::ImageMemory<uint8_t> pixels(static_cast<uint8_t*>(OZOengine::TryAllocateImageMemory(bytes)));
    if (!pixels) {
        load.status = ST_NO_MEMORY;
        return load;
    }
    file->SetPixelBuffer(pixels.get());
    load.status = file->ReadPixels(path, 0);
    if (load.status == 0 && file->format.bpp == 8) {
        load.first = pixels[0];
        load.last = pixels[bytes - 1];
    }
    return load;
}

// Run by the test below in a child process: joins the group, loads the large image, fills the
// group and tries all three files.
TEST(TextMemoryGroupRun, DISABLED_TextImagesInTheGroup) {
    const char* group = std::getenv(kTextGroupVariable);
    const char* folder = std::getenv(kTextFolderVariable);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(ozotest::JoinMemoryGroup(group));
    // What was printed stays printed if the kernel ends the process.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    ozo::MemoryStatus status;
    ASSERT_TRUE(ozo::GetMemoryStatus(status));
    ASSERT_LE(status.totalPhysical, kGroupLimit) << "the group's limit is not read";
    const std::string large = std::string(folder) + "/large.txt";

    // The peak from here on: what the load adds to what the process already holds.
    std::ofstream("/proc/self/clear_refs") << "5";
    const uint64_t before = StatusBytes("VmRSS:");
    std::printf("available at the start: %.0f MB, resident %.0f MB\n", double(status.availablePhysical) / 1e6,
                double(before) / 1e6);
    const TextLoad loaded = LoadText(large);
    const uint64_t peak = StatusBytes("VmHWM:");
    ASSERT_EQ(loaded.status, 0);
    EXPECT_EQ(loaded.first, 0);
    EXPECT_EQ(loaded.last, (kWide - 1) % 10);
    const uint64_t image = uint64_t(kWide) * kHigh;
    const double ratio = double(peak - before) / double(image);
    std::printf("the %d x %d text image (%.0f MB) loaded with a peak of %.0f MB more: %.2f times the image\n", kWide,
                kHigh, double(image) / 1e6, double(peak - before) / 1e6, ratio);
    EXPECT_LE(ratio, 3.0);
    ASSERT_TRUE(ozo::GetMemoryStatus(status));
    // The image's block, kept for reuse, would otherwise be given back when memory runs short.
    OZOengine::ReleaseCachedImageMemory();

    // Nearly everything the group allows held and touched, as by another part of the program: mapped
    // pages, which the sanitizer neither shadows nor poisons when they go.
    struct Held {
        std::vector<void*> blocks;
        ~Held() {
            for (void* block : blocks) ::munmap(block, kBlock);
        }
    } held;
    std::printf("available before the filling: %.0f MB\n", double(status.availablePhysical) / 1e6);
    while (ozo::GetMemoryStatus(status) && status.availablePhysical > (uint64_t(48) << 20)) {
        void* block = ::mmap(nullptr, kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(block, MAP_FAILED);
        held.blocks.push_back(block);
        std::memset(block, 1, kBlock);
    }
    std::printf("available after the filling: %.0f MB\n", double(status.availablePhysical) / 1e6);
    // 50 GB of zero bytes hold no digit: no text image, told before the memory is weighed.
    for (const char* name : {"large.txt", "one-line.txt", "zeros.txt"}) {
        SCOPED_TRACE(name);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(LoadText(std::string(folder) + "/" + name).status,
                  std::string(name) == "zeros.txt" ? ST_TEXT_UNREADABLE : ST_NO_MEMORY);
        std::printf("%s refused in %.2f s\n", name,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

TEST(TextMemoryGroupRun, TextImagesUnderAOneGigabyteGroupAreBoundedAndNothingIsKilled) {
    const ozotest::MemoryGroup group("ozo-text-test-", kGroupLimit);
    if (!group.skipReason.empty()) GTEST_SKIP() << group.skipReason;

    ozotest::TempDir folder;
    {
        // 2000 values a row, x % 10: 4000 bytes a row, the same row 40000 times.
        std::string row;
        for (int x = 0; x < kWide; ++x) row += std::to_string(x % 10) + (x + 1 < kWide ? " " : "\n");
        std::string block;
        for (int k = 0; k < 256; ++k) block += row;
        std::FILE* f = std::fopen(folder.File("large.txt").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int y = 0; y < kHigh; y += 256) {
            const size_t bytes = row.size() * size_t(std::min(256, kHigh - y));
            ASSERT_EQ(std::fwrite(block.data(), 1, bytes, f), bytes);
        }
        ASSERT_EQ(std::fclose(f), 0);
        // One line of 400 MB: 80 MB of numbers, then zero bytes (a hole in the file, cheap to make).
        std::string pairs;
        while (pairs.size() < (size_t(1) << 20)) pairs += "1 ";
        f = std::fopen(folder.File("one-line.txt").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int k = 0; k < 80; ++k) ASSERT_EQ(std::fwrite(pairs.data(), 1, pairs.size(), f), pairs.size());
        ASSERT_EQ(std::fclose(f), 0);
        ASSERT_EQ(::truncate(folder.File("one-line.txt").c_str(), off_t(400) << 20), 0);
        // 50 GB of zero bytes: a file that is all hole.
        const int fd = ::open(folder.File("zeros.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(50) << 30), 0);
        ::close(fd);
    }

    const std::string out = group.RunChildTest("TextMemoryGroupRun.DISABLED_TextImagesInTheGroup",
                                               {{kTextGroupVariable, group.Path()}, {kTextFolderVariable, folder.File("")}},
                                               folder.File(""));
    std::printf("%s", out.substr(0, out.find("[  PASSED")).c_str());
}

}  // namespace
