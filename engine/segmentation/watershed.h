#pragma once
// Watershed by immersion (Vincent and Soille): pixels are flooded level by level from the lowest,
// basins grow from regional minima by breadth-first rings, a pixel met at the same distance by two
// basins becomes a watershed pixel (0), and a last pass separates basins that still touch.
// Labels: -1 unvisited, -2 in the level being flooded, 0 watershed, 1..n basins.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "platform/parallel.h"

namespace OZOengine {

// First-in first-out ring of pixel entries; one position always stays free, so a ring of capacity
// c holds c - 1 entries. Growing copies the entries to the front of a larger buffer in their order.
class PixelQueue {
public:
    static constexpr int64_t kMaxCapacity = 1073741823;

    PixelQueue(int64_t capacity, int64_t growthStep)
        : capacity_(std::max<int64_t>(capacity, 2)), growth_(growthStep > 0 ? growthStep : 1),
          buffer_(new int64_t[size_t(capacity_)]) {}

    bool Empty() const { return head_ == tail_; }
    int64_t Capacity() const { return capacity_; }

    void Append(int64_t entry) {
        int64_t next = tail_ + 1;
        if (next == capacity_) next = 0;
        if (next == head_) {
            Grow();
            next = tail_ + 1;
        }
        buffer_[size_t(tail_)] = entry;
        tail_ = next == capacity_ ? 0 : next;
    }

    // The entry k places behind the head, or max() when fewer are queued.
    int64_t Ahead(int64_t k) const {
        const int64_t size = tail_ >= head_ ? tail_ - head_ : tail_ + capacity_ - head_;
        if (k >= size) return std::numeric_limits<int64_t>::max();
        int64_t at = head_ + k;
        if (at >= capacity_) at -= capacity_;
        return buffer_[size_t(at)];
    }

    int64_t Take() {
        const int64_t entry = buffer_[size_t(head_)];
        if (++head_ == capacity_) head_ = 0;
        return entry;
    }

    // Throws ST_QUEUE_TOO_BIG when the new capacity would pass kMaxCapacity.
    void Grow() {
        const int64_t capacity = capacity_ + growth_;
        if (capacity > kMaxCapacity) RaiseStatus(ST_QUEUE_TOO_BIG);
        std::unique_ptr<int64_t[]> buffer(new int64_t[size_t(capacity)]);
        int64_t count = 0;
        for (int64_t i = head_; i != tail_; i = i + 1 == capacity_ ? 0 : i + 1) buffer[size_t(count++)] = buffer_[size_t(i)];
        buffer_ = std::move(buffer);
        capacity_ = capacity;
        head_ = 0;
        tail_ = count;
    }

private:
    int64_t capacity_;
    int64_t growth_;
    std::unique_ptr<int64_t[]> buffer_;
    int64_t head_ = 0;
    int64_t tail_ = 0;
};

// Stable counting sort by level: order receives, level by level and in raster order within a level,
// row * stride + column + origin of every pixel (stride = width, origin = 0 gives plain indices).
// cumulative[k] is the number of pixels whose level is at most k.
template <class Level>
void SortPixelsByLevel(const Level* levels, int height, int width, const uint64_t* cumulative, int64_t levelCount,
                       int64_t* order, int64_t stride, int64_t origin) {
    std::vector<uint64_t> next(static_cast<size_t>(levelCount));
    if (levelCount > 0) next[0] = 0;
    for (int64_t k = 1; k < levelCount; ++k) next[size_t(k)] = cumulative[k - 1];
    for (int y = 0; y < height; ++y) {
        const Level* row = levels + int64_t(y) * width;
        const int64_t base = int64_t(y) * stride + origin;
        for (int x = 0; x < width; ++x) order[next[size_t(row[x])]++] = base + x;
    }
}

template <class Level>
void SortPixelsByLevel(const Level* levels, int height, int width, const uint64_t* cumulative, int64_t levelCount,
                       int64_t* order) {
    SortPixelsByLevel(levels, height, width, cumulative, levelCount, order, width, 0);
}

namespace watershed_detail {

constexpr int32_t kUnvisited = -1;
constexpr int32_t kMask = -2;
// Frame around the padded planes: never a basin, never in a level, never reached.
constexpr int32_t kFrame = -3;
constexpr int32_t kFrameDistance = std::numeric_limits<int32_t>::max();
constexpr int64_t kMarker = std::numeric_limits<int64_t>::max();

// body(y) for every row, in blocks of rows the threads share: a body writes its own row alone.
template <class Body>
void ForEachRow(int height, Body&& body) {
    ozo::ParallelRowsShared(height, 16, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) body(int(y));
    });
}

