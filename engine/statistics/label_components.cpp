#include "engine/statistics/label_components.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/image_memory.h"
#include "engine/statistics/label_classes.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace {

// Slack after a row buffer for FillSpilling.
constexpr size_t kSpill = 16;

// Fills [from, to) with `value` and may write up to kSpill - 1 elements past `to`: most runs and gaps
// of a busy mask are short, and a fixed-length store does not stall on their unpredictable lengths.
// Whatever spills is overwritten by the next fill.
inline void FillSpilling(uint32_t* from, uint32_t* to, uint32_t value) {
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(int(value));
    for (size_t k = 0; k < kSpill; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(from + k), v);
    for (uint32_t* p = from + kSpill; p < to; p += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
#else
    for (size_t k = 0; k < kSpill; ++k) from[k] = value;
    for (uint32_t* p = from + kSpill; p < to; ++p) *p = value;
#endif
}

// Non-zero bytes of a 64-byte group as bits 0..63, byte 0 first.
static_assert(std::endian::native == std::endian::little);
inline uint64_t NonZeroBytes64(const uint8_t* p) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    uint64_t zeros = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        zeros |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))) << (16 * k);
    }
    return ~zeros;
#else
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    uint64_t word = 0;
    for (int k = 0; k < 8; ++k) {
        uint64_t v;
        std::memcpy(&v, p + 8 * k, 8);
        const uint64_t high = (((v & kLow7) + kLow7) | v) & ~kLow7;  // top bit of each non-zero byte
        word |= (((high >> 7) * 0x0102040810204080ull) >> 56) << (8 * k);
    }
    return word;
#endif
}

// The foreground runs of one mask row, [start, end) each, left to right, with their labels: a view
// into its band's run tables.
struct RowRuns {
    const int32_t* start = nullptr;
    const int32_t* end = nullptr;
    uint32_t* label = nullptr;
    int count = 0;

    int Count() const { return count; }
    int32_t Start(int i) const { return start[i]; }
    int32_t End(int i) const { return end[i]; }
    uint32_t Label(int i) const { return label[i]; }
};

// Finds the runs of mask rows. A row is read as bits, 64 pixels a word, so runs are found by their
// edges, not pixel by pixel.
class RunFinder {
public:
    explicit RunFinder(int width) : words_(size_t(width) / 64 + 1), bits_(words_) {}

    // Writes the starts and ends of the row's runs (at most (width + 1) / 2) and returns their count.
    int Find(const uint8_t* mask, int width, int32_t* start, int32_t* end) {
        const size_t whole = size_t(width) / 64;
        for (size_t w = 0; w < whole; ++w) bits_[w] = NonZeroBytes64(mask + w * 64);
        uint64_t rest = 0;
        for (int x = int(whole * 64); x < width; ++x) rest |= uint64_t(mask[x] != 0) << (x % 64);
        bits_[whole] = rest;
        // The last word always ends clear, so every run that starts also ends.
        int count = 0;
        int ends = 0;
        uint64_t carry = 0;
        for (size_t w = 0; w < words_; ++w) {
            const uint64_t word = bits_[w];
            const uint64_t before = (word << 1) | carry;
            carry = word >> 63;
            const int32_t base = int32_t(w * 64);
            for (uint64_t starts = word & ~before; starts; starts &= starts - 1)
                start[count++] = base + std::countr_zero(starts);
            for (uint64_t stops = ~word & before; stops; stops &= stops - 1)
                end[ends++] = base + std::countr_zero(stops);
        }
        return count;
    }

private:
    size_t words_;
    std::vector<uint64_t> bits_;
};

// Gives every run of `cur` a provisional label: the class of the runs of `prev` that touch it,
// joined into one, or a new class. A 4-connected run touches the runs above that share a column
// with it, an 8-connected one also those that reach diagonally past either end.
void LabelRuns(const RowRuns& prev, RowRuns& cur, bool eight, LabelClasses& classes) {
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
        cur.label[i] = label;
    }
}

