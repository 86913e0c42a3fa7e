/*
 * Holds an image together with what is needed to show it: a reduced display image, a palettizer
 * that maps values to colours, and the thumbnail bitmap rendered from the two. Data runs from
 * image_ through ResampleDisplay to the display image, and through the palettizer to the bitmap,
 * so a change of values has to pass along that chain in this order. The display settings are also
 * kept as record lines, and the file reads, writes and exports the image. The last part ties an
 * image to its viewer program, region selection and pixel editor.
 */
#include "operands/image_operand.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/image_factory.h"
#include "engine/image_histogram.h"
#include "engine/statistics/hist_1d.h"
#include "io/atomic_file.h"
#include "io/image_formats.h"
#include "io/image_path.h"
#include "operands/display_range.h"
#include "operations/catalogue/project_vocabulary.h"
#include "platform/events/message_receiver.h"
#include "platform/events/question_hook.h"
#include "platform/events/window_messages.h"
#include "platform/report.h"
#include "platform/work_counters.h"

using namespace OZOengine::status_codes;
using enum OZOengine::ImageTypeCode;
using OZOengine::OZO_Image;
using OZOengine::PixelValue;

namespace {

std::mutex askerMutex;
OpenFileAsker asker;

std::optional<std::string> AskForFile(const std::string& missing, const QString& filter) {
    // The asker is copied out under the lock and called after it is released, so that the mutex is
    // not held while a person chooses a file.
    OpenFileAsker a;
    {
        std::lock_guard lock(askerMutex);
        a = asker;
    }
    if (a) return a(missing, filter);
    // Through the question hook, so that a run without a person (a replay without a screen) is
    // answered Cancel at once instead of waiting on a dialog.
    OZO_Question question;
    question.kind = OZO_Question::OpenFile;
    question.path = missing;
    question.filter = "Bitmap(*.bmp);;Tif Files(*.tif);;Jpeg Files(*.jpg)";
    const OZO_Answer answer = Ask(question);
    if (answer.button != OZO_Answer::kIdOk || answer.path.empty()) return std::nullopt;
    return answer.path;
}

// Deletes the image with the swap files of its store, when the last holder lets it go.
std::shared_ptr<OZO_Image> HoldImage(OZO_Image* image) {
    // The swap files go first because their path is stored in the image's store, which can no
    // longer be reached once the image is deleted. The second file has the same path with "lab"
    // appended.
    return std::shared_ptr<OZO_Image>(image, [](OZO_Image* i) {
        if (i && i->store && !i->store->cachePath.empty()) {
            std::remove(i->store->cachePath.c_str());
            std::remove((i->store->cachePath + "lab").c_str());
        }
        delete i;
    });
}

std::atomic<bool> thumbnailsDrawn{true};

// A palettizer of these bits is made without reading its image's values (RebuildPalettizer).
bool PalettizerReadsValues(const OZO_Image& image) {
    const int bits = image.format.bpp;
    return !(bits == 1 || bits == 8 || bits == 24);
}

// Whether a display image of the data must hold the data's values: drawn, or read by a palettizer.
bool DisplayValuesNeeded(const OZO_Image& data) { return thumbnailsDrawn.load() || PalettizerReadsValues(data); }

}  // namespace

using OZOio::WithoutExtension;

// Returns the former setting, so that a caller can put it back afterwards.
bool SetThumbnailsDrawn(bool drawn) { return thumbnailsDrawn.exchange(drawn); }

void SetOpenFileAsker(OpenFileAsker a) {
    std::lock_guard lock(askerMutex);
    asker = std::move(a);
}

OZO_BMP* CreateDisplayBitmap(int width, int height, int bits, int entries) {
    // The table is left for the caller to fill only when its entries fit a bitmap's 256. An 8-bit
    // image with 513 palette entries therefore starts with the grey table instead.
    const bool table = bits <= 8 && entries >= 1 && entries <= 256;
    return new OZO_BMP(width, height, bits, table, table ? entries : 0);
}

int DefaultPaletteCodeOf(int typeCode) {
    switch (typeCode) {
        case IMG_BINARY: return PALETTE_BINARY;
        case IMG_RGB24: return PALETTE_NONE;
        case IMG_GREY8: case IMG_GREY16: case IMG_UINT32: case IMG_FLOAT: case IMG_DOUBLE:
        case IMG_COMPLEX: case IMG_SPECTRUM: return PALETTE_GREY;
        default: return PALETTE_DISTINCT;
    }
}

int DefaultLookUpMethodOf(int typeCode) {
    return typeCode == IMG_COMPLEX || typeCode == IMG_SPECTRUM ? LOOKUP_UNIFORM : LOOKUP_LINEAR;
}

// Construction

OZO_ImgOpd::OZO_ImgOpd(const OZO_Rect& frame, const OZO_Image& like) : OZO_Operand(frame, OPERAND_IMAGE) {
    SetCalibratable(1);
    OZO_Image* made = OZOengine::CreateImageOfType(like.width, like.height, like.TypeCode());
    // The lines below use the image without a check, so a type that no image can be made for must
    // end the construction here.
    if (!made) OZOengine::RaiseStatus(ST_BPP_NOT_SUPPORTED);
    image_ = HoldImage(made);
    image_->originalWidth = like.originalWidth;
    image_->originalHeight = like.originalHeight;
    display_ = std::make_shared<Display>();
    // This has to come before MakeDisplayBitmap: it fits imageRect to the frame, and the bitmap
    // takes its size from imageRect.
    RebuildDisplayImage();
    MakeDisplayBitmap();
}

