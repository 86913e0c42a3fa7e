#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/image_types.h"
#include "operands/display_bitmap.h"
#include "operands/palettizer.h"
#include "viewer/command_line.h"
#include "viewer/display_ops.h"
#include "viewer/viewer_random.h"

namespace OZOengine { class OZO_Image; }
namespace ozo { class ViewerNotifier; }
class OZO_ImgView;

// Display levels of the mapping: half the pixel count for RGB images and spectra, else the image's own.
int ViewerLevelCount(OZOengine::OZO_Image& image);

// The display mapping of a freshly read image from the command line and the file's colour map
// (mapEntries of them, the rest of the 256 being zero).
std::unique_ptr<OZO_Palettizer> BuildViewerPalettizer(OZOengine::OZO_Image& image, const ozoImageCmdLnInfo& info,
                                                      const OZOengine::PaletteEntry* map, int mapEntries);


// Where a new viewer's frame goes after the last viewer's (as project windows cascade): a step
// right and down of it, or the area's top-left corner when the frame would leave the area there.
QPoint CascadeFrom(QPoint last, QSize frame, const QRect& area, int step);
// The frame place of the last viewer opened, as recorded in the file; false when none is.
bool ReadLastViewerPlace(const std::string& path, QPoint& place);
void RecordViewerPlace(const std::string& path, QPoint place);
// The file in the private folder that records it.
std::string ViewerPlaceFile();

// Whether the viewer may delete the transfer file: a regular file, not a link, directly in the
// private folder.
bool IsOwnTransferFile(const std::string& path);

// The viewer program: reads the transfer file, shows it in its window and reports back.
class OZO_ImageViewApp {
public:
    OZO_ImageViewApp();
    ~OZO_ImageViewApp();
    OZO_ImageViewApp(const OZO_ImageViewApp&) = delete;
    OZO_ImageViewApp& operator=(const OZO_ImageViewApp&) = delete;

    // The start-up; false ends the program (after showing why, on failures).
    bool InitInstance(int argc, char** argv);
    int CreateImageOfType(int width, int height, int typeCode);
    OZO_BMP* CreateDisplayBitmap(int width, int height, int bits, int entries);
    int FillDisplayBitmap(OZO_BMP& bitmap, const OZOengine::OZO_Image& image);
    void PlaceWindowRandomly();
    // Sends what is still queued for the workbench (bounded wait), before the program ends.
    void Flush();

    OZOengine::OZO_Image* Image() const { return image_.get(); }
    OZO_Palettizer* Palettizer() const { return palettizer_.get(); }
    OZO_ImgView* MainWindow() const { return window_.get(); }
    const ozoImageCmdLnInfo& CommandLine() const { return info_; }
    MagnitudeRange magnitudes;

private:
    bool Fail(int status, const std::string& path, bool own);

    ozoImageCmdLnInfo info_;
    std::unique_ptr<OZOengine::OZO_Image> image_;
    std::unique_ptr<OZO_Palettizer> palettizer_;
    std::unique_ptr<ozo::ViewerNotifier> notifier_;
    std::unique_ptr<OZO_ImgView> window_;
};