// The boundary completion rule for one pixel of label own > 0 at raster index k: dir holds its
// direct neighbours (up, right, down, left) and diag its diagonal ones (up-right, down-right,
// down-left, up-left) as the pass has left them; exists tells which direct neighbours lie in the
// image. A diagonal beyond the image holds the frame code, so it counts as no watershed pixel.
template <class Key>
inline bool KeepsLabel(int32_t own, const int32_t* dir, const int32_t* diag, const bool* exists, const Key* keys,
                       int64_t k, int64_t w) {
    const int64_t keyStep[4] = {-w, 1, w, -1};
    int noted[4];
    int m = 0;
    bool touching = false;
    for (int d = 0; d < 4; ++d) {
        if (!exists[d]) continue;
        const int32_t q = dir[d];
        if (q == own) continue;
        if (q == 0) noted[m++] = d;
        else if (keys[k] >= keys[k + keyStep[d]]) touching = true;
    }
    if (!touching) return true;
    if (m <= 1) return false;
    if (m == 2) {
        const int a = noted[0], b = noted[1];
        int corner = -1;
        if (b == a + 1) corner = a;                 // up-right, right-down, down-left
        else if (a == 0 && b == 3) corner = 3;      // up and left: up-left
        return corner >= 0 && diag[corner] == 0;
    }
    for (int i = 0; i < 3; ++i)
        if (diag[noted[i]] == 0) return true;
    return false;
}

// The completion pass for row y of a flooded padded label plane (frame never 0 nor a basin):
// labels of row y go to out, through number[label] when number is given (the pass compares
// labels only for equality and with 0). The pass runs in raster order and sees the labels it has
// already taken away: those of row y - 1 are read from above, its output, or as flooded when
// above is null.
template <class Key>
void CompleteRow(const int32_t* lab, const Key* keys, int height, int width, int y, const int32_t* above, int32_t* out,
                 const int32_t* number) {
    const int64_t s = int64_t(width) + 2;
    const int32_t* row = lab + (int64_t(y) + 1) * s + 1;
    const int32_t* up = row - s;
    const int32_t* down = row + s;
    const bool exists0 = y > 0, exists2 = y < height - 1;
    // The final label of the pixel above column x (x may be -1 or width: the frame).
    const auto upper = [&](int x) { return above && x >= 0 && x < width && above[x] == 0 ? 0 : up[x]; };
    const Key* key = keys + int64_t(y) * width;
    for (int x = 0; x < width; ++x) {
        const int32_t own = row[x];
        if (own <= 0) {
            out[x] = own;
            continue;
        }
        const int32_t upv = upper(x), right = row[x + 1], downv = down[x];
        const int32_t left = x > 0 && out[x - 1] == 0 ? 0 : row[x - 1];
        const bool other = (upv > 0 && upv != own) | (right > 0 && right != own) | (downv > 0 && downv != own) |
                           (left > 0 && left != own);
        bool keep = true;
        if (other) {
            const int32_t dir[4] = {upv, right, downv, left};
            const int32_t diag[4] = {upper(x + 1), down[x + 1], down[x - 1], upper(x - 1)};
            const bool exists[4] = {exists0, x < width - 1, exists2, x > 0};
            keep = KeepsLabel(own, dir, diag, exists, key, x, width);
        }
        out[x] = keep ? (number ? number[own] : own) : 0;
    }
}

// The completion pass over a flooded padded label plane, its result with the width as stride in
// labels (see CompleteRow). Bands of rows run at once, several a thread and each thread taking the
// next free one, each band taking the row above its first as flooded; then, band by band, rows from
// a band's first on are done again until one comes out as it was, which makes the result that of
// one pass in raster order.
template <class Key>
void CompleteBoundaries(const int32_t* lab, const Key* keys, int height, int width, int32_t* labels,
                        const int32_t* number = nullptr) {
    constexpr int64_t kBandsPerThread = 4;
    const int threads = ozo::ProcessorCount() > 1 ? ozo::ThreadLimit() : 1;
    const int64_t bands = std::max<int64_t>(1, std::min<int64_t>(threads > 1 ? threads * kBandsPerThread : 1, height / 16));
    const auto rowOf = [&](int64_t band) { return int(int64_t(height) * band / bands); };
    const auto outRow = [&](int y) { return labels + int64_t(y) * width; };
    ozo::ParallelBlocks(bands, threads, [&](int64_t b) {
        for (int y = rowOf(b); y < rowOf(b + 1); ++y)
            CompleteRow(lab, keys, height, width, y, y == rowOf(b) ? nullptr : outRow(y - 1), outRow(y), number);
    });
    std::vector<int32_t> before(static_cast<size_t>(bands > 1 ? width : 0));
    for (int64_t b = 1; b < bands; ++b) {
        for (int y = rowOf(b); y < height; ++y) {
            std::copy(outRow(y), outRow(y) + width, before.begin());
            CompleteRow(lab, keys, height, width, y, outRow(y - 1), outRow(y), number);
            if (std::equal(before.begin(), before.end(), outRow(y))) break;
        }
    }
}

}  // namespace watershed_detail