OZO_ImgOpd::OZO_ImgOpd(const OZO_Rect& frame, int width, int height, int typeCode, bool makeDisplay)
    : OZO_Operand(frame, OPERAND_IMAGE) {
    SetCalibratable(1);
    OZO_Image* made = OZOengine::CreateImageOfType(width, height, typeCode);
    if (!made) OZOengine::RaiseStatus(ST_BPP_NOT_SUPPORTED);
    image_ = HoldImage(made);
    display_ = std::make_shared<Display>();
    // Without a display the Display object still exists but holds neither image nor bitmap;
    // ResampleDisplay and UpdateDisplay then answer ST_DISPLAY_BMP_NOT_CREATED.
    if (makeDisplay) {
        RebuildDisplayImage();
        MakeDisplayBitmap();
    }
}

OZO_ImgOpd::OZO_ImgOpd(const OZO_Rect& frame) : OZO_Operand(frame, OPERAND_IMAGE) {}

OZO_ImgOpd::OZO_ImgOpd(const OZO_Rect& frame, const std::string& path) : OZO_Operand(frame, OPERAND_IMAGE) {
    SetCalibratable(1);
    SetInputFlag(1);
    // LoadFromFile rebuilds the display image inside display_, so the object must exist before the
    // call.
    display_ = std::make_shared<Display>();
    const int status = LoadFromFile(path);
    if (status != 0) {
        image_.reset();
        display_.reset();
        palettizer_.reset();
    }
    OZOengine::RaiseIfFailed(status);
    // Without views no thumbnail is drawn, and none is made.
    if (!thumbnailsDrawn.load()) return;
    const int entries = palettizer_ ? int(palettizer_->Entries()) : 0;
    display_->bitmap.reset(CreateDisplayBitmap(imageRect.Width(), imageRect.Height(), image_->format.bpp, entries));
    if (palettizer_ && palettizer_->TableKind() == TABLE_FOUR_BYTE)
        display_->bitmap->SetPalette(palettizer_->Palette(), int64_t(palettizer_->Entries()));
    ozo::CountWork(ozo::Work().displayUpdates);
    // Rendered straight into the bitmap, without the mutex and the copy that RefreshThumbnail
    // uses: display_ was made in this constructor and nobody else holds it yet.
    RenderToBitmap(*display_->bitmap, *display_->image);
    display_->bitmap->SetReady(true);
}

OZO_ImgOpd::~OZO_ImgOpd() = default;

void OZO_ImgOpd::MakeDisplayBitmap() {
    // Without views no thumbnail is drawn: the bitmap, which only painting reads, is not made.
    if (!thumbnailsDrawn.load()) {
        display_->bitmap.reset();
        return;
    }
    const int bits = image_->format.bpp;
    // Asking for 256 entries leaves the colour table unfilled; UpdateDisplay copies the
    // palettizer's colours into it before rendering.
    display_->bitmap.reset(CreateDisplayBitmap(imageRect.Width(), imageRect.Height(), bits, bits <= 8 ? 256 : 0));
}

// Display

void OZO_ImgOpd::FitThumbnailRect() {
    // Fits the image into the frame with its proportions kept, never enlarging it, and centres it.
    // An image of 2000 x 1000 in a frame of 100 x 100 has x = 2, above the frame's 1, so c = 100
    // and d = 50, with 25 free above and below. An image of 20 x 10 keeps its size.
    if (!image_) return;
    const int w = image_->width, h = image_->height;
    const float x = float(w) / float(h);
    const int fw = Frame().Width(), fh = Frame().Height();
    int c, d;
    if (h < w) {
        if (x > float(fw) / float(fh)) {
            c = std::min(w, fw);
            d = std::max(1, int(float(c) / x));
        } else {
            d = std::min(h, fh);
            c = std::max(1, int(float(d) * x));
        }
    } else {
        // Here x is at most 1, so the height decides and the width never exceeds it; a frame at
        // least as wide as it is high therefore holds the result. The lower bound of 1 matters for
        // thin images: 1 x 5000 at a height of 100 would give a width of 0.02, cut to 0.
        d = std::max(1, std::min(h, fh));
        c = std::max(1, int(float(std::min(h, fh)) * x));
    }
    imageRect.left = Frame().left + (Frame().right - c - Frame().left) / 2;
    imageRect.top = Frame().top + (Frame().bottom - Frame().top - d) / 2;
    imageRect.right = imageRect.left + c;
    imageRect.bottom = imageRect.top + d;
}

void OZO_ImgOpd::RebuildDisplayImage() {
    // The old display image goes even when there is no data image, so a stale one is never left
    // behind.
    display_->image.reset();
    if (!image_) return;
    FitThumbnailRect();
    if (DisplayValuesNeeded(*image_)) {
        ozo::CountWork(ozo::Work().displayUpdates);
        display_->image.reset(OZOengine::CreateImageLike(imageRect.Width(), imageRect.Height(), image_.get()));
    } else {
        // Nothing is going to read the values, so an image of the right type and size is enough
        // and the data is not read.
        display_->image.reset(OZOengine::CreateImageOfType(imageRect.Width(), imageRect.Height(), image_->TypeCode()));
    }
}

