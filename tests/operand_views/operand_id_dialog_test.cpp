/*
 * Checks that the id dialog takes only whole numbers from 1 to 100000, both when its data is
 * exchanged directly and when it is accepted. A subclass catches the refusal text so that each
 * case can compare it.
 */
#include "operand_views/operand_id_dialog.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/platform/qt_application.h"

namespace {

TEST(OperandIdDialogTest, RefusesOutOfRangeAndNonNumbers) {
    TestApplication();
    class Quiet : public OZO_OpdIdDlg {
    public:
        using OZO_OpdIdDlg::OZO_OpdIdDlg;
        QString shown;

    protected:
        void ShowRefusal(const QString& t) override { shown = t; }
    };
    Quiet dlg(5);
    EXPECT_EQ(dlg.Edit()->text(), "5");
    EXPECT_EQ(dlg.findChild<QLineEdit*>("1137"), dlg.Edit());
    dlg.show();
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {{"0", false}, {"100001", false}, {"-3", false}, {"abc", false}, {"2.5", false},
                          {"1", true}, {"100000", true}, {" 42 ", true}};
    for (const Case& c : cases) {
        // Cleared so that a message left by an earlier case cannot satisfy this one.
        dlg.shown.clear();
        dlg.Edit()->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(dlg.ExchangeData(), c.ok) << c.text;
        if (!c.ok) { EXPECT_EQ(dlg.shown, "Please enter an integer between 1 and 100000.") << c.text; }
    }
    // Left by the last case, " 42 ", whose surrounding spaces are ignored.
    EXPECT_EQ(dlg.id, 42);
    dlg.Edit()->setText("7");
    QTest::keyClick(dlg.Edit(), Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.id, 7);
    Quiet refused(1);
    refused.show();
    refused.Edit()->setText("0");
    // Accepting with a bad number must keep the dialog open.
    refused.accept();
    EXPECT_TRUE(refused.isVisible());
    EXPECT_EQ(refused.shown, "Please enter an integer between 1 and 100000.");
}

}  // namespace
