#pragma once
#include <QString>
#include <utility>
#include <vector>

#include "operands/palettizer.h"

// The viewer window's menus as data, and one table of which commands are available and checked.

namespace viewer_ids {
inline constexpr int kMenu = 109;
inline constexpr int kStatusBar = 37346;
inline constexpr int kPrint = 57607;
inline constexpr int kInfo = 32772;
inline constexpr int kHistogram = 32773;
inline constexpr int kHistogram2D = 32774;
inline constexpr int kZoomIn = 32775;
inline constexpr int kZoomOut = 32776;
inline constexpr int kZoomSmooth = 32777;
inline constexpr int kZoomOriginal = 32778;
inline constexpr int kCopy = 32869;
inline constexpr int kPaletteGrey = 32779;  // .. kPaletteCircular: PALETTE_GREY .. PALETTE_CIRCULAR
inline constexpr int kPaletteGreySaturated = 32780;
inline constexpr int kPaletteDistinct = 32781;
inline constexpr int kPaletteRandom = 32782;
inline constexpr int kPaletteLabel = 32783;
inline constexpr int kPaletteClusters = 32784;
inline constexpr int kPaletteCustom = 32785;
inline constexpr int kPaletteElevation = 32786;
inline constexpr int kPaletteCircular = 32787;
inline constexpr int kLookupLinear = 33099;
inline constexpr int kLookupGamma = 32788;
inline constexpr int kLookupUniform = 33097;
inline constexpr int kLookupRange = 37348;
inline constexpr int kNeighbours = 32789;
inline constexpr int kGrainSize = 32894;
inline constexpr int kViewAll = 33106;
inline constexpr int kViewRed = 33107;
inline constexpr int kViewGreen = 33108;
inline constexpr int kViewBlue = 33109;
inline constexpr int kViewHue = 33110;
inline constexpr int kViewIntensity = 33111;
inline constexpr int kViewSaturation = 33112;
inline constexpr int kViewMagnitude = 33113;
inline constexpr int kViewArgument = 33114;
inline constexpr int kViewReal = 33115;
inline constexpr int kViewImaginary = 33116;
// Positions of the top-level pop-ups of menu 109.
inline constexpr int kPalettePosition = 3;
inline constexpr int kLookUpPosition = 4;
inline constexpr int kExtraPosition = 6;

// The palette code a palette command applies.
inline int PaletteCodeOfCommand(int id) { return id - kPaletteGrey + PALETTE_GREY; }
}  // namespace viewer_ids

struct MenuItemData {
    MenuItemData() = default;
    MenuItemData(int id_, const char* text_, bool checked_ = false, bool grayed_ = false,
                 std::vector<MenuItemData> items_ = {})
        : id(id_), text(text_), checked(checked_), grayed(grayed_), items(std::move(items_)) {}
    int id = 0;  // 0 for a pop-up
    const char* text = "";
    bool checked = false;
    bool grayed = false;
    std::vector<MenuItemData> items;  // a pop-up's items
};

// Menu 109 as the resources hold it: six top-level items.
const std::vector<MenuItemData>& ViewerMenu();
// The pop-up appended at position 6 for an image of the bits per pixel ("&Special", "&View
// components"); none (empty text) for other bits.
MenuItemData ExtraPopup(int bitsPerPixel);

// What the availability and the checks of the commands depend on.
struct ViewerState {
    int typeCode = 2;
    bool zoomOne = true;          // displayed height equals the bitmap's (no smooth buffer either)
    bool smooth = false;          // a smooth-zoom buffer is shown
    bool underThreePixels = false;  // the displayed bitmap is under 3 pixels wide or high
    bool component = false;       // a component is shown
    int componentItem = 0;        // the checked item of "&View components"
    bool levelOverlay = false;
    bool cellOverlay = false;
    bool profileWindow = false;
    int paletteCode = PALETTE_GREY;
    int lookUpMethod = LOOKUP_LINEAR;
    double viewGamma = 1.0;
    bool clusterPalette = false;
    bool customPalette = false;
    bool labelPalette = false;
    bool lookUpMenu = true;       // as the palette commands and UpdateLookUpMenu left it
    // The image's minimum and maximum by the scalar rule, and whether each is set.
    double minimum = 0;
    double maximum = 0;
    bool minimumSet = true;
    bool maximumSet = true;
    // Grain size: metres per pixel is not 0.
    bool calibrated = false;
};

struct CommandState {
    bool enabled = true;
    bool checked = false;
};

// A command id, or a top-level position given as -1 - position.
CommandState CommandStateOf(int id, const ViewerState& state);
inline int TopLevel(int position) { return -1 - position; }

// The look-up item checked, an item's index being its method's code: a shown component's gamma
// (LOOKUP_GAMMA when not 1.0, else LOOKUP_LINEAR), else the method, at most the last item.
int CheckedLookUpItem(const ViewerState& state);
// Whether "&Range" opens its dialog: only for a span above 255.
bool RangeOpensDialog(double minimum, double maximum);
// The message box text of a palette status; empty for any other status.
QString PaletteErrorText(int status);
