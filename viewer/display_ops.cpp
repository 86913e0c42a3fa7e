/*
 * Fills, resamples and marks display bitmaps, and works out the colour or level of single values.
 * FillFromDoubles and FillFromBytes turn values into levels through a LevelMap, by its threshold
 * table or its linear scale, while MapImageToBitmap pins an image's pixels and lets the palettizer
 * map them. MarkColour and MarkColourRange recolour an overlay where a reference shows given
 * colours. Planes come top row first but bitmaps store the bottom row first, so the copying loops
 * flip the rows. Packed colours hold blue in the low byte and red in bits 16 to 23.
 */
#include "viewer/display_ops.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/pixel_format.h"
#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

uint8_t Blue(uint32_t c) { return uint8_t(c); }
uint8_t Green(uint32_t c) { return uint8_t(c >> 8); }
uint8_t Red(uint32_t c) { return uint8_t(c >> 16); }

// Yellow on dark colours, dark blue on light ones.
uint32_t MarkColourFor(uint32_t c) {
    // The limit is a mean of 128: grey 128 sums to 384 and gets yellow, grey 129 sums to 387 and
    // gets dark blue.
    return int(Red(c)) + int(Green(c)) + int(Blue(c)) <= 384 ? 0xFFFF00u : 0x00007Fu;
}

// The colour table lies directly behind the header in the block, so this is meaningful only for a
// bitmap that has a block with a table.
uint8_t* WritableTable(OZO_BMP& bitmap) { return bitmap.Block() + OZO_BMP::kHeaderBytes; }

int CheckFill(const OZO_BMP& bitmap, int width, int height, uint32_t levels) {
    if (int64_t(bitmap.Bits()) * 256 < int64_t(levels)) return ST_BITMAP_BPP_DIFFERS;
    if (width != bitmap.Width()) return ST_BITMAP_WIDTH_DIFFERS;
    if (height != bitmap.Height()) return ST_BITMAP_HEIGHT_DIFFERS;
    return 0;
}

// Stores the level's low byte: once for 8 bits, as a grey for 24.
inline void PutLevel(uint8_t* dst, int64_t j, int bytes, int64_t level) {
    const uint8_t b = uint8_t(level);
    if (bytes == 1) {
        dst[j] = b;
    } else {
        dst[3 * j] = dst[3 * j + 1] = dst[3 * j + 2] = b;
    }
}

// The marks of a 24-bit reference on a 24-bit overlay of its size.
template <class Matches>
int MarkPixels(OZO_BMP& overlay, const OZO_BMP& reference, uint32_t mark, Matches matches) {
    // The loops below index both bitmaps with the overlay's size at three bytes a pixel, so depth
    // and size must agree first. The caller checks the reference's depth.
    if (overlay.Bits() != 24) return ST_BITMAP_BPP_DIFFERS;
    if (overlay.Width() != reference.Width()) return ST_BITMAP_WIDTH_DIFFERS;
    if (overlay.Height() != reference.Height()) return ST_BITMAP_HEIGHT_DIFFERS;
    for (int y = 0; y < overlay.Height(); ++y) {
        const uint8_t* r = reference.StoredRow(y);
        uint8_t* o = overlay.StoredRow(y);
        for (int x = 0; x < overlay.Width(); ++x) {
            const uint8_t* p = r + 3 * int64_t(x);
            // Matching reads the reference and not the overlay, so marks made earlier do not
            // affect the result. The predicate receives blue, green, red in that order.
            if (!matches(p[0], p[1], p[2])) continue;
            o[3 * x] = Blue(mark);
            o[3 * x + 1] = Green(mark);
            o[3 * x + 2] = Red(mark);
        }
    }
    return 0;
}

void SetTableEntry(OZO_BMP& overlay, int k, uint32_t colour) {
    uint8_t* e = WritableTable(overlay) + 4 * k;
    e[0] = Blue(colour);
    e[1] = Green(colour);
    e[2] = Red(colour);
    e[3] = 0;
}

