#pragma once
#include <QString>
#include <functional>
#include <vector>

class CChildFrame;
class COzoDoc;
class OZO_RecentFiles;
class OZO_RunFrame;
class QDialog;
class QMdiArea;
class QWidget;

// The project document template: a document, its child frame in the main frame's MDI area and its
// project view, made together for File > New and File > Open.

// What the template needs of the window the projects open in; the main frame fills it in.
class OZO_ProjectHost {
public:
    virtual ~OZO_ProjectHost() = default;
    // The window itself: the owner of the template's dialogs.
    virtual QWidget* HostWindow() = 0;
    // The frame the projects' views and documents report their runs to.
    virtual OZO_RunFrame& HostRunFrame() = 0;
    virtual QMdiArea* MdiArea() const = 0;
    virtual std::vector<CChildFrame*> Children() const = 0;
    virtual void PlaceNewChild(CChildFrame& child) = 0;
    virtual void OnChildActivated() = 0;
    virtual void UpdateTitles(COzoDoc& document) = 0;
    virtual void RebuildMenuBar() = 0;
    virtual OZO_RecentFiles& RecentFiles() = 0;
};

// The texts of the application's own messages.
inline constexpr const char* kUnsupportedExtension = " Unsupported project file extention ";
inline constexpr const char* kCannotOpenFile = " Cannot open file ";

// Whether the name's last three characters are exactly "ozj" (case-sensitive).
bool IsProjectFileName(const QString& name);

// A new empty project in a new window; null when the document refuses.
COzoDoc* OpenNewDocument(OZO_ProjectHost& frame);
// Opens a project file in a new window (loading, then the view's first update replays it); a project
// already open comes to the front instead. Other names show " Unsupported project file extention ";
// null when nothing was opened. A file opened is put first in the recent-file list.
COzoDoc* OpenDocumentFile(OZO_ProjectHost& frame, const QString& name);
// A further window on the document (Window > New Window).
CChildFrame* OpenNewWindow(OZO_ProjectHost& frame, COzoDoc& document);

// The application's commands: 57600 New, 57601 Open, 57606 Print Setup, 57616.. recent files,
// 57664 About, 57665 Exit, 57670 Help Topics. False for other ids.
bool OnAppCommand(OZO_ProjectHost& frame, int id);
void OnAppAbout(QWidget* owner);
// Help Topics: no help file exists, so it shows nothing.
void OnHelp();

