#include "engine/statistics/label_components.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>
#include <memory>

#include "engine/core/image_memory.h"
#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/statistics/label_classes.h"
#include "platform/parallel.h"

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
        uint32_t label;
        int k = j;
        if (k < above && prev.Start(k) <= last) {
            // Merge answers at once for labels of one class, so it is called without a test first:
            // in a busy mask whether two touching runs are already joined is a coin toss.
            label = prev.Label(k);
            for (++k; k < above && prev.Start(k) <= last; ++k) classes.Merge(label, prev.Label(k));
        } else {
            label = classes.Open();
        }
        cur.SetLabel(i, label);
        *kept++ = label;
    }
}

// One band of rows labelled on its own: local provisional labels 1..used - 1 (the band's classes,
// each naming its smallest label), the run labels in raster order, and the runs of its first and
// last row with their labels for joining the band to its neighbours.
struct Band {
    uint64_t first = 0, last = 0;
    std::unique_ptr<LabelClasses> classes;
    ImageMemory<uint32_t> runLabels;
    std::unique_ptr<RowRuns> top, bottom;
    // Global label of local label l: offset + l; they rise from band to band.
    uint64_t offset = 0;
    // Object number of each local class representative, once numbered.
    ImageMemory<uint32_t> number;
};

// A class opens at most at every second pixel of a row (a 4-connected checkerboard); 8-connected at
// most at one pixel of every 2 x 2 block.
uint64_t LabelBound(uint64_t rows, uint64_t w, bool eight) {
    const uint64_t halfRow = (w + 1) / 2;
    return eight ? halfRow * ((rows + 1) / 2) : halfRow * rows;
}

void LabelBand(const uint8_t* mask, uint64_t w, bool eight, Band& band) {
    const uint64_t rows = band.last - band.first;
    const int columns = int(w);
    auto prev = std::make_unique<RowRuns>(columns);
    auto cur = std::make_unique<RowRuns>(columns);
    band.classes = std::make_unique<LabelClasses>(LabelBound(rows, w, eight));
    // A row has at most halfRow runs. Only the pages the runs reach are ever touched.
    band.runLabels = MakeImageMemory<uint32_t>(size_t((w + 1) / 2 * rows));
    uint32_t* kept = band.runLabels.get();
    for (uint64_t y = band.first; y < band.last; ++y) {
        cur->Find(mask + y * w, columns);
        LabelRuns(*prev, *cur, eight, *band.classes, kept);
        if (y == band.first) band.top = std::make_unique<RowRuns>(*cur);
        std::swap(prev, cur);
    }
    band.bottom = std::move(prev);
}

// Classes of global labels joined across band seams; each set names its smallest label. Only the
// labels of the runs along the seams ever enter it.
class SeamClasses {
public:
    uint64_t Find(uint64_t g) const {
        auto at = parent_.find(g);
        while (at != parent_.end() && at->second != g) {
            g = at->second;
            at = parent_.find(g);
        }
        return g;
    }
    void Join(uint64_t a, uint64_t b) {
        a = Find(a);
        b = Find(b);
        if (a == b) return;
        if (b < a) std::swap(a, b);
        parent_.try_emplace(a, a);
        parent_[b] = a;
    }
    // Every label that was joined to a smaller one, with the smallest of its set.
    template <class Visit>
    void ForEachJoined(Visit visit) const {
        for (const auto& [g, parent] : parent_)
            if (parent != g) visit(g, Find(g));
    }

private:
    std::unordered_map<uint64_t, uint64_t> parent_;
};

