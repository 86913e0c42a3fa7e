// "File batch" on a project [open -> invert] with the file-list dialog answered by a fake runner: the
// input block becomes a file-list block, the list is registered and the project re-runs from it on
// the worker; a list that exists is replaced only after Yes; Cancel and refusals change nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <tiffio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/status_messages.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/operation_families.h"
#include "tests/project/log_blocks.h"
#include "tests/workbench/view_commands_fixture.h"
#include "workbench/file_list_dialog.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using ozotest::Cell;
using ozotest::Workbench;

constexpr int kInvert = 32774;

// A 2 x 2 8-bit grey TIFF of one value, written with libtiff.
void WriteGrey(const std::string& path, uint8_t value) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    for (uint32_t y = 0; y < 2; ++y) {
        uint8_t row[2] = {value, value};
        ASSERT_GE(TIFFWriteScanline(tif, row, y, 0), 0);
    }
    TIFFClose(tif);
}

// The first pixel of the operand's image; -1 without one.
int FirstPixel(Workbench& w, int id) {
    auto* image = dynamic_cast<OZO_ImgDoc*>(w.doc.OpdManager().Store().FindById(id));
    if (!image || !image->Image()) return -1;
    const int value = image->Image()->store->Pin()[0];
    image->Image()->store->Unpin();
    return value;
}

// The file list of the project's first block; empty for any other block.
Names FirstBlockList(const TextLines& lines) {
    const std::vector<TextLines> blocks = ozotest::BlockContents(lines);
    if (blocks.empty()) return {};
    OZO_ifListOp list;
    if (list.ReadRecord(blocks.front()) != 0) return {};
    Names files;
    list.GetFileList(files);
    return files;
}

// A project [open x.tif -> invert] run to its end, the opened image current; files a.tif (10),
// b.tif (20), x.tif (5) in a folder of the test's own.
class FileBatchThreads : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ozo-batch-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        a = folder + "/a.tif", b = folder + "/b.tif";
        WriteGrey(a, 10);
        WriteGrey(b, 20);
        WriteGrey(folder + "/x.tif", 5);
        w.RunInView();
        w.doc.OpManager().OpenImageFile(Cell(0, 0), folder + "/x.tif");
        ASSERT_TRUE(w.RunToEnd());
        Current(1);
        ASSERT_TRUE(w.view->OnCommand(kInvert));
        ASSERT_TRUE(w.RunToEnd());
        ASSERT_EQ(FirstPixel(w, 2), 250);
        Current(1);
        SetFileListDialogRunner([this](QWidget*, Names& list) {
            given.push_back(list);
            list = answer;
            return ok;
        });
    }
    void TearDown() override {
        SetFileListDialogRunner({});
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    void Current(int id) { w.doc.OpdManager().SetCurrentOperand(w.doc.OpdManager().Store().FindById(id)); }
    Names List(int id) const {
        Names list;
        w.doc.LogManager().GetFileList(id, list);
        return list;
    }

    Workbench w;
    std::string folder, a, b;
    std::vector<Names> given;  // what the dialog was given, per opening
    Names answer;
    bool ok = true;
};

