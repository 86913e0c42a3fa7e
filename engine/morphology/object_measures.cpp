#include "engine/morphology/object_measures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/morphology/object_shape.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace {

constexpr double kLargestDouble = 1.7976931348623157e308;

// A pixel inside the frame is on its object's boundary when one of its eight neighbours, in ring
// order from the upper left, is background; a neighbour of another object does not count.
inline bool TouchesBackground(const uint32_t* at, int64_t stride) {
    const int64_t ring[8] = {-stride - 1, -stride, -stride + 1, 1, stride + 1, stride, stride - 1, -1};
    for (int64_t offset : ring)
        if (at[offset] == 0) return true;
    return false;
}

inline void AddPixel(ObjectRecord& r, int x, int y) {
    const double dx = x;
    const double dy = y;
    r.area += 1.0;
    if (x < r.minX) r.minX = x;
    if (x > r.maxX) r.maxX = x;
    if (y < r.minY) r.minY = y;
    if (y > r.maxY) r.maxY = y;
    r.sumX += dx;
    r.sumY += dy;
    r.sumXSquared += dx * dx;
    r.sumYSquared += dy * dy;
    r.sumXY += dx * dy;
}

// Whole-number sums are exact in doubles, in any order, while every partial sum stays at most 2^53.
// A record's sums are at most those of a plane all foreground; those are checked, with a margin for
// their own rounding.
bool SumsExact(int rows, int columns) {
    const double r = rows, c = columns;
    const double limit = 9007199254740992.0 * (1 - 1e-9);
    const double sumX = r * c * (c - 1) / 2, sumY = c * r * (r - 1) / 2;
    const double squaresX = r * (c - 1) * c * (2 * c - 1) / 6, squaresY = c * (r - 1) * r * (2 * r - 1) / 6;
    const double products = c * (c - 1) / 2 * r * (r - 1) / 2;
    return r * c <= limit && sumX <= limit && sumY <= limit && squaresX <= limit && squaresY <= limit &&
           products <= limit;
}

// Bits 0..7 from the low bits of eight bytes that are 0 or 1, byte 0 first.
static_assert(std::endian::native == std::endian::little);
inline uint64_t PackBytes(const uint8_t* bytes) {
    uint64_t group;
    std::memcpy(&group, bytes, 8);
    return (group * 0x0102040810204080ull) >> 56;
}

// One label row as bits, 64 pixels a word: `set` where the label is not 0, `change` where it differs
// from its left neighbour (outside the row counts as 0). `words` is columns / 64 + 1, so the last word
// always ends clear.
void RowBits(const uint32_t* row, int columns, size_t words, uint64_t* set, uint64_t* change) {
    const size_t whole = size_t(columns) / 64;
    for (size_t w = 0; w < whole; ++w) {
        // Bytes first, then eight at a time to bits: both steps vectorise, a bit at a time does not.
        const uint32_t* p = row + w * 64;
        alignas(8) uint8_t nonZero[64], differs[64];
        for (int i = 0; i < 64; ++i) nonZero[i] = p[i] != 0;
        differs[0] = p[0] != (w > 0 ? p[-1] : 0u);
        for (int i = 1; i < 64; ++i) differs[i] = p[i] != p[i - 1];
        uint64_t s = 0, c = 0;
        for (int k = 0; k < 8; ++k) {
            s |= PackBytes(nonZero + k * 8) << (k * 8);
            c |= PackBytes(differs + k * 8) << (k * 8);
        }
        set[w] = s;
        change[w] = c;
    }
    for (size_t w = whole; w < words; ++w) set[w] = change[w] = 0;
    uint32_t left = whole > 0 ? row[whole * 64 - 1] : 0;
    for (int x = int(whole * 64); x < columns; ++x) {
        set[whole] |= uint64_t(row[x] != 0) << (x % 64);
        change[whole] |= uint64_t(row[x] != left) << (x % 64);
        left = row[x];
    }
}

