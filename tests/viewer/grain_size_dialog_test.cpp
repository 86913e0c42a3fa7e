// The grain-size command of the viewer window, its results dialog and the saved CSV file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/status_messages.h"
#include "engine/image.h"
#include "platform/numbers.h"
#include "platform/qt/question_dialogs.h"
#include "platform/events/window_messages.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/images.h"
#include "tests/support/process.h"
#include "tests/viewer/grain_grid.h"
#include "tests/viewer/view_window.h"
#include "viewer/grain_size_dialog.h"

namespace {

using namespace OZOengine;
using namespace viewer_ids;
using ozotest::GrainGrid;
using ozotest::MakeImage;
using ozotest::OpenViewer;

// Questions answered in place of a person: the file dialog gets `path`, boxes OK.
struct Questions {
    Questions() {
        // The hook keeps a pointer to this object, so the object must stay where it was built
        // until its destructor removes the hook. Tests may change `path` and `saveButton` between
        // questions, as both are read when a question is asked.
        SetQuestionHook([this](const OZO_Question& q) {
            asked.push_back(q);
            OZO_Answer a;
            // Only the file dialog can be cancelled through `saveButton`; a message box is
            // answered with OK regardless.
            a.button = q.kind == OZO_Question::SaveFile ? saveButton : OZO_Answer::kIdOk;
            if (q.kind == OZO_Question::SaveFile) a.path = path;
            return a;
        });
    }
    // Removes the hook before the members it writes to are destroyed.
    ~Questions() { SetQuestionHook({}); }
    std::vector<OZO_Question> asked;
    int saveButton = OZO_Answer::kIdOk;
    std::string path;
};

// The dialogs the command runs, their twelve texts as shown, and what happened before each.
struct Dialogs {
    explicit Dialogs(const Questions* q = nullptr) {
        // Stands in for the modal loop, so OnCommand returns without waiting for a user. The texts
        // are copied out here because the dialog need not outlive the command.
        SetModalDialogRunner([this, q](QDialog& dialog) {
            auto* grain = dynamic_cast<OZO_DlgASTM_Grain*>(&dialog);
            // Any other dialog is rejected and leaves no record, so `shown` counts grain-size
            // dialogs alone.
            if (!grain) return int(QDialog::Rejected);
            std::vector<std::string> texts;
            for (int i = 0; i < 12; ++i) texts.push_back(grain->Value(i)->text().toStdString());
            shown.push_back(texts);
            parents.push_back(dialog.parentWidget());
            // The number of questions asked so far tells whether a message box came before the
            // results or after them.
            questionsBefore.push_back(q ? q->asked.size() : 0);
            if (during) during(*grain);
            return int(QDialog::Accepted);
        });
    }
    ~Dialogs() { SetModalDialogRunner({}); }
    std::vector<std::vector<std::string>> shown;
    std::vector<QWidget*> parents;
    std::vector<size_t> questionsBefore;
    // Runs after the texts are recorded, while the command is still waiting for its dialog.
    std::function<void(OZO_DlgASTM_Grain&)> during;
};

std::string ReadFile(const std::string& path) {
    // Binary mode keeps the "\r\n" line ends as they are in the file. A file that can't be opened
    // reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ozoImageCmdLnInfo Calibrated(double metresPerPixel) {
    ozoImageCmdLnInfo info;
    info.metresPerPixel = metresPerPixel;
    return info;
}

ozotest::Viewer GrainViewer(std::unique_ptr<OZO_Image> image, double metresPerPixel, uint32_t seed) {
    auto v = OpenViewer(std::move(image), 7, Calibrated(metresPerPixel));
    v->metresPerPixel = metresPerPixel;
    // The generator is shared with the lambda, so its state outlives this function and carries on
    // through any copies of the std::function. A fixed seed makes the test lines repeatable.
    auto generator = std::make_shared<ViewerRandom>(seed);
    v->grainRandom = [generator] { return generator->Next(); };
    return v;
}

TEST(GrainSizeDialog, TextsAndValueFormats) {
    GrainSizeValues values;
    values.planimetricE112 = 5.123456789;
    values.interceptE112 = -1;
    values.planimetricAs1733 = 5.5;
    values.interceptAs1733 = 11;
    values.grainCount = 75;
    values.fullyVisibleGrains = 63;
    values.imageAreaMm2 = 0.7676;
    values.fullyVisibleAreaMm2 = 1234567.0;
    values.fullyVisibleG = 12.25;
    values.testLines = 11;
    values.testLineLengthMm = 0.000012345;
    values.intercepts = 1234567;
    // Qt needs the application object before the first widget is built.
    TestApplication();
    OZO_DlgASTM_Grain dialog(values);
    EXPECT_EQ(dialog.windowTitle(), "ASTM grain size calculation results");
    EXPECT_EQ(dialog.property("dialogId").toInt(), 310);
    const char* const labels[12] = {
        "ASTM grain size number. Planimetric method E112-96:",
        "ASTM grain size number. Intercept method E112-96:",
        "ASTM grain size number. Planimetric method AS1733-1976:",
        "ASTM grain size number. Intercept method AS1733-1976:",
        "Number of grains. ASTM method:",
        "Number of fully visible grains:",
        "Full image area [sq.mm]:",
        "Area covered by fully visible grains{sq.mm]:",
        "ASTM grain size number from fully visible grains:",
        "Number of test lines:",
        "Cummulative length of test lines [mm]:",
        "Total number of intercepts:",
    };
    // Numbers are right-aligned to seven characters, the real ones with six significant digits.
    // 5.123456789 fills the width as 5.12346, the real 1234567.0 turns into 1.23457e+06 and
    // overflows it, and the integer 1234567 keeps all its digits.
    const char* const texts[12] = {"5.12346", "     -1", "    5.5", "     11", "     75",  "     63",
                                   " 0.7676", "1.23457e+06", "  12.25", "     11", "1.2345e-05", "1234567"};
    // The ids do not follow the order on screen, so they are listed one by one. Each widget
    // carries its id as its object name.
    const int labelIds[12] = {1069, 1070, 1091, 1092, 1072, 1071, 1074, 1075, 1076, 1078, 1079, 1080};
    const int valueIds[12] = {1081, 1082, 1093, 1094, 1083, 1084, 1085, 1086, 1087, 1088, 1089, 1090};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(dialog.Label(i)->text().toStdString(), labels[i]);
        EXPECT_EQ(dialog.Value(i)->text().toStdString(), texts[i]) << i;
        EXPECT_EQ(dialog.Label(i)->objectName().toInt(), labelIds[i]);
        EXPECT_EQ(dialog.Value(i)->objectName().toInt(), valueIds[i]);
        EXPECT_TRUE(dialog.Value(i)->isReadOnly());
    }
    auto* heading = dialog.findChild<QLabel*>("1073");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), "Supplementary Information");
    EXPECT_EQ(dialog.SaveButton()->text(), "Save");
    EXPECT_EQ(dialog.SaveButton()->objectName(), "1077");
    auto* ok = dialog.findChild<QPushButton*>("2");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
}

