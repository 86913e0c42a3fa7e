#include "viewer/image_view_app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QMenuBar>
#include <QStatusBar>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <vector>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "engine/image.h"
#include "engine/image_factory.h"
#include "io/tiff_file.h"
#include "operands/display_range.h"
#include "platform/qt/viewer_channel.h"
#include "platform/report.h"
#include "platform/qt/screen_place.h"
#include "platform/temp_folder.h"
#include "viewer/image_view.h"
#include "viewer/stage_timer.h"

using namespace OZOengine;

namespace {

// OZO_VIEWER_PICTURE names a PNG file that receives the window as first shown (for tests that run
// the program without a screen to look at).
void SaveShownPicture(QWidget& window) {
    const char* path = std::getenv("OZO_VIEWER_PICTURE");
    if (!path || !*path) return;
    // Once the window has been laid out and painted; renamed into place whole, for a reader waiting
    // for the file.
    QTimer::singleShot(0, &window, [&window, target = QString::fromLocal8Bit(path)] {
        const QString part = target + ".part";
        if (window.grab().save(part, "PNG")) QFile::rename(part, target);
    });
}

}  // namespace

bool IsOwnTransferFile(const std::string& path) {
    struct stat info {};
    if (path.empty() || lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::error_code ec;
    const auto folder = std::filesystem::canonical(ozo::TempFolderPath(), ec);
    if (ec) return false;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) parent = ".";
    const auto parentCanonical = std::filesystem::canonical(parent, ec);
    return !ec && parentCanonical == folder;
}

int ViewerLevelCount(OZO_Image& image) {
    if (image.TypeCode() == IMG_RGB24 || image.format.spectrum) return int(std::min<int64_t>(image.PixelCount() / 2, INT32_MAX));
    return int(image.CountDisplayLevels());
}

std::unique_ptr<OZO_Palettizer> BuildViewerPalettizer(OZO_Image& image, const ozoImageCmdLnInfo& info,
                                                      const PaletteEntry* map, int mapEntries) {
    const int displayLevels = int(image.CountDisplayLevels());
    const int levels = ViewerLevelCount(image);
    auto p = std::make_unique<OZO_Palettizer>(image.format.bpp, levels);
    (void)SetRangeFromImage(*p, image);
    p->SetLookUpMethod(info.lookUpMethod % 4);
    const int code = info.paletteCode;
    if (code == PALETTE_DISTINCT || code == PALETTE_RANDOM) p->ResizeTable(uint64_t(std::max(displayLevels, 0)));
    if (info.gamma != 1.0) p->SetGamma(info.gamma);
    const bool fileMap = mapEntries >= 1 && mapEntries <= 256 && map;
    if (fileMap && (code == PALETTE_CLUSTERS || code == PALETTE_CUSTOM)) {
        // At most 256 entries; those beyond the file's map are black.
        const int v = std::min(levels, 256);
        if (v > 0 && p->AllocateClusterPalette(v) == 0) {
            std::vector<uint8_t> triples(size_t(v) * 3, 0);
            for (int i = 0; i < std::min(v, mapEntries); ++i) {
                triples[size_t(i) * 3] = map[i].blue;
                triples[size_t(i) * 3 + 1] = map[i].green;
                triples[size_t(i) * 3 + 2] = map[i].red;
            }
            p->SetPaletteFromRgb(triples.data(), v);
            if (p->LookUpMethod() == LOOKUP_GAMMA) p->SetLookUpMethod(LOOKUP_LINEAR);
        }
    }
    if (code >= PALETTE_BINARY && code <= PALETTE_CIRCULAR) p->ApplyPaletteCode(code);
    if (fileMap && p->TableKind() == TABLE_FOUR_BYTE)
        p->SetCustomPalette(reinterpret_cast<const uint8_t*>(map), mapEntries);
    return p;
}