// Pixels whose row neighbours on both sides are set too (outside the row counts as clear).
inline uint64_t SetAcross(const uint64_t* r, size_t w, size_t words) {
    const uint64_t left = w > 0 ? r[w - 1] >> 63 : 0;
    const uint64_t right = w + 1 < words ? r[w + 1] << 63 : 0;
    return r[w] & ((r[w] << 1) | left) & ((r[w] >> 1) | right);
}

// Set bits of a word. Inline: without a processor flag std::popcount calls a library routine, which
// costs more than the run it counts for.
inline int64_t CountOnes(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return int64_t((v * 0x0101010101010101ull) >> 56);
}

inline uint64_t LowBits(int64_t k) { return k >= 64 ? ~uint64_t(0) : (uint64_t(1) << k) - 1; }

// Set bits of [s, e), s < e.
inline int64_t CountBits(const uint64_t* bits, int64_t s, int64_t e) {
    const int64_t first = s / 64;
    const int64_t last = (e - 1) / 64;
    const uint64_t head = ~LowBits(s - first * 64);
    const uint64_t tail = LowBits(e - last * 64);
    if (first == last) return CountOnes(bits[first] & head & tail);
    int64_t n = CountOnes(bits[first] & head) + CountOnes(bits[last] & tail);
    for (int64_t w = first + 1; w < last; ++w) n += CountOnes(bits[w]);
    return n;
}

// Sum of k^2 for k = 0..m (0 for m = -1).
inline int64_t SquaresTo(int64_t m) { return m * (m + 1) * (2 * m + 1) / 6; }

// The pixels [s, e) of row y, `edge` of them on the boundary, in closed form: every term is a whole
// number within the checked bound, so it adds exactly.
inline void AddRun(ObjectRecord& r, int32_t s, int32_t e, int32_t y, int64_t edge) {
    const int64_t n = e - s;
    const int64_t sx = (int64_t(s) + e - 1) * n / 2;
    const int64_t yy = y;
    r.area += double(n);
    r.boundary += double(edge);
    r.sumX += double(sx);
    r.sumY += double(n * yy);
    r.sumXSquared += double(SquaresTo(e - 1) - SquaresTo(int64_t(s) - 1));
    r.sumYSquared += double(n * yy * yy);
    r.sumXY += double(sx * yy);
    r.minX = std::min(r.minX, s);
    r.maxX = std::max(r.maxX, e - 1);
    r.minY = std::min(r.minY, y);
    r.maxY = std::max(r.maxY, y);
}

void Fold(ObjectRecord& into, const ObjectRecord& part) {
    into.area += part.area;
    into.boundary += part.boundary;
    into.sumX += part.sumX;
    into.sumY += part.sumY;
    into.sumXSquared += part.sumXSquared;
    into.sumYSquared += part.sumYSquared;
    into.sumXY += part.sumXY;
    into.minX = std::min(into.minX, part.minX);
    into.maxX = std::max(into.maxX, part.maxX);
    into.minY = std::min(into.minY, part.minY);
    into.maxY = std::max(into.maxY, part.maxY);
}

