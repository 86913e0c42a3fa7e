/*
 * Drives the region selection window with synthetic mouse, key and dialog input, and checks that
 * four things stay in step: the tracker rectangle in window pixels, the selection in image pixels,
 * the dialog's edit boxes and the caller's rectangle. A drag changes the tracker first, then the
 * boxes while it runs, and the selection on release; the caller's rectangle is written when the
 * window is accepted. The window then goes away and the owner gets one posted message, whose
 * wParam tells an accepted region from a cancelled one. Tracker coordinates include the height of
 * the bar above the viewport, so expected values add Bar() to each vertical edge. Both the
 * accepted and the cancelled ends need the event loop to run before the result can be read.
 */
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/pixel_format.h"
#include "engine/image.h"
#include "operand_views/region_window.h"
#include "operands/image_operand.h"
#include "platform/events/question_hook.h"
#include "tests/platform/message_recorder.h"
#include "tests/platform/qt_application.h"

using namespace region_ids;

namespace {

// The project view's stand-in: records the messages posted to it.
class FakeOwner : public ozo::MessageTarget<QWidget> {
public:
    intptr_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override {
        received.push_back({message, wParam, lParam, nullptr});
        return 0;
    }
    std::vector<ozotest::Received> received;
};

// An 8-bit operand of w x h with a ramp, palette made.
std::unique_ptr<OZO_ImgDoc> MakeDocument(int w, int h) {
    auto doc = std::make_unique<OZO_ImgDoc>(OZO_Rect{60, 45, 180, 135}, w, h, OZOengine::IMG_GREY8, true);
    doc->SetId(3);
    doc->SetName("Opd 3");
    uint8_t* p = doc->Image()->store->Pin();
    // The ramp repeats after 251 values, 0 to 250. The product is formed in 64 bits so that large
    // sizes do not overflow int.
    for (int64_t i = 0; i < int64_t(w) * h; ++i) p[i] = uint8_t(i % 251);
    doc->Image()->store->Unpin();
    // The pixels were written directly into the store, so the image is told before the palette is
    // built from it.
    doc->Image()->PixelsChanged();
    doc->RebuildPalettizer(*doc->Image());
    return doc;
}

OZO_BMP* Bitmap(int w, int h) { return new OZO_BMP(w, h, 8, false, 0); }

// The order is top, left, bottom, right, as in the dialog, while OZO_Rect goes left, top, right,
// bottom. The rectangle {20, 10, 50, 30} is therefore Edges{10, 20, 30, 50}.
struct Edges {
    int top, left, bottom, right;
    bool operator==(const Edges&) const = default;
};

class RegionWindowTest : public ::testing::Test {
protected:
    void SetUp() override { TestApplication(); }
    void TearDown() override {
        // The hook goes first: it may capture locals of a test body that has already returned, and
        // destroying the window must not call into them.
        SetQuestionHook({});
        // The pointer is null when the window has already deleted itself, and deleting null does
        // nothing.
        delete window.data();
    }

    void Open(int w, int h, OZO_Rect preset) {
        // The window keeps the address of this member and writes the accepted region back into it,
        // so it must outlive the window.
        rect = preset;
        window = new OZO_ImgRgnSel(Bitmap(w, h), nullptr, &rect, &owner);
        // Leaves room for the picture at zoom 2 plus a margin. For 200 x 100 the window is 600 x
        // 400, so a point at x 450 still lies right of the doubled picture, which ends at 400.
        window->resize(w * 2 + 200, h * 2 + 200);
        window->show();
        QApplication::processEvents();
    }
    int Bar() const { return window->StatusBarHeight(); }
    // A content point as the viewport sees it (the bar lies above the viewport).
    QPoint InViewport(int x, int contentY) const { return QPoint(x, contentY - Bar()) - window->GetDeviceScrollPosition(); }
    // Both points are in viewport coordinates. The halfway move makes the drag arrive in more than
    // one step, and the last event pass delivers what was posted to the dialog.
    void Drag(QPoint from, QPoint to) {
        QWidget* v = window->viewport();
        QTest::mousePress(v, Qt::LeftButton, {}, from);
        QTest::mouseMove(v, (from + to) / 2);
        QTest::mouseMove(v, to);
        QTest::mouseRelease(v, Qt::LeftButton, {}, to);
        QApplication::processEvents();
    }
    Edges Boxes() const {
        // toInt gives 0 for text that is no number, so an expected 0 does not by itself prove that
        // the box was filled.
        auto text = [this](int id) { return window->Dialog()->Edit(id)->text().toInt(); };
        return {text(kTop), text(kLeft), text(kBottom), text(kRight)};
    }

