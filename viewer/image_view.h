#pragma once
#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "operand_views/image_fsv.h"
#include "operands/display_bitmap.h"
#include "platform/events/message_receiver.h"
#include "viewer/analysis_windows.h"
#include "viewer/display_ops.h"
#include "viewer/viewer_menu.h"

namespace OZOengine { class OZO_Image; }
namespace ozo { class ViewerNotifier; }
class OZO_InfoDlg;
class OZO_LProf;
class OZO_NeighbDlg;
class OZO_Palettizer;
class QAction;
class QMenu;
class QMenuBar;
class QPrinter;
class QProgressDialog;
class ViewerClipboard;
class OZO_Profl;
class OZO_2DHistoWnd;

// The viewer's form of the workbench's full-size image window: the same layout, read-out and zoom,
// over a displayed bitmap that may be a smooth-zoom buffer, and a component display.
class OZO_ImgFullSizeView : public OZO_ImgFSV {
public:
    // Takes the bitmap; the image stays the application's.
    OZO_ImgFullSizeView(OZO_BMP* bitmap, OZOengine::OZO_Image* image, QWidget* parent = nullptr);
    ~OZO_ImgFullSizeView() override;

    int DrawImage(QPainter& painter, const QRect& rect) override;
    QString FormatBitmapProbe(QPoint point, float scale) override;
    QString OwnSizeReadout(int x, int y) override;
    OZOengine::OZO_Image* ReadoutImage() const override { return image_; }
    void SetSizes() override;

    OZOengine::OZO_Image* Image() const { return image_; }
    // The smooth-zoom buffer when one is shown, else the display bitmap.
    const OZO_BMP* DisplayedBitmap() const { return smooth_ ? smooth_.get() : bitmap_.get(); }
    // What is shown: the component display when a component is shown and its bitmap exists, else
    // the displayed bitmap. Painting, copy, print and the overlays' base all take this one.
    const OZO_BMP* ShownBitmap() const;
    bool HasSmoothBuffer() const { return smooth_ != nullptr; }
    bool ComponentShown() const { return componentShown_; }
    OZO_BMP* ComponentBitmap() const { return componentBitmap_.get(); }
    OZOengine::OZO_Image* ComponentImage() const { return componentImage_.get(); }
    const std::string& ComponentName() const { return componentName_; }

protected:
    OZOengine::OZO_Image* image_ = nullptr;
    std::unique_ptr<OZO_BMP> smooth_;
    std::unique_ptr<OZO_BMP> componentBitmap_;
    bool componentShown_ = false;
    std::unique_ptr<OZOengine::OZO_Image> componentImage_;
    std::string componentName_;
};

// The viewer window: its menus, overlays, line and marker, zoom commands, copy and print, and the
// palette, look-up and component commands. Tells the workbench about palette and gamma changes and
// when it closes.
class OZO_ImgView : public OZO_ImgFullSizeView, public ozo::MessageReceiver {
public:
    // Owns the bitmap; the image, palettizer and notifier stay the application's.
    OZO_ImgView(std::unique_ptr<OZO_BMP> bitmap, OZOengine::OZO_Image* image, QWidget* parent = nullptr);
    ~OZO_ImgView() override;

    OZO_BMP* Bitmap() const { return bitmap_.get(); }

    // Commands of menu 109 and the pop-ups; false for ids that are none of the window's.
    bool OnCommand(int id) override;
    // Whether the command is available now (its update handler).
    CommandState StateOf(int id) const;
    ViewerState State() const;
    // The window's menu items by id, and the top-level pop-ups by position.
    QAction* Action(int id) const;
    QMenu* Popup(int position) const;
    QMenuBar* MenuBar() const { return menuBar_; }
    // Applies the enabling and check table to every item (the update handlers and menu routines).
    void UpdateMenus();

