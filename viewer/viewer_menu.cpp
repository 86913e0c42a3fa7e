/*
 * Builds the viewer's menus as data and works out, for one command at a time, whether it is
 * enabled and checked. CommandStateOf takes a snapshot of the viewer in ViewerState, applies the
 * enabling rule of that command, then sets its check from the palette code, the look-up method or
 * the shown component. The last two checks compare item positions inside the pop-ups, so the order
 * of the menu tables matters as much as their ids. Nothing here changes the viewer; the menu
 * table, built once, is the only lasting data.
 */
#include "viewer/viewer_menu.h"

#include <algorithm>

#include "engine/core/pixel_format.h"

using namespace viewer_ids;
using namespace OZOengine;

const std::vector<MenuItemData>& ViewerMenu() {
    // Built on the first call and shared afterwards, so returned references stay valid. Order is
    // binding: kPalettePosition (3) and kLookUpPosition (4) index this list, and the place of a
    // look-up item is its method's code. Inserting an item before them shifts both.
    static const std::vector<MenuItemData> menu = {
        {0, "&Image", false, false,
         {{kPrint, "&Print"}, {kInfo, "&Info"}, {kHistogram, "&Histogram"}, {kHistogram2D, "&2D-Histogram"}}},
        {0, "&Zoom", false, false,
         {{kZoomIn, "x2"}, {kZoomOut, "x1/2"}, {kZoomSmooth, "x2 Smooth"}, {kZoomOriginal, "Original"}}},
        {kCopy, "&Copy"},
        {0, "Pale&tte", false, false,
         {{kPaletteGrey, "&Greyscale", true},
          {kPaletteGreySaturated, "Greyscale 5% &saturated pixels"},
          {kPaletteDistinct, "&Distinct"},
          {kPaletteRandom, "&Random"},
          {kPaletteLabel, "&Label", false, true},
          {kPaletteClusters, "&Clusters"},
          {kPaletteCustom, "C&ustom"},
          {kPaletteElevation, "&Elevation"},
          {kPaletteCircular, "C&ircular"}}},
        {0, "Look &up method", false, false,
         {{kLookupLinear, "&Linear"}, {kLookupGamma, "&Gamma"}, {kLookupUniform, "&Uniform"}, {kLookupRange, "&Range"}}},
        {kNeighbours, "&Neighbours"},
    };
    return menu;
}

// Built afresh on each call. The position of an item is what ViewerState::componentItem is
// compared with, so reordering a list moves the check mark.
MenuItemData ExtraPopup(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: return {0, "&Special", false, false, {{kGrainSize, "&ASTM Grain Size"}}};
        case 24:
            return {0, "&View components", false, false,
                    {{kViewAll, "&All", true},
                     {kViewRed, "&Red"},
                     {kViewGreen, "&Green"},
                     {kViewBlue, "&Blue"},
                     {kViewHue, "&Hue"},
                     {kViewIntensity, "&Intensity"},
                     {kViewSaturation, "&Saturation"}}};
        case 128:
            return {0, "&View components", false, false,
                    {{kViewMagnitude, "&Magnitude"},
                     {kViewArgument, "Ar&gument"},
                     {kViewAll, "&All", true},
                     {kViewReal, "&Real"},
                     {kViewImaginary, "&Imaginary"}}};
        default: return {};
    }
}

int CheckedLookUpItem(const ViewerState& s) {
    // While a component is shown, its gamma decides and lookUpMethod is ignored.
    const int value = s.component ? (s.viewGamma != 1.0 ? LOOKUP_GAMMA : LOOKUP_LINEAR) : s.lookUpMethod;
    const auto items = unsigned(ViewerMenu()[size_t(kLookUpPosition)].items.size());
    // The unsigned comparison caps both ends at once: with four items, 7 gives 3, and -1 wraps to
    // a huge value and also gives 3.
    return int(std::min(unsigned(value), items - 1));
}

// The comparison is strict: 0 to 255 spans 255 and opens nothing, 0 to 256 does.
bool RangeOpensDialog(double minimum, double maximum) { return maximum - minimum > 255; }

namespace {

bool IsComplex(int t) { return t == IMG_COMPLEX || t == IMG_SPECTRUM; }
// Lets PixelFormat derive the bits per pixel from the type code alone.
int BitsOf(int t) {
    PixelFormat f;
    f.typeCode = t;
    f.FromTypeCode();
    return f.bpp;
}

// The item index of a command in its pop-up, -1 when it is in none.
int ItemIndex(const MenuItemData& popup, int id) {
    for (size_t i = 0; i < popup.items.size(); ++i)
        if (popup.items[i].id == id) return int(i);
    return -1;
}

}  // namespace

