// The mapping of pixels to display colours, one function per pixel family.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/statistics/hist_16bit.h"
#include "engine/statistics/hist_sorted.h"
#include "operands/display_bitmap.h"
#include "operands/palettizer.h"
#include "platform/parallel.h"

using namespace OZOengine::status_codes;
using OZOengine::PixelValue;

namespace {

// A converted pixel: blue | green << 8 | red << 16; the bit above marks a level outside the table.
constexpr uint32_t kOutside = 1u << 24;

inline uint32_t Pack(const uint8_t* bgr) { return uint32_t(bgr[0]) | uint32_t(bgr[1]) << 8 | uint32_t(bgr[2]) << 16; }

// Image column and row of every bitmap column and row.
struct Sampling {
    std::vector<int> columns;
    std::vector<int> rows;  // rows[i]: the image row of bitmap row i (drawn at stored row bh - 1 - i)
    bool sameWidth = false;
};

Sampling MakeSampling(int width, int height, int bitmapWidth, int bitmapHeight) {
    Sampling s;
    const float fx = float(width) / float(bitmapWidth);
    const float fy = float(height) / float(bitmapHeight);
    s.columns.resize(size_t(bitmapWidth));
    s.rows.resize(size_t(bitmapHeight));
    for (int j = 0; j < bitmapWidth; ++j) s.columns[size_t(j)] = std::min(int(float(j) * fx), width - 1);
    for (int i = 0; i < bitmapHeight; ++i) s.rows[size_t(i)] = std::min(int(float(i) * fy), height - 1);
    s.sameWidth = bitmapWidth == width;
    for (int j = 0; s.sameWidth && j < bitmapWidth; ++j) s.sameWidth = s.columns[size_t(j)] == j;
    return s;
}

// The common size checks; 0 when the bitmap fits.
int CheckSize(int width, int height, const OZO_BMP& bitmap) {
    if (bitmap.Width() > width) return ST_BITMAP_WIDTH_DIFFERS;
    if (bitmap.Height() > height) return ST_BITMAP_HEIGHT_DIFFERS;
    if (bitmap.Width() > 0 && bitmap.Height() > 0 && !bitmap.Pixels()) return ST_DISPLAY_BMP_NOT_CREATED;
    return 0;
}

// Writes n packed colours as blue, green, red bytes; the last pixel is written byte by byte so that
// nothing beyond the row's pixels is touched.
inline void StoreBgr(const uint32_t* colours, int n, uint8_t* dst) {
    if (n <= 0) return;
    for (int j = 0; j + 1 < n; ++j) std::memcpy(dst + 3 * size_t(j), &colours[j], 4);
    const uint32_t c = colours[n - 1];
    uint8_t* d = dst + 3 * size_t(n - 1);
    d[0] = uint8_t(c);
    d[1] = uint8_t(c >> 8);
    d[2] = uint8_t(c >> 16);
}

// Runs row(i, storedRow) for every bitmap row, in parallel when the rows convert enough pixels
// (rowPixels each) to pay for the threads; a row that fails throws its status and the lowest failing
// row's status is the answer, as a serial pass would give it.
template <class Row>
int ForEachBitmapRow(OZO_BMP& bitmap, int64_t rowPixels, Row row) {
    constexpr int64_t kParallelPixels = int64_t(1) << 20;
    const int bh = bitmap.Height();
    return OZOengine::GuardedStatus(
        [&] {
            if (rowPixels * bh < kParallelPixels) {
                for (int i = 0; i < bh; ++i) row(i, bitmap.StoredRow(bh - 1 - i));
            } else {
                ozo::ParallelFor(0, bh, [&](int64_t i) { row(int(i), bitmap.StoredRow(bh - 1 - int(i))); });
            }
            return 0;
        },
        ST_NO_MEMORY_RGB_PALETTE);
}

// ---- levels

template <class T>
constexpr double Sentinel() {
    if constexpr (std::is_same_v<T, float>)
        return double(std::numeric_limits<float>::max());
    else
        return std::numeric_limits<double>::max();
}

// What a level of the table becomes: its colour, the top colour under palette code 3, or outside.
struct LevelColours {
    std::vector<uint32_t> colours;  // one per entry
    double entries = 0;
    bool clampTop = false;