// One band of rows labelled on its own: local provisional labels 1..used - 1 (the band's classes,
// each naming its smallest label), its runs in raster order with their labels, and the runs of its
// first and last row for joining the band to its neighbours.
struct Band {
    uint64_t first = 0, last = 0;
    std::unique_ptr<LabelClasses> classes;
    // Room for the most runs its rows can hold: their starts, ends and labels, and each row's count.
    int32_t* starts = nullptr;
    int32_t* ends = nullptr;
    uint32_t* runLabels = nullptr;
    uint32_t* rowRuns = nullptr;
    RowRuns top, bottom;
    // Its classes, and those of them on its first or last row.
    uint32_t classCount = 0;
    uint32_t seamClasses = 0;
};

// A class opens at most at every second pixel of a row (a 4-connected checkerboard); 8-connected at
// most at one pixel of every 2 x 2 block.
uint64_t LabelBound(uint64_t rows, uint64_t w, bool eight) {
    const uint64_t halfRow = (w + 1) / 2;
    return eight ? halfRow * ((rows + 1) / 2) : halfRow * rows;
}

void LabelBand(const uint8_t* mask, uint64_t w, bool eight, Band& band) {
    const int columns = int(w);
    RunFinder finder(columns);
    RowRuns prev;
    size_t at = 0;
    for (uint64_t y = band.first; y < band.last; ++y) {
        RowRuns cur;
        cur.start = band.starts + at;
        cur.end = band.ends + at;
        cur.label = band.runLabels + at;
        cur.count = finder.Find(mask + y * w, columns, band.starts + at, band.ends + at);
        LabelRuns(prev, cur, eight, *band.classes);
        band.rowRuns[y - band.first] = uint32_t(cur.count);
        at += size_t(cur.count);
        if (y == band.first) band.top = cur;
        prev = cur;
    }
    band.bottom = prev;
}

// Classes joined across band seams, each set named by its first class in raster order: a union-find
// over the classes on the seam rows (the first and last row of each band). Band k's seam classes
// have the keys k * Slots() + 0, 1, .. in the order of their labels, so the smaller key is the
// earlier class, and keys are given, and a key's band found, without knowing how many labels other
// bands opened: seams join while other bands are still labelled, and in parallel, since a set's
// smallest key does not depend on the order of the joins.
class SeamClasses {
public:
    // A band's first and last row hold at most (width + 1) / 2 classes each.
    SeamClasses(uint64_t bands, uint64_t width)
        : slots_(width + 1), keys_(bands * slots_), table_(MakeImageMemory<uint32_t>(size_t(2 * keys_))) {}

    uint64_t Slots() const { return slots_; }
    // Enters a class of a band as `key`, with the number of the band's classes before it, before
    // any join of its band's seams.
    void Enter(uint32_t key, uint32_t classesBefore) {
        table_[key] = key;
        table_[keys_ + key] = classesBefore;
    }
    // The band of the class entered as `key`.
    uint64_t BandOf(uint32_t key) const { return key / slots_; }
    // What was entered with `key`, which the caller turns into the object number of a class that
    // joined none before it, once the joins are done.
    uint32_t& Number(uint32_t key) { return table_[keys_ + key]; }
    // True when `key` was joined to a smaller one; once the joins are done.
    bool Joined(uint32_t key) { return Parent(key).load(std::memory_order_relaxed) != key; }

    // The smallest key of key's set; also while other threads join.
    uint32_t Find(uint32_t g) {
        for (;;) {
            const uint32_t p = Parent(g).load(std::memory_order_acquire);
            if (p == g) return g;
            const uint32_t up = Parent(p).load(std::memory_order_acquire);
            if (up == p) return p;
            // Halves the path; a join that got there first keeps its own link.
            uint32_t seen = p;
            Parent(g).compare_exchange_weak(seen, up, std::memory_order_acq_rel, std::memory_order_relaxed);
            g = up;
        }
    }
    void Join(uint32_t a, uint32_t b) {
        for (;;) {
            a = Find(a);
            b = Find(b);
            if (a == b) return;
            if (b < a) std::swap(a, b);
            // b stays a set's smallest key until linked, or another join linked it first: retry.
            uint32_t seen = b;
            if (Parent(b).compare_exchange_strong(seen, a, std::memory_order_acq_rel, std::memory_order_acquire)) return;
        }
    }

private:
    std::atomic_ref<uint32_t> Parent(uint32_t g) { return std::atomic_ref<uint32_t>(table_[g]); }

