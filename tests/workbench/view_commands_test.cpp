// The project view's command handlers on a real document and view: arming, the input and save
// commands, greyed commands, the operand comment and the calibration units.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <memory>
#include <string>
#include <vector>

#include "operations/catalogue/project_vocabulary.h"
#include "platform/qt/question_dialogs.h"
#include "tests/project/log_blocks.h"
#include "tests/workbench/view_commands_fixture.h"
#include "workbench/command_table.h"
#include "workbench/comment_dialog.h"

namespace {

using ozotest::Blocks;
using ozotest::Cell;
using ozotest::Workbench;

// Mean is given while Add is still armed, so the test covers two things: the waiting operation
// gives way, and an operation content with the current operand goes straight to the log.
TEST(OperationCommand, MeanArmsCode10AndRunsAtOnce) {
    Workbench w;
    w.AddImage(1, Cell(0, 0));
    // Add armed before, waiting for its second source: Mean takes its place.
    ASSERT_TRUE(w.view->OnCommand(32785));
    ASSERT_TRUE(w.doc.OpManager().Picking().Armed());
    ASSERT_TRUE(w.view->OnCommand(32809));
    // One source: logged and its step posted at once, nothing waits.
    EXPECT_FALSE(w.doc.OpManager().Picking().Armed());
    EXPECT_EQ(w.doc.OpManager().Picking().Pending(), nullptr);
    EXPECT_EQ(GetElementText(w.Log().Lines(), KeyOpCode), "10");
    EXPECT_EQ(GetElementText(w.Log().Lines(), "OpdIdSrc1"), "1");
    // The fixture's view hands the step to the recorder, so it is noted and not run. Posted events
    // are delivered by hand because no event loop is running here.
    QCoreApplication::sendPostedEvents(&w.posts);
    ASSERT_EQ(w.posts.received.size(), 1u);
    EXPECT_EQ(w.posts.received[0].message, ozo::UM_RUN_STEP);
}

TEST(OperationCommand, AddArmsCode11AndWaitsForTheSecondSource) {
    Workbench w;
    w.AddImage(1, Cell(0, 0));
    ASSERT_TRUE(w.view->OnCommand(32785));
    EXPECT_TRUE(w.doc.OpManager().Picking().Armed());
    // Asserted, not expected, because the next line reads through the pointer.
    ASSERT_NE(w.doc.OpManager().Picking().Pending(), nullptr);
    EXPECT_EQ(w.doc.OpManager().Picking().Pending()->descriptor.code, 11);
    // An operation is logged once its sources are complete; while Add waits for its second one,
    // the log stays empty.
    EXPECT_TRUE(w.Log().Lines().empty());
}

TEST(OperationCommand, WithoutACurrentOperandArmsNothing) {
    Workbench w;
    w.AddImage(1, Cell(0, 0));
    ASSERT_TRUE(w.view->OnCommand(32785));
    // Kept to compare with afterwards: the command without a current operand disarms picking but
    // leaves the pending operation in place. Armed() and Pending() are therefore separate answers,
    // and a non-null Pending() does not mean that something is armed.
    const OZO_Oper* armed = w.doc.OpManager().Picking().Pending();
    w.doc.OpdManager().SetCurrentOperand(nullptr);
    ASSERT_TRUE(w.view->OnCommand(32785));
    EXPECT_FALSE(w.doc.OpManager().Picking().Armed());
    EXPECT_EQ(w.doc.OpManager().Picking().Pending(), armed);
}

TEST(ViewInputCommands, AskAtTheirPlaces) {
    struct Case {
        int id;
        OZO_Question::Kind kind;
        QPoint position;  // of the value dialog
        bool marksModified;
    };
    // The next free place after one operand, and a cell chosen in the view.
    const OZO_Rect next = [] {
        // This workbench has to be gone before the loop makes its own: the question hook is
        // shared, and the destructor clears it, which would remove the hook of a later workbench.
        Workbench w;
        w.AddImage(1, Cell(0, 0));
        return w.doc.OpdManager().Store().PlaceNext();
    }();
    const OZO_Rect here = Cell(3, 2);
    // If the two places were equal, the position check could not tell a command that uses the next
    // free place from one that uses the chosen cell.
    ASSERT_NE(next, here);
    const Case cases[] = {
        {33015, OZO_Question::OpenFile, {}, false},
        {32778, OZO_Question::OpenFile, {}, false},
        {33014, OZO_Question::Value, {next.left, next.top}, false},
        // A cancelled dialog leaves the project as it was.
        {32784, OZO_Question::Value, {here.left, here.top}, false},
    };
    for (const Case& c : cases) {
        Workbench w;
        w.AddImage(1, Cell(0, 0));
        w.view->ChooseNewOperandCell(here);
        // The fixture answers the question with Cancel, and the command still returns true: the
        // result says that the view took the command, not that anything came of it.
        EXPECT_TRUE(w.view->OnCommand(c.id));
        ASSERT_EQ(w.questions.size(), 1u) << c.id;
        EXPECT_EQ(w.questions[0].kind, c.kind) << c.id;
        if (c.kind == OZO_Question::Value) {
            EXPECT_EQ(w.questions[0].position, c.position) << c.id;
        } else {
            EXPECT_EQ(w.questions[0].defaultExtension, "bmp") << c.id;
        }
        EXPECT_EQ(w.doc.IsModified(), c.marksModified) << c.id;
    }
    // A value given is a change.
    Workbench w;
    w.view->ChooseNewOperandCell(here);
    // Set after the workbench is built, because its constructor installs the hook that cancels.
    SetQuestionHook([](const OZO_Question&) {
        OZO_Answer a;
        a.button = OZO_Answer::kIdOk;
        a.value = OZOengine::PixelValue::Real(42);
        return a;
    });
    EXPECT_TRUE(w.view->OnCommand(32784));
    EXPECT_EQ(Blocks(w.Log().Lines()), (std::vector<std::string>{"21:>1"}));
    EXPECT_TRUE(w.doc.IsModified());
}

TEST(ViewSaveCommands, AppendTheirSaveBlocks) {
    struct Case {
        int id;
        bool value;
        int code;
        int fileType;
    };
    const Case cases[] = {
        {32825, false, 2, 1}, {32777, false, 2, 2}, {32880, false, 2, 3},
        {33130, false, 2, 4}, {32842, true, 43, 10}, {33086, false, 188, 11},
    };
    // A fresh workbench for each case keeps the log to that case's block, so the lookups below
    // can't find values left by an earlier command.
    for (const Case& c : cases) {
        Workbench w;
        // The operand added becomes the current one. Command 32842 is tried on a value operand,
        // the other commands on an image.
        if (c.value) w.AddValue(1, Cell(0, 0), 2.5);
        else w.AddImage(1, Cell(0, 0));
        EXPECT_TRUE(w.view->OnCommand(c.id));
        EXPECT_EQ(GetElementText(w.Log().Lines(), KeyOpCode), std::to_string(c.code)) << c.id;
        EXPECT_EQ(GetElementText(w.Log().Lines(), KeyFType), std::to_string(c.fileType)) << c.id;
    }
}

TEST(CommandEnabled, ReadsTheViewAndDocument) {
    Workbench w;
    EXPECT_EQ(w.view->CommandEnabled(57603), true);
    EXPECT_EQ(w.view->CommandEnabled(32981), false);  // no file lists: run mode 0
    // The answer has three states: true, false, and nullopt where the view gives no verdict of its
    // own. A caller must not read nullopt as greyed.
    EXPECT_EQ(w.view->CommandEnabled(32785), std::nullopt);
    EXPECT_EQ(w.view->CommandEnabled(33023), false);  // comes with the extended edits

    w.AddImage(1, Cell(0, 0));
    ASSERT_TRUE(w.view->OnCommand(32785));
    // Add is waiting for its second source, which greys this command until CancelPicking() ends
    // the wait.
    EXPECT_EQ(w.view->CommandEnabled(57643), false);
    w.doc.OpManager().CancelPicking();
    EXPECT_EQ(w.view->CommandEnabled(57643), true);
    w.view->SetEditMode(OZO_ViewEditMode::InsertAfter);
    EXPECT_EQ(w.view->CommandEnabled(57644), false);
    w.view->SetEditMode(OZO_ViewEditMode::None);
    w.doc.OpManager().RunEveryPass();
    EXPECT_EQ(w.view->CommandEnabled(32980), true);
    w.doc.OpManager().BatchFinished();
}

// OnCommand() returns true for a greyed command, so the proof that it did not run is that no
// question was asked. The same 33014 asks its one question as soon as picking is cancelled.
TEST(CommandEnabled, AGreyedCommandIsTakenButNotRun) {
    Workbench w;
    w.AddImage(1, Cell(0, 0));
    ASSERT_TRUE(w.view->OnCommand(32785));
    EXPECT_TRUE(w.view->OnCommand(33014));  // Add scalar while an operation waits
    EXPECT_TRUE(w.view->OnCommand(33015));
    EXPECT_TRUE(w.questions.empty());
    w.doc.OpManager().CancelPicking();
    EXPECT_TRUE(w.view->OnCommand(33014));
    EXPECT_EQ(w.questions.size(), 1u);
    // The document's own commands and unknown ids are not the view's.
    for (int id : {57603, 57604, 57643, 57644, 32925, 32927, 12345}) EXPECT_FALSE(w.view->OnCommand(id)) << id;
}

struct CommentCase {
    const char* what;
    bool close;  // Close stores the edited text; Esc leaves the one given
};

class OperandComment : public ::testing::TestWithParam<CommentCase> {};

TEST_P(OperandComment, TakesTheDialogsTextWhateverTheButton) {
    Workbench w;
    w.AddImage(1, Cell(0, 0));
    OZO_ImgDoc* operand = w.AddImage(2, Cell(2, 1));
    operand->SetComment("caf\xC3\xA9 noir");  // UTF-8
    // Brings the record in line with the comment just set, so that in the Esc case the record
    // check at the end has the original text to find.
    operand->UpdateRecord();
    int shown = 0;
    SetModalDialogRunner([&](QDialog& shownDialog) {
        // The cast is unchecked: it relies on command 32873 opening this dialog and no other.
        auto& dialog = static_cast<OZO_CommntDlg&>(shownDialog);
        ++shown;
        EXPECT_EQ(dialog.parentWidget(), w.view.get());
        EXPECT_EQ(dialog.OffsetX(), Cell(2, 1).left);  // not scrolled
        EXPECT_EQ(dialog.OffsetY(), Cell(2, 1).top);
        EXPECT_EQ(dialog.Comment(), QString::fromUtf8("caf\u00e9 noir"));
        if (GetParam().close) {
            // The accents test the way through UTF-8, and the angle brackets test the escaping in
            // the record, which is read back through UnescapeElementText().
            dialog.Edit()->setPlainText(QString::fromUtf8("\u00e9t\u00e9 <b>"));
            dialog.OnCloseButton();
        }
        // Both cases return Rejected, so the edited text must arrive through OnCloseButton() and
        // not depend on the dialog's result.
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(w.view->OnCommand(32873));
    EXPECT_EQ(shown, 1);
    const std::string expected = GetParam().close ? "\xC3\xA9t\xC3\xA9 <b>" : "caf\xC3\xA9 noir";
    EXPECT_EQ(operand->Comment(), expected);
    EXPECT_EQ(UnescapeElementText(GetElementText(operand->RecordLines(), KeyOpdCommt)), expected);
    // Also shows that the fixture's way of adding operands does not mark the project modified;
    // otherwise the Esc case would fail here.
    EXPECT_EQ(w.doc.IsModified(), GetParam().close);
}

// The text in what becomes the end of the test's name, so it must be made of letters, digits or
// underscores and differ between cases.
INSTANTIATE_TEST_SUITE_P(Buttons, OperandComment,
                         ::testing::Values(CommentCase{"Close", true}, CommentCase{"Esc", false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(OperandCommentWithoutOperand, ShowsNothing) {
    Workbench w;
    int shown = 0;
    // Counts the calls; the command must return without opening a dialog when there is no current
    // operand.
    SetModalDialogRunner([&](QDialog&) { return ++shown; });
    EXPECT_TRUE(w.view->OnCommand(32873));
    EXPECT_EQ(shown, 0);
}

TEST(CalibrationUnits, SetTheCurrentValuesUnit) {
    Workbench w;
    OZO_ValDoc* value = w.AddValue(1, Cell(0, 0), 4);
    EXPECT_TRUE(w.view->OnCommand(32929));
    EXPECT_EQ(value->CalibrationUnit(), 1);
    EXPECT_TRUE(w.view->OnCommand(32928));
    EXPECT_EQ(value->CalibrationUnit(), 0);
    // An image operand has no unit: nothing happens.
    w.AddImage(2, Cell(1, 0));
    // Adding the image made it the current operand. The value's unit was put back to 0 just
    // before, so a command that still reached the value would show as 1.
    EXPECT_TRUE(w.view->OnCommand(32929));
    EXPECT_EQ(value->CalibrationUnit(), 0);
}

}  // namespace
