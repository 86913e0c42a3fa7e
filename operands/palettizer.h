#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/pixel_value.h"

class OZO_BMP;

// Palette codes.
enum PaletteCode : int {
    PALETTE_NONE = 0,
    PALETTE_BINARY = 1,
    PALETTE_GREY = 2,
    PALETTE_GREY_SATURATED = 3,
    PALETTE_DISTINCT = 4,
    PALETTE_RANDOM = 5,
    PALETTE_LABELS = 6,
    PALETTE_CLUSTERS = 7,
    PALETTE_CUSTOM = 8,
    PALETTE_ELEVATION = 9,
    PALETTE_CIRCULAR = 10,
};

// Look-up methods: how a pixel value becomes a table index (its level).
enum LookUpMethod : int {
    LOOKUP_LINEAR = 0,
    LOOKUP_GAMMA = 1,
    LOOKUP_UNIFORM = 2,
    LOOKUP_RANK = 3,
    LOOKUP_CLAMPED = 4,
};

// Table kinds.
enum TableKind : int {
    TABLE_FOUR_BYTE = 0,   // palette of 256 (blue, green, red, reserved) entries: binary, 8-bit
    TABLE_THREE_BYTE = 1,  // (blue, green, red) entries: 16-bit, 32-bit, float, double, complex
    TABLE_NONE = 2,        // RGB images show their own colours
};

// Index of v in the ascending table t of n entries: 0 below t[1], n - 1 above t[n - 1], otherwise the
// last probe of a binary search between 1 and n - 1 whose entry is at most v. 0 for n below 2.
template <class T>
int64_t FindLevel(T v, const T* t, int64_t n) {
    if (n < 2) return 0;
    if (v < t[1]) return 0;
    if (v > t[n - 1]) return n - 1;
    int64_t lo = 1, hi = n - 1;
    while (hi - lo > 1) {
        const int64_t probe = (lo + hi) / 2;
        if (v >= t[probe])
            lo = probe;
        else
            hi = probe;
    }
    return lo;
}

// Thresholds on a power curve between the range ends: t[0] = lo, t[i] = lo + (hi - lo) (i / n)^gamma,
// truncated for integer types. Values outside T's range are clamped to it (a NaN gives lo).
template <class T>
void FillGammaThresholds(T* t, int64_t n, double lo, double hi, double gamma);

// Equal-population thresholds of n values (NaNs sort last): t[0] the smallest value, then every
// value reached after more than n / entries values since the previous threshold. Fills all entries
// of t (the unused ones with the smallest value) and answers the number kept (at most entries).
// Throws std::bad_alloc when the copy cannot be made.
int64_t BuildQuantileTable(const double* values, int64_t n, double* t, int64_t entries);

// Levels of one part of a complex value: linear over the range, or on a power ramp that runs from
// the minimum through 0 to the maximum.
class DisplayLevelRamp {
public:
    // Throws the int ST_DISPLAY_MIN_ABOVE_MAX for no levels or a range reversed by more than 1e-5.
    DisplayLevelRamp(double minimum, double maximum, int count, double gamma);

    double Minimum() const { return minimum_; }
    double Span() const { return span_; }
    double Scale() const { return scale_; }
    int Count() const { return count_; }
    double Gamma() const { return gamma_; }
    const std::vector<double>& Table() const { return table_; }

private:
    void FillPowerRamp(double maximum);

    double minimum_;
    double span_;
    double scale_;
    int count_;
    std::vector<double> table_;
    double gamma_;
};

// How an image's pixels become the colours of its display bitmap: a colour table chosen by a palette
// code, a look-up method, a gamma and a value range with a saturation level. Bad input answers a
// status and leaves table, code, gamma and range as they were.
class OZO_Palettizer {
public:
    // levels: display levels of the image (2 binary, 256 for 8 and 24 bits).
    OZO_Palettizer(int bitsPerPixel, int levels);
    OZO_Palettizer(const OZO_Palettizer&) = default;
    OZO_Palettizer& operator=(const OZO_Palettizer&) = delete;
    virtual ~OZO_Palettizer();

    int ApplyPaletteCode(int code);
    int SetBinaryPalette();
    int SetGreyPalette();
    int SetDistinctPalette();
    int SetRandomPalette();
    int SetLabelPalette();
    int ApplyClusterPalette();
    int ApplyCustomPalette();
    int SetElevationPalette();
    int SetCircularPalette();
    // count four-byte entries; becomes the custom palette (code 8).
    int SetCustomPalette(const uint8_t* entries, int count);
    // count (blue, green, red) triples into the saved four-byte table; the caller applies the cluster
    // palette afterwards.
    int SetPaletteFromRgb(const uint8_t* triples, int count);
    int AllocateClusterPalette(int clusters);
    // Entry k + 1 of the cluster table from centre k (three centres a cluster for 24-bit sources).
    int BuildClusterPalette(int sourceBits, int clusters, const double* centres);
    // Three-byte tables only: keeps the first entries, new ones are black. ST_NO_MEMORY_RGB_PALETTE
    // when memory runs out.
    int ResizeTable(uint64_t entries);
    int SetGamma(double gamma);
    int SetRange(const OZOengine::PixelValue& minimum, const OZOengine::PixelValue& maximum);
    void SyncLookUpMethod();
    // Scales of the linear look-up from the range, before each mapping.
    void PrepareScale();

