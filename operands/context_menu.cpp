/*
 * Builds the operand context menus as trees of MenuNode and finds or changes entries in them. A
 * type code leads through a table of menu ids to LoadMenuResource, which has the section builders
 * assemble a new tree for that image type. The builders pair nodes with masks of pixel types, and
 * For keeps the ones that fit, from the innermost popup outwards. Callers then grey or check
 * entries by their exact text, so the texts serve as keys as well as labels. OperandCommandText
 * goes the other way, from a command id to its wording, by building the menus in turn and
 * searching them.
 */
#include "operands/context_menu.h"

#include <memory>

#include "engine/core/pixel_format.h"
#include "engine/core/status_codes.h"
#include "operations/catalogue/operation_catalogue.h"

// Each text is matched against the direct children of the node reached so far, so the path must
// name every level, the menu title included: {"Insert After value", "Binary", "Arithmetic", "Add"}
// reaches command 32785. An empty path returns this node. The result points into the tree and is
// valid only while the item vectors above it stay unchanged.
const MenuNode* MenuNode::Find(std::initializer_list<std::string_view> path) const {
    const MenuNode* node = this;
    for (std::string_view text : path) {
        const MenuNode* next = nullptr;
        for (const MenuNode& item : node->items) {
            if (item.text == text) {
                next = &item;
                break;
            }
        }
        if (!next) return nullptr;
        node = next;
    }
    return node;
}