// Floods the pixels of order (padded indices into a (height + 2) x (width + 2) plane, as
// SortPixelsByLevel writes them with stride width + 2 and origin width + 3) level by level and
// writes the labels, width as stride, into labels. keys (raster order) decide the completion pass.
// Returns the basin count. When every pixel lies in the first level nothing is flooded: no basins,
// and every label stays -1 (unvisited).
template <class Key>
int WatershedFlood(const Key* keys, int height, int width, const int64_t* order, const uint64_t* cumulative,
                   int64_t levelCount, int32_t* labels) {
    using namespace watershed_detail;
    const int64_t n = int64_t(height) * width;
    if (n == 0 || levelCount == 0) return 0;
    if (cumulative[0] == cumulative[levelCount - 1]) {
        std::fill(labels, labels + n, -1);
        return 0;
    }
    const int64_t s = int64_t(width) + 2;
    const int64_t paddedCount = s * (int64_t(height) + 2);
    // Label and distance side by side: the flooding reads both of every neighbour it visits.
    struct Cell {
        int32_t lab;
        int32_t dist;
    };
    std::unique_ptr<Cell[]> cellPlane(new Cell[size_t(paddedCount)]);
    Cell* cell = cellPlane.get();
    ForEachRow(height + 2, [&](int y) {
        Cell* row = cell + int64_t(y) * s;
        const bool frameRow = y == 0 || y == height + 1;
        for (int64_t x = 0; x < s; ++x)
            row[x] = frameRow || x == 0 || x == s - 1 ? Cell{kFrame, kFrameDistance} : Cell{kUnvisited, 0};
    });
    // Ring order: up-left, up, up-right, right, down-right, down, down-left, left.
    const int64_t ring[8] = {-s - 1, -s, -s + 1, 1, s + 1, s, s - 1, -1};
    // The pixels of a level lie all over the image; their rows are fetched ahead of use.
    constexpr int64_t kAhead = 12;
    const auto fetch = [&](int64_t p) {
        __builtin_prefetch(cell + p - s);
        __builtin_prefetch(cell + p);
        __builtin_prefetch(cell + p + s);
    };
    PixelQueue queue(n, 1024);
    int32_t basins = 0;
    int64_t begin = 0;
    for (int64_t k = 0; k < levelCount; ++k) {
        const int64_t end = int64_t(cumulative[k]);
        if (end == begin) continue;
        const int64_t* level = order + begin;
        const int64_t count = end - begin;
        begin = end;
        // Masking the level and queueing the pixels beside labelled ones go in one pass: a mask
        // is no label, so masking first would change no answer.
        for (int64_t i = 0; i < count; ++i) {
            if (i + kAhead < count) fetch(level[i + kAhead]);
            const int64_t p = level[i];
            cell[p].lab = kMask;
            for (int j = 0; j < 8; ++j) {
                if (cell[p + ring[j]].lab >= 0) {
                    cell[p].dist = 1;
                    queue.Append(p);
                    break;
                }
            }
        }
        queue.Append(kMarker);
        int32_t d = 1;
        for (;;) {
            const int64_t ahead = queue.Ahead(kAhead);
            if (ahead != kMarker) fetch(ahead);
            const int64_t p = queue.Take();
            if (p == kMarker) {
                if (queue.Empty()) break;
                queue.Append(kMarker);
                ++d;
                continue;
            }
            int32_t lp = cell[p].lab;
            for (int j = 0; j < 8; ++j) {
                const int64_t q = p + ring[j];
                const int32_t lq = cell[q].lab;
                const int32_t dq = cell[q].dist;
                if (dq < d && lq > 0) {
                    if (lp == kMask || lp == 0) lp = lq;
                    else if (lp != lq) lp = 0;
                } else if (dq < d && lq == 0) {
                    if (lp == kMask) lp = 0;
                } else if (lq == kMask && dq == 0) {
                    cell[q].dist = d + 1;
                    queue.Append(q);
                }
            }
            cell[p].lab = lp;
        }
        for (int64_t i = 0; i < count; ++i) {
            if (i + kAhead < count) __builtin_prefetch(cell + level[i + kAhead]);
            const int64_t p = level[i];
            cell[p].dist = 0;
            if (cell[p].lab != kMask) continue;
            ++basins;
            cell[p].lab = basins;
            queue.Append(p);
            while (!queue.Empty()) {
                const int64_t q = queue.Take();
                for (int j = 0; j < 8; ++j) {
                    const int64_t r = q + ring[j];
                    if (cell[r].lab == kMask) {
                        cell[r].lab = basins;
                        queue.Append(r);
                    }
                }
            }
        }
    }
    std::unique_ptr<int32_t[]> labPlane(new int32_t[size_t(paddedCount)]);
    int32_t* lab = labPlane.get();
    ForEachRow(height + 2, [&](int y) {
        for (int64_t x = int64_t(y) * s; x < (int64_t(y) + 1) * s; ++x) lab[x] = cell[x].lab;
    });
    cellPlane.reset();
    CompleteBoundaries(lab, keys, height, width, labels);
    return basins;
}

