/*
 * Builds the colour tables that stand for pixel values and the scales that map a value range onto
 * their entries. OZO_Palettizer holds a four-byte table, a three-byte table or none at all, and
 * tableKind_, entries_, paletteCode_ and lookUpMethod_ together describe the palette in force, so
 * a palette method has to keep the four in step. Palette methods check size and table kind, fill
 * entries through PutEntry or copy a stored table, and return 0 or a status code. Custom and
 * cluster colours are stored first and copied into the live table when their code is applied; on
 * four-byte tables both use savedTable_, so the later one stored is what gets copied. PrepareScale
 * turns the range and entry count into factors and has to run after the last change to either or
 * to the palette code.
 */
#include "operands/palettizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <new>
#include <numbers>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"

using namespace OZOengine::status_codes;
using OZOengine::PixelValue;

namespace {

// Both the highest entry count accepted and the nominal entry count of a 24-bit palettizer, which
// has no table behind it.
constexpr uint64_t kMaxColours = 0xFFFFFF;
constexpr int kTableEntries = 256;
// The four-byte table has this fixed room whatever entries_ says, so counts above 256 must be
// refused before anything is copied into it.
constexpr int kTableBytes = kTableEntries * 4;

// A 15-bit generator of its own: the shared C generator is not thread-safe and its range is not
// 0..32767 everywhere. Seeded from the clock, as the random palettes want.
class Random15 {
public:
    Random15()
        : state_(uint32_t(std::chrono::high_resolution_clock::now().time_since_epoch().count())) {}
    // The state wraps modulo 2^32. The result comes from bits 16 to 30 because the low bits of
    // such a generator repeat after short periods.
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return int((state_ >> 16) & 0x7FFF);
    }

private:
    uint32_t state_;
};

// Scales 0..32767 to 0..255 and truncates: 16384 gives 127.5 and so 127, and only 32767 itself
// gives 255.
uint8_t RandomChannel(Random15& random) {
    return uint8_t(float(random.Next()) * 255.0f / 32767.0f);
}

// Span of a range as a double by its kind; the imaginary span of a complex one.
void SpanOf(const PixelValue& span, double& real, double& imaginary) {
    // Cleared first, since only the complex case sets it; PrepareScale reads a zero as "no
    // imaginary axis".
    imaginary = 0;
    switch (span.kind) {
    case OZOengine::VALUE_RGB: real = span.RgbToGrey(); break;
    case OZOengine::VALUE_COMPLEX:
        real = span.d1;
        imaginary = span.d2;
        break;
    case OZOengine::VALUE_TRIPLE: real = span.MeanOfComponents(); break;
    default: real = span.d1; break;
    }
}

}  // namespace

// ---- thresholds, quantiles and ramps

