// The application's side of the workbench window: which names open as projects, the document
// template's windows, closing them, the recent-file list, the About box and the command line.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QDropEvent>
#include <QFile>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include "tests/platform/qt_application.h"
#include "workbench/app_defaults.h"
#include "workbench/child_frame.h"
#include "workbench/main_frame.h"
#include "workbench/ozo_app.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"
#include "workbench/project_template.h"
#include "platform/qt/question_dialogs.h"
#include "workbench/recent_files.h"

namespace {

// The check looks at the last three characters, dot or no dot: "project.xozj" and a bare "ozj"
// pass, while "x.ozj.bak" ends in "bak" and fails. Names shorter than three characters must give
// false, hence "oz" and the empty name.
TEST(ProjectFileName, OnlyAnExactLowerCaseOzjEndingIsAProject) {
    const std::pair<const char*, bool> cases[] = {
        {"x.ozj", true},        {"/data/cells.ozj", true}, {"ozj", true},  // the last three characters only
        {"x.OZJ", false},       {"x.Ozj", false},          {"image.tif", false},
        {"oz", false},          {"", false},               {"x.ozj.bak", false},
        {"project.xozj", true},
    };
    for (const auto& [name, project] : cases) EXPECT_EQ(IsProjectFileName(name), project) << name;
}

// The first element is the program's own name and is passed over, so a list holding nothing else
// gives an empty name. In the last list "-x" is skipped, "b.ozj" is taken and "c.ozj" is ignored.
TEST(CommandLine, TheFirstArgumentThatIsNoOptionNamesTheFile) {
    EXPECT_EQ(CommandLineFile({"OZO"}), "");
    EXPECT_EQ(CommandLineFile({"OZO", "/p/a.ozj"}), "/p/a.ozj");
    EXPECT_EQ(CommandLineFile({"OZO", "-x", "b.ozj", "c.ozj"}), "b.ozj");
}

TEST(AppDefaults, ColoursAreBgrValues) {
    // Red sits in the low byte of a BGR value and blue in the high one. Both colours have unequal
    // red and blue, so reading the bytes the other way round would show: this one would come out
    // as (224, 255, 255).
    EXPECT_EQ(app_defaults::ColourFromRef(app_defaults::ProjectBackgroundColour), QColor(255, 255, 224));
    EXPECT_EQ(app_defaults::ColourFromRef(app_defaults::CalibratedProjectBackgroundColour), QColor(208, 255, 255));
    EXPECT_EQ(app_defaults::ThumbnailHorizontalDimension, 120);
    EXPECT_EQ(app_defaults::ThumbnailVerticalDimension, 90);
}

TEST(RecentFiles, HoldAtMostFourNewestFirstAndLastBetweenRuns) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settings = dir.filePath("settings.ini");
    {
        // The inner scope ends this object before another reads the same settings, so what is
        // found afterwards came through the file's settings and not from this object's memory.
        OZO_RecentFiles recent(settings);
        EXPECT_TRUE(recent.Entries().isEmpty());
        for (const char* name : {"/p/1.ozj", "/p/2.ozj", "/p/3.ozj", "/p/4.ozj", "/p/5.ozj"}) recent.Add(name);
        EXPECT_EQ(recent.Entries(), (QStringList{"/p/5.ozj", "/p/4.ozj", "/p/3.ozj", "/p/2.ozj"}));
        recent.Add("/p/3.ozj");  // again: moves to the front, no double
        EXPECT_EQ(recent.Entries(), (QStringList{"/p/3.ozj", "/p/5.ozj", "/p/4.ozj", "/p/2.ozj"}));
    }
    OZO_RecentFiles again(settings);
    EXPECT_EQ(again.Entries(), (QStringList{"/p/3.ozj", "/p/5.ozj", "/p/4.ozj", "/p/2.ozj"}));
    again.Remove("/p/5.ozj");
    // A new object sees the removal while "again" still lives, so Remove may not hold its change
    // back until destruction.
    EXPECT_EQ(OZO_RecentFiles(settings).Entries(), (QStringList{"/p/3.ozj", "/p/4.ozj", "/p/2.ozj"}));
    // A settings file holding more than four names (written by hand) still gives four.
    {
        // The scope makes QSettings write its values out before the list is read again. Three
        // names were left at this point, so a count of four shows that the handwritten entries are
        // read as well as cut off.
        QSettings file(settings, QSettings::IniFormat);
        file.beginGroup("Recent File List");
        for (int i = 1; i <= 6; ++i) file.setValue(QString("File%1").arg(i), QString("/q/%1.ozj").arg(i));
    }
    EXPECT_EQ(OZO_RecentFiles(settings).Entries().size(), 4);
}

