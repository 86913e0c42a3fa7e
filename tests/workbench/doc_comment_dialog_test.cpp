// The comment dialog: "Close" keeps the edited text, Esc brings back the text it was given, the box
// holds at most 512 characters; the project form edits the project comment.
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "platform/qt/question_dialogs.h"
#include "tests/workbench/doc_fixture.h"
#include "tests/workbench/run_fakes.h"
#include "workbench/comment_dialog.h"
#include "workbench/ozo_view.h"

namespace ozotest {
namespace {

// Runs the dialog modally; `act` works on it once it is shown.
int RunModal(OZO_CommntDlg& dialog, const std::function<void(OZO_CommntDlg&)>& act) {
    QTimer::singleShot(0, &dialog, [&] { act(dialog); });
    return dialog.exec();
}

void PressEscape(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

TEST_F(DocTest, CommentDialogCloseStoresAndEscRestores) {
    QWidget owner;
    const struct {
        bool close;
        const char* expected;
    } cases[] = {{true, "edited"}, {false, "given"}};
    for (const auto& c : cases) {
        OZO_CommntDlg dialog(&owner);
        dialog.SetComment("given");
        QString shown;
        const int result = RunModal(dialog, [&](OZO_CommntDlg& d) {
            shown = d.Edit()->toPlainText();
            d.Edit()->setPlainText("edited");
            if (c.close) {
                d.findChild<QPushButton*>()->click();
            } else {
                PressEscape(&d);
            }
        });
        EXPECT_EQ(shown, "given");
        // Both end the dialog as cancelled; the opener reads the text anyway.
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(dialog.Comment(), c.expected) << c.close;
    }
}

TEST_F(DocTest, CommentDialogCaptionAndLimit) {
    QWidget owner;
    OZO_CommntDlg operandForm(&owner);
    EXPECT_EQ(operandForm.windowTitle(), "Enter/edit operand comment");
    EXPECT_EQ(operandForm.findChild<QPushButton*>()->text(), "Close");

    // Typing and pasting stop at 512 characters.
    OZO_CommntDlg projectForm(QStringLiteral("Enter/Edit Project Comments"), &owner);
    QString titleShown;
    int lengthTyped = 0;
    RunModal(projectForm, [&](OZO_CommntDlg& d) {
        titleShown = d.windowTitle();
        d.Edit()->setPlainText(QString(513, QLatin1Char('b')));
        d.Edit()->moveCursor(QTextCursor::End);
        d.Edit()->insertPlainText(QStringLiteral("cc"));
        lengthTyped = int(d.Edit()->toPlainText().size());
        d.OnCloseButton();
    });
    EXPECT_EQ(titleShown, "Enter/Edit Project Comments");
    EXPECT_EQ(lengthTyped, 512);
    EXPECT_EQ(projectForm.Comment(), QString(512, QLatin1Char('b')));
    EXPECT_TRUE(asked.empty());

    // A longer comment from a project file is shown whole and never cut unseen: "Close" refuses it
    // with the limit's message and the dialog stays; Esc then keeps it as it was.
    OZO_CommntDlg longForm(QStringLiteral("Enter/Edit Project Comments"), &owner);
    const QString longComment(600, QLatin1Char('a'));
    longForm.SetComment(longComment);
    int lengthShown = 0;
    bool openAfterClose = false;
    RunModal(longForm, [&](OZO_CommntDlg& d) {
        lengthShown = int(d.Edit()->toPlainText().size());
        d.Edit()->moveCursor(QTextCursor::End);
        d.Edit()->insertPlainText(QStringLiteral("x"));
        d.OnCloseButton();
        openAfterClose = d.isVisible();
        PressEscape(&d);
    });
    EXPECT_EQ(lengthShown, 600);
    EXPECT_TRUE(openAfterClose);
    EXPECT_EQ(longForm.Comment(), longComment);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Please enter no more than 512 characters.");
}

TEST_F(DocTest, CommentDialogOpensAtTheOwnersCornerPlusTheOffset) {
    QWidget owner;
    owner.setGeometry(200, 150, 400, 300);
    owner.show();
    OZO_CommntDlg dialog(QStringLiteral("t"), &owner);
    dialog.PlaceAt(10, 10);
    QPoint at;
    RunModal(dialog, [&](OZO_CommntDlg& d) {
        at = d.pos();
        d.reject();
    });
    EXPECT_EQ(at, owner.mapToGlobal(QPoint(0, 0)) + QPoint(10, 10));
}

TEST_F(DocTest, ProjectCommentsEditTheCommentAndMarkTheProjectOnlyWhenChanged) {
    const struct {
        const char* typed;
        bool modified;
    } cases[] = {{"new words", true}, {"old", false}};
    for (const auto& c : cases) {
        COzoDoc doc;
        FakeFrame frame;
        COzoView view(doc, frame);
        doc.SetComment(QStringLiteral("old"));
        QString title;
        SetModalDialogRunner([&](QDialog& shown) {
            auto* d = qobject_cast<OZO_CommntDlg*>(&shown);
            EXPECT_NE(d, nullptr);
            if (!d) return int(QDialog::Rejected);
            d->show();
            title = d->windowTitle();
            d->Edit()->setPlainText(c.typed);
            d->OnCloseButton();
            d->hide();
            return int(QDialog::Rejected);
        });
        doc.OnCommand(32925);
        SetModalDialogRunner({});
        EXPECT_EQ(title, "Enter/Edit Project Comments");
        EXPECT_EQ(doc.Settings().Comment(), c.typed);
        EXPECT_EQ(doc.IsModified(), c.modified) << c.typed;
        // The settings lines carry the comment for the next save.
        EXPECT_NE(JoinProjectLines(doc.Settings().SettingsLines()).find(std::string("<ProjectCommt>") + c.typed),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace ozotest