int OZO_ImgOpd::ResampleDisplay() {
    if (!display_ || !display_->image) return ST_DISPLAY_BMP_NOT_CREATED;
    // The display image has the data's type, so it answers the same as the data would. Skipping
    // counts as success, because the values are not wanted.
    if (!DisplayValuesNeeded(*display_->image)) return 0;
    ozo::CountWork(ozo::Work().displayUpdates);
    return display_->image->ResampleFrom(image_.get());
}

// Maps the source's pixels through the palettizer into the bitmap. The source's store is pinned
// for as long as the raw pointer is in use, and the switch gives that pointer the element type of
// the image.
int RenderImageToBitmap(OZO_Palettizer* palettizer, OZO_BMP& bitmap, const OZO_Image& source) {
    if (!palettizer) return ST_DISPLAY_LUT_NOT_SET;
    uint8_t* pixels = nullptr;
    if (const int status = OZOengine::GuardedStatus([&] {
            pixels = source.store ? source.store->Pin() : nullptr;
            return 0;
        }))
        return status;
    if (!pixels) {
        // Pin was called even though it gave no pixels, so it is still matched by an Unpin.
        if (source.store) source.store->Unpin();
        return ST_BITMAP_SET_PIXEL_FAILED;
    }
    const int w = source.width, h = source.height;
    int status;
    switch (source.TypeCode()) {
        case IMG_GREY16: status = MapPixelsToBitmap(*palettizer, w, h, reinterpret_cast<const uint16_t*>(pixels), bitmap); break;
        case IMG_UINT32: status = MapPixelsToBitmap(*palettizer, w, h, reinterpret_cast<const uint32_t*>(pixels), bitmap); break;
        case IMG_FLOAT: status = MapPixelsToBitmap(*palettizer, w, h, reinterpret_cast<const float*>(pixels), bitmap); break;
        // These three types all hold doubles, so the bits per pixel go along to tell them apart,
        // which the pointer type alone cannot do.
        case IMG_DOUBLE: case IMG_COMPLEX: case IMG_SPECTRUM:
            status = MapPixelsToBitmap(*palettizer, w, h, source.format.bpp,
                                       reinterpret_cast<const double*>(pixels), bitmap);
            break;
        default: status = MapPixelsToBitmap(*palettizer, w, h, source.format.bpp, pixels, bitmap); break;
    }
    // Every case of the switch ends here with a status instead of returning, so that the pin is
    // released on failure too.
    source.store->Unpin();
    return status;
}

int OZO_ImgOpd::RenderToBitmap(OZO_BMP& bitmap, const OZO_Image& source) {
    // The source need not be the thumbnail's image: RefreshThumbnail passes the display image,
    // RefreshEditorBitmap the full data.
    return RenderImageToBitmap(palettizer_.get(), bitmap, source);
}

// Renders the display image again with the present palettizer. A missing palettizer is reported
// even when thumbnails are off, while a missing bitmap is reported only when they are on.
int OZO_ImgOpd::RefreshThumbnail() {
    if (!palettizer_) return ST_DISPLAY_LUT_NOT_SET;
    // Without views there is no thumbnail to refresh.
    if (!thumbnailsDrawn.load()) return 0;
    if (!display_ || !display_->bitmap) return ST_DISPLAY_BMP_NOT_CREATED;
    if (!display_->image) return ST_DISPLAY_BMP_NOT_CREATED;
    ozo::CountWork(ozo::Work().displayUpdates);
    // Held over the whole block: Draw takes it too, so it never sees a half-rendered bitmap.
    std::lock_guard lock(display_->mutex);
    OZO_BMP& bitmap = *display_->bitmap;
    // Rendering goes to a copy, and the bitmap is overwritten only when that succeeds. After a
    // failure the old picture is still whole, which is why the bitmap is marked ready again either
    // way.
    OZO_BMP copy(bitmap);
    bitmap.SetReady(false);
    int status = RenderToBitmap(copy, *display_->image);
    if (status == 0) status = bitmap.CopyBits(copy);
    bitmap.SetReady(true);
    return status;
}

void OZO_ImgOpd::RebuildPalettizer(const OZO_Image& source) {
    // The new palettizer starts afresh: palette, gamma and range of the old one are not carried
    // over. A caller that wants to keep them uses RebuildPalettizerRange, which works on a copy.
    palettizer_.reset();
    const int bits = source.format.bpp;
    OZO_Image& s = const_cast<OZO_Image&>(source);
    if (bits == 1 || bits == 8 || bits == 24) {
        palettizer_ = std::make_unique<OZO_Palettizer>(bits, 256);
    } else {
        // The table gets as many entries as the source has display levels, and the range is then
        // taken from the source's finite values.
        palettizer_ = std::make_unique<OZO_Palettizer>(bits, int(s.CountDisplayLevels()));
        (void)SetRangeFromImage(*palettizer_, s);
    }
    // The method follows the operand's own image where there is one; the source's type serves only
    // while image_ is empty.
    const int type = image_ ? image_->TypeCode() : source.TypeCode();
    palettizer_->SetLookUpMethod(type == IMG_COMPLEX || type == IMG_SPECTRUM ? LOOKUP_UNIFORM : LOOKUP_LINEAR);
}

