#pragma once
#include <QPoint>
#include <functional>
#include <string>

#include "engine/core/pixel_value.h"

class QDialog;
class QWidget;

// Everything the programs ask the user (message boxes, the file dialogs, the value dialog)
// goes through one hook, so that tests can answer in place of a person.
struct OZO_Question {
    enum Kind { MessageBox, OpenFile, Value, SaveFile };
    // Buttons and icon as the message box flags of the platform the projects come from.
    static constexpr int kOk = 0x0;             // MB_OK
    static constexpr int kYesNoCancel = 0x3;    // MB_YESNOCANCEL
    static constexpr int kYesNo = 0x4;          // MB_YESNO
    static constexpr int kExclamation = 0x30;   // MB_ICONEXCLAMATION

    Kind kind = MessageBox;
    std::string text;        // the box's text (UTF-8)
    std::string caption;     // the box's caption; empty: the application title
    int flags = kOk;         // buttons | icon
    std::string defaultExtension;  // OpenFile, SaveFile
    std::string path;        // OpenFile, SaveFile: the file name the dialog starts with (UTF-8)
    std::string filter;      // SaveFile: the dialog's filter, empty: *.defaultExtension; OpenFile: empty for none
    bool confirmOverwrite = true;  // SaveFile: the dialog asks before replacing the chosen file
    QPoint position;         // Value: the dialog's top-left corner
    OZOengine::PixelValue value;  // Value: the value the dialog starts with, when valueGiven
    bool valueGiven = false;
    QWidget* owner = nullptr;
};

struct OZO_Answer {
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdYes = 6;
    static constexpr int kIdNo = 7;

    int button = kIdCancel;       // the button pressed
    std::string path;             // OpenFile, SaveFile: the chosen file (UTF-8)
    OZOengine::PixelValue value;  // Value: the entered value
};

using OZO_QuestionHook = std::function<OZO_Answer(const OZO_Question&)>;

// Runs a modal dialog of the workbench (comments, About, print, operand number) and answers its
// result. Replaceable, so that tests answer in place of a person; without a runner the dialog is
// shown where a screen exists and answers Rejected (0) at once elsewhere. Thread-safe.
using ModalDialogRunner = std::function<int(QDialog&)>;
void SetModalDialogRunner(ModalDialogRunner runner);
int RunModalDialog(QDialog& dialog);

// Installs the hook; an empty hook restores the real dialogs. Thread-safe.
void SetQuestionHook(OZO_QuestionHook hook);

// Asks through the installed hook, on the GUI thread. Without a hook the real box or dialog is shown;
// where no screen exists (offscreen, minimal) a message box answers OK (or No, or Cancel for
// Yes/No/Cancel), and the dialogs Cancel.
OZO_Answer Ask(const OZO_Question& question);
