#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/image.h"
#include "io/image_path.h"
#include "operands/display_bitmap.h"
#include "operands/image_windows.h"
#include "operands/operand.h"
#include "operands/palettizer.h"
#include "operands/viewer_launch.h"

// A bitmap for width x height of an image of that many bits: with a colour table when bits is at
// most 8 and entries lie in 1..256.
OZO_BMP* CreateDisplayBitmap(int width, int height, int bits, int entries);
// Renders the image into the bitmap through the palettizer, by the image's type code (the image's
// pixels pinned meanwhile); 0 or a status.
int RenderImageToBitmap(OZO_Palettizer* palettizer, OZO_BMP& bitmap, const OZOengine::OZO_Image& source);

// The page a path names (io/image_path.h).
using OZOio::SplitPageSuffix;

// Asks the user for a file in place of a missing one; nullopt for Cancel. Replaceable for tests;
// the default shows the platform's open-file dialog.
using OpenFileAsker = std::function<std::optional<std::string>(const std::string& missing, const QString& filter)>;
void SetOpenFileAsker(OpenFileAsker asker);

class OZO_ImgDoc;
// Opens the region selection window of a document, presetting and later filling *rectangle; 0 or a
// status. Replaceable for tests; without one, OZO_ImgDoc::OpenRegionSelection opens the window.
using RegionSelectionOpener = std::function<int(OZO_ImgDoc& document, OZO_Rect* rectangle, QObject* owner)>;
void SetRegionSelectionOpener(RegionSelectionOpener opener);

// Whether anything draws the image operands' thumbnails: on unless a run without views (OZO --run)
// turns it off before it makes any operand, and back when it ends. Off, the display images are not
// filled nor the thumbnails drawn, except where the palettizer is made from the display image's
// values, so that the palettizer, the data and every status the data gives stay as they are.
// Thread-safe; returns the setting it replaces.
bool SetThumbnailsDrawn(bool drawn);

// Default palette code and look-up method of an image type code.
int DefaultPaletteCodeOf(int typeCode);
int DefaultLookUpMethodOf(int typeCode);

// An image of the project with its thumbnail: a display image resampled from the data, a palettizer
// and a display bitmap drawn into the image rectangle of the frame. An operand made by CopyFrom
// shares the data, display image and bitmap of the operand it copies (each lives as long as
// somebody refers to it); its palettizer is its own.
class OZO_ImgOpd : public OZO_Operand {
public:
    // An empty image like the given one (size, type, original size), with its display.
    OZO_ImgOpd(const OZO_Rect& frame, const OZOengine::OZO_Image& like);
    // An empty image of the type; the display only with makeDisplay.
    OZO_ImgOpd(const OZO_Rect& frame, int width, int height, int typeCode, bool makeDisplay);
    // An operand only: no image or display of its own until CopyFrom shares another's.
    explicit OZO_ImgOpd(const OZO_Rect& frame);
    // An image loaded from a file (a page suffix allowed); raises the status when it cannot.
    OZO_ImgOpd(const OZO_Rect& frame, const std::string& path);
    ~OZO_ImgOpd() override;

    void ReadRecord() override;
    int CopyFrom(const OZO_Operand& other) override;
    int Invert(const OZO_Operand& source) override;
    int Abs(const OZO_Operand& source) override;
    OZOengine::PixelValue Mean() override;
    OZOengine::PixelValue StdDev() override;
    uint32_t HistogramPeakCount() override;
    OZOengine::PixelValue HistogramMode() override;
    OZOengine::PixelValue Median() override;
    int GetWidth() override;
    int GetHeight() override;
    double Sum() override;
    std::string GetValueText(QPoint point) override;
    std::string GetInfoText() override;
    bool UpdateRecord() override;
    void Finalize() override;
    virtual int RefreshEditorBitmap() { return 0; }

    void FitThumbnailRect();
    void RebuildDisplayImage();
    // Fills the display image from the data; 0 or a status. Left out where nothing will read it.
    int ResampleDisplay();
    int RenderToBitmap(OZO_BMP& bitmap, const OZOengine::OZO_Image& source);
    int RefreshThumbnail();
    void RebuildPalettizer(const OZOengine::OZO_Image& source);
    void RebuildPalettizerRange(const OZOengine::OZO_Image& source);
    int DefaultPaletteCode() const;
    int SetPalette(int code);
    int SetGamma(double gamma);
    void ResetPaletteRange();
    int UpdateDisplay(int paletteCode);
    int LoadFromFile(const std::string& path);
    // fileType: 1 TIFF, 2 BMP, 3 JPEG, 4 text; an empty path writes OutputBaseName() + extension.
    // A failed write puts "<file>: <the system's reason>" into *reason when given and known.
    int SaveToFile(int fileType, const std::string& path, std::string* reason = nullptr);
    int ExportHistogramCsv(const std::string& path, std::string* reason = nullptr);