void OZO_ImgOpd::RebuildPalettizerRange(const OZO_Image& source) {
    if (!palettizer_) return;
    OZO_Image& s = const_cast<OZO_Image&>(source);
    // The range is set on a copy that then replaces the old palettizer, so palette code, gamma and
    // look-up method carry over.
    auto copy = std::make_unique<OZO_Palettizer>(*palettizer_);
    (void)SetRangeFromImage(*copy, s);
    palettizer_ = std::move(copy);
    if (palettizer_->TableKind() != TABLE_NONE) {
        // SetPalette takes its level count and saturation level from image_, so the source is put
        // in its place for the call. The pointer made for it has no owner and will not delete the
        // source, and the local pointer keeps the real data alive until it is put back.
        std::shared_ptr<OZO_Image> data = image_;
        image_ = std::shared_ptr<OZO_Image>(std::shared_ptr<OZO_Image>{}, &s);  // stands in, not owned
        SetPalette(palettizer_->PaletteCode());
        image_ = std::move(data);
    }
}

void CopyPalettizer(OZO_ImgOpd& to, const OZO_ImgOpd& from) {
    // The receiver gets a palettizer of its own, so later changes to one operand's colours leave
    // the other's alone. When the source has none, the receiver keeps what it had; CopyFrom clears
    // it beforehand for that reason.
    if (from.Palettizer()) to.SetPalettizer(std::make_unique<OZO_Palettizer>(*from.Palettizer()));
}

int OZO_ImgOpd::DefaultPaletteCode() const { return image_ ? DefaultPaletteCodeOf(image_->TypeCode()) : PALETTE_DISTINCT; }

int OZO_ImgOpd::SetPalette(int code) {
    if (code < PALETTE_NONE || code > PALETTE_CIRCULAR) return ST_PRECALCULATED_PALETTE_UNKNOWN;
    // These two codes are in range but cannot be set here, although DefaultPaletteCodeOf gives
    // them for RGB and binary images.
    if (code == PALETTE_NONE || code == PALETTE_BINARY) return ST_SET_PALETTE_FAILED;
    if (!palettizer_) return ST_DISPLAY_LUT_NOT_SET;
    OZO_Palettizer& p = *palettizer_;
    int status = 0;
    switch (code) {
        case PALETTE_GREY:
            // Here and in the other cases that resize, the table gets its size before the palette
            // fills it, and a failed resize returns with the palette code not yet applied.
            if ((status = p.ResizeTable(256)) != 0) return status;
            return p.ApplyPaletteCode(PALETTE_GREY);
        case PALETTE_GREY_SATURATED:
            if ((status = p.ResizeTable(256)) != 0) return status;
            if ((status = p.ApplyPaletteCode(PALETTE_GREY_SATURATED)) != 0) return status;
            if (image_) {
                // An image mostly of NaN or infinities saturates at its largest finite value.
                OZOengine::PixelValue level = image_->GetDisplayMax();
                if (!std::isfinite(level.ToDouble())) level = FiniteValueRange(*image_).maximum;
                p.SetSaturationLevel(level);
            }
            return 0;
        case PALETTE_DISTINCT:
        case PALETTE_RANDOM:
            // One entry for each display level, so that the levels need not share a colour; 256
            // stand in when there is no image to count.
            if ((status = p.ResizeTable(image_ ? image_->CountDisplayLevels() : 256)) != 0) return status;
            return code == PALETTE_DISTINCT ? p.SetDistinctPalette() : p.SetRandomPalette();
        case PALETTE_LABELS: return p.SetLabelPalette();
        case PALETTE_CLUSTERS: return p.ApplyClusterPalette();
        case PALETTE_CUSTOM: return p.ApplyCustomPalette();
        case PALETTE_ELEVATION:
            if ((status = p.ResizeTable(513)) != 0) return status;
            return p.SetElevationPalette();
        // Any code inside the checked range without a case of its own ends up here, so a new
        // palette code needs its own case or it gets the circular palette.
        default:
            if ((status = p.ResizeTable(768)) != 0) return status;
            return p.SetCircularPalette();
    }
}

int OZO_ImgOpd::SetGamma(double gamma) {
    if (palettizer_) palettizer_->SetGamma(gamma);
    const int status = RefreshThumbnail();
    // The result has two meanings. Without an owner view it is the status of the refresh; with one
    // it is 1 when the record changed and 0 when it did not, and the refresh status is not passed
    // on.
    if (!OwnerView()) return status;
    ozo::PostMessage(OwnerView().data(), ozo::UM_VIEWER_GAMMA, 0, 0);
    return UpdateRecord() ? 1 : 0;
}

void OZO_ImgOpd::ResetPaletteRange() {
    // The range comes from the full data, not from the reduced display image that
    // RebuildPalettizer is given, whose resampling can miss extremes.
    if (palettizer_ && image_) (void)SetRangeFromImage(*palettizer_, *image_);
}

