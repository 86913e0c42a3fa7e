#pragma once
#include <QPoint>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>

#include "operand_views/image_fsv.h"
#include "operand_views/neighbourhood_dialog.h"
#include "platform/events/message_receiver.h"

class OZO_ImgDoc;
class QMenuBar;
class QAction;
namespace OZOengine {
class OZO_Image;
}

// Ids of the pixel editor; the menu items carry them as data.
namespace pixel_editor_ids {
inline constexpr int kMenu = 293;
inline constexpr int kIcon = 312;
inline constexpr int kCursor = 265;
inline constexpr int kSaveTifDouble = 32945;
inline constexpr int kSaveTifFloat = 32946;
inline constexpr int kGamma = 32916;
}  // namespace pixel_editor_ids

// The editor's rules, apart from any widget.
namespace pixel_editor {
// The text a neighbourhood cell shows for the pixel (x, y): empty outside the image; otherwise a
// text that reads back (as the cells are read) as the pixel's value: the shortest exact decimal of
// a grey pixel ("12.5", "1e-05"), "r;g;b" of a colour pixel, "re,im" of a complex one.
std::string CellValueText(const OZOengine::OZO_Image& image, int x, int y);
// A text as wide as the widest CellValueText of an image of the type (a complex pixel's as one
// part's: both parts of extreme values would not fit a screen five times over).
std::string WidestCellText(int typeCode);
// Whether a text typed into a neighbourhood cell is a number as the cells read it: one number, or
// "first,second" (a complex pixel), or "r;g;b" (a colour pixel); blanks about each number allowed.
// Text after a number ("0.03.25"), an empty part and NaN are refused.
bool IsCellNumber(const std::string& text);
// A chosen file path without a last ".tif", then without a last ".tiff" (exact case).
std::string TifBasePath(const std::string& chosen);
// Whether the Gamma command applies: palette codes 2 and 9, and 24-bit images.
bool GammaApplies(int paletteCode, int bitsPerPixel);
// Screen pixels per image pixel at which the editor opens a width x height image: a small image
// (a kernel) is enlarged by a whole factor to fill kFitSide x kFitSide at most, so that its cells
// can be pointed at and clicked; at most kMaxCellSide, never below 1.
inline constexpr int kFitSide = 240;
inline constexpr int kMaxCellSide = 40;
int CellSide(int width, int height);
// The image pixel under a point of the displayed picture (its top-left corner at 0, 0) shown
// cellSide times enlarged; a point left of or above the picture gives negative coordinates.
QPoint PixelAt(QPoint displayed, int cellSide);
}  // namespace pixel_editor

// The pixel editor: an image operand's picture beside the neighbourhood dialog, whose 5 x 5 cells
// show the values about the mouse and, after a click, store typed values into the image. Saves the
// image as a 64-bit or 32-bit float TIFF and sets the operand's display gamma. Closing tells the
// owner (UM_PIXEL_EDITOR_CLOSED).
class OZO_ImgEdit : public OZO_ImgFSV, public ozo::MessageReceiver {
public:
    // Takes the bitmap; the operand must outlive the window or detach it first.
    OZO_ImgEdit(OZO_BMP* bitmap, OZO_ImgDoc* operand, QWidget* owner);
    ~OZO_ImgEdit() override;

    void OpenNeighbourhoodDialog();
    void UpdateGammaMenu();
    void UpdateNeighbourhoodGrid(int x, int y);
    void RefreshNeighbourhoodBitmap(int x, int y);
    std::string CellValueText(int x, int y) const;
    void MoveCursorToImage();
    // After Store or Cancel: the mouse pointer over the edited block's centre pixel.
    void MoveCursorToBlock();
    // The chosen path without extension; nullopt when the dialog was cancelled or the user
    // declined to replace the file the save would write.
    std::optional<std::string> AskTifPath();

    void OnEditorMouseMove(QPoint clientPoint);
    void OnEditorLButtonUp(QPoint clientPoint);
    // False, with a message naming the cell, when a cell typed into holds no number: nothing is
    // stored and the cells stay open.
    bool OnNeighbourhoodStore();
    void OnNeighbourhoodCancel();
    void OnGamma();
    void OnGammaChanged(float gamma);
    // 0 when saved; otherwise the status (ST_ERROR_... or 1 for a cancelled dialog).
    int OnSaveTifDouble();
    int OnSaveTifFloat();
    bool OnCommand(int id) override;
    void OnSize() override;
    intptr_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    // The operand goes away before the window: nothing of it may be touched after this.
    void DetachOperand();

    OZO_NeigWrDlg* Dialog() const { return dialog_; }
    QMenuBar* MenuBar() const { return menuBar_; }
    QAction* Action(int id) const;
    bool Editing() const { return editing_; }
    QPoint CurrentPoint() const { return current_; }
    bool Saved() const { return saved_; }
    // Screen pixels per image pixel of the shown picture (a whole factor).
    int CellSide() const;
    // The viewport point over the middle of image pixel (x, y).
    QPoint ViewportPointOf(int x, int y) const;

protected:
    void customEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void PlaceMenuBar();
    void OnActivate();
    // The neighbourhood dialog below and right of the editor, or beside it when that is off the screen.
    void PlaceNeighbourhoodDialog();
    // Writes the save's target under the path; the message on failure.
    int SaveAs(OZO_ImgOpd& source, const std::string& path);
    int Save(bool asFloat);
    QPoint ImagePoint(QPoint clientPoint) const;
    QPoint ClientPointOf(const QMouseEvent& event) const;
    void StoreCells();

    OZO_ImgDoc* document_ = nullptr;
    QPointer<OZO_NeigWrDlg> dialog_;
    QMenuBar* menuBar_ = nullptr;
    bool editing_ = false;
    QPoint current_{0, 0};
    bool saved_ = false;
    bool cursorMove_ = true;
};

// The document's open pixel editor, or null.
OZO_ImgEdit* PixelEditorOf(const OZO_ImgDoc& document);
// The document's side of the editor (OZO_ImageWindows): opens it (one at a time; 0 or a status),
// repaints it after the document rendered into its bitmap, detaches and deletes it.
int OpenPixelEditorWindow(OZO_ImgDoc& document, QObject* ownerDialog, const QString& title);
void RepaintPixelEditor(OZO_ImgDoc& document);
void ClosePixelEditor(OZO_ImgDoc& document);