namespace watershed_detail {

// The ring rule for a neighbour's final label lq (>= 0) met by a pixel whose label is lp so far
// (-2: none yet): a first label is taken, a watershed pixel takes a basin, two basins give 0.
inline int32_t MeetLabel(int32_t lp, int32_t lq) {
    const int32_t met = lp <= 0 ? lq : (lq == 0 || lq == lp ? lp : 0);
    return lq >= 0 ? met : lp;
}

// Where a basin was founded: its level and padded index. Basins are numbered in this order.
struct Founding {
    int64_t level;
    int64_t p;
};

// Flooding by descent. The flooding of a level is separate for each 8-connected group of its
// pixels (a group's pixels meet no other pixel of the level), and a group reads only final labels
// of lower pixels. So a group is flooded alone once every lower pixel beside it is final, with
// rings and founding in raster order within the group, as the level-wide flooding would; the work
// stays where the pixels lie, instead of sweeping the image once per level. The labels so do not
// depend on the order in which groups are flooded, which lets bands of rows flood at once.
// Labels in the padded plane: >= 0 final; -2 a pixel of the group in flooding not reached yet; -3
// frame, queued pixels and pixels of groups waiting for lower pixels; -4 - level not flooded yet;
// that code less kBlockBias for a pixel its band could not flood.
constexpr int32_t kReachable = -2, kWaiting = -3, kTopCode = -4;
constexpr int32_t kBlockBias = int32_t(1) << 30;
constexpr int32_t kBlockedTop = kTopCode - kBlockBias;
// Bands need the blocked codes to stay apart from the level codes.
constexpr int64_t kBandLevels = kBlockBias - 4;

// The level code of a pixel not flooded yet, blocked or not.
inline int32_t LevelCode(int32_t v) { return v <= kBlockedTop ? v + kBlockBias : v; }

// The flooding by descent from one seed after another. Banded: only the padded rows [lo, hi) (whole
// rows) are read as pixels of the flooding and written; a pixel whose flooding needs a lower or
// same-level pixel that is outside them, or blocked, is blocked and listed in blocked, and so is
// every pixel of a group holding one. found(p, code) founds a basin at p and returns its label.
template <class Index, bool Banded, class Found>
class Descent {
public:
    Descent(int32_t* lab, int64_t s, int64_t lo, int64_t hi, std::vector<Index>& blocked, Found& found)
        : lab_(lab), lo_(lo), hi_(hi), s_(s), ring_{-s - 1, -s, -s + 1, 1, s + 1, s, s - 1, -1}, blocked_(blocked),
          found_(found) {}

    // Floods seed, after every lower pixel its flooding waits for. Single pixels, the common case,
    // wait on a stack of their own until their lower neighbours are final; a pixel with a neighbour
    // of its level becomes a group.
    void Run(Index seed) {
        waiting_.push_back(seed);
        while (!waiting_.empty()) {
            const Index p = waiting_.back();
            const int32_t code = lab_[p];
            if (code > kTopCode || (Banded && code <= kBlockedTop)) {  // pushed twice, done in between
                waiting_.pop_back();
                continue;
            }
            const size_t at = waiting_.size() - 1;
            Ring ring;
            if (OnEdge(p)) {
                LookAtEdgeRing(p, code, ring);
            } else if (!LookAtRing(p, code, ring)) {
                continue;  // lower pixels pushed: they go first
            }
            if (Banded && ring.cut) {
                waiting_.resize(at);  // the lower pixels are seeds of the band anyway
                Block(p, code);
                continue;
            }
            if (ring.lower) continue;
            waiting_.pop_back();
            Settle(p, code, ring);
        }
    }

private:
    // What a pixel's ring shows: the label it meets, whether a neighbour has its level, is lower and
    // not final, or keeps it from flooding in its band.
    struct Ring {
        int32_t label = kReachable;
        bool level = false, lower = false, cut = false;
    };
    struct Group {
        size_t begin;  // first pixel in members
        size_t scan;   // next member whose lower neighbours may still wait
        int32_t code;
        bool blocked;  // meets a pixel outside the band that it needs
    };