// Runs the whole chain after the data changed: resample, rebuild the palettizer, apply the
// palette, copy its colours to the bitmap, render. Each step reads what the one before it left, so
// the order must stay.
int OZO_ImgOpd::UpdateDisplay(int code) {
    if (!display_->image) return ST_DISPLAY_BMP_NOT_CREATED;
    int status = ResampleDisplay();
    if (status != 0) return status;
    // For these two codes the existing palettizer is kept, because a rebuilt one would start
    // without the palette it holds.
    if (code != PALETTE_CLUSTERS && code != PALETTE_CUSTOM) RebuildPalettizer(*display_->image);
    if (!palettizer_) return ST_DISPLAY_LUT_NOT_SET;
    palettizer_->ApplyPaletteCode(code);
    // The colours go in before the refresh, which renders into a copy of the bitmap and so takes
    // the new table along. A palettizer with another kind of table leaves the bitmap's table
    // alone.
    if (display_->bitmap && palettizer_->TableKind() == TABLE_FOUR_BYTE)
        display_->bitmap->SetPalette(palettizer_->Palette(), int64_t(palettizer_->Entries()));
    return RefreshThumbnail();
}

// Records

bool OZO_ImgOpd::UpdateRecord() {
    // Compares the present settings with those in the record and rewrites the lines only when
    // something differs. The result says whether they were rewritten. A setting missing from the
    // record counts as its default.
    const int type = image_ ? image_->TypeCode() : 0;
    const int paletteCode = palettizer_ ? palettizer_->PaletteCode() : DefaultPaletteCode();
    const double gamma = palettizer_ ? palettizer_->Gamma() : 1.0;
    const int method = palettizer_ ? palettizer_->LookUpMethod() : DefaultLookUpMethodOf(type);
    const int defaultPalette = DefaultPaletteCode();
    const int defaultMethod = DefaultLookUpMethodOf(type);

    const std::string recordedId = GetElementText(RecordLines(), KeyOpdId);
    const std::string recordedPalette = GetElementText(RecordLines(), KeyOpdPalette);
    const std::string recordedGamma = GetElementText(RecordLines(), KeyOpdGamma);
    const std::string recordedMethod = GetElementText(RecordLines(), KeyOpdLookUpMethod);
    // A palette or method the record does not give: a value no palette or method takes.
    constexpr long kNotRecorded = 1000;
    const long palette = recordedPalette.empty() ? kNotRecorded : ParseLongText(recordedPalette);
    const double recordGamma = recordedGamma.empty() ? 1.0 : ParseDoubleText(recordedGamma);
    long recordMethod = recordedMethod.empty() ? kNotRecorded : ParseLongText(recordedMethod);
    if (recordMethod == kNotRecorded) recordMethod = defaultMethod;

    // An operand without a recorded id always counts as changed, so a call on an empty record
    // returns true even when its settings are all defaults.
    bool changed = recordedId.empty() || ParseLongText(recordedId) != Id();
    changed = changed || UnescapeElementText(GetElementText(RecordLines(), KeyOpdCommt)) != Comment();
    changed = changed || (palette == kNotRecorded ? paletteCode != defaultPalette : palette != paletteCode);
    changed = changed || recordGamma != gamma;
    changed = changed || method != recordMethod;
    if (!changed) return false;

    TextLines lines;
    lines.push_back(MakeIntElement(KeyOpdId, Id()));
    if (!Comment().empty()) lines.push_back(MakeTextElement(KeyOpdCommt, EscapeElementText(Comment())));
    if (paletteCode != defaultPalette) lines.push_back(MakeIntElement(KeyOpdPalette, paletteCode));
    // The method is written only with a gamma of 1.0, which matches ReadRecord: it looks at the
    // recorded method only in that case. A gamma of 0.5 thus gives a gamma line and no method
    // line.
    if (gamma != 1.0)
        lines.push_back(MakeDoubleElement(KeyOpdGamma, gamma));
    else if (method != defaultMethod)
        lines.push_back(MakeIntElement(KeyOpdLookUpMethod, method));
    // Only the id is left, so everything else is at its default and no record is needed.
    if (lines.size() == 1) lines.clear();
    SetRecordLines(std::move(lines));
    return true;
}

void OZO_ImgOpd::ReadRecord() {
    if (RecordLines().empty()) return;
    OZO_Operand::ReadRecord();
    const std::string palette = GetElementText(RecordLines(), KeyOpdPalette);
    if (!palette.empty()) {
        const long code = ParseLongText(palette);
        // A refusal by SetPalette is passed over; the next line reads back which palette is really
        // in force and goes by that.
        if (code >= PALETTE_NONE && code <= PALETTE_CIRCULAR) SetPalette(int(code));
        const int now = palettizer_ ? palettizer_->PaletteCode() : -1;
        // When a palette is recorded, gamma and method are applied only for the grey and elevation
        // palettes. For others, and for -1 when there is no palettizer, reading ends here without
        // refreshing the thumbnail.
        if (now != PALETTE_GREY && now != PALETTE_ELEVATION) return;
    }
    if (!palettizer_) return;
    const std::string gammaText = GetElementText(RecordLines(), KeyOpdGamma);
    const double gamma = gammaText.empty() ? 1.0 : ParseDoubleText(gammaText);
    palettizer_->SetGamma(gamma);
    const std::string method = GetElementText(RecordLines(), KeyOpdLookUpMethod);
    // With a gamma other than 1.0 the method is left alone. The number is taken modulo 4, so a
    // recorded 6 sets method 2.
    if (gamma == 1.0 && !method.empty()) {
        // A negative remainder names no method; it is ignored.
        const long m = ParseLongText(method) % 4;
        if (m >= 0) palettizer_->SetLookUpMethod(int(m));
    }
    RefreshThumbnail();
}

