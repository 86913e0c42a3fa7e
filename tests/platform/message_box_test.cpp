/*
 * Drives a blocking modal box from inside its own event loop: a timer queued beforehand fires once
 * the box is up, records what it shows and presses OK so that the call can return. The other test
 * checks the report path under the offscreen platform, where the text goes to stderr. Both tests
 * reset the shared title or hook they set.
 */
#include "platform/qt/message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include "platform/report.h"
#include "tests/platform/qt_application.h"

namespace {

TEST(MessageBox, ShowsTextAndCaptionUntilAnswered) {
    TestApplication();
    ozo::SetApplicationTitle("Vantrel");
    struct Case {
        QString title;
        QString expectedTitle;
    };
    for (const Case& c : {Case{"", "Vantrel"}, Case{" Error opening temporary file ", " Error opening temporary file "}}) {
        QString seenTitle;
        QString seenText;
        // Queued before the call below, which returns only once the box is answered; the
        // by-reference captures stay alive meanwhile.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seenTitle = box->windowTitle();
            seenText = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        ozo::ShowMessageBox("Cannot save temporary file /tmp/ozo/opd1.TMP", c.title);
        EXPECT_EQ(seenTitle, c.expectedTitle);
        EXPECT_EQ(seenText, "Cannot save temporary file /tmp/ozo/opd1.TMP");
    }
    ozo::SetApplicationTitle("");
}

TEST(MessageBox, ReportsGoToStderrWhereNoBoxCanBeAnswered) {
    TestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    ozo::InstallMessageBoxReportHook();
    testing::internal::CaptureStderr();
    ozo::Report("Application is already running", "Vantrel");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Vantrel: Application is already running\n");
    ozo::SetReportHook({});
}

}  // namespace
