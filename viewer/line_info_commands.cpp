// The viewer window's right-button line and line profile window, its neighbourhood view and its
// information dialog.
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <new>

#include "engine/image.h"
#include "engine/kernels/bline.h"
#include "operand_views/neighbourhood_dialog.h"
#include "platform/events/question_hook.h"
#include "platform/events/window_messages.h"
#include "viewer/image_view.h"
#include "viewer/info_dialogs.h"
#include "viewer/line_profile.h"

using namespace OZOengine;

namespace {

void Tell(const char* text, QWidget* owner) {
    OZO_Question q;
    q.text = text;
    q.flags = OZO_Question::kOk;
    q.owner = owner;
    Ask(q);
}

// Closes and forgets the profile window, unless it is gone already.
void DropProfile(QPointer<OZO_LProf>& profile) {
    // The pointer is cleared before the window closes, so whatever runs during the close already
    // finds no profile window.
    OZO_LProf* window = profile;
    profile = nullptr;
    if (window && !window->Destroyed()) window->close();
}

}  // namespace

OZO_LProf* OZO_ImgView::ProfileWindow() const { return profile_; }
void OZO_ImgView::CloseLineProfile() { DropProfile(profile_); }
OZO_NeighbDlg* OZO_ImgView::NeighbourhoodDialog() const { return neighbours_; }
OZO_InfoDlg* OZO_ImgView::InfoDialog() const { return info_; }

// Maps a viewport point to an image pixel: the scroll offset is added, the status bar's height
// comes off y, and the zoom is divided out. At zoom 2 a client point (101, 50) is pixel (50, 25).
// The result is not limited to the image, so callers check the range themselves.
QPoint OZO_ImgView::ImagePointAt(QPoint viewportPoint) const {
    const float z = GetZoomRatio();
    const QPoint client = ViewportToClient(viewportPoint) + GetDeviceScrollPosition() - QPoint(0, StatusBarHeight());
    return QPoint(int(float(client.x()) * (1.0f / z)), int(float(client.y()) * (1.0f / z)));
}

// ---- the line -------------------------------------------------------------------------------------

void OZO_ImgView::mousePressEvent(QMouseEvent* event) {
    // While smooth_ is set, a right press starts no line and goes to the base view.
    if (event->button() == Qt::RightButton && !smooth_) {
        OnRButtonDown(ImagePointAt(event->position().toPoint()));
        return;
    }
    OZO_ImgFullSizeView::mousePressEvent(event);
}

void OZO_ImgView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        OnRButtonUp();
        return;
    }
    OZO_ImgFullSizeView::mouseReleaseEvent(event);
}

void OZO_ImgView::OnRButtonDown(QPoint p) {
    DropProfile(profile_);
    profileWindowOpen = false;
    if (image_ && p.x() >= 0 && p.y() >= 0 && p.x() < image_->width && p.y() < image_->height) {
        // Both ends start at the same pixel, and equal ends mean "no line": a release without a
        // drag then opens nothing. A press outside the image leaves the ends alone.
        lineStart = p;
        lineEnd = p;
    }
    lineDrawn = true;
}

void OZO_ImgView::OnRButtonUp() {
    if (lineStart == lineEnd) return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool made = OpenLineProfile();
    // The wait cursor goes before the failure message, which waits for the user's answer.
    QGuiApplication::restoreOverrideCursor();
    if (!made) {
        DropProfile(profile_);
        profileWindowOpen = false;
        Tell("Cannot create profile!", this);
    }
    UpdateMenus();
}

// Samples the pixels along the line into a new profile window. False means only that building the
// window threw; true is also returned when there was no line or image to profile, so it does not
// prove that a window exists. profile_ is overwritten without closing what it held, so callers
// drop the old window first.
bool OZO_ImgView::OpenLineProfile() {
    if (lineStart == lineEnd || !image_) return true;
    OZO_BLine line({lineStart.x(), lineStart.y()}, {lineEnd.x(), lineEnd.y()});
    const int n = line.count;
    if (n <= 0) return true;
    // The values come from the component image while one is shown, so that the profile matches the
    // picture on screen.
    const OZO_Image* source = componentShown_ && componentImage_ ? componentImage_.get() : image_;
    OZO_LProf* window = nullptr;
    try {
        window = new OZO_LProf(n, source->TypeCode(), this);
        // Looks the clipboard up at each call, and through a guarded pointer, so a window that
        // outlives the view gets null instead of a dangling pointer.
        window->clipboard = [view = QPointer<OZO_ImgView>(this)] { return view ? view->clipboard : nullptr; };
        QString title = QStringLiteral("Line Profile ") + caption + QStringLiteral(" ") +
                        QString::fromStdString(componentShown_ ? componentName_ : std::string());
        window->setWindowTitle(title);
        for (int i = 0; i < n; ++i) {
            window->xs[size_t(i)] = uint32_t(line.x[size_t(i)]);
            window->ys[size_t(i)] = uint32_t(line.y[size_t(i)]);
            window->values[size_t(i)] = source->GetPixelValue(line.x[size_t(i)], line.y[size_t(i)]);
        }
        // Zero means that no scale is known; the window then keeps its own default.
        if (metresPerPixel != 0) window->metresPerPixel = metresPerPixel;
        // Rendering comes last because it needs the coordinates, values and scale filled in above.
        window->RenderProfile();
    } catch (...) {
        // The members are not yet touched at this point, so deleting the half-built window is all
        // the clean-up needed; deleting null is harmless if the constructor itself threw.
        delete window;
        return false;
    }
    profile_ = window;
    profileWindowOpen = true;
    analysisWindows.Add(window);
    // The window takes its final size before it is placed, as the placing depends on it.
    window->adjustSize();
    // Beside the picture, as the other analysis windows: at the line's end it hid the line.
    PlaceBesidePicture(*window);
    window->show();
    window->activateWindow();
    return true;
}

