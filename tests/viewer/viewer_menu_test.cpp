// The viewer's menus as data and the one table of enabling and checks, without windows.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "viewer/viewer_menu.h"

namespace {

using namespace viewer_ids;

// Checks the static menu data by position, so inserting or moving an item breaks it even when the
// ids stay the same. The texts are compared whole, with their & mnemonics. Copy and Neighbours are
// looked up by the id of the top-level entry itself, the other ids by the items below an entry.
TEST(ViewerMenu, Menu109HoldsItsItemsInOrder) {
    const auto& menu = ViewerMenu();
    // The sizes are asserted, not just expected, so that a shorter menu ends the test before an
    // index runs past its end.
    ASSERT_EQ(menu.size(), 6u);
    const char* tops[] = {"&Image", "&Zoom", "&Copy", "Pale&tte", "Look &up method", "&Neighbours"};
    for (size_t i = 0; i < 6; ++i) EXPECT_STREQ(menu[i].text, tops[i]);
    EXPECT_EQ(menu[2].id, kCopy);
    EXPECT_EQ(menu[5].id, kNeighbours);
    ASSERT_EQ(menu[3].items.size(), 9u);
    EXPECT_STREQ(menu[3].items[1].text, "Greyscale 5% &saturated pixels");
    // These two flags are the state stored in the data; the state worked out from a ViewerState is
    // tested separately through CommandStateOf.
    EXPECT_TRUE(menu[3].items[0].checked);   // Greyscale
    EXPECT_TRUE(menu[3].items[4].grayed);    // Label
    EXPECT_EQ(menu[3].items[8].id, kPaletteCircular);
    ASSERT_EQ(menu[4].items.size(), 4u);
    EXPECT_EQ(menu[4].items[3].id, kLookupRange);
    EXPECT_EQ(menu[0].items[0].id, kPrint);
    EXPECT_STREQ(menu[1].items[2].text, "x2 Smooth");
}

// The argument is the bits per pixel, and it alone selects the popup: 1 gives the grain size item,
// 24 seven items and 128 five. In the last, the checked item is the third, not the first.
TEST(ViewerMenu, ThePopupAtPositionSixFollowsTheBits) {
    const MenuItemData binary = ExtraPopup(1);
    EXPECT_STREQ(binary.text, "&Special");
    ASSERT_EQ(binary.items.size(), 1u);
    EXPECT_STREQ(binary.items[0].text, "&ASTM Grain Size");
    EXPECT_EQ(binary.items[0].id, kGrainSize);
    const MenuItemData rgb = ExtraPopup(24);
    ASSERT_EQ(rgb.items.size(), 7u);
    EXPECT_TRUE(rgb.items[0].checked);
    EXPECT_STREQ(rgb.items[6].text, "&Saturation");
    const MenuItemData complex = ExtraPopup(128);
    ASSERT_EQ(complex.items.size(), 5u);
    EXPECT_EQ(complex.items[2].id, kViewAll);
    EXPECT_TRUE(complex.items[2].checked);
    EXPECT_STREQ(complex.items[1].text, "Ar&gument");
    // For these depths the popup has no items, which is how ExtraPopup says there is nothing to
    // add.
    for (int bits : {8, 16, 32, 64}) EXPECT_TRUE(ExtraPopup(bits).items.empty());
}

// One case of the table: a type code, a change to the default state, a command id and the expected
// result. The two expectations are independent, since an item can be greyed and still checked, as
// the grey palette is for an RGB image.
struct Row {
    const char* what;
    int typeCode;
    std::function<void(ViewerState&)> change;
    int id;
    bool enabled;
    bool checked;
};

// Leaves the state at its defaults, for rows where the type code alone decides.
void Plain(ViewerState&) {}

TEST(ViewerMenu, OneTableOfEnablingAndChecksOverTypesAndStates) {
    // A smooth view is also a zoomed one, so both flags change together; zoomed alone gives the
    // plain enlargement.
    auto smooth = [](ViewerState& s) { s.smooth = true, s.zoomOne = false; };
    auto zoomed = [](ViewerState& s) { s.zoomOne = false; };
    auto component = [](ViewerState& s) { s.component = true; };
    auto overlay = [](ViewerState& s) { s.levelOverlay = true; };
    auto profile = [](ViewerState& s) { s.profileWindow = true; };
    // Some rules are visible only by comparing rows. The circular palette needs a floating type
    // and a range within 0 to 6: a minimum of -1 or a maximum of 7 greys it, but a maximum of 9
    // passes when maximumSet is false. Look-up methods 3 and 4 both check kLookupRange. For a
    // component the check follows viewGamma instead of lookUpMethod, so viewGamma 2 with method 0
    // checks gamma, while method 2 with the default viewGamma checks linear. The smooth rows show
    // that zooming in stops there, yet the original size stays reachable.
    const std::vector<Row> rows = {
        // Zoom.
        {"x2 plain", 2, Plain, kZoomIn, true, false},
        {"x2 smooth", 2, smooth, kZoomIn, false, false},
        {"x1/2 profile", 3, profile, kZoomOut, false, false},
        {"smooth binary", 1, Plain, kZoomSmooth, false, false},
        {"smooth grey", 2, Plain, kZoomSmooth, true, false},
        {"smooth rgb overlay", 4, overlay, kZoomSmooth, false, false},
        {"smooth profile", 7, profile, kZoomSmooth, false, false},
        {"smooth component", 8, component, kZoomSmooth, false, false},
        {"smooth again", 6, smooth, kZoomSmooth, true, false},
        {"original smooth", 4, smooth, kZoomOriginal, true, false},
        // Neighbours and histogram at zoom 1 only.
        {"neighbours x1", 2, Plain, kNeighbours, true, false},
        {"neighbours x2", 2, zoomed, kNeighbours, false, false},
        {"neighbours smooth", 2, smooth, kNeighbours, false, false},
        {"histogram overlay", 3, overlay, kHistogram, false, false},
        {"histogram zoomed", 5, zoomed, kHistogram, false, false},
        {"histogram binary zoomed", 1, zoomed, kHistogram, true, false},
        // Palettes.
        {"grey 16", 3, Plain, kPaletteGrey, true, true},
        {"grey rgb", 4, Plain, kPaletteGrey, false, true},
        {"grey binary", 1, Plain, kPaletteGrey, false, true},
        {"grey complex", 8, Plain, kPaletteGrey, true, true},
        {"grey smooth", 2, smooth, kPaletteGrey, false, true},
        {"saturated complex", 9, Plain, kPaletteGreySaturated, false, false},
        {"saturated float", 6, Plain, kPaletteGreySaturated, true, false},
        {"distinct smooth", 5, smooth, kPaletteDistinct, false, false},
        {"random 32", 5, Plain, kPaletteRandom, true, false},
        {"elevation double", 7, Plain, kPaletteElevation, true, false},
        {"label without flag", 2, Plain, kPaletteLabel, false, false},
        {"label with flag", 2, [](ViewerState& s) { s.labelPalette = true; }, kPaletteLabel, true, false},
        {"clusters none", 2, Plain, kPaletteClusters, false, false},
        {"clusters held", 2, [](ViewerState& s) { s.clusterPalette = true, s.paletteCode = 7; }, kPaletteClusters,
         true, true},
        {"custom held", 3, [](ViewerState& s) { s.customPalette = true; }, kPaletteCustom, true, false},
        {"circular float 0..6", 6, [](ViewerState& s) { s.minimum = 0, s.maximum = 6; }, kPaletteCircular, true,
         false},
        {"circular float -1", 6, [](ViewerState& s) { s.minimum = -1, s.maximum = 6; }, kPaletteCircular, false,
         false},
        {"circular float 7", 7, [](ViewerState& s) { s.minimum = 0, s.maximum = 7; }, kPaletteCircular, false,
         false},
        {"circular unset max", 7, [](ViewerState& s) { s.maximum = 9, s.maximumSet = false; }, kPaletteCircular,
         true, false},
        {"circular 16-bit", 3, Plain, kPaletteCircular, false, false},
        {"elevation checked", 7, [](ViewerState& s) { s.paletteCode = 9; }, kPaletteElevation, true, true},
        // Look-up methods.
        {"linear checked", 2, Plain, kLookupLinear, true, true},
        {"gamma checked", 2, [](ViewerState& s) { s.lookUpMethod = 1; }, kLookupGamma, true, true},
        {"range clamps to last", 3, [](ViewerState& s) { s.lookUpMethod = 4; }, kLookupRange, true, true},
        {"rank shows uniform item", 3, [](ViewerState& s) { s.lookUpMethod = 3; }, kLookupRange, true, true},
        {"component gamma", 4, [](ViewerState& s) { s.component = true, s.viewGamma = 2, s.lookUpMethod = 0; },
         kLookupGamma, true, true},
        {"component linear", 4, [](ViewerState& s) { s.component = true, s.lookUpMethod = 2; }, kLookupLinear,
         true, true},
        {"uniform complex", 8, Plain, kLookupUniform, true, false},
        {"uniform spectrum component", 9, component, kLookupUniform, false, false},
        {"uniform 16", 3, Plain, kLookupUniform, false, false},
        {"range 8", 2, Plain, kLookupRange, false, false},
        {"range 16", 3, Plain, kLookupRange, true, false},
        {"range 32", 5, Plain, kLookupRange, true, false},
        {"range float", 6, Plain, kLookupRange, true, false},
        {"range double", 7, Plain, kLookupRange, true, false},
        {"range rgb", 4, Plain, kLookupRange, false, false},
        {"range complex", 8, Plain, kLookupRange, false, false},
        {"range complex component", 8, component, kLookupRange, true, false},
        // Components: grey while a smooth buffer is shown.
        {"red plain", 4, Plain, kViewRed, true, false},
        {"red smooth", 4, smooth, kViewRed, false, false},
        {"all checked rgb", 4, Plain, kViewAll, true, true},
        {"all checked complex", 8, [](ViewerState& s) { s.componentItem = 2; }, kViewAll, true, true},
        {"real checked", 8, [](ViewerState& s) { s.component = true, s.componentItem = 3; }, kViewReal, true, true},
        {"magnitude smooth", 9, [](ViewerState& s) { s.smooth = true, s.zoomOne = false, s.componentItem = 2; },
         kViewMagnitude, false, false},
        // Always available.
        {"copy", 1, smooth, kCopy, true, false},
        {"print", 9, component, kPrint, true, false},
        // Top level.
        {"palette menu grey", 2, Plain, TopLevel(kPalettePosition), true, false},
        {"palette menu binary", 1, Plain, TopLevel(kPalettePosition), false, false},
        {"palette menu rgb", 4, Plain, TopLevel(kPalettePosition), false, false},
        {"palette menu complex", 8, Plain, TopLevel(kPalettePosition), false, false},
        {"look-up menu", 3, Plain, TopLevel(kLookUpPosition), true, false},
        {"look-up menu after a palette", 3, [](ViewerState& s) { s.lookUpMenu = false; }, TopLevel(kLookUpPosition),
         false, false},
        {"look-up menu with clusters", 2, [](ViewerState& s) { s.clusterPalette = true; }, TopLevel(kLookUpPosition),
         false, false},
    };
    // Each row starts from a fresh state, so no change leaks into the next. The checks don't stop
    // the loop, and the row's text tells which case failed.
    for (const Row& row : rows) {
        ViewerState s;
        s.typeCode = row.typeCode;
        // The range is set before the row's change so that the change can override it: the
        // circular row for 0..6 replaces 255 with 6. Swapping the order would undo such rows.
        s.minimum = 0;
        s.maximum = 255;
        row.change(s);
        const CommandState c = CommandStateOf(row.id, s);
        EXPECT_EQ(c.enabled, row.enabled) << row.what;
        EXPECT_EQ(c.checked, row.checked) << row.what;
    }
}

// Goes through 72 states, nine types by eight flag combinations. Exclusion is checked from both
// sides: a smooth view greys the component commands, and a shown component greys the smooth zoom.
TEST(ViewerMenu, EveryTypeHasEveryCommandDecided) {
    // Over the nine types and the display states, the zoom and component rules hold together:
    // a component and a smooth buffer never come to be shown at once.
    for (int type = 1; type <= 9; ++type) {
        for (int bits = 0; bits < 8; ++bits) {
            ViewerState s;
            s.typeCode = type;
            // The three low bits of the counter are the flags: bits = 5 means smooth with a
            // profile window and no level overlay.
            s.smooth = bits & 1;
            // Keeps the state consistent, as a smooth view is never at zoom 1.
            s.zoomOne = !s.smooth;
            s.levelOverlay = bits & 2;
            s.profileWindow = bits & 4;
            const bool smoothOffered = CommandStateOf(kZoomSmooth, s).enabled;
            // The current smooth flag plays no part here: choosing smooth again stays possible.
            EXPECT_EQ(smoothOffered, type != 1 && !s.levelOverlay && !s.profileWindow) << type << " " << bits;
            // Relies on the ids from kViewAll to kViewImaginary being consecutive. The rule
            // ignores the type, so it holds even for type 1.
            for (int id = kViewAll; id <= kViewImaginary; ++id) EXPECT_EQ(CommandStateOf(id, s).enabled, !s.smooth);
            // Set last, because the checks above need the state without a component. From here
            // smooth is refused whatever the other flags say.
            s.component = true;
            EXPECT_FALSE(CommandStateOf(kZoomSmooth, s).enabled);
        }
    }
}

// The edge lies between 255, which opens no dialog, and 256, which does. The cases start at 0, so
// the span equals the upper bound.
TEST(ViewerMenu, RangeOpensOnlyOverSpansAbove255) {
    EXPECT_FALSE(RangeOpensDialog(0, 200));
    EXPECT_FALSE(RangeOpensDialog(0, 255));
    EXPECT_TRUE(RangeOpensDialog(0, 256));
    EXPECT_TRUE(RangeOpensDialog(0, 4000));
}

// The texts are compared character by character, including the space that ends the FCM message, so
// any rewording has to be made here as well.
TEST(ViewerMenu, PaletteErrorsHaveTheirOwnTexts) {
    EXPECT_EQ(PaletteErrorText(12122), "Problem with palette. Colour index is outside palette boundaries");
    EXPECT_EQ(PaletteErrorText(12120),
              "Attempt to create a elevation palette with number of distinct levels exceeding ELEVATION_PAL_SIZE");
    EXPECT_EQ(PaletteErrorText(12126),
              "Attempt to display the image with fuzzy c-means palette without prior calculation of FCM ");
    EXPECT_EQ(PaletteErrorText(12116),
              "Display bitmap for the image cannot be created because display LUT is of a wrong type");
    // These two codes have no text of their own and give an empty string instead of a general
    // message; 12127 comes right after a code that has one.
    EXPECT_TRUE(PaletteErrorText(12127).isEmpty());
    EXPECT_TRUE(PaletteErrorText(360).isEmpty());
}

}  // namespace
