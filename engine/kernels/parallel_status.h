#pragma once
// Parallel loops over rows whose blocks answer a status instead of throwing one.
#include <cstdint>
#include <limits>

#include "platform/parallel.h"

namespace OZOengine {

// ozo::ParallelRows for a body(first, last) that answers a status: 0, or the status of the lowest
// failing block. Blocks above a failed one may be skipped.
template <class Body>
int ParallelRowsStatus(int64_t rows, int64_t minRows, Body&& body) {
    ozo::detail::LowestFailure failure(std::numeric_limits<int64_t>::max());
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
    ozo::detail::LowestFailure failure(std::numeric_limits<int64_t>::max());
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
