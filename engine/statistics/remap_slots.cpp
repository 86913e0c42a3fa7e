// Histogram re-mapping: every pixel through a table built from the source's own histogram.
// Colour equalisation works on the intensity alone; complex images re-map the magnitude and keep
// the phase.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/raise_status.h"
#include "engine/images.h"
#include "engine/kernels/hsi16.h"
#include "engine/slot_body.h"
#include "engine/statistics/byte_lookup.h"
#include "engine/statistics/colour_transforms.h"
#include "engine/statistics/hist_16bit.h"
#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_sorted.h"
#include "engine/statistics/remap_tables.h"
#include "engine/statistics/threshold_marks.h"

namespace OZOengine {

namespace {

template <class T>
std::unique_ptr<T[]> WorkPlane(int64_t n, int code) {
    T* p = new (std::nothrow) T[size_t(n > 0 ? n : 1)];
    if (!p) RaiseStatus(code);
    return std::unique_ptr<T[]>(p);
}

// The table of a fixed-bin histogram: levels from 0 to its highest, those no pixel has left 0.
template <class T>
std::vector<T> LevelTable(const uint32_t* counts, int maxLevel, int mode, double x) {
    std::vector<T> levels;
    std::vector<uint32_t> occupied;
    for (int v = 0; v <= maxLevel; ++v) {
        if (counts[v]) {
            levels.push_back(T(v));
            occupied.push_back(counts[v]);
        }
    }
    const std::vector<T> mapped = RemapEntries(levels.data(), occupied.data(), int64_t(levels.size()), mode, x);
    std::vector<T> table(size_t(maxLevel) + 1, T(0));
    for (size_t j = 0; j < levels.size(); ++j) table[size_t(levels[j])] = mapped[j];
    return table;
}

// out[i] = table[in[i]] over one range; the pointers are parameters, so that the stores cannot
// alias them (as they could pointers read through a lambda's captures) and the loop stays tight.
template <class T>
void MapRange(const T* in, int64_t n, const T* table, size_t size, T* out) {
    if constexpr (sizeof(T) == 1) {
        // Every byte has its entry.
        byte_lookup::Map(in, n, table, out);
    } else {
        for (int64_t i = 0; i < n; ++i) out[i] = in[i] < size ? table[in[i]] : T(0);
    }
}

template <class T>
void MapThroughTable(const T* in, int64_t n, const std::vector<T>& table, T* out) {
    ForChunks(n, [&](int64_t first, int64_t last) {
        MapRange(in + first, last - first, table.data(), table.size(), out + first);
    });
}

// One byte plane re-mapped on its own histogram.
void RemapBytes(const uint8_t* in, int64_t n, int mode, double x, uint8_t* out) {
    const OZO_1dHist1 h(in, n);
    MapThroughTable(in, n, LevelTable<uint8_t>(h.Counts(), 255, mode, x), out);
}

// A plane of sorted-kind values re-mapped through the new value of each distinct value.
template <class Hist, class T>
void RemapSorted(const T* in, int64_t n, int mode, double x, T* out) {
    const Hist h(in, n);
    const int64_t m = int64_t(h.GetBinCount());
    const T* values = h.Values();
    const std::vector<T> mapped = RemapEntries(values, h.Counts(), m, mode, x);
    ForChunks(n, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            const T v = in[i];
            int64_t j = std::lower_bound(values, values + m, v) - values;
            // NaN sorts last and matches nothing by comparison: it is the last distinct value.
            if constexpr (std::is_floating_point_v<T>)
                if (v != v) j = m - 1;
            out[i] = j < m ? mapped[size_t(j)] : T(0);
        }
    });
}

template <class T>
void RemapPlane(const T* in, int64_t n, int mode, double x, T* out) {
    if constexpr (sizeof(T) == 1) RemapBytes(in, n, mode, x, out);
    else if constexpr (sizeof(T) == 2) {
        const OZO_1dHist2 h(in, n);
        if (h.GetTotalCount() == 0) return;
        MapThroughTable(in, n, LevelTable<uint16_t>(h.Counts(), h.MaxLevel(), mode, x), out);
    } else if constexpr (std::is_same_v<T, uint32_t>) RemapSorted<OZO_UIntHst>(in, n, mode, x, out);
    else if constexpr (std::is_same_v<T, float>) RemapSorted<OZO_FltHst>(in, n, mode, x, out);
    else RemapSorted<OZO_DblHst>(in, n, mode, x, out);
}