    uint64_t slots_;
    uint64_t keys_;
    // The parents of the keys, then their numbers.
    ImageMemory<uint32_t> table_;
};

// Key of a seam class of band k; `seamIndex` is what the band's spare tails hold for it.
inline uint32_t SeamKey(const SeamClasses& seams, uint64_t k, uint32_t seamIndex) {
    return uint32_t(k * seams.Slots() + seamIndex);
}

// Joins the classes of the runs of the first row of band k + 1 with those of the last row of band k
// that touch them, as LabelRuns would have.
void JoinSeam(const std::vector<Band>& bands, uint64_t k, bool eight, SeamClasses& seams) {
    const Band& upper = bands[k];
    const Band& lower = bands[k + 1];
    const RowRuns& prev = upper.bottom;
    const RowRuns& cur = lower.top;
    const uint32_t* upperRep = upper.classes->Representatives();
    const uint32_t* upperIndex = upper.classes->SpareTails();
    const uint32_t* lowerRep = lower.classes->Representatives();
    const uint32_t* lowerIndex = lower.classes->SpareTails();
    const int above = prev.Count();
    int j = 0;
    for (int i = 0; i < cur.Count(); ++i) {
        const int32_t first = eight ? cur.Start(i) : cur.Start(i) + 1;
        const int32_t last = eight ? cur.End(i) : cur.End(i) - 1;
        while (j < above && prev.End(j) < first) ++j;
        for (int k2 = j; k2 < above && prev.Start(k2) <= last; ++k2)
            seams.Join(SeamKey(seams, k + 1, lowerIndex[lowerRep[cur.Label(i)]]),
                       SeamKey(seams, k, upperIndex[upperRep[prev.Label(k2)]]));
    }
}

// Planes of at least this many labels are written past the caches: nothing reads them soon, and the
// core then writes them out without first reading the lines it overwrites.
constexpr uint64_t kStreamedLabels = uint64_t(1) << 22;

// Copies a row of labels from a buffer into the plane, past the caches where `streamed`.
inline void StoreRow(uint32_t* to, const uint32_t* from, uint64_t n, bool streamed) {
#if defined(__SSE2__)
    if (streamed) {
        uint64_t i = 0;
        for (; i < n && (reinterpret_cast<uintptr_t>(to + i) & 15) != 0; ++i) to[i] = from[i];
        for (; i + 4 <= n; i += 4)
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
        for (; i < n; ++i) to[i] = from[i];
        return;
    }
#endif
    (void)streamed;
    std::memcpy(to, from, n * sizeof(uint32_t));
}

// Writes the band's rows, run by run, with the object numbers its representatives now hold. Each
// row is filled in a buffer that stays in the first-level cache (the fills spill into its slack),
// then stored.
void WriteBand(uint64_t w, uint64_t h, const Band& band, uint32_t* labels) {
    const uint32_t* rep = band.classes->Representatives();
    const int32_t* start = band.starts;
    const int32_t* end = band.ends;
    const uint32_t* runLabel = band.runLabels;
    std::vector<uint32_t> row(w + kSpill);
    uint32_t* out = row.data();
    const bool streamed = w * h >= kStreamedLabels;
    for (uint64_t y = band.first; y < band.last; ++y) {
        const uint32_t count = band.rowRuns[y - band.first];
        int32_t x = 0;
        for (uint32_t i = 0; i < count; ++i) {
            FillSpilling(out + x, out + start[i], 0u);
            FillSpilling(out + start[i], out + end[i], rep[runLabel[i]]);
            x = end[i];
        }
        start += count;
        end += count;
        runLabel += count;
        FillSpilling(out + x, out + w, 0u);
        StoreRow(labels + y * w, out, w, streamed);
    }
#if defined(__SSE2__)
    // The streamed stores are seen by the threads that read the plane after the loop.
    if (streamed) _mm_sfence();
#endif
}

// body(k) for every band k on at most `team` threads, each taking the next free band.
template <class Body>
void ForEachBand(uint64_t n, int team, Body body) {
    ozo::ParallelBlocks(int64_t(n), team, [&](int64_t k) { body(uint64_t(k)); });
}