TEST_F(FileBatchThreads, TurnsTheOpenBlockIntoAListRegistersItAndReRunsFromIt) {
    answer = {a, b};
    w.doc.OnFileBatch();
    ASSERT_TRUE(w.RunToEnd());
    // The re-run registered the list (6) and did its first pass: 5 with the counter at 0.
    EXPECT_EQ(w.doc.OpManager().Batch().RunMode(), OZO_RunMode::OnePass);
    EXPECT_EQ(w.doc.LogManager().BatchCounter(), 0);
    ASSERT_EQ(given, (std::vector<Names>{{}}));
    EXPECT_TRUE(w.questions.empty()) << w.questions[0].text;
    EXPECT_EQ(ozotest::Blocks(w.Log().Lines()), (Names{"122:>1", "5:1>2"}));
    EXPECT_EQ(FirstBlockList(w.Log().Lines()), answer);
    EXPECT_EQ(List(1), answer);
    // The re-run opened the list's first file and inverted it.
    EXPECT_EQ(FirstPixel(w, 1), 10);
    EXPECT_EQ(FirstPixel(w, 2), 245);

    // A list that exists is replaced only after Yes.
    answer = {b};
    const TextLines before = w.Log().Lines();
    Current(1);
    w.doc.OnFileBatch();
    ASSERT_EQ(w.questions.size(), 1u);
    EXPECT_EQ(w.questions[0].text, "This will replace the current file list. Do you want to procede?");
    EXPECT_EQ(w.questions[0].caption, "Replace file list");
    EXPECT_EQ(w.questions[0].flags, OZO_Question::kYesNo | OZO_Question::kExclamation);
    EXPECT_EQ(given.back(), (Names{a, b}));
    EXPECT_EQ(w.Log().Lines(), before);
    EXPECT_EQ(List(1), (Names{a, b}));

    SetQuestionHook([](const OZO_Question&) { return OZO_Answer{OZO_Answer::kIdYes, {}, {}}; });
    Current(1);
    w.doc.OnFileBatch();
    ASSERT_TRUE(w.RunToEnd());
    EXPECT_EQ(FirstBlockList(w.Log().Lines()), (Names{b}));
    EXPECT_EQ(List(1), (Names{b}));
    EXPECT_EQ(FirstPixel(w, 2), 235);
}

TEST_F(FileBatchThreads, AFailedFirstStepShowsItsCauseAndOffersToRevertToTheOpenBlock) {
    const TextLines before = w.Log().Lines();
    answer = {folder, a};  // a folder is no image
    std::vector<OZO_Question> asked;
    SetQuestionHook([&asked](const OZO_Question& q) {
        asked.push_back(q);
        return OZO_Answer{q.flags & OZO_Question::kYesNo ? OZO_Answer::kIdYes : OZO_Answer::kIdOk, {}, {}};
    });
    w.doc.OnFileBatch();
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return !asked.empty() && !w.doc.OpManager().IsWorkerRunning(); }));
    ASSERT_TRUE(w.RunToEnd());
    ASSERT_GE(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Operation error");
    EXPECT_NE(asked[0].text.find("Do you want to revert to previous parameters?"), std::string::npos) << asked[0].text;
    // Yes took the log back to the open block and ran it again.
    EXPECT_EQ(w.Log().Lines(), before);
    EXPECT_EQ(FirstPixel(w, 1), 5);
    EXPECT_EQ(FirstPixel(w, 2), 250);
}