// The limits may come in either order: 150 lies between 200 and 100 as well as between 100 and
// 200.
bool Between(uint8_t v, uint8_t a, uint8_t b) { return v >= std::min(a, b) && v <= std::max(a, b); }

// A level value as an int: NaN and values below the int range give 0, those above it top.
int64_t ToLevel(double x, int64_t top) {
    // The negated comparison also catches NaN, which would fail a plain "less than" test and reach
    // the integer conversion.
    if (!(x >= double(INT_MIN))) return 0;
    if (x > double(INT_MAX)) return top;
    return int64_t(std::trunc(x));
}

// The colour of a one-pixel image of v under the palettizer's own mapping.
int OnePixelColour(const OZO_Palettizer& palettizer, double v, int typeCode, uint32_t& colour) {
    // Mapping works on a copy, so the caller's const palettizer keeps its state. The colour is
    // written only when the mapping succeeds.
    OZO_Palettizer p(palettizer);
    OZO_BMP bitmap(1, 1, 24, false, 0);
    int status;
    switch (typeCode) {
        case IMG_GREY16: {
            const uint16_t pixel = uint16_t(ToLevel(v, 65535));
            status = MapPixelsToBitmap(p, 1, 1, &pixel, bitmap);
            break;
        }
        case IMG_UINT32: {
            const uint32_t pixel = uint32_t(ToLevel(v, INT_MAX));
            status = MapPixelsToBitmap(p, 1, 1, &pixel, bitmap);
            break;
        }
        case IMG_FLOAT: {
            const float pixel = float(v);
            status = MapPixelsToBitmap(p, 1, 1, &pixel, bitmap);
            break;
        }
        case IMG_DOUBLE: status = MapPixelsToBitmap(p, 1, 1, 64, &v, bitmap); break;
        default: {
            // Complex types are mapped as a real part v with a zero imaginary part.
            const double pixel[2] = {v, 0.0};
            status = MapPixelsToBitmap(p, 1, 1, 128, pixel, bitmap);
            break;
        }
    }
    if (status != 0) return status;
    const uint8_t* px = bitmap.StoredRow(0);
    colour = uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16;
    return 0;
}

// The levels of a threshold table for many values: a bucket over the table's span gives a level
// near the value's, a short walk the exact one (the largest k in 1 .. n - 2 with t[k] <= v), which
// is what bisection finds in a non-decreasing table. Other tables are bisected.
class TableLevels {
public:
    // Builds the bucket starts only for a non-decreasing table of at least three entries with a
    // finite, positive span. In all other cases start_ stays empty, which tells operator() to
    // bisect. The object points into map.table, so the map must outlive it and its table must not
    // be resized meanwhile.
    explicit TableLevels(const LevelMap& map)
        : t_(map.table.data()), n_(std::min<int64_t>(map.levels, int64_t(map.table.size()))) {
        if (n_ < 3) return;
        // Written as a negated "<=" so that a NaN in the table also counts as out of order.
        for (int64_t k = 1; k < n_; ++k)
            if (!(t_[k - 1] <= t_[k])) return;
        low_ = t_[1];
        const double span = t_[n_ - 1] - low_;
        if (!std::isfinite(span) || span <= 0) return;
        inverse_ = double(kBuckets) / span;
        start_.resize(kBuckets);
        for (int b = 0; b < kBuckets; ++b)
            start_[size_t(b)] = int32_t(FindLevel<double>(low_ + double(b) / inverse_, t_, n_));
    }

    // NaN must be screened out by the caller, as FillFromDoubles does, because it passes both
    // range tests and would then be converted to a bucket number.
    int64_t operator()(double v) const {
        if (start_.empty()) return FindLevel<double>(v, t_, n_);
        if (v < t_[1]) return 0;
        if (v > t_[n_ - 1]) return n_ - 1;
        // A value equal to the last threshold would give bucket 4096, hence the cap. For a table
        // 0, 1 .. 255, inverse_ is about 16.13; v = 10.5 falls in bucket 153, which starts near
        // 10.49, so the start level is 10 and neither walk moves.
        const int64_t b = std::min<int64_t>(int64_t((v - low_) * inverse_), kBuckets - 1);
        int64_t k = start_[size_t(b)];
        while (k > 1 && t_[k] > v) --k;
        while (k < n_ - 2 && t_[k + 1] <= v) ++k;
        return k;
    }

private:
    static constexpr int kBuckets = 4096;
    const double* t_;
    int64_t n_;
    double low_ = 0;
    double inverse_ = 0;
    std::vector<int32_t> start_;
};

}  // namespace