TEST(GrainSizeDialog, SaveWritesTwelveLinesAsShown) {
    // The three numbers not set here keep their default and are written as -1.
    GrainSizeValues values;
    values.planimetricE112 = 3.75;
    values.grainCount = 75;
    values.fullyVisibleGrains = 63;
    values.imageAreaMm2 = 0.7676;
    values.fullyVisibleAreaMm2 = 0.3087;
    values.fullyVisibleG = 4.0123456;
    values.testLines = 4;
    values.testLineLengthMm = 4.5;
    values.intercepts = 80;
    TestApplication();
    ozotest::ScratchFolder folder;
    Questions q;
    q.path = (folder / "grains.csv");
    OZO_DlgASTM_Grain dialog(values);
    // The click runs the whole path: the save question, the answer from the hook with `path`, then
    // the file.
    dialog.SaveButton()->click();
    ASSERT_EQ(q.asked.size(), 1u);
    EXPECT_EQ(q.asked[0].kind, OZO_Question::SaveFile);
    EXPECT_EQ(q.asked[0].path, "ASTMgrainSize");
    EXPECT_EQ(q.asked[0].defaultExtension, "csv");
    EXPECT_TRUE(q.asked[0].confirmOverwrite);
    // Each line is the label, a comma and the value as displayed, leading spaces included, ended
    // by "\r\n".
    const std::string expected =
        "ASTM grain size number. Planimetric method E112-96:,   3.75\r\n"
        "ASTM grain size number. Intercept method E112-96:,     -1\r\n"
        "ASTM grain size number. Planimetric method AS1733-1976:,     -1\r\n"
        "ASTM grain size number. Intercept method AS1733-1976:,     -1\r\n"
        "Number of grains. ASTM method:,     75\r\n"
        "Number of fully visible grains:,     63\r\n"
        "Full image area [sq.mm]:, 0.7676\r\n"
        "Area covered by fully visible grains{sq.mm]:, 0.3087\r\n"
        "ASTM grain size number from fully visible grains:,4.01235\r\n"
        "Number of test lines:,      4\r\n"
        "Cummulative length of test lines [mm]:,    4.5\r\n"
        "Total number of intercepts:,     80\r\n";
    EXPECT_EQ(ReadFile(q.path), expected);

    // An existing file is truncated; a name without extension gets ".csv".
    {
        // 5000 characters are more than the twelve lines need, so any left over from the old file
        // would show. The temporary stream closes at the end of the statement, before the next
        // save.
        std::ofstream(q.path) << std::string(5000, 'x');
    }
    dialog.SaveButton()->click();
    EXPECT_EQ(ReadFile(q.path), expected);
    q.path = folder / "plain";
    dialog.SaveButton()->click();
    EXPECT_EQ(ReadFile(folder / "plain.csv"), expected);
    // Three saves and three questions: no message box appeared after a successful save.
    EXPECT_EQ(q.asked.size(), 3u);
}