    // A pixel on the first or last row of the band has neighbours outside it.
    bool OnEdge(int64_t p) const { return Banded && (p < lo_ + s_ || p >= hi_ - s_); }
    bool Outside(int64_t q) const { return Banded && (q < lo_ || q >= hi_); }
    // A neighbour value that keeps a pixel of level code from flooding: a blocked pixel of its
    // level or lower, or outside the band one not flooded yet.
    static bool Blocks(int32_t v, int32_t code) {
        return uint32_t(v) - uint32_t(code - kBlockBias) <= uint32_t(kTopCode - code);
    }
    static bool BlocksFromOutside(int32_t v, int32_t code) { return v <= kTopCode && LevelCode(v) >= code; }
    void Block(Index p, int32_t code) {
        lab_[p] = code - kBlockBias;
        blocked_.push_back(p);
    }

    // The ring of a pixel on the band's edge, whose neighbours outside the band are only read; the
    // lower ones not final are pushed to wait.
    void LookAtEdgeRing(Index p, int32_t code, Ring& ring) {
        for (int j = 0; j < 8; ++j) {
            const int64_t q = int64_t(p) + ring_[j];
            const int32_t lq = lab_[q];
            if (Outside(q)) {
                ring.cut |= BlocksFromOutside(lq, code);
                ring.label = MeetLabel(ring.label, lq);
                continue;
            }
            ring.cut |= Blocks(lq, code);
            ring.level |= lq == code;
            ring.label = MeetLabel(ring.label, lq);
            if (lq <= kTopCode && lq > code) {
                waiting_.push_back(Index(q));
                ring.lower = true;
            }
        }
    }

