// The viewer window's palette, look-up and component commands.
#include <QGuiApplication>
#include <QStatusBar>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "engine/image_factory.h"
#include "operand_views/gamma_dialog.h"
#include "operands/display_range.h"
#include "platform/events/window_messages.h"
#include "platform/numbers.h"
#include "platform/qt/question_dialogs.h"
#include "viewer/histogram_2d_window.h"
#include "viewer/histogram_window.h"
#include "viewer/image_view.h"
#include "viewer/sel_range_dialog.h"

using namespace OZOengine;
using namespace OZOengine::status_codes;
using namespace viewer_ids;

namespace {

// The largest value of the plane that is not the largest double.
double MaxFiniteValue(const double* plane, int64_t count) {
    double best = -std::numeric_limits<double>::max();
    // Tells a plane with no usable sample from one that has a maximum; the first usable sample is
    // taken whatever its value.
    bool any = false;
    for (int64_t i = 0; i < count; ++i) {
        const double v = plane[i];
        // The largest double is passed over as a marker rather than a value, and v != v is true
        // for NaN alone.
        if (v == std::numeric_limits<double>::max() || v != v) continue;
        if (!any || v > best) best = v;
        any = true;
    }
    // An empty plane, or one whose samples were all passed over, gives 0.
    return any ? best : 0.0;
}

// A map of `levels` levels over minimum .. maximum with the gamma; 12108 for a range below zero.
int BuildLevelMap(LevelMap& map, double minimum, double maximum, uint32_t levels, double gamma) {
    // A range down to -1e-5 counts as zero: minimum 5 and maximum 4.999995 are accepted with range
    // 0.
    double range = maximum - minimum;
    if (range < -1e-5) return ST_DISPLAY_MIN_ABOVE_MAX;
    range = std::max(range, 0.0);
    map = LevelMap();
    map.minimum = minimum;
    map.range = range;
    map.levels = levels;
    // Levels per unit of value: 256 levels over a range of 510 give 255 / 510 = 0.5. A flat
    // picture gets scale 0, which avoids the division by zero.
    map.scale = range != 0 ? double(levels - 1) / range : 0.0;
    map.gamma = gamma;
    if (gamma != 1.0) {
        // Entry k: the lowest value shown at level k under the gamma curve.
        map.table.resize(levels);
        // The division is by levels, not levels - 1. With minimum 0, range 256, 256 levels and
        // gamma 2, entry 128 is 256 * 0.5^2 = 64, and entry 0 is the minimum.
        for (uint32_t k = 0; k < levels; ++k)
            map.table[k] = minimum + range * std::pow(double(k) / double(levels), gamma);
    }
    return 0;
}

// Holds an image's store pinned for as long as the object lives, so each return path releases it.
// The image is kept by reference and must outlive the object. An image with no store gives null
// data. Copying is deleted because a second destructor would unpin once too often.
struct PinnedPlane {
    explicit PinnedPlane(const OZO_Image& image) : image_(image) { data = image.store ? image.store->Pin() : nullptr; }
    ~PinnedPlane() {
        if (image_.store) image_.store->Unpin();
    }
    PinnedPlane(const PinnedPlane&) = delete;
    PinnedPlane& operator=(const PinnedPlane&) = delete;
    const OZO_Image& image_;
    uint8_t* data = nullptr;
};

}  // namespace

// Maps the image through the palettizer into an existing bitmap. The bitmap is marked not ready
// while its pixels are rewritten and ready again afterwards, even when the mapping fails, so the
// returned status is the sole sign of failure.
int OZO_ImgView::RenderDisplayBitmap(OZO_BMP& bitmap, const OZO_Image& image) {
    if (!palettizer) return ST_DISPLAY_LUT_NOT_SET;
    bitmap.SetReady(false);
    const int status = MapImageToBitmap(*palettizer, bitmap, image);
    bitmap.SetReady(true);
    return status;
}

// A status for which PaletteErrorText has no words is passed over in silence.
void OZO_ImgView::ShowPaletteError(int status) {
    const QString text = PaletteErrorText(status);
    if (text.isEmpty()) return;
    Message(text);
}