TEST(GrainSizeDialog, CancelWritesNothingAndAnUnwritableFileIsNamed) {
    TestApplication();
    ozotest::ScratchFolder folder;
    Questions q;
    OZO_DlgASTM_Grain dialog(GrainSizeValues{});
    // The path is filled in although the answer is Cancel, so it is the button that must decide,
    // not an empty path.
    q.saveButton = OZO_Answer::kIdCancel;
    q.path = folder / "never.csv";
    dialog.OnSave();
    EXPECT_FALSE(std::filesystem::exists(q.path));
    ASSERT_EQ(q.asked.size(), 1u);

    q.saveButton = OZO_Answer::kIdOk;
    // A missing folder, and a folder where the file should be (root may write anywhere else).
    std::filesystem::create_directory(folder / "taken.csv");
    for (const std::string& path : {folder / "missing/out.csv", folder / "taken.csv"}) {
        q.asked.clear();
        q.path = path;
        dialog.OnSave();
        // The first question is the file dialog, the second the error message, which must name the
        // path that failed.
        ASSERT_EQ(q.asked.size(), 2u) << path;
        EXPECT_EQ(q.asked[1].kind, OZO_Question::MessageBox);
        EXPECT_NE(q.asked[1].text.find(path), std::string::npos) << q.asked[1].text;
    }
    // A disk that fills during the save keeps the old results whole.
    const std::string kept = folder / "kept.csv";
    ozotest::WriteFile(kept, "old");
    {
        // The limit lasts for this block only, and the results are far longer than it allows, so
        // the save has to fail.
        ozotest::FileSizeLimit full(2);
        // Without the limit in force the save would succeed and the checks below would say nothing
        // about a full disk.
        ASSERT_TRUE(full.Applied());
        q.asked.clear();
        q.path = kept;
        dialog.OnSave();
    }
    ASSERT_EQ(q.asked.size(), 2u);
    EXPECT_NE(q.asked[1].text.find(kept), std::string::npos) << q.asked[1].text;
    // The old three bytes must survive, so the save may not truncate the existing file before the
    // new content is known to be written.
    EXPECT_EQ(ReadFile(kept), "old");
}

TEST(GrainSizeCommand, EnabledOnlyWhenCalibratedAndOnlyOnBinaryImages) {
    auto image = GrainGrid{30, 30, 6, 2}.Image();
    auto v = OpenViewer(std::move(image));
    ASSERT_NE(v->Action(kGrainSize), nullptr);
    EXPECT_EQ(v->Popup(kExtraPosition)->title(), "&Special");
    // A scale of 0 stands for an uncalibrated image. The menu follows it only after UpdateMenus().
    v->metresPerPixel = 0;
    v->UpdateMenus();
    EXPECT_FALSE(v->Action(kGrainSize)->isEnabled());
    {
        // A grey command does nothing.
        Dialogs d;
        Questions q;
        // Sent directly, past the disabled menu entry: the command has to check for itself and
        // stay silent.
        v->OnCommand(kGrainSize);
        EXPECT_TRUE(d.shown.empty());
        EXPECT_TRUE(q.asked.empty());
    }
    v->metresPerPixel = 0.001;
    v->UpdateMenus();
    EXPECT_TRUE(v->Action(kGrainSize)->isEnabled());
    auto grey = OpenViewer(MakeImage<uint8_t>(IMG_GREY8, 4, 4, std::vector<uint8_t>(16, 3)), 7, Calibrated(0.001));
    // On a grey image the entry is missing altogether, even with a calibration, where an
    // uncalibrated binary image has it disabled.
    EXPECT_EQ(grey->Action(kGrainSize), nullptr);
}

