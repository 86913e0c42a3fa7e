#include "engine/statistics/label_components.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "engine/core/image_memory.h"
#include "engine/core/status_codes.h"
#include "engine/statistics/label_classes.h"

namespace OZOengine {

namespace {

// Slack after a row buffer for FillSpilling.
constexpr size_t kSpill = 8;

// Fills [from, to) with `value` and may write up to kSpill - 1 elements past `to`: most runs and gaps
// of a busy mask are short, and a fixed-length store does not stall on their unpredictable lengths.
// Whatever spills is overwritten by the next fill.
inline void FillSpilling(uint32_t* from, uint32_t* to, uint32_t value) {
    for (size_t k = 0; k < kSpill; ++k) from[k] = value;
    for (uint32_t* p = from + kSpill; p < to; ++p) *p = value;
}

// Non-zero bytes of an 8-byte group as bits 0..7, byte 0 first (the group loaded little-endian).
static_assert(std::endian::native == std::endian::little);
inline uint64_t NonZeroBytes(uint64_t v) {
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    const uint64_t high = (((v & kLow7) + kLow7) | v) & ~kLow7;  // top bit of each non-zero byte
    return ((high >> 7) * 0x0102040810204080ull) >> 56;
}

// The foreground runs of one mask row, [start, end) each, left to right, with their labels.
class RowRuns {
public:
    explicit RowRuns(int width)
        : words_(size_t(width) / 64 + 1), bits_(words_), start_(size_t(width) / 2 + 2), end_(start_.size()),
          label_(start_.size()) {}

    // The row is read as bits, 64 pixels a word, so runs are found by their edges, not pixel by pixel.
    void Find(const uint8_t* mask, int width) {
        const size_t whole = size_t(width) / 64;
        for (size_t w = 0; w < whole; ++w) {
            uint64_t word = 0;
            for (int k = 0; k < 8; ++k) {
                uint64_t group;
                std::memcpy(&group, mask + w * 64 + size_t(k) * 8, 8);
                word |= NonZeroBytes(group) << (k * 8);
            }
            bits_[w] = word;
        }
        uint64_t rest = 0;
        for (int x = int(whole * 64); x < width; ++x) rest |= uint64_t(mask[x] != 0) << (x % 64);
        bits_[whole] = rest;
        // The last word always ends clear, so every run that starts also ends.
        count_ = 0;
        int ends = 0;
        uint64_t carry = 0;
        for (size_t w = 0; w < words_; ++w) {
            const uint64_t word = bits_[w];
            const uint64_t before = (word << 1) | carry;
            carry = word >> 63;
            const int32_t base = int32_t(w * 64);
            for (uint64_t starts = word & ~before; starts; starts &= starts - 1)
                start_[count_++] = base + std::countr_zero(starts);
            for (uint64_t stops = ~word & before; stops; stops &= stops - 1)
                end_[ends++] = base + std::countr_zero(stops);
        }
    }

