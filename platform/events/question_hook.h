#pragma once
#include <QPoint>
#include <functional>
#include <string>

#include "engine/core/pixel_value.h"

class QObject;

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
    QObject* owner = nullptr;  // the window the dialog belongs to (a QWidget), or null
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

// Installs the hook; an empty hook restores the default answerer. Thread-safe.
void SetQuestionHook(OZO_QuestionHook hook);

// True while a hook is installed.
bool QuestionHookInstalled();

// Installs the answerer used when no hook is installed: the window layer installs the real boxes
// and dialogs (InstallQuestionDialogs) when a program or a window test starts. Thread-safe.
void SetDefaultAnswerer(OZO_QuestionHook answerer);

// What nobody can answer gets where no screen exists: a message box answers OK (or No, or Cancel for
// Yes/No/Cancel) after writing "caption: text" to stderr, and the dialogs Cancel.
OZO_Answer AnswerWithoutScreen(const OZO_Question& question);

// Asks through the installed hook, on the GUI thread; without one through the default answerer, and
// without that as AnswerWithoutScreen.
OZO_Answer Ask(const OZO_Question& question);