TEST(GrainSizeCommand, ResultsOfTheGridAreShownWithoutParent) {
    const GrainGrid grid{200, 150, 8, 5};
    const double mpp = 0.00002;
    auto v = GrainViewer(grid.Image(), mpp, 11);
    Questions q;
    Dialogs d(&q);
    v->OnCommand(kGrainSize);
    EXPECT_TRUE(q.asked.empty());
    ASSERT_EQ(d.shown.size(), 1u);
    EXPECT_EQ(d.parents[0], nullptr);
    EXPECT_TRUE(v->analysisWindows.Open().empty());
    // What the calculator gives on its own with the same generator.
    auto image = grid.Image();
    // The same seed gives the same draws in the same order, so a separate calculator takes the
    // same test lines as the command.
    auto generator = std::make_shared<ViewerRandom>(11);
    GrainSizeCalculator calc(image.get(), mpp, [generator] { return generator->Next(); });
    ASSERT_EQ(calc.Run(), 0);
    const std::array<std::string, 12> texts = GrainSizeTexts(calc.Values());
    EXPECT_EQ(d.shown[0], std::vector<std::string>(texts.begin(), texts.end()));
    // The intercepts are counted a third way, from the grid geometry, so a mistake shared by the
    // command and the calculator would still be found.
    const ozotest::InterceptCount lines = ozotest::CountAlongTestLines(grid, 11);
    EXPECT_EQ(d.shown[0][11], ozo::FormatC("%7d", lines.intercepts));
    EXPECT_EQ(d.shown[0][9], ozo::FormatC("%7d", lines.lines));
    // Pixels times metres per pixel, times 1000 for millimetres.
    EXPECT_EQ(d.shown[0][10], ozo::FormatC("%7g", mpp * lines.length * 1000));
    // Grains cut by the border count half. The grid has 26 x 19 = 494 grains, 24 x 18 = 432 of
    // them fully visible, so the count is 432 + 62 / 2 = 463.
    EXPECT_EQ(d.shown[0][4], ozo::FormatC("%7d", grid.Expected().fullyVisible +
                                                     (grid.Expected().all - grid.Expected().fullyVisible) / 2));
}

TEST(GrainSizeCommand, TooFewInterceptsShowsTheMessageThenTheResults) {
    const GrainGrid grid{90, 90, 30, 10};
    auto v = GrainViewer(grid.Image(), 0.0001, 5);
    Questions q;
    Dialogs d(&q);
    OZOengine::OZO_EReport::PopulateMessages();
    v->OnCommand(kGrainSize);
    ASSERT_EQ(q.asked.size(), 1u);
    EXPECT_EQ(q.asked[0].text,
              "Cannot calculate grain size number! Error number 7200\n"
              "In ASTM grain size calculation number of intercepts too small to calculate grain size");
    ASSERT_EQ(d.shown.size(), 1u);
    // The message came first and the results followed it.
    EXPECT_EQ(d.questionsBefore[0], 1u);
    const ozotest::InterceptCount lines = ozotest::CountAlongTestLines(grid, 5);
    // These guard the test itself: the seed must give fewer than 50 intercepts to bring up the
    // message, and at least one for the mean length below to be defined.
    ASSERT_LT(lines.intercepts, 50);
    ASSERT_GT(lines.intercepts, 0);
    EXPECT_EQ(d.shown[0][11], ozo::FormatC("%7d", lines.intercepts));
    const double meanMm = lines.length / lines.intercepts * 0.0001 * 1000;
    // The number is still worked out from the few intercepts there are. A mean of 0.1 mm gives
    // 6.643856 - 3.288 = 3.355856, and halving the mean raises it by 2.
    EXPECT_EQ(d.shown[0][1], ozo::FormatC("%7g", -6.643856 * std::log10(meanMm) - 3.288));
}