// Equalises the intensity of a colour image: 16-bit intensity, saturation and hue, the high bytes of
// the intensities equalised over all 256 levels, and back to colour.
void EqualiseIntensity(const uint8_t* in, int64_t n, uint8_t* out) {
    auto intensity = WorkPlane<uint16_t>(n, ST_NO_MEMORY_16BIT);
    auto saturation = WorkPlane<uint16_t>(n, ST_NO_MEMORY_16BIT);
    auto hue = WorkPlane<uint16_t>(n, ST_NO_MEMORY_16BIT);
    auto high = WorkPlane<uint8_t>(n, ST_NO_MEMORY_BYTES);
    RgbToHsi16(in, in + n, in + 2 * n, n, intensity.get(), saturation.get(), hue.get());
    for (int64_t i = 0; i < n; ++i) high[size_t(i)] = uint8_t(intensity[size_t(i)] >> 8);
    const OZO_1dHist1 h(high.get(), n);
    uint8_t table[256];
    uint64_t c = 0;
    for (int v = 0; v < 256; ++v) {
        c += h.CountAt(uint8_t(v));
        table[v] = n ? uint8_t(c * 255u / uint64_t(n)) : 0;
    }
    for (int64_t i = 0; i < n; ++i) intensity[size_t(i)] = uint16_t(table[high[size_t(i)]] << 8);
    HsiToRgb16(intensity.get(), saturation.get(), hue.get(), n, out, out + n, out + 2 * n);
}

// Complex: the magnitudes re-mapped, each pixel put back at its own phase.
void RemapMagnitudes(const double* in, int64_t n, int mode, double x, double* out) {
    auto magnitude = WorkPlane<double>(n, ST_NO_MEMORY_DOUBLES);
    auto mapped = WorkPlane<double>(n, ST_NO_MEMORY_DOUBLES);
    for (int64_t i = 0; i < n; ++i) magnitude[size_t(i)] = std::sqrt(in[i] * in[i] + in[n + i] * in[n + i]);
    RemapSorted<OZO_DblHst>(magnitude.get(), n, mode, x, mapped.get());
    ForChunks(n, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            const double phase = std::atan2(in[n + i], in[i]);
            out[i] = mapped[size_t(i)] * std::cos(phase);
            out[n + i] = mapped[size_t(i)] * std::sin(phase);
        }
    });
}

}  // namespace

int OZO_Image::RemapHistogram(const OZO_Image* source, double fraction, int mode) {
    return DispatchSlot<slot::RemapHistogram>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        const bool colourEqualise = P::visit == PlaneVisit::EachPlane && mode == 0;
        if (!colourEqualise && !(fraction > 0 && fraction < 1)) return int(ST_REMAP_FRACTION_OUTSIDE);
        if (const int status = CompareGeometry(this, source)) return status;
        return RunPinnedWork(
            *this, ST_NO_MEMORY_OBJECT,
            [&](const PinnedImages& pins) {
                const T* in = pins.Pixels<T>(1);
                T* out = pins.Pixels<T>(0);
                const int64_t n = PixelCount();
                if (!in || !out || n == 0) return 0;
                if constexpr (P::visit == PlaneVisit::EachPlane) {
                    if (mode == 0) EqualiseIntensity(in, n, out);
                    else
                        for (int p = 0; p < 3; ++p) RemapBytes(in + p * n, n, mode, fraction, out + p * n);
                } else if constexpr (P::visit == PlaneVisit::ComplexPair) {
                    RemapMagnitudes(in, n, mode, fraction, out);
                } else {
                    RemapPlane(in, n, mode, fraction, out);
                }
                return 0;
            },
            {this, source});
    });
}

}  // namespace OZOengine
