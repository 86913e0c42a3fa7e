#pragma once
#include <cstdint>

namespace OZOengine {

// A colour-table entry as bitmaps and palettes store it.
struct PaletteEntry {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
};
static_assert(sizeof(PaletteEntry) == 4);

// A rectangle of pixel coordinates; all four 0 is the empty answer.
struct IntRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const IntRect&) const = default;
};

}  // namespace OZOengine