// Spreads the bins evenly over 256 thresholds, each taking the highest value of its bin. With 512
// bins the step is 2 and entry 3 takes bin 6; with 100 bins the step is about 0.39, so entries 0
// to 2 share bin 0. Without bins the map is left as it was.
void BuildUniformLookup(LevelMap& map, const std::vector<HistogramBin>& bins) {
    if (bins.empty()) return;
    const size_t n = bins.size();
    map.levels = 256;
    map.uniform = true;
    map.table.assign(256, 0.0);
    const float step = float(n) / 256.0f;
    float s = 0.0f;
    for (int i = 0; i < 256; ++i) {
        const size_t k = size_t(s);
        map.table[size_t(i)] = k < n ? bins[k].highest : bins.back().highest;
        s += step;
    }
}

// Uses the threshold table for uniform or gamma maps and the linear scale otherwise. With minimum
// 10 and scale 2, the value 15.7 gives 11.4 and so level 11.
int64_t LevelOf(const LevelMap& map, double v) {
    const int64_t top = int64_t(map.levels) - 1;
    if (v != v) return 0;
    if (map.uniform || map.gamma != 1.0) {
        // The search must stay inside the table even when levels claims more entries than it
        // holds.
        const int64_t n = std::min<int64_t>(map.levels, int64_t(map.table.size()));
        return FindLevel<double>(v, map.table.data(), n);
    }
    return ToLevel((v - map.minimum) * map.scale, top);
}

int FillFromDoubles(OZO_BMP& bitmap, int width, int height, const double* plane, const LevelMap& map) {
    if (const int status = CheckFill(bitmap, width, height, map.levels)) return status;
    if (bitmap.Bits() != 8 && bitmap.Bits() != 24) return ST_BITMAP_BPP_DIFFERS;
    const int bytes = bitmap.Bits() / 8;
    const int64_t top = int64_t(map.levels) - 1;
    constexpr double kLargest = std::numeric_limits<double>::max();
    constexpr double kLargestFloat = double(std::numeric_limits<float>::max());
    const bool table = map.uniform || map.gamma != 1.0;
    // Built once before the parallel loop; the workers only read it, and each row is written by a
    // single worker.
    const TableLevels tableLevel(map);
    ozo::ParallelRows(height, 16, [&](int64_t first, int64_t end) {
        for (int64_t r = first; r < end; ++r) {
            const double* row = plane + r * int64_t(width);
            uint8_t* dst = bitmap.StoredRow(int(height - 1 - r));
            for (int64_t j = 0; j < width; ++j) {
                const double v = row[j];
                int64_t level;
                // The largest double and the largest float go straight to the top level, ahead of
                // both the table and the scale.
                if (v == kLargest || v == kLargestFloat)
                    level = top;
                else if (table)
                    level = v != v ? 0 : tableLevel(v);
                else
                    level = LevelOf(map, v);
                PutLevel(dst, j, bytes, level);
            }
        }
    });
    return 0;
}

int FillFromBytes(OZO_BMP& bitmap, int width, int height, const uint8_t* plane, const LevelMap& map) {
    if (const int status = CheckFill(bitmap, width, height, map.levels)) return status;
    if (bitmap.Bits() > 8) return ST_NOT_FOR_TYPE;
    // A byte has just 256 possible values, so the map is evaluated once for each and the pixel
    // loop becomes a plain look-up.
    uint8_t levelOf[256];
    for (int v = 0; v < 256; ++v) levelOf[v] = uint8_t(LevelOf(map, double(v)));
    for (int64_t r = 0; r < height; ++r) {
        const uint8_t* row = plane + r * int64_t(width);
        uint8_t* dst = bitmap.StoredRow(int(height - 1 - r));
        for (int64_t j = 0; j < width; ++j) dst[j] = levelOf[row[j]];
    }
    return 0;
}