// Enabling comes first and checking second, independently, so a disabled command can still carry a
// check. Commands without a rule of their own, such as kCopy or kZoomOriginal, keep the default of
// enabled.
CommandState CommandStateOf(int id, const ViewerState& s) {
    const int t = s.typeCode;
    const bool binary = t == IMG_BINARY, rgb = t == IMG_RGB24, complex = IsComplex(t);
    // Shared condition of the palettes that need a single-valued image shown whole and unsmoothed.
    const bool plainPalette = !binary && !rgb && !complex && !s.smooth && !s.component;
    CommandState c;
    if (id < 0) {
        // Undoes TopLevel: position 3 is passed as -4, and -1 - (-4) is 3 again. Pop-ups other
        // than these two stay enabled, and none is ever checked.
        const int position = -1 - id;
        if (position == kPalettePosition) c.enabled = !binary && !rgb && !complex;
        if (position == kLookUpPosition) c.enabled = s.lookUpMenu && !s.clusterPalette;
        return c;
    }
    switch (id) {
        case kZoomIn:
        case kZoomOut: c.enabled = !s.smooth && !s.profileWindow; break;
        case kZoomSmooth:
            // The smooth flag is not tested, so the command stays available while a smooth zoom is
            // already shown.
            c.enabled = !binary && !s.levelOverlay && !s.profileWindow && !s.component && !s.underThreePixels;
            break;
        // Looser than plainPalette: greyscale stays available for complex images and while a
        // component is shown.
        case kPaletteGrey: c.enabled = !binary && !rgb && !s.smooth; break;
        case kPaletteGreySaturated:
        case kPaletteDistinct:
        case kPaletteRandom:
        case kPaletteElevation: c.enabled = plainPalette; break;
        case kPaletteLabel: c.enabled = plainPalette && s.labelPalette; break;
        case kPaletteClusters: c.enabled = s.clusterPalette; break;
        case kPaletteCustom: c.enabled = s.customPalette; break;
        case kPaletteCircular: {
            const bool floating = t == IMG_FLOAT || t == IMG_DOUBLE || complex;
            // Values must fit one turn in radians, 0 to 2 pi. A bound that is not set does not
            // count against the image.
            c.enabled = floating && (!s.minimumSet || s.minimum >= 0) && (!s.maximumSet || s.maximum <= 6.283185307179586);
            break;
        }
        case kLookupUniform: c.enabled = complex && !s.component; break;
        case kLookupRange: {
            const int bits = BitsOf(t);
            // A complex image qualifies through its shown component, whatever its own bits are.
            c.enabled = bits == 16 || bits == 32 || bits == 64 || (complex && s.component);
            break;
        }
        case kNeighbours: c.enabled = s.zoomOne && !s.smooth; break;
        // Below 8 bits the histogram is available whatever the zoom or overlay; from 8 bits up it
        // needs the unzoomed, unsmoothed image without a level overlay.
        case kHistogram: c.enabled = BitsOf(t) < 8 || (!s.levelOverlay && s.zoomOne && !s.smooth); break;
        case kGrainSize: c.enabled = s.calibrated; break;
        case kHistogram2D: c.enabled = rgb && !s.cellOverlay && s.zoomOne && !s.smooth && !s.component; break;
        default:
            if (id >= kViewAll && id <= kViewImaginary) c.enabled = !s.smooth;
            break;
    }
    // Relies on palette ids and palette codes running in the same order without gaps:
    // kPaletteClusters is 5 above kPaletteGrey, so its code is PALETTE_GREY + 5.
    if (id >= kPaletteGrey && id <= kPaletteCircular) c.checked = s.paletteCode == PaletteCodeOfCommand(id);
    const MenuItemData& lookUp = ViewerMenu()[size_t(kLookUpPosition)];
    // Look-up ids are not consecutive, so the item is found by search; -1 means another command,
    // whose check is left alone.
    if (const int i = ItemIndex(lookUp, id); i >= 0) c.checked = i == CheckedLookUpItem(s);
    if (id >= kViewAll && id <= kViewImaginary) {
        // The same id can sit at different places: kViewAll is item 0 at 24 bits but item 2 at
        // 128, so the list is chosen by the image's bits before comparing.
        const MenuItemData extra = ExtraPopup(BitsOf(t));
        c.checked = ItemIndex(extra, id) == s.componentItem;
    }
    return c;
}

QString PaletteErrorText(int status) {
    switch (status) {
        case 12100: return "Attempt to create a grey palette with number of grey levels exceeding 256";
        case 12102: return "Attempt to create a grey palette with number of grey levels less then 1";
        case 12104: return "Attempt to create a rgb palette with number of distinct levels exceeding 256^3";
        case 12106: return "Attempt to use a rgb palette of unsupported type";
        case 12107: return "Attempt to use a precalculated unknown but alegedly pre-calculated palette";
        case 12108:
            return "Image cannot be displayed because min disply level of the image is set higher than maximum "
                   "display level";
        case 12112: return "Display bitmap for the image cannot be created because display LUT is not set";
        case 12114: return "Display bitmap for the binary image cannot be created because display LUT is not binary";
        case 12116: return "Display bitmap for the image cannot be created because display LUT is of a wrong type";
        case 12120:
            return "Attempt to create a elevation palette with number of distinct levels exceeding ELEVATION_PAL_SIZE";
        case 12122: return "Problem with palette. Colour index is outside palette boundaries";
        case 12124:
            return "Attempt to display the image with custom palette read from source file but the file did not "
                   "have the palette";
        case 12126: return "Attempt to display the image with fuzzy c-means palette without prior calculation of FCM ";
        case 12128: return "Could not set palette on operator thumbnail bitmap ";
        case 12130: return "Could not set palette on operator full size bitmap image";
        case 12132: return "Could not set specified palette";
        // A null QString, for which isEmpty() is true, marks a status without a message.
        default: return QString();
    }
}