// Records of a band's labels that earlier bands hold too, by label (open addressing). In a plane
// labelled in raster order they are the objects that cross the band's top seam, few beside the rest.
class ForeignRecords {
public:
    ObjectRecord& At(uint32_t label) {
        if (label == lastLabel_) return parts_[lastSlot_];
        if (2 * (parts_.size() + 1) > keys_.size()) Grow();
        size_t h = Hash(label);
        while (keys_[h] != 0 && keys_[h] != label) h = (h + 1) & (keys_.size() - 1);
        if (keys_[h] == 0) {
            keys_[h] = label;
            slots_[h] = uint32_t(parts_.size());
            parts_.emplace_back();
        }
        lastLabel_ = label;
        lastSlot_ = slots_[h];
        return parts_[lastSlot_];
    }
    // Orders the labels held, once no more are added.
    void Sort() {
        byLabel_.clear();
        byLabel_.reserve(parts_.size());
        for (size_t h = 0; h < keys_.size(); ++h)
            if (keys_[h] != 0) byLabel_.emplace_back(keys_[h], slots_[h]);
        std::sort(byLabel_.begin(), byLabel_.end());
    }
    // Folds the parts of the labels in (low, high] into their records; after Sort.
    void FoldInto(ObjectRecord* records, uint32_t low, uint32_t high) const {
        auto at = std::lower_bound(byLabel_.begin(), byLabel_.end(), std::pair<uint32_t, uint32_t>(low + 1, 0));
        for (; at != byLabel_.end() && at->first <= high; ++at) Fold(records[at->first - 1], parts_[at->second]);
    }

private:
    size_t Hash(uint32_t label) const { return size_t((uint64_t(label) * 0x9E3779B97F4A7C15ull) >> shift_); }
    void Grow() {
        std::vector<uint32_t> keys = std::move(keys_), slots = std::move(slots_);
        const size_t size = std::max<size_t>(64, keys.size() * 2);
        shift_ = 64 - std::countr_zero(size);
        keys_.assign(size, 0);
        slots_.assign(size, 0);
        for (size_t k = 0; k < keys.size(); ++k) {
            if (keys[k] == 0) continue;
            size_t h = Hash(keys[k]);
            while (keys_[h] != 0) h = (h + 1) & (size - 1);
            keys_[h] = keys[k];
            slots_[h] = slots[k];
        }
    }
    std::vector<uint32_t> keys_, slots_;
    std::vector<ObjectRecord> parts_;
    std::vector<std::pair<uint32_t, uint32_t>> byLabel_;  // label, slot
    int shift_ = 64;
    uint32_t lastLabel_ = 0;
    size_t lastSlot_ = 0;
};

// One band of rows. A label above `owned` (the largest label of the rows before the band) occurs in
// no earlier band, and so in no later one either: only this band writes its record. The others are
// gathered apart and folded in afterwards; the sums being exact, the order does not matter. The
// labels in (owned, next band's owned] are this band's to fold: each record is folded into by one.
struct MeasureBand {
    int first = 0, last = 0;
    uint32_t owned = 0;
    ForeignRecords foreign;
};

// Row bits of row y, all clear outside the plane.
void RowBitsAt(const uint32_t* labels, int rows, int columns, size_t words, int y, uint64_t* set,
               uint64_t* change) {
    if (y < 0 || y >= rows) {
        std::fill(set, set + words, 0);
        std::fill(change, change + words, 0);
    } else {
        RowBits(labels + int64_t(y) * columns, columns, words, set, change);
    }
}

void MeasureRows(const uint32_t* labels, int rows, int columns, ObjectRecord* records, uint32_t count,
                 MeasureBand& band) {
    const size_t words = size_t(columns) / 64 + 1;
    // Rows above, here and below, and the change bits of each.
    std::vector<uint64_t> bits(6 * words + words);
    uint64_t* set[3] = {bits.data(), bits.data() + words, bits.data() + 2 * words};
    uint64_t* change[3] = {bits.data() + 3 * words, bits.data() + 4 * words, bits.data() + 5 * words};
    uint64_t* edge = bits.data() + 6 * words;
    // A segment (pixels of one label side by side) per pixel at most.
    std::vector<int32_t> starts(size_t(columns) + 1), ends(size_t(columns) + 1);
    RowBitsAt(labels, rows, columns, words, band.first - 1, set[0], change[0]);
    RowBitsAt(labels, rows, columns, words, band.first, set[1], change[1]);
    for (int y = band.first; y < band.last; ++y) {
        RowBitsAt(labels, rows, columns, words, y + 1, set[2], change[2]);
        const uint64_t* above = set[0];
        const uint64_t* here = set[1];
        const uint64_t* below = set[2];
        const uint64_t* differs = change[1];
        // A pixel is on the boundary when one of its eight neighbours is clear; outside the plane
        // counts as clear, so the frame is boundary too.
        size_t n = 0, m = 0;
        uint64_t carry = 0;
        for (size_t w = 0; w < words; ++w) {
            edge[w] = here[w] & ~(SetAcross(above, w, words) & SetAcross(here, w, words) & SetAcross(below, w, words));
            const uint64_t before = (here[w] << 1) | carry;
            carry = here[w] >> 63;
            const int32_t base = int32_t(w * 64);
            for (uint64_t b = here[w] & differs[w]; b; b &= b - 1) starts[n++] = base + std::countr_zero(b);
            for (uint64_t b = before & (~here[w] | differs[w]); b; b &= b - 1) ends[m++] = base + std::countr_zero(b);
        }
        const uint32_t* row = labels + int64_t(y) * columns;
        for (size_t i = 0; i < n; ++i) {
            const int32_t s = starts[i], e = ends[i];
            const uint32_t label = row[s];
            if (label > count) continue;
            ObjectRecord& r = label > band.owned ? records[label - 1] : band.foreign.At(label);
            AddRun(r, s, e, y, CountBits(edge, s, e));
        }
        std::rotate(set, set + 1, set + 3);
        std::rotate(change, change + 1, change + 3);
    }
}

}  // namespace

