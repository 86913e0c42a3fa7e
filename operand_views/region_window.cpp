/*
 * Lets the user choose a rectangle on an image by dragging in a window or typing edges into a
 * companion dialog. The selection is kept in image pixels, the tracker's rectangle in zoomed
 * window pixels below the bar; conversions run between the two whenever either changes. Dialog and
 * tracker report to the window through messages. Select, Cancel, closing or destruction gives the
 * owner one answer, guarded by selected_. An accepted rectangle is written to the caller's memory
 * before the answer is posted, so that memory must outlive the window.
 */
#include "operand_views/region_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "operands/image_operand.h"
#include "platform/events/question_hook.h"
#include "platform/qt/question_dialogs.h"
#include "platform/numbers.h"

namespace region_window {

// A zoom ratio of 0 stands for the whole image here, whereas TrackerRectToImage treats it as 1.
OZO_Rect TrackerToSelection(const OZO_Rect& tracker, float z, int bar, int width, int height) {
    if (z == 0.0f) return {0, 0, width, height};
    return TrackerRectToImage(tracker, z, bar);
}

// Only the vertical edges shift by the bar. With z = 2 and bar = 20, image edges 10, 5, 30, 25
// (left, top, right, bottom) become 20, 30, 60, 70.
OZO_Rect ImageRectToTracker(const OZO_Rect& image, float z, int bar) {
    return {int(float(image.left) * z), int(float(image.top) * z) + bar, int(float(image.right) * z),
            int(float(image.bottom) * z) + bar};
}

// The inverse, with fractions cut off: with z = 2 and bar = 20, a tracker left of 21 gives 10 and
// a top of 31 gives 5, so each point falls on the image pixel it lies in.
OZO_Rect TrackerRectToImage(const OZO_Rect& tracker, float z, int bar) {
    if (z == 0.0f) z = 1.0f;
    return {int(float(tracker.left) / z), int(float(tracker.top - bar) / z), int(float(tracker.right) / z),
            int(float(tracker.bottom - bar) / z)};
}

}  // namespace region_window

// Tracker

void OZO_SelTracker::Begin(QPoint point) {
    // Kept so that a cancelled drag can put the previous rectangle back.
    before_ = rect;
    rect = {point.x(), point.y(), point.x(), point.y()};
    tracking_ = true;
}

void OZO_SelTracker::Move(QPoint point) {
    // A move that changes nothing posts no message. The start corner stays put, so dragging up or
    // left leaves right below left or bottom below top; OnPaint and Accept put the edges in order.
    if (!tracking_ || (rect.right == point.x() && rect.bottom == point.y())) return;
    rect.right = point.x();
    rect.bottom = point.y();
    OnChangedRect();
}

// Returns true only for a completed drag; after a cancelled one the old rectangle is back and the
// caller has nothing to convert.
bool OZO_SelTracker::End(bool cancelled) {
    tracking_ = false;
    if (cancelled) rect = before_;
    return !cancelled;
}

void OZO_SelTracker::OnChangedRect() {
    // Posted, not sent, so the dialog's numbers are refreshed from the event loop and not inside
    // the mouse handler.
    if (window_) ozo::PostMessage(window_, ozo::UM_TRACKER_CHANGED, 0, 0);
}

// Dialog

namespace {

QString IdName(int id) { return QString::number(id); }

// The whole text as a decimal int with an optional sign and surrounding blanks.
bool ParseWholeInt(const QString& text, int& value) {
    bool ok = false;
    // The value is left alone when the conversion fails, which includes empty text and numbers
    // outside the int range.
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok) value = v;
    return ok;
}

}  // namespace