template <class T>
void FillGammaThresholds(T* t, int64_t n, double lo, double hi, double gamma) {
    // Clamps before converting, because casting a double outside the target type's range is
    // undefined.
    auto fit = [](double x) -> T {
        if constexpr (std::is_integral_v<T>) {
            // Written as a negated test so that a NaN becomes 0 along with the negatives.
            if (!(x > 0)) return T(0);
            if (x >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
            return T(x);
        } else {
            if (x > double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
            if (x < double(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
            return T(x);
        }
    };
    if (n <= 0) return;
    t[0] = fit(lo);
    // The fraction is i / n, not i / (n - 1), so hi itself is not used as a threshold. With lo 0,
    // hi 256, n 4 and gamma 2 the table is 0, 16, 64, 144.
    for (int64_t i = 1; i < n; ++i) t[i] = fit(lo + (hi - lo) * std::pow(double(i) / double(n), gamma));
}

// The template's body is visible only here, so a further element type needs its own line or its
// callers will not link.
template void FillGammaThresholds<uint16_t>(uint16_t*, int64_t, double, double, double);
template void FillGammaThresholds<uint32_t>(uint32_t*, int64_t, double, double, double);
template void FillGammaThresholds<float>(float*, int64_t, double, double, double);
template void FillGammaThresholds<double>(double*, int64_t, double, double, double);

// Picks roughly evenly spaced samples from the sorted values and returns how many entries it
// really filled. The caller needs that count: the entries past it hold the smallest value, so the
// table ascends only up to there.
int64_t BuildQuantileTable(const double* values, int64_t n, double* t, int64_t entries) {
    if (entries <= 0) return 0;
    if (n <= 0) {
        std::fill(t, t + entries, 0.0);
        return 0;
    }
    std::vector<double> sorted(values, values + n);
    // NaNs last: with them among the values plain < is no strict weak order.
    std::sort(sorted.begin(), sorted.end(), [](double a, double b) {
        if (std::isnan(a)) return false;
        return std::isnan(b) || a < b;
    });
    std::fill(t, t + entries, sorted[0]);
    // Whole division, so with fewer values than entries the step is 0.
    const int64_t step = n / entries;
    int64_t kept = 1;
    int64_t counter = 0;
    for (int64_t i = 1; i < n && kept < entries; ++i) {
        // The first pick falls at index step + 2 and the next ones step + 1 apart. With 10 values
        // and 4 entries the step is 2, indices 4 and 7 are picked, and 3 is returned, counting the
        // minimum in t[0].
        if (counter > step) {
            t[kept++] = sorted[size_t(i)];
            counter = 0;
        }
        ++counter;
    }
    return kept;
}

// A linear ramp needs only minimum_ and scale_; the table is filled just for a gamma other than 1
// and is all zeros otherwise.
DisplayLevelRamp::DisplayLevelRamp(double minimum, double maximum, int count, double gamma)
    : minimum_(minimum), span_(maximum - minimum), scale_(0), count_(count), gamma_(gamma) {
    if (count <= 0) OZOengine::RaiseStatus(ST_DISPLAY_MIN_ABOVE_MAX);
    if (span_ < 0) {
        // An inversion of up to 1e-5 is taken for rounding and treated as an empty span; a larger
        // one is an error.
        if (-span_ > 1e-5) OZOengine::RaiseStatus(ST_DISPLAY_MIN_ABOVE_MAX);
        span_ = 0;
    }
    // Levels per unit of value: 256 levels over a span of 510 give 0.5. An empty span gets 0
    // instead of a division by zero.
    scale_ = span_ == 0 ? 0.0 : double(count - 1) / span_;
    table_.assign(size_t(count), 0.0);
    if (gamma != 1.0) FillPowerRamp(maximum);
}

// Builds two power curves that meet at 0 in the middle entry, the lower half scaled by the minimum
// and the upper by the maximum. For -100..100, 8 levels and gamma 2 the table is -100, -56.25,
// -25, -6.25, 0, 6.25, 25, 56.25, so the maximum itself is not reached.
void DisplayLevelRamp::FillPowerRamp(double maximum) {
    const int h = count_ / 2;
    table_[0] = minimum_;
    for (int k = 1; k <= h - 1; ++k) table_[size_t(h - k)] = minimum_ * std::pow(double(k) / h, gamma_);
    table_[size_t(h)] = 0;
    // An odd count gives the upper half one entry more than the lower: 9 levels split into 4 and
    // 5.
    const int rest = count_ - h;
    for (int j = 1; j <= rest - 1; ++j) table_[size_t(h + j)] = maximum * std::pow(double(j) / rest, gamma_);
}

// ---- the palettizer

OZO_Palettizer::OZO_Palettizer(int bitsPerPixel, int levels)
    : levels_(bitsPerPixel == 1 ? 2 : bitsPerPixel == 24 ? int(kMaxColours) : 256) {
    // The starting range comes from levels, while the table kind comes from bitsPerPixel alone;
    // the two are independent.
    rangeMin_ = PixelValue::Real(0.0);
    rangeMax_ = PixelValue::Real(double(levels) - 1.0);
    rangeMinDouble_ = 0.0;
    rangeMaxDouble_ = double(levels) - 1.0;
    // Saturation starts at 95 percent of the top level, 242.25 for 256 levels, and not below 1 so
    // that a tiny range keeps a usable span.
    saturation_ = PixelValue::Real(std::max(1.0, (double(levels) - 1.0) * 0.95));
    // Allocated for every table kind, since SetPaletteFromRgb can turn any palettizer into a
    // four-byte one later.
    palette_.assign(size_t(kTableBytes), 0);
    switch (bitsPerPixel) {
    case 1:
        tableKind_ = TABLE_FOUR_BYTE;
        entries_ = 2;
        SetBinaryPalette();
        break;
    case 8:
        tableKind_ = TABLE_FOUR_BYTE;
        entries_ = 256;
        SetGreyPalette();
        break;
    case 24:
        // PutEntry would take this kind for a three-byte table, so a palette method has to turn it
        // away before writing.
        tableKind_ = TABLE_NONE;
        entries_ = kMaxColours;
        paletteCode_ = PALETTE_NONE;
        break;
    default:
        tableKind_ = TABLE_THREE_BYTE;
        entries_ = 256;
        // Has to come before SetGreyPalette, which writes 256 triples into this storage.
        rgbTable_.assign(256 * 3, 0);
        SetGreyPalette();
        break;
    }
    SyncLookUpMethod();
}

OZO_Palettizer::~OZO_Palettizer() = default;

// Writes blue, green, red in that order and leaves a four-byte entry's last byte alone. There is
// no bounds check: i must lie within the table, and the kind must not be TABLE_NONE.
void OZO_Palettizer::PutEntry(uint64_t i, uint8_t blue, uint8_t green, uint8_t red) {
    if (tableKind_ == TABLE_FOUR_BYTE) {
        uint8_t* e = palette_.data() + 4 * i;
        e[0] = blue;
        e[1] = green;
        e[2] = red;
    } else {
        uint8_t* e = rgbTable_.data() + 3 * i;
        e[0] = blue;
        e[1] = green;
        e[2] = red;
    }
}

// Derives the look-up method from the palette code, so it must run after paletteCode_ or gamma_
// changes. Palettes without a case keep whatever method is set once ClearGammaMethod has run.
void OZO_Palettizer::SyncLookUpMethod() {
    ClearGammaMethod();
    switch (paletteCode_) {
    case PALETTE_NONE:
    case PALETTE_GREY:
    case PALETTE_ELEVATION: lookUpMethod_ = GreyOrGammaMethod(); break;
    case PALETTE_CIRCULAR: lookUpMethod_ = LOOKUP_LINEAR; break;
    case PALETTE_DISTINCT:
    case PALETTE_RANDOM: lookUpMethod_ = LOOKUP_RANK; break;
    default: break;
    }
}

// Selects a palette by its code. The ResizeTable calls affect three-byte tables only; a four-byte
// table keeps its entry count, so asking for the binary palette on 256 entries fails with
// ST_DISPLAY_LUT_NOT_BINARY.
int OZO_Palettizer::ApplyPaletteCode(int code) {
    int status = 0;
    switch (code) {
    // Only the code changes here; the table and the look-up method stay as they were.
    case PALETTE_NONE: paletteCode_ = PALETTE_NONE; return 0;
    case PALETTE_BINARY:
        // The table is resized before the palette's checks, as callers have always seen it.
        if ((status = ResizeTable(2)) != 0) return status;
        return SetBinaryPalette();
    case PALETTE_GREY:
        if ((status = ResizeTable(256)) != 0) return status;
        return SetGreyPalette();
    case PALETTE_GREY_SATURATED:
        if ((status = ResizeTable(256)) != 0) return status;
        if ((status = SetGreyPalette()) != 0) return status;
        // The entries are the plain grey ones. The code must be set after SetGreyPalette, which
        // writes its own, and it makes PrepareScale end the range at saturation_ instead of
        // rangeMax_.
        paletteCode_ = PALETTE_GREY_SATURATED;
        lookUpMethod_ = LOOKUP_LINEAR;
        return 0;
    case PALETTE_DISTINCT: return SetDistinctPalette();
    case PALETTE_RANDOM: return SetRandomPalette();
    case PALETTE_LABELS: return SetLabelPalette();
    case PALETTE_CLUSTERS: return ApplyClusterPalette();
    case PALETTE_CUSTOM: return ApplyCustomPalette();
    case PALETTE_ELEVATION:
        if ((status = ResizeTable(513)) != 0) return status;
        return SetElevationPalette();
    case PALETTE_CIRCULAR: return SetCircularPalette();
    default: return ST_PRECALCULATED_PALETTE_UNKNOWN;
    }
}

int OZO_Palettizer::SetBinaryPalette() {
    if (entries_ < 2) return ST_GREY_PALETTE_BELOW_1;
    if (entries_ > 2) return ST_DISPLAY_LUT_NOT_BINARY;
    if (tableKind_ != TABLE_FOUR_BYTE) return ST_DISPLAY_LUT_WRONG_TYPE;
    PutEntry(0, 0, 0, 0);
    PutEntry(1, 255, 255, 255);
    paletteCode_ = PALETTE_BINARY;
    ClearGammaMethod();
    return 0;
}

// Entry i is the grey level i, which is why more than 256 entries cannot be served.
int OZO_Palettizer::SetGreyPalette() {
    if (entries_ < 2) return ST_GREY_PALETTE_BELOW_1;
    if (entries_ > 256) return ST_GREY_PALETTE_ABOVE_256;
    if (tableKind_ == TABLE_NONE) return ST_RGB_PALETTE_TYPE_UNSUPPORTED;
    for (uint64_t i = 0; i < entries_; ++i) PutEntry(i, uint8_t(i), uint8_t(i), uint8_t(i));
    paletteCode_ = PALETTE_GREY;
    lookUpMethod_ = GreyOrGammaMethod();
    return 0;
}

int OZO_Palettizer::SetDistinctPalette() {
    if (entries_ > kMaxColours) return ST_RGB_PALETTE_TOO_LARGE;
    if (tableKind_ == TABLE_NONE) return ST_RGB_PALETTE_TYPE_UNSUPPORTED;
    for (uint64_t j = 0; j < entries_; ++j) {
        // The multiplier is odd, so multiplying by it is one-to-one modulo 2^24: up to kMaxColours
        // entries get different colours and none is black. Entry 0 gets 8366087, that is blue 7,
        // green 168, red 127.
        const uint32_t c = uint32_t(j + 1) * 8366087u;
        PutEntry(j, uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
    }
    paletteCode_ = PALETTE_DISTINCT;
    lookUpMethod_ = LOOKUP_RANK;
    return 0;
}

// Each call seeds a new generator, so the colours differ between calls; entry 0 stays black.
void OZO_Palettizer::FillRandom() {
    Random15 random;
    PutEntry(0, 0, 0, 0);
    for (uint64_t j = 1; j < entries_; ++j) {
        // Drawn into separate variables because the order in which function arguments are
        // evaluated is not fixed.
        const uint8_t b = RandomChannel(random);
        const uint8_t g = RandomChannel(random);
        const uint8_t r = RandomChannel(random);
        PutEntry(j, b, g, r);
    }
}

int OZO_Palettizer::SetRandomPalette() {
    if (entries_ > kMaxColours) return ST_RGB_PALETTE_TOO_LARGE;
    if (tableKind_ == TABLE_NONE) return ST_RGB_PALETTE_TYPE_UNSUPPORTED;
    FillRandom();
    paletteCode_ = PALETTE_RANDOM;
    lookUpMethod_ = LOOKUP_RANK;
    return 0;
}

// Colours whole-number labels. The span is taken between the truncated ends of the range, so
// 0.7..20.9 counts as 20 levels.
int OZO_Palettizer::SetLabelPalette() {
    const double span = std::trunc(rangeMax_.ToDouble()) - std::trunc(rangeMin_.ToDouble());
    // The negated comparison also refuses a NaN span, which must not reach the cast to int below.
    if (!(span <= double(kMaxColours))) return ST_RGB_PALETTE_TOO_LARGE;
    // RGB images have no table to colour.
    if (tableKind_ == TABLE_NONE) return ST_RGB_PALETTE_TYPE_UNSUPPORTED;
    const int levels = int(span);
    paletteCode_ = PALETTE_LABELS;
    labelFlag_ = 1;
    levels_ = levels;
    // Too few entries for one per label: the table keeps its present colours and values are looked
    // up by rank. A 256-entry table takes this way for a range of 0..300, but not for 0..200.
    if (entries_ < uint64_t(std::max(levels, 0))) {
        lookUpMethod_ = LOOKUP_RANK;
        return 0;
    }
    if (tableKind_ == TABLE_FOUR_BYTE) {
        PutEntry(0, 0, 0, 0);
        // The colours repeat every 16 labels.
        for (uint64_t k = 1; k < entries_; ++k) {
            // The bits of the label less one choose the channels. Label 6 gives d = 5, with bits 1
            // and 4 set: blue 127, green 255, red 15.
            const uint64_t d = k - 1;
            const uint8_t blue = (d & 8) ? 0 : (d & 1) ? 127 : 255;
            const uint8_t green = (d & 2) ? 63 : 255;
            const uint8_t red = (d & 4) ? 15 : 255;
            PutEntry(k, blue, green, red);
        }
    } else {
        FillRandom();
    }
    SyncLookUpMethod();
    return 0;
}

// Copies the stored cluster colours into the live table; AllocateClusterPalette must have run
// first, as it sets clusterFlag_. clusterEntries_ already counts entry 0 besides the clusters.
int OZO_Palettizer::ApplyClusterPalette() {
    if (!clusterFlag_) return ST_CLUSTER_PALETTE_BEFORE_CLUSTERS;
    const uint64_t clusters = uint64_t(std::max(clusterEntries_, 0));
    if (tableKind_ == TABLE_FOUR_BYTE) {
        // No more than the palette and the saved table hold.
        const uint64_t n = std::min({clusters, uint64_t(kTableEntries), uint64_t(savedTable_.size() / 4)});
        if (n > 0) std::memcpy(palette_.data(), savedTable_.data(), size_t(n) * 4);
    } else if (tableKind_ == TABLE_THREE_BYTE) {
        // Every cluster label needs its entry.
        if (clusters > entries_) {
            const int status = ResizeTable(clusters);
            if (status != 0) return status;
        }
        // Bounded by the stored table too, so the copy cannot read past its end.
        const uint64_t n = std::min(clusters, uint64_t(clusterRgbTable_.size() / 3));
        if (n > 0) std::memcpy(rgbTable_.data(), clusterRgbTable_.data(), size_t(n) * 3);
    }
    paletteCode_ = PALETTE_CLUSTERS;
    ClearGammaMethod();
    return 0;
}

// Brings back the colours in savedTable_ after another palette was shown. entries_ is not restored
// but limits the copy.
int OZO_Palettizer::ApplyCustomPalette() {
    if (!customFlag_) return ST_NO_FILE_PALETTE;
    if (tableKind_ != TABLE_FOUR_BYTE) return ST_DISPLAY_LUT_WRONG_TYPE;
    const uint64_t n = std::min({entries_, uint64_t(kTableEntries), uint64_t(savedTable_.size() / 4)});
    if (n > 0) std::memcpy(palette_.data(), savedTable_.data(), size_t(n) * 4);
    paletteCode_ = PALETTE_CUSTOM;
    SyncLookUpMethod();
    return 0;
}

// Black at entry 0, then blue through green to red. A three-byte table gets 513 entries, a
// four-byte one the same course in 256.
int OZO_Palettizer::SetElevationPalette() {
    if (entries_ > 513) return ST_ELEVATION_PALETTE_TOO_LARGE;
    if (tableKind_ == TABLE_THREE_BYTE) {
        if (entries_ != 513) {
            const int status = ResizeTable(513);
            if (status != 0) return status;
        }
        PutEntry(0, 0, 0, 0);
        // Entries 1 to 256 run from pure blue to pure green; the next loop runs from green at 257
        // to red at 512.
        for (int i = 0; i <= 255; ++i) PutEntry(uint64_t(i) + 1, uint8_t(255 - i), uint8_t(i), 0);
        for (int k = 257; k <= 512; ++k) PutEntry(uint64_t(k), 0, uint8_t(512 - k), uint8_t(k - 257));
    } else if (tableKind_ == TABLE_FOUR_BYTE) {
        // Set outright because the loops below write all 256 entries whatever the count was
        // before.
        entries_ = 256;
        PutEntry(0, 0, 0, 0);
        // Every second step of the long table.
        for (int m = 1; m <= 127; ++m) PutEntry(uint64_t(m), uint8_t(255 - 2 * m), uint8_t(2 * m), 0);
        PutEntry(128, 0, 255, 0);
        for (int m = 129; m <= 255; ++m) PutEntry(uint64_t(m), 0, uint8_t(511 - 2 * m), uint8_t(2 * m - 256));
    } else {
        return ST_RGB_PALETTE_TYPE_UNSUPPORTED;
    }
    paletteCode_ = PALETTE_ELEVATION;
    lookUpMethod_ = GreyOrGammaMethod();
    return 0;
}

// A closed colour circle from red through green and blue back to red, so that the two ends of an
// angle's range meet in the same colour.
int OZO_Palettizer::SetCircularPalette() {
    if (entries_ > 768) return ST_CIRCULAR_PALETTE_TOO_LARGE;
    if (tableKind_ == TABLE_THREE_BYTE) {
        try {
            // Built aside and swapped in, so a failed allocation leaves the old table and entries_
            // intact.
            std::vector<uint8_t> table(768 * 3);
            rgbTable_.swap(table);
        } catch (const std::bad_alloc&) {
            return ST_NO_MEMORY_RGB_PALETTE;
        }
        entries_ = 768;
        // Three arcs of 256 entries each: entry 0 is red, 256 green, 512 blue, and 767 is red
        // again.
        for (int j = 0; j <= 255; ++j) {
            PutEntry(uint64_t(j), 0, uint8_t(j), uint8_t(255 - j));
            PutEntry(uint64_t(256 + j), uint8_t(j), uint8_t(255 - j), 0);
            PutEntry(uint64_t(512 + j), uint8_t(255 - j), 0, uint8_t(j));
        }
    } else if (tableKind_ == TABLE_FOUR_BYTE) {
        const int64_t n = int64_t(entries_);
        // The step that takes a channel through 255 in a third of the table. For 256 entries it is
        // about 2.99 and the arcs start at 0, 85 and 170.
        const double t = n > 0 ? 765.0 / double(n) : 0.0;
        const int64_t third = n / 3, twoThirds = 2 * n / 3;
        for (int64_t j = 0; j < n; ++j) {
            if (j < third) {
                const uint8_t c = uint8_t(std::min(255.0, double(j) * t));
                PutEntry(uint64_t(j), 0, c, uint8_t(255 - c));
            } else if (j < twoThirds) {
                const uint8_t c = uint8_t(std::min(255.0, double(j - third) * t));
                PutEntry(uint64_t(j), c, uint8_t(255 - c), 0);
            } else {
                const uint8_t c = uint8_t(std::min(255.0, double(j - twoThirds) * t));
                PutEntry(uint64_t(j), uint8_t(255 - c), 0, c);
            }
        }
    } else {
        return ST_RGB_PALETTE_TYPE_UNSUPPORTED;
    }
    paletteCode_ = PALETTE_CIRCULAR;
    lookUpMethod_ = LOOKUP_LINEAR;
    return 0;
}

// Stores a four-byte table and shows it at once. Checks and allocation come before any change, so
// an error leaves the palette as it was.
int OZO_Palettizer::SetCustomPalette(const uint8_t* entries, int count) {
    if (tableKind_ != TABLE_FOUR_BYTE) return ST_DISPLAY_LUT_WRONG_TYPE;
    if (count > kTableEntries) return ST_GREY_PALETTE_ABOVE_256;
    if (count < 0 || (count > 0 && !entries)) return ST_GREY_PALETTE_BELOW_1;
    // A two-entry table equal to the current one in colour (a binary file's own) changes nothing.
    if (count == 2 && std::equal(entries, entries + 3, palette_.data()) &&
        std::equal(entries + 4, entries + 7, palette_.data() + 4))
        return 0;
    try {
        // The copy kept here is what ApplyCustomPalette restores once another palette has
        // overwritten palette_.
        std::vector<uint8_t> saved(entries, entries + size_t(count) * 4);
        savedTable_.swap(saved);
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_RGB_PALETTE;
    }
    if (count > 0) std::memcpy(palette_.data(), entries, size_t(count) * 4);
    entries_ = uint64_t(count);
    customFlag_ = true;
    paletteCode_ = PALETTE_CUSTOM;
    SyncLookUpMethod();
    return 0;
}

// Puts the triples into savedTable_ only and makes the palettizer a four-byte one. The live table,
// the palette code and customFlag_ stay as they are, so the colours show only after a later copy
// from savedTable_.
int OZO_Palettizer::SetPaletteFromRgb(const uint8_t* triples, int count) {
    if (count > kTableEntries) return ST_GREY_PALETTE_ABOVE_256;
    if (count < 0 || (count > 0 && !triples)) return ST_GREY_PALETTE_BELOW_1;
    try {
        // The saved table must hold every triple.
        if (savedTable_.size() < size_t(count) * 4) savedTable_.resize(size_t(count) * 4, 0);
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_RGB_PALETTE;
    }
    // Bytes keep their order, so a triple's first byte lands where PutEntry writes blue; the
    // fourth byte is not touched.
    for (int i = 0; i < count; ++i) std::memcpy(savedTable_.data() + 4 * i, triples + 3 * i, 3);
    tableKind_ = TABLE_FOUR_BYTE;
    entries_ = uint64_t(count);
    SyncLookUpMethod();
    return 0;
}

// Reserves zeroed storage for the cluster colours and selects the cluster palette. Of the live
// table only entry 0 changes; the rest follows when ApplyClusterPalette runs after the storage is
// filled.
int OZO_Palettizer::AllocateClusterPalette(int clusters) {
    if (clusters < 0 || uint64_t(clusters) > kMaxColours) return ST_RGB_PALETTE_TOO_LARGE;
    if (tableKind_ == TABLE_NONE) return ST_RGB_PALETTE_TYPE_UNSUPPORTED;
    // One more than the clusters: entry 0 is black and cluster k, counted from 0, takes entry k +
    // 1.
    const size_t n = size_t(clusters) + 1;
    try {
        if (tableKind_ == TABLE_FOUR_BYTE) {
            std::vector<uint8_t> saved(n * 4, 0);
            savedTable_.swap(saved);
        } else {
            std::vector<uint8_t> table(n * 3, 0);
            clusterRgbTable_.swap(table);
        }
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_RGB_PALETTE;
    }
    if (entries_ > 0) PutEntry(0, 0, 0, 0);
    clusterEntries_ = int(n);
    paletteCode_ = PALETTE_CLUSTERS;
    clusterFlag_ = true;
    ClearGammaMethod();
    return 0;
}

// Fills the stored cluster table from the centres, three values per cluster for 24-bit sources
// going to a four-byte table and one per cluster otherwise. ApplyClusterPalette then makes it
// visible.
int OZO_Palettizer::BuildClusterPalette(int sourceBits, int clusters, const double* centres) {
    if (tableKind_ == TABLE_NONE) return ST_RGB_PALETTE_TYPE_UNSUPPORTED;
    if (clusters > 0 && !centres) return ST_RGB_PALETTE_TOO_LARGE;
    const int status = AllocateClusterPalette(clusters);
    if (status != 0) return status;
    auto byteOf = [](double x) { return OZOengine::ClampToByte(x); };
    if (tableKind_ == TABLE_FOUR_BYTE) {
        for (int k = 0; k < clusters; ++k) {
            uint8_t* e = savedTable_.data() + 4 * (size_t(k) + 1);
            if (sourceBits == 24) {
                // Centres hold the channels in the opposite order to the table, so the third value
                // goes into the blue byte.
                e[0] = byteOf(centres[3 * k + 2]);
                e[1] = byteOf(centres[3 * k + 1]);
                e[2] = byteOf(centres[3 * k]);
            } else {
                e[0] = e[1] = e[2] = byteOf(centres[k]);
            }
        }
    } else {
        double lo = 0, hi = 0;
        if (sourceBits != 8 && sourceBits != 24 && clusters > 0) {
            lo = *std::min_element(centres, centres + clusters);
            hi = *std::max_element(centres, centres + clusters);
        }
        const double span = hi - lo;
        for (int k = 0; k < clusters; ++k) {
            // Spreads the centres over the 24-bit numbers, whose bytes become the colour. Centres
            // 10, 20 and 30 give 0, 8388607 and 16777215; the middle one is blue 255, green 255,
            // red 127.
            const double x = span > 0 ? (centres[k] - lo) * double(kMaxColours) / span : 0.0;
            // A NaN fails the first test and becomes 0, as converting it to an integer would be
            // undefined.
            const uint32_t f = x > 0 && x <= double(kMaxColours) ? uint32_t(x) : 0u;
            uint8_t* e = clusterRgbTable_.data() + 3 * (size_t(k) + 1);
            e[0] = uint8_t(f);
            e[1] = uint8_t(f >> 8);
            e[2] = uint8_t(f >> 16);
        }
    }
    return 0;
}

// Keeps the entries that still fit. Other table kinds report success unchanged, so callers must
// not take 0 to mean that entries_ now has the size they asked for.
int OZO_Palettizer::ResizeTable(uint64_t entries) {
    if (tableKind_ != TABLE_THREE_BYTE) return 0;
    try {
        // New entries are black until a palette fills them.
        rgbTable_.resize(size_t(entries) * 3, 0);
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_RGB_PALETTE;
    } catch (const std::length_error&) {
        return ST_NO_MEMORY_RGB_PALETTE;
    }
    entries_ = entries;
    return 0;
}

int OZO_Palettizer::SetGamma(double gamma) {
    // A NaN passes "<= 0" and would poison every later gamma table.
    if (!std::isfinite(gamma) || gamma <= 0) return ST_GAMMA_NOT_POSITIVE;
    // Only the palettes that SyncLookUpMethod passes to GreyOrGammaMethod take a gamma; 1 is
    // accepted with any palette, so gamma can always be reset.
    if (gamma != 1.0 && paletteCode_ != PALETTE_NONE && paletteCode_ != PALETTE_GREY &&
        paletteCode_ != PALETTE_ELEVATION)
        return ST_GAMMA_NOT_APPLICABLE;
    gamma_ = gamma;
    SyncLookUpMethod();
    return 0;
}

// Sets an explicit range and drops the derived mark. An equal minimum and maximum are refused too,
// since they leave no span to scale.
int OZO_Palettizer::SetRange(const PixelValue& minimum, const PixelValue& maximum) {
    if (minimum.IsGreater(maximum) || minimum.IsEqual(maximum)) return ST_DISPLAY_MIN_ABOVE_MAX;
    rangeMin_ = minimum;
    rangeMax_ = maximum;
    rangeDerived_ = false;
    return 0;
}

// Replaces the maximum alone and, unlike SetRange, does not compare it with the minimum.
void OZO_Palettizer::SetDerivedMaximum(const PixelValue& maximum) {
    rangeMax_ = maximum;
    rangeDerived_ = true;
}

// Computes the factors from value to table position: with 256 entries and a range of 0..1000 the
// scale is 255 / 1000 = 0.255.
void OZO_Palettizer::PrepareScale() {
    const PixelValue top = paletteCode_ == PALETTE_GREY_SATURATED ? saturation_ : rangeMax_;
    double span = 0, imaginarySpan = 0;
    SpanOf(top.Subtract(rangeMin_), span, imaginarySpan);
    // A zero span yields a zero factor, not an infinity.
    inverseSpan_ = span != 0 ? 1.0 / span : 0.0;
    inverseImaginarySpan_ = imaginarySpan != 0 ? 1.0 / imaginarySpan : 0.0;
    // The circular palette covers one full turn of 2 pi whatever the range is; with 768 entries
    // the scale is 767 / (2 pi), about 122.07.
    if (paletteCode_ == PALETTE_CIRCULAR) {
        inverseSpan_ = 1.0 / (2.0 * std::numbers::pi);
        inverseImaginarySpan_ = 0;
    }
    const double top_ = double(entries_) - 1.0;
    scale_ = top_ * inverseSpan_;
    imaginaryScale_ = top_ * inverseImaginarySpan_;
    const double span0 = rangeMaxDouble_ - rangeMinDouble_;
    // The same mapping for the range kept as plain doubles; after construction with 4096 levels
    // and 256 entries it is 255 / 4095.
    levelScale_ = span0 != 0 ? top_ / span0 : 0.0;
}
