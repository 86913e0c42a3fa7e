#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "engine/core/image_memory.h"

namespace OZOengine {

// Measures of one object of a labelled binary image; record k - 1 belongs to label k.
struct ObjectRecord {
    double area = 0;
    double boundary = 0;
    double sumX = 0;
    double sumY = 0;
    double sumXSquared = 0;
    double sumYSquared = 0;
    double sumXY = 0;
    int32_t minX = 2147483647;
    int32_t maxX = -2147483647 - 1;
    int32_t minY = 2147483647;
    int32_t maxY = -2147483647 - 1;
    double semiMajorAxis = 0;
    double semiMinorAxis = 0;
    // Ellipse of the object; indices 1 and 2 are used. Kept as plain arrays (no row-pointer tables
    // into the record itself) so that records copy and move safely inside a vector.
    float eigenvectors[3][3] = {};
    float moments[3][3] = {};
    float eigenvalues[3] = {};
    int32_t rotations = 0;
    bool shapeDone = false;
};

// The records of a labelling's objects, as a vector of them but in image memory and set up on all
// threads: hundreds of thousands of records are a hundred megabytes, whose fresh pages and serial
// setting up would otherwise cost more than measuring them. A measuring after a relabelling reuses the
// freed block of the last one's records.
class ObjectRecords {
public:
    ObjectRecords() = default;
    // n records as ObjectRecord{} gives them. Throws std::bad_alloc.
    explicit ObjectRecords(size_t n);
    // n records not yet set up, for a caller that sets up every one before any is read (in a pass
    // over the records it makes anyway). Throws std::bad_alloc.
    struct Unset {};
    ObjectRecords(size_t n, Unset);
    ObjectRecords(ObjectRecords&& other) noexcept
        : block_(std::move(other.block_)), size_(std::exchange(other.size_, 0)) {}
    ObjectRecords& operator=(ObjectRecords&& other) noexcept {
        block_ = std::move(other.block_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    ObjectRecord* data() { return block_.get(); }
    ObjectRecord& operator[](size_t i) { return block_[i]; }
    const ObjectRecord& operator[](size_t i) const { return block_[i]; }
    ObjectRecord& at(size_t i) {
        if (i >= size_) throw std::out_of_range("object record");
        return block_[i];
    }
    ObjectRecord* begin() { return block_.get(); }
    ObjectRecord* end() { return block_.get() + size_; }
    const ObjectRecord* begin() const { return block_.get(); }
    const ObjectRecord* end() const { return block_.get() + size_; }

private:
    ImageMemory<ObjectRecord> block_;
    size_t size_ = 0;
};

}  // namespace OZOengine
