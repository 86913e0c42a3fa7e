#pragma once
#include <functional>

#include "platform/events/question_hook.h"

class QDialog;
class QFileDialog;

// The real answers to OZO_Question: message boxes, the file dialogs and the value dialog, shown where
// a screen exists; elsewhere (offscreen, minimal) the answers of AnswerWithoutScreen.
OZO_Answer AnswerWithDialogs(const OZO_Question& question);

// A file dialog's detail columns (name, size, type, date) take their contents' width as the folder's
// entries arrive, and the dialog widens within its screen to show them all; Qt's own dialog otherwise
// elides them to its first width. Nothing for a dialog of the desktop's own.
void ShowFileColumnsWhole(QFileDialog& dialog);

// No screen and no hook: nobody can answer a window that waits for a person, which then takes its
// default at once.
bool NobodyToAsk();

// Makes AnswerWithDialogs the default answerer of Ask(). Call once a QApplication exists.
void InstallQuestionDialogs();

// Runs a modal dialog of the workbench (comments, About, print, operand number) and answers its
// result. Replaceable, so that tests answer in place of a person; without a runner the dialog is
// shown where a screen exists and answers Rejected (0) at once elsewhere. Thread-safe.
using ModalDialogRunner = std::function<int(QDialog&)>;
void SetModalDialogRunner(ModalDialogRunner runner);
int RunModalDialog(QDialog& dialog);
