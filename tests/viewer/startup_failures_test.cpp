// The viewer program given files it cannot show: it says why on stderr (offscreen, a message box
// elsewhere), deletes the file when it is its own, and reports nothing to the workbench.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <tiffio.h>

#include <chrono>

#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "engine/image_factory.h"
#include "platform/qt/viewer_channel.h"
#include "tests/platform/message_recorder.h"
#include "tests/viewer/viewer_fixture.h"

namespace {

using namespace std::chrono_literals;
using ozotest::Exists;

// Starts the viewer program as a child process on files it cannot show and checks its stderr, its
// exit and what becomes of the file. The inputs are a missing path, a bare bitmap header, a TIFF
// cut in half and the 12-bit grey TIFF written here. Run registers a recorder with a server in the
// test process, hands the child the key and the server's path, and returns the child's stderr once
// nothing has been reported.
void WriteTwelveBitGrey(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 12);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
    // Four pixels of 12 bits are 48 bits, so a row takes exactly 6 bytes.
    uint8_t row[6] = {1, 2, 3, 4, 5, 6};
    for (uint32_t y = 0; y < 2; ++y) TIFFWriteScanline(tif, row, y, 0);
    TIFFClose(tif);
}

class ViewerStartupFailures : public ozotest::ViewerFolderFixture {
protected:
    // Runs the program on the file; its stderr.
    std::string Run(const std::string& file) {
        ozo::ViewerServer server;
        std::string error;
        EXPECT_TRUE(server.Listen(scratch_ / "server", &error)) << error;
        ozotest::Recorder view;
        const uint64_t key = server.Register(&view, 5, 0);
        const std::string program = ozotest::ProgramPath("bin/ozoImage");
        EXPECT_FALSE(program.empty());
        ozotest::Process viewer(program, {file, "-w", std::to_string(key), "-o", "5"},
                                {{"QT_QPA_PLATFORM", "offscreen"}, {"TMPDIR", scratch_.Path()},
                                 {ozo::kViewerServerVariable, server.Path()}},
                                scratch_ / "out", scratch_ / "err");
        EXPECT_TRUE(viewer.Started());
        // The server lives in this process, so the wait keeps processing events instead of
        // blocking on the child.
        EXPECT_TRUE(ozotest::ProcessEventsUntil([&] { return !viewer.Running(); })) << "the viewer did not end";
        const auto status = viewer.WaitForExit(1s);
        EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        // A report sent just before the exit could still be on its way; these rounds let it arrive
        // before the recorder is checked for being empty.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_TRUE(view.received.empty()) << "the viewer reported " << view.received.front().message;
        return ozotest::ReadFile(scratch_ / "err");
    }
};

TEST_F(ViewerStartupFailures, SaysWhyDeletesItsOwnFileAndReportsNothing) {
    // Fills the message table of the test process, which GetMessageText reads below for comparison
    // with the child's text.
    OZOengine::OZO_EReport::PopulateMessages();
    const std::string missing = InFolder("opdmissing.TMP");
    const std::string bmp = InFolder("opdbmp.TMP");
    ozotest::WriteFile(bmp, std::string("BM") + std::string(60, '\0'));
    const std::string truncated = InFolder("opdcut.TMP");
    {
        std::unique_ptr<OZOengine::OZO_Image> image(OZOengine::CreateImageOfType(300, 200, 3));
        WriteTiff(*image, truncated);
        std::filesystem::resize_file(truncated, std::filesystem::file_size(truncated) / 2);
    }
    const std::string twelve = InFolder("opd12.TMP");
    WriteTwelveBitGrey(twelve);
    struct Case {
        std::string file;
        int status;  // 0: whichever the reader gives
    };
    const Case cases[] = {{missing, OZOengine::ST_PATH_NOT_FOUND},
                          {bmp, OZOengine::ST_FILE_FORMAT_NOT_SUPPORTED},
                          {truncated, 0},
                          {twelve, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string err = Run(c.file);
        EXPECT_NE(err.find(c.file), std::string::npos) << err;
        // Holds for the cases with status 0 too: whichever code the reader gives, it must have a
        // text of its own.
        EXPECT_EQ(err.find(std::string(OZOengine::OZO_EReport::kUnknownCodeText)), std::string::npos) << err;
        if (c.status != 0) {
            EXPECT_NE(err.find(OZOengine::OZO_EReport::GetMessageText(c.status)), std::string::npos) << err;
        }
        EXPECT_FALSE(Exists(c.file));
    }
    // The same files outside the private folder are kept.
    const std::string kept = scratch_ / "kept.bmp";
    ozotest::WriteFile(kept, std::string("BM") + std::string(60, '\0'));
    // Only the folder differs from the earlier bitmap case: the failure is still told with the
    // file's name, but the file stays.
    EXPECT_NE(Run(kept).find(kept), std::string::npos);
    EXPECT_TRUE(Exists(kept));
}

}  // namespace
