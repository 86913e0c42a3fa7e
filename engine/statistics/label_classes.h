#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "engine/core/image_memory.h"

namespace OZOengine {

// Provisional labels and their classes. A class is a linked list of its labels; every label names
// the smallest label of its class as representative, so merging two classes relinks only the list
// of the one with the larger representative and no second resolving pass is needed. Label 0 is
// never used; it ends the lists.
class LabelClasses {
public:
    // `bound` is the most labels the caller can open; the tables start smaller and grow up to it.
    explicit LabelClasses(uint64_t bound) : limit_(std::min(bound + 1, kLargestTable)) {
        Grow(std::min<uint64_t>(limit_, std::max<uint64_t>(4096, bound / 8)));
    }

    // The same, starting in 3 * LentSize(bound) entries of `lent`, which the caller keeps until the
    // classes are gone: many classes made at once share one block, which the image memory's cache
    // keeps for the next time, where a block each would outnumber the blocks it keeps. Only tables
    // grown past them are the classes' own.
    LabelClasses(uint64_t bound, uint32_t* lent) : limit_(std::min(bound + 1, kLargestTable)) {
        const uint64_t size = LentSize(bound);
        Adopt(lent, size);
        rep_[0] = link_[0] = tail_[0] = 0;
    }
    // Entries a table starts with in lent memory: a busy mask opens a label at a few pixels in a
    // hundred, far below the bound, so the tables seldom grow.
    static uint64_t LentSize(uint64_t bound) {
        return std::min(std::min(bound + 1, kLargestTable), std::max<uint64_t>(4096, bound / 4));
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
    const uint32_t* Representatives() const { return rep_; }
    // A table of Used() entries that is the caller's once it merges and opens no more (the tails of
    // the class lists).
    uint32_t* SpareTails() { return tail_; }

private:
    static constexpr uint64_t kLargestTable = 0xffffffffull;

    // The three tables share one block.
    void Grow(uint64_t size) {
        if (size <= capacity_) throw std::bad_alloc();  // more labels than a 32-bit plane can hold
        // Image memory: nothing past the used labels is cleared.
        ImageMemory<uint32_t> block = MakeImageMemory<uint32_t>(size_t(size) * 3);
        uint32_t* rep = block.get();
        uint32_t* link = rep + size;
        uint32_t* tail = link + size;
        if (rep_) {
            std::memcpy(rep, rep_, size_t(used_) * sizeof(uint32_t));
            std::memcpy(link, link_, size_t(used_) * sizeof(uint32_t));
            std::memcpy(tail, tail_, size_t(used_) * sizeof(uint32_t));
        } else {
            // Label 0, never opened, is its own class and ends the lists.
            rep[0] = link[0] = tail[0] = 0;
        }
        block_ = std::move(block);
        Adopt(block_.get(), size);
    }

    // Tables of `size` entries each, one after the other from `rep`.
    void Adopt(uint32_t* rep, uint64_t size) {
        rep_ = rep;
        link_ = rep + size;
        tail_ = link_ + size;
        capacity_ = uint32_t(size);
    }

    uint64_t limit_;
    ImageMemory<uint32_t> block_;
    uint32_t* rep_ = nullptr;
    uint32_t* link_ = nullptr;
    uint32_t* tail_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t used_ = 1;
};

}  // namespace OZOengine