// Data

int OZO_ImgOpd::CopyFrom(const OZO_Operand& other) {
    const auto* source = dynamic_cast<const OZO_ImgOpd*>(&other);
    if (!source) return ST_WRONG_OPERAND_TYPE;
    OZO_Operand::CopyFrom(other);
    SetCalibratable(source->Calibratable());
    SetProjectCalibrated(source->ProjectCalibrated());
    // Image and display are shared, not copied: a change to the pixels or the thumbnail through
    // one operand shows in the other. The palettizer is copied, and imageRect is fitted to this
    // operand's own frame.
    image_ = source->image_;
    display_ = source->display_;
    palettizer_.reset();
    CopyPalettizer(*this, *source);
    FitThumbnailRect();
    return 0;
}

int OZO_ImgOpd::Invert(const OZO_Operand& other) {
    const auto* source = dynamic_cast<const OZO_ImgOpd*>(&other);
    if (!source || !source->image_ || !image_) return ST_WRONG_OPERAND_TYPE;
    // The result is written into this operand's existing image, so both operands need one. A
    // missing image gives the same status as an operand of another kind.
    return image_->Invert(source->image_.get());
}

int OZO_ImgOpd::Abs(const OZO_Operand& other) {
    const auto* source = dynamic_cast<const OZO_ImgOpd*>(&other);
    if (!source || !source->image_ || !image_) return ST_WRONG_OPERAND_TYPE;
    return image_->AbsoluteValue(source->image_.get());
}

// These queries pass straight to the image; without one they answer 0 or an empty text, so callers
// need not check first.
PixelValue OZO_ImgOpd::Mean() { return image_ ? image_->GetMean() : PixelValue::Real(0); }
PixelValue OZO_ImgOpd::StdDev() { return image_ ? image_->GetStdDev() : PixelValue::Real(0); }
uint32_t OZO_ImgOpd::HistogramPeakCount() { return image_ ? image_->GetModeCount() : 0; }
PixelValue OZO_ImgOpd::HistogramMode() { return image_ ? image_->GetModeValue() : PixelValue::Real(0); }
PixelValue OZO_ImgOpd::Median() { return image_ ? image_->GetValueAtFraction(0.5) : PixelValue::Real(0); }
int OZO_ImgOpd::GetWidth() { return image_ ? image_->width : 0; }
int OZO_ImgOpd::GetHeight() { return image_ ? image_->height : 0; }
double OZO_ImgOpd::Sum() { return image_ ? image_->GetSum() : 0.0; }
std::string OZO_ImgOpd::GetValueText(QPoint p) { return image_ ? image_->GetPixelText(p.x(), p.y()) : std::string(); }
std::string OZO_ImgOpd::GetInfoText() { return image_ ? image_->GetInfoText() : std::string(); }

void OZO_ImgOpd::Finalize() {
    // Only the operand that owns the data may release it from memory; one that shares the image
    // leaves the flag as it is. The flag is changed under the store's own mutex.
    if (!OwnsData() || !image_ || !image_->store) return;
    std::lock_guard lock(image_->store->mutex);
    image_->store->keepInMemory = false;
}

// Files