namespace {

// Searches by exact text, counting '&' and trailing spaces, and can return a popup as well as a
// command. Where a text occurs twice, the first hit in search order wins: "Functions" in the value
// menu gives the popup under Unary, and the one under Binary can't be reached this way.
MenuNode* FindByText(MenuNode& menu, std::string_view text) {
    for (MenuNode& item : menu.items) {
        if (!item.separator && item.text == text) return &item;
    }
    // Popups are entered only after the whole level has been compared, so an entry at this level
    // wins over one of the same text nested in an earlier popup.
    for (MenuNode& item : menu.items) {
        if (item.IsPopup()) {
            if (MenuNode* found = FindByText(item, text)) return found;
        }
    }
    return nullptr;
}

MenuNode Command(int id, std::string text, bool greyed = false) { return MenuNode::Command(id, std::move(text), greyed); }
MenuNode Popup(std::string text, std::vector<MenuNode> items) { return MenuNode::Popup(std::move(text), std::move(items)); }
MenuNode Separator() { return MenuNode::Separator(); }

// The root is an unnamed node whose single child is the titled popup, so the entries proper begin
// two levels below the returned node.
MenuNode Bar(std::string title, std::vector<MenuNode> items) {
    MenuNode bar;
    bar.items.push_back(Popup(std::move(title), std::move(items)));
    return bar;
}

// Pixel types of the image menus, as a mask: the bits of the catalogue's offered types.
enum : unsigned {
    B = offer::BIN, E8 = offer::G8, S16 = offer::G16, RGB = offer::RGB, I32 = offer::U32, F = offer::FLT,
    D = offer::DBL, C = offer::CPX, ALL = offer::ALL, NB = offer::NB,
};

// The builders take this result as t and compare it with == and in a switch as well as with &, so
// it has to be a single bit; a combination of types would match no case.
unsigned TypeBit(int typeCode) { return offer::ImageTypeBit(typeCode); }

// A menu entry or popup offered to the types in mask.
struct Entry {
    // An entry is kept when this shares a bit with the menu's type; 0 keeps it out of all menus,
    // which TernaryItems uses to switch an entry off.
    unsigned mask;
    MenuNode node;
};

// Filters entries for one type and keeps their order. Inner lists are filtered before the popup
// around them is made, so emptiness travels outwards: if the catalogue offers none of a popup's
// commands on this type, the inner call returns an empty list and the outer call drops the popup
// too. The entries are taken by value because their nodes are moved out.
std::vector<MenuNode> For(unsigned type, std::vector<Entry> entries) {
    std::vector<MenuNode> out;
    for (Entry& e : entries) {
        if (!(e.mask & type)) continue;
        // Without items, id or separator flag a node has nothing to show or run. Real commands
        // pass because their ids are not 0.
        if (e.node.items.empty() && e.node.id == 0 && !e.node.separator) continue;  // emptied popup
        out.push_back(std::move(e.node));
    }
    return out;
}

// States the mask by hand, where O takes it from the catalogue. This is needed when one id has
// different texts or places by type, as 32828 does in the statistics, since a catalogue row yields
// one mask for the id.
Entry E(unsigned mask, int id, std::string text) { return {mask, Command(id, std::move(text))}; }
// An operation command offered on the types of its catalogue row.
Entry O(int id, std::string text) { return {OfferedTypes(id) & offer::ALL, Command(id, std::move(text))}; }
// The mask governs the popup alone. Items given as a plain list of commands, such as those of
// "Rotate", are not filtered and appear on every type the popup passes; lists that depend on the
// type must go through For first.
Entry P(unsigned mask, std::string text, std::vector<MenuNode> items) {
    return {mask, Popup(std::move(text), std::move(items))};
}

// The binary and integer types, RGB included, get their save commands in a "Save" popup, while the
// other types have them directly among the I/O entries. "Replace" and "File batch" start greyed,
// and EnableMenuItemByText can turn them on.
std::vector<MenuNode> IoItems(unsigned t) {
    std::vector<Entry> io = {
        {ALL, Command(32775, "Replace", true)},
        {ALL, Command(32970, "File batch", true)},
        O(32848, "Subimage"),
    };
    if (t & (B | E8 | S16 | RGB | I32)) {
        std::vector<Entry> save = {
            E(B | E8 | RGB, 32777, "Save BMP"),
            E(ALL, 32825, t == E8 ? "Save TIF" : "SaveTIF"),
            E(E8 | RGB, 32880, "Save JPEG"),
        };
        // 16-bit images list the histogram before the text file and the other types the reverse,
        // so the two entries are appended in separate branches.
        if (t == S16) {
            save.push_back(E(S16, 33086, "Save Histogram "));
            save.push_back(E(S16, 33130, "Save TXT"));
        } else {
            save.push_back(E(E8 | RGB | I32, 33130, "Save TXT"));
            // The trailing space is part of the text, and a lookup by text must include it.
            save.push_back(E(E8 | RGB | I32, 33086, "Save Histogram "));
        }
        io.push_back(P(ALL, "Save", For(t, std::move(save))));
    } else {
        io.push_back(E(ALL, 32825, "Save TIF"));
        io.push_back(E(F | D, 33130, "Save TXT"));
        io.push_back(E(ALL, 33086, "Save Histogram "));
    }
    return For(t, std::move(io));
}

// Nothing is filtered here: each case is the full list for one source type. The same wording can
// have another id for another source, as "To 8-bit grey" is 32904 from 16-bit and 32843 from RGB,
// so a command can't be told by its text alone. "To Complex" is the exception, with 33100 for each
// source that has it.
std::vector<MenuNode> ConvertItems(unsigned t) {
    switch (t) {
        case B:
            return {Command(32816, "To 8-bit grey"), Command(32835, "To 16-bit grey"),
                    Command(32836, "To 24-bit RGB"), Command(32837, "To 32-bit grey"),
                    Command(32941, "To Float grey"), Command(32882, "To Double grey"),
                    Command(33100, "To Complex")};
        case E8:
            return {Command(32839, "To 16-bit grey"), Command(32840, "To 24-bit RGB"),
                    Command(32841, "To 32-bit grey"), Command(32944, "To Float grey"),
                    Command(32883, "To Double grey"), Command(33100, "To Complex"),
                    Command(32879, "Combine RGB (red)"), Command(33124, "Combine Compex (Real)")};
        case S16:
            return {Command(32904, "To 8-bit grey"), Command(32902, "To 32-bit grey"),
                    Command(32940, "To Float grey"), Command(32903, "To Double grey"),
                    Command(33100, "To Complex"), Command(33124, "Combine Compex (Real)"),
                    Command(33126, "Bayer to red"), Command(33127, "Bayer to green"),
                    Command(33128, "Bayer to blue")};
        case RGB:
            return {Command(32843, "To 8-bit grey"), Command(32868, "16-bit grey PC"),
                    Command(32861, "To 32-bit packed"), Command(32874, "Extract red"),
                    Command(32875, "Extract green"), Command(32876, "Extract blue"),
                    Command(32918, "Extract hue"), Command(32919, "Extract saturation"),
                    Command(32920, "Extract intensity"), Command(32885, "Extract first PC"),
                    Command(33124, "Combine Compex (Real)")};
        case I32:
            return {Command(32905, "To 8-bit grey"), Command(32906, "To 16-bit grey"),
                    Command(32942, "To Float grey"), Command(32907, "To Double grey"),
                    Command(33100, "To Complex"), Command(33124, "Combine Compex (Real)")};
        case F:
            return {Command(32936, "To 8-bit grey"), Command(32937, "To 16-bit grey"),
                    Command(32938, "To 32-bit grey"), Command(32939, "To Double grey"),
                    Command(33100, "To Complex"), Command(32921, "Combine HSI (hue)"),
                    Command(33124, "Combine Compex (Real)")};
        case D:
            return {Command(32897, "To 8-bit grey"), Command(32898, "To 16-bit grey"),
                    Command(32899, "To 32-bit grey"), Command(32943, "To Float grey"),
                    Command(33100, "To Complex"), Command(33124, "Combine Compex (Real)")};
        case C:
            return {Command(33105, "To 8-bit grey"), Command(33104, "To 16-bit grey"),
                    Command(33103, "To 32-bit grey"), Command(33102, "To Float grey"),
                    Command(33101, "To Double grey"), Command(33106, "Real Component"),
                    Command(33107, "Imaginary Component"), Command(33108, "Magnitude Component"),
                    Command(33109, "Argument Component")};
        // A value that is not exactly one of the bits above gives an empty list, which ImageMenu
        // still places under "Convert".
        default:
            return {};
    }
}

// insertAfter changes only the order of two threshold entries, and only for RGB; the set of
// commands is the same in both menus.
std::vector<MenuNode> UnaryItems(unsigned t, bool insertAfter) {
    std::vector<Entry> threshold = {O(32812, "SIS"), O(32838, "Max.Variance")};
    const Entry isoData = O(33071, "IsoData");
    const Entry blobs = O(32863, "Label histo blobs");
    // The RGB insert-after menu has the blob entry before IsoData, while all other menus have
    // IsoData first. The threshold list is therefore put together before the main list, which
    // moves it in as a whole.
    if (insertAfter && t == RGB) {
        threshold.push_back(blobs);
        threshold.push_back(isoData);
    } else {
        threshold.push_back(isoData);
        threshold.push_back(blobs);
    }
    threshold.push_back(O(33119, "Multyple SIS"));

    // The order of the entries is the order on screen. Where one id appears twice, the masks
    // choose the wording: 32828 has the mask RGB for one text and NB & ~RGB for the other, so an
    // RGB menu shows it once, with the RGB text.
    return For(t, {
        P(ALL, "Arithmetic", For(t, {O(32774, "Invert"), O(32786, "Add"), O(32787, "Multiply"),
                                     O(32790, "XOR")})),
        P(B, "Fill", For(t, {O(32813, "Flood fill"), O(32814, "Fill holes")})),
        P(NB, "Functions", For(t, {O(152, "Equalise Histogram"), O(33027, "ABS()")})),
        P(NB, "Threshold", For(t, std::move(threshold))),
        P(ALL, "Morphology",
          For(t, {O(32851, "Elem. Dilation 8-conn"), O(32971, "Elem. Dilation 4-conn"),
                  O(32852, "Elem. Erosion 8-conn"), O(32972, "Elem. Erosion 4-conn"),
                  O(32853, "Elem. Opening 8-conn"), O(32973, "Elem. Opening 4-conn"),
                  O(32854, "Elem. Closing 8-conn"), O(32974, "Elem. Closing 4-conn"),
                  O(32855, "Skeletonize"), O(32856, "Prune"),
                  O(33077, "Prune non-closed skeletal lines"), O(32815, "Outline"),
                  O(32857, "Watershed")})),
        P(B, "Label connected components",
          For(t, {O(32829, "Label 8-neighbours"), O(33056, "Label by area 8-neighbours"),
                  O(33080, "Label 4-neighbours"), O(33081, "Label by area 4-neighbours")})),
        P(B, "Distance", For(t, {O(32831, "Distance black outside"), O(33125, "Distance white outside")})),
        P(NB, "Filters", For(t, {O(32844, "Sobel"), O(32935, "Modified Roberts")})),
        P(NB, "Transforms",
          For(t, {O(33026, "Direction of gradient"), O(33092, "FFT"), O(33094, "Reverse FFT")})),
        P(RGB, "Histogram",
          For(t, {O(32949, "RG histogram image"), O(32950, "RB histogram image"),
                  O(32951, "BG histogram image"), O(32953, "HI histogram image"),
                  O(32955, "HS histogram image"), O(32956, "IS histogram image")})),
        P(ALL, "Geometry",
          For(t, {O(32998, "&Crop"), O(33006, "Crop mask"), O(33110, "Shift origin by half-image"),
                  P(ALL, "Rotate", {Command(33004, "Rotate right 90 deg"), Command(33005, "Rotate left 90 deg.")}),
                  P(ALL, "Resample",
                    For(t, {O(33112, "Upsample"), O(33113, "Downsample"),
                            O(33115, "Duplicate in X and Y"), O(33116, "Halve in X and Y")})),
                  P(ALL, "Expand/Contract",
                    {Command(33036, "Expand image by half each side"),
                     Command(33037, "Contract image by quarter each side")}),
                  P(ALL, "Probe Images",
                    {Command(420, "Create top edge probe"), Command(421, "Create bottom edge probe"),
                     Command(422, "Create left edge probe"), Command(423, "Create right edge probe")})})),
        P(ALL, "Statistics",
          For(t, {O(32809, "Mean"), O(32811, "STDEV"), O(33012, "Image width"),
                  O(33013, "Image height"), O(32922, "Blob count"), O(32923, "Average area"),
                  O(32826, "Histo max"), E(RGB, 32828, "Histo max RGB level"),
                  E(NB & ~RGB, 32828, "Histo max grey level"), O(32912, "Minimum"), O(33044, "Median"),
                  O(32913, "Maximum"), E(B, 32947, "Total foreground area"),
                  E(NB, 32947, "Total sum of intensities"), O(32995, "Min. distance to bottom border"),
                  O(32924, "Average MER diagonal"), O(32990, "Min. distance to right border"),
                  O(32994, "Min. distance to left border"), O(32993, "Min. distance to top border")})),
    });
}

// The popups are built as named entries first because their order depends on the type. Those that
// do not suit the type may be empty at this point and are dropped by the For in the return
// statement.
std::vector<MenuNode> BinaryItems(unsigned t) {
    Entry arithmetic = P(NB, "Arithmetic",
                         For(t, {E(NB, 32785, "Add"), E(NB, 32802, "Subtract"), E(NB, 32788, "Multiply"),
                                 E(NB, 32789, "Divide"), E(NB, 32910, "Minimum"), E(NB, 32911, "Maximum")}));
    Entry functions = P(NB, "Functions",
                        For(t, {E(NB, 33035, "Pow(a,X)"), O(33087, "Reassign dark outliers"),
                                O(33088, "Reassign bright outliers"),
                                O(33089, "Reassign dark and bright outliers")}));
    Entry threshold = P(ALL, "Threshold",
                        For(t, {O(32914, "Area larger than"), O(32915, "Area smaller than"),
                                O(33042, "Eccentricity larger than"), O(33043, "Eccentrisity smaller than"),
                                O(32793, "More Than"), O(32830, "Equal"), O(32881, "Fuzzy c-means"),
                                O(33078, "Segment by skeleton"), O(33040, "Trace ridges"),
                                O(32957, "By red-green histogram"), O(32959, "By blue-green histogram"),
                                O(32960, "By red-blue histogram"),
                                O(32961, "By hue-intensity histogram"),
                                O(32962, "By hue-saturation histogram"),
                                O(32963, "By intensity-saturation histogram")}));
    // The mask leaves out the float, double and complex types, so those menus have no "Bitwise"
    // popup whatever the catalogue offers for its commands.
    Entry bitwise = P(B | E8 | S16 | RGB | I32, "Bitwise",
                      For(t, {O(32797, "AND"), O(32799, "OR"), O(32791, "XOR")}));
    Entry morphology = P(ALL, "Morphology",
                         For(t, {O(32800, "Dilate sym. kernel"), O(32801, "Erode sym.kernel"),
                                 O(32833, "Open sym. kernel"), O(32834, "Close sym. kernel"),
                                 O(33031, "Dilate flat kernel with mask"),
                                 O(33032, "Erode flat kernel with mask"),
                                 O(33033, "Open flat kernel with mask"),
                                 O(33034, "Close flat kernel with mask"), O(32847, "Reconstruct")}));
    Entry filters = P(NB, "Filters",
                      For(t, {O(32832, "Median with sqr. kernel"), O(32986, "Median with circ. kernel"),
                              O(33002, "Separable median"), O(32984, "Fast isotropic low pass"),
                              O(32859, "Binomial low pass"), O(32933, "Convolution with rect. kernel"),
                              O(32934, "Convolution with ellpt. kernel"), O(33039, "Toggle contrast")}));
    Entry transforms = P(NB, "Transforms",
                         For(t, {O(32900, "Variance"), O(33123, "Sum of squared differences"),
                                 O(33122, "Variance trend"), O(32964, "Texture directionality"),
                                 O(33111, "FFT on kernel image")}));
    Entry guesswork = P(NB, "Guesswork",
                        For(t, {O(33057, "Interpolate under mask anisotropic"),
                                O(33061, "Interpolate under mask directional"),
                                O(33072, "Fill mask with bright background"),
                                O(33091, "Fill mask with neighbours")}));
    Entry geometry = P(ALL, "Geometry",
                       For(t, {O(33011, "Crop by mask"), O(33117, "Expand Image Mirror Border"),
                               O(33118, "Crop Image")}));
    Entry statistics = P(NB, "Statisics",
                         For(t, {O(32909, "Count pixels for histo level"),
                                 O(32908, "Count pixels above grey level"), O(33007, "Mean of masked area"),
                                 O(33008, "STDEV of masked area"), O(33009, "Minimum of masked area "),
                                 O(33045, "Median of masked area"), O(33010, "Maximum of masked area")}));
    // Binary images have their own order, with the bitwise and morphology popups before the
    // threshold one, and only the popups whose masks include B are listed.
    if (t == B) return For(t, {bitwise, morphology, threshold, geometry});
    return For(t, {arithmetic, functions, threshold, bitwise, morphology, filters, transforms, guesswork, geometry,
                   statistics});
}

std::vector<MenuNode> TernaryItems(unsigned t, bool insertAfter) {
    // The 32-bit operations menu has the threshold by another image's statistics among the transforms.
    const bool statsInTransforms = (t == I32 && !insertAfter);
    return For(t, {
        P(NB, "Fillters",
          For(t, {O(32988, "Local Mean Within Intensity Range"),
                  O(33075, "Local Median Within Intensity Range"),
                  O(33038, "Local Median Outside Intensity Range "),
                  O(32989, "Maximize Contrast Within Intensity Range"),
                  O(32999, "Local Min. Within Intensity Range"),
                  O(33001, "Local Max. Within Intensity Range"), O(33059, "Smooth along a line")})),
        P(NB, "Threshold",
          For(t, {O(32996, "Threshold at local average with range"),
                  O(33049, "Threshold above local average with range"),
                  O(33050, "Threshold below local average with range"), O(33074, "Cluster neighbours"),
                  E(statsInTransforms ? (NB & ~I32) : NB, 33120, "Threshold by stats of other image"),
                  O(33121, "Threshold by relative stats of other image")})),
        P(NB, "Transforms",
          For(t, {O(33030, "Local variance with intensity range"),
                  E(statsInTransforms ? I32 : 0u, 33120, "Threshold by stats of other image")})),
    });
}

// Puts the sections for one type under the title. The insert-after form lacks "I/O" and "Comment"
// but has no command that the operations form lacks, which lets OperandCommandText search the
// operations menus alone. The sections are pushed directly rather than through For, so an empty
// one is not dropped here.
MenuNode ImageMenu(int typeCode, bool insertAfter, const char* title) {
    const unsigned t = TypeBit(typeCode);
    std::vector<MenuNode> items;
    if (!insertAfter) items.push_back(Popup("I/O", IoItems(t)));
    items.push_back(Popup("Convert", ConvertItems(t)));
    items.push_back(Popup("Unary", UnaryItems(t, insertAfter)));
    items.push_back(Popup("Binary", BinaryItems(t)));
    if (t != B) items.push_back(Popup("Ternary", TernaryItems(t, insertAfter)));
    items.push_back(Popup("Condition", {Command(33053, "If operands equal")}));
    if (!insertAfter) items.push_back(Command(32873, "Comment"));
    return Bar(title, std::move(items));
}

// Shared by the value operations menu and the insert-after menu. Each call returns new nodes, so
// LoadMenuResource may move them into its own list. Some ids are those of the image menus (33053,
// "If operands equal"), others are not: "ABS()" is 33029 here and 33027 for images.
std::vector<MenuNode> ValueOperationItems() {
    return {
        Popup("Unary", {Popup("Functions", {Command(33029, "ABS()")}),
                        Popup("Kernel creation", {Command(33041, "Make B/W circle"),
                                                  Command(33047, "Make B/W vertical line"),
                                                  Command(33048, "Make B/W horizontal line")})}),
        Popup("Binary", {Popup("Arithmetic", {Command(32785, "Add"), Command(32802, "Subtract"),
                                              Command(32788, "Multiply"), Command(32789, "Divide"),
                                              Command(32910, "Minimum"), Command(32911, "Maximum")}),
                         Popup("Functions", {Command(33035, "Pow(a,X)")}),
                         Popup("Kernel creation", {Command(33069, "Make normalised Gaussian kernel")})}),
        Popup("Condition", {Command(33052, "If this value is larger"), Command(33053, "If operands equal")}),
    };
}

// Ties one image type to its two menus; both lookups, by type code and by menu id, read these
// rows.
struct ImageMenuRow {
    int typeCode;
    int operations;
    const char* operationsTitle;
    // A menu id here, unlike the bool of the same name that ImageMenu and the builders take.
    int insertAfter;
    const char* insertAfterTitle;
};

// The menu ids must differ from each other, as LoadMenuResource stops at the first row that
// matches. The order of the rows matters too: OperandCommandText searches the menus in this order
// and takes the first wording it finds.
constexpr ImageMenuRow kImageMenus[] = {
    {1, 163, "Operatns On Bin Images", 434, "Insert After Bin Image"},
    {2, 137, "Operations on 8-bit images", 440, "Insert After 8-bit image"},
    {3, 193, "Operations on 16-bit images", 435, "Insert After  16-bit image"},
    {4, 194, "Operations on 24-bit images", 436, "Insert After 24-bit image"},
    {5, 175, "Operations on 32-bit images", 438, "Insert After 32-bit image"},
    {6, 323, "Operations on 32-bit float images", 437, "Insert After 32-bit float image"},
    {7, 233, "Operations on 64-bit images", 439, "Insert After 64-bit image"},
    {8, 518, "Operations on 128-bit images", 519, "Insert After 128-bit image"},
};

const ImageMenuRow* ImageRow(int typeCode) {
    // A spectrum has no row of its own and shares the menus of complex images. The code is
    // replaced before the search, so both menu id functions treat the two alike.
    if (typeCode == OZOengine::IMG_SPECTRUM) typeCode = OZOengine::IMG_COMPLEX;
    for (const ImageMenuRow& row : kImageMenus) {
        if (row.typeCode == typeCode) return &row;
    }
    return nullptr;
}

}  // namespace

