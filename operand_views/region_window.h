#pragma once
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <array>
#include <memory>

#include "operand_views/image_fsv.h"
#include "operands/operand.h"
#include "platform/events/message_receiver.h"

class QLineEdit;
class QMenuBar;

// Ids of the region window and its dialog; the controls carry them as object names.
namespace region_ids {
inline constexpr int kMenu = 234;
inline constexpr int kIcon = 211;
inline constexpr int kZoomIn = 32805;
inline constexpr int kZoomOut = 32806;
inline constexpr int kZoomOriginal = image_window::kZoomOriginal;
inline constexpr int kDialog = 272;
inline constexpr int kSelect = 32850;
inline constexpr int kTopLabel = 1048;
inline constexpr int kTop = 1017;
inline constexpr int kLeftLabel = 1014;
inline constexpr int kLeft = 1019;
inline constexpr int kBottomLabel = 1015;
inline constexpr int kBottom = 1018;
inline constexpr int kRightLabel = 1016;
inline constexpr int kRight = 1020;
}  // namespace region_ids

// The conversions between a selection in image coordinates and the tracker's rectangle in content
// coordinates (zoomed by z, the status bar's height bar added in y); every result is truncated.
namespace region_window {
// The tracker rectangle as a selection; z exactly 0 (a picture zoomed to nothing) selects the whole
// bitmap of width x height.
OZO_Rect TrackerToSelection(const OZO_Rect& tracker, float z, int bar, int width, int height);
OZO_Rect ImageRectToTracker(const OZO_Rect& image, float z, int bar);
// As TrackerToSelection, z 0 taken as 1.
OZO_Rect TrackerRectToImage(const OZO_Rect& tracker, float z, int bar);
}  // namespace region_window

class OZO_ImgRgnSel;

// The rubber band of the region window: its rectangle (content coordinates at rest, client
// coordinates while a drag runs) may be inverted; every change during a drag is posted to the
// window as UM_TRACKER_CHANGED.
class OZO_SelTracker {
public:
    explicit OZO_SelTracker(QObject* window) : window_(window) {}

    void Begin(QPoint point);
    void Move(QPoint point);
    // Ends the drag; false when it was cancelled (the rectangle then is the one before the drag).
    bool End(bool cancelled);
    bool Tracking() const { return tracking_; }
    void OnChangedRect();

    OZO_Rect rect;

private:
    QPointer<QObject> window_;
    OZO_Rect before_;
    bool tracking_ = false;
};

// "Select region": the selection's four edges, typed; "Select" accepts.
class OZO_SelctDlg : public QDialog {
public:
    explicit OZO_SelctDlg(OZO_ImgRgnSel* window);

    // Reads and checks the four edits in the exchange order; a refused value shows the range message
    // (through the question hook) and posts nothing. Posts UM_REGION_EDITED when all pass.
    bool StoreEdits();
    void SetEditText(int id, int value);
    QLineEdit* Edit(int id) const;
    void OnSelect();

    int top = 0, right = 0, left = 0, bottom = 0;
    int maxX = 0, maxY = 0;
    int suppress = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<OZO_ImgRgnSel> window_;
    std::array<QLineEdit*, 4> edits_{};
    bool typed_ = false;  // the user typed since the last store
};

// The window in which the user chooses the rectangle of a pending select operation: drag a rubber
// band over the picture or type the edges; Select or closing writes it back and tells the owner.
// Esc outside a drag, or the window going without an answer, tells the owner that no rectangle
// was chosen (UM_REGION_SELECTED with wParam ozo::kRegionCancelled), so that a run waiting for it ends.
class OZO_ImgRgnSel : public OZO_ImgFSV, public ozo::MessageReceiver {
public:
    // operationRect is read now and written by Select; it must outlive the window.
    OZO_ImgRgnSel(OZO_BMP* bitmap, OZO_ImgOpd* operand, OZO_Rect* operationRect, QWidget* owner);
    ~OZO_ImgRgnSel() override;

    void OpenSelectionDialog();
    void TrackerToSelection();
    OZO_Rect ImageRectToTracker(const OZO_Rect& rect) const;
    OZO_Rect TrackerRectToImage(const OZO_Rect& rect) const;
    void SelectionToTracker();
    void ShowSelectionInDialog();
    void ShowRectInDialog(const OZO_Rect& rect);

    void OnZoomIn();
    void OnZoomOut();
    void OnZoomOriginalRegion();
    void OnSelect();
    // Closes the window without a rectangle; the owner hears of it once.
    void OnCancel();
    bool OnCommand(int id) override;
    void OnPaint(QPainter& painter) override;
    intptr_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;

    const OZO_Rect& Selection() const { return selection_; }
    void SetSelection(const OZO_Rect& r) { selection_ = r; }
    OZO_SelTracker& Tracker() { return *tracker_; }
    OZO_SelctDlg* Dialog() const { return dialog_; }
    QMenuBar* MenuBar() const { return menuBar_; }
    // Answered: a rectangle was accepted or the choice cancelled.
    bool Selected() const { return selected_; }

protected:
    void customEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void PlaceMenuBar();
    void FinishDrag(bool cancelled);
    // Writes the selection, normalised, into the operation's rectangle and tells the owner.
    void Accept();
    // Tells the owner that no rectangle was chosen.
    void Refuse();

    OZO_Rect* operationRect_;
    OZO_Rect selection_;
    std::unique_ptr<OZO_SelTracker> tracker_;
    QPointer<OZO_SelctDlg> dialog_;
    QMenuBar* menuBar_ = nullptr;
    bool selected_ = false;
};

class OZO_ImgDoc;
// Opens the region selection window over the document (OZO_ImageWindows::OpenRegionSelection): the
// window, presetting and later filling *rectangle, tells owner (a window or null) of the answer;
// where nobody can answer (NobodyToAsk) it takes the preset rectangle at once. 0 or a status.
int OpenRegionWindow(OZO_ImgDoc& document, OZO_Rect* rectangle, QObject* owner);
