/*
 * Opens projects as child windows of the main frame and carries out the application's menu
 * commands. New and open share one path: create document, child and view, run the document's hook,
 * then show the child or delete it if the hook fails. Opening a file first checks its name and
 * looks for a project already open under that path, and afterwards brings the recent files and the
 * menu bar up to date. A further window on an open document skips the hook.
 */
#include "workbench/project_template.h"

#include <QDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QStyle>
#include <QWidget>
#include <new>
#include <utility>

#include "workbench/about_dialog.h"
#include "workbench/child_frame.h"
#include "workbench/frame_menus.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"
#include "workbench/recent_files.h"
#include "workbench/shared_printer.h"
#include "platform/qt/question_dialogs.h"

using namespace frame_ids;

namespace {

void Tell(const std::string& text) {
    OZO_Question question;
    question.text = text;
    Ask(question);
}

// A child frame with a view on the document, in the main frame's MDI area (not shown yet).
CChildFrame* CreateChildFrame(OZO_ProjectHost& frame, COzoDoc& document) {
    auto* child = new CChildFrame(document);
    auto* view = new COzoView(document, frame.HostRunFrame(), child);
    child->SetView(view);
    frame.MdiArea()->addSubWindow(child);
    document.SetFrame(&frame.HostRunFrame());
    // The host window is the context of both connections, so they end with it. The handlers hold
    // references to the frame, which must therefore live as long as they can fire.
    QObject::connect(child, &CChildFrame::Closed, frame.HostWindow(), [&frame] { frame.OnChildActivated(); });
    QObject::connect(&document, &COzoDoc::TitleChanged, frame.HostWindow(), [&frame, &document] {
        frame.UpdateTitles(document);
        // A project written under a new name is one of the recent files.
        const QString path = document.GetPathName();
        if (!path.isEmpty() && QFileInfo(path).isFile()) frame.RecentFiles().Add(path);
    });
    return child;
}

void ShowChildFrame(OZO_ProjectHost& frame, CChildFrame& child) {
    frame.PlaceNewChild(child);
    child.setWindowIcon(frame.HostWindow()->style()->standardIcon(QStyle::SP_FileIcon));
    // The view's initial update comes after the document's hook and before the child is shown, so
    // it can work from the new or loaded content.
    child.GetView()->OnInitialUpdate();
    frame.UpdateTitles(child.GetDocument());
    child.show();
    frame.MdiArea()->setActiveSubWindow(&child);
    frame.UpdateTitles(child.GetDocument());
}

// Template's open of a document: frame and view first, then the document's own hook, then the
// frame shown (or what the caller does in its place).
template <class Hook, class Finish>
COzoDoc* OpenWith(OZO_ProjectHost& frame, Hook&& hook, Finish&& finish) {
    auto* document = new COzoDoc();
    CChildFrame* child = CreateChildFrame(frame, *document);
    // The child and its view already exist while the hook runs, but the child has not been shown,
    // so a refusal can still drop it.
    if (!hook(*document)) {
        delete child;  // deletes the view, then the document
        return nullptr;
    }
    finish(frame, *child);
    return document;
}

template <class Hook>
COzoDoc* OpenWith(OZO_ProjectHost& frame, Hook&& hook) {
    return OpenWith(frame, std::forward<Hook>(hook), ShowChildFrame);
}

// Compares absolute paths, so with /work as the current directory "a.ozj" matches an open
// /work/a.ozj. Links are not resolved. A document whose file has gone from disk does not match,
// and the caller then goes on to a normal open.
COzoDoc* FindOpenDocument(const QString& path) {
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (COzoDoc* document : OpenProjects()) {
        const QString name = document->GetPathName();
        if (!name.isEmpty() && QFileInfo(name).absoluteFilePath() == wanted && QFileInfo(name).isFile()) return document;
    }
    return nullptr;
}

}  // namespace