// Copies row by row because the order is reversed; the plane already holds the final indices and
// no map is applied.
int CopyPlane(OZO_BMP& bitmap, int width, int height, const uint8_t* plane) {
    if (width != bitmap.Width()) return ST_BITMAP_WIDTH_DIFFERS;
    if (height != bitmap.Height()) return ST_BITMAP_HEIGHT_DIFFERS;
    if (bitmap.Bits() != 8) return ST_BITMAP_BPP_DIFFERS;
    for (int64_t r = 0; r < height; ++r)
        std::memcpy(bitmap.StoredRow(int(height - 1 - r)), plane + r * int64_t(width), size_t(width));
    bitmap.SetReady(true);
    return 0;
}

// Shrinks by picking the nearest source pixel at or before each position, without averaging. It
// never enlarges: a source smaller than the bitmap in either direction is refused. An 8-bit bitmap
// reads only the first plane; otherwise red, green and blue planes of width x height bytes must
// follow one another.
int ResamplePlanes(OZO_BMP& bitmap, int width, int height, const uint8_t* planes) {
    if (bitmap.Bits() < 8) return ST_BITMAP_BPP_DIFFERS;
    const int w = bitmap.Width(), h = bitmap.Height();
    const int64_t planeBytes = int64_t(width) * int64_t(height);
    if (width == w && height == h && bitmap.Bits() == 8) return CopyPlane(bitmap, width, height, planes);
    if (width < w) return ST_BITMAP_WIDTH_DIFFERS;
    if (height < h) return ST_BITMAP_HEIGHT_DIFFERS;
    const float fy = float(height) / float(h);
    const float fx = float(width) / float(w);
    std::vector<int64_t> columns(size_t(std::max(w, 0)));
    // Column positions are the same for all rows, so they are computed once. Shrinking 10 columns
    // to 4 gives a factor of 2.5 and the source columns 0, 2, 5 and 7.
    for (int j = 0; j < w; ++j) columns[size_t(j)] = int64_t(fx * float(j));
    for (int i = 0; i < h; ++i) {
        const int64_t source = int64_t(fy * float(i)) * int64_t(width);
        uint8_t* dst = bitmap.StoredRow(h - 1 - i);
        if (bitmap.Bits() == 8) {
            for (int j = 0; j < w; ++j) dst[j] = planes[source + columns[size_t(j)]];
        } else {
            const uint8_t* red = planes + source;
            const uint8_t* green = red + planeBytes;
            const uint8_t* blue = green + planeBytes;
            for (int j = 0; j < w; ++j) {
                const int64_t c = columns[size_t(j)];
                dst[3 * j] = blue[c];
                dst[3 * j + 1] = green[c];
                dst[3 * j + 2] = red[c];
            }
        }
    }
    bitmap.SetReady(true);
    return 0;
}

// Sets every byte to 255, row padding included. That is white for 24 bits; for 8 bits it is index
// 255, whose colour depends on the table.
int FillWhite(OZO_BMP& bitmap) {
    if (bitmap.Bits() != 8 && bitmap.Bits() != 24) return ST_BPP_NOT_SUPPORTED;
    if (bitmap.Pixels()) std::memset(bitmap.Pixels(), 255, size_t(bitmap.Stride() * uint64_t(bitmap.Height())));
    return 0;
}

// Stored row 0 is the bottom of the picture, so the line grows upwards from the lower edge. A
// length of 0 draws nothing, and the full height is allowed.
int DrawVerticalLine(OZO_BMP& bitmap, int column, int length, uint8_t value) {
    if (bitmap.Bits() != 8) return ST_BPP_NOT_SUPPORTED;
    if (column < 0 || column >= bitmap.Width()) return ST_BMP_COLUMN_OUTSIDE;
    if (length < 0 || length > bitmap.Height()) return ST_BMP_ROW_OUTSIDE;
    for (int y = 0; y < length; ++y) bitmap.StoredRow(y)[column] = value;
    return 0;
}