// Spare-tail entry of a class on no seam row.
constexpr uint32_t kOffSeam = 0xffffffffu;

// Counts the band's classes; with `seams`, also gives those on its first or last row their keys,
// in the order of their labels, and enters them: in its spare tails a class gets its index among
// them, or kOffSeam. Once the band opens no more labels.
void CountClasses(Band& band, uint64_t k, SeamClasses* seams) {
    const uint32_t* rep = band.classes->Representatives();
    const uint32_t used = band.classes->Used();
    uint32_t classes = 0;
    if (!seams) {
        for (uint32_t l = 1; l < used; ++l) classes += rep[l] == l;
        band.classCount = classes;
        return;
    }
    uint32_t* index = band.classes->SpareTails();
    for (uint32_t l = 1; l < used; ++l) index[l] = kOffSeam;
    constexpr uint32_t kMarked = 0;
    for (const RowRuns* runs : {&band.top, &band.bottom})
        for (int i = 0; i < runs->Count(); ++i) index[rep[runs->Label(i)]] = kMarked;
    uint32_t next = 0;
    for (uint32_t l = 1; l < used; ++l) {
        if (rep[l] != l) continue;
        if (index[l] == kMarked) {
            index[l] = next;
            seams->Enter(SeamKey(*seams, k, next), classes);
            ++next;
        }
        ++classes;
    }
    band.classCount = classes;
    band.seamClasses = next;
}

