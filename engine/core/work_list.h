#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/core/image_memory.h"

namespace OZOengine {

// A growing list of trivially copyable entries in image memory, for kernels' work lists that may
// hold a pixel index per pixel. Growth that cannot be had throws std::bad_alloc, as a vector's does.
template <class T>
class WorkList {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    WorkList() = default;
    ~WorkList() { FreeImageMemory(data_); }
    WorkList(const WorkList&) = delete;
    WorkList& operator=(const WorkList&) = delete;

    void reserve(size_t n) {
        if (n > capacity_) Grow(n);
    }
    void push_back(T value) {
        if (size_ == capacity_) Grow(capacity_ < 64 ? 64 : 2 * capacity_);
        data_[size_++] = value;
    }
    void pop_back() { --size_; }
    T& back() { return data_[size_ - 1]; }
    T& operator[](size_t i) { return data_[i]; }
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    // Drops the first n entries (n <= size()).
    void drop_front(size_t n) {
        std::memmove(data_, data_ + n, (size_ - n) * sizeof(T));
        size_ -= n;
    }

private:
    void Grow(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        T* grown = static_cast<T*>(AllocateImageMemory(n * sizeof(T)));
        if (size_) std::memcpy(grown, data_, size_ * sizeof(T));
        FreeImageMemory(data_);
        data_ = grown;
        capacity_ = n;
    }

    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace OZOengine