OZO_SelctDlg::OZO_SelctDlg(OZO_ImgRgnSel* window)
    : QDialog(window, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), window_(window) {
    using namespace region_ids;
    setObjectName(IdName(kDialog));
    setWindowTitle(QStringLiteral("Select region"));
    auto* grid = new QGridLayout(this);
    auto label = [this](int id, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(IdName(id));
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    // This order fixes the indices used in the grid below: 0 top, 1 left, 2 bottom, 3 right.
    const int ids[4] = {kTop, kLeft, kBottom, kRight};
    for (int i = 0; i < 4; ++i) {
        edits_[size_t(i)] = new QLineEdit(this);
        edits_[size_t(i)]->setObjectName(IdName(ids[i]));
        edits_[size_t(i)]->setMaximumWidth(fontMetrics().averageCharWidth() * 10);
        edits_[size_t(i)]->installEventFilter(this);
        // textEdited comes from the user's typing and not from setText, so numbers written by a
        // drag do not count as typed.
        connect(edits_[size_t(i)], &QLineEdit::textEdited, this, [this] { typed_ = true; });
    }
    grid->addWidget(label(kTopLabel, "Top"), 0, 1);
    grid->addWidget(edits_[0], 1, 1);
    grid->addWidget(label(kLeftLabel, "Left"), 2, 0);
    grid->addWidget(label(kRightLabel, "Right"), 2, 2);
    grid->addWidget(edits_[1], 3, 0);
    grid->addWidget(edits_[3], 3, 2);
    grid->addWidget(label(kBottomLabel, "Bottom"), 4, 1);
    grid->addWidget(edits_[2], 5, 1);
    auto* select = new QPushButton(QStringLiteral("Select"), this);
    select->setObjectName(IdName(kSelect));
    select->setDefault(true);
    select->setAutoDefault(true);
    grid->addWidget(select, 6, 0, 1, 3);
    connect(select, &QPushButton::clicked, this, [this] { OnSelect(); });
}

QLineEdit* OZO_SelctDlg::Edit(int id) const { return findChild<QLineEdit*>(IdName(id)); }

void OZO_SelctDlg::SetEditText(int id, int value) {
    if (QLineEdit* edit = Edit(id)) edit->setText(QString::asprintf("%d", value));
}

// Checks the four texts in turn and stores each edge as it passes. A refusal returns at once:
// edges earlier in the order are already stored, but the window is told only when all four have
// passed.
bool OZO_SelctDlg::StoreEdits() {
    using namespace region_ids;
    struct Step {
        int id;
        int* member;
        int low, high;
    };
    // Right is checked against the left edge held before this exchange, bottom against the new top.
    const int heldLeft = left;
    // The order matters: top is stored first, so bottom is measured against the new top. With left
    // held at 10, a typed right of 5 is refused even if the typed left is 0, because right is
    // compared with the held edge.
    const Step steps[4] = {{kTop, &top, 0, maxY}, {kRight, &right, heldLeft, maxX}, {kLeft, &left, 0, maxX},
                           {kBottom, &bottom, 0, maxY}};
    for (const Step& s : steps) {
        // Read at bottom's turn, not when the table is built, since step one has just changed top.
        const int low = s.id == kBottom ? top : s.low;
        QLineEdit* edit = Edit(s.id);
        int v = 0;
        if (!edit || !ParseWholeInt(edit->text(), v) || v < low || v > s.high) {
            OZO_Question q;
            q.text = "Please enter an integer between " + std::to_string(low) + " and " + std::to_string(s.high) + ".";
            q.flags = OZO_Question::kOk | OZO_Question::kExclamation;
            q.owner = this;
            // The box takes the focus; that loss must not check again.
            ++suppress;
            Ask(q);
            --suppress;
            if (edit) {
                edit->setFocus();
                edit->selectAll();
            }
            return false;
        }
        *s.member = v;
    }
    typed_ = false;
    // The window takes the edges from the dialog's members, not from the message, so they must all
    // be stored by now.
    if (window_) ozo::PostMessage(window_, ozo::UM_REGION_EDITED, 0, 0);
    return true;
}

void OZO_SelctDlg::OnSelect() {
    // A typed edge counts even when Select comes before the posted edit was handled.
    if (!suppress && typed_) {
        // A refused edge keeps the window open and the choice unanswered.
        if (!StoreEdits()) return;
        // Sent, so the window's selection is up to date before the accept message below uses it.
        if (window_) ozo::SendMessage(window_, ozo::UM_REGION_EDITED, 0, 0);
    }
    if (window_) ozo::SendMessage(window_, ozo::UM_REGION_ACCEPT, 0, 0);
}

// Checks the edges when one of the four boxes loses the focus. The check is off while suppress is
// above zero, that is during a drag or while the refusal box is open.
bool OZO_SelctDlg::eventFilter(QObject* watched, QEvent* event) {
    // Once the window has answered, the boxes hiding with it check nothing.
    if (event->type() == QEvent::FocusOut && !suppress && !(window_ && window_->Selected()) &&
        std::find(edits_.begin(), edits_.end(), watched) != edits_.end()) {
        // Focus moving to Select is checked by Select itself, once.
        auto* to = QApplication::focusWidget();
        // Without this exception a bad edge would be refused here and again in OnSelect.
        if (!(to && to->objectName() == IdName(region_ids::kSelect))) StoreEdits();
    }
    return QDialog::eventFilter(watched, event);
}

void OZO_SelctDlg::keyPressEvent(QKeyEvent* event) {
    // Esc would hide the dialog for good; it cancels the choice instead, as in the window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // While suppress is set, Esc is swallowed without cancelling anything.
        if (window_ && !suppress) window_->OnCancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Window

OZO_ImgRgnSel::OZO_ImgRgnSel(OZO_BMP* bitmap, OZO_ImgOpd* operand, OZO_Rect* operationRect, QWidget* owner)
    : OZO_ImgFSV(bitmap, operand, nullptr), operationRect_(operationRect) {
    ownerWindow = owner;
    // Without an operation rectangle the selection keeps its default value.
    if (operationRect_) selection_ = *operationRect_;
    menuBar_ = new QMenuBar(this);
    QMenu* zoom = menuBar_->addMenu(QStringLiteral("Zoom"));
    const std::pair<int, const char*> items[] = {
        {region_ids::kZoomIn, "x2"}, {region_ids::kZoomOut, "x1/2"}, {region_ids::kZoomOriginal, "Original"}};
    for (const auto& [id, text] : items) {
        QAction* action = zoom->addAction(QString::fromLatin1(text));
        action->setData(id);
        // The init-capture copies the id, because C++17 does not let a lambda capture a structured
        // binding by its plain name.
        connect(action, &QAction::triggered, this, [this, id = id] { OnCommand(id); });
    }
    PlaceMenuBar();
    tracker_ = std::make_unique<OZO_SelTracker>(this);
    // Comes after selection_ has been set, since opening the dialog also writes the selection into
    // it.
    OpenSelectionDialog();
    SelectionToTracker();
}

OZO_ImgRgnSel::~OZO_ImgRgnSel() {
    // Gone without an answer (its operand or project closed): a run waiting for it must not wait on.
    if (!selected_) Refuse();
    // Deleted here while this window is still whole, because the dialog's event filter calls back
    // into it.
    delete dialog_.data();
}

void OZO_ImgRgnSel::PlaceMenuBar() {
    // The menu sits above the client area, as a frame's menu does.
    const int menuHeight = menuBar_->sizeHint().height();
    SetMenuBarHeight(menuHeight);
    menuBar_->setGeometry(QRect(0, 0, std::max(1, width()), menuHeight));
}

bool OZO_ImgRgnSel::event(QEvent* event) {
    // The menu bar spans the window's width and takes the height its style gives it. (A deferred
    // delete ends the object inside the base's handler: nothing may be touched after it.)
    const QEvent::Type type = event->type();
    const bool place = type == QEvent::Polish || type == QEvent::StyleChange || type == QEvent::Resize ||
                       type == QEvent::Show;
    const bool handled = OZO_ImgFSV::event(event);
    // The order of the test matters: after a deferred delete place is false, so menuBar_ of the
    // destroyed object is not read.
    if (place && menuBar_) PlaceMenuBar();
    return handled;
}

void OZO_ImgRgnSel::OpenSelectionDialog() {
    auto* dialog = new OZO_SelctDlg(this);
    // These are the upper limits StoreEdits enforces; without a bitmap only 0 remains valid.
    dialog->maxX = bitmap_ ? bitmap_->Width() : 0;
    dialog->maxY = bitmap_ ? bitmap_->Height() : 0;
    dialog_ = dialog;
    // Must precede the next call, because ShowRectInDialog does nothing for a hidden dialog.
    dialog->show();
    ShowSelectionInDialog();
}

void OZO_ImgRgnSel::TrackerToSelection() {
    selection_ = region_window::TrackerToSelection(tracker_->rect, GetZoomRatio(), StatusBarHeight(),
                                                   bitmap_ ? bitmap_->Width() : 0, bitmap_ ? bitmap_->Height() : 0);
}

OZO_Rect OZO_ImgRgnSel::ImageRectToTracker(const OZO_Rect& rect) const {
    return region_window::ImageRectToTracker(rect, GetZoomRatio(), StatusBarHeight());
}

OZO_Rect OZO_ImgRgnSel::TrackerRectToImage(const OZO_Rect& rect) const {
    return region_window::TrackerRectToImage(rect, GetZoomRatio(), StatusBarHeight());
}

// Adds the bar but no zoom factor, so it fits a view at ratio 1. After any other zoom use
// ImageRectToTracker.
void OZO_ImgRgnSel::SelectionToTracker() {
    const int bar = StatusBarHeight();
    tracker_->rect = {selection_.left, selection_.top + bar, selection_.right, selection_.bottom + bar};
}

void OZO_ImgRgnSel::ShowSelectionInDialog() { ShowRectInDialog(selection_); }

// The edits show the rectangle as it is, but the dialog's members take only edges that pass the
// tests below. A leftward drag from 50 to 20 shows 50 and 20 and sets left to 50, while right
// keeps its former value.
void OZO_ImgRgnSel::ShowRectInDialog(const OZO_Rect& r) {
    if (!dialog_ || dialog_->isHidden()) return;
    using namespace region_ids;
    dialog_->SetEditText(kTop, r.top);
    dialog_->SetEditText(kLeft, r.left);
    dialog_->SetEditText(kBottom, r.bottom);
    dialog_->SetEditText(kRight, r.right);
    if (r.left >= 0) dialog_->left = r.left;
    if (r.top >= 0) dialog_->top = r.top;
    if (r.left <= r.right && r.right <= dialog_->maxX) dialog_->right = r.right;
    if (r.top <= r.bottom && r.bottom <= dialog_->maxY) dialog_->bottom = r.bottom;
}

void OZO_ImgRgnSel::OnZoomIn() {
    Zoom(2.0);
    // Computed afresh from the selection in image pixels, so repeated zooming does not pile up
    // rounding errors.
    tracker_->rect = ImageRectToTracker(selection_);
    viewport()->update();
}

void OZO_ImgRgnSel::OnZoomOut() {
    Zoom(0.5);
    tracker_->rect = ImageRectToTracker(selection_);
    eraseBackground_ = true;
    viewport()->update();
}

void OZO_ImgRgnSel::OnZoomOriginalRegion() {
    OnZoomOriginal();
    SelectionToTracker();
    viewport()->update();
}

void OZO_ImgRgnSel::OnSelect() {
    if (selected_) return;
    // Answers before closing: closeEvent then finds selected_ set and does not answer a second
    // time.
    Accept();
    close();
}

void OZO_ImgRgnSel::OnCancel() {
    if (selected_) return;
    // Must come before close(), or closeEvent would accept the selection the user has just given
    // up.
    Refuse();
    close();
}

// Leaves the caller's rectangle untouched; the message alone carries the refusal.
void OZO_ImgRgnSel::Refuse() {
    selected_ = true;
    if (ownerWindow) ozo::PostMessage(ownerWindow, ozo::UM_REGION_SELECTED, ozo::kRegionCancelled, 0);
}

// Writes the rectangle with its edges in order, so a drag from bottom right to top left, 50, 40,
// 20, 10, is handed over as 20, 10, 50, 40. The write comes before the message, so the owner finds
// the result in place when it arrives.
void OZO_ImgRgnSel::Accept() {
    selected_ = true;
    if (operationRect_) {
        OZO_Rect r = selection_;
        if (r.bottom < r.top) std::swap(r.top, r.bottom);
        if (r.right < r.left) std::swap(r.left, r.right);
        *operationRect_ = r;
    }
    if (ownerWindow) ozo::PostMessage(ownerWindow, ozo::UM_REGION_SELECTED, 0, 0);
}

bool OZO_ImgRgnSel::OnCommand(int id) {
    switch (id) {
        case region_ids::kZoomIn: OnZoomIn(); return true;
        case region_ids::kZoomOut: OnZoomOut(); return true;
        case region_ids::kZoomOriginal: OnZoomOriginalRegion(); return true;
        case region_ids::kSelect: OnSelect(); return true;
        default: return false;
    }
}

void OZO_ImgRgnSel::OnPaint(QPainter& painter) {
    OZO_ImgFSV::OnPaint(painter);
    const OZO_Rect& t = tracker_->rect;
    // The tracker's corners may be reversed during a drag, so they are ordered for drawing only
    // and the tracker itself is left alone.
    const int l = std::min(t.left, t.right), r = std::max(t.left, t.right);
    const int top = std::min(t.top, t.bottom), b = std::max(t.top, t.bottom);
    painter.save();
    // At rest the rectangle is in content coordinates; during a drag still in client coordinates.
    if (!tracker_->Tracking()) painter.translate(-GetDeviceScrollPosition());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(contrastPen_);
    painter.setBrush(Qt::NoBrush);
    // Starts one pixel up and left of the rectangle, so the line there does not cover the first
    // selected row and column.
    painter.drawRect(QRect(QPoint(l - 1, top - 1), QPoint(r, b)));
    painter.restore();
}

intptr_t OZO_ImgRgnSel::OnMessage(uint32_t message, uint64_t, int64_t) {
    switch (message) {
        case ozo::UM_REGION_ACCEPT: OnSelect(); return 0;
        // Updates the dialog only; selection_ does not change until FinishDrag.
        case ozo::UM_TRACKER_CHANGED: ShowRectInDialog(TrackerRectToImage(tracker_->rect)); return 0;
        case ozo::UM_REGION_EDITED:
            // An edit posted before a drag began must not move the band under the mouse.
            if (dialog_ && !tracker_->Tracking()) {
                tracker_->rect = ImageRectToTracker({dialog_->left, dialog_->top, dialog_->right, dialog_->bottom});
                // The selection is read back from the tracker and so takes on its rounding: at
                // ratio 0.5 a typed left of 11 becomes tracker 5 and then selection 10.
                TrackerToSelection();
                viewport()->update();
            }
            return 0;
        default: return 0;
    }
}

void OZO_ImgRgnSel::customEvent(QEvent* event) {
    // Posted messages arrive as custom events; whatever DeliverMessage does not take goes to the
    // base window.
    if (!ozo::DeliverMessage(this, event)) OZO_ImgFSV::customEvent(event);
}

void OZO_ImgRgnSel::mousePressEvent(QMouseEvent* event) {
    // During a drag the right button cancels it, and other presses are swallowed so that they
    // cannot start a second one.
    if (tracker_->Tracking()) {
        if (event->button() == Qt::RightButton) FinishDrag(true);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) return OZO_ImgFSV::mousePressEvent(event);
    const QPoint p = ViewportToClient(event->position().toPoint());
    const int bar = StatusBarHeight();
    // A press on the bar or beyond the displayed picture starts no drag.
    if (p.x() < 0 || p.x() > displayedWidth_ || p.y() < bar || p.y() > displayedHeight_ + bar) return;
    // Keeps the dialog's edits from being checked while the drag overwrites them. FinishDrag takes
    // this back, so every drag has to end there.
    if (dialog_) ++dialog_->suppress;
    tracker_->Begin(p);
    viewport()->update();
    event->accept();
}

void OZO_ImgRgnSel::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = ViewportToClient(event->position().toPoint());
    if (tracker_->Tracking()) {
        tracker_->Move(p);
        viewport()->update();
    } else if (event->buttons() & Qt::LeftButton) {
        // A held button outside a drag drags the far corner, in image units as a drag gives them.
        const QPoint content = p + GetDeviceScrollPosition();
        float z = GetZoomRatio();
        if (z == 0.0f) z = 1.0f;
        // Here the selection changes first and the tracker follows from it; in a drag it is the
        // other way round.
        selection_.right = int(float(content.x()) / z);
        selection_.bottom = int(float(content.y() - StatusBarHeight()) / z);
        tracker_->rect = ImageRectToTracker(selection_);
        ShowSelectionInDialog();
        viewport()->update();
    }
    OZO_ImgFSV::mouseMoveEvent(event);
}

void OZO_ImgRgnSel::mouseReleaseEvent(QMouseEvent* event) {
    if (tracker_->Tracking() && event->button() == Qt::LeftButton) {
        FinishDrag(false);
        event->accept();
        return;
    }
    OZO_ImgFSV::mouseReleaseEvent(event);
}

void OZO_ImgRgnSel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Esc ends a drag; outside one it ends the choice.
        if (tracker_->Tracking()) FinishDrag(true);
        else OnCancel();
        event->accept();
        return;
    }
    OZO_ImgFSV::keyPressEvent(event);
}