ObjectRecords::ObjectRecords(size_t n, Unset) {
    static_assert(std::is_trivially_destructible_v<ObjectRecord> && std::is_trivially_copyable_v<ObjectRecord>);
    if (n == 0) return;
    block_ = MakeImageMemory<ObjectRecord>(n);
    size_ = n;
}

ObjectRecords::ObjectRecords(size_t n) {
    if (n == 0) return;
    block_ = MakeImageMemory<ObjectRecord>(n);
    // Shares of a few megabytes at least, so that a thread is woken only for work worth its start.
    constexpr int64_t kLeastRecords = 16384;
    ObjectRecord* first = block_.get();
    ozo::ParallelRowsShared(int64_t(n), kLeastRecords, [first](int64_t from, int64_t to) {
        std::uninitialized_fill(first + from, first + to, ObjectRecord{});
    });
    size_ = n;
}

void MeasureObjectRecordsByPixels(const uint32_t* labels, int rows, int columns, ObjectRecord* records,
                                  uint32_t count) {
    const int64_t stride = columns;
    for (int y = 0; y < rows; ++y) {
        const uint32_t* row = labels + int64_t(y) * stride;
        const bool frameRow = y == 0 || y == rows - 1;
        for (int x = 0; x < columns; ++x) {
            const uint32_t label = row[x];
            if (label == 0 || label > count) continue;
            ObjectRecord& r = records[label - 1];
            AddPixel(r, x, y);
            // Every pixel on the image frame is boundary, whatever its neighbours.
            if (frameRow || x == 0 || x == columns - 1 || TouchesBackground(row + x, stride)) r.boundary += 1.0;
        }
    }
}

