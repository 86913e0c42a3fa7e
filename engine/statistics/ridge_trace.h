#pragma once
// Extends the lines of a binary seed mask along the bright ridges of a grey plane. The marks (the
// destination's bytes) are 0 free, 1 line, 128 the image border while tracing runs.
#include <cstdint>
#include <limits>
#include <vector>

namespace OZOengine {

template <class T>
struct RidgeRecord {
    int64_t position = 0;
    int32_t direction = -1;  // 0..7 clockwise from the upper left; -1 for none
    T grey{};
    T lowest{};  // lowest grey value around the pixel
};

namespace ridge_detail {

constexpr uint8_t kLine = 1;
constexpr uint8_t kFrame = 128;

// Offsets of the direction codes 0 upper left, 1 up, 2 upper right, 3 right, 4 lower right,
// 5 down, 6 lower left, 7 left.
struct Directions {
    int64_t offset[8];
    explicit Directions(int64_t w) : offset{-w - 1, -w, -w + 1, 1, w + 1, w, w - 1, -1} {}
};

}  // namespace ridge_detail

inline void SetFrame(uint8_t* marks, int height, int width, uint8_t value) {
    if (height <= 0 || width <= 0) return;
    const int64_t w = width;
    for (int64_t x = 0; x < w; ++x) marks[x] = marks[(int64_t(height) - 1) * w + x] = value;
    for (int64_t y = 0; y < height; ++y) marks[y * w] = marks[y * w + w - 1] = value;
}

// Column by column: every marked inner pixel with at most one marked neighbour (the frame counts).
template <class T>
void CollectRidgeSeeds(const T* grey, const uint8_t* marks, int height, int width,
                       std::vector<RidgeRecord<T>>& work, const ridge_detail::Directions& d) {
    for (int64_t x = 1; x < int64_t(width) - 1; ++x) {
        for (int64_t y = 1; y < int64_t(height) - 1; ++y) {
            const int64_t p = y * width + x;
            if (marks[p] == 0 || marks[p] == ridge_detail::kFrame) continue;
            int marked = 0, direction = -1;
            T lowest = grey[p + d.offset[0]];
            for (int k = 0; k < 8; ++k) {
                const int64_t q = p + d.offset[k];
                if (marks[q] != 0) {
                    ++marked;
                    direction = k;
                }
                if (grey[q] < lowest) lowest = grey[q];
            }
            if (marked <= 1) work.push_back({p, marked == 1 ? direction : -1, grey[p], lowest});
        }
    }
}

// The next pixel of a trace from `current`: brighter than it (the brightest of the candidates), or
// else a local maximum across the trace above the lowest value around it. False when none.
template <class T>
bool TraceStep(const T* grey, const uint8_t* marks, const RidgeRecord<T>& current, RidgeRecord<T>& result,
               const ridge_detail::Directions& d) {
    using namespace ridge_detail;
    static constexpr int kAll[8] = {0, 7, 1, 6, 2, 5, 3, 4};
    int candidates[8];
    int count;
    if (current.direction < 0) {
        for (int i = 0; i < 8; ++i) candidates[i] = kAll[i];
        count = 8;
    } else {
        const int e = (current.direction + 4) % 8;
        candidates[0] = e;
        candidates[1] = (e + 7) % 8;
        candidates[2] = (e + 1) % 8;
        count = 3;
    }
    const int64_t c = current.position;
    T best = current.grey;
    T secondary = std::numeric_limits<T>::is_integer ? T(0) : std::numeric_limits<T>::lowest();
    bool primary = false, found = false;
    int chosen = 0;
    for (int i = 0; i < count; ++i) {
        const int k = candidates[i];
        const int64_t q = c + d.offset[k];
        if (marks[q] == kFrame) continue;
        if (marks[c + d.offset[(k + 7) % 8]] == kLine || marks[c + d.offset[(k + 1) % 8]] == kLine) continue;
        const T v = grey[q];
        if (v > best) {
            best = v;
            chosen = k;
            primary = found = true;
            continue;
        }
        if (primary || !(v > current.lowest) || !(v > secondary)) continue;
        // Higher than both neighbours along one of the four axes through it.
        bool ridge = false;
        for (int axis = 0; axis < 4 && !ridge; ++axis)
            ridge = v > grey[q + d.offset[axis]] && v > grey[q + d.offset[axis + 4]];
        if (ridge) {
            secondary = v;
            chosen = k;
            found = true;
        }
    }
    if (!found) return false;
    const int64_t q = c + d.offset[chosen];
    result = {q, (chosen + 4) % 8, grey[q], grey[q]};
    return true;
}

// Seeds are copied into the marks, traced, and the border cleared. Always 0.
template <class T>
int TraceRidgesKernel(const T* grey, const uint8_t* seeds, int height, int width, uint8_t* marks) {
    using namespace ridge_detail;
    const int64_t n = int64_t(height) * width;
    for (int64_t i = 0; i < n; ++i) marks[i] = seeds[i];
    SetFrame(marks, height, width, kFrame);
    const Directions d(width);
    const int64_t w = width;
    std::vector<RidgeRecord<T>> work, path;
    CollectRidgeSeeds(grey, marks, height, width, work, d);
    auto linedAround = [&](int64_t p) {
        int count = 0;
        for (int k = 0; k < 8; ++k) count += marks[p + d.offset[k]] == kLine;
        return count;
    };
    while (!work.empty()) {
        const RidgeRecord<T> current = work.back();
        work.pop_back();
        if (path.empty()) path.push_back(current);
        RidgeRecord<T> next;
        if (!TraceStep(grey, marks, current, next, d)) {
            if (path.size() > 1 && current.position == path[1].position) path.clear();
            continue;
        }
        const int64_t p = next.position;
        if (marks[p] != kLine && marks[p] != kFrame) {
            const int lined = linedAround(p);
            if (lined <= 2) {
                T lowest = grey[p];
                for (int k = 0; k < 8; ++k) {
                    const int64_t q = p + d.offset[k];
                    if (marks[q] != kLine && grey[q] < lowest) lowest = grey[q];
                }
                next.lowest = lowest;
                marks[p] = kLine;
                work.push_back(next);
                path.push_back(next);
            } else if (lined <= 4) {
                auto m = [&](int64_t offset) { return marks[p + offset]; };
                // Sums of marks of 0, 1 or 128, kept in a byte.
                const uint8_t top = uint8_t(m(-w - 1) + m(-w) + m(-w + 1));
                const uint8_t bottom = uint8_t(m(w - 1) + m(w) + m(w + 1));
                const uint8_t left = uint8_t(m(-w - 1) + m(-1) + m(w - 1));
                const uint8_t right = uint8_t(m(-w + 1) + m(1) + m(w + 1));
                const uint8_t across = uint8_t(m(-1) + m(1));
                const uint8_t along = uint8_t(m(-w) + m(w));
                if (((top > 1 || bottom > 1) && across == 0) || ((left > 1 || right > 1) && along == 0)) {
                    if (path.size() < 3) {
                        marks[p] = kLine;
                    } else {
                        const int64_t third = path[path.size() - 3].position;
                        const int64_t dy = p / w - third / w, dx = p % w - third % w;
                        if (p != third && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
                            marks[path[path.size() - 1].position] = 0;
                            marks[path[path.size() - 2].position] = 0;
                        } else {
                            marks[p] = kLine;
                        }
                    }
                    path.clear();
                }
            }
        }
        if (current.direction == -1) {
            RidgeRecord<T> again = current;
            again.direction = (next.direction + 4) % 8;
            work.push_back(again);
            path.push_back({p, next.direction, current.grey, current.lowest});
        }
    }
    SetFrame(marks, height, width, 0);
    return 0;
}

}  // namespace OZOengine
