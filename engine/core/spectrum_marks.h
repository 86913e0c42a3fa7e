#pragma once
#include <cstdint>

namespace OZOengine {

// What a spectrum carries about itself beyond its pixels, so that the inverse transform need not
// guess it from the values. Images start unmarked; the forward and the kernel transform mark their
// results, a copy keeps the marks, the half-image shift toggles the layout, and image files carry
// them in the spectrum's description. An unmarked spectrum is judged by its values as before.
enum class SpectrumLayout : uint8_t {
    Unmarked,
    Centred,  // zero frequency at (W/2, H/2)
    Corner,   // zero frequency at (0, 0)
};

enum class SpectrumSource : uint8_t {
    Unmarked,
    Image,   // transform of an image placed in the middle of the work array
    Kernel,  // transform of a kernel centred on the origin: the inverse swaps it back to the middle
};

struct SpectrumMarks {
    SpectrumLayout layout = SpectrumLayout::Unmarked;
    SpectrumSource source = SpectrumSource::Unmarked;
    bool operator==(const SpectrumMarks&) const = default;
};

// The layout after the quadrants of the spectrum have been exchanged (a half-image shift).
constexpr SpectrumLayout ShiftedLayout(SpectrumLayout layout) {
    return layout == SpectrumLayout::Centred  ? SpectrumLayout::Corner
           : layout == SpectrumLayout::Corner ? SpectrumLayout::Centred
                                              : SpectrumLayout::Unmarked;
}

}  // namespace OZOengine