// Applies the palette chosen in the menu, then redraws and tells the workbench. A failure returns
// before the redraw, the menu update and the message, so the picture on screen stays as it was.
void OZO_ImgView::OnPaletteCommand(int id) {
    if (!palettizer || !image_) return;
    const int code = PaletteCodeOfCommand(id);
    const bool wait = code == PALETTE_DISTINCT || code == PALETTE_LABELS || code == PALETTE_RANDOM;
    if (wait) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The saturation level and the table size are set before ApplyPaletteCode, so that the palette
    // is built from this image's display maximum and histogram size.
    if (code == PALETTE_GREY_SATURATED) palettizer->SetSaturationLevel(image_->GetDisplayMax());
    if (code == PALETTE_DISTINCT || code == PALETTE_RANDOM) palettizer->ResizeTable(image_->GetHistogramSize());
    const int status = palettizer->ApplyPaletteCode(code);
    if (wait) QGuiApplication::restoreOverrideCursor();
    if (status != 0) {
        // A failed PALETTE_CLUSTERS is the one case that returns without telling the user.
        if (code != PALETTE_CLUSTERS) ShowPaletteError(status);
        return;
    }
    RenderDisplayBitmap(*bitmap_, *image_);
    viewport()->update();
    lookUpMenu_ = code == PALETTE_GREY;
    UpdateMenus();
    // The random palette is not reported to the workbench; the others are, with the code as the
    // message value.
    if (code != PALETTE_RANDOM) PostToWorkbench(ozo::UM_VIEWER_PALETTE, uint64_t(code), operandId);
}

// The common end of the look-up commands: it renders again with the palettizer's present settings,
// so these must be set before the call. The look-up menu is on for the grey and elevation palettes
// and for 24-bit images.
void OZO_ImgView::AfterPaletteChange() {
    if (image_ && palettizer) RenderDisplayBitmap(*bitmap_, *image_);
    const int code = palettizer ? palettizer->PaletteCode() : 0;
    lookUpMenu_ = code == PALETTE_GREY || code == PALETTE_ELEVATION || (image_ && image_->format.bpp == 24);
    UpdateMenus();
    viewport()->update();
}

void OZO_ImgView::OnLookupLinear() {
    if (!palettizer || !image_) return;
    // Method, gamma and range are all set before AfterPaletteChange renders, so the picture is
    // redrawn once with the whole new mapping.
    palettizer->SetLookUpMethod(LOOKUP_LINEAR);
    palettizer->SetGamma(1.0);
    (void)SetRangeFromImage(*palettizer, *image_);
    AfterPaletteChange();
    // The gamma travels as the bit pattern of a 32-bit float inside an integer, so the receiver
    // has to turn the bits back into a float rather than convert the number.
    PostToWorkbench(ozo::UM_VIEWER_GAMMA, std::bit_cast<uint32_t>(1.0f), operandId);
    eraseBackground_ = true;
}

void OZO_ImgView::OnLookupGamma() {
    if (!palettizer || !image_) return;
    (void)SetRangeFromImage(*palettizer, *image_);
    OZO_GammaDlg dialog(this, this);
    // A component view has a gamma of its own, viewGamma; otherwise the palettizer's gamma is the
    // starting point. It is clamped first, and initialGamma records the same clamped value.
    dialog.gamma = gamma_rules::ClampGamma(componentShown_ ? viewGamma : palettizer->Gamma());
    dialog.initialGamma = dialog.gamma;
    // Beside the picture whose gamma it changes, not over it.
    PlaceBesidePicture(dialog);
    RunModalDialog(dialog);
    UpdateMenus();
}

// Applies a gamma to whatever is on display. A component picture is rebuilt from its own image and
// the palettizer is left alone. Otherwise the palettizer takes the gamma and the main bitmap is
// rendered again; a 128-bit image with its histogram open also has its magnitude picture rebuilt.
void OZO_ImgView::OnGammaChanged(double g) {
    if (componentShown_) {
        viewGamma = g;
        RebuildDisplayMapping();
    } else {
        // viewGamma is set before the rebuild, which reads it from the member rather than from an
        // argument.
        if (image_ && image_->format.bpp == 128 && histogramOpen) {
            viewGamma = g;
            RebuildComplexDisplay();
        }
        if (palettizer && image_) {
            palettizer->SetGamma(g);
            RenderDisplayBitmap(*bitmap_, *image_);
        }
    }
    viewport()->update();
    PostToWorkbench(ozo::UM_VIEWER_GAMMA, std::bit_cast<uint32_t>(float(g)), operandId);
}