    // Members are built in declaration order and owner is a widget, which needs an application to
    // exist. SetUp would run too late for it.
    QApplication* app = TestApplication();
    FakeOwner owner;
    OZO_Rect rect;
    // Becomes null when the window is destroyed, which is how the tests notice that it has closed
    // itself.
    QPointer<OZO_ImgRgnSel> window;
};

TEST(RegionConversionTest, TrackerAndImageRectangles) {
    using namespace region_window;
    struct Case {
        OZO_Rect tracker;
        float z;
        int bar;
        OZO_Rect selection;
    };
    // Each edge loses the bar if it is vertical and is then divided by the zoom. In the first case
    // 38 - 18 = 20, and 20 / 2 = 10 for the top. With zoom 3, 5 / 3 gives 1.
    const Case cases[] = {
        {{40, 20 + 18, 100, 60 + 18}, 2.0f, 18, {20, 10, 50, 30}},
        {{100, 60 + 18, 40, 20 + 18}, 2.0f, 18, {50, 30, 20, 10}},  // inversion kept
        {{-7, 18, 33, 41}, 0.5f, 18, {-14, 0, 66, 46}},
        {{5, 3, 9, 9}, 3.0f, 0, {1, 1, 3, 3}},                       // truncated
        {{5, 3, 9, 9}, 0.0f, 18, {0, 0, 200, 100}},                   // zoomed to nothing: whole image
    };
    for (const Case& c : cases) EXPECT_EQ(TrackerToSelection(c.tracker, c.z, c.bar, 200, 100), c.selection) << c.z;
    // At zoom 0 the rectangle conversion skips the division and takes off the bar alone: 23 - 18 =
    // 5.
    EXPECT_EQ(TrackerRectToImage({5, 23, 9, 27}, 0.0f, 18), (OZO_Rect{5, 5, 9, 9}));
    EXPECT_EQ(ImageRectToTracker({20, 10, 50, 30}, 2.0f, 18), (OZO_Rect{40, 38, 100, 78}));
    // The way back truncates too: 3 * 0.5 = 1.5 becomes 1 and 5 * 0.5 = 2.5 becomes 2.
    EXPECT_EQ(ImageRectToTracker({3, 3, 5, 5}, 0.5f, 0), (OZO_Rect{1, 1, 2, 2}));
}

TEST_F(RegionWindowTest, OpensPresetWithTheDialogInStep) {
    Open(200, 100, {0, 0, 200, 100});
    ASSERT_NE(window->Dialog(), nullptr);
    EXPECT_EQ(window->Dialog()->windowTitle(), "Select region");
    EXPECT_EQ(Boxes(), (Edges{0, 0, 100, 200}));
    EXPECT_EQ(window->Dialog()->maxX, 200);
    EXPECT_EQ(window->Dialog()->maxY, 100);
    EXPECT_EQ(window->Tracker().rect, (OZO_Rect{0, Bar(), 200, 100 + Bar()}));
    // The dialog's buttons carry their command number as object name, so they can be found without
    // an accessor.
    auto* select = window->Dialog()->findChild<QPushButton*>(QString::number(kSelect));
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->text(), "Select");
    EXPECT_TRUE(select->isDefault());
    EXPECT_EQ(window->MenuBar()->actions().front()->text(), "Zoom");
}

