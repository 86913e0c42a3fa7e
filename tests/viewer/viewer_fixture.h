/*
 * Points TMPDIR at a scratch folder for the length of a test, makes an owner-only folder in it and
 * writes test images as TIFF files. SetUp saves the old TMPDIR before replacing it and TearDown
 * puts it back, so a derived fixture that overrides either must call the base version.
 */
#pragma once
// The viewer's start-up run inside the test process, on TIFF files written by the io library, with
// the private folder under a scratch folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/image.h"
#include "io/tiff_file.h"
#include "tests/platform/qt_application.h"
#include "tests/support/process.h"

namespace ozotest {

class ViewerFolderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        const char* previous = std::getenv("TMPDIR");
        savedTmp_ = previous ? previous : "";
        // Keeps an unset TMPDIR apart from an empty one, since savedTmp_ is empty in both cases.
        hadTmp_ = previous != nullptr;
        setenv("TMPDIR", scratch_.Path().c_str(), 1);
        folder_ = scratch_ / "ozo";
        std::filesystem::create_directory(folder_);
        // Sets the mode to 0700, whatever the umask left at creation.
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    }
    void TearDown() override {
        if (hadTmp_)
            setenv("TMPDIR", savedTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // Writes the image as a TIFF file; the path.
    std::string WriteTiff(const OZOengine::OZO_Image& image, const std::string& path,
                          const std::vector<OZOio::RgbQuad>& palette = {}) {
        OZOio::OZO_TIFF file(image.width, image.height, image.TypeCode());
        file.originalWidth = image.width;
        file.originalHeight = image.height;
        std::vector<OZOio::RgbQuad> table = palette;
        // Three colours give a count of 3 and a table padded to 256. The table must outlive Write,
        // because file only points to it.
        table.resize(256);
        if (!palette.empty()) {
            file.paletteEntries = int(palette.size());
            file.palette = table.data();
        }
        file.SetPixelBuffer(image.store->Pin());
        const int status = file.Write(path);
        // Unpinned before the check, which reports a failed write but still lets the path be
        // returned.
        image.store->Unpin();
        EXPECT_EQ(status, 0) << path;
        return path;
    }

    std::string InFolder(const std::string& name) const { return folder_ + "/" + name; }

    ScratchFolder scratch_;
    std::string folder_;
    std::string savedTmp_;
    bool hadTmp_ = false;
};

inline bool Exists(const std::string& path) {
    std::error_code ec;
    // Links are not followed, so a dangling link counts as existing. So does a path whose status
    // can't be read, as only not_found gives false.
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

}  // namespace ozotest
