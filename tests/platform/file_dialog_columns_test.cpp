#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

#include "platform/qt/question_dialogs.h"
#include "tests/platform/qt_application.h"

namespace {

// A folder holding a file of a long name: once the dialog lists it, every detail column is as wide
// as its widest entry and title, and the dialog grew so that the view shows them all.
TEST(FileDialogColumns, DetailColumnsTakeTheirContentsWidth) {
    TestApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = QStringLiteral("cells_after_smoothing_and_labelling.tif");
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("II*\0", 4);
    file.close();

    QFileDialog dialog(nullptr, QString(), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(400, 300);
    ShowFileColumnsWhole(dialog);
    dialog.show();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    QElapsedTimer clock;
    clock.start();
    while (view->model()->rowCount(view->rootIndex()) == 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(view->model()->rowCount(view->rootIndex()), 1);
    QCoreApplication::processEvents();
    QHeaderView* header = view->header();
    const int nameWidth = view->fontMetrics().horizontalAdvance(name);
    EXPECT_GT(header->sectionSize(0), nameWidth);
    // Each entry's text (size, type, date) and each title fits its column.
    const QModelIndex row = view->model()->index(0, 0, view->rootIndex());
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c)) continue;
        const QString text = view->model()->data(row.siblingAtColumn(c)).toString();
        EXPECT_GT(header->sectionSize(c), view->fontMetrics().horizontalAdvance(text)) << text.toStdString();
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << c;
    }
    EXPECT_GT(dialog.width(), 400);
    EXPECT_LE(header->length(), view->viewport()->width()) << dialog.width();
}

}  // namespace