    uint32_t operator()(double level) const {
        // The level as a double: NaN and infinities are decided here, not by a conversion.
        if (level >= 0 && level < entries) return colours[size_t(level)];
        return clampTop ? colours.back() : kOutside;
    }
    // The colour of the level trunc(x): a level in the table exactly when -1 < x < entries, and
    // only then converted (the conversion truncates toward zero).
    uint32_t Scaled(double x) const {
        if (x > -1.0 && x < entries) return colours[size_t(int64_t(x))];
        return clampTop ? colours.back() : kOutside;
    }
};

LevelColours MakeLevelColours(const OZO_Palettizer& p) {
    LevelColours lc;
    const uint64_t n = std::min<uint64_t>(p.Entries(), p.RgbTableEntries());
    lc.colours.resize(size_t(std::max<uint64_t>(n, 1)), 0);
    for (uint64_t k = 0; k < n; ++k) lc.colours[size_t(k)] = Pack(p.RgbTable() + 3 * k);
    lc.entries = double(n);
    lc.clampTop = p.PaletteCode() == PALETTE_GREY_SATURATED && n > 0;
    return lc;
}

// The per-pixel rules of the three-byte tables for one pixel type, prepared once per mapping.
template <class T>
class RowConverter {
public:
    enum class Rule { Linear, Clamped, Gamma, Rank, Distinct, ClusterEntry };

    RowConverter(OZO_Palettizer& p, const T* pixels, int64_t count) : levels_(MakeLevelColours(p)) {
        const int code = p.PaletteCode();
        const int method = p.LookUpMethod();
        constexpr bool integral = std::is_integral_v<T>;
        if (integral && (code == PALETTE_DISTINCT || code == PALETTE_LABELS))
            rule_ = Rule::Distinct;
        else if (integral && code == PALETTE_CLUSTERS)
            rule_ = Rule::ClusterEntry;
        else if (method == LOOKUP_GAMMA && (code == PALETTE_GREY || code == PALETTE_ELEVATION))
            rule_ = Rule::Gamma;
        else if (method == LOOKUP_RANK)
            rule_ = Rule::Rank;
        else if (method == LOOKUP_CLAMPED)
            rule_ = Rule::Clamped;
        else
            rule_ = Rule::Linear;  // also where no other rule gives a level

        if (rule_ == Rule::Rank) BuildRanks(pixels, count);
        if (rule_ == Rule::Gamma) {
            thresholds_.resize(size_t(p.Entries()));
            FillGammaThresholds<T>(thresholds_.data(), int64_t(thresholds_.size()), p.RangeMinimum().ToDouble(),
                                   p.RangeMaximum().ToDouble(), p.Gamma());
        }
        p.PrepareScale();
        scale_ = p.Scale();
        if constexpr (integral)
            minimum_ = double(p.RangeMinimum().ToInteger());
        else
            minimum_ = p.RangeMinimum().ToDouble();
        derived_ = !integral && p.RangeDerived();
        top_ = levels_.entries - 1;
    }

    // The colour of one value.
    uint32_t Colour(T v) const {
        if constexpr (!std::is_integral_v<T>) {
            if (!Finite(v)) return NonFinite(v);
        }
        switch (rule_) {
        case Rule::Distinct: {
            const uint32_t c = (uint32_t(v) + 1u) * 8366087u;
            return c & 0xFFFFFFu;
        }
        case Rule::ClusterEntry: return levels_(double(v));
        case Rule::Gamma: return levels_(double(FindLevel<T>(v, thresholds_.data(), int64_t(thresholds_.size()))));
        case Rule::Rank: return levels_(RankOf(v));
        case Rule::Clamped: {
            if (double(v) <= minimum_) return levels_(0.0);
            const double x = (double(v) - minimum_) * scale_;
            if (!std::isfinite(x)) return levels_(x);
            return levels_.Scaled(std::min(x, top_));
        }
        case Rule::Linear:
        default: return LinearColour(v);
        }
    }

