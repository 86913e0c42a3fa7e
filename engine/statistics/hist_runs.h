#pragma once
#include <cstddef>
#include <cstdint>

namespace OZOengine {

// Numbers the runs of consecutive occupied levels of a fixed-bin histogram: table[L] is 0 for level 0
// and for every empty level; an occupied level from 1 up continues the run of level L - 1 when that
// level is occupied and not 0, else opens the next run (1, 2, ...). Returns the number of runs.
// Entry must hold the largest run number: levels / 2 at most.
template <class Entry>
uint32_t NumberOccupiedRuns(const uint32_t* counts, size_t levels, Entry* table) {
    uint32_t runs = 0;
    if (levels > 0) table[0] = 0;
    for (size_t level = 1; level < levels; ++level) {
        if (counts[level] == 0) {
            table[level] = 0;
            continue;
        }
        // Level 0 is background and never joins a run.
        if (level == 1 || counts[level - 1] == 0) ++runs;
        table[level] = static_cast<Entry>(runs);
    }
    return runs;
}

// labels[i] = table[pixels[i]] for n pixels; a pixel beyond the table's size labels 0.
template <class T, class Entry>
void MapPixelsThroughTable(const T* pixels, int64_t n, const Entry* table, size_t size, uint32_t* labels) {
    for (int64_t i = 0; i < n; ++i) {
        const size_t v = static_cast<size_t>(pixels[i]);
        labels[i] = v < size ? uint32_t(table[v]) : 0u;
    }
}

}  // namespace OZOengine