// Sets the state rather than toggling it: flags without MENU_GREYED enable the entry, and other
// bits are ignored. If the text names a popup, only the popup's own flag changes and its items
// keep theirs. A text that is not found leaves the tree as it was and returns
// ST_MENU_ITEM_MISSING.
int EnableMenuItemByText(MenuNode& menu, std::string_view text, int flags) {
    MenuNode* item = FindByText(menu, text);
    if (!item) return OZOengine::ST_MENU_ITEM_MISSING;
    item->greyed = (flags & MENU_GREYED) != 0;
    return 0;
}

// Finds the entry as EnableMenuItemByText does, so of several entries with the same text only the
// first in search order is changed. Flags without MENU_CHECKED clear the mark.
int CheckMenuItemByText(MenuNode& menu, std::string_view text, int flags) {
    MenuNode* item = FindByText(menu, text);
    if (!item) return OZOengine::ST_MENU_ITEM_MISSING;
    item->checked = (flags & MENU_CHECKED) != 0;
    return 0;
}

// Returns 0 for a type code without a row; no row of the table uses 0 as a menu id.
int ImageOperationsMenuId(int typeCode) {
    const ImageMenuRow* row = ImageRow(typeCode);
    return row ? row->operations : 0;
}

int ImageInsertAfterMenuId(int typeCode) {
    const ImageMenuRow* row = ImageRow(typeCode);
    return row ? row->insertAfter : 0;
}