// A frame with the questions answered and recorded.
class AppWindows : public testing::Test {
protected:
    // The question hook goes in before the frame is built, so a question asked from its
    // constructor on is answered here and no real dialog can block the run.
    void SetUp() override {
        TestApplication();
        // Tests close their windows while the application object goes on; without this, closing
        // the last one would ask the application to quit.
        QApplication::setQuitOnLastWindowClosed(false);
        ASSERT_TRUE(dir_.isValid());
        SetQuestionHook([this](const OZO_Question& question) {
            asked_.push_back(question);
            OZO_Answer answer;
            // Message boxes get OK and other questions get Cancel. A file question gets OK with a
            // path once a test has filled openAnswer_, which is read at the moment of asking.
            answer.button = question.kind == OZO_Question::MessageBox ? OZO_Answer::kIdOk : OZO_Answer::kIdCancel;
            if (question.kind == OZO_Question::OpenFile && !openAnswer_.empty()) {
                answer.button = OZO_Answer::kIdOk;
                answer.path = openAnswer_;
            }
            return answer;
        });
        // The settings file lies in the test's own folder, so nothing carries over from another
        // test or from the user's settings.
        frame_ = std::make_unique<CMainFrame>(dir_.filePath("settings.ini"));
        frame_->show();
        QCoreApplication::sendPostedEvents();
    }
    // The frame goes first, while the hook can still answer what closing may ask. The hook holds
    // this fixture's pointer and the dialog runner may hold references to a test's locals, so both
    // are removed before they can be called with those gone.
    void TearDown() override {
        frame_.reset();
        SetQuestionHook({});
        SetModalDialogRunner({});
        // The list of open projects is shared by the whole program; a document left here would
        // upset the counts of the next test.
        EXPECT_TRUE(OpenProjects().empty());
    }
    // Gives the message box texts in the order they were asked and leaves file questions out, so
    // tests that look for those read asked_ itself.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const OZO_Question& question : asked_) {
            if (question.kind == OZO_Question::MessageBox) texts.push_back(question.text);
        }
        return texts;
    }

    QTemporaryDir dir_;
    std::unique_ptr<CMainFrame> frame_;
    // Grows through the whole test; a test that compares the messages of one step clears it before
    // that step.
    std::vector<OZO_Question> asked_;
    // The path given to the next open-file question; empty means that the question is cancelled.
    std::string openAnswer_;
};

TEST_F(AppWindows, NamesThatAreNoProjectsAreRefusedWithTheirMessage) {
    for (const char* name : {"x.OZJ", "image.tif", "oz"}) {
        asked_.clear();
        EXPECT_EQ(OpenDocumentFile(*frame_, name), nullptr) << name;
        EXPECT_EQ(Messages(), (std::vector<std::string>{" Unsupported project file extention "})) << name;
        EXPECT_TRUE(frame_->Children().empty());
    }
    // A project name goes on to the document; whatever it answers, the extension passed.
    asked_.clear();
    // No such file exists in the folder, so the document may well answer with a message of its
    // own. Just the extension message is ruled out, and the result is left unchecked.
    OpenDocumentFile(*frame_, dir_.filePath("x.ozj"));
    for (const std::string& text : Messages()) EXPECT_NE(text, " Unsupported project file extention ");
    frame_->CloseAllChildren();
}