// The comparison is case-sensitive and needs no dot: "ozj" itself passes, "a.OZJ" does not.
bool IsProjectFileName(const QString& name) { return name.size() >= 3 && name.endsWith(QLatin1String("ozj")); }

COzoDoc* OpenNewDocument(OZO_ProjectHost& frame) {
    return OpenWith(frame, [](COzoDoc& document) { return document.OnNewDocument(); });
}

// Returns the loaded document, or the one already open under that path, or null when the name is
// refused or loading fails.
COzoDoc* OpenDocumentFile(OZO_ProjectHost& frame, const QString& given) {
    QString name;
    try {
        name = given;
        // Forces a separate copy now, so that running out of memory is caught here and reported.
        name.detach();
    } catch (const std::bad_alloc&) {
        Tell(std::string(kCannotOpenFile) + given.toStdString());
        return nullptr;
    }
    if (!IsProjectFileName(name)) {
        Tell(kUnsupportedExtension);
        return nullptr;
    }
    if (COzoDoc* open = FindOpenDocument(name)) {
        for (CChildFrame* child : frame.Children()) {
            // A document may have several windows; the first one found is brought forward.
            if (&child->GetDocument() == open) {
                frame.MdiArea()->setActiveSubWindow(child);
                break;
            }
        }
        return open;
    }
    COzoDoc* document = OpenWith(frame, [&name](COzoDoc& doc) { return doc.OnOpenDocument(name); });
    if (document) {
        frame.RecentFiles().Add(name);
    } else if (!QFileInfo(name).isFile()) {
        // A recent file that has gone leaves the list, as the class library does.
        frame.RecentFiles().Remove(QFileInfo(name).absoluteFilePath());
    }
    // Runs after success and failure alike, since either may have changed the recent files. A file
    // that failed to load but still exists keeps its entry.
    frame.RebuildMenuBar();
    return document;
}

CChildFrame* OpenNewWindow(OZO_ProjectHost& frame, COzoDoc& document) {
    CChildFrame* child = CreateChildFrame(frame, document);
    ShowChildFrame(frame, *child);
    return child;
}

// Returns true when the id belongs to this function, even if nothing was opened, and false to
// leave it to the caller.
bool OnAppCommand(OZO_ProjectHost& frame, int id) {
    if (id >= kRecentFirst && id < kRecentFirst + kRecentCount) {
        // A local copy of the list: opening a file adds or removes entries, and the name passed on
        // must stay valid meanwhile. The id kRecentFirst + 2 opens the third entry; an id past the
        // list's end does nothing.
        const QStringList entries = frame.RecentFiles().Entries();
        const int index = id - kRecentFirst;
        if (index < entries.size()) OpenDocumentFile(frame, entries[index]);
        return true;
    }
    switch (id) {
        case kFileNew: OpenNewDocument(frame); return true;
        case kFileOpen: {
            OZO_Question question;
            question.kind = OZO_Question::OpenFile;
            question.defaultExtension = "ozj";
            question.filter = "OZO Projects (*.ozj);;All Files (*)";
            question.owner = frame.HostWindow();
            const OZO_Answer answer = Ask(question);
            // The filter also offers all files, so another extension can be chosen here;
            // OpenDocumentFile turns it down with a message.
            if (answer.button == OZO_Answer::kIdOk && !answer.path.empty()) {
                OpenDocumentFile(frame, QString::fromStdString(answer.path));
            }
            return true;
        }
        case kFilePrintSetup: {
            // The dialog works on the shared printer itself, so the accepted page setup stays
            // there for its later users.
            QPageSetupDialog dialog(&SharedPrinter(), frame.HostWindow());
            RunModalDialog(dialog);
            return true;
        }
        case kAppAbout: OnAppAbout(frame.HostWindow()); return true;
        case kAppExit: frame.HostWindow()->close(); return true;
        case kHelpTopics: OnHelp(); return true;
        default: return false;
    }
}

void OnAppAbout(QWidget* owner) {
    CAboutDlg dialog(owner);
    RunModalDialog(dialog);
}

void OnHelp() {}
