#pragma once
#include <QString>
#include <functional>

class CChildFrame;
class CMainFrame;
class COzoDoc;
class QDialog;
class QWidget;

// The project document template: a document, its child frame in the main frame's MDI area and its
// project view, made together for File > New and File > Open.

// The texts of the application's own messages.
inline constexpr const char* kUnsupportedExtension = " Unsupported project file extention ";
inline constexpr const char* kCannotOpenFile = " Cannot open file ";

// Whether the name's last three characters are exactly "ozj" (case-sensitive).
bool IsProjectFileName(const QString& name);

// A new empty project in a new window; null when the document refuses.
COzoDoc* OpenNewDocument(CMainFrame& frame);
// Opens a project file in a new window (loading, then the view's first update replays it); a project
// already open comes to the front instead. Other names show " Unsupported project file extention ";
// null when nothing was opened. A file opened is put first in the recent-file list.
COzoDoc* OpenDocumentFile(CMainFrame& frame, const QString& name);
// A further window on the document (Window > New Window).
CChildFrame* OpenNewWindow(CMainFrame& frame, COzoDoc& document);

// The application's commands: 57600 New, 57601 Open, 57606 Print Setup, 57616.. recent files,
// 57664 About, 57665 Exit, 57670 Help Topics. False for other ids.
bool OnAppCommand(CMainFrame& frame, int id);
void OnAppAbout(QWidget* owner);
// Help Topics: no help file exists, so it shows nothing.
void OnHelp();

