/*
 * Finds the outermost foreground rows and columns of a row-major byte mask, and tests how often
 * its rows and columns change value. The row searches walk the flat buffer from one end and stop
 * at the first non-zero byte. The column searches go row by row and keep narrowing one bound.
 */
#include "engine/morphology/binary_extent.h"

#include <cstddef>
#include <vector>

namespace OZOengine {

int FirstForegroundRow(const uint8_t* mask, int rows, int columns) {
    const int64_t count = int64_t(rows) * columns;
    // The row is the index divided by the width: with 3 columns, a hit at index 7 lies in row 2.
    for (int64_t i = 0; i < count; ++i)
        if (mask[i]) return int(i / columns);
    return -1;
}

int LastForegroundRow(const uint8_t* mask, int rows, int columns) {
    for (int64_t i = int64_t(rows) * columns - 1; i >= 0; --i)
        if (mask[i]) return int(i / columns);
    return -1;
}

// Rows are scanned, not columns, to read the mask in memory order; each row stops where the best
// column found so far begins.
int FirstForegroundColumn(const uint8_t* mask, int rows, int columns) {
    int best = columns;
    for (int y = 0; y < rows && best > 0; ++y) {
        const uint8_t* row = mask + int64_t(y) * columns;
        for (int x = 0; x < best; ++x) {
            if (row[x]) {
                best = x;
                break;
            }
        }
    }
    return best < columns ? best : -1;
}

int LastForegroundColumn(const uint8_t* mask, int rows, int columns) {
    // Starting at -1 lets the first row be scanned down to column 0, and doubles as the answer
    // when nothing is found.
    int best = -1;
    for (int y = 0; y < rows && best < columns - 1; ++y) {
        const uint8_t* row = mask + int64_t(y) * columns;
        for (int x = columns - 1; x > best; --x) {
            if (row[x]) {
                best = x;
                break;
            }
        }
    }
    return best;
}

bool HasConvexRowsAndColumns(const uint8_t* mask, int rows, int columns) {
    if (rows <= 0 || columns <= 0) return true;
    // Changes down every column are counted row by row, one counter per column.
    std::vector<uint8_t> columnChanges(size_t(columns), 0);
    const uint8_t* above = nullptr;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = mask + int64_t(y) * columns;
        int changes = 0;
        for (int x = 1; x < columns; ++x) changes += row[x] != row[x - 1];
        // One run inside a row changes twice, as in 0 1 1 0; 0 1 0 1 changes three times and
        // fails.
        if (changes > 2) return false;
        if (above) {
            for (int x = 0; x < columns; ++x) {
                columnChanges[x] = uint8_t(columnChanges[x] + (row[x] != above[x]));
                // Leaving at 3 also keeps the byte counter from wrapping on tall masks.
                if (columnChanges[x] > 2) return false;
            }
        }
        above = row;
    }
    return true;
}

}  // namespace OZOengine
