#include "platform/parallel.h"

#ifdef _OPENMP
#include <omp.h>
#endif
#ifdef __linux__
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <limits>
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

// Parks the thread while `word` holds `expected`, and wakes up to `count` threads parked on `word`.
// The word's own loads and stores order everything else; a wake that comes early or spuriously
// only makes the sleeper look again. One system call a wake-up, without the lock a condition
// variable retakes on waking.
void Sleep(std::atomic<uint32_t>& word, uint32_t expected) {
#ifdef __linux__
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
#else
    word.wait(expected);
#endif
}

void Wake(std::atomic<uint32_t>& word, int count) {
#ifdef __linux__
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
#else
    if (count == 1) word.notify_one();
    else word.notify_all();
#endif
}

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

using Clock = std::chrono::steady_clock;

// How long a pooled thread keeps looking for the next loop before it sleeps: long enough for the
// loops of one operation, which follow each other within microseconds; the next operation's loops
// come far later, after its worker has been handed the step. A thread that was
// looking and still came kLate after the loop began was kept off its processor by other work, and
// sleeps at once for kBusyFor: a sleeper is woken ahead of the busy processes, and onto a free
// processor if there is one, where a thread that keeps looking stays behind them. Beside one busy
// process that is one thread, and the others, on processors of their own, keep looking: they start
// the next loop without a wake-up. When a second thread comes late within kBusyFor, the machine is
// busy all over, and all threads sleep at once for kBusyFor.
constexpr std::chrono::microseconds kLookBeforeSleep{20};
constexpr std::chrono::microseconds kLate{200};
constexpr std::chrono::milliseconds kBusyFor{100};

// Set in Job::left while the caller sleeps until the blocks are done.
constexpr uint32_t kCallerAsleep = 1u << 31;

// One loop on the pool. Shared with the pooled threads that enter it, so that one that comes late
// (after every block was claimed and the caller returned) still finds it alive and leaves.
struct Job {
    Job(int64_t n, int64_t t, void (*f)(void*, int64_t), void* c)
        : blocks(n), team(t), block(f), context(c), claimed(size_t(n)), left(uint32_t(n)), start(Clock::now()) {}
    const int64_t blocks;
    const int64_t team;  // the most threads that run blocks, the caller among them
    void (*const block)(void*, int64_t);
    void* const context;
    std::vector<std::atomic<bool>> claimed;
    std::atomic<uint32_t> left;  // blocks not yet finished, and kCallerAsleep
    const Clock::time_point start;
    std::atomic<int64_t> seats{1};  // threads that entered, the caller first

    bool Claim(int64_t k) { return !claimed[size_t(k)].load(std::memory_order_relaxed) && !claimed[size_t(k)].exchange(true); }
};

class Pool {
public:
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            generation_.fetch_add(1, std::memory_order_release);
        }
        Wake(generation_, std::numeric_limits<int>::max());
        for (std::thread& t : threads_) t.join();
    }

    // False when the pool is busy with another thread's loop.
    bool Run(int64_t blocks, int64_t team, void (*block)(void*, int64_t), void* context) {
        if (blocks >= int64_t(kCallerAsleep)) return false;
        auto job = std::make_shared<Job>(blocks, team, block, context);
        int64_t helpers = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (job_ || stop_) return false;
            try {
                while (int64_t(threads_.size()) < team - 1) {
                    const int home = int(threads_.size()) + 1;
                    const uint32_t seen = generation_.load(std::memory_order_relaxed);
                    threads_.emplace_back([this, home, seen] { Serve(home, seen); });
                }
            } catch (...) {  // no thread to be had: the blocks run on the caller
                if (threads_.empty()) return false;
            }
            job_ = job;
            generation_.fetch_add(1);
            helpers = std::min<int64_t>(team - 1, int64_t(threads_.size()));
        }
        // One call wakes them all: their wake-ups then overlap, where waking one after another (or
        // each woken thread waking the next) adds up the latency of every sleeper's idle processor.
        if (helpers > 0 && sleepers_.load() > 0) Wake(generation_, int(helpers));
        tInLoop = true;
        Work(*job, 0);
        tInLoop = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_.reset();  // no thread enters it any more
        }
        uint32_t left = job->left.load(std::memory_order_acquire);
        while ((left & ~kCallerAsleep) != 0) {
            if (!(left & kCallerAsleep)) {
                if (!job->left.compare_exchange_weak(left, left | kCallerAsleep, std::memory_order_acquire)) continue;
                left |= kCallerAsleep;
            }
            Sleep(job->left, left);
            left = job->left.load(std::memory_order_acquire);
        }
        return true;
    }