TEST_F(RegionWindowTest, DragsAtZoomsGiveTheSelection) {
    struct Case {
        const char* what;
        int zooms;  // +1: x2, -1: x1/2
        QPoint from, to;  // content x, content y without the bar
        OZO_Rect selection;
        Edges boxes;
        OZO_Rect written;
    };
    // The far edges are held to the picture: x 260 becomes 200 and y 300 becomes 100. A point left
    // of the picture stays negative, as -10 shows. An inverted drag keeps its direction in the
    // selection and the boxes, and is put in order only when written to the caller: {100, 60, 40,
    // 20} becomes {40, 20, 100, 60}.
    const Case cases[] = {
        {"zoom 2", 1, {40, 20}, {100, 60}, {20, 10, 50, 30}, {10, 20, 30, 50}, {20, 10, 50, 30}},
        {"inverted", 0, {100, 60}, {40, 20}, {100, 60, 40, 20}, {60, 100, 20, 40}, {40, 20, 100, 60}},
        {"past the right", 0, {150, 10}, {260, 50}, {150, 10, 200, 50}, {10, 150, 50, 200}, {150, 10, 200, 50}},
        {"left of the picture", 0, {50, 10}, {-10, 40}, {50, 10, -10, 40}, {10, 50, 40, -10}, {-10, 10, 50, 40}},
        {"below the picture", 0, {10, 10}, {30, 300}, {10, 10, 30, 100}, {10, 10, 100, 30}, {10, 10, 30, 100}},
        {"zoom 1/2", -1, {10, 5}, {50, 25}, {20, 10, 100, 50}, {10, 20, 50, 100}, {20, 10, 100, 50}},
        {"a click", 0, {30, 30}, {30, 30}, {30, 30, 30, 30}, {30, 30, 30, 30}, {30, 30, 30, 30}},
    };
    for (const Case& c : cases) {
        owner.received.clear();
        // Each case starts with a fresh window, which is possible because the previous one has
        // been seen to go away.
        Open(200, 100, {0, 0, 200, 100});
        if (c.zooms > 0) window->OnCommand(kZoomIn);
        if (c.zooms < 0) window->OnCommand(kZoomOut);
        QApplication::processEvents();
        // Read after the zoom command and the event pass, so the drag points use the bar height in
        // force at that moment.
        const int bar = Bar();
        Drag(InViewport(c.from.x(), c.from.y() + bar), InViewport(c.to.x(), c.to.y() + bar));
        EXPECT_EQ(window->Selection(), c.selection) << c.what;
        EXPECT_EQ(Boxes(), c.boxes) << c.what;
        EXPECT_EQ(window->Dialog()->suppress, 0) << c.what;
        // Accepting writes the rectangle at once, while the window's end and the owner's message
        // come through the event loop.
        window->Dialog()->findChild<QPushButton*>(QString::number(kSelect))->click();
        EXPECT_EQ(rect, c.written) << c.what;
        ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return window.isNull(); })) << c.what;
        ASSERT_EQ(owner.received.size(), 1u) << c.what;
        EXPECT_EQ(owner.received[0].message, ozo::UM_REGION_SELECTED);
        EXPECT_EQ(owner.received[0].wParam, 0u);
        EXPECT_EQ(owner.received[0].lParam, 0);
    }
}

TEST_F(RegionWindowTest, TheBoxesFollowTheBandWhileItIsDragged) {
    Open(200, 100, {0, 0, 200, 100});
    QWidget* v = window->viewport();
    QTest::mousePress(v, Qt::LeftButton, {}, InViewport(10, 10 + Bar()));
    // While the band is dragged the dialog's own checks are held off, so a focus change in the
    // boxes does not start one.
    EXPECT_EQ(window->Dialog()->suppress, 1);
    EXPECT_TRUE(window->Tracker().Tracking());
    QTest::mouseMove(v, InViewport(70, 40 + Bar()));
    EXPECT_EQ(window->Tracker().rect, (OZO_Rect{10, 10+Bar(), 70, 40+Bar()}));
    // The boxes are filled when events run. The tracker is compared again afterwards to show that
    // the update of the boxes does not come back and disturb the running drag.
    QApplication::processEvents();
    EXPECT_TRUE(window->Tracker().Tracking());
    EXPECT_EQ(window->Tracker().rect, (OZO_Rect{10, 10+Bar(), 70, 40+Bar()}));
    EXPECT_EQ(Boxes(), (Edges{10, 10, 40, 70}));
    EXPECT_EQ(window->Selection(), (OZO_Rect{0, 0, 200, 100}));  // only the release takes it
    QTest::mouseRelease(v, Qt::LeftButton, {}, InViewport(70, 40 + Bar()));
    EXPECT_EQ(window->Selection(), (OZO_Rect{10, 10, 70, 40}));
}