QPoint CascadeFrom(QPoint last, QSize frame, const QRect& area, int step) {
    const QPoint next = last + QPoint(step, step);
    if (!area.contains(QRect(next, frame)) && area.contains(QRect(area.topLeft(), frame))) return area.topLeft();
    return next;
}

bool ReadLastViewerPlace(const std::string& path, QPoint& place) {
    std::ifstream in(path);
    int x = 0, y = 0;
    if (!(in >> x >> y)) return false;
    place = QPoint(x, y);
    return true;
}

void RecordViewerPlace(const std::string& path, QPoint place) {
    // Written whole under another name, then renamed: a viewer starting meanwhile reads the old
    // place or the new one, never half of one.
    const std::string temporary = path + "." + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!(out << place.x() << " " << place.y() << "\n")) {
            out.close();
            std::remove(temporary.c_str());
            return;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) std::remove(temporary.c_str());
}

std::string ViewerPlaceFile() { return ozo::TempFolderPath() + "viewer-place"; }

OZO_ImageViewApp::OZO_ImageViewApp() = default;

OZO_ImageViewApp::~OZO_ImageViewApp() {
    // The window goes first: it draws from the image and the palettizer.
    window_.reset();
    palettizer_.reset();
    image_.reset();
}

int OZO_ImageViewApp::CreateImageOfType(int width, int height, int typeCode) {
    image_.reset();
    if (typeCode < IMG_BINARY || typeCode > IMG_SPECTRUM) return ST_BPP_NOT_SUPPORTED;
    if (const int status = OZOengine::GuardedStatus(
            [&] {
                image_.reset(OZOengine::CreateImageOfType(width, height, typeCode));
                return 0;
            },
            ST_NO_MEMORY);
        status != 0)
        return status;
    return image_ ? 0 : ST_BPP_NOT_SUPPORTED;
}