TEST_F(AppWindows, FilesDroppedOnTheFrameOpenAsProjectsOnly) {
    // A QDropEvent does not own its data, so the test deletes it, after the last use of the event.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(dir_.filePath("picture.bmp")), QUrl::fromLocalFile(dir_.filePath("a.OZJ"))});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    // Qt delivers a drop only inside a drag of its own: the handler is called as the drag would.
    struct DropFrame : CMainFrame {
        using CMainFrame::CMainFrame;
        using CMainFrame::dropEvent;
    };
    // A second frame on the same settings takes the drop, which is why frame_ must still be empty
    // at the end.
    DropFrame dropFrame(dir_.filePath("settings.ini"));
    dropFrame.dropEvent(&drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(dropFrame.Children().empty());
    // One message for each file: refusing the first must not stop the second from being tried. The
    // drop counts as accepted although neither file opened.
    EXPECT_EQ(Messages(), (std::vector<std::string>{" Unsupported project file extention ",
                                                    " Unsupported project file extention "}));
    EXPECT_TRUE(frame_->Children().empty());
    delete data;
}

TEST_F(AppWindows, NewMakesOneProjectWindowWithItsViewAndDocument) {
    ASSERT_TRUE(frame_->OnCommand(57600));
    ASSERT_EQ(frame_->Children().size(), 1u);
    ASSERT_EQ(OpenProjects().size(), 1u);
    CChildFrame* child = frame_->Children()[0];
    COzoDoc* document = OpenProjects()[0];
    // Child, view and document must all lead to the same document, and the document back to its
    // frame; these links are followed in both directions.
    EXPECT_EQ(&child->GetDocument(), document);
    ASSERT_NE(child->GetView(), nullptr);
    EXPECT_EQ(&child->GetView()->GetDocument(), document);
    EXPECT_EQ(child->widget(), child->GetView());
    EXPECT_EQ(frame_->ActiveView(), child->GetView());
    EXPECT_EQ(document->Frame(), frame_.get());
    EXPECT_EQ(child->windowTitle(), document->GetTitle());
    // The vector starts with an entry of its own to show that collecting appends to what the
    // caller passed and does not clear it.
    std::vector<COzoDoc*> collected{nullptr};
    COzoApp::CollectOpenDocuments(collected);
    EXPECT_EQ(collected, (std::vector<COzoDoc*>{nullptr, document}));

    // A title change reaches the child's caption and the frame's.
    emit document->TitleChanged();
    EXPECT_EQ(child->windowTitle(), document->GetTitle());
}

TEST_F(AppWindows, CommandLineWithoutAFileOpensOneNewProjectAndANonProjectFileNothing) {
    EXPECT_TRUE(ProcessCommandLine(*frame_, {"OZO"}));
    EXPECT_EQ(frame_->Children().size(), 1u);
    EXPECT_EQ(OpenProjects().size(), 1u);
    EXPECT_TRUE(Messages().empty());
    // Closing the new project gives the second half an empty frame. The message list needs no
    // clearing, as the first half asked nothing.
    EXPECT_TRUE(frame_->CloseAllChildren());

    EXPECT_FALSE(ProcessCommandLine(*frame_, {"OZO", dir_.filePath("cells.tif")}));
    EXPECT_TRUE(frame_->Children().empty());
    EXPECT_EQ(Messages(), (std::vector<std::string>{" Unsupported project file extention "}));
}

TEST_F(AppWindows, ToolbarButtonsAndAcceleratorsReachTheirCommands) {
    frame_->ToolbarAction(57600)->trigger();
    EXPECT_EQ(frame_->Children().size(), 1u);
    QAction* ctrlN = nullptr;
    QAction* ctrlO = nullptr;
    // The accelerators are found by their key sequence among the frame's own actions; a missing
    // one leaves its pointer null and ends the test before it is triggered.
    for (QAction* action : frame_->actions()) {
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_N)) ctrlN = action;
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_O)) ctrlO = action;
    }
    ASSERT_NE(ctrlN, nullptr);
    ASSERT_NE(ctrlO, nullptr);
    ctrlN->trigger();
    EXPECT_EQ(frame_->Children().size(), 2u);
    ctrlO->trigger();
    // openAnswer_ is empty, so the file question is cancelled. A count of one also shows that the
    // two New commands before it asked nothing.
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].kind, OZO_Question::OpenFile);
    EXPECT_TRUE(frame_->CloseAllChildren());
}