namespace {

// Walks the items in order and enters each popup as it comes to it, unlike FindByText, which
// finishes a level first. Popups themselves never match, so the result is a leaf entry.
const MenuNode* FindById(const MenuNode& menu, int id) {
    for (const MenuNode& item : menu.items) {
        if (!item.separator && !item.IsPopup() && item.id == id) return &item;
        if (item.IsPopup())
            if (const MenuNode* found = FindById(item, id)) return found;
    }
    return nullptr;
}

}  // namespace

// Searches the value menu, then the image operations menus in table order, and returns the first
// wording found. That decides between differing texts: 32825 gives "SaveTIF" from the binary menu,
// which comes before the 8-bit menu with "Save TIF". An id in none of these menus gives an empty
// string.
std::string OperandCommandText(int commandId) {
    // 0 is the id of nodes that carry no command, so it is turned away before it could match one.
    if (commandId == 0) return std::string();
    std::vector<int> menus{menu_ids::kValueOperations};
    for (const ImageMenuRow& row : kImageMenus) menus.push_back(row.operations);
    for (const int id : menus) {
        // The tree lives for one turn of the loop and item points into it, so the text has to be
        // copied out before the turn ends.
        const MenuNode menu = LoadMenuResource(id);
        const MenuNode* item = FindById(menu, commandId);
        if (!item) continue;
        std::string text;
        // Drops the mnemonic marks, so "&Save" (32842) becomes "Save". The result can therefore
        // differ from the text that the lookups by text expect.
        for (const char c : item->text)
            if (c != '&') text += c;
        return text;
    }
    return std::string();
}