int OZO_ImgOpd::LoadFromFile(const std::string& path) {
    std::string file;
    // The page suffix is split off first, because the file on disk is looked up and opened without
    // it.
    const int page = SplitPageSuffix(path, file);
    // A page keeps its suffix in the name: the saves of a batch over a file's pages are named after
    // the page, one file each, not all after the file.
    std::string named = path;
    if (!std::filesystem::exists(file)) {
        const auto chosen = AskForFile(
            file, QStringLiteral("Bitmap(*.bmp) |*.bmp | Tif Files(*.tif) | *.tif | Jpeg Files(*.jpg) | *.jpg||"));
        if (!chosen) return ST_IMAGE_FILE_CANNOT_OPEN;
        // The chosen file takes over the name as well, but the page number from the original path
        // still applies to it.
        file = *chosen;
        named = file;
    }
    // The old image is let go before the new one is read, so the two need not be in memory
    // together. From here on a failed load leaves the operand without an image.
    image_.reset();
    // The read is a step's work, though it runs where the operand is made: counted for the run's share.
    struct CountRead {
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        bool ended = false;
        void End() {
            // End runs once whichever way the function is left: the destructor covers the early
            // returns, and the exchange makes its call do nothing after the explicit one below.
            if (std::exchange(ended, true)) return;
            const auto spent = std::chrono::steady_clock::now() - start;
            ozo::CountWork(ozo::Work().filesRead);
            ozo::CountSpan(ozo::Work().fileReadNanoseconds, spent);
        }
        ~CountRead() { End(); }
    } counted;
    int error = 0;
    std::unique_ptr<OZOio::OZO_ImgFile> reader = OZOio::OpenImageFile(file, &error, page);
    if (!reader) return error != 0 ? error : ST_IMAGE_FILE_CANNOT_OPEN;
    OZO_Image* made = OZOengine::CreateImageOfType(reader->width, reader->height, reader->format.typeCode);
    if (!made) return ST_BPP_NOT_SUPPORTED;
    std::shared_ptr<OZO_Image> loaded = HoldImage(made);
    // A reader that reports no original size leaves it at 0 or less; the size as read is taken
    // then.
    loaded->originalWidth = reader->originalWidth > 0 ? reader->originalWidth : reader->width;
    loaded->originalHeight = reader->originalHeight > 0 ? reader->originalHeight : reader->height;
    std::vector<OZOio::RgbQuad> table(256);
    if (const int status = OZOengine::GuardedStatus([&] {
            reader->SetPixelBuffer(loaded->store->Pin());
            // The reader fills this table through a bare pointer, so the table has to outlive the
            // read; its colours are used again further down.
            if (reader->format.bpp <= 8) reader->palette = table.data();
            const int read = reader->ReadPixels(file, page);
            loaded->store->Unpin();
            return read;
        }))
        return status;
    // Stops the clock here, so that making the display image and palettizer is not counted as
    // reading.
    counted.End();
    // The pixels were written through the raw pointer, which the image cannot notice, so values it
    // keeps about them, such as its extremes, must be told to go.
    loaded->PixelsChanged();
    image_ = std::move(loaded);
    // Made from the data, which it holds once made, where anything reads its values.
    RebuildDisplayImage();
    if (!display_->image) return ST_BPP_NOT_SUPPORTED;
    // The palettizer is made from the display image, so that one has to be rebuilt first. The
    // file's own colours, if it has any, then replace the default palette below.
    RebuildPalettizer(*display_->image);
    if (palettizer_->TableKind() == TABLE_FOUR_BYTE && reader->paletteEntries > 0)
        palettizer_->SetCustomPalette(reinterpret_cast<const uint8_t*>(table.data()), reader->paletteEntries);
    SetFilePath(path.empty() ? Name().Text() : path);
    SetName(WithoutExtension(named));
    return 0;
}

int OZO_ImgOpd::SaveToFile(int fileType, const std::string& path, std::string* reason) {
    if (!image_) return ST_FILE_FORMAT_NOT_SUPPORTED;
    std::string base = path.empty() ? OutputBaseName() : path;
    std::unique_ptr<OZOio::OZO_ImgFile> writer;
    if (const int status = OZOengine::GuardedStatus([&] {
            writer = OZOio::CreateImageFileForWrite(fileType, image_->width, image_->height, image_->TypeCode(), base);
            return 0;
        }))
        return status;
    if (!writer) return ST_FILE_FORMAT_NOT_SUPPORTED;
    writer->originalWidth = image_->originalWidth;
    writer->originalHeight = image_->originalHeight;
    std::vector<OZOio::RgbQuad> table(256);
    if (image_->format.bpp <= 8 && palettizer_ && palettizer_->TableKind() == TABLE_FOUR_BYTE) {
        // The limit matches the 256 entries of the local table, which the copy below would
        // otherwise overrun: a palettizer with 513 entries passes on its first 256. The writer
        // keeps only a pointer to the table, so the table must last until Write returns.
        writer->paletteEntries = int(std::min<uint64_t>(palettizer_->Entries(), 256));
        std::memcpy(table.data(), palettizer_->Palette(), size_t(writer->paletteEntries) * 4);
        writer->palette = table.data();
    } else {
        writer->paletteEntries = 0;
    }
    const int status = OZOengine::GuardedStatus([&] {
        writer->SetPixelBuffer(image_->store->Pin());
        const int written = writer->Write(base);
        image_->store->Unpin();
        return written;
    });
    // The reason is filled only on failure, and only when the writer left an explanation;
    // otherwise the caller's text stays untouched.
    if (status != 0 && reason && !writer->writeFailure.empty()) *reason = base + ": " + writer->writeFailure;
    return status;
}

int OZO_ImgOpd::ExportHistogramCsv(const std::string& path, std::string* reason) {
    if (!image_) return ST_HISTOGRAM_SAVE_FAILED;
    const std::string name = (path.empty() ? OutputBaseName() : path) + ".histo.csv";
    std::vector<OZOengine::HistogramEntry> entries;
    if (const int status = OZOengine::GuardedStatus([&] {
            // Without a built histogram the list stays empty, and a file with no lines is written.
            if (const auto histogram = OZOengine::BuiltHistogram(*image_)) histogram->AppendValueCounts(entries);
            return 0;
        }))
        return status;
    std::ostringstream out;
    // The comma separates the columns, so numbers must not use it as a decimal mark, as some
    // locales do. A line reads value, second value, count.
    out.imbue(std::locale::classic());
    for (const auto& e : entries) out << e.value << ',' << e.secondValue << ',' << e.count << '\n';
    if (!out) return ST_HISTOGRAM_SAVE_FAILED;
    std::string why;
    // The text is complete before the file is touched, so a failure while formatting leaves an
    // existing file as it was.
    if (OZOio::ReplaceFile(name, out.view(), &why)) return 0;
    if (reason) *reason = name + ": " + why;
    return ST_HISTOGRAM_SAVE_FAILED;
}

// Menus