    // The ring of an inner pixel; false when lower pixels still wait and were pushed. Most visits
    // find such pixels: they are pushed without a branch per neighbour, and the ring's label is met
    // only when they are final.
    bool LookAtRing(Index p, int32_t code, Ring& ring) {
        int32_t v[8];
        unsigned waits = 0;
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
            v[j] = lab_[int64_t(p) + ring_[j]];
            if constexpr (Banded) ring.cut |= Blocks(v[j], code);
            ring.level |= v[j] == code;
            waits |= unsigned(uint32_t(v[j]) - uint32_t(code) - 1u < uint32_t(kTopCode - code)) << j;
        }
        if (waits && !(Banded && ring.cut)) {
            for (; waits; waits &= waits - 1) waiting_.push_back(Index(int64_t(p) + ring_[std::countr_zero(waits)]));
            return false;
        }
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) ring.label = MeetLabel(ring.label, v[j]);
        return true;
    }

    // A pixel whose lower neighbours are final: alone it takes its ring's label or founds a basin;
    // with neighbours of its level, their group floods.
    void Settle(Index p, int32_t code, const Ring& ring) {
        if (ring.level) {
            Gather(p, code);
            FloodGroups();
        } else if (ring.label == kReachable) {
            lab_[p] = found_(p, code);
        } else {
            lab_[p] = ring.label;
        }
    }

    // The 8-connected group of p's level, as a new group on the stack.
    void Gather(Index p, int32_t code) {
        const size_t begin = members_.size();
        bool cut = false;
        lab_[p] = kWaiting;
        members_.push_back(p);
        for (size_t i = begin; i < members_.size(); ++i) {
            const Index q = members_[i];
            if (OnEdge(q)) {
                for (int j = 0; j < 8; ++j) {
                    const int64_t r = int64_t(q) + ring_[j];
                    if (Outside(r)) {
                        cut |= BlocksFromOutside(lab_[r], code);
                    } else if (lab_[r] == code) {
                        lab_[r] = kWaiting;
                        members_.push_back(Index(r));
                    }
                }
                continue;
            }
            for (int j = 0; j < 8; ++j) {
                const int64_t r = int64_t(q) + ring_[j];
                if (lab_[r] == code) {
                    lab_[r] = kWaiting;
                    members_.push_back(Index(r));
                }
            }
        }
        groups_.push_back({begin, begin, code, cut});
    }

    // Groups wait on a stack while a lower group beside them is flooded first; a group cut off by
    // its band is blocked whole.
    void FloodGroups() {
        while (!groups_.empty()) {
            Group& g = groups_.back();
            const int32_t code = g.code;
            int64_t below = -1;
            const bool cut = g.blocked || FindLowerNeighbour(g, below);
            if (cut) {
                for (size_t i = g.begin; i < members_.size(); ++i) Block(members_[i], code);
                members_.resize(g.begin);
                groups_.pop_back();
                continue;
            }
            if (below >= 0) {
                --g.scan;  // the member may have more lower neighbours
                Gather(Index(below), lab_[below]);
                continue;
            }
            const size_t begin = g.begin;
            Flood(begin, code);
            members_.resize(begin);
            groups_.pop_back();
        }
    }

    // Scans g's members on from g.scan for a neighbour of a lower level not flooded yet (below, or
    // -1 when none is left); true when a blocked neighbour cuts the group off instead.
    bool FindLowerNeighbour(Group& g, int64_t& below) {
        const int32_t code = g.code;
        for (; g.scan < members_.size() && below < 0; ++g.scan) {
            const Index q = members_[g.scan];
            for (int j = 0; j < 8; ++j) {
                const int32_t v = lab_[int64_t(q) + ring_[j]];
                if (Banded && Blocks(v, code)) return true;
                if (v <= kTopCode && v > code) {
                    below = int64_t(q) + ring_[j];
                    break;
                }
            }
        }
        return false;
    }

    // A group whose lower neighbours are all final: the level's rings from the members beside a
    // lower pixel, then its founding.
    void Flood(size_t begin, int32_t code) {
        std::sort(members_.begin() + std::ptrdiff_t(begin), members_.end());
        SplitByLowerNeighbour(begin);
        SpreadRings();
        FoundBasins(code);
    }

    // The members beside a final pixel (first) and the others (rest, marked reachable).
    void SplitByLowerNeighbour(size_t begin) {
        first_.clear();
        rest_.clear();
        for (size_t i = begin; i < members_.size(); ++i) {
            const Index p = members_[i];
            bool lower = false;
            for (int j = 0; j < 8; ++j) lower |= lab_[int64_t(p) + ring_[j]] >= 0;
            (lower ? first_ : rest_).push_back(p);
        }
        for (const Index p : rest_) lab_[p] = kReachable;
    }

    // Rings outwards from first: a ring's labels are written when the ring is done, so that its own
    // pixels do not see them.
    void SpreadRings() {
        queue_.assign(first_.begin(), first_.end());
        for (size_t head = 0; head != queue_.size();) {
            const size_t end = queue_.size();
            ringLabels_.resize(end);
            for (size_t i = head; i < end; ++i) ringLabels_[i] = Visit(queue_[i]);
            for (size_t i = head; i < end; ++i) lab_[queue_[i]] = ringLabels_[i];
            head = end;
        }
    }

    // The label of p from what its ring may see; unreached pixels of the group are queued.
    int32_t Visit(Index p) {
        int32_t lp = kReachable;
        for (int j = 0; j < 8; ++j) {
            const int64_t q = int64_t(p) + ring_[j];
            const int32_t lq = lab_[q];
            lp = MeetLabel(lp, lq);
            if (lq == kReachable) {
                lab_[q] = kWaiting;
                queue_.push_back(Index(q));
            }
        }
        return lp;
    }

    // Each part of rest the rings did not reach founds a basin, in raster order, and takes it whole.
    void FoundBasins(int32_t code) {
        for (const Index p : rest_) {
            if (lab_[p] != kReachable) continue;
            const int32_t basin = found_(p, code);
            lab_[p] = basin;
            queue_.assign(1, p);
            for (size_t h = 0; h < queue_.size(); ++h) {
                for (int j = 0; j < 8; ++j) {
                    const int64_t r = int64_t(queue_[h]) + ring_[j];
                    if (lab_[r] == kReachable) {
                        lab_[r] = basin;
                        queue_.push_back(Index(r));
                    }
                }
            }
        }
    }

    int32_t* const lab_;
    const int64_t lo_, hi_, s_;
    const int64_t ring_[8];
    std::vector<Index>& blocked_;
    Found& found_;
    std::vector<Index> members_, waiting_, first_, rest_, queue_;
    std::vector<Group> groups_;
    std::vector<int32_t> ringLabels_;
};

