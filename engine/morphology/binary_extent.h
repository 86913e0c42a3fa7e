#pragma once
#include <cstdint>

namespace OZOengine {

// Where the foreground (non-zero bytes) of a rows x columns mask lies; each answers -1 for a mask
// without foreground.
int FirstForegroundRow(const uint8_t* mask, int rows, int columns);
int LastForegroundRow(const uint8_t* mask, int rows, int columns);
int FirstForegroundColumn(const uint8_t* mask, int rows, int columns);
int LastForegroundColumn(const uint8_t* mask, int rows, int columns);

// True when no row and no column of the mask changes value more than twice along its length.
bool HasConvexRowsAndColumns(const uint8_t* mask, int rows, int columns);

}  // namespace OZOengine
