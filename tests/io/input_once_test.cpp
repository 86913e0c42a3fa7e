// Every image input is opened once, without blocking, checked to be a regular file and read through
// that descriptor: a path swapped for a named pipe after it was checked, or after its header was
// read, never holds the reader, and what is no regular file is named for what it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "engine/core/pixel_format.h"
#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "io/image_formats.h"
#include "io/image_path.h"
#include "tests/io/format_fixtures.h"
#include "tests/io/tiff_fixtures.h"

namespace {

using namespace ozotest;
using namespace OZOengine::status_codes;

constexpr auto kAnswerWithin = std::chrono::seconds(1);

// Runs work on a thread and waits a second for it. A reader stuck opening the pipe is let go by
// opening the pipe's other end, so that a failing test still ends.
template <class Result>
bool AnswersInTime(const std::string& pipe, std::function<Result()> work, Result& result) {
    auto pending = std::async(std::launch::async, std::move(work));
    const bool inTime = pending.wait_for(kAnswerWithin) == std::future_status::ready;
    if (!inTime) {
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    result = pending.get();
    return inTime;
}

// Puts a named pipe where path was.
void SwapInPipe(const TempDir& dir, const std::string& path) {
    const std::string pipe = dir.File("swap.fifo");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(std::rename(pipe.c_str(), path.c_str()), 0);
}

struct Format {
    const char* name;
    std::function<void(const std::string&)> write;
};

// One small file of each format: 4 x 2 grey pixels (the JPEG decoded as libjpeg decodes it).
std::vector<Format> Formats() {
    const std::vector<uint8_t> grey = {10, 20, 30, 40, 50, 60, 70, 80};
    return {
        {"in.tif",
         [grey](const std::string& path) {
             TiffLayout layout;
             layout.width = 4;
             layout.height = 2;
             WriteTiff(path, layout, grey);
         }},
        {"in.bmp",
         [](const std::string& path) {
             BmpBytes b;
             b.width = 4;
             b.height = 2;
             b.table = GreyTable(256);
             b.rows = {50, 60, 70, 80, 10, 20, 30, 40};  // bottom row first
             WriteFile(path, b.Build());
         }},
        {"in.jpg",
         [grey](const std::string& path) {
             JpegSpec spec;
             spec.width = 4;
             spec.height = 2;
             spec.components = 1;
             spec.inSpace = JCS_GRAYSCALE;
             ASSERT_TRUE(WriteJpeg(path, spec, grey));
         }},
        {"in.txt",
         [](const std::string& path) {
             const std::string text = "10 20 30 40\n50 60 70 80\n";
             WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
         }},
    };
}

TEST(InputOnce, APathSwappedForAPipeAfterItsHeaderWasReadIsNeverOpened) {
    for (const Format& format : Formats()) {
        SCOPED_TRACE(format.name);
        TempDir dir;
        const std::string path = dir.File(format.name);
        format.write(path);
        const Loaded before = LoadImage(path);
        ASSERT_EQ(before.status, 0);
        int status = -1;
        std::unique_ptr<OZOio::OZO_ImgFile> file = OZOio::OpenImageFile(path, &status, 0);
        ASSERT_NE(file, nullptr) << status;
        SwapInPipe(dir, path);
        std::vector<uint8_t> pixels(8, 0xEE);
        file->SetPixelBuffer(pixels.data());
        std::vector<OZOio::RgbQuad> palette(256);
        file->palette = palette.data();
        int read = -1;
        EXPECT_TRUE(AnswersInTime<int>(path, [&] { return file->ReadPixels(path, 0); }, read));
        EXPECT_EQ(read, 0);
        EXPECT_EQ(pixels, before.pixels);
    }
}

TEST(InputOnce, APathSwappedForAPipeAfterItsCheckIsRefusedAtOnce) {
    for (const Format& format : Formats()) {
        SCOPED_TRACE(format.name);
        TempDir dir;
        const std::string path = dir.File(format.name);
        format.write(path);
        ASSERT_EQ(OZOio::CheckImagePath(path), 0);
        SwapInPipe(dir, path);
        int status = -1;
        std::string why;
        bool made = true;
        EXPECT_TRUE(AnswersInTime<bool>(
            path, [&] { return OZOio::OpenImageFile(path, &status, 0, &why) != nullptr; }, made));
        EXPECT_FALSE(made);
        EXPECT_EQ(status, ST_INPUT_IS_NAMED_PIPE);
        EXPECT_EQ(why, "Is a named pipe, not a regular file");
    }
}

// Each kind of path that is no regular file: refused by the check and by the opening, with a
// message saying what it is, before anything waits on it.
TEST(InputOnce, WhatIsNoRegularFileIsNamedForWhatItIs) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("pipe.tif").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.File("folder.tif").c_str(), 0700), 0);
    const std::string socketPath = dir.File("socket.tif");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Case {
        std::string path;
        int status;
        std::string words;
    };
    const Case cases[] = {
        {dir.File("pipe.tif"), ST_INPUT_IS_NAMED_PIPE, "Is a named pipe, not a regular file"},
        {dir.File("folder.tif"), ST_INPUT_IS_DIRECTORY, "Is a directory"},
        {socketPath, ST_INPUT_IS_SOCKET, "Is a socket, not a regular file"},
        {"/dev/null", ST_INPUT_IS_CHARACTER_DEVICE, "Is a character device, not a regular file"},
    };
    OZOengine::OZO_EReport::PopulateMessages();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(OZOio::CheckImagePath(c.path), c.status);
        int status = -1;
        std::string why;
        bool made = true;
        EXPECT_TRUE(AnswersInTime<bool>(
            dir.File("pipe.tif"), [&] { return OZOio::OpenImageFile(c.path, &status, 0, &why) != nullptr; }, made));
        EXPECT_FALSE(made);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(why, c.words);
        EXPECT_NE(OZOengine::OZO_EReport::GetMessageText(status).find(c.words), std::string::npos);
    }
    OZOengine::OZO_EReport::ReleaseMessages();
    ::close(listener);
}

}  // namespace