    void Zoom(double factor) override;
    // The window's size (frame left out) that shows a picture of the size below the status bar,
    // widened for the menus and the read-out, with room for the bars it needs once cut to the area
    // (no bound when the area is empty).
    QSize SizeToShow(QSize picture, const QRect& area) const;
    // After a zoom: the window grows to show the whole displayed picture, within the work area,
    // moving up and left where it would run off it; it never shrinks.
    void GrowToPicture();
    int DrawImage(QPainter& painter, const QRect& rect) override;
    void OnPaint(QPainter& painter) override;
    void OnZoomIn();
    void OnZoomOut();
    void OnZoomSmooth();
    void OnZoomOriginalCommand();
    void OnCopy();
    void OnFilePrint();
    // Prints on a printer already set up; 0, or -1 after showing why.
    int PrintOn(QPrinter& printer);

    // Palette, look-up and component commands.
    void OnPaletteCommand(int id);
    void OnLookupLinear();
    void OnLookupGamma();
    void OnLookupUniform();
    void OnLookupRange();
    void OnViewComponent(int component, bool rgb);
    void OnViewAllComponents();
    void OnGammaChanged(double gamma);
    int RebuildDisplayMapping();
    int RebuildComplexDisplay();
    int RenderDisplayBitmap(OZO_BMP& bitmap, const OZOengine::OZO_Image& image);
    void ShowPaletteError(int status);

    intptr_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    // To the workbench: the hook when set (tests), else the notifier.
    void PostToWorkbench(uint32_t message, uint64_t wParam, int64_t lParam);

    ozo::ViewerNotifier* notifier = nullptr;
    std::function<void(uint32_t, uint64_t, int64_t)> postHook;
    int operandId = 0;
    QString caption;
    OZO_Palettizer* palettizer = nullptr;
    double metresPerPixel = 0.0;
    MagnitudeRange magnitudes;
    // Called at the first paint (the benchmark's mark).
    void (*onFirstPaint)() = nullptr;
    // Where copies go; null: the system clipboard.
    ViewerClipboard* clipboard = nullptr;
    // Called once the page is drawn, before the cancel is looked at (tests cancel here).
    std::function<void(QProgressDialog&)> onPrintProgress;

    // Overlays of the analysis windows, drawn over the picture at gamma 1.
    std::unique_ptr<OZO_BMP> levelOverlay;
    std::unique_ptr<OZO_BMP> cellOverlay;
    bool levelOverlayOn = false;
    bool cellOverlayOn = false;
    uint8_t overlayGrey = 0;
    // The profile line (image coordinates; start == end: none), and the marker.
    QPoint lineStart;
    QPoint lineEnd;
    bool lineDrawn = false;
    bool lineAdjusting = false;
    bool markerShown = false;
    QPoint marker;
    QColor markerColour;
    // Set by the analysis windows.
    bool profileWindowOpen = false;
    // Bins of an open histogram window; empty when it shows none.
    std::vector<HistogramBin> histogramBins;
    bool histogramOpen = false;
    double viewGamma = 1.0;
    LevelMap levelMap;

    // Analysis windows: every open one, closed when this window closes.
    AnalysisWindows analysisWindows;

