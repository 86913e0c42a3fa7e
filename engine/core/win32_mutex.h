#pragma once
#include <mutex>

namespace OZOengine {

// Unnamed mutex with the flag that tells whether the holder got it.
class Win32Mutex {
public:
    void Lock() {
        mutex_.lock();
        locked = true;
    }
    void Unlock() {
        locked = false;
        mutex_.unlock();
    }
    bool locked = false;

private:
    std::mutex mutex_;
};

// Holds a Win32Mutex for a scope.
class MutexHold {
public:
    explicit MutexHold(Win32Mutex& m) : m_(m) { m_.Lock(); }
    ~MutexHold() { m_.Unlock(); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    Win32Mutex& m_;
};

}  // namespace OZOengine
