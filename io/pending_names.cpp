/*
 * Keeps a process-wide list of save targets that are not yet in place, and blocks callers until no
 * entry shares the last component of their path. Marking adds an entry under the mutex; landing
 * removes one and wakes the waiters, which then search the list again. A mark without a later
 * landing leaves waiters on that name asleep.
 */
#include "io/pending_names.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/work_counters.h"

namespace OZOio {

namespace {

std::string_view BaseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Guarded by mutex; count lets a read with nothing pending pass without the lock.
struct Names {
    std::mutex mutex;
    std::condition_variable landed;
    std::vector<std::string> pending;
    std::atomic<size_t> count{0};

    // The caller must hold the mutex. Folders are ignored: "/a/x.tif" is held when "b/x.tif" is
    // pending.
    bool Holds(std::string_view path) const {
        const std::string_view name = BaseName(path);
        for (const std::string& p : pending)
            if (BaseName(p) == name) return true;
        return false;
    }
};

Names& PendingNames() {
    static Names names;
    return names;
}

}  // namespace

void MarkSavePending(const std::string& target) {
    Names& n = PendingNames();
    std::lock_guard lock(n.mutex);
    n.pending.push_back(target);
    n.count.store(n.pending.size(), std::memory_order_release);
}

void MarkSaveLanded(const std::string& target) {
    Names& n = PendingNames();
    {
        std::lock_guard lock(n.mutex);
        // One entry goes per call, so a target marked twice stays pending until its second
        // landing.
        for (auto it = n.pending.begin(); it != n.pending.end(); ++it)
            if (*it == target) {
                n.pending.erase(it);
                break;
            }
        n.count.store(n.pending.size(), std::memory_order_release);
    }
    // Waiters may want different names, so waking just one could pick a thread whose file is still
    // pending.
    n.landed.notify_all();
}

void WaitForPendingSave(const std::string& path) {
    Names& n = PendingNames();
    if (n.count.load(std::memory_order_acquire) == 0) return;
    std::unique_lock lock(n.mutex);
    if (!n.Holds(path)) return;
    const auto started = std::chrono::steady_clock::now();
    n.landed.wait(lock, [&] { return !n.Holds(path); });
    ozo::CountSpanSince(ozo::Work().saveWaitNanoseconds, started);
}

bool IsSavePending(const std::string& path) {
    Names& n = PendingNames();
    if (n.count.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard lock(n.mutex);
    return n.Holds(path);
}

}  // namespace OZOio