void OZO_ImgView::OnLookupUniform() {
    if (!palettizer || !image_) return;
    (void)SetRangeFromImage(*palettizer, *image_);
    palettizer->SetLookUpMethod(LOOKUP_UNIFORM);
    AfterPaletteChange();
    eraseBackground_ = true;
    PostToWorkbench(ozo::UM_VIEWER_UNIFORM, 0, operandId);
}

void OZO_ImgView::OnLookupRange() {
    if (!palettizer || !image_) return;
    // The image's own ends, reduced to scalars, serve both as the values offered and as the
    // limits.
    double c = ScalarOf(image_->GetMinValue()), d = ScalarOf(image_->GetMaxValue());
    if (!std::isfinite(c) || !std::isfinite(d)) {
        // NaN and the infinities have no place on a scale: the range offered is the finite values'.
        const DisplayRange finite = FiniteValueRange(*image_);
        c = ScalarOf(finite.minimum);
        d = ScalarOf(finite.maximum);
    }
    if (RangeOpensDialog(c, d)) {
        OZO_SelRangeDlg dialog(this);
        // The limits equal the opening values, so the user can narrow the range but not widen it:
        // for an image spanning 0 to 1000, a finish of 2000 comes back as 1000.
        dialog.Setup(image_->format.bpp, c, d, c, d);
        // Beside the picture whose mapping it changes, not over it.
        PlaceBesidePicture(dialog);
        RunModalDialog(dialog);
        // Whatever closed it: Cancel has restored the values it opened with. A range that maps
        // nothing, or whose width is beyond a double, would show the picture all black.
        if (!(dialog.finish > dialog.start)) {
            // DoDataExchange raises a finish below the start to the start, so ends typed in
            // reverse arrive here as equal ones and are refused with this message.
            Message("The range is not mapped: its finish must lie above its start.");
        } else if (!std::isfinite(dialog.finish - dialog.start)) {
            // Two finite ends can still have an infinite difference: -1e308 to 1e308 is 2e308,
            // beyond the largest double.
            Message("The range is not mapped: it is too wide (finish - start exceeds the largest number).");
        } else {
            palettizer->SetLookUpMethod(LOOKUP_CLAMPED);
            palettizer->SetGamma(1.0);
            palettizer->SetLookUpMethod(LOOKUP_CLAMPED);
            // The range is set before the render that uses it; a refused range leaves the
            // palettizer's method, gamma and range unchanged.
            palettizer->SetRange(PixelValue::Real(dialog.start), PixelValue::Real(dialog.finish));
            RenderDisplayBitmap(*bitmap_, *image_);
        }
    } else if (statusBar_) {
        // Nothing opens: say why, where the read-out is.
        statusText_ = QString::fromStdString(ozo::FormatC(
            "Range maps a span of more than 255 into the palette; this image spans %g to %g.", c, d));
        statusBar_->showMessage(statusText_);
    }
    UpdateMenus();
    eraseBackground_ = true;
    viewport()->update();
}

// item is an index into the items of the extra popup, not a command id.
void OZO_ImgView::CheckComponentMenu(int item) {
    componentItem_ = item;
    UpdateMenus();
}

// Closes the windows that describe the current picture. The destroyed flag is tested before each
// close, and the pointers are cleared in any case. With histogram2d false the 2-D histogram window
// stays open.
void OZO_ImgView::ClosePictureWindows(bool histogram2d) {
    CloseNeighbourhood();
    CloseLineProfile();
    // Each tells this window that it closed, which forgets it and its overlay.
    if (histogramWindow && !histogramWindow->destroyed) histogramWindow->close();
    histogramWindow = nullptr;
    if (!histogram2d) return;
    if (histogram2dWindow && !histogram2dWindow->destroyed) histogram2dWindow->close();
    histogram2dWindow = nullptr;
}