// The scan, band by band in parallel: every row's runs get provisional labels from the row above,
// classes joining as they meet. A band's classes are then counted and those on its first and last
// row entered for the seams, and the seam with a neighbour is joined by whichever of the two bands is
// done last, in the same loop. The objects are the classes that joined none before them, numbered in
// the raster order of their first pixel (the smallest label of a class is its first run, and bands
// follow one another): only the seam classes need looking at to count each band's, which the caller
// does alone, and every band is then written once, run by run, with the object numbers.
uint32_t LabelRowsByRuns(const uint8_t* mask, uint64_t h, uint64_t w, uint32_t* labels, bool eight,
                         uint64_t bandCount, int team) {
    // Seam keys are 32-bit.
    const uint64_t n = std::clamp<uint64_t>(std::min<uint64_t>(bandCount, 0xffffffffull / (w + 1)), 1, h);
    std::vector<Band> bands(n);
    // A row has at most (w + 1) / 2 runs. One block a table for all bands, and one for all bands'
    // classes: the image memory's cache keeps them for the next labelling, where blocks a band would
    // outnumber the blocks it keeps. Only the pages the runs and labels reach are touched.
    const uint64_t rowRuns = (w + 1) / 2;
    ImageMemory<int32_t> starts = MakeImageMemory<int32_t>(size_t(rowRuns * h));
    ImageMemory<int32_t> ends = MakeImageMemory<int32_t>(size_t(rowRuns * h));
    ImageMemory<uint32_t> runLabels = MakeImageMemory<uint32_t>(size_t(rowRuns * h));
    ImageMemory<uint32_t> runCounts = MakeImageMemory<uint32_t>(size_t(h));
    std::vector<uint64_t> classesAt(n + 1, 0);
    for (uint64_t k = 0; k < n; ++k) {
        bands[k].first = h / n * k + std::min(k, h % n);
        bands[k].last = h / n * (k + 1) + std::min(k + 1, h % n);
        bands[k].starts = starts.get() + rowRuns * bands[k].first;
        bands[k].ends = ends.get() + rowRuns * bands[k].first;
        bands[k].runLabels = runLabels.get() + rowRuns * bands[k].first;
        bands[k].rowRuns = runCounts.get() + bands[k].first;
        classesAt[k + 1] = classesAt[k] + 3 * LabelClasses::LentSize(LabelBound(bands[k].last - bands[k].first, w, eight));
    }
    ImageMemory<uint32_t> classTables = MakeImageMemory<uint32_t>(size_t(classesAt[n]));
    SeamClasses seams(n > 1 ? n : 1, w);
    // Bands of each seam that are done; the second one joins it.
    std::unique_ptr<std::atomic<uint32_t>[]> seamDone(new std::atomic<uint32_t>[n]);
    for (uint64_t k = 0; k < n; ++k) seamDone[k].store(0, std::memory_order_relaxed);
    ForEachBand(n, team, [&](uint64_t k) {
        Band& band = bands[k];
        band.classes = std::make_unique<LabelClasses>(LabelBound(band.last - band.first, w, eight),
                                                      classTables.get() + classesAt[k]);
        LabelBand(mask, w, eight, band);
        CountClasses(band, k, n > 1 ? &seams : nullptr);
        if (n == 1) return;
        // The band's tables and keys are seen by the thread that joins a seam after both are done.
        for (uint64_t seam : {k - 1, k})
            if (seam < n - 1 && seamDone[seam].fetch_add(1, std::memory_order_acq_rel) == 1)
                JoinSeam(bands, seam, eight, seams);
    });
    uint64_t provisional = 0;
    for (const Band& band : bands) provisional += band.classes->Used();
    if (provisional > 0xffffffffull) throw std::bad_alloc();

    // Each band's objects: its classes but those on a seam that joined a smaller key. The seam
    // classes that joined none get their object numbers in their band, for the classes joined to them.
    std::vector<uint32_t> objects(n + 1, 0);
    for (uint64_t k = 0; k < n; ++k) {
        uint32_t joined = 0;
        for (uint32_t i = 0; i < bands[k].seamClasses; ++i) {
            const uint32_t key = SeamKey(seams, k, i);
            if (seams.Joined(key)) ++joined;
            else seams.Number(key) = seams.Number(key) - joined + 1;
        }
        objects[k + 1] = objects[k] + bands[k].classCount - joined;
    }
    ForEachBand(n, team, [&](uint64_t k) {
        Band& band = bands[k];
        uint32_t* rep = band.classes->Representatives();
        const uint32_t* index = band.classes->SpareTails();
        const uint32_t used = band.classes->Used();
        // From here on a provisional label maps straight to its object number: a class's own, the
        // next of its band, or that of the first class of its set. Every label's representative is
        // not above it, so it is numbered first.
        uint32_t number = objects[k];
        for (uint32_t l = 1; l < used; ++l) {
            if (rep[l] != l) {
                rep[l] = rep[rep[l]];
            } else if (n > 1 && index[l] != kOffSeam && seams.Joined(SeamKey(seams, k, index[l]))) {
                const uint32_t root = seams.Find(SeamKey(seams, k, index[l]));
                rep[l] = objects[seams.BandOf(root)] + seams.Number(root);
            } else {
                rep[l] = ++number;
            }
        }
        WriteBand(w, h, band, labels);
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
    return LabelRowsByRuns(mask, uint64_t(rows), uint64_t(columns), labels, connectivity != 1,
                           uint64_t(std::max(bands, 1)), threads > 0 ? threads : std::max(bands, 1));
}

int LabelBandCount(int rows, int columns, int threads) {
    // Bands of at least 32 rows and 32K pixels, so that a seam and a band's start cost little beside
    // its work, and up to kBandsPerThread a thread, each thread taking the next free one: a thread
    // that other programs keep from its processor takes fewer bands instead of holding up the rest,
    // and the loop waits at its end for no more than the band such a thread holds.
    constexpr int64_t kBandsPerThread = 16;
    constexpr int64_t kBandRows = 32;
    constexpr int64_t kBandPixels = int64_t(1) << 15;
    if (rows <= 0 || columns <= 0 || threads <= 1) return 1;
    const int64_t byWork = int64_t(rows) * columns / kBandPixels;
    return int(std::max<int64_t>(1, std::min({int64_t(threads) * kBandsPerThread, int64_t(rows) / kBandRows, byWork})));
}

uint32_t LabelComponents(const uint8_t* mask, int rows, int columns, uint32_t* labels, int connectivity) {
    const int threads = ozo::ProcessorCount() > 1 ? ozo::ThreadLimit() : 1;
    const int bands = LabelBandCount(rows, columns, threads);
    return LabelComponentsInBands(mask, rows, columns, labels, connectivity, bands, std::min(threads, bands));
}

}  // namespace OZOengine
