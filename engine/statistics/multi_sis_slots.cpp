// The multi-level SIS threshold: grey images take the class means between their levels, RGB images
// the nearest level colour, complex images the nearest level pair.
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/images.h"
#include "engine/slot_body.h"
#include "engine/statistics/multi_sis.h"

namespace OZOengine {

namespace {

// Gets ascending levels from MultiSisLevels, then gives each pixel the mean of its class. A
// nonzero status returns before out is written.
template <class T>
int MultiSisGrey(const T* source, T* out, int height, int width) {
    const int64_t n = int64_t(width) * height;
    std::vector<T> levels;
    if (const int status = MultiSisLevels(source, height, width, levels)) return status;
    if constexpr (std::numeric_limits<T>::is_integer) {
        // The maximum inside the last interval unless it is the type's top value.
        if (!levels.empty() && n > 0) {
            // AssignClasses averages over half-open intervals, so pixels equal to the last level
            // would take the last class's value without counting in its mean. With byte levels 10,
            // 50, 200 and maximum 200, the last level becomes 201 and the 200s enter the mean of
            // 50 to 200. At 255 the increment would wrap to 0 and break the ascending order, so it
            // is skipped.
            const T top = *std::max_element(source, source + n);
            if (levels.back() == top && top != std::numeric_limits<T>::max()) levels.back() = T(top + 1);
        }
    }
    // One level (all levels in one run, always for a binary source) classes nothing: as no level.
    if (levels.size() < 2) {
        std::fill(out, out + n, T(0));
        return 0;
    }
    // Needs at least two levels: the class count is one less, and ClassOf subtracts 2 from an
    // unsigned size.
    AssignClasses(source, n, levels, out);
    return 0;
}

// Planes lie back to back, n bytes each. The nearest-colour search runs once per entry of the
// source histogram, and pixels then only look up the result.
int MultiSisRgb(const uint8_t* source, uint8_t* out, int height, int width) {
    const int64_t n = int64_t(width) * height;
    const uint8_t* r = source;
    const uint8_t* g = source + n;
    const uint8_t* b = source + 2 * n;
    std::vector<int32_t> colours;
    if (const int status = MultiSisColours(r, g, b, height, width, colours)) return status;
    if (colours.empty()) {
        std::fill(out, out + 3 * n, uint8_t(0));
        return 0;
    }
    const OZO_3CHist present(r, g, b, n);
    std::vector<ColourCount> listed;
    // The distance search reads only the colour of these entries, so the count of 1 does not
    // weight the match.
    for (const int32_t c : colours) listed.push_back({c, 1});
    const OZO_3CHist levels(listed);
    NearestColourTable table;
    if (const int status = table.Build(present, levels)) return status;
    ForChunks(n, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            const uint32_t c = table.Lookup(r[i], g[i], b[i]);
            // The lowest byte goes to the first plane: 0x0A141E writes 30, 20 and 10.
            out[i] = uint8_t(c);
            out[n + i] = uint8_t(c >> 8);
            out[2 * n + i] = uint8_t(c >> 16);
        }
    });
    return 0;
}

int MultiSisComplex(const double* source, double* out, int height, int width) {
    const int64_t n = int64_t(width) * height;
    const double* re = source;
    const double* im = source + n;
    std::vector<std::pair<double, double>> pairs;
    if (const int status = MultiSisPairs(re, im, height, width, pairs)) return status;
    // Must precede AssignNearestPairs, which reads the first pair even from an empty list.
    if (pairs.empty()) {
        std::fill(out, out + 2 * n, 0.0);
        return 0;
    }
    // Pairs ascend by |re| + |im|, so a pixel equally far from two takes the one earlier in that
    // order.
    AssignNearestPairs(re, im, n, pairs, out, out + n);
    return 0;
}

}  // namespace

int OZO_Image::ThresholdMultiSIS(const OZO_Image* source) {
    return DispatchSlot<slot::ThresholdMultiSIS>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        return RunSlotBody(
            *this, ST_NO_MEMORY_BYTES,
            [&](const PinnedImages& pins) {
                T* out = pins.Pixels<T>(0);
                const T* in = pins.Pixels<T>(1);
                // Without pixels on either side, nothing is written and the status is 0.
                if (!out || !in) return 0;
                // Chosen at compile time, since the colour helper accepts only byte planes and the
                // complex one only double planes.
                if constexpr (P::visit == PlaneVisit::EachPlane) {
                    return MultiSisRgb(in, out, height, width);
                } else if constexpr (P::visit == PlaneVisit::ComplexPair) {
                    return MultiSisComplex(in, out, height, width);
                } else {
                    return MultiSisGrey(in, out, height, width);
                }
            },
            static_cast<const OZO_BasicImage*>(source));
    });
}

}  // namespace OZOengine