// Shows one component as a picture of its own. For rgb, component 1 to 6 is red, green, blue, hue,
// intensity, saturation; otherwise 0 is modulus, 1 argument, 3 real and 4 imaginary. The component
// is extracted into a new image, mapped to levels, and filled into an 8-bit bitmap. Both objects
// stay local until the fill succeeds, so no half-made picture is installed.
void OZO_ImgView::OnViewComponent(int component, bool rgb) {
    if (!image_ || !bitmap_) return;
    ClosePictureWindows(true);
    // Overlays, histogram bins and the former component belong to the picture being replaced, so
    // they go before the new one is built, and the gamma starts again at 1.
    levelOverlay.reset();
    cellOverlay.reset();
    levelOverlayOn = cellOverlayOn = false;
    histogramOpen = false;
    histogramBins.clear();
    componentBitmap_.reset();
    componentImage_.reset();
    viewGamma = 1.0;
    const OZO_BMP* displayed = DisplayedBitmap();
    std::unique_ptr<OZO_BMP> picture;
    std::unique_ptr<OZO_Image> part;
    try {
        picture = std::make_unique<OZO_BMP>(displayed->Width(), displayed->Height(), 8, false, 0);
        // Colour components are held as bytes and complex ones as doubles; the choice of fill
        // further down depends on this.
        part.reset(CreateImageOfType(image_->width, image_->height, rgb ? IMG_GREY8 : IMG_DOUBLE));
    } catch (...) {
        return;
    }
    if (!part) return;
    static const char* const kRgbNames[] = {"", "Red", "Green", "Blue", "Hue", "Intensity", "Saturation"};
    static const char* const kComplexNames[] = {"Modulus", "Argument", "", "Real", "Imaginary"};
    componentName_ = rgb ? kRgbNames[component] : kComplexNames[component];
    int status;
    if (rgb) {
        switch (component) {
            case 1: status = part->ExtractRedChannel(image_); break;
            case 2: status = part->ExtractGreenChannel(image_); break;
            case 3: status = part->ExtractBlueChannel(image_); break;
            case 4: status = part->ExtractHue(image_); break;
            case 5: status = part->ExtractIntensity(image_); break;
            default: status = part->ExtractSaturation(image_); break;
        }
    } else {
        switch (component) {
            case 0: status = part->ExtractMagnitude(image_); break;
            case 1: status = part->ExtractArgument(image_); break;
            case 3: status = part->ExtractRealPart(image_); break;
            default: status = part->ExtractImaginaryPart(image_); break;
        }
    }
    if (status != 0) return;
    // Called once the pixels are written and before the minimum is asked for below.
    part->PixelsChanged();
    LevelMap map;
    if (rgb) {
        // Bytes map to themselves: with minimum 0 and scale 1, a byte of 200 is level 200.
        map.minimum = 0;
        map.range = 255;
        map.scale = 1.0;
        map.levels = 256;
        map.gamma = viewGamma;
    } else {
        // At most 256 levels: the picture holds bytes.
        const uint32_t levels = uint32_t(std::min<uint64_t>(palettizer ? palettizer->Entries() : 256, 256));
        if (levels == 0) return;
        // This pin covers the search for the maximum and ends with the block; the fill below takes
        // its own.
        const PinnedPlane pin(*part);
        const double maximum = MaxFiniteValue(reinterpret_cast<const double*>(pin.data), part->PixelCount());
        if (BuildLevelMap(map, ScalarOf(part->GetMinValue()), maximum, levels, viewGamma) != 0) return;
    }
    {
        const PinnedPlane pin(*part);
        status = rgb ? FillFromBytes(*picture, part->width, part->height, pin.data, map)
                     : FillFromDoubles(*picture, part->width, part->height, reinterpret_cast<const double*>(pin.data), map);
    }
    if (status != 0) return;
    picture->SetReady(true);
    // The map is kept together with the picture, so that levelMap describes the bitmap being
    // shown.
    levelMap = map;
    componentImage_ = std::move(part);
    componentBitmap_ = std::move(picture);
    componentShown_ = true;
    eraseBackground_ = true;
    viewport()->update();
    const MenuItemData extra = ExtraPopup(image_->format.bpp);
    // The colour ids run on from kViewRed, so component 1 gives kViewRed and component 3 gives
    // kViewRed + 2. The complex ids are chosen one by one.
    const int id = rgb ? kViewRed + component - 1
                       : (component == 0 ? kViewMagnitude : component == 1 ? kViewArgument
                                                        : component == 3 ? kViewReal : kViewImaginary);
    for (size_t i = 0; i < extra.items.size(); ++i)
        if (extra.items[i].id == id) CheckComponentMenu(int(i));
    UpdateMenus();
}