TEST(CascadePlace, StepsFromTheTopLeftAndStaysInsideTheArea) {
    // The window takes three quarters of the area: 1000 x 800 gives 750 x 600 and leaves 250 and
    // 200 to step in. The smaller, 200, holds offsets 0 to 200 in steps of 20, eleven places, so
    // index 11 starts over.
    const struct {
        QSize area;
        int index;
        int step;
        QRect place;
    } cases[] = {
        {{1000, 800}, 0, 20, {0, 0, 750, 600}},
        {{1000, 800}, 2, 20, {40, 40, 750, 600}},
        {{1000, 800}, 10, 20, {200, 200, 750, 600}},
        {{1000, 800}, 11, 20, {0, 0, 750, 600}},      // 220 would leave the area: back to the top left
        {{620, 380}, 1, 25, {25, 25, 465, 300}},      // at least 300 high
        {{620, 380}, 6, 25, {50, 50, 465, 300}},      // room for 0, 25, 50 and 75, then again
        {{350, 200}, 3, 20, {0, 0, 350, 200}},        // smaller than the least size: the whole area
        {{1000, 800}, 3, 0, {3, 3, 750, 600}},        // no title bar: one pixel a step
    };
    for (const auto& c : cases) {
        // For 620 x 380, three quarters of the height would be 285 and is raised to 300. The 80
        // pixels left hold four steps of 25, so index 6 falls on place 2, at 50.
        EXPECT_EQ(CascadePlace(c.area, c.index, c.step), c.place) << c.area.width() << " " << c.index;
    }
}

// Three project windows, two new and one opened from a file, in a 640 x 480 frame: each lies wholly
// in the MDI area, each below and right of the one before. The frame is shown before the windows
// open, after them (as at start-up, where the command line's project opens first), or is small.
TEST_F(AppWindows, ProjectWindowsOpenInsideTheFrameCascadedFromTheTopLeft) {
    const QString project = dir_.filePath("empty.ozj");
    {
        // The scope closes the file, so its text is on disk before the project is opened. An empty
        // operation log is enough for a project that loads.
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" ?>\r\n<Proj>\r\n<OpLog>\r\n</OpLog>\r\n</Proj>\r\n");
    }
    // In the small frame a window fills the area's height: no room to step, so each starts at the top left.
    const struct {
        QSize frame;
        bool shownFirst;
        bool cascades;
    } cases[] = {{{640, 480}, true, true}, {{640, 480}, false, true}, {{420, 330}, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.width() << "x" << c.frame.height() << " shown first "
                                        << c.shownFirst);
        CMainFrame frame(dir_.filePath("settings.ini"));
        frame.resize(c.frame);
        if (c.shownFirst) frame.show();
        ASSERT_NE(OpenNewDocument(frame), nullptr);
        ASSERT_NE(OpenNewDocument(frame), nullptr);
        ASSERT_NE(OpenDocumentFile(frame, project), nullptr);
        // Does nothing new for a frame already shown; for the other case it comes after the
        // windows have been placed, so their places must still hold once the frame gets its real
        // layout.
        frame.show();
        QCoreApplication::processEvents();
        // Whether the windows can cascade depends on the frame's size, so a frame that did not
        // keep the size asked for would make the expectations below meaningless.
        ASSERT_EQ(frame.size(), c.frame);
        // Child windows are placed in the viewport's coordinates, so this rectangle can be
        // compared with their geometry directly.
        const QRect client = frame.MdiArea()->viewport()->rect();
        ASSERT_GT(client.height(), 100);
        const std::vector<CChildFrame*> children = frame.Children();
        ASSERT_EQ(children.size(), 3u);
        for (size_t i = 0; i < children.size(); ++i) {
            const QRect window = children[i]->geometry();
            EXPECT_TRUE(client.contains(window)) << i << ": (" << window.x() << "," << window.y() << " "
                                                 << window.width() << "x" << window.height() << ") in "
                                                 << client.width() << "x" << client.height();
            EXPECT_TRUE(children[i]->isVisible());
            if (i == 0 || !c.cascades) {
                EXPECT_EQ(window.topLeft(), QPoint(0, 0));
            } else {
                EXPECT_GT(window.x(), children[i - 1]->geometry().x());
                EXPECT_GT(window.y(), children[i - 1]->geometry().y());
            }
        }
        EXPECT_FALSE(frame.MdiArea()->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(frame.MdiArea()->verticalScrollBar()->isVisible());
        // Closed within the case, so the next frame starts with no projects open and the check in
        // TearDown holds.
        EXPECT_TRUE(frame.CloseAllChildren());
    }
}