private:
    // Claims the first free block from `start` on (wrapping round) and runs it, then each next block
    // while no other thread has it. When the job has as many threads as blocks, that run is the
    // thread's share: every block is still run, since the caller starts at block 0 and whoever
    // finishes block k tries block k + 1. When it has fewer, the thread then takes whatever is left,
    // so that a thread that comes late or runs slow holds up no block but its own.
    void Work(Job& job, int64_t start) {
        for (int64_t scanned = 0; scanned < job.blocks; ++scanned) {
            int64_t k = (start + scanned) % job.blocks;
            if (!job.Claim(k)) continue;
            do {
                job.block(job.context, k);
                if (job.left.fetch_sub(1, std::memory_order_acq_rel) == (kCallerAsleep | 1)) Wake(job.left, 1);
            } while (++k < job.blocks && job.Claim(k));
            if (job.team >= job.blocks) return;
        }
    }

    // Where a pooled thread starts in the job, or -1 when the job's team is full. With one block a
    // thread, each thread keeps its own block from loop to loop (its data may still be in its cache);
    // with more blocks than threads, the team's threads start evenly spaced in the order they came.
    static int64_t Start(Job& job, int home) {
        if (job.team >= job.blocks) return home % job.blocks;
        const int64_t seat = job.seats.fetch_add(1, std::memory_order_relaxed);
        return seat < job.team ? seat * job.blocks / job.team : -1;
    }

    // busyUntil: while the clock is below it, the thread does not look; nor does any while it is
    // below busyUntil_.
    uint32_t AwaitBriefly(uint32_t seen, Clock::rep busyUntil) {
        const Clock::time_point start = Clock::now();
        const Clock::rep at = start.time_since_epoch().count();
        if (at < busyUntil || at < busyUntil_.load(std::memory_order_relaxed)) return seen;
        const Clock::time_point until = start + kLookBeforeSleep;
        for (;;) {
            for (int i = 0; i < 64; ++i) {
                const uint32_t now = generation_.load(std::memory_order_acquire);
                if (now != seen) return now;
                CpuRelax();
            }
            // No sched_yield between looks: on a busy machine each is a system call that mostly
            // returns at once, and the look's processor time is spent in the kernel instead.
            if (Clock::now() >= until) return seen;
        }
    }

    void NoteLateness(const Job& job, int home, Clock::rep& busyUntil) {
        const Clock::time_point now = Clock::now();
        if (now - job.start <= kLate) return;
        const Clock::rep at = now.time_since_epoch().count(), until = (now + kBusyFor).time_since_epoch().count();
        busyUntil = until;
        // Another thread late a short while ago: every thread sleeps at once for a while.
        const int other = lateHome_.exchange(home, std::memory_order_relaxed);
        if (other != 0 && other != home && at < lateUntil_.load(std::memory_order_relaxed))
            busyUntil_.store(until, std::memory_order_relaxed);
        lateUntil_.store(until, std::memory_order_relaxed);
    }

    // `seen`: the loop generation the thread was started after.
    void Serve(int home, uint32_t seen) {
        tInLoop = true;
        Clock::rep busyUntil = 0;
        for (;;) {
            uint32_t now = generation_.load(std::memory_order_acquire);
            // Operations run their loops back to back (a labelling runs several): a thread that
            // looks for the next loop a short while before it sleeps starts it without a wake-up,
            // which on an idle processor costs more than a small loop's work.
            const bool looked = now == seen && (now = AwaitBriefly(seen, busyUntil)) != seen;
            while (now == seen) {
                // Counted before the last look, so that a waker that finds no sleeper has bumped the
                // generation before that look (both sequentially consistent) and saves its call.
                sleepers_.fetch_add(1);
                if (generation_.load() == seen) Sleep(generation_, seen);
                sleepers_.fetch_sub(1);
                now = generation_.load(std::memory_order_acquire);
            }
            std::shared_ptr<Job> job;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stop_) return;
                job = job_;
                // The generation of that job (a later one than `now`, if a loop has started since),
                // so that the thread does not enter it twice.
                seen = generation_.load(std::memory_order_relaxed);
            }
            if (job) {
                if (looked) NoteLateness(*job, home, busyUntil);
                const int64_t start = Start(*job, home);
                if (start >= 0) Work(*job, start);
            }
        }
    }

    std::mutex mutex_;  // guards job_, stop_ and threads_
    std::shared_ptr<Job> job_;
    bool stop_ = false;
    // Counts the loops started (and the stop): pooled threads sleep on it while it stays as they saw it.
    std::atomic<uint32_t> generation_{0};
    std::atomic<int> sleepers_{0};  // pooled threads asleep or about to sleep on generation_
    std::atomic<Clock::rep> busyUntil_{0};  // while the clock is below it, no pooled thread looks
    std::atomic<int> lateHome_{0};  // the home of the thread that came late last, 0 before any
    std::atomic<Clock::rep> lateUntil_{0};  // kBusyFor after that
    std::vector<std::thread> threads_;
};

std::atomic<bool> gPoolGone{false};

struct PoolHolder {
    Pool pool;
    ~PoolHolder() { gPoolGone = true; }
};

}  // namespace

void RunOnPool(int64_t blocks, int64_t threads, void (*block)(void*, int64_t), void* context) {
    const int64_t team = std::min(blocks, threads);
    if (team > 1 && !tInLoop && !gPoolGone.load()) {
        static PoolHolder holder;
        bool ran = false;
        try {
            ran = holder.pool.Run(blocks, team, block, context);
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