// Goes back to the whole picture. componentImage_ is kept, but with componentShown_ false
// OnGammaChanged no longer rebuilds from it.
void OZO_ImgView::OnViewAllComponents() {
    // The 2-D histogram describes the image's own channels, which stay.
    ClosePictureWindows(false);
    histogramOpen = false;
    histogramBins.clear();
    componentBitmap_.reset();
    componentShown_ = false;
    eraseBackground_ = true;
    viewport()->update();
    // The checked item is at index 2 for a 128-bit image, the index that has no component name in
    // kComplexNames, and at 0 for others.
    CheckComponentMenu(image_ && image_->format.bpp == 128 ? 2 : 0);
}

// Remaps the component already extracted, using the present viewGamma, without extracting it
// again. The old bitmap is dropped first, so an error status means that no component bitmap is
// left.
int OZO_ImgView::RebuildDisplayMapping() {
    if (!componentImage_ || !DisplayedBitmap()) return ST_DISPLAY_BMP_NOT_CREATED;
    componentBitmap_.reset();
    std::unique_ptr<OZO_BMP> picture;
    try {
        picture = std::make_unique<OZO_BMP>(DisplayedBitmap()->Width(), DisplayedBitmap()->Height(), 8, false, 0);
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
    // Pinned to the end of the function, as both the maximum and the fill read the plane.
    const PinnedPlane pin(*componentImage_);
    const bool bytes = componentImage_->format.bpp == 8;
    double minimum = 0, maximum = 255;
    if (!bytes) {
        minimum = ScalarOf(componentImage_->GetMinValue());
        maximum = MaxFiniteValue(reinterpret_cast<const double*>(pin.data), componentImage_->PixelCount());
    }
    LevelMap map;
    int status = 0;
    // While the histogram is open and has bins, the map is built from them, and the minimum and
    // maximum found above are not used.
    if (histogramOpen && !histogramBins.empty()) {
        map.gamma = viewGamma;
        BuildUniformLookup(map, histogramBins);
    } else {
        // 255, scale 1 for bytes: each byte is its own level, as at the first display.
        status = BuildLevelMap(map, minimum, maximum, 256, viewGamma);
    }
    if (status == 0)
        status = bytes ? FillFromBytes(*picture, componentImage_->width, componentImage_->height, pin.data, map)
                       : FillFromDoubles(*picture, componentImage_->width, componentImage_->height,
                                         reinterpret_cast<const double*>(pin.data), map);
    if (status != 0) return status;
    picture->SetReady(true);
    levelMap = map;
    componentBitmap_ = std::move(picture);
    eraseBackground_ = true;
    viewport()->update();
    return 0;
}

// Builds a 24-bit picture of a complex image's magnitudes. It does not repaint; OnGammaChanged
// does that after the call. Other image types are refused before anything is dropped.
int OZO_ImgView::RebuildComplexDisplay() {
    if (!image_ || image_->format.bpp != 128 || !DisplayedBitmap()) return ST_NOT_FOR_TYPE;
    componentBitmap_.reset();
    // The derived plane is read from the cache straight after this refresh; a null plane is
    // reported as lack of memory.
    image_->RefreshLuminanceCache();
    const double* plane = static_cast<const double*>(image_->cache.derivedPlane);
    if (!plane) return ST_NO_MEMORY;
    std::unique_ptr<OZO_BMP> picture;
    try {
        picture = std::make_unique<OZO_BMP>(DisplayedBitmap()->Width(), DisplayedBitmap()->Height(), 24, false, 0);
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
    LevelMap map;
    int status = 0;
    if (histogramOpen && !histogramBins.empty()) {
        // The gamma goes into the map before BuildUniformLookup receives it.
        map.gamma = viewGamma;
        BuildUniformLookup(map, histogramBins);
    } else {
        status = BuildLevelMap(map, image_->GetMinMagnitude(), image_->GetMaxMagnitude(), 256, viewGamma);
    }
    if (status == 0) status = FillFromDoubles(*picture, image_->width, image_->height, plane, map);
    if (status != 0) return status;
    picture->SetReady(true);
    levelMap = map;
    componentBitmap_ = std::move(picture);
    return 0;
}