TEST_F(AppWindows, ClosingTheMainFrameClosesEveryProjectFirst) {
    frame_->OnCommand(57600);
    frame_->OnCommand(57600);
    ASSERT_EQ(OpenProjects().size(), 2u);
    // close() returns true when the frame accepted it. The frame object outlives the call, owned
    // by frame_, so its children can still be asked for.
    EXPECT_TRUE(frame_->close());
    EXPECT_TRUE(OpenProjects().empty());
    EXPECT_TRUE(frame_->Children().empty());
}

TEST_F(AppWindows, OpenAsksForAFileThroughTheQuestionHook) {
    // True although the question was cancelled: the result says that the command was handled, not
    // that a file was opened.
    EXPECT_TRUE(frame_->OnCommand(57601));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].kind, OZO_Question::OpenFile);
    EXPECT_EQ(asked_[0].defaultExtension, "ozj");
    EXPECT_TRUE(frame_->Children().empty());  // cancelled

    openAnswer_ = dir_.filePath("scan.tif").toStdString();
    asked_.clear();
    frame_->OnCommand(57601);
    // A path chosen in the dialog goes through the same name check as any other; the default
    // extension does not spare it.
    EXPECT_EQ(Messages(), (std::vector<std::string>{" Unsupported project file extention "}));
}

TEST_F(AppWindows, AboutBoxShowsTheVersionAndCredits) {
    QStringList texts;
    QString caption;
    QStringList buttons;
    // The runner takes the place of showing the dialog, so no one has to click. It copies the
    // texts out while the dialog exists, and the checks below work on the copies.
    SetModalDialogRunner([&](QDialog& dialog) {
        caption = dialog.windowTitle();
        for (QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
        // The ampersand marks a button's shortcut letter and is no part of the caption to compare.
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) buttons << button->text().remove('&');
        return 1;
    });
    EXPECT_TRUE(frame_->OnCommand(57664));
    EXPECT_EQ(caption, "About Vantrel");
    EXPECT_TRUE(texts.contains("Vantrel Ver 2.1"));
    const int credits = int(texts.indexOf("Credits:"));
    // A missing heading gives -1, and mid would then start at 0 and search all the labels, so the
    // test stops here first.
    ASSERT_GE(credits, 0);
    const QString after = texts.mid(credits + 1).join('\n');
    for (const char* word : {"TIFF", "JPEG", "zlib", "IsoData"}) EXPECT_TRUE(after.contains(word)) << word;
    EXPECT_EQ(buttons, QStringList{"OK"});
}

}  // namespace