    OZOengine::OZO_Image* Image() const { return image_.get(); }
    // The data image, kept alive by the caller's reference.
    std::shared_ptr<OZOengine::OZO_Image> SharedImage() const { return image_; }
    OZOengine::OZO_Image* DisplayImage() const { return display_ ? display_->image.get() : nullptr; }
    OZO_BMP* DisplayBitmap() const { return display_ ? display_->bitmap.get() : nullptr; }
    OZO_Palettizer* Palettizer() const { return palettizer_.get(); }
    void SetPalettizer(std::unique_ptr<OZO_Palettizer> p) { palettizer_ = std::move(p); }
    bool HasDisplay() const { return display_ != nullptr; }
    // Drawing (operand_views/operand_painting.h) and RefreshThumbnail hold it over their whole work
    // on the bitmap; only while HasDisplay().
    std::mutex& DisplayMutex() const { return display_->mutex; }

    // Where the thumbnail lies in the frame, as FitThumbnailRect placed it.
    const OZO_Rect& ImageRect() const { return imageRect; }
    // The process of the viewer showing this image; 0 while none runs.
    int ViewerProcessId() const { return viewerProcessId; }
    void ViewerStarted(int processId) { viewerProcessId = processId; }
    // The viewer has ended or said it closed.
    void ViewerClosed() { viewerProcessId = 0; }

protected:
    // The display image and bitmap with the mutex over them, shared by copies.
    struct Display {
        std::unique_ptr<OZOengine::OZO_Image> image;
        std::unique_ptr<OZO_BMP> bitmap;
        std::mutex mutex;
    };
    void MakeDisplayBitmap();

    std::shared_ptr<OZOengine::OZO_Image> image_;
    std::shared_ptr<Display> display_;
    std::unique_ptr<OZO_Palettizer> palettizer_;

private:
    OZO_Rect imageRect;
    int viewerProcessId = 0;
};

// Copies the second operand's palettizer into the first.
void CopyPalettizer(OZO_ImgOpd& to, const OZO_ImgOpd& from);

// The window-owning image operand every operation creates; its windows are the installed
// OZO_ImageWindows (operands/image_windows.h).
class OZO_ImgDoc : public OZO_ImgOpd {
public:
    using OZO_ImgOpd::OZO_ImgOpd;
    ~OZO_ImgDoc() override;

    // The viewer program (operands/viewer_launch.cpp): a running one is raised, else one is started.
    void CloseViewer() override;
    void ShowFullSize() override;
    // Whether the started viewer has not ended; an ended one is forgotten.
    bool IsViewerRunning();
    // Asks the running viewer to raise its window.
    bool FindViewerWindow();
    // The region window (the installed windows' OpenRegionSelection, or the test's opener).
    int OpenRegionSelection(OZO_Rect* rectangle, QObject* owner);
    // The pixel editor (the installed windows' OpenPixelEditor).
    int OpenPixelEditor(QObject* ownerDialog, const QString& title);
    // Renders the data image into the open editor's bitmap.
    int RefreshEditorBitmap() override;
    // Detaches an open editor from the operand and deletes it.
    void CloseEditorWindow();

    // The open editor's bitmap and window (an OZO_ImgEdit, operand_views/image_edit.h): the editor
    // attaches them when it opens and detaches them when it closes; it owns both.
    void AttachEditor(QObject* window, OZO_BMP* bitmap) {
        editorWindow = window;
        editorBitmap = bitmap;
        editorOpen = true;
    }
    void DetachEditor() {
        editorWindow = nullptr;
        editorBitmap = nullptr;
        editorOpen = false;
    }
    QObject* EditorWindow() const { return editorWindow; }
    bool EditorOpen() const { return editorOpen; }
    // The started viewer program; null before the first start and once it has ended.
    const ViewerLaunch* Viewer() const { return viewer.get(); }

private:
    OZO_BMP* editorBitmap = nullptr;
    QObject* editorWindow = nullptr;
    bool editorOpen = false;
    std::unique_ptr<ViewerLaunch> viewer;
};

// The popup an image operand shows for a menu variant (as ValueContextPopup's), greyed.
MenuNode ImageContextPopup(const OZO_ImgOpd& operand, OZO_EditKind variant);