// Floods from each seed that forEachSeed hands to its argument (Descent).
template <class Index, bool Banded, class Found, class ForEachSeed>
void Descend(int32_t* lab, int64_t s, int64_t lo, int64_t hi, std::vector<Index>& blocked, Found&& found,
             ForEachSeed&& forEachSeed) {
    Descent<Index, Banded, std::remove_reference_t<Found>> descent(lab, s, lo, hi, blocked, found);
    forEachSeed([&](Index seed) { descent.Run(seed); });
}


// Basin numbers in founding order (level, then raster order) for the provisional ones:
// number[provisional] (number[0] = 0). Levels below levelCount.
inline std::vector<int32_t> NumberByFounding(const std::vector<Founding>& founded, int64_t levelCount) {
    std::vector<int32_t> number(founded.size() + 1, 0);
    if (levelCount > 4 * int64_t(founded.size()) + 65536) {
        // Levels of real values: far more levels than basins.
        std::vector<int32_t> byFounding(founded.size());
        for (size_t b = 0; b < founded.size(); ++b) byFounding[b] = int32_t(b);
        std::sort(byFounding.begin(), byFounding.end(), [&](int32_t a, int32_t b) {
            const Founding& fa = founded[size_t(a)];
            const Founding& fb = founded[size_t(b)];
            return fa.level != fb.level ? fa.level < fb.level : fa.p < fb.p;
        });
        for (size_t r = 0; r < byFounding.size(); ++r) number[size_t(byFounding[r]) + 1] = int32_t(r + 1);
        return number;
    }
    // Counting sort by level, then raster order within each level's few basins.
    std::vector<int64_t> next(static_cast<size_t>(levelCount) + 1, 0);
    for (const Founding& f : founded) ++next[size_t(f.level) + 1];
    for (int64_t k = 0; k < levelCount; ++k) next[size_t(k) + 1] += next[size_t(k)];
    const std::vector<int64_t> start(next);
    std::vector<int32_t> byFounding(founded.size());
    for (size_t b = 0; b < founded.size(); ++b) byFounding[size_t(next[size_t(founded[b].level)]++)] = int32_t(b);
    for (int64_t k = 0; k < levelCount; ++k)
        std::sort(byFounding.begin() + start[size_t(k)], byFounding.begin() + start[size_t(k) + 1],
                  [&](int32_t a, int32_t b) { return founded[size_t(a)].p < founded[size_t(b)].p; });
    for (size_t r = 0; r < byFounding.size(); ++r) number[size_t(byFounding[r]) + 1] = int32_t(r + 1);
    return number;
}