TEST_F(FileBatchThreads, CancelAnEmptyListAndRefusedOperandsChangeNothing) {
    const TextLines before = w.Log().Lines();
    struct Case {
        const char* name;
        int current;  // 0: none
        bool ok;
        Names answer;
        const char* message;  // "": nothing said
        bool dialogOpens;
    };
    const Case cases[] = {
        {"cancel", 1, false, {"/never.tif"}, "", true},
        {"OK with an empty list", 1, true, {}, "", true},
        {"a computed image", 2, true, {"/never.tif"}, "Cannot replace with non-image operand!", false},
        {"no current operand", 0, true, {"/never.tif"}, "Cannot replace with non-image operand!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.questions.clear();
        given.clear();
        ok = c.ok;
        answer = c.answer;
        w.doc.OpManager().BatchFinished();
        Current(c.current);
        w.doc.OnFileBatch();
        EXPECT_EQ(given.size(), c.dialogOpens ? 1u : 0u);
        if (*c.message) {
            ASSERT_EQ(w.questions.size(), 1u);
            EXPECT_EQ(w.questions[0].text, c.message);
        } else {
            EXPECT_TRUE(w.questions.empty());
        }
        EXPECT_EQ(w.Log().Lines(), before);
        EXPECT_TRUE(w.doc.LogManager().FileLists().empty());
        EXPECT_EQ(w.doc.OpManager().Batch().RunMode(), OZO_RunMode::Idle);
        EXPECT_FALSE(w.doc.OpManager().IsWorkerRunning());
    }
}

TEST_F(FileBatchThreads, ASelectedSubImageIsGreyedAndRefused) {
    auto* source = dynamic_cast<OZO_ImgDoc*>(w.doc.OpdManager().Store().FindById(1));
    ASSERT_NE(source, nullptr);
    OZO_ImgDoc sub(Cell(2, 0), 2, 2, 2, true);
    sub.AssignId(3);
    sub.SetSubImageFlag(1);
    EXPECT_TRUE(ImageContextPopup(sub, OZO_EditKind::None).Find({"I/O", "File batch"})->greyed);
    EXPECT_FALSE(ImageContextPopup(sub, OZO_EditKind::None).Find({"I/O", "Replace"})->greyed);
    EXPECT_FALSE(ImageContextPopup(*source, OZO_EditKind::None).Find({"I/O", "File batch"})->greyed);
    // Given the command all the same, it refuses: no input block made the sub-image.
    const TextLines before = w.Log().Lines();
    w.doc.OpdManager().SetCurrentOperand(&sub);
    answer = {a};
    w.doc.OnFileBatch();
    w.doc.OpdManager().SetCurrentOperand(nullptr);
    EXPECT_TRUE(given.empty());
    ASSERT_EQ(w.questions.size(), 1u);
    EXPECT_EQ(w.questions[0].text, "Cannot replace with non-image operand!");
    EXPECT_EQ(w.Log().Lines(), before);
}

TEST_F(FileBatchThreads, AFifthListIsRefusedWithNothingChanged) {
    for (int id = 11; id <= 14; ++id) ASSERT_EQ(w.doc.LogManager().AddFileList(id, {a}), 0);
    const TextLines before = w.Log().Lines();
    answer = {a, b};
    w.doc.OnFileBatch();
    ASSERT_EQ(w.questions.size(), 1u);
    EXPECT_EQ(w.questions[0].text, "Maximum number of file lists in the project was reached");
    EXPECT_EQ(w.Log().Lines(), before);
    EXPECT_TRUE(List(1).empty());
    EXPECT_FALSE(w.doc.OpManager().IsWorkerRunning());
}

// A step made on the screen that fails names itself by its menu text and the operand drawn for it
// (the copy made of the picked image, "3=1" with its original's number, not the result never
// drawn); a project line follows only once the project has a file. The step leaves the log as it was.
TEST_F(FileBatchThreads, AFailedStepIsNamedByItsMenuTextAndOperandAndTheLineOnlyWithAFile) {
    OZOengine::OZO_EReport::PopulateMessages();
    const int moreThan = CatalogueCodeForCommand(32793);
    struct Case {
        const char* name;
        bool saved;
        const char* head;
    };
    const Case cases[] = {
        {"never saved", false, " Operation \"More Than\" on operand 3=1 failed. "},
        {"saved", true, " Operation \"More Than\" on operand 3=1 failed. The step is at line "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.saved) {
            ASSERT_TRUE(w.doc.SaveDocument(QString::fromStdString(folder + "/p.ozj")));
        }
        const TextLines before = w.Log().Lines();
        w.questions.clear();
        // Source 1 in the second column; an image picked for the value, first copied beside it.
        Current(2);
        ASSERT_TRUE(w.doc.OpManager().ArmOperation(moreThan));
        Current(1);
        EXPECT_EQ(w.doc.OpManager().PickOperand(), -1);
        ASSERT_TRUE(w.RunToEnd());
        ASSERT_EQ(w.questions.size(), 1u);
        EXPECT_EQ(w.questions[0].caption, "Operation error");
        EXPECT_EQ(w.questions[0].text.rfind(c.head, 0), 0u) << w.questions[0].text;
        EXPECT_EQ(w.questions[0].text.find("line") != std::string::npos, c.saved) << w.questions[0].text;
        EXPECT_EQ(w.Log().Lines(), before);
        EXPECT_EQ(w.doc.OpdManager().Store().Count(), 2u);
    }
}

}  // namespace
