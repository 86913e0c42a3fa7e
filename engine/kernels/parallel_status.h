#pragma once
// Parallel loops over rows whose blocks answer a status instead of throwing one.
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>

#include "platform/parallel.h"

namespace OZOengine {

// The status of the lowest failing block of a loop, as its serial run would have answered.
class LowestBlockStatus {
public:
    bool Skips(int64_t first) const { return first > failedAt_.load(std::memory_order_relaxed); }
    void Record(int64_t first, int status) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (first < failedAt_.load(std::memory_order_relaxed)) {
            failedAt_.store(first, std::memory_order_relaxed);
            status_ = status;
        }
    }
    // Read after the loop has ended.
    int Status() const { return status_; }

private:
    std::atomic<int64_t> failedAt_{std::numeric_limits<int64_t>::max()};
    int status_ = 0;
    std::mutex mutex_;
};

// ozo::ParallelRows for a body(first, last) that answers a status: 0, or the status of the lowest
// failing block. Blocks above a failed one may be skipped.
template <class Body>
int ParallelRowsStatus(int64_t rows, int64_t minRows, Body&& body) {
    LowestBlockStatus failure;
    ozo::ParallelRows(rows, minRows, [&](int64_t first, int64_t last) {
        if (failure.Skips(first)) return;
        if (const int status = body(first, last)) failure.Record(first, status);
    });
    return failure.Status();
}

// ozo::ParallelRowsShared for a body(first, last) that answers a status: 0, or the status of the
// lowest failing block. Blocks above a failed one may be skipped.
template <class Body>
int ParallelRowsSharedStatus(int64_t rows, int64_t minRows, Body&& body, int64_t minBlockRows = 1) {
    LowestBlockStatus failure;
    ozo::ParallelRowsShared(
        rows, minRows,
        [&](int64_t first, int64_t last) {
            if (failure.Skips(first)) return;
            if (const int status = body(first, last)) failure.Record(first, status);
        },
        minBlockRows);
    return failure.Status();
}

}  // namespace OZOengine