// Joins the classes of the runs of the first row of `lower` with those of the last row of `upper`
// that touch them, as LabelRuns would have.
void JoinSeam(const Band& upper, const Band& lower, bool eight, SeamClasses& seams) {
    const RowRuns& prev = *upper.bottom;
    const RowRuns& cur = *lower.top;
    const uint32_t* upRep = upper.classes->Representatives();
    const uint32_t* lowRep = lower.classes->Representatives();
    const int above = prev.Count();
    int j = 0;
    for (int i = 0; i < cur.Count(); ++i) {
        const int32_t first = eight ? cur.Start(i) : cur.Start(i) + 1;
        const int32_t last = eight ? cur.End(i) : cur.End(i) - 1;
        while (j < above && prev.End(j) < first) ++j;
        const uint64_t mine = lower.offset + lowRep[cur.Label(i)];
        for (int k = j; k < above && prev.Start(k) <= last; ++k)
            seams.Join(mine, upper.offset + upRep[prev.Label(k)]);
    }
}

// Writes the band's rows, run by run, with the object numbers its representatives now hold.
void WriteBand(const uint8_t* mask, uint64_t w, Band& band, uint32_t* labels) {
    const int columns = int(w);
    RowRuns runs(columns);
    const uint32_t* rep = band.classes->Representatives();
    const uint32_t* runLabel = band.runLabels.get();
    std::vector<uint32_t> row(w + kSpill);
    for (uint64_t y = band.first; y < band.last; ++y) {
        runs.Find(mask + y * w, columns);
        // A row may spill into the next one of its band, which is written after it; the last rows
        // spill into the buffer instead, never into another band or past the plane.
        const bool spillsInside = (band.last - y - 1) * w >= kSpill;
        uint32_t* out = spillsInside ? labels + y * w : row.data();
        int32_t x = 0;
        for (int i = 0; i < runs.Count(); ++i) {
            const int32_t start = runs.Start(i);
            const int32_t end = runs.End(i);
            FillSpilling(out + x, out + start, 0u);
            FillSpilling(out + start, out + end, rep[*runLabel++]);
            x = end;
        }
        FillSpilling(out + x, out + w, 0u);
        if (!spillsInside) std::memcpy(labels + y * w, out, w * sizeof(uint32_t));
    }
}

// body(k) for every band k on at most `team` threads, each taking the next free band.
template <class Body>
void ForEachBand(uint64_t n, int team, Body body) {
    ozo::ParallelBlocks(int64_t(n), team, [&](int64_t k) { body(uint64_t(k)); });
}

