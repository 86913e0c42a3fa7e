#include "platform/parallel.h"

#ifdef _OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace ozo {

namespace detail {
std::atomic<int> gThreadLimit{0};

namespace {

// True on a pooled thread, and on a caller while it runs its loop's blocks: loops started there run
// serially.
thread_local bool tInLoop = false;

// One loop on the pool. Shared with the pooled threads that enter it, so that one that comes late
// (after every block was claimed and the caller returned) still finds it alive and leaves.
struct Job {
    Job(int64_t n, void (*f)(void*, int64_t), void* c) : blocks(n), block(f), context(c), claimed(size_t(n)), left(n) {}
    const int64_t blocks;
    void (*const block)(void*, int64_t);
    void* const context;
    std::vector<std::atomic<bool>> claimed;
    std::atomic<int64_t> left;  // blocks not yet finished

    bool Claim(int64_t k) { return !claimed[size_t(k)].load(std::memory_order_relaxed) && !claimed[size_t(k)].exchange(true); }
};

class Pool {
public:
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // False when the pool is busy with another thread's loop.
    bool Run(int64_t blocks, void (*block)(void*, int64_t), void* context) {
        auto job = std::make_shared<Job>(blocks, block, context);
        int64_t helpers = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (job_ || stop_) return false;
            try {
                while (int64_t(threads_.size()) < blocks - 1) {
                    const int home = int(threads_.size()) + 1;
                    threads_.emplace_back([this, home] { Serve(home); });
                }
            } catch (...) {  // no thread to be had: the blocks run on the caller
                if (threads_.empty()) return false;
            }
            job_ = job;
            ++serial_;
            helpers = std::min<int64_t>(blocks - 1, int64_t(threads_.size()));
        }
        for (int64_t i = 0; i < helpers; ++i) wake_.notify_one();
        tInLoop = true;
        Work(*job, 0);
        tInLoop = false;
        std::unique_lock<std::mutex> lock(mutex_);
        job_.reset();  // no thread enters it any more
        done_.wait(lock, [&] { return job->left.load() == 0; });
        return true;
    }

private:
    // Claims the first free block from `start` on (wrapping round) and runs it, then each next block
    // while no other thread has it. One run of blocks a thread: every block is still run, since the
    // caller starts at block 0 and whoever finishes block k tries block k + 1.
    void Work(Job& job, int64_t start) {
        for (int64_t scanned = 0; scanned < job.blocks; ++scanned) {
            int64_t k = (start + scanned) % job.blocks;
            if (!job.Claim(k)) continue;
            do {
                job.block(job.context, k);
                if (job.left.fetch_sub(1) == 1) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    done_.notify_all();
                }
            } while (++k < job.blocks && job.Claim(k));
            return;
        }
    }

    void Serve(int home) {
        tInLoop = true;
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || (job_ && serial_ != seen); });
            if (stop_) return;
            seen = serial_;
            std::shared_ptr<Job> job = job_;
            lock.unlock();
            Work(*job, home % job->blocks);
            job.reset();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;  // pooled threads wait here for a loop
    std::condition_variable done_;  // the caller waits here for the blocks still running
    std::shared_ptr<Job> job_;
    uint64_t serial_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

std::atomic<bool> gPoolGone{false};

struct PoolHolder {
    Pool pool;
    ~PoolHolder() { gPoolGone = true; }
};

}  // namespace

void RunOnPool(int64_t blocks, void (*block)(void*, int64_t), void* context) {
    if (blocks > 1 && !tInLoop && !gPoolGone.load()) {
        static PoolHolder holder;
        bool ran = false;
        try {
            ran = holder.pool.Run(blocks, block, context);
        } catch (const std::bad_alloc&) {  // no memory for the loop's record: it runs serially
        }
        if (ran) return;
    }
    for (int64_t k = 0; k < blocks; ++k) block(context, k);
}

}  // namespace detail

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
