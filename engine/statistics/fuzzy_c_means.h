#pragma once
// Fuzzy c-means with the fuzzifier 2 over grey, RGB and complex pixels.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <cstdlib>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "engine/core/status_codes.h"
#include "engine/statistics/threshold_marks.h"
#include "platform/memory_status.h"
#include "platform/parallel.h"

namespace OZOengine {

// Passes of centre updates after which the memberships are taken as they are: tolerances near the
// resolution of a double may never be met.
inline constexpr int kFuzzyCMeansMaxPasses = 1000;

namespace fcm {

// The memberships of pixel i (stride P between clusters) from its squared distances D to the n
// centres: 1 in the first cluster at distance 0 and 0 elsewhere (true: a crisp pixel), otherwise
// 1 / (D_k * sum_j 1 / D_j).
inline bool Memberships(const double* D, int n, double* u, int64_t P) {
    for (int k = 0; k < n; ++k) {
        if (D[k] == 0.0) {
            for (int j = 0; j < n; ++j) u[j * P] = j == k ? 1.0 : 0.0;
            return true;
        }
    }
    double S = 0.0;
    for (int k = 0; k < n; ++k) S += 1.0 / D[k];
    for (int k = 0; k < n; ++k) u[k * P] = 1.0 / (D[k] * S);
    return false;
}

// The kernel over P pixels of C components each, pixel i's component c being value(i, c); centres
// holds n x C values, read as the start and left as the last update.
template <int C, class Value>
int Run(int64_t P, int n, double* centres, double tolerance, uint8_t* classes, Value&& value) {
    if (n < 2) return ST_FCM_CLUSTERS_BELOW_2;
    if (n > 254) return ST_FCM_CLUSTERS_ABOVE_255;
    bool allZero = true;
    for (int64_t i = 0; i < P && allZero; ++i)
        for (int c = 0; c < C; ++c)
            if (!(value(i, c) == 0)) allZero = false;
    if (allZero) return ST_FCM_SINGLE_VALUE_0;
    // The table may be granted by the system and the process killed on its first touch: it must fit
    // in the memory available now.
    const uint64_t bytes = uint64_t(n) * uint64_t(P) * sizeof(double);
    ozo::MemoryStatus memory;
    if (ozo::GetMemoryStatus(memory) && bytes > memory.availablePhysical) return ST_NO_MEMORY_DOUBLES;
    const size_t huge = size_t(2) << 20;
    std::unique_ptr<double, void (*)(void*)> table(
        static_cast<double*>(std::aligned_alloc(huge, (size_t(bytes) + huge - 1) / huge * huge)), std::free);
    if (!table) return ST_NO_MEMORY_DOUBLES;
#ifdef MADV_HUGEPAGE
    // Large pages where the system grants them: a table of hundreds of megabytes otherwise costs a
    // page fault per 4 KB on its first touch.
    madvise(table.get(), (size_t(bytes) + huge - 1) / huge * huge, MADV_HUGEPAGE);
#endif
    double* u = table.get();
    const auto distances = [&](int64_t i, double* D) {
        for (int k = 0; k < n; ++k) {
            double d = 0.0;
            for (int c = 0; c < C; ++c) {
                const double e = double(value(i, c)) - centres[k * C + c];
                d += e * e;
            }
            D[k] = d;
        }
    };
    ForChunks(P, [&](int64_t first, int64_t last) {
        double D[254];
        for (int64_t i = first; i < last; ++i) {
            distances(i, D);
            Memberships(D, n, u + i, P);
        }
    });
    for (int pass = 0; pass < kFuzzyCMeansMaxPasses; ++pass) {
        // Each centre's sums in pixel order; the clusters in parallel.
        std::atomic<bool> empty{false};
        ozo::ParallelFor(0, n, [&](int64_t k) {
            const double* row = u + k * P;
            double weight = 0.0, sum[C] = {};
            for (int64_t i = 0; i < P; ++i) {
                const double w = row[i] * row[i];
                weight += w;
                for (int c = 0; c < C; ++c) sum[c] += w * double(value(i, c));
            }
            if (weight == 0.0) {
                empty.store(true, std::memory_order_relaxed);
                return;
            }
            for (int c = 0; c < C; ++c) centres[k * C + c] = sum[c] / weight;
        });
        if (empty.load()) return ST_FCM_MEMBERSHIP_ZERO_SUM;
        std::atomic<bool> changed{false};
        ForChunks(P, [&](int64_t first, int64_t last) {
            double D[254], old[254];
            bool any = false;
            for (int64_t i = first; i < last; ++i) {
                for (int k = 0; k < n; ++k) old[k] = u[k * P + i];
                distances(i, D);
                if (Memberships(D, n, u + i, P)) continue;
                for (int k = 0; k < n && !any; ++k) any = std::fabs(u[k * P + i] - old[k]) > tolerance;
            }
            if (any) changed.store(true, std::memory_order_relaxed);
        });
        if (!changed.load()) break;
    }
    ForChunks(P, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            int best = 0;
            for (int k = 1; k < n; ++k)
                if (u[k * P + i] > u[best * P + i]) best = k;
            classes[i] = uint8_t(best + 1);
        }
    });
    return 0;
}

}  // namespace fcm

// Grey pixels: n centres.
template <class T>
int FuzzyCMeans(const T* pixels, int64_t count, int n, double* centres, double tolerance, uint8_t* classes) {
    if (!centres) return ST_FCM_NO_CLUSTER_CENTRE;
    return fcm::Run<1>(count, n, centres, tolerance, classes, [&](int64_t i, int) { return double(pixels[i]); });
}

// RGB pixels as three byte planes: n (red, green, blue) centres.
inline int FuzzyCMeans(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int64_t count, int n,
                       double* centres, double tolerance, uint8_t* classes) {
    if (!centres) return ST_FCM_NO_CLUSTER_CENTRE;
    const uint8_t* planes[3] = {red, green, blue};
    return fcm::Run<3>(count, n, centres, tolerance, classes, [&](int64_t i, int c) { return double(planes[c][i]); });
}

// Complex pixels as real and imaginary planes: n (real, imaginary) centres.
inline int FuzzyCMeans(const double* re, const double* im, int64_t count, int n, double* centres, double tolerance,
                       uint8_t* classes) {
    if (!centres) return ST_FCM_NO_CLUSTER_CENTRE;
    const double* planes[2] = {re, im};
    return fcm::Run<2>(count, n, centres, tolerance, classes, [&](int64_t i, int c) { return planes[c][i]; });
}

}  // namespace OZOengine
