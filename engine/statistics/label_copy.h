#pragma once
#include <cstdint>

namespace OZOengine {

// Copies n labels into pixels of type T, keeping their low bits.
template <class T>
void CopyLabels(const uint32_t* labels, int64_t n, T* output) {
    for (int64_t i = 0; i < n; ++i) output[i] = static_cast<T>(labels[i]);
}

// Writes for n pixels the area of the object holding each (areas[label], 0 for background and for
// labels at or beyond the table), keeping the low bits of type T.
template <class T>
void MapLabelAreas(const uint32_t* labels, int64_t n, const uint32_t* areas, uint32_t tableSize, T* output) {
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t label = labels[i];
        output[i] = static_cast<T>(label < tableSize ? areas[label] : 0u);
    }
}

}  // namespace OZOengine