void OZO_ImgView::OnProfilePosition(int x, int y) {
    marker = QPoint(x, y);
    lineDrawn = true;
    eraseBackground_ = true;
    viewport()->update();
}

// Leaving the profile repaints at once to remove the marker. Entering needs no repaint here, since
// the next OnProfilePosition sets the marker's place and asks for one.
void OZO_ImgView::OnProfileHover(bool inside) {
    markerShown = inside;
    if (!inside) {
        eraseBackground_ = true;
        viewport()->update();
    }
}

// First half of moving the line from the profile window: lineAdjusting stays set until OnLineEnd
// clears it, so the two messages belong together, start first.
void OZO_ImgView::OnLineStart(int x, int y) {
    lineAdjusting = true;
    if (!image_) return;
    // Limits the point to the image: with a width of 640, x = 700 becomes 639. The inner max keeps
    // the upper bound from falling below 0 for an empty image, which std::clamp does not allow.
    lineStart = QPoint(std::clamp(x, 0, std::max(image_->width - 1, 0)), std::clamp(y, 0, std::max(image_->height - 1, 0)));
}

void OZO_ImgView::OnLineEnd(int x, int y) {
    // The old window goes before the new end is stored, because OnProfileClosed sets the end back
    // to the start.
    DropProfile(profile_);
    profileWindowOpen = false;
    if (image_)
        lineEnd = QPoint(std::clamp(x, 0, std::max(image_->width - 1, 0)), std::clamp(y, 0, std::max(image_->height - 1, 0)));
    if (lineEnd != lineStart) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // On failure the view is simply left without a profile window; unlike OnRButtonUp, this
        // path shows no message.
        if (!OpenLineProfile()) DropProfile(profile_);
        QGuiApplication::restoreOverrideCursor();
    }
    lineAdjusting = false;
    UpdateMenus();
    viewport()->update();
}

void OZO_ImgView::OnProfileClosed() {
    profile_ = nullptr;
    profileWindowOpen = false;
    // Collapses the line to a point, which counts as no line, and the repaint below removes it
    // from the picture.
    lineEnd = lineStart;
    eraseBackground_ = true;
    viewport()->update();
    UpdateMenus();
}

// ---- neighbourhood view ---------------------------------------------------------------------------

void OZO_ImgView::SetViewCursor(int id) {
    viewCursor_ = id;
    viewport()->setCursor(id == info_ids::kNeighbourCursor ? Qt::CrossCursor : Qt::ArrowCursor);
}

void OZO_ImgView::CloseNeighbourhood() {
    if (!neighbours_) return;
    OZO_NeighbDlg* dialog = neighbours_;
    // Cleared before the delete so that no update can reach a dying dialog. Deleting a widget
    // sends no close event, hence no UM_NEIGHBOURS_CLOSED either, and the cursor must be reset
    // here.
    neighbours_ = nullptr;
    delete dialog;
    SetViewCursor(0);
}

void OZO_ImgView::OnNeighbours() {
    // A dialog the user closed is only hidden and still held, so it is deleted here before a new
    // one is made to suit the bitmap now shown.
    CloseNeighbourhood();
    OZO_NeighbDlg* dialog = nullptr;
    try {
        dialog = new OZO_NeighbDlg(this);
    } catch (const std::bad_alloc&) {
        Tell("Error creating Neighbours dialog", this);
        return;
    }
    neighbours_ = dialog;
    analysisWindows.Add(dialog);
    const OZO_BMP* shown = componentShown_ && componentBitmap_ ? componentBitmap_.get() : bitmap_.get();
    const int bits = shown ? shown->Bits() : 8;
    // The picture has just two depths: 8 bits with the shown bitmap's colour table, or 24 for
    // anything deeper. Without a bitmap it is 8 bits and gets no table.
    dialog->Picture()->CreateBitmap(bits <= 8 ? 8 : 24);
    if (shown && bits <= 8) dialog->Picture()->SetColourTable(*shown);
    SetViewCursor(info_ids::kNeighbourCursor);
    PlaceBesidePicture(*dialog);
    dialog->show();
}