// The scan, band by band in parallel: every row's runs get provisional labels from the row above,
// classes joining as they meet. The classes are then joined across the seams and numbered in the
// raster order of their first pixel (the smallest label of a class is its first run, and labels rise
// from band to band), and every band is written once, run by run, with the object numbers.
uint32_t LabelRowsByRuns(const uint8_t* mask, uint64_t h, uint64_t w, uint32_t* labels, bool eight,
                         uint64_t bandCount, int team) {
    const uint64_t n = std::clamp<uint64_t>(bandCount, 1, h);
    std::vector<Band> bands(n);
    for (uint64_t k = 0; k < n; ++k) {
        bands[k].first = h / n * k + std::min(k, h % n);
        bands[k].last = h / n * (k + 1) + std::min(k + 1, h % n);
    }
    ForEachBand(n, team, [&](uint64_t k) { LabelBand(mask, w, eight, bands[k]); });
    for (uint64_t k = 1; k < n; ++k) bands[k].offset = bands[k - 1].offset + bands[k - 1].classes->Used();

    SeamClasses seams;
    for (uint64_t k = 1; k < n; ++k) JoinSeam(bands[k - 1], bands[k], eight, seams);
    // Per band, its local classes that joined one of a smaller global label, ascending.
    std::vector<std::vector<std::pair<uint32_t, uint64_t>>> joined(n);
    seams.ForEachJoined([&](uint64_t g, uint64_t root) {
        size_t owner = n - 1;
        while (bands[owner].offset > g) --owner;
        joined[owner].emplace_back(uint32_t(g - bands[owner].offset), root);
    });
    for (auto& list : joined) std::sort(list.begin(), list.end());

    // The objects are the classes that joined none of a smaller label; each band counts its own and
    // numbers them 1.. in its own order.
    std::vector<uint32_t> objects(n + 1, 0);
    ForEachBand(n, team, [&](uint64_t k) {
        Band& band = bands[k];
        const uint32_t* rep = band.classes->Representatives();
        const uint32_t used = band.classes->Used();
        band.number = MakeImageMemory<uint32_t>(used);
        auto next = joined[k].begin();
        uint32_t count = 0;
        for (uint32_t l = 0; l < used; ++l) {
            uint32_t number = 0;
            if (l != 0 && rep[l] == l) {
                if (next != joined[k].end() && next->first == l) ++next;
                else number = ++count;
            }
            band.number[l] = number;
        }
        objects[k + 1] = count;
    });
    for (uint64_t k = 1; k <= n; ++k) objects[k] += objects[k - 1];
    ForEachBand(n, team, [&](uint64_t k) {
        Band& band = bands[k];
        uint32_t* rep = band.classes->Representatives();
        const uint32_t used = band.classes->Used();
        auto next = joined[k].begin();
        // From here on a provisional label maps straight to its object number: a class's own, or that
        // of the class of smaller label it joined, taken from that one's band. Every label's
        // representative is not above it, so it is numbered first.
        for (uint32_t l = 1; l < used; ++l) {
            if (rep[l] != l) {
                rep[l] = rep[rep[l]];
            } else if (next != joined[k].end() && next->first == l) {
                const uint64_t root = next->second;
                ++next;
                size_t owner = k;
                while (bands[owner].offset > root) --owner;
                rep[l] = objects[owner] + bands[owner].number[root - bands[owner].offset];
            } else {
                rep[l] = objects[k] + band.number[l];
            }
        }
        WriteBand(mask, w, band, labels);
    });
    return objects[n];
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

uint32_t LabelComponentsInBands(const uint8_t* mask, int rows, int columns, uint32_t* labels, int connectivity,
                                int bands, int threads) {
    if (rows <= 0 || columns <= 0) return 0;
    try {
        return LabelRowsByRuns(mask, uint64_t(rows), uint64_t(columns), labels, connectivity != 1,
                               uint64_t(std::max(bands, 1)), threads > 0 ? threads : std::max(bands, 1));
    } catch (const std::bad_alloc&) {
        RaiseStatus(ST_NO_MEMORY_32BIT);
    }
}

int LabelBandCount(int rows, int columns, int threads) {
    // A band of at least 32 rows, so that its seam and its start cost little beside its work, and of
    // at least half a megapixel, milliseconds of work on a busy mask.
    constexpr int64_t kBandRows = 32;
    constexpr int64_t kBandPixels = int64_t(1) << 19;
    if (rows <= 0 || columns <= 0) return 1;
    const int64_t byWork = int64_t(rows) * columns / kBandPixels;
    return int(std::max<int64_t>(1, std::min({int64_t(threads), int64_t(rows) / kBandRows, byWork})));
}

uint32_t LabelComponents(const uint8_t* mask, int rows, int columns, uint32_t* labels, int connectivity) {
    const int threads = ozo::ProcessorCount() > 1 ? ozo::ThreadLimit() : 1;
    const int large = LabelBandCount(rows, columns, threads);
    if (large >= threads) return LabelComponentsInBands(mask, rows, columns, labels, connectivity, large);
    // An image too small for a large band a thread: smaller bands (at least 32 rows and 64K pixels, up
    // to four a thread), each thread taking the next free one, so that when some threads share their
    // processors with other work the others take their bands instead of waiting for them. Large
    // images keep a band a thread: cut into four a thread, a 4096 x 4096 mask took 2.5 times as long.
    const int64_t byWork = int64_t(rows) * columns >> 16;
    const int bands = int(std::max<int64_t>(1, std::min({int64_t(threads) * 4, int64_t(rows) / 32, byWork})));
    return LabelComponentsInBands(mask, rows, columns, labels, connectivity, bands, std::min(threads, bands));
}

}  // namespace OZOengine
