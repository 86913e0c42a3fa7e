// The viewer's dialogs that ask for a value open with the value field holding the keyboard and its
// text selected: what is typed at once replaces the value shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "operand_views/gamma_dialog.h"
#include "platform/qt/question_dialogs.h"
#include "tests/support/images.h"
#include "tests/viewer/view_window.h"
#include "viewer/line_profile.h"
#include "viewer/sel_range_dialog.h"
#include "viewer/viewer_menu.h"

namespace {

using ozotest::MakeImage;
using ozotest::OpenViewer;

// Shows the dialog as the user meets it, checks where the keys go and that typing replaces the
// whole text, then closes it.
void ExpectTypingReplacesTheValue(QDialog& dialog, QLineEdit* field, const char* what) {
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog)) << what;
    ASSERT_NE(field, nullptr) << what;
    EXPECT_EQ(dialog.focusWidget(), field) << what;
    EXPECT_EQ(QApplication::focusWidget(), field) << what;
    EXPECT_FALSE(field->text().isEmpty()) << what;
    EXPECT_EQ(field->selectedText(), field->text()) << what;
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1234"));
    EXPECT_EQ(field->text(), QStringLiteral("1234")) << what;
}

std::unique_ptr<OZOengine::OZO_Image> Grey16(uint16_t top, uint16_t bottom = 0) {
    std::vector<uint16_t> v(12);
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(bottom + (top - bottom) * i / 11);
    return MakeImage<uint16_t>(3, 4, 3, v);
}

// The look-up commands open their dialogs over the viewer, as the user gives them.
TEST(ViewerValueFieldFocus, TheLookUpDialogsOpenWithTheValueFieldHoldingTheKeys) {
    struct Case {
        const char* what;
        int command;
        std::function<QLineEdit*(QDialog&)> field;
    };
    const Case cases[] = {
        {"range", viewer_ids::kLookupRange,
         [](QDialog& d) { return d.findChild<QLineEdit*>(QString::number(OZO_SelRangeDlg::kStartEdit)); }},
        {"gamma", viewer_ids::kLookupGamma,
         [](QDialog& d) { return d.findChild<QLineEdit*>(QString::number(gamma_ids::kEdit)); }},
    };
    for (const Case& c : cases) {
        auto v = OpenViewer(Grey16(4000));
        int opened = 0;
        SetModalDialogRunner([&](QDialog& dialog) {
            ++opened;
            ExpectTypingReplacesTheValue(dialog, c.field(dialog), c.what);
            dialog.reject();
            return dialog.result();
        });
        v->OnCommand(c.command);
        SetModalDialogRunner({});
        EXPECT_EQ(opened, 1) << c.what;
    }
}

// The range typed at once into the opened dialog is the range the picture is mapped with (typed
// after the shown start 300 it would read 3001000, clamped to 4000).
TEST(ViewerValueFieldFocus, AStartTypedAtOnceIsTheMappedStart) {
    auto v = OpenViewer(Grey16(4000, 300));
    SetModalDialogRunner([](QDialog& dialog) {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1000"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return dialog.result();
    });
    v->OnCommand(viewer_ids::kLookupRange);
    SetModalDialogRunner({});
    EXPECT_EQ(v.palettizer().RangeMinimum().d1, 1000.0);
    EXPECT_EQ(v.palettizer().RangeMaximum().d1, 4000.0);
}

// The histogram's range and the line's ends, opened over a viewer as their windows open them.
TEST(ViewerValueFieldFocus, TheHistogramRangeAndLineDialogsOpenWithTheFirstFieldHoldingTheKeys) {
    auto v = OpenViewer(Grey16(4000));
    {
        OZO_HistDlg dialog(&*v);
        dialog.Setup(16, 5, 1004, 5, 1004);
        ExpectTypingReplacesTheValue(dialog, dialog.StartEdit(), "histogram range");
        dialog.reject();
    }
    {
        OZO_LAdustDlg dialog(&*v);
        dialog.startX = 10, dialog.startY = 10, dialog.endX = 30, dialog.endY = 20;
        ExpectTypingReplacesTheValue(dialog, dialog.Edit(profile_ids::kStartX), "line position");
        dialog.reject();
    }
}

}  // namespace