// The one end for every drag, completed or cancelled. It converts a completed rectangle to the
// selection, lifts the dialog's suppression and repaints.
void OZO_ImgRgnSel::FinishDrag(bool cancelled) {
    if (tracker_->End(cancelled)) {
        OZO_Rect& t = tracker_->rect;
        const QPoint scroll = GetDeviceScrollPosition();
        // The drag ran in client coordinates, while a rectangle at rest is in content coordinates:
        // client x 40 with the view scrolled by 100 becomes 140.
        t = t.Moved(scroll.x(), scroll.y());
        // The mouse may have gone past the picture, so the far edges are held to its displayed
        // size, for the bottom with the bar added.
        t.right = std::min(t.right, displayedWidth_);
        t.bottom = std::min(t.bottom, displayedHeight_ + StatusBarHeight());
        TrackerToSelection();
    }
    // Undoes the increment made at the mouse press; the floor of 0 keeps the counter from going
    // negative.
    if (dialog_) dialog_->suppress = std::max(0, dialog_->suppress - 1);
    // Needed after a cancelled drag too, since the drag had written its own numbers into the
    // edits.
    ShowSelectionInDialog();
    eraseBackground_ = true;
    viewport()->update();
}

void OZO_ImgRgnSel::closeEvent(QCloseEvent* event) {
    // Closing accepts the selection: there is no way out without one.
    if (!selected_) Accept();
    OZO_ImgFSV::closeEvent(event);
    if (event->isAccepted()) {
        // selected_ is set by now, so the focus loss caused by hiding triggers no check.
        if (dialog_) dialog_->hide();
        // Deferred because close() is called from this object's own methods, which still have to
        // return.
        deleteLater();
    }
}