    // Grain size: the command and the generator of its test lines (empty: the viewer-wide one).
    void OnAstmGrainSize();
    std::function<int()> grainRandom;
    // Histogram and 2-D histogram windows.
    void OnHistogram();
    void On2DHistogram();
    // The windows' messages; false for others.
    bool OnHistogramMessage(uint32_t message, uint64_t wParam, intptr_t& result);
    void OnHistogramLevel(uint64_t thresholdCommand);
    void OnHistogramClosed();
    void OnHistogramViewMode();
    void OnHistogramHover(bool inside);
    void On2DHistCell();
    void OnOverlayClear();
    void On2DHistogramClosed();
    // Builds the overlay of the latest level or cell message still waiting; the messages only
    // record what to mark, so that a burst of mouse moves costs one pass over the picture.
    void BuildPendingOverlay();
    // The level overlay from the values behind the reference: the pixels of the hovered bar's
    // levels (mode 0), of the levels up to its own (1) or from its own up (2); a status.
    int MarkByValues(const OZO_BMP& reference, int mode, uint32_t mark);
    QPointer<OZO_Profl> histogramWindow;
    QPointer<OZO_2DHistoWnd> histogram2dWindow;
    bool skipLevelMessage = false;
    uint64_t pendingLevelCommand = 0;
    bool levelPending = false;
    bool cellPending = false;
    bool overlayScheduled = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void customEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildMenus();
    // Above the client area: the frame's contents begin below it.
    void PlaceMenuBar();
    void Message(const QString& text);
    void CheckComponentMenu(int item);
    void AfterPaletteChange();
    // Closes the windows that describe the picture shown (neighbourhood, line profile, histogram and,
    // when asked, the 2-D histogram), before another picture is shown.
    void ClosePictureWindows(bool histogram2d);

    QMenuBar* menuBar_ = nullptr;
    std::map<int, QAction*> actions_;
    std::map<int, QMenu*> popups_;
    int componentItem_ = 0;
    bool lookUpMenu_ = true;
    bool lookUpMenuSet_ = false;
    bool painted_ = false;
    bool closedPosted_ = false;

    // Line profile window, neighbourhood view and information dialog.
public:
    // Samples the line into a new profile window; false when it cannot be made.
    bool OpenLineProfile();
    void OnRButtonDown(QPoint imagePoint);
    void OnRButtonUp();
    void OnProfilePosition(int x, int y);
    void OnProfileHover(bool inside);
    void OnLineStart(int x, int y);
    void OnLineEnd(int x, int y);
    void OnProfileClosed();
    OZO_LProf* ProfileWindow() const;
    void CloseLineProfile();
    void OnNeighbours();
    void CloseNeighbourhood();
    void UpdateNeighbourValues(int x, int y);
    void UpdateNeighbourPicture(int x, int y);
    // The numbers of the shown image's pixel; empty outside the image.
    QString PixelValueDigits(int x, int y) const;
    void OnNeighboursClosed();
    OZO_NeighbDlg* NeighbourhoodDialog() const;
    void OnImageInfo();
    // Binary images: recounts the objects (4- or 8-connected) into the information text; 1, else 0.
    int RelabelForInfo(bool fourConnected);
    OZO_InfoDlg* InfoDialog() const;
    // The cursor id the view shows: 265 while the neighbourhood view exists, else 0 (the arrow).
    int ViewCursor() const { return viewCursor_; }
    // Moves an analysis window beside this one where the screen has room, else beside the picture
    // shown in it (a narrow picture's window is as wide as its menus), never over the picture when
    // some place is clear of it.
    void PlaceBesidePicture(QWidget& window) const;
    // The part of the picture the window shows, in screen coordinates.
    QRect ShownPictureOnScreen() const;
    // The messages of these windows; false for others.
    bool OnLineAndInfoMessage(uint32_t message, uint64_t wParam, int64_t lParam, intptr_t& result);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint ImagePointAt(QPoint viewportPoint) const;
    void SetViewCursor(int id);
    QPointer<OZO_LProf> profile_;
    QPointer<OZO_NeighbDlg> neighbours_;
    QPointer<OZO_InfoDlg> info_;
    int viewCursor_ = 0;
};

// The first client size of a window that shows picture (its size, status bar included) in client
// (the picture's size widened for the menus and the read-out), with room for the scroll bars (bars:
// the vertical bar's width, the horizontal bar's height) that the picture will need once the
// client is cut to most (no bound when most is invalid).
QSize WindowClientWithBars(QSize picture, QSize client, QSize most, QSize bars);

// The marker's colour for a line pen of colour c: white on a dark pen, else c's complement moved
// until its channel mean differs from c's by at least 100.
QColor MarkerColourFor(QColor c);
