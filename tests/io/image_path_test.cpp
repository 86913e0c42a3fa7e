/*
 * Runs CheckImagePath over a table of paths and compares statuses. A result of 0 does not promise
 * that the file exists: missing files pass too, and only paths that could never be read as an
 * image are refused. A page suffix such as _$3 is taken off before the file is looked up, so
 * stack_$3.tif is judged by stack.tif.
 */
#include "io/image_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/status_codes.h"
#include "tests/io/tiff_fixtures.h"

namespace {

using OZOengine::ST_PATH_NOT_FOUND;

// A missing file under dir whose whole path is n characters long, in components the system takes.
std::string MissingPathOfLength(const std::string& dir, size_t n) {
    // Every 100th character is a slash, which keeps the added components at 99 characters or
    // fewer. The second condition stops the path from ending in a slash: for n = 200 the last
    // character is an a.
    std::string path = dir + "/";
    while (path.size() < n) path += (path.size() + 1) % 100 == 0 && path.size() + 1 < n ? '/' : 'a';
    return path;
}

TEST(ImagePath, RefusesWhatNoReaderCanOpenAndLeavesMissingFilesToTheLoader) {
    ozotest::TempDir dir;
    std::ofstream(dir.File("plain.tif")) << "x";
    std::ofstream(dir.File("stack.tif")) << "x";
    std::filesystem::create_directory(dir.File("folder.tif"));
    ASSERT_EQ(mkfifo(dir.File("pipe.tif").c_str(), 0600), 0);
    const std::string folderPath = dir.File("folder.tif");

    struct Case {
        std::string path;
        int status;
        const char* what;
    };
    // PATH_MAX counts the closing NUL, so PATH_MAX - 1 characters is the longest path that fits.
    // The NUL case would look like the existing plain.tif if it were cut at the NUL as a C string.
    const Case cases[] = {
        {dir.File("plain.tif"), 0, "a regular file"},
        {dir.File("stack_$3.tif"), 0, "a page of a regular file"},
        {dir.File("gone.tif"), 0, "a missing file"},
        {dir.File("gone_$2.tif"), 0, "a page of a missing file"},
        // What exists but is no regular file is named for what it is.
        {folderPath, OZOengine::ST_INPUT_IS_DIRECTORY, "a folder"},
        {dir.File("folder_$2.tif"), OZOengine::ST_INPUT_IS_DIRECTORY, "a page of a folder"},
        {dir.File("pipe.tif"), OZOengine::ST_INPUT_IS_NAMED_PIPE, "a pipe"},
        {"/dev/null", OZOengine::ST_INPUT_IS_CHARACTER_DEVICE, "a device"},
        {dir.File("plain.tif") + "/inside.tif", 0, "a file under a file, missing"},
        {dir.File(std::string(300, 'n') + ".tif"), ST_PATH_NOT_FOUND, "a name longer than a folder holds"},
        {dir.File("plain.tif") + std::string(1, '\0') + "x", ST_PATH_NOT_FOUND, "a NUL"},
        {MissingPathOfLength(dir.File("m"), PATH_MAX - 1), 0, "as long as the system allows"},
        {MissingPathOfLength(dir.File("m"), PATH_MAX), ST_PATH_NOT_FOUND, "one longer"},
        {std::string(5000, 'a'), ST_PATH_NOT_FOUND, "5,000 characters"},
        {std::string(10000, 'a'), ST_PATH_NOT_FOUND, "10,000 characters"},
        {std::string(1000000, 'a') + "_$2.tif", ST_PATH_NOT_FOUND, "1,000,000 characters with a page"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OZOio::CheckImagePath(c.path), c.status) << c.what << " (" << c.path.size() << " characters)";
    }
}

}  // namespace
