#include "platform/parallel.h"

#include <algorithm>
#include <thread>

namespace ozo {

namespace detail {
std::atomic<int> gThreadLimit{0};
}

int ProcessorCount() {
#ifdef _OPENMP
    static const int count = omp_get_num_procs();
#else
    static const int count = std::max(1, int(std::thread::hardware_concurrency()));
#endif
    return count;
}

int ThreadLimit() {
#ifdef _OPENMP
    int threads = omp_get_max_threads();
#else
    int threads = ProcessorCount();
#endif
    const int limit = detail::gThreadLimit.load(std::memory_order_relaxed);
    if (limit > 0 && limit < threads) threads = limit;
    return threads < 1 ? 1 : threads;
}

namespace {
// A limit inside another never raises it.
int Tighter(int outer, int n) {
    if (n < 1) n = 1;
    return outer > 0 && outer < n ? outer : n;
}
}  // namespace

ScopedThreadLimit::ScopedThreadLimit(int n) : previous_(detail::gThreadLimit.load(std::memory_order_relaxed)) {
    // Limits are set and restored in nesting order; a CAS loop keeps concurrent ones from mixing.
    while (!detail::gThreadLimit.compare_exchange_weak(previous_, Tighter(previous_, n), std::memory_order_relaxed)) {
    }
}

ScopedThreadLimit::~ScopedThreadLimit() { detail::gThreadLimit.store(previous_, std::memory_order_relaxed); }

}  // namespace ozo