    // Converts n values; false when one of them lies outside the table.
    bool ConvertRow(const T* row, int n, uint32_t* out) const {
        uint32_t flags = 0;
        switch (rule_) {
        case Rule::Linear:
            for (int j = 0; j < n; ++j) flags |= out[j] = LinearColour(row[j]);
            break;
        default:
            for (int j = 0; j < n; ++j) flags |= out[j] = Colour(row[j]);
            break;
        }
        return (flags & kOutside) == 0;
    }

private:
    static bool Finite(T v) { return std::fabs(v) <= std::numeric_limits<T>::max(); }
    // Whatever the method and palette: NaN and -inf at level 0, +inf at the top level.
    uint32_t NonFinite(T v) const { return v > 0 ? levels_(top_) : levels_(0.0); }

    // The linear rule without the switch, for the common case. A value whose level lies in the table
    // is looked up at once (NaN, the infinities and the sentinel never do, short of a sentinel that
    // lands on the top level anyway); the rest is decided apart, off the common path.
    uint32_t LinearColour(T v) const {
        const double x = (double(v) - minimum_) * scale_;
        if (x > -1.0 && x < levels_.entries) return levels_.colours[size_t(int64_t(x))];
        return LinearOutside(v, x);
    }
    [[gnu::noinline]] uint32_t LinearOutside(T v, double x) const {
        if constexpr (!std::is_integral_v<T>) {
            if (!Finite(v)) return NonFinite(v);
            if (derived_ && double(v) == Sentinel<T>()) return levels_(top_);
        }
        return levels_.Scaled(x);
    }

    double RankOf(T v) const {
        if constexpr (std::is_same_v<T, uint16_t>) {
            return double(ranks16_[v]);
        } else {
            const int64_t at = sorted_->FindValue(v);
            return at < 0 ? -1.0 : double(at);
        }
    }

    void BuildRanks(const T* pixels, int64_t count) {
        if constexpr (std::is_same_v<T, uint16_t>) {
            // Position of each level among the occupied levels, from the image's histogram.
            OZOengine::OZO_1dHist2 hist(pixels, count);
            ranks16_.assign(65536, 0);
            uint32_t rank = 0;
            for (unsigned level = 0; level <= hist.MaxLevel() && count > 0; ++level) {
                ranks16_[level] = rank;
                if (hist.Counts()[level]) ++rank;
            }
        } else if constexpr (std::is_same_v<T, uint32_t>) {
            sorted_ = std::make_shared<OZOengine::OZO_UIntHst>(pixels, count);
        } else if constexpr (std::is_same_v<T, float>) {
            sorted_ = std::make_shared<OZOengine::OZO_FltHst>(pixels, count);
        } else {
            sorted_ = std::make_shared<OZOengine::OZO_DblHst>(pixels, count);
        }
    }

    using Sorted = std::conditional_t<std::is_same_v<T, uint16_t>, OZOengine::OZO_SortedHist<uint32_t>,
                                      OZOengine::OZO_SortedHist<T>>;