// Rows count from the bottom and endRow is excluded: 2 to 5 draws rows 2, 3 and 4. An endRow at or
// below firstRow draws nothing and still returns 0.
int DrawVerticalSegment(OZO_BMP& bitmap, int column, int firstRow, int endRow, uint8_t value) {
    if (bitmap.Bits() != 8) return ST_BPP_NOT_SUPPORTED;
    if (column < 0 || column >= bitmap.Width()) return ST_BMP_COLUMN_OUTSIDE;
    if (firstRow < 0 || endRow < 0 || firstRow > bitmap.Height() || endRow > bitmap.Height())
        return ST_BMP_ROW_OUTSIDE;
    for (int y = firstRow; y < endRow; ++y) bitmap.StoredRow(y)[column] = value;
    return 0;
}

// For 8 bits only the overlay's colour table changes, so the marks show through pixels that
// already hold the matching indices. For 24 bits the overlay's pixels are overwritten. Finding no
// match is not an error.
int MarkColour(OZO_BMP& overlay, uint32_t colour, int referenceBits, const OZO_BMP& reference, bool grey) {
    const uint32_t mark = MarkColourFor(colour);
    if (referenceBits == 8) {
        const uint8_t* table = reference.ColourTable();
        if (!table || overlay.Bits() != 8) return ST_BITMAP_BPP_DIFFERS;
        for (int k = 0; k < OZO_BMP::kTableEntries; ++k) {
            const uint8_t* e = table + 4 * k;
            // The search stops at the first equal entry, so a later duplicate of the colour keeps
            // its own.
            if (e[0] == Blue(colour) && e[1] == Green(colour) && e[2] == Red(colour)) {
                SetTableEntry(overlay, k, mark);
                break;
            }
        }
        return 0;
    }
    if (referenceBits != 24 || reference.Bits() != 24) return ST_BITMAP_BPP_DIFFERS;
    return MarkPixels(overlay, reference, mark, [&](uint8_t b, uint8_t g, uint8_t r) {
        // In grey mode the channel mean is compared with the red byte alone: a pixel of 10, 20 and
        // 33 has the mean 21 and matches a colour whose red is 21.
        if (grey) return (int(b) + int(g) + int(r)) / 3 == int(Red(colour));
        return b == Blue(colour) && g == Green(colour) && r == Red(colour);
    });
}

// Works like MarkColour, but tests each channel against its own interval and recolours every table
// entry that fits. In grey mode only the red bytes of the limits count.
int MarkColourRange(OZO_BMP& overlay, uint32_t low, uint32_t high, int referenceBits, const OZO_BMP& reference,
                    bool grey) {
    // The mark has to contrast with the range as a whole, so it is chosen from the middle colour.
    // Greys 100 and 200 give 150, a sum of 450, and so a dark blue mark.
    const uint32_t mean = uint32_t((Red(low) + Red(high)) / 2) << 16 | uint32_t((Green(low) + Green(high)) / 2) << 8 |
                          uint32_t((Blue(low) + Blue(high)) / 2);
    const uint32_t mark = MarkColourFor(mean);
    if (referenceBits == 8) {
        const uint8_t* table = reference.ColourTable();
        if (!table || overlay.Bits() != 8) return ST_BITMAP_BPP_DIFFERS;
        for (int k = 0; k < OZO_BMP::kTableEntries; ++k) {
            const uint8_t* e = table + 4 * k;
            if (Between(e[0], Blue(low), Blue(high)) && Between(e[1], Green(low), Green(high)) &&
                Between(e[2], Red(low), Red(high)))
                SetTableEntry(overlay, k, mark);
        }
        return 0;
    }
    if (referenceBits != 24 || reference.Bits() != 24) return ST_BITMAP_BPP_DIFFERS;
    return MarkPixels(overlay, reference, mark, [&](uint8_t b, uint8_t g, uint8_t r) {
        if (grey) return Between(uint8_t((int(b) + int(g) + int(r)) / 3), Red(low), Red(high));
        return Between(b, Blue(low), Blue(high)) && Between(g, Green(low), Green(high)) &&
               Between(r, Red(low), Red(high));
    });
}