namespace {

// Sets up records[from, to) as ObjectRecord{} gives them.
void ResetRecords(ObjectRecord* records, int64_t from, int64_t to) {
    std::uninitialized_fill(records + from, records + to, ObjectRecord{});
}

// The measuring in `bands` bands; with `reset`, the records are first set up here, a share in each
// band's first pass, instead of in a pass of their own.
void MeasureInBands(const uint32_t* labels, int rows, int columns, ObjectRecord* records, uint32_t count, int bands,
                    bool reset) {
    if (rows <= 0 || columns <= 0 || count == 0) {
        if (reset) ResetRecords(records, 0, count);
        return;
    }
    if (!SumsExact(rows, columns)) {
        // Rounding would depend on the order: only the raster order gives the records.
        if (reset) ResetRecords(records, 0, count);
        MeasureObjectRecordsByPixels(labels, rows, columns, records, count);
        return;
    }
    const int n = std::clamp(bands, 1, rows);
    std::vector<MeasureBand> parts(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        parts[size_t(k)].first = int(int64_t(rows) * k / n);
        parts[size_t(k)].last = int(int64_t(rows) * (k + 1) / n);
    }
    if (n > 1 || reset) {
        // The largest label of every band but the last, which no band needs, and each band's share of
        // the records to set up.
        std::vector<uint32_t> largest(size_t(n), 0);
        ozo::ParallelRowsShared(n, 1, [&](int64_t from, int64_t to) {
            for (int64_t k = from; k < to; ++k) {
                if (reset) ResetRecords(records, int64_t(count) * k / n, int64_t(count) * (k + 1) / n);
                if (k == n - 1) continue;
                const uint32_t* p = labels + int64_t(parts[size_t(k)].first) * columns;
                const int64_t size = int64_t(parts[size_t(k)].last - parts[size_t(k)].first) * columns;
                uint32_t most = 0;
                for (int64_t i = 0; i < size; ++i) most = std::max(most, p[i]);
                largest[size_t(k)] = most;
            }
        });
        for (int k = 1; k < n; ++k)
            parts[size_t(k)].owned = std::max(parts[size_t(k - 1)].owned, largest[size_t(k - 1)]);
    }
    ozo::ParallelRowsShared(n, 1, [&](int64_t from, int64_t to) {
        for (int64_t k = from; k < to; ++k) {
            MeasureRows(labels, rows, columns, records, count, parts[size_t(k)]);
            parts[size_t(k)].foreign.Sort();
        }
    });
    if (n == 1) return;  // the one band owns every label
    // In parallel, each band folding the parts of its own labels that later bands hold.
    ozo::ParallelRowsShared(n - 1, 1, [&](int64_t from, int64_t to) {
        for (int64_t j = from; j < to; ++j) {
            const uint32_t low = parts[size_t(j)].owned, high = parts[size_t(j + 1)].owned;
            if (low == high) continue;
            for (int k = int(j) + 1; k < n; ++k) parts[size_t(k)].foreign.FoldInto(records, low, high);
        }
    });
}

// Bands of enough rows that a band's start and its foreign objects cost little, several a thread
// and each thread taking the next free one, so that a thread kept from its processor by other work
// holds up no more than its band.
int MeasureBandCount(int rows) {
    constexpr int kBandRows = 32;
    const int threads = ozo::ProcessorCount() > 1 ? ozo::ThreadLimit() : 1;
    const int bands = threads > 1 ? threads * int(ozo::kSharedBlocksPerThread) : 1;
    return std::max(1, std::min(bands, rows / kBandRows));
}

}  // namespace

void MeasureObjectRecordsInBands(const uint32_t* labels, int rows, int columns, ObjectRecord* records,
                                 uint32_t count, int bands) {
    MeasureInBands(labels, rows, columns, records, count, bands, false);
}

ObjectRecords MeasureNewObjectRecords(const uint32_t* labels, int rows, int columns, uint32_t count) {
    ObjectRecords records(count, ObjectRecords::Unset{});
    MeasureInBands(labels, rows, columns, records.data(), count, MeasureBandCount(rows), true);
    return records;
}

double BoundingBoxDiagonal(const ObjectRecord& r) {
    const int64_t dx = int64_t(r.maxX) - r.minX;
    const int64_t dy = int64_t(r.maxY) - r.minY;
    return std::sqrt(double(dx * dx + dy * dy));
}

bool ObjectMeasure(ObjectRecord& r, int kind, double& value) {
    if (kind < MEASURE_AREA || kind > MEASURE_AXIS_RATIO) return false;
    if (kind >= MEASURE_CENTROID_X) ComputeObjectShape(r);
    switch (kind) {
    case MEASURE_AREA: value = r.area; break;
    case MEASURE_BOUNDARY: value = r.boundary; break;
    case MEASURE_CENTROID_X: value = r.area > 0 ? r.sumX / r.area : kLargestDouble; break;
    case MEASURE_CENTROID_Y: value = r.area > 0 ? r.sumY / r.area : kLargestDouble; break;
    case MEASURE_DIAGONAL: value = BoundingBoxDiagonal(r); break;
    case MEASURE_MAJOR_AXIS: value = 2.0 * r.semiMajorAxis; break;
    case MEASURE_MINOR_AXIS: value = 2.0 * r.semiMinorAxis; break;
    default:
        // Not a number for a single pixel (both axes 0), so that no selection keeps it.
        value = r.area == 0 ? kLargestDouble
                            : (r.semiMajorAxis - r.semiMinorAxis) / (r.semiMajorAxis + r.semiMinorAxis);
        break;
    }
    return true;
}

void MapLabelsThroughTable(const uint32_t* labels, int64_t n, const uint8_t* table, uint32_t tableSize,
                           uint8_t* output) {
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t label = labels[i];
        output[i] = label < tableSize ? table[label] : 0;
    }
}

}  // namespace OZOengine
