// Every dialog that asks for a value opens with its value field holding the keyboard and its text
// selected: what is typed at once replaces the value shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>

#include "operand_views/gamma_dialog.h"
#include "operand_views/operand_id_dialog.h"
#include "operands/operand_store.h"
#include "platform/qt/value_dialog.h"
#include "tests/platform/qt_application.h"
#include "workbench/kernel_designer.h"

namespace {

struct Case {
    const char* what;
    // A factory instead of a finished dialog: each dialog is built when its turn in the loop
    // comes, after TestApplication(), because a widget can't be constructed before the
    // QApplication exists.
    std::function<std::unique_ptr<QDialog>()> make;
    // The field expected to hold the keyboard.
    std::function<QLineEdit*(QDialog&)> field;
};

// Finds the field by its object name, which is the control id written in decimal. The result is
// null when the dialog has no line edit of that name, so callers check it before use.
QLineEdit* Named(QDialog& d, int id) { return d.findChild<QLineEdit*>(QString::number(id)); }

TEST(ValueFieldFocus, TheValueFieldHoldsTheKeysWithItsTextSelected) {
    TestApplication();
    // The gamma case captures this by reference, so it has to outlive the loop below.
    QObject owner;
    const Case cases[] = {
        {"value, new",
         [] { return std::make_unique<OZO_ValDlg>(); },
         [](QDialog& d) { return Named(d, value_dialog_ids::kEdit1); }},
        {"value, edited",
         [] {
             auto d = std::make_unique<OZO_ValDlg>();
             // Both members are given before the dialog is shown, unlike in the case above, which
             // leaves them at their defaults.
             d->value = OZOengine::PixelValue::Real(2.5);
             d->kindSelectable = 0;
             return d;
         },
         [](QDialog& d) { return Named(d, value_dialog_ids::kEdit1); }},
        {"operand number", [] { return std::make_unique<OZO_OpdIdDlg>(17); },
         [](QDialog& d) { return Named(d, OZO_OpdIdDlg::kEdit); }},
        {"gamma", [&owner] { return std::make_unique<OZO_GammaDlg>(&owner); },
         [](QDialog& d) { return Named(d, gamma_ids::kEdit); }},
        {"kernel designer", [] { return std::make_unique<OZO_DlgKerDsgn>(); },
         [](QDialog& d) { return Named(d, kernel_designer_ids::kWidth); }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QDialog> dialog = c.make();
        dialog->show();
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // checks below mean nothing until the window has become active.
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get())) << c.what;
        QLineEdit* field = c.field(*dialog);
        ASSERT_NE(field, nullptr) << c.what;
        // The dialog's own focus widget is the child it remembers, active or not; the
        // application's is the one that really receives the keys. Both have to be the value field.
        EXPECT_EQ(dialog->focusWidget(), field) << c.what;
        EXPECT_EQ(QApplication::focusWidget(), field) << c.what;
        // Without this an empty field would pass the next check, since an empty selection equals
        // an empty text.
        EXPECT_FALSE(field->text().isEmpty()) << c.what;
        EXPECT_EQ(field->selectedText(), field->text()) << c.what;
        dialog->close();
    }
}

// The reported case: the value dialog's text typed at once and Enter give that value, not 0.
TEST(ValueFieldFocus, TypingIntoANewValueDialogGivesTheTypedValue) {
    TestApplication();
    OZO_ValDlg dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The keys go to whichever widget holds the focus, not to a field looked up by id, so a wrong
    // initial focus fails here too. The digits replace the selected text; with nothing selected
    // they would be added to it and the value would not be 42.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("42"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.value.kind, OZOengine::VALUE_REAL);
    EXPECT_EQ(dialog.value.d1, 42.0);
}

}  // namespace