// Byte types read the palette directly, distinct palettes compute a colour from the value, and
// look-up methods other than linear and gamma go through OnePixelColour. The rest derive an index
// into the RGB table here. The colour is reset to 0 first, so unknown types and a refused index
// leave black.
int LevelColour(const OZO_Palettizer& palettizer, double v, int typeCode, uint32_t& colour,
                const MagnitudeRange& magnitudes) {
    colour = 0;
    switch (typeCode) {
        case IMG_BINARY:
        case IMG_GREY8: {
            const uint8_t* e = palettizer.Palette() + 4 * size_t(uint8_t(ToLevel(v, 255)));
            colour = uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
            return 0;
        }
        case IMG_RGB24: {
            const uint32_t b = uint8_t(ToLevel(v, 255));
            colour = b | b << 8 | b << 16;
            return 0;
        }
        case IMG_GREY16:
        case IMG_UINT32:
        case IMG_FLOAT:
        case IMG_DOUBLE:
        case IMG_COMPLEX:
        case IMG_SPECTRUM: break;
        default: return 0;
    }
    const bool integral = typeCode == IMG_GREY16 || typeCode == IMG_UINT32;
    if (integral && palettizer.PaletteCode() == PALETTE_DISTINCT) {
        const uint32_t value = typeCode == IMG_GREY16 ? uint32_t(uint16_t(ToLevel(v, 65535))) : uint32_t(ToLevel(v, INT_MAX));
        // Unsigned wrap-around is harmless, as only the low 24 bits are kept. Value 0 gives
        // 8366087, which is 0x7FA807: red 7F, green A8, blue 07.
        colour = ((value + 1u) * 8366087u) & 0xFFFFFFu;
        return 0;
    }
    const int method = palettizer.LookUpMethod();
    if (method != LOOKUP_LINEAR && method != LOOKUP_GAMMA) return OnePixelColour(palettizer, v, typeCode, colour);

    OZO_Palettizer p(palettizer);
    // Must run before Scale and InverseSpan are read below; it acts on the copy because the
    // caller's palettizer is const.
    p.PrepareScale();
    // The smaller of the two counts bounds the index, so the read from the RGB table cannot run
    // past its end.
    const double entries = double(std::min<uint64_t>(p.Entries(), p.RgbTableEntries()));
    double minimum, scale = p.Scale(), normalisation = p.InverseSpan();
    double value = v;
    if (typeCode == IMG_COMPLEX || typeCode == IMG_SPECTRUM) {
        // Complex values are placed by magnitude within the range the caller passes, not the
        // palettizer's own. For magnitudes 0 to 10 and 256 entries the scale is 25.5, so v = -5
        // gives 127.5 and index 127. An empty span gives scale 0 instead of a division by zero.
        value = std::fabs(v);
        minimum = magnitudes.minimum;
        const double span = magnitudes.maximum - magnitudes.minimum;
        normalisation = span != 0 ? 1.0 / span : 0.0;
        scale = (double(p.Entries()) - 1.0) * normalisation;
    } else if (integral) {
        minimum = double(uint32_t(p.RangeMinimum().ToInteger()));
        value = typeCode == IMG_GREY16 ? double(uint16_t(ToLevel(v, 65535))) : double(uint32_t(ToLevel(v, INT_MAX)));
    } else {
        minimum = p.RangeMinimum().ToDouble();
        // Rounding to float first gives the value the precision a float pixel has.
        if (typeCode == IMG_FLOAT) value = double(float(v));
    }
    // Linear look-up truncates towards zero, so a result of -0.5 still lands on entry 0, while -1
    // is refused. Under gamma, a normalised 0.25 with gamma 2 becomes 0.5 and is multiplied by the
    // level count; the minimum itself takes entry 0 without the power.
    double index;
    if (!integral && !std::isfinite(value))
        index = value > 0 ? entries - 1 : 0.0;  // as the mapping shows them: NaN and -inf low, +inf high
    else if (method == LOOKUP_LINEAR)
        index = std::trunc((value - minimum) * scale);
    else
        index = value == minimum ? 0.0
                                 : std::trunc(std::pow((value - minimum) * normalisation, 1.0 / p.Gamma()) *
                                              double(p.Levels()));
    // Decided on the double: NaN and every index outside the table are refused.
    if (!(index >= 0 && index < entries)) return ST_COLOUR_INDEX_OUTSIDE_PALETTE;
    const uint8_t* e = p.RgbTable() + 3 * size_t(index);
    colour = uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
    return 0;
}

