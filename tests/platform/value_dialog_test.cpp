/*
 * Drives the dialog in which a pixel value is entered as a scalar, RGB or complex number.
 * OnInitDialog fills the controls from the value, OnKindChanged switches the layout to the chosen
 * kind, and ExchangeData reads the edits back into the value or refuses them with a message. The
 * tests set the public fields first, then act on the controls as a user would, and compare texts,
 * visibility and the stored value.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/qt/value_dialog.h"
#include "tests/platform/qt_application.h"
#include "tests/platform/whole_texts.h"

using OZOengine::PixelValue;

namespace {

// Records refusals instead of showing a box nobody could answer.
class QuietValueDialog : public OZO_ValDlg {
public:
    using OZO_ValDlg::OZO_ValDlg;
    // A count rather than a flag, so that a message shown twice for one mistake is noticed.
    int refusals = 0;

protected:
    void ShowRefusal(const QString& text) override {
        ++refusals;
        shown = text;
    }

public:
    QString shown;
};

void Type(QLineEdit* edit, const char* text) {
    edit->clear();
    // Key events pass through the edit's validator, if it has one, which setText would bypass. The
    // edit is cleared first because new text would otherwise join what is already there.
    QTest::keyClicks(edit, QString::fromLatin1(text));
}

TEST(ValueDialogTest, KindsAreSortedAndANewValueShowsTheScalarLayout) {
    TestApplication();
    QuietValueDialog dlg;
    dlg.OnInitDialog();
    QComboBox* combo = dlg.KindCombo();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "Complex");
    EXPECT_EQ(combo->itemText(1), "RGB");
    EXPECT_EQ(combo->itemText(2), "Scalar");
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_EQ(dlg.Label(0)->text(), "Value");
    EXPECT_EQ(dlg.Edit(0)->text(), "0");
    EXPECT_TRUE(dlg.Edit(1)->isHidden());
    // The controls carry their numbers as object names, and findChild looks them up by these.
    EXPECT_EQ(dlg.findChild<QLineEdit*>("1000"), dlg.Edit(0));
    EXPECT_EQ(dlg.findChild<QComboBox*>("1145"), combo);

    Type(dlg.Edit(0), "12.5");
    ASSERT_TRUE(dlg.ExchangeData());
    EXPECT_EQ(dlg.value.kind, OZOengine::VALUE_REAL);
    EXPECT_EQ(dlg.value.d1, 12.5);
}

TEST(ValueDialogTest, EditingAValueFixesTheKindAndShowsItsLayout) {
    TestApplication();
    struct Case {
        PixelValue value;
        int index;
        const char* label0;
        const char* e0;
        const char* e1;
        const char* e2;
    };
    // Shown components are limited to 0 to 255, so Rgb(10, 300, -4) appears as 10, 255 and 0. One
    // third is shown with seven digits. A null text means that the edit is hidden in that layout.
    const Case cases[] = {
        {PixelValue::Rgb(10, 300, -4), 1, "Red", "10", "255", "0"},
        {PixelValue::Complex(1.5, -0.25), 0, "Real", "1.5", "-0.25", nullptr},
        {PixelValue::Real(1.0 / 3.0), 2, "Value", "0.3333333", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        QuietValueDialog dlg;
        dlg.value = c.value;
        // Both fields must be set before OnInitDialog, which reads them to set up the controls.
        dlg.kindSelectable = 0;
        dlg.OnInitDialog();
        EXPECT_FALSE(dlg.KindCombo()->isEnabled());
        EXPECT_EQ(dlg.KindCombo()->currentIndex(), c.index);
        EXPECT_EQ(dlg.Label(0)->text(), c.label0);
        EXPECT_EQ(dlg.Edit(0)->text(), c.e0);
        EXPECT_EQ(dlg.Edit(1)->isHidden(), c.e1 == nullptr);
        if (c.e1) { EXPECT_EQ(dlg.Edit(1)->text(), c.e1); }
        EXPECT_EQ(dlg.Edit(2)->isHidden(), c.e2 == nullptr);
        if (c.e2) { EXPECT_EQ(dlg.Edit(2)->text(), c.e2); }
    }
}

TEST(ValueDialogTest, EachLayoutShowsItsLongestTextsWhole) {
    TestApplication();
    // Seven digits and a three-digit exponent, signed.
    for (const PixelValue& value : {PixelValue::Real(-1.234567e-308), PixelValue::Complex(-1.234567e-308, -9.876543e+307),
                                    PixelValue::Rgb(255, 255, 255)}) {
        QuietValueDialog dlg;
        dlg.value = value;
        dlg.show();
        // Lets the pending show and layout events run, so that the widths measured below are the
        // final ones.
        QApplication::processEvents();
        for (int i = 0; i < 3; ++i)
            if (!dlg.Edit(i)->isHidden()) {
                EXPECT_TRUE(ShowsWholeText(*dlg.Edit(i))) << i;
            }
        ExpectWholeLabelsAndButtons(dlg);
    }
}

TEST(ValueDialogTest, RgbEntriesAreTruncatedAndRangeChecked) {
    TestApplication();
    QuietValueDialog dlg;
    dlg.OnInitDialog();
    dlg.show();
    dlg.KindCombo()->setCurrentIndex(1);
    // Called explicitly because setCurrentIndex does not emit the combo box's activated signal,
    // which only a user's choice does.
    dlg.OnKindChanged();
    EXPECT_EQ(dlg.Label(2)->text(), "Blue");
    Type(dlg.Edit(0), "12.5");
    Type(dlg.Edit(1), "0");
    Type(dlg.Edit(2), "255");
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.refusals, 0);
    EXPECT_EQ(dlg.value.kind, OZOengine::VALUE_RGB);
    // The fraction is cut off, not refused: 12.5 is stored as 12.
    EXPECT_EQ(dlg.value.d1, 12);
    EXPECT_EQ(dlg.value.d3, 255);

    // 256 and -1 lie just outside the range, "abc" is no number, and 1e400 is too large for a
    // double.
    const char* refused[] = {"256", "-1", "abc", "", "1e400"};
    for (const char* text : refused) {
        QuietValueDialog d2;
        d2.OnInitDialog();
        d2.show();
        d2.KindCombo()->setCurrentIndex(1);
        d2.OnKindChanged();
        Type(d2.Edit(0), "1");
        Type(d2.Edit(1), text);
        Type(d2.Edit(2), "2");
        d2.accept();
        EXPECT_TRUE(d2.isVisible()) << text;  // stays open
        EXPECT_EQ(d2.refusals, 1) << text;
        // The first and third entries are valid, yet nothing may be stored: a refused entry leaves
        // the whole value unset.
        EXPECT_EQ(d2.value.kind, OZOengine::VALUE_UNSET) << text;
        EXPECT_EQ(d2.shown, "Please enter a number between 0 and 255.") << text;
    }
    QuietValueDialog d3;
    d3.OnInitDialog();
    d3.KindCombo()->setCurrentIndex(1);
    d3.OnKindChanged();
    // Typed numbers are refused where displayed ones are limited: 300 typed here is an error,
    // while a stored 300 is shown as 255.
    Type(d3.Edit(0), "300");
    EXPECT_FALSE(d3.ExchangeData());
    EXPECT_EQ(d3.shown, "Please enter a number between 0 and 255.");
}

TEST(ValueDialogTest, ComplexEntryAndNumbersInTheCLocale) {
    TestApplication();
    QuietValueDialog dlg;
    dlg.OnInitDialog();
    dlg.KindCombo()->setCurrentIndex(0);
    dlg.OnKindChanged();
    Type(dlg.Edit(0), "2.5");
    Type(dlg.Edit(1), "-1e-3");
    ASSERT_TRUE(dlg.ExchangeData());
    EXPECT_EQ(dlg.value.kind, OZOengine::VALUE_COMPLEX);
    EXPECT_EQ(dlg.value.d2, -1e-3);
    // A decimal comma is refused rather than read as 2 or 25. The message names no range, since
    // complex parts have none.
    Type(dlg.Edit(0), "2,5");
    EXPECT_FALSE(dlg.ExchangeData());
    EXPECT_EQ(dlg.shown, "Please enter a number.");
}

}  // namespace