// The preset differs from the whole picture, so a cancelled drag can be told from a reset:
// tracker, selection and boxes must return to {5, 6, 50, 60}.
TEST_F(RegionWindowTest, EscapeOrTheRightButtonCancelsADrag) {
    for (bool escape : {true, false}) {
        Open(200, 100, {5, 6, 50, 60});
        QWidget* v = window->viewport();
        QTest::mousePress(v, Qt::LeftButton, {}, InViewport(10, 10 + Bar()));
        QTest::mouseMove(v, InViewport(90, 80 + Bar()));
        QApplication::processEvents();
        if (escape)
            QTest::keyClick(window.data(), Qt::Key_Escape);
        else
            QTest::mousePress(v, Qt::RightButton, {}, InViewport(90, 80 + Bar()));
        // The left button is still down after the cancel. Its release must not take the abandoned
        // band as the new selection.
        QTest::mouseRelease(v, Qt::LeftButton, {}, InViewport(90, 80 + Bar()));
        QApplication::processEvents();
        EXPECT_EQ(window->Selection(), (OZO_Rect{5, 6, 50, 60})) << escape;
        EXPECT_EQ(window->Tracker().rect, (OZO_Rect{5, 6 + Bar(), 50, 60 + Bar()})) << escape;
        EXPECT_EQ(Boxes(), (Edges{6, 5, 60, 50})) << escape;
        EXPECT_EQ(window->Dialog()->suppress, 0);
        delete window.data();
    }
}

TEST_F(RegionWindowTest, AHeldButtonMoveSetsTheFarCornerInImageUnits) {
    Open(200, 100, {0, 0, 200, 100});
    window->OnCommand(kZoomIn);
    QApplication::processEvents();
    QWidget* v = window->viewport();
    // A press right of the picture starts no band; moving with the button held drags the far corner.
    QTest::mousePress(v, Qt::LeftButton, {}, InViewport(450, 10 + Bar()));
    QTest::mouseMove(v, InViewport(120, 80 + Bar()));
    QApplication::processEvents();
    // The held move to (120, 80) is divided by zoom 2 and gives the corner (60, 40). The near
    // corner stays at 0, 0.
    EXPECT_EQ(window->Selection(), (OZO_Rect{0, 0, 60, 40}));
    EXPECT_EQ(Boxes(), (Edges{0, 0, 40, 60}));
    EXPECT_EQ(window->Tracker().rect, (OZO_Rect{0, Bar(), 120, 80 + Bar()}));
    QTest::mouseRelease(v, Qt::LeftButton, {}, InViewport(120, 80 + Bar()));
}

TEST_F(RegionWindowTest, TypedEdgesMoveTheTrackerOrAreRefused) {
    std::vector<std::string> asked;
    // The hook collects the refusal texts instead of showing a question to a user.
    SetQuestionHook([&](const OZO_Question& q) {
        asked.push_back(q.text);
        return OZO_Answer{};
    });
    Open(200, 100, {0, 0, 200, 100});
    window->OnCommand(kZoomIn);
    OZO_SelctDlg* dialog = window->Dialog();
    struct Case {
        Edges typed;
        const char* refusal;  // nullptr: taken
    };
    // A box is checked against the opposite edge as well as the picture. With left 20, right must
    // lie in 20 to 200, so 15 is refused. With top 10, bottom must lie in 10 to 100, so 5 is
    // refused.
    const Case cases[] = {
        {{10, 20, 30, 50}, nullptr},
        {{10, 20, 30, 15}, "Please enter an integer between 20 and 200."},  // right against the held left
        {{10, 20, 5, 50}, "Please enter an integer between 10 and 100."},   // bottom against the new top
        {{101, 20, 30, 50}, "Please enter an integer between 0 and 100."},
        {{10, 20, 30, 201}, "Please enter an integer between 20 and 200."},
    };
    for (const Case& c : cases) {
        asked.clear();
        dialog->Edit(kTop)->setText(QString::number(c.typed.top));
        dialog->Edit(kLeft)->setText(QString::number(c.typed.left));
        dialog->Edit(kBottom)->setText(QString::number(c.typed.bottom));
        dialog->Edit(kRight)->setText(QString::number(c.typed.right));
        const OZO_Rect before = window->Selection();
        // StoreEdits reports false for a refusal and asks a single question, and the selection
        // stays as it was.
        EXPECT_EQ(dialog->StoreEdits(), c.refusal == nullptr);
        QApplication::processEvents();
        if (c.refusal) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0], c.refusal);
            EXPECT_EQ(window->Selection(), before);
        } else {
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(window->Selection(), (OZO_Rect{20, 10, 50, 30}));
            // The image edges 20, 10, 50, 30 are doubled for zoom 2, and the bar is added to the
            // vertical ones.
            EXPECT_EQ(window->Tracker().rect, (OZO_Rect{40, 20 + Bar(), 100, 60 + Bar()}));
        }
    }
    // Text that is not a whole number gets the same message as a value out of range, with the
    // limits of the top box.
    for (const char* text : {"x", "", "1.5", "nan"}) {
        asked.clear();
        dialog->Edit(kTop)->setText(QString::fromLatin1(text));
        EXPECT_FALSE(dialog->StoreEdits()) << text;
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "Please enter an integer between 0 and 100.");
    }
}

