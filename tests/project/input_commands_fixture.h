#pragma once
// A manager with a project log, an operand manager and a fake view, and the questions it asked.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <stdlib.h>
#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/status_messages.h"
#include "platform/events/question_hook.h"
#include "project/operation_manager.h"
#include "project/run_host.h"
#include "tests/platform/message_recorder.h"
#include "tests/project/core_application.h"

namespace ozotest {

// The view the manager posts to; records the messages.
class RecordingRunView : public OZO_RunView {
public:
    QObject* MessageTarget() override { return &recorder; }
    void SetClassCursor(int) override {}
    void SetWaitCursor(bool) override {}
    void InvalidateView() override {}
    void BeginModalState() override {}
    QObject* Widget() override { return nullptr; }
    Recorder recorder;
};

class InputCommandsFixture : public ::testing::Test {
protected:
    // One grid row further down: the 90-pixel thumbnail and half of it as the gap.
    static constexpr int kRowStep = 135;

    void SetUp() override {
        CoreApplication();
        OZOengine::OZO_EReport::PopulateMessages();
        manager.SetLogManager(&project);
        manager.SetOperandManager(&operands);
        manager.SetView(&view);
        SetQuestionHook([this](const OZO_Question& q) {
            questions.push_back(q);
            return answer;
        });
    }
    void TearDown() override { SetQuestionHook({}); }

    // Operands 1 to n, one below the other in the first column.
    void AddOperands(int n, int kind = OPERAND_IMAGE) {
        for (int id = 1; id <= n; ++id) {
            const int top = 45 + (id - 1) * kRowStep;
            auto operand = std::make_unique<OZO_Operand>(OZO_Rect{60, top, 180, top + 90}, kind);
            operand->AssignId(id);
            operands.AddOperandForTesting(std::move(operand));
        }
    }

    // The UM_RUN_STEP messages posted since the last call.
    int RunSteps() {
        QCoreApplication::sendPostedEvents(&view.recorder);
        int n = 0;
        for (const Received& r : view.recorder.received) n += r.message == ozo::UM_RUN_STEP;
        view.recorder.received.clear();
        return n;
    }

    // A folder of the test's own for the files it opens, removed afterwards.
    class Folder {
    public:
        Folder() {
            std::string pattern = (std::filesystem::temp_directory_path() / "ozo-inputs-XXXXXX").string();
            path_ = mkdtemp(pattern.data()) ? pattern : std::string();
        }
        ~Folder() {
            std::error_code ec;
            if (!path_.empty()) std::filesystem::remove_all(path_, ec);
        }
        std::string File(const std::string& name) const { return path_ + "/" + name; }

    private:
        std::string path_;
    };

    // A TIFF of 2 x 2 8-bit grey pages, written with libtiff.
    static void WritePages(const std::string& path, int pages) {
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        for (int p = 0; p < pages; ++p) {
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2u);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2u);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            for (uint32_t y = 0; y < 2; ++y) {
                uint8_t row[2] = {uint8_t(p), uint8_t(y)};
                ASSERT_GE(TIFFWriteScanline(tif, row, y, 0), 0);
            }
            ASSERT_TRUE(TIFFWriteDirectory(tif));
        }
        TIFFClose(tif);
    }

    static void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    static OZO_Rect FrameOf(const TextLines& block) {
        OZO_Rect r;
        if (ReadDestinationRect(block, r) != 0) ReadSourceRect(block, 1, r);
        return r;
    }

    Folder dir;
    OZO_ProjLogMng project;
    OZO_OpdMangr operands;
    RecordingRunView view;
    OZO_OpMangr manager;
    OZO_Answer answer;
    std::vector<OZO_Question> questions;
};

}  // namespace ozotest