// Integer levels from 0 to 2^31 - 5, a plane of them in raster order.
template <class Index, class Level, class Key>
int WatershedByDescent(const Level* levels, const Key* keys, int height, int width, int32_t* labels) {
    const int64_t s = int64_t(width) + 2;
    const int64_t n = int64_t(height) * width;
    const auto [lowest, highest] = std::minmax_element(levels, levels + n);
    if (*highest == 0) {  // every pixel in the first level: nothing floods, every label stays -1
        std::fill(labels, labels + n, -1);
        return 0;
    }
    if (*lowest == *highest) {  // one level above the first: one basin
        std::fill(labels, labels + n, 1);
        return 1;
    }
    const int64_t levelCount = int64_t(*highest) + 1;
    // Image memory: its large blocks come with their pages in place when a run follows a run.
    const ImageMemory<int32_t> labPlane = MakeImageMemory<int32_t>(size_t(s * (int64_t(height) + 2)));
    int32_t* lab = labPlane.get();
    ForEachRow(height + 2, [&](int y) {
        int32_t* row = lab + int64_t(y) * s;
        if (y == 0 || y == height + 1) {
            std::fill(row, row + s, -3);
            return;
        }
        const Level* in = levels + int64_t(y - 1) * width;
        row[0] = -3;
        row[s - 1] = -3;
        for (int x = 0; x < width; ++x) row[x + 1] = -4 - int32_t(in[x]);
    });
    // Bands of rows flood at once, every other band at a time so that a band reads only rows no
    // thread writes, each thread taking the next free band; what a band cannot flood alone is
    // flooded after them. A band's basins are numbered from its first pixel's raster index on, so
    // that the numbers stay apart.
    constexpr int64_t kBandsPerThread = 4;
    const int threads = ozo::ProcessorCount() > 1 ? ozo::ThreadLimit() : 1;
    int64_t bands = threads > 1 ? 2 * kBandsPerThread * threads : 1;
    if (levelCount > kBandLevels || n >= kBlockBias) bands = 1;
    bands = std::max<int64_t>(1, std::min<int64_t>(bands, height / 32));
    std::vector<std::vector<Founding>> founded(static_cast<size_t>(bands));
    std::vector<std::vector<Index>> blocked(static_cast<size_t>(bands));
    std::vector<int> bandOfRow(size_t(bands > 1 ? height : 0));
    const auto rowOf = [&](int64_t band) { return int(int64_t(height) * band / bands); };
    for (int64_t b = 0; b < bands && bands > 1; ++b)
        std::fill(bandOfRow.begin() + rowOf(b), bandOfRow.begin() + rowOf(b + 1), int(b));
    const auto baseOf = [&](int64_t band) { return int32_t(int64_t(rowOf(band)) * width); };
    const auto floodBand = [&](int64_t b) {
        std::vector<Founding>& own = founded[size_t(b)];
        // Basins are a few pixels wide at the least on most images; pages are only taken as used.
        own.reserve(size_t(rowOf(b + 1) - rowOf(b)) * size_t(width) / 8);
        const int32_t base = baseOf(b);
        const auto found = [&own, base](Index p, int32_t code) {
            own.push_back({int64_t(kTopCode) - code, int64_t(p)});
            return base + int32_t(own.size());
        };
        const int64_t lo = (int64_t(rowOf(b)) + 1) * s, hi = (int64_t(rowOf(b + 1)) + 1) * s;
        const auto seeds = [&](auto run) {
            for (int64_t row = lo; row < hi; row += s)
                for (int64_t p = row + 1; p < row + s - 1; ++p)
                    if (lab[p] <= kTopCode && lab[p] > kBlockedTop) run(Index(p));
        };
        if (bands == 1)
            Descend<Index, false>(lab, s, lo, hi, blocked[size_t(b)], found, seeds);
        else
            Descend<Index, true>(lab, s, lo, hi, blocked[size_t(b)], found, seeds);
    };
    if (bands == 1) {
        floodBand(0);
    } else {
        for (int64_t colour = 0; colour < 2; ++colour)
            ozo::ParallelBlocks((bands - colour + 1) / 2, threads, [&](int64_t k) { floodBand(2 * k + colour); });
        for (const std::vector<Index>& list : blocked)
            for (const Index p : list) lab[p] += kBlockBias;
        std::vector<Index> none;
        const auto found = [&](Index p, int32_t code) {
            const int64_t b = bandOfRow[size_t(int64_t(p) / s - 1)];
            std::vector<Founding>& own = founded[size_t(b)];
            own.push_back({int64_t(kTopCode) - code, int64_t(p)});
            return baseOf(b) + int32_t(own.size());
        };
        const auto seeds = [&](auto run) {
            for (const std::vector<Index>& list : blocked)
                for (const Index p : list) run(p);
        };
        Descend<Index, false>(lab, s, s, (int64_t(height) + 1) * s, none, found, seeds);
    }
    // Basin numbers by founding: number[label] for every label a band gave.
    size_t basins = 0;
    for (const auto& own : founded) basins += own.size();
    if (bands == 1) {
        const std::vector<int32_t> number = NumberByFounding(founded[0], levelCount);
        CompleteBoundaries(lab, keys, height, width, labels, number.data());
        return int(basins);
    }
    std::vector<Founding> all;
    all.reserve(basins);
    for (const auto& own : founded) all.insert(all.end(), own.begin(), own.end());
    const std::vector<int32_t> byFounding = NumberByFounding(all, levelCount);
    // Only the entries of given labels are written and read: the block's other pages stay untouched.
    std::unique_ptr<int32_t[]> number(new int32_t[size_t(n) + 1]);
    number[0] = 0;
    size_t at = 0;
    for (int64_t b = 0; b < bands; ++b) {
        const int32_t base = baseOf(b);
        for (size_t i = 0; i < founded[size_t(b)].size(); ++i) number[size_t(base) + i + 1] = byFounding[++at];
    }
    CompleteBoundaries(lab, keys, height, width, labels, number.get());
    return int(basins);
}

}  // namespace watershed_detail


// 8- and 16-bit pixels: the values are the levels and the keys.
template <class T>
int WatershedOrder(const T* pixels, int height, int width, int32_t* labels) {
    static_assert(sizeof(T) <= 2, "levels by direct indexing");
    const int64_t n = int64_t(height) * width;
    if (n == 0) return 0;
    const int64_t padded = (int64_t(height) + 2) * (int64_t(width) + 2);
    if (padded <= int64_t(std::numeric_limits<uint32_t>::max()))
        return watershed_detail::WatershedByDescent<uint32_t>(pixels, pixels, height, width, labels);
    return watershed_detail::WatershedByDescent<uint64_t>(pixels, pixels, height, width, labels);
}

}  // namespace OZOengine