TEST_F(RegionWindowTest, FocusLossChecksUnlessSuppressedAndSelectTakesTypedEdges) {
    Open(200, 100, {0, 0, 200, 100});
    OZO_SelctDlg* dialog = window->Dialog();
    dialog->activateWindow();
    dialog->Edit(kLeft)->setFocus();
    dialog->Edit(kLeft)->setText("30");
    // With suppress set, leaving the left box must not store the typed 30, so the dialog still
    // holds 0.
    dialog->suppress = 1;
    dialog->Edit(kTop)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(dialog->left, 0);
    dialog->suppress = 0;
    // Going back and leaving once more repeats the focus loss, now with the check active, and 30
    // is taken.
    dialog->Edit(kLeft)->setFocus();
    dialog->Edit(kTop)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(dialog->left, 30);
    EXPECT_EQ(window->Selection(), (OZO_Rect{30, 0, 200, 100}));
    // Typed and selected at once: the edge is not lost to the posted edit.
    dialog->Edit(kBottom)->setFocus();
    // The old text is selected so that typing replaces it. Without this, 70 would be added to the
    // digits already there.
    dialog->Edit(kBottom)->selectAll();
    QTest::keyClicks(dialog->Edit(kBottom), "70");
    dialog->findChild<QPushButton*>(QString::number(kSelect))->click();
    EXPECT_EQ(rect, (OZO_Rect{30, 0, 200, 70}));
}

TEST_F(RegionWindowTest, ClosingSelectsLikeSelect) {
    Open(200, 100, {7, 8, 9, 10});
    window->close();
    EXPECT_EQ(rect, (OZO_Rect{7, 8, 9, 10}));
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return window.isNull(); }));
    ASSERT_EQ(owner.received.size(), 1u);
    EXPECT_EQ(owner.received[0].message, ozo::UM_REGION_SELECTED);
    // A region accepted through the dialog's message answers once too.
    owner.received.clear();
    Open(200, 100, {1, 2, 3, 4});
    // Sends the accept message directly to the window, without pressing the Select button.
    ozo::SendMessage(window.data(), ozo::UM_REGION_ACCEPT);
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return window.isNull(); }));
    EXPECT_EQ(owner.received.size(), 1u);
}

// Esc outside a drag, in the window or its dialog, or the window going unanswered: the owner hears
// once that no rectangle was chosen, the operation's rectangle stays, and a box holding a value out
// of range asks nothing as the dialog goes.
TEST_F(RegionWindowTest, EscOrGoingUnansweredTellsTheOwnerOnceThatNoneWasChosen) {
    int questions = 0;
    // Counts questions and answers each with OK, so that a stray one is reported as a failure
    // instead of blocking the test.
    SetQuestionHook([&](const OZO_Question&) {
        ++questions;
        return OZO_Answer{OZO_Answer::kIdOk, {}, {}};
    });
    enum How { WindowEsc, DialogEsc, Deleted };
    for (How how : {WindowEsc, DialogEsc, Deleted}) {
        SCOPED_TRACE(int(how));
        owner.received.clear();
        Open(200, 100, {7, 8, 90, 60});
        QLineEdit* left = window->Dialog()->Edit(kLeft);
        left->setFocus();
        QApplication::processEvents();
        left->selectAll();
        // 999 is beyond the width of 200, so the normal check on focus loss would refuse it if it
        // ran while the dialog is being closed.
        QTest::keyClicks(left, "999");
        if (how == WindowEsc) QTest::keyClick(window.data(), Qt::Key_Escape);
        if (how == DialogEsc) QTest::keyClick(left, Qt::Key_Escape);
        if (how == Deleted) delete window.data();
        // Waits for both the end of the window and the message, without relying on which comes
        // first. The extra pass below gives a second message the chance to arrive and spoil the
        // count.
        ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return window.isNull() && !owner.received.empty(); }));
        QApplication::processEvents();
        ASSERT_EQ(owner.received.size(), 1u);
        EXPECT_EQ(owner.received[0].message, ozo::UM_REGION_SELECTED);
        EXPECT_EQ(owner.received[0].wParam, ozo::kRegionCancelled);
        EXPECT_EQ(rect, (OZO_Rect{7, 8, 90, 60}));
        EXPECT_EQ(questions, 0);
    }
}

