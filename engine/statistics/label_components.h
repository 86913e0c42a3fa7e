#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace OZOengine {

// Labels the connected foreground (non-zero bytes) of a rows x columns mask into `labels`: 0 for
// background, objects 1..N in raster order of their first pixel. Connectivity 1 is 4-connected, any
// other value 8-connected. Returns N; throws std::bad_alloc when its work memory cannot be had
// or there are more provisional labels than 32 bits count (the callers' 422 either way).
// Bands of rows are labelled in parallel, a few a thread (LabelBandCount), each thread taking the next
// free one. The result does not depend on their number.
uint32_t LabelComponents(const uint8_t* mask, int rows, int columns, uint32_t* labels, int connectivity);

// The bands LabelComponents cuts a rows x columns mask into on `threads` threads: sixteen a thread,
// but none of fewer than 32 rows or 32K pixels, and one on one thread.
int LabelBandCount(int rows, int columns, int threads);

// The same labelling with the rows cut into `bands` bands of nearly equal height (at least 1 and at
// most `rows`), labelled in parallel on at most `threads` threads (0: a thread a band) as far as the
// thread limit allows.
uint32_t LabelComponentsInBands(const uint8_t* mask, int rows, int columns, uint32_t* labels, int connectivity,
                                int bands, int threads = 0);

// Numbers the distinct non-zero entries of `representative` 1..N in increasing order. `final` gets
// (largest representative + 1) entries, 0 except at the representatives. Returns N.
uint32_t NumberLabelClasses(const uint32_t* representative, size_t count, std::vector<uint32_t>& final);

}  // namespace OZOengine
