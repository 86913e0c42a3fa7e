#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/image_memory.h"
#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"

namespace OZOengine {

// Provisional labels and their classes. A class is a linked list of its labels; every label names
// the smallest label of its class as representative, so merging two classes relinks only the list
// of the one with the larger representative and no second resolving pass is needed. Label 0 is
// never used; it ends the lists.
class LabelClasses {
public:
    // `bound` is the most labels the caller can open; the tables start smaller and grow up to it.
    explicit LabelClasses(uint64_t bound) : limit_(std::min(bound + 1, kLargestTable)) {
        // At least a huge block's worth where the bound allows: smaller tables come from the heap,
        // whose freed pages go back to the system and fault again at the next labelling.
        Grow(std::min<uint64_t>(limit_, std::max<uint64_t>({4096, bound / 8, kHugeBlock / sizeof(uint32_t)})));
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
    static constexpr uint64_t kLargestTable = 0xffffffffull;

    void Grow(uint64_t size) {
        if (size <= capacity_) RaiseStatus(ST_NO_MEMORY_32BIT);  // more labels than a 32-bit plane can hold
        // Image memory: large tables get huge pages, and nothing past the used labels is cleared.
        ImageMemory<uint32_t> reps = MakeImageMemory<uint32_t>(size_t(size));
        ImageMemory<uint32_t> links = MakeImageMemory<uint32_t>(size_t(size));
        ImageMemory<uint32_t> tails = MakeImageMemory<uint32_t>(size_t(size));
        if (rep_) {
            std::memcpy(reps.get(), rep_, size_t(used_) * sizeof(uint32_t));
            std::memcpy(links.get(), link_, size_t(used_) * sizeof(uint32_t));
            std::memcpy(tails.get(), tail_, size_t(used_) * sizeof(uint32_t));
        } else {
            // Label 0, never opened, is its own class and ends the lists.
            reps[0] = links[0] = tails[0] = 0;
        }
        reps_ = std::move(reps);
        links_ = std::move(links);
        tails_ = std::move(tails);
        rep_ = reps_.get();
        link_ = links_.get();
        tail_ = tails_.get();
        capacity_ = uint32_t(size);
    }

    uint64_t limit_;
    ImageMemory<uint32_t> reps_, links_, tails_;
    uint32_t* rep_ = nullptr;
    uint32_t* link_ = nullptr;
    uint32_t* tail_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t used_ = 1;
};

}  // namespace OZOengine