TEST(GrainSizeCommand, FailuresShowTheirNumberAndNoResults) {
    struct Case {
        std::unique_ptr<OZO_Image> image;
        int status;
        bool results;
    };
    // The array isn't const because each image is moved out of its case into the viewer.
    Case cases[] = {
        {MakeImage<uint8_t>(IMG_BINARY, 2, 2, {1, 1, 1, 1}), 2770, false},
        {MakeImage<uint8_t>(IMG_BINARY, 5, 2, std::vector<uint8_t>(10, 1)), 2772, false},
        {MakeImage<uint8_t>(IMG_BINARY, 6, 6, std::vector<uint8_t>(36, 0)), 7003, false},
        // All foreground: the results, every number -1.
        {MakeImage<uint8_t>(IMG_BINARY, 12, 10, std::vector<uint8_t>(120, 1)), 7200, true},
        {MakeImage<uint8_t>(IMG_GREY8, 6, 6, std::vector<uint8_t>(36, 1)), 3100, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.status);
        auto v = GrainViewer(std::move(c.image), 0.001, 1);
        Questions q;
        Dialogs d(&q);
        OZOengine::OZO_EReport::PopulateMessages();
        // Called directly rather than through the menu, since a grey image has no such entry and
        // the method must still report 3100.
        v->OnAstmGrainSize();
        ASSERT_EQ(q.asked.size(), 1u);
        // The number, then the message table's text for it.
        const std::string number = "Cannot calculate grain size number! Error number " + std::to_string(c.status);
        // The comparison takes in the line break, so a longer number that merely begins with the
        // same digits doesn't pass.
        EXPECT_EQ(q.asked[0].text.substr(0, number.size() + 1), number + "\n");
        EXPECT_GT(q.asked[0].text.size(), number.size() + 10);
        EXPECT_EQ(q.asked[0].text.find("Unrecognisable"), std::string::npos) << q.asked[0].text;
        EXPECT_EQ(q.asked[0].flags, OZO_Question::kOk);
        ASSERT_EQ(d.shown.size(), c.results ? 1u : 0u);
        if (c.results) {
            // The four grain-size numbers and the one from fully visible grains must all read -1,
            // the mark for no result.
            for (int i : {0, 1, 2, 3, 8}) EXPECT_EQ(d.shown[0][size_t(i)], "     -1") << i;
        }
    }
}

TEST(GrainSizeCommand, TheDefaultGeneratorIsTheViewerWideOne) {
    const GrainGrid grid{200, 150, 8, 5};
    // Opened without GrainViewer, so `grainRandom` keeps its default and the draws come from
    // ViewerGenerator().
    auto v = OpenViewer(grid.Image(), 7, Calibrated(0.00002));
    v->metresPerPixel = 0.00002;
    Dialogs d;
    const ViewerRandom saved = ViewerGenerator();
    ViewerGenerator() = ViewerRandom(321);
    v->OnCommand(kGrainSize);
    // Put back before the first ASSERT, which leaves the function on failure; later tests would
    // otherwise start from a changed generator.
    ViewerGenerator() = saved;
    ASSERT_EQ(d.shown.size(), 1u);
    const ozotest::InterceptCount lines = ozotest::CountAlongTestLines(grid, 321);
    EXPECT_EQ(d.shown[0][11], ozo::FormatC("%7d", lines.intercepts));
    EXPECT_EQ(d.shown[0][10], ozo::FormatC("%7g", 0.00002 * lines.length * 1000));
}

TEST(GrainSizeCommand, ClosingTheViewerClosesTheResults) {
    auto v = GrainViewer(GrainGrid{60, 60, 6, 2}.Image(), 0.0001, 3);
    Dialogs d;
    // Starts as true, so the check at the end also fails if the dialog never ran.
    bool visibleAfterClose = true;
    // Closes the viewer while its command is still inside the dialog. Visibility is read here, as
    // the dialog may be gone once OnCommand returns.
    d.during = [&](OZO_DlgASTM_Grain& dialog) {
        dialog.show();
        QApplication::processEvents();
        // While open, the results are listed among the viewer's analysis windows; the grid test
        // above finds that list empty after the command.
        EXPECT_EQ(v->analysisWindows.Find<OZO_DlgASTM_Grain>(), &dialog);
        v->close();
        visibleAfterClose = dialog.isVisible();
    };
    v->OnCommand(kGrainSize);
    ASSERT_EQ(d.shown.size(), 1u);
    EXPECT_FALSE(visibleAfterClose);
    size_t closed = 0;
    // Counts the posts to make sure that closing in the middle of the command announces it exactly
    // once.
    for (const auto& p : v.posts()) closed += p.message == ozo::UM_VIEWER_CLOSED;
    EXPECT_EQ(closed, 1u);
}

}  // namespace