void OZO_ImgView::OnNeighboursClosed() { SetViewCursor(0); }

QString OZO_ImgView::PixelValueDigits(int x, int y) const {
    const OZO_Image* image = componentShown_ && componentImage_ ? componentImage_.get() : image_;
    // An empty text for points outside the image leaves their cells blank at the borders.
    if (!image || x < 0 || y < 0 || x >= image->width || y >= image->height) return QString();
    return DigitsOfPixelText(image->GetPixelText(x, y));
}

void OZO_ImgView::UpdateNeighbourValues(int x, int y) {
    if (!neighbours_) return;
    for (int i = 0; i < 5; ++i) {
        neighbours_->ColumnHeader(i)->setText(QString::asprintf("%d", x - 2 + i));
        neighbours_->RowHeader(i)->setText(QString::asprintf("%d", y - 2 + i));
    }
    // Cell 7 shows pixel (x, y - 1), as 7 % 5 = 2 and 7 / 5 = 1. With the mouse at (0, 0), cell 0
    // asks for (-2, -2) and stays empty.
    for (int i = 0; i < 25; ++i) neighbours_->Cell(i)->setText(PixelValueDigits(x - 2 + i % 5, y - 2 + i / 5));
}

void OZO_ImgView::UpdateNeighbourPicture(int x, int y) {
    if (!neighbours_) return;
    OZO_NeighbBMP* picture = neighbours_->Picture();
    // Filling first removes the previous neighbourhood, so nothing old remains when there is no
    // bitmap or image to copy from.
    picture->FillPixels(127);
    const OZO_BMP* shown = componentShown_ && componentBitmap_ ? componentBitmap_.get() : bitmap_.get();
    // The bitmap's pixel that shows the image point.
    if (shown && image_ && image_->width > 0 && image_->height > 0) {
        // The bitmap may differ in size from the image: for an image 1000 wide shown in a bitmap
        // 500 wide, x = 301 maps to 150. The product is formed in 64 bits so that it cannot
        // overflow.
        const int bx = int(int64_t(x) * shown->Width() / image_->width);
        const int by = int(int64_t(y) * shown->Height() / image_->height);
        (void)picture->CopyNeighbourhood(*shown, bx, by);
    }
    picture->update();
}

// ---- information ----------------------------------------------------------------------------------

void OZO_ImgView::OnImageInfo() {
    if (!info_) {
        info_ = new OZO_InfoDlg(this);
        analysisWindows.Add(info_);
        // The text is set only when the dialog is created. Later openings keep what RelabelForInfo
        // wrote last, so it still agrees with the check box.
        if (image_) info_->SetText(ViewerInfoText(*image_));
    }
    info_->CheckBox()->setVisible(image_ && image_->TypeCode() == IMG_BINARY);
    info_->adjustSize();
    // A dialog already on screen stays where the user has moved it.
    if (!info_->isVisible()) PlaceBesidePicture(*info_);
    info_->showNormal();
}

// Recounts the objects of a binary image and returns 1, or returns 0 without touching other
// images. The labels are renewed before the measures and shapes, and the text is built last so
// that it reports the new count.
int OZO_ImgView::RelabelForInfo(bool fourConnected) {
    if (!image_ || image_->TypeCode() != IMG_BINARY) return 0;
    (void)image_->LabelObjects(fourConnected ? 1 : 0);
    (void)image_->MeasureObjects();
    (void)image_->ComputeObjectShapes();
    if (info_) info_->SetText(ViewerInfoText(*image_, fourConnected));
    return 1;
}

// ---- messages and closing -------------------------------------------------------------------------

bool OZO_ImgView::OnLineAndInfoMessage(uint32_t message, uint64_t wParam, int64_t lParam, intptr_t& result) {
    result = 0;
    // Going through a signed type keeps negative coordinates negative. The messages without a
    // point ignore these values.
    const int x = int(int64_t(wParam)), y = int(lParam);
    switch (message) {
        case ozo::UM_PROFILE_POSITION: OnProfilePosition(x, y); return true;
        case ozo::UM_PROFILE_HOVER: OnProfileHover(wParam != 0); return true;
        case ozo::UM_LINE_START: OnLineStart(x, y); return true;
        case ozo::UM_LINE_END: OnLineEnd(x, y); return true;
        case ozo::UM_PROFILE_CLOSED: OnProfileClosed(); return true;
        case ozo::UM_NEIGHBOURS_CLOSED: OnNeighboursClosed(); return true;
        case ozo::UM_CONNECTIVITY_4: result = RelabelForInfo(true); return true;
        case ozo::UM_CONNECTIVITY_8: result = RelabelForInfo(false); return true;
        default: return false;
    }
}
