#include "io/pending_saves.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "io/atomic_file.h"
#include "io/pending_names.h"
#include "platform/work_counters.h"

namespace OZOio {

namespace {

struct Job {
    std::unique_ptr<AtomicFile> file;
    int failure = 0;
    int64_t pass = -1;
    std::string target;
};

// One set of pending saves per process, guarded by mutex.
struct State {
    std::mutex mutex;
    // A job queued or the threads to stop: one committing thread wakes for a job, not all of them.
    std::condition_variable work;
    // A save landed or failed: for those waiting for a place or for all to land.
    std::condition_variable changed;
    bool active = false;
    bool stopping = false;
    size_t most = 0;
    std::function<void(const std::string&)> beforeCommit;
    std::deque<Job> queued;
    // Saves handed over and not yet in place or failed, queued or being committed.
    size_t pending = 0;
    std::vector<SaveFailure> failures;
    std::atomic<int64_t> pass{-1};
    std::vector<std::thread> threads;
};

State& Pending() {
    static State state;
    return state;
}

void Commit(State& s) {
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.work.wait(lock, [&] { return s.stopping || !s.queued.empty(); });
        if (s.queued.empty()) return;
        Job job = std::move(s.queued.front());
        s.queued.pop_front();
        lock.unlock();
        if (s.beforeCommit) s.beforeCommit(job.target);
        const auto started = std::chrono::steady_clock::now();
        const bool done = job.file->Commit();
        ozo::CountSpanSince(ozo::Work().flushNanoseconds, started);
        const std::string reason = done ? std::string() : job.file->ErrorText();
        job.file.reset();
        lock.lock();
        // The failure is known before the wait for the file ends.
        if (!done) s.failures.push_back({job.pass, job.target, job.failure, reason});
        --s.pending;
        MarkSaveLanded(job.target);
        s.changed.notify_all();
    }
}

}  // namespace

PendingSaves::PendingSaves(size_t most, std::function<void(const std::string&)> beforeCommit) {
    State& s = Pending();
    std::lock_guard lock(s.mutex);
    if (s.active) return;  // one at a time: a nested one changes nothing
    owner_ = true;
    s.active = true;
    s.stopping = false;
    s.most = most > 0 ? most : 1;
    s.beforeCommit = std::move(beforeCommit);
    s.pass.store(-1);
    s.failures.clear();
    // A thread a place: the flushes of a few files overlap, as the disk can merge them.
    for (size_t i = 0; i < s.most; ++i) s.threads.emplace_back([&s] { Commit(s); });
}

PendingSaves::~PendingSaves() {
    if (!owner_) return;
    State& s = Pending();
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(s.mutex);
        s.changed.wait(lock, [&] { return s.pending == 0; });
        s.active = false;
        s.stopping = true;
        threads.swap(s.threads);
        s.work.notify_all();
        s.changed.notify_all();
    }
    for (std::thread& t : threads) t.join();
    std::lock_guard lock(s.mutex);
    s.beforeCommit = nullptr;
}

void PendingSaves::SetPass(int64_t pass) { Pending().pass.store(pass); }

std::vector<SaveFailure> PendingSaves::TakeFailures() {
    State& s = Pending();
    std::lock_guard lock(s.mutex);
    std::vector<SaveFailure> taken;
    taken.swap(s.failures);
    return taken;
}

std::vector<SaveFailure> PendingSaves::WaitAll() {
    State& s = Pending();
    std::unique_lock lock(s.mutex);
    const auto started = std::chrono::steady_clock::now();
    s.changed.wait(lock, [&] { return s.pending == 0; });
    ozo::CountSpanSince(ozo::Work().saveWaitNanoseconds, started);
    std::vector<SaveFailure> taken;
    taken.swap(s.failures);
    return taken;
}

bool CommitLater(AtomicFile& file, int failure) {
    if (!file.Flushes()) return false;
    State& s = Pending();
    std::unique_lock lock(s.mutex);
    if (!s.active) return false;
    if (s.pending >= s.most) {
        const auto started = std::chrono::steady_clock::now();
        s.changed.wait(lock, [&] { return s.pending < s.most || !s.active; });
        ozo::CountSpanSince(ozo::Work().saveWaitNanoseconds, started);
    }
    if (!s.active) return false;
    Job job{std::make_unique<AtomicFile>(std::move(file)), failure, s.pass.load(), std::string()};
    job.target = job.file->Target();
    ++s.pending;
    MarkSavePending(job.target);
    s.queued.push_back(std::move(job));
    s.work.notify_one();
    return true;
}

}  // namespace OZOio
