#pragma once
#ifdef _OPENMP
#include <omp.h>
#endif

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>

namespace ozo {

// Number of processors of the machine; parallel loops fork only when it is above one.
int ProcessorCount();

// Runs body(i) for every i in [begin, end) as an OpenMP loop with a static schedule, in parallel only
// on a machine with more than one processor. A body reports failure by throwing (an int status code
// in the engine); exceptions must not leave an OpenMP region, so they are caught inside and the one
// from the lowest failing index is rethrown after the loop, as a serial run would have thrown it.
// Iterations above a failed index are skipped; those below it still run. Built without OpenMP
// (OZO_OPENMP off), the loop runs serially.
template <class Body>
void ParallelFor(int64_t begin, int64_t end, Body&& body) {
    if (begin >= end) {
        return;
    }
    const bool parallel = ProcessorCount() > 1;
    std::atomic<int64_t> failedAt{end};
    std::exception_ptr failure;
    std::mutex failureMutex;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (parallel)
#else
    (void)parallel;
#endif
    for (int64_t i = begin; i < end; ++i) {
        if (i > failedAt.load(std::memory_order_relaxed)) {
            continue;
        }
        try {
            body(i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (i < failedAt.load(std::memory_order_relaxed)) {
                failedAt.store(i, std::memory_order_relaxed);
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace ozo