// The tracker is derived from the selection at each zoom: left 20 becomes 40 at zoom 2, 10 at zoom
// 1/2 and 20 again at the original size. The selection in image pixels does not change.
TEST_F(RegionWindowTest, ZoomsRecomputeTheTracker) {
    Open(200, 100, {20, 10, 50, 30});
    window->OnCommand(kZoomIn);
    EXPECT_EQ(window->Tracker().rect, (OZO_Rect{40, 20 + Bar(), 100, 60 + Bar()}));
    window->OnCommand(kZoomOut);
    window->OnCommand(kZoomOut);
    EXPECT_EQ(window->Tracker().rect, (OZO_Rect{10, 5 + Bar(), 25, 15 + Bar()}));
    window->OnCommand(kZoomOriginal);
    EXPECT_EQ(window->Tracker().rect, (OZO_Rect{20, 10 + Bar(), 50, 30 + Bar()}));
    EXPECT_EQ(window->Selection(), (OZO_Rect{20, 10, 50, 30}));
}

TEST_F(RegionWindowTest, TheBandIsDrawnWithTheContrastPen) {
    Open(200, 100, {20, 10, 50, 30});
    const QImage shown = window->viewport()->grab().toImage();
    const QColor pen = window->ContrastPen().color();
    // The outline runs one pixel outside the selection: left edge at x 19, top at y 9 (viewport).
    int hits = 0;
    // Samples 22 rows of the left edge and asks for more than 5 in the pen colour, so an outline
    // with gaps passes as well.
    for (int y = 9; y <= 30; ++y) hits += QColor(shown.pixel(19, y)) == pen;
    EXPECT_GT(hits, 5);
    EXPECT_NE(QColor(shown.pixel(35, 20)), pen);
}

TEST_F(RegionWindowTest, TheDocumentOpensTheWindowPresetWithoutAnOpener) {
    SetRegionSelectionOpener({});
    // Someone to ask: the window waits for Select.
    SetQuestionHook([](const OZO_Question&) { return OZO_Answer{}; });
    auto doc = MakeDocument(120, 80);
    OZO_Rect r{10, 5, 50, 25};
    ASSERT_EQ(doc->OpenRegionSelection(&r, &owner), 0);
    OZO_ImgRgnSel* opened = nullptr;
    // The document does not hand out the window it creates, so it is looked up among the visible
    // top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = dynamic_cast<OZO_ImgRgnSel*>(w); s && s->isVisible()) opened = s;
    ASSERT_NE(opened, nullptr);
    // Handing the window to the fixture lets Boxes() read it and TearDown remove it if a later
    // check fails.
    window = opened;
    // Several passes without a message show that the window really waits for Select.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_TRUE(owner.received.empty());
    EXPECT_EQ(opened->Selection(), r);
    EXPECT_EQ(opened->windowTitle(), "Opd 3");
    EXPECT_EQ(opened->Bitmap()->Width(), 120);
    EXPECT_EQ(Boxes(), (Edges{5, 10, 25, 50}));
    opened->OnCommand(kSelect);
    EXPECT_EQ(r, (OZO_Rect{10, 5, 50, 25}));
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return window.isNull(); }));
    EXPECT_EQ(owner.received.size(), 1u);
}

// Offscreen with no hook, nobody can press Select: the window opened by the document takes its
// preset rectangle at once (with a hook it waits, as the test before shows).
TEST_F(RegionWindowTest, WithNobodyToAskTheDocumentsWindowTakesItsRectangleAtOnce) {
    SetRegionSelectionOpener({});
    auto doc = MakeDocument(120, 80);
    OZO_Rect r{10, 5, 50, 25};
    // An empty hook means that nobody can answer, which is the condition for accepting the preset
    // unasked.
    SetQuestionHook({});
    ASSERT_EQ(doc->OpenRegionSelection(&r, &owner), 0);
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return !owner.received.empty(); }));
    EXPECT_EQ(owner.received[0].message, ozo::UM_REGION_SELECTED);
    EXPECT_EQ(owner.received[0].wParam, 0u);
    EXPECT_EQ(r, (OZO_Rect{10, 5, 50, 25}));
    EXPECT_EQ(owner.received.size(), 1u);
}

}  // namespace
