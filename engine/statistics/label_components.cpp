#include "engine/statistics/label_components.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "engine/status_codes.h"

namespace OZOengine {

namespace {

constexpr int kNoMemory = ST_NO_MEMORY_32BIT;
constexpr uint64_t kLargestTable = 0xffffffffull;

// Provisional labels and their classes. A class is a linked list of its labels; every label names
// the smallest label of its class as representative, so merging two classes relinks only the list
// of the one with the larger representative and no second resolving pass is needed. Label 0 is
// never used; it ends the lists.
class LabelClasses {
public:
    // `bound` is the most labels the scan can open; the tables start smaller and grow up to it.
    explicit LabelClasses(uint64_t bound) : limit_(std::min(bound + 1, kLargestTable)) {
        Grow(std::min<uint64_t>(limit_, std::max<uint64_t>(4096, bound / 8)));
    }

    uint32_t Open() {
        if (used_ == capacity_) Grow(std::min<uint64_t>(limit_, uint64_t(capacity_) * 2));
        const uint32_t label = used_++;
        rep_[label] = label;
        link_[label] = 0;
        tail_[label] = label;
        return label;
    }

    void Merge(uint32_t p, uint32_t q) {
        const uint32_t a = rep_[p];
        const uint32_t b = rep_[q];
        if (a == b) return;
        const uint32_t keep = a < b ? a : b;
        const uint32_t gone = a < b ? b : a;
        for (uint32_t k = gone; k != 0; k = link_[k]) rep_[k] = keep;
        link_[tail_[keep]] = gone;
        tail_[keep] = tail_[gone];
    }

    // Labels 0..Used() - 1 are in the tables.
    uint32_t Used() const { return used_; }
    uint32_t* Representatives() { return rep_; }

private:
    void Grow(uint64_t size) {
        if (size <= capacity_) throw int(kNoMemory);  // more labels than a 32-bit plane can hold
        try {
            reps_.resize(size);
            links_.resize(size);
            tails_.resize(size);
        } catch (const std::bad_alloc&) {
            throw int(kNoMemory);
        }
        rep_ = reps_.data();
        link_ = links_.data();
        tail_ = tails_.data();
        capacity_ = uint32_t(size);
    }

    uint64_t limit_;
    std::vector<uint32_t> reps_, links_, tails_;
    uint32_t* rep_ = nullptr;
    uint32_t* link_ = nullptr;
    uint32_t* tail_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t used_ = 1;
};

// One row of the scan. `prev` and `cur` hold the provisional labels of the row above and of this
// row at 1..width, with 0 at both ends so that no neighbour needs a bound test. Of the neighbours
// up, left, up-left and up-right only those not yet known to share a class are looked at: when the
// pixel above is foreground, every other foreground neighbour already touches it.
template <bool kEight>
void ScanRow(const uint8_t* mask, const uint32_t* prev, uint32_t* cur, int width, LabelClasses& classes) {
    for (int x = 1; x <= width; ++x) {
        if (mask[x - 1] == 0) {
            cur[x] = 0;
            continue;
        }
        const uint32_t up = prev[x];
        const uint32_t left = cur[x - 1];
        if constexpr (kEight) {
            if (up) {
                cur[x] = up;
            } else if (const uint32_t upRight = prev[x + 1]) {
                // Up-left and left touch each other, so joining one of them is enough.
                const uint32_t other = prev[x - 1] ? prev[x - 1] : left;
                if (other && other != upRight) classes.Merge(upRight, other);
                cur[x] = upRight;
            } else if (const uint32_t upLeft = prev[x - 1]) {
                cur[x] = upLeft;
            } else {
                cur[x] = left ? left : classes.Open();
            }
        } else {
            if (up) {
                if (left && left != up) classes.Merge(up, left);
                cur[x] = up;
            } else {
                cur[x] = left ? left : classes.Open();
            }
        }
    }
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
    const bool eight = connectivity != 1;
    const uint64_t w = uint64_t(columns);
    const uint64_t h = uint64_t(rows);
    // A 4-connected scan opens at most every second pixel of a row (a checkerboard), an 8-connected
    // one at most one pixel of every 2 x 2 block.
    const uint64_t halfRow = (w + 1) / 2;
    const uint64_t bound = eight ? halfRow * ((h + 1) / 2) : halfRow * h;

    std::vector<uint32_t> rowA, rowB;
    try {
        rowA.assign(w + 2, 0);
        rowB.assign(w + 2, 0);
    } catch (const std::bad_alloc&) {
        throw int(kNoMemory);
    }
    LabelClasses classes(bound);
    uint32_t* prev = rowA.data();
    uint32_t* cur = rowB.data();
    for (uint64_t y = 0; y < h; ++y) {
        const uint8_t* maskRow = mask + y * w;
        if (eight) ScanRow<true>(maskRow, prev, cur, columns, classes);
        else ScanRow<false>(maskRow, prev, cur, columns, classes);
        std::memcpy(labels + y * w, cur + 1, w * sizeof(uint32_t));
        std::swap(prev, cur);
    }

    std::vector<uint32_t> final;
    uint32_t* rep = classes.Representatives();
    const uint32_t used = classes.Used();
    uint32_t n;
    try {
        n = NumberLabelClasses(rep, used, final);
    } catch (const std::bad_alloc&) {
        throw int(kNoMemory);
    }
    // From here on a provisional label maps straight to its object number.
    for (uint32_t k = 0; k < used; ++k) rep[k] = final[rep[k]];
    const uint64_t count = w * h;
    for (uint64_t i = 0; i < count; ++i) labels[i] = rep[labels[i]];
    return n;
}

}  // namespace OZOengine