// Builds a new tree on each call, so greyed and checked marks set on one tree do not carry over to
// the next. The value and input menus are handled by the switch, and the remaining ids are looked
// up in the image table.
MenuNode LoadMenuResource(int resourceId) {
    switch (resourceId) {
        case menu_ids::kValueOperations: {
            std::vector<MenuNode> items = {Command(32781, "&Edit"), Command(32842, "&Save")};
            // The shared value operations are put between the edit and save commands and the
            // separator, as direct entries of the menu and not in a popup of their own.
            for (MenuNode& n : ValueOperationItems()) items.push_back(std::move(n));
            items.push_back(Separator());
            items.push_back(Command(32873, "Comment"));
            items.push_back(Popup("Calibration units", {Command(32928, "&Linear"), Command(32929, "&Area")}));
            return Bar("Operations on values", std::move(items));
        }
        case menu_ids::kValueInsertAfter:
            return Bar("Insert After value", ValueOperationItems());
        case menu_ids::kInsertInputBefore:
            return Bar("Insert i/o operation before", {Command(32778, "Image"), Command(32784, "Scalar")});
        default:
            break;
    }
    for (const ImageMenuRow& row : kImageMenus) {
        if (row.operations == resourceId) return ImageMenu(row.typeCode, false, row.operationsTitle);
        if (row.insertAfter == resourceId) return ImageMenu(row.typeCode, true, row.insertAfterTitle);
    }
    // An unknown id gives a node without items instead of an error; searching it by text finds
    // nothing, so the enable and check functions return ST_MENU_ITEM_MISSING.
    return {};
}
