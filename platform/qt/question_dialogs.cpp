/*
 * Answers questions by running modal Qt dialogs. AnswerWithDialogs picks an Ask function by the
 * question's kind; each one blocks until the user is done and translates the result into an
 * OZO_Answer, which stays as default-constructed when a file or value dialog is cancelled. File
 * dialogs are also widened until their detail columns fit. Separately, RunModalDialog passes
 * dialogs to a replaceable runner, shared between threads under a mutex.
 */
#include "platform/qt/question_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <mutex>

#include "platform/qt/value_dialog.h"
#include "platform/report.h"

namespace {

std::mutex runnerMutex;
ModalDialogRunner dialogRunner;

bool HasScreen() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QWidget* Owner(const OZO_Question& q) { return qobject_cast<QWidget*>(q.owner); }

OZO_Answer AskMessage(const OZO_Question& q) {
    // The low four bits of flags are compared as one number to choose the buttons, and the next
    // four likewise for the icon. A button value other than these two gives a box with OK alone.
    const bool yesNo = (q.flags & 0xF) == OZO_Question::kYesNo;
    const bool yesNoCancel = (q.flags & 0xF) == OZO_Question::kYesNoCancel;
    OZO_Answer answer;
    const QString caption = QString::fromStdString(q.caption.empty() ? ozo::ApplicationTitle() : q.caption);
    const QMessageBox::Icon icon =
        (q.flags & 0xF0) == OZO_Question::kExclamation ? QMessageBox::Warning : QMessageBox::NoIcon;
    QMessageBox box(icon, caption, QString::fromStdString(q.text),
                    yesNoCancel ? (QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
                    : yesNo     ? (QMessageBox::Yes | QMessageBox::No)
                                : QMessageBox::Ok,
                    Owner(q));
    const int pressed = box.exec();
    answer.button = pressed == QMessageBox::Yes      ? OZO_Answer::kIdYes
                    : pressed == QMessageBox::No     ? OZO_Answer::kIdNo
                    : pressed == QMessageBox::Cancel ? OZO_Answer::kIdCancel
                                                     : OZO_Answer::kIdOk;
    return answer;
}

// Grows the dialog by what its detail view lacks, again once laid out: the view gets only its share
// of the growth beside the dialog's side bar.
void WidenToColumns(QFileDialog& dialog, QTreeView& view) {
    // Width the columns need beyond what the view shows. With columns of 700, a viewport of 500
    // and a dialog of 800, 200 is missing and the dialog goes to 1000; if the view gained only 150
    // of that, the next pass adds the remaining 50.
    const int missing = view.header()->length() - view.viewport()->width();
    if (missing <= 0) return;
    const QScreen* screen = dialog.screen();
    // The available screen width has to hold the window frame too, so the frame's share is taken
    // off the room for the dialog.
    const int frame = dialog.frameGeometry().width() - dialog.width();
    const int room = screen ? screen->availableGeometry().width() - frame : dialog.width() + missing;
    const int width = std::min(dialog.width() + missing, room);
    // Ends the repetition once the screen's width is used up, even if columns are still cut off.
    if (width <= dialog.width()) return;
    dialog.resize(width, dialog.height());
    // The zero timer fires from the event loop, after the resize. With the view as context, a
    // pending call is dropped when the view is destroyed.
    QTimer::singleShot(0, &view, [&dialog, &view] { WidenToColumns(dialog, view); });
}

// The chosen file, empty when cancelled.
QString RunFileDialog(QFileDialog& dialog) {
    ShowFileColumnsWhole(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

OZO_Answer AskFile(const OZO_Question& q) {
    OZO_Answer answer;
    QFileDialog dialog(Owner(q), QString(), QString::fromStdString(q.path), QString::fromStdString(q.filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QString chosen = RunFileDialog(dialog);
    if (chosen.isEmpty()) return answer;
    answer.button = OZO_Answer::kIdOk;
    answer.path = chosen.toStdString();
    return answer;
}

OZO_Answer AskSaveFile(const OZO_Question& q) {
    OZO_Answer answer;
    QString filter = QString::fromStdString(q.filter);
    // The default extension matters only when no filter is given: "txt" then yields the filter
    // "*.txt".
    if (filter.isEmpty() && !q.defaultExtension.empty())
        filter = QStringLiteral("*.") + QString::fromStdString(q.defaultExtension);
    const QFileDialog::Options options = q.confirmOverwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite;
    QFileDialog dialog(Owner(q), QString(), QString::fromStdString(q.path), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOptions(options);
    const QString chosen = RunFileDialog(dialog);
    if (chosen.isEmpty()) return answer;
    answer.button = OZO_Answer::kIdOk;
    answer.path = chosen.toStdString();
    return answer;
}

OZO_Answer AskValue(const OZO_Question& q) {
    OZO_Answer answer;
    OZO_ValDlg dialog(Owner(q));
    dialog.position = q.position;
    // Without a given value the dialog keeps the one it was constructed with.
    if (q.valueGiven) dialog.value = q.value;
    if (dialog.exec() != QDialog::Accepted) return answer;
    answer.button = OZO_Answer::kIdOk;
    answer.value = dialog.value;
    return answer;
}

}  // namespace

void ShowFileColumnsWhole(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view) return;
    QHeaderView* header = view->header();
    // A stretched last section would take its width from the space left over, and the header's
    // length would no longer tell what the columns need.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Contents can change while the dialog is open, for instance on entering another folder, so
    // each change of a column's width measures again.
    QObject::connect(header, &QHeaderView::sectionResized, view, [&dialog, view] { WidenToColumns(dialog, *view); });
}

OZO_Answer AnswerWithDialogs(const OZO_Question& question) {
    if (!HasScreen()) return AnswerWithoutScreen(question);
    switch (question.kind) {
        case OZO_Question::OpenFile: return AskFile(question);
        case OZO_Question::Value: return AskValue(question);
        case OZO_Question::SaveFile: return AskSaveFile(question);
        // Leaves the switch for the message box below, as does a kind that matches no case.
        case OZO_Question::MessageBox: break;
    }
    return AskMessage(question);
}

bool NobodyToAsk() { return !HasScreen() && !QuestionHookInstalled(); }

void InstallQuestionDialogs() { SetDefaultAnswerer(AnswerWithDialogs); }

void SetModalDialogRunner(ModalDialogRunner runner) {
    std::lock_guard lock(runnerMutex);
    dialogRunner = std::move(runner);
}

int RunModalDialog(QDialog& dialog) {
    ModalDialogRunner runner;
    {
        std::lock_guard lock(runnerMutex);
        // Copied under the lock and called after its release: a modal dialog may stay open long,
        // and code run from it can then call RunModalDialog or SetModalDialogRunner without
        // deadlocking.
        runner = dialogRunner;
    }
    if (runner) return runner(dialog);
    // A runner takes precedence even without a screen; with neither, the caller sees the dialog as
    // cancelled.
    return HasScreen() ? dialog.exec() : QDialog::Rejected;
}