MenuNode ImageContextPopup(const OZO_ImgOpd& operand, OZO_EditKind variant) {
    int resource;
    // This menu is the same for every image, so the type is looked up only for the other two
    // variants.
    if (variant == OZO_EditKind::InsertInputBefore) {
        resource = menu_ids::kInsertInputBefore;
    } else {
        const int type = operand.Image() ? operand.Image()->TypeCode() : 0;
        resource = variant == OZO_EditKind::InsertAfter ? ImageInsertAfterMenuId(type) : ImageOperationsMenuId(type);
    }
    MenuNode menu = LoadMenuResource(resource);
    // A type without a menu gives resource id 0, which loads as an empty menu; the caller then
    // gets an empty node, for which IsPopup() is false.
    if (menu.items.empty()) return {};
    MenuNode popup = std::move(menu.items.front());
    if (variant == OZO_EditKind::None) {
        // Replacing is offered for an image read as input and for a sub-image, provided the
        // operand owns its data. The other variants are returned just as their resource has them.
        const bool replaceable = operand.OwnsData() && (operand.InputFlag() || operand.SubImageFlag());
        EnableMenuItemByText(popup, "Replace", replaceable ? MENU_ENABLED : MENU_GREYED);
        // No pass feeds a sub-image: only an image read from a file iterates over a list.
        const bool batchable = operand.OwnsData() && operand.InputFlag();
        EnableMenuItemByText(popup, "File batch", batchable ? MENU_ENABLED : MENU_GREYED);
    }
    return popup;
}

OZO_ImgDoc::~OZO_ImgDoc() {
    // An editor still open goes with the image it edits; it owns the editor bitmap.
    CloseEditorWindow();
    DetachEditor();
    CloseViewer();
}

// The viewer program (operands/viewer_launch.h).
bool OZO_ImgDoc::IsViewerRunning() {
    // More than a query: when the program has ended, it also drops the launch object and calls
    // ViewerClosed, so that ShowFullSize can start a new one.
    if (!viewer) return false;
    if (ViewerProcessId() != 0 && viewer->Running()) return true;
    viewer.reset();
    ViewerClosed();
    return false;
}

bool OZO_ImgDoc::FindViewerWindow() { return viewer && viewer->Raise(); }

void OZO_ImgDoc::ShowFullSize() {
    // One viewer per image: a running one is raised, not started again.
    if (IsViewerRunning()) {
        FindViewerWindow();
        return;
    }
    ViewerSubject subject;
    subject.image = Image();
    subject.palettizer = Palettizer();
    subject.name = Name();
    subject.ownerId = OwnerId();
    subject.metresPerPixel = MetresPerPixel();
    subject.ownerView = OwnerView().data();
    viewer = ViewerLaunch::Start(subject);
    // A failed start leaves viewer null and records process id 0, so the next call to ShowFullSize
    // tries again.
    ViewerStarted(viewer ? int(viewer->ProcessId()) : 0);
}

void OZO_ImgDoc::CloseViewer() {
    viewer.reset();
    ViewerClosed();
}

// Windows

namespace {
std::mutex regionOpenerMutex;
RegionSelectionOpener regionOpener;
}  // namespace

void SetRegionSelectionOpener(RegionSelectionOpener opener) {
    std::lock_guard lock(regionOpenerMutex);
    regionOpener = std::move(opener);
}

int OZO_ImgDoc::OpenRegionSelection(OZO_Rect* rectangle, QObject* owner) {
    // An installed opener takes precedence over the image windows. It is copied under the lock and
    // called outside it, so the mutex is free while the selection is open. With neither opener nor
    // windows the answer is ST_NOT_FOR_TYPE.
    RegionSelectionOpener opener;
    {
        std::lock_guard lock(regionOpenerMutex);
        opener = regionOpener;
    }
    if (opener) return opener(*this, rectangle, owner);
    OZO_ImageWindows* windows = ImageWindows();
    return windows ? windows->OpenRegionSelection(*this, rectangle, owner) : ST_NOT_FOR_TYPE;
}

int OZO_ImgDoc::OpenPixelEditor(QObject* ownerDialog, const QString& title) {
    OZO_ImageWindows* windows = ImageWindows();
    return windows ? windows->OpenPixelEditor(*this, ownerDialog, title) : ST_NOT_FOR_TYPE;
}

int OZO_ImgDoc::RefreshEditorBitmap() {
    if (!palettizer_) return ST_DISPLAY_LUT_NOT_SET;
    if (!editorBitmap || !image_) return ST_DISPLAY_BMP_NOT_CREATED;
    // As with the thumbnail, a copy is rendered and taken over only on success, but here from the
    // full data, so the editor shows the real pixels.
    OZO_BMP copy(*editorBitmap);
    editorBitmap->SetReady(false);
    int status = RenderToBitmap(copy, *image_);
    if (status == 0) status = editorBitmap->CopyBits(copy);
    editorBitmap->SetReady(true);
    // Repaints after a failure too, but only while an editor window is open.
    if (OZO_ImageWindows* windows = editorWindow ? ImageWindows() : nullptr) windows->RepaintEditor(*this);
    return status;
}

void OZO_ImgDoc::CloseEditorWindow() {
    // Does nothing when no editor is open, so the destructor can call it without asking.
    if (OZO_ImageWindows* windows = editorWindow ? ImageWindows() : nullptr) windows->CloseEditor(*this);
}