OZO_BMP* OZO_ImageViewApp::CreateDisplayBitmap(int width, int height, int bits, int entries) {
    const bool table = bits <= 8 && entries >= 1 && entries <= 256;
    try {
        return new OZO_BMP(width, height, bits, table, table ? entries : 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int OZO_ImageViewApp::FillDisplayBitmap(OZO_BMP& bitmap, const OZO_Image& image) {
    if (!palettizer_) return ST_DISPLAY_LUT_NOT_SET;
    return MapImageToBitmap(*palettizer_, bitmap, image);
}

void OZO_ImageViewApp::PlaceWindowRandomly() {
    if (!window_) return;
    const OZO_BMP* bitmap = window_->Bitmap();
    // Sized before it is shown: the style's frame, the menu bar's height from its hint, and the
    // status bar laid out for this window's read-outs.
    window_->ensurePolished();
    window_->OnSize();
    const int top = ViewerRand() % 400;
    const int left = ViewerRand() % 600;
    // No larger than the screen, frame and title bar included; the window scrolls the rest. It keeps
    // its place unless it would run off the screen, and then moves up and left until it fits.
    const QMargins margins = ozo::FrameMargins(*window_);
    const QRect area = ozo::AvailableArea(*window_);
    QRect place(QPoint(left, top), window_->SizeToShow(QSize(bitmap->Width(), bitmap->Height()), area).grownBy(margins));
    // Not over the last viewer: a step (a title bar) right of and below it.
    const std::string record = ViewerPlaceFile();
    QPoint last;
    if (!area.isEmpty() && ReadLastViewerPlace(record, last))
        place.moveTopLeft(CascadeFrom(last, place.size(), area, std::max(margins.top(), 24)));
    if (!area.isEmpty()) place = ozo::FitInto(place, area);
    RecordViewerPlace(record, place.topLeft());
    window_->resize(place.size().shrunkBy(margins));
    window_->move(place.topLeft());
    window_->update();
}

void OZO_ImageViewApp::Flush() {
    if (notifier_) notifier_->Flush(2000);
}

bool OZO_ImageViewApp::Fail(int status, const std::string& path, bool own) {
    if (own) std::remove(path.c_str());
    image_.reset();
    palettizer_.reset();
    QGuiApplication::restoreOverrideCursor();
    ozo::Report(OZO_EReport::GetMessageText(status) + "\n" + path);
    return false;
}

bool OZO_ImageViewApp::InitInstance(int argc, char** argv) {
    info_ = ozoImageCmdLnInfo();
    info_.Parse(argc, argv);
    if (info_.notificationWindow == 0) return false;
    OZO_EReport::PopulateMessages();
    notifier_ = std::make_unique<ozo::ViewerNotifier>(uint64_t(info_.notificationWindow));
    notifier_->onRaise = [this] {
        if (!window_) return;
        window_->showNormal();
        window_->raise();
        window_->activateWindow();
    };
    const std::string path = info_.fileName;
    // Only a file of our own folder is ours to delete; anything else is shown and kept.
    const bool own = IsOwnTransferFile(path);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);

    OZOio::OZO_TIFF file;
    const int type = OZOio::DetectImageFileType(file, path);
    if (type != OZOio::FILE_TIFF)
        return Fail(type == OZOio::FILE_CANNOT_OPEN ? ST_PATH_NOT_FOUND : ST_FILE_FORMAT_NOT_SUPPORTED, path, own);
    int status = file.ReadHeader(path, 0);
    if (status != 0) return Fail(status, path, own);
    status = CreateImageOfType(file.width, file.height, file.format.typeCode);
    if (status != 0) return Fail(status, path, own);
    std::vector<PaletteEntry> map(256);
    status = OZOengine::GuardedStatus(
        [&] {
            file.SetPixelBuffer(image_->store->Pin());
            file.palette = map.data();
            const int read = file.ReadPixels(path, 0);
            image_->store->Unpin();
            return read;
        },
        ST_NO_MEMORY);
    if (status != 0) return Fail(status, path, own);
    image_->PixelsChanged();
    StageTimer::Mark("read");
    const int mapEntries = image_->format.bpp <= 8 ? file.paletteEntries : 0;
    try {
        palettizer_ = BuildViewerPalettizer(*image_, info_, map.data(), mapEntries);
    } catch (const std::bad_alloc&) {
        return Fail(ST_NO_MEMORY, path, own);
    }
    if (image_->TypeCode() == IMG_COMPLEX || image_->TypeCode() == IMG_SPECTRUM) {
        magnitudes.minimum = image_->GetMinMagnitude();
        magnitudes.maximum = image_->GetMaxMagnitude();
    }
    if (own) std::remove(path.c_str());

    std::unique_ptr<OZO_BMP> bitmap(
        CreateDisplayBitmap(image_->width, image_->height, image_->format.bpp, int(std::min<uint64_t>(palettizer_->Entries(), INT32_MAX))));
    status = bitmap ? FillDisplayBitmap(*bitmap, *image_) : ST_NO_MEMORY;
    StageTimer::Mark("map");
    window_ = std::make_unique<OZO_ImgView>(std::move(bitmap), image_.get());
    window_->notifier = notifier_.get();
    window_->operandId = info_.operandId;
    window_->caption = QString::fromStdString(info_.title);
    window_->palettizer = palettizer_.get();
    window_->metresPerPixel = info_.metresPerPixel;
    window_->magnitudes = magnitudes;
    window_->onFirstPaint = [] { StageTimer::Mark("first paint"); };
    // Placed before it is shown, so that the window system frames it where it goes; once framed it
    // is fitted to the screen again (ozo::KeepWindowsOnScreen).
    if (status == 0) PlaceWindowRandomly();
    window_->show();
    window_->setWindowTitle(window_->caption);
    if (status == 0) {
        QGuiApplication::restoreOverrideCursor();
        SaveShownPicture(*window_);
        return true;
    }
    QGuiApplication::restoreOverrideCursor();
    ozo::Report(OZO_EReport::GetMessageText(status));
    // The window owns the bitmap: both go with it, and no closing is reported.
    window_->notifier = nullptr;
    window_.reset();
    return false;
}