// ---- the operand's side

// The window deletes itself when it has answered (Select or closing).
int OpenRegionWindow(OZO_ImgDoc& document, OZO_Rect* rectangle, QObject* owner) {
    OZOengine::OZO_Image* image = document.Image();
    if (!image || !document.Palettizer()) return OZOengine::ST_NOT_FOR_TYPE;
    // Makes a new palettizer.
    document.RebuildPalettizerRange(*image);
    // Fetched again after the rebuild, since a pointer taken before it would refer to the old
    // palettizer.
    OZO_Palettizer* palettizer = document.Palettizer();
    const int entries = int(palettizer->Entries());
    // Owned here until the window takes it over, so a failed rendering frees it on the early
    // return.
    auto bitmap = std::unique_ptr<OZO_BMP>(CreateDisplayBitmap(image->width, image->height, image->format.bpp, entries));
    if (palettizer->TableKind() == TABLE_FOUR_BYTE)
        bitmap->SetPalette(palettizer->Palette(), int64_t(palettizer->Entries()));
    // Without a picture nothing could answer: the run waiting for the window hears why at once.
    if (const int status = document.RenderToBitmap(*bitmap, *image)) return status;
    // The window keeps the rectangle pointer and writes through it when the user accepts, long
    // after this function has returned.
    auto* window = new OZO_ImgRgnSel(bitmap.release(), &document, rectangle, qobject_cast<QWidget*>(owner));
    // Staggers windows by operand id: id 31 opens at x = 620 % 600 = 20 and y = 310. The
    // intersection below cuts the window down to the part of the screen available.
    QRect place((document.Id() * 20) % 600, (document.Id() * 10) % 400, image->width + 20, image->height + 80);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        place = place.intersected(screen->availableGeometry());
    window->setGeometry(place);
    window->show();
    window->activateWindow();
    if (NobodyToAsk()) {
        // A run without a screen takes the rectangle shown, as the default button would.
        const OZO_Rect& r = window->Selection();
        std::fprintf(stderr, "Select region: %d, %d, %d, %d taken without a screen\n", r.left, r.top, r.right,
                     r.bottom);
        // Posted, so the answer reaches the owner only after this function has returned 0.
        ozo::PostMessage(window, ozo::UM_REGION_ACCEPT, 0, 0);
    }
    // 0 means the window is open, not that a region was chosen; the choice comes later as
    // UM_REGION_SELECTED.
    return 0;
}