    LevelColours levels_;
    Rule rule_ = Rule::Linear;
    std::vector<T> thresholds_;
    std::vector<uint32_t> ranks16_;
    std::shared_ptr<Sorted> sorted_;
    double scale_ = 0;
    double minimum_ = 0;
    double top_ = 0;
    bool derived_ = false;
};

int CheckThreeByteBitmap(int width, int height, const OZO_BMP& bitmap) {
    if (bitmap.Bits() != 24) return ST_BITMAP_NOT_24BIT;
    return CheckSize(width, height, bitmap);
}

// Float and double images whose range maximum is still the largest finite value take the largest
// finite image value other than it; NaN and the infinities are left out.
template <class T>
void DeriveRangeMaximum(OZO_Palettizer& p, const T* pixels, int64_t count) {
    if (p.RangeDerived() || p.RangeMaximum().ToDouble() != Sentinel<T>()) return;
    const T sentinel = std::numeric_limits<T>::max();
    bool found = false;
    T top = sentinel;
    for (int64_t k = 0; k < count; ++k) {
        const T v = pixels[k];
        if (v == sentinel || !(std::fabs(v) <= sentinel)) continue;
        if (!found || v > top) {
            top = v;
            found = true;
        }
    }
    p.SetDerivedMaximum(PixelValue::Real(double(top)));
}

template <class T>
int MapScalar(OZO_Palettizer& p, int width, int height, const T* pixels, OZO_BMP& bitmap) {
    if (const int status = CheckThreeByteBitmap(width, height, bitmap)) return status;
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return 0;
    const int64_t count = int64_t(width) * int64_t(height);
    if constexpr (std::is_floating_point_v<T>) DeriveRangeMaximum(p, pixels, count);

    std::unique_ptr<RowConverter<T>> converter;
    if (const int status = OZOengine::GuardedStatus(
            [&] {
                converter = std::make_unique<RowConverter<T>>(p, pixels, count);
                return 0;
            },
            ST_NO_MEMORY_RGB_PALETTE))
        return status;
    const Sampling s = MakeSampling(width, height, bitmap.Width(), bitmap.Height());
    const int bw = bitmap.Width();

    if constexpr (std::is_same_v<T, uint16_t>) {
        // One colour per 16-bit value, built once; a row is then a gather.
        std::vector<uint32_t> lut(65536);
        for (uint32_t v = 0; v < 65536; ++v) lut[v] = converter->Colour(uint16_t(v));
        return ForEachBitmapRow(bitmap, width, [&](int i, uint8_t* dst) {
            const uint16_t* row = pixels + int64_t(s.rows[size_t(i)]) * width;
            uint32_t flags = 0;
            if (s.sameWidth) {
                for (int j = 0; j + 1 < bw; ++j) {
                    const uint32_t c = lut[row[j]];
                    flags |= c;
                    std::memcpy(dst + 3 * size_t(j), &c, 4);
                }
                const uint32_t c = lut[row[bw - 1]];
                flags |= c;
                StoreBgr(&c, 1, dst + 3 * size_t(bw - 1));
            } else {
                // Every pixel of the sampled row is converted, as the row conversion would.
                for (int k = 0; k < width; ++k) flags |= lut[row[k]];
                std::vector<uint32_t> out(static_cast<size_t>(bw));
                for (int j = 0; j < bw; ++j) out[size_t(j)] = lut[row[s.columns[size_t(j)]]];
                StoreBgr(out.data(), bw, dst);
            }
            if (flags & kOutside) OZOengine::RaiseStatus(ST_COLOUR_INDEX_OUTSIDE_PALETTE);
        });
    } else {
        return ForEachBitmapRow(bitmap, width, [&](int i, uint8_t* dst) {
            const T* row = pixels + int64_t(s.rows[size_t(i)]) * width;
            std::vector<uint32_t> converted(static_cast<size_t>(width));
            if (!converter->ConvertRow(row, width, converted.data()))
                OZOengine::RaiseStatus(ST_COLOUR_INDEX_OUTSIDE_PALETTE);
            if (s.sameWidth) {
                StoreBgr(converted.data(), bw, dst);
            } else {
                std::vector<uint32_t> out(static_cast<size_t>(bw));
                for (int j = 0; j < bw; ++j) out[size_t(j)] = converted[size_t(s.columns[size_t(j)])];
                StoreBgr(out.data(), bw, dst);
            }
        });
    }
}

// ---- complex images

// A part that is not finite: NaN and -inf at level 0, +inf at the top level.
inline bool FinitePart(double part) { return std::fabs(part) <= std::numeric_limits<double>::max(); }
inline double NonFiniteLevel(double part, int count) { return part > 0 ? double(count - 1) : 0.0; }

// The level of one part under the ramp rule of methods 0 and 1, before truncation.
inline double RampLevel(double part, const DisplayLevelRamp& ramp) {
    if (!FinitePart(part)) return NonFiniteLevel(part, ramp.Count());
    if (part == std::numeric_limits<double>::max() || part == double(std::numeric_limits<float>::max()))
        return double(ramp.Count() - 1);
    if (ramp.Gamma() != 1.0) return double(FindLevel(part, ramp.Table().data(), int64_t(ramp.Count())));
    return (part - ramp.Minimum()) * ramp.Scale();
}

inline double QuantileLevel(double part, const std::vector<double>& t, int64_t kept) {
    if (!FinitePart(part)) return NonFiniteLevel(part, int(t.size()));
    if (kept < 2) return 0;
    return double(FindLevel(part, t.data(), kept));
}

int MapComplex(OZO_Palettizer& p, int width, int height, const double* pixels, OZO_BMP& bitmap) {
    if (const int status = CheckThreeByteBitmap(width, height, bitmap)) return status;
    if (p.PaletteCode() != PALETTE_GREY) return ST_COMPLEX_NEEDS_GREY_PALETTE;
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return 0;
    const int64_t count = int64_t(width) * int64_t(height);
    const double* real = pixels;
    const double* imaginary = pixels + count;

    const PixelValue& top = p.RangeMaximum();
    constexpr double kLargest = std::numeric_limits<double>::max();
    if (!p.RangeDerived() && (top.d1 == kLargest || top.d2 == kLargest)) {
        auto largest = [&](const double* plane) {
            bool found = false;
            double m = kLargest;
            for (int64_t k = 0; k < count; ++k) {
                const double v = plane[k];
                if (v == kLargest || !FinitePart(v)) continue;
                if (!found || v > m) {
                    m = v;
                    found = true;
                }
            }
            return m;
        };
        p.SetDerivedMaximum(PixelValue::Complex(largest(real), largest(imaginary)));
    }

    const LevelColours levels = MakeLevelColours(p);
    const int entries = int(levels.entries);
    const bool quantiles = p.LookUpMethod() == LOOKUP_UNIFORM;
    std::vector<double> realQ, imaginaryQ;
    int64_t realKept = 0, imaginaryKept = 0;
    std::unique_ptr<DisplayLevelRamp> realRamp, imaginaryRamp;
    if (const int status = OZOengine::GuardedStatus(
            [&] {
                const PixelValue& lo = p.RangeMinimum();
                const PixelValue& hi = p.RangeMaximum();
                realRamp = std::make_unique<DisplayLevelRamp>(lo.d1, hi.d1, entries, p.Gamma());
                imaginaryRamp = std::make_unique<DisplayLevelRamp>(lo.d2, hi.d2, entries, p.Gamma());
                if (quantiles) {
                    realQ.resize(size_t(entries));
                    imaginaryQ.resize(size_t(entries));
                    realKept = BuildQuantileTable(real, count, realQ.data(), entries);
                    imaginaryKept = BuildQuantileTable(imaginary, count, imaginaryQ.data(), entries);
                }
                return 0;
            },
            ST_NO_MEMORY_RGB_PALETTE))
        return status;
    const Sampling s = MakeSampling(width, height, bitmap.Width(), bitmap.Height());
    const int bw = bitmap.Width();
    const uint8_t* table = p.RgbTable();

    return ForEachBitmapRow(bitmap, width, [&](int i, uint8_t* dst) {
        const int64_t offset = int64_t(s.rows[size_t(i)]) * width;
        const double* re = real + offset;
        const double* im = imaginary + offset;
        std::vector<uint32_t> converted(static_cast<size_t>(width));
        uint32_t flags = 0;
        for (int k = 0; k < width; ++k) {
            const double lr = quantiles ? QuantileLevel(re[k], realQ, realKept) : RampLevel(re[k], *realRamp);
            const double lq = quantiles ? QuantileLevel(im[k], imaginaryQ, imaginaryKept)
                                        : RampLevel(im[k], *imaginaryRamp);
            // trunc(level) lies in the table exactly when -1 < level < entries.
            if (!(lr > -1.0 && lr < levels.entries && lq > -1.0 && lq < levels.entries)) {
                flags |= kOutside;
                continue;
            }
            const uint8_t* er = table + 3 * size_t(int64_t(lr));
            const uint8_t* eq = table + 3 * size_t(int64_t(lq));
            // Real part in blue and red, imaginary part in green.
            converted[size_t(k)] = uint32_t(er[0]) | uint32_t(eq[1]) << 8 | uint32_t(er[2]) << 16;
        }
        if (flags & kOutside) OZOengine::RaiseStatus(ST_COLOUR_INDEX_OUTSIDE_PALETTE);
        if (s.sameWidth) {
            StoreBgr(converted.data(), bw, dst);
        } else {
            std::vector<uint32_t> out(static_cast<size_t>(bw));
            for (int j = 0; j < bw; ++j) out[size_t(j)] = converted[size_t(s.columns[size_t(j)])];
            StoreBgr(out.data(), bw, dst);
        }
    });
}

}  // namespace