    // Set by the viewer's and the operand's menus.
    void SetLookUpMethod(int method) { lookUpMethod_ = method; }
    // Set by the mapping of float, double and complex images when it replaces the largest finite
    // value as range maximum by the image's largest value.
    void SetDerivedMaximum(const OZOengine::PixelValue& maximum);
    // The level at which palette 3 saturates.
    void SetSaturationLevel(const OZOengine::PixelValue& level) { saturation_ = level; }

    int TableKind() const { return tableKind_; }
    int PaletteCode() const { return paletteCode_; }
    int Levels() const { return levels_; }
    int LookUpMethod() const { return lookUpMethod_; }
    double Gamma() const { return gamma_; }
    const OZOengine::PixelValue& RangeMinimum() const { return rangeMin_; }
    const OZOengine::PixelValue& RangeMaximum() const { return rangeMax_; }
    const OZOengine::PixelValue& SaturationLevel() const { return saturation_; }
    bool RangeDerived() const { return rangeDerived_; }
    uint64_t Entries() const { return entries_; }
    bool HasCustomPalette() const { return customFlag_; }
    bool HasClusterPalette() const { return clusterFlag_; }
    int ClusterEntries() const { return clusterEntries_; }
    bool LabelFlag() const { return labelFlag_ != 0; }
    double Scale() const { return scale_; }
    double ImaginaryScale() const { return imaginaryScale_; }
    double InverseSpan() const { return inverseSpan_; }
    double LevelScale() const { return levelScale_; }
    // The four-byte palette (256 entries) and the three-byte table (Entries() entries).
    const uint8_t* Palette() const { return palette_.data(); }
    const uint8_t* RgbTable() const { return rgbTable_.data(); }
    uint64_t RgbTableEntries() const { return rgbTable_.size() / 3; }

private:
    void ClearGammaMethod() {
        if (lookUpMethod_ == LOOKUP_GAMMA) lookUpMethod_ = LOOKUP_LINEAR;
    }
    int GreyOrGammaMethod() const { return gamma_ != 1.0 ? LOOKUP_GAMMA : LOOKUP_LINEAR; }
    // Entry i of the active table.
    void PutEntry(uint64_t i, uint8_t blue, uint8_t green, uint8_t red);
    // Random channels of entries 1 and up, entry 0 black.
    void FillRandom();

    std::vector<uint8_t> palette_;          // 256 x 4 bytes
    std::vector<uint8_t> savedTable_;       // custom or cluster palette, 4 bytes an entry
    std::vector<uint8_t> rgbTable_;         // 3 bytes an entry
    std::vector<uint8_t> clusterRgbTable_;  // 3 bytes an entry
    int tableKind_ = TABLE_FOUR_BYTE;
    int paletteCode_ = PALETTE_GREY;
    int levels_ = 256;
    int lookUpMethod_ = LOOKUP_LINEAR;
    double gamma_ = 1.0;
    OZOengine::PixelValue rangeMin_;
    OZOengine::PixelValue rangeMax_;
    double rangeMinDouble_ = 0;
    double rangeMaxDouble_ = 0;
    OZOengine::PixelValue saturation_;
    bool rangeDerived_ = false;
    uint64_t entries_ = 256;
    bool customFlag_ = false;
    bool clusterFlag_ = false;
    int clusterEntries_ = 0;
    double scale_ = 0;
    double imaginaryScale_ = 0;
    double inverseSpan_ = 0;
    double inverseImaginarySpan_ = 0;
    double levelScale_ = 0;
    int labelFlag_ = 0;
};

// Samples an image into a bitmap of the same or a smaller size: bitmap pixel (j, i) takes image
// pixel (trunc(j fx), trunc(i fy)) with fx, fy the size ratios in single precision, and image row 0
// lands in the bitmap's last row. Each answers 0 or a status; on failure the bitmap's rows are
// partly written and the caller drops it.
//
// Binary, 8-bit and RGB images (imageBits 1, 8 or 24; RGB as three planes red, green, blue).
int MapPixelsToBitmap(OZO_Palettizer& palettizer, int width, int height, int imageBits,
                      const uint8_t* pixels, OZO_BMP& bitmap);
int MapPixelsToBitmap(OZO_Palettizer& palettizer, int width, int height, const uint16_t* pixels,
                      OZO_BMP& bitmap);
int MapPixelsToBitmap(OZO_Palettizer& palettizer, int width, int height, const uint32_t* pixels,
                      OZO_BMP& bitmap);
int MapPixelsToBitmap(OZO_Palettizer& palettizer, int width, int height, const float* pixels,
                      OZO_BMP& bitmap);
// Double images (imageBits 64) and complex images (128: the real plane, then the imaginary plane).
int MapPixelsToBitmap(OZO_Palettizer& palettizer, int width, int height, int imageBits,
                      const double* pixels, OZO_BMP& bitmap);