double ScalarOf(const PixelValue& v) {
    switch (v.kind) {
        case VALUE_REAL:
        case VALUE_COMPLEX: return v.d1;
        case VALUE_RGB: {
            // Each channel is clamped and truncated before the integer mean: 10.9, 20 and 300
            // become 10, 20 and 255, which gives 95. Triples below keep their fractions and are
            // not clamped.
            auto channel = [](double c) { return int64_t(std::trunc(std::clamp(c, 0.0, 255.0))); };
            return double((channel(v.d1) + channel(v.d2) + channel(v.d3)) / 3);
        }
        case VALUE_TRIPLE: return (v.d1 + v.d2 + v.d3) / 3.0;
        default: return 0.0;
    }
}

// Pins the image's pixels, maps them by the image's type and unpins them again. The bitmap is
// marked ready only when the mapping succeeded.
int MapImageToBitmap(OZO_Palettizer& p, OZO_BMP& bitmap, const OZO_Image& image) {
    uint8_t* pixels = nullptr;
    if (const int status = OZOengine::GuardedStatus([&] {
            pixels = image.store ? image.store->Pin() : nullptr;
            return 0;
        });
        status != 0)
        return status;
    // A pin that returned null is still matched by an Unpin; an image without a store has nothing
    // to release.
    if (!pixels) {
        if (image.store) image.store->Unpin();
        return ST_BITMAP_SET_PIXEL_FAILED;
    }
    const int w = image.width, h = image.height;
    int status;
    switch (image.TypeCode()) {
        case IMG_BINARY:
        case IMG_GREY8:
            // Byte images bring their palette along, so a bitmap of up to 8 bits receives it
            // before its pixels are mapped.
            if ((p.HasClusterPalette() || p.HasCustomPalette() || p.Entries() != 0) && bitmap.Bits() <= 8)
                bitmap.SetPalette(p.Palette(), int64_t(p.Entries()));
            [[fallthrough]];
        case IMG_RGB24: status = MapPixelsToBitmap(p, w, h, image.format.bpp, pixels, bitmap); break;
        case IMG_GREY16: status = MapPixelsToBitmap(p, w, h, reinterpret_cast<const uint16_t*>(pixels), bitmap); break;
        case IMG_UINT32: status = MapPixelsToBitmap(p, w, h, reinterpret_cast<const uint32_t*>(pixels), bitmap); break;
        case IMG_FLOAT: status = MapPixelsToBitmap(p, w, h, reinterpret_cast<const float*>(pixels), bitmap); break;
        case IMG_DOUBLE:
        case IMG_COMPLEX:
        case IMG_SPECTRUM:
            status = MapPixelsToBitmap(p, w, h, image.format.bpp, reinterpret_cast<const double*>(pixels), bitmap);
            break;
        default: status = ST_BITMAP_SET_PIXEL_FAILED; break;
    }
    // The store cannot be null here, since the pixels came from it. The type switch has no early
    // return, so every outcome reaches this release.
    image.store->Unpin();
    if (status == 0) bitmap.SetReady(true);
    return status;
}