    int Count() const { return count_; }
    int32_t Start(int i) const { return start_[size_t(i)]; }
    int32_t End(int i) const { return end_[size_t(i)]; }
    uint32_t Label(int i) const { return label_[size_t(i)]; }
    void SetLabel(int i, uint32_t label) { label_[size_t(i)] = label; }

private:
    size_t words_;
    std::vector<uint64_t> bits_;
    std::vector<int32_t> start_, end_;
    std::vector<uint32_t> label_;
    int count_ = 0;
};

// Gives every run of `cur` a provisional label: the class of the runs of `prev` that touch it,
// joined into one, or a new class. A 4-connected run touches the runs above that share a column
// with it, an 8-connected one also those that reach diagonally past either end. The labels are
// also appended at `kept`, in raster order, for the pass that writes the plane.
void LabelRuns(const RowRuns& prev, RowRuns& cur, bool eight, LabelClasses& classes, uint32_t*& kept) {
    const int above = prev.Count();
    int j = 0;
    for (int i = 0; i < cur.Count(); ++i) {
        const int32_t first = eight ? cur.Start(i) : cur.Start(i) + 1;  // smallest end that touches
        const int32_t last = eight ? cur.End(i) : cur.End(i) - 1;      // largest start that touches
        while (j < above && prev.End(j) < first) ++j;
        uint32_t label = 0;
        for (int k = j; k < above && prev.Start(k) <= last; ++k) {
            const uint32_t other = prev.Label(k);
            if (label == 0) label = other;
            else if (other != label) classes.Merge(label, other);
        }
        if (label == 0) label = classes.Open();
        cur.SetLabel(i, label);
        *kept++ = label;
    }
}

// The scan: every row's runs get provisional labels from the row above, classes joining as they
// meet; then every row is written once, run by run, with the object numbers.
uint32_t LabelRowsByRuns(const uint8_t* mask, uint64_t h, uint64_t w, uint32_t* labels, bool eight) {
    // A 4-connected scan opens a class at most at every second pixel of a row (a checkerboard), an
    // 8-connected one at most at one pixel of every 2 x 2 block.
    const uint64_t halfRow = (w + 1) / 2;
    const uint64_t bound = eight ? halfRow * ((h + 1) / 2) : halfRow * h;
    const int columns = int(w);
    RowRuns runsA(columns), runsB(columns);
    RowRuns* prev = &runsA;
    RowRuns* cur = &runsB;
    LabelClasses classes(bound);
    // A row has at most halfRow runs. Only the pages the runs reach are ever touched.
    ImageMemory<uint32_t> runLabels = MakeImageMemory<uint32_t>(size_t(halfRow * h));
    uint32_t* kept = runLabels.get();
    for (uint64_t y = 0; y < h; ++y) {
        cur->Find(mask + y * w, columns);
        LabelRuns(*prev, *cur, eight, classes, kept);
        std::swap(prev, cur);
    }

    std::vector<uint32_t> final;
    uint32_t* rep = classes.Representatives();
    const uint32_t used = classes.Used();
    const uint32_t n = NumberLabelClasses(rep, used, final);
    // From here on a provisional label maps straight to its object number.
    for (uint32_t k = 0; k < used; ++k) rep[k] = final[rep[k]];
    const uint32_t* runLabel = runLabels.get();
    std::vector<uint32_t> row(w + kSpill);
    for (uint64_t y = 0; y < h; ++y) {
        cur->Find(mask + y * w, columns);
        // A row may spill into the next one, which is written after it; the last rows spill into
        // the buffer instead of past the plane.
        const bool spillsInside = (h - y - 1) * w >= kSpill;
        uint32_t* out = spillsInside ? labels + y * w : row.data();
        int32_t x = 0;
        for (int i = 0; i < cur->Count(); ++i) {
            const int32_t start = cur->Start(i);
            const int32_t end = cur->End(i);
            FillSpilling(out + x, out + start, 0u);
            FillSpilling(out + start, out + end, rep[*runLabel++]);
            x = end;
        }
        FillSpilling(out + x, out + w, 0u);
        if (!spillsInside) std::memcpy(labels + y * w, out, w * sizeof(uint32_t));
    }
    return n;
}

}  // namespace

uint32_t NumberLabelClasses(const uint32_t* representative, size_t count, std::vector<uint32_t>& final) {
    uint32_t largest = 0;
    for (size_t i = 0; i < count; ++i) largest = std::max(largest, representative[i]);
    final.assign(size_t(largest) + 1, 0);
    for (size_t i = 0; i < count; ++i) final[representative[i]] = 1;
    uint32_t n = 0;
    for (size_t k = 1; k < final.size(); ++k)
        if (final[k]) final[k] = ++n;
    final[0] = 0;
    return n;
}

uint32_t LabelComponents(const uint8_t* mask, int rows, int columns, uint32_t* labels, int connectivity) {
    if (rows <= 0 || columns <= 0) return 0;
    try {
        return LabelRowsByRuns(mask, uint64_t(rows), uint64_t(columns), labels, connectivity != 1);
    } catch (const std::bad_alloc&) {
        throw int(ST_NO_MEMORY_32BIT);
    }
}

}  // namespace OZOengine