int MapPixelsToBitmap(OZO_Palettizer& p, int width, int height, int imageBits, const uint8_t* pixels,
                      OZO_BMP& bitmap) {
    // Fewer bitmap bits than image bits, an image that is not binary, 8-bit or RGB, or a one-plane
    // image in a three-byte bitmap: the bytes cannot be placed.
    const bool known = imageBits == 1 || imageBits == 8 || imageBits == 24;
    if (!known || bitmap.Bits() < imageBits || (bitmap.Bits() > 8) != (imageBits > 8)) return ST_BITMAP_BPP_DIFFERS;
    if (const int status = CheckSize(width, height, bitmap)) return status;

    uint8_t lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = uint8_t(i);
    if (p.PaletteCode() == PALETTE_GREY_SATURATED) {
        const int s = OZOengine::ClampToByte(p.SaturationLevel().ToDouble());
        for (int i = s; i < 256; ++i) lut[i] = 255;
    }
    const int code = p.PaletteCode();
    if (p.LookUpMethod() == LOOKUP_GAMMA && (code == PALETTE_NONE || code == PALETTE_GREY || code == PALETTE_ELEVATION)) {
        lut[0] = 0;
        for (int i = 1; i < 256; ++i) lut[i] = uint8_t(255.0 * std::pow(double(i) / 256.0, 1.0 / p.Gamma()));
    }
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return 0;
    if (bitmap.Bits() == 8 && bitmap.PaletteEntries() > 0 && p.TableKind() == TABLE_FOUR_BYTE)
        bitmap.SetPalette(p.Palette(), int64_t(p.Entries()));

    const Sampling s = MakeSampling(width, height, bitmap.Width(), bitmap.Height());
    const int bw = bitmap.Width();
    const int64_t plane = int64_t(width) * int64_t(height);
    if (imageBits == 24) {
        return ForEachBitmapRow(bitmap, bw, [&](int i, uint8_t* dst) {
            const int64_t offset = int64_t(s.rows[size_t(i)]) * width;
            const uint8_t* red = pixels + offset;
            const uint8_t* green = red + plane;
            const uint8_t* blue = green + plane;
            for (int j = 0; j < bw; ++j) {
                const int c = s.columns[size_t(j)];
                dst[3 * j] = lut[blue[c]];
                dst[3 * j + 1] = lut[green[c]];
                dst[3 * j + 2] = lut[red[c]];
            }
        });
    }
    return ForEachBitmapRow(bitmap, bw, [&](int i, uint8_t* dst) {
        const uint8_t* row = pixels + int64_t(s.rows[size_t(i)]) * width;
        if (s.sameWidth) {
            for (int j = 0; j < bw; ++j) dst[j] = lut[row[j]];
        } else {
            for (int j = 0; j < bw; ++j) dst[j] = lut[row[s.columns[size_t(j)]]];
        }
    });
}

int MapPixelsToBitmap(OZO_Palettizer& p, int width, int height, const uint16_t* pixels, OZO_BMP& bitmap) {
    return MapScalar(p, width, height, pixels, bitmap);
}

int MapPixelsToBitmap(OZO_Palettizer& p, int width, int height, const uint32_t* pixels, OZO_BMP& bitmap) {
    return MapScalar(p, width, height, pixels, bitmap);
}

int MapPixelsToBitmap(OZO_Palettizer& p, int width, int height, const float* pixels, OZO_BMP& bitmap) {
    return MapScalar(p, width, height, pixels, bitmap);
}

int MapPixelsToBitmap(OZO_Palettizer& p, int width, int height, int imageBits, const double* pixels,
                      OZO_BMP& bitmap) {
    if (imageBits == 128) return MapComplex(p, width, height, pixels, bitmap);
    if (imageBits != 64) return ST_BITMAP_BPP_DIFFERS;
    return MapScalar(p, width, height, pixels, bitmap);
}
