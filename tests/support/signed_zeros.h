#pragma once
// Planes whose zeros are half -0 and half +0, and the one-thread against all-threads comparison of
// a kernel on them, bit for bit.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/parallel.h"

namespace ozotest {

// Rows enough that every kernel's row loop still splits them among eight threads (none asks more
// than 64 rows a thread) and its bands and strips are still several.
inline constexpr int kSignedZeroSide = 512;

// A side x side plane of -1, 1 (a quarter each) and zeros, the zeros' signs alternating in raster
// order; every nanEvery-th pixel (none for 0) is a NaN. Windows of a few cells then often hold only
// zeros of both signs, or zeros with ones of one sign.
template <class T>
std::vector<T> SignedZeroPlane(unsigned seed, int nanEvery = 0, int side = kSignedZeroSide) {
    std::mt19937 rng(seed);
    std::vector<T> plane(size_t(side) * size_t(side));
    bool negative = false;
    for (size_t i = 0; i < plane.size(); ++i) {
        const unsigned r = rng() % 4;
        if (r == 0) plane[i] = T(-1);
        else if (r == 1) plane[i] = T(1);
        else plane[i] = (negative = !negative) ? -T(0) : T(0);
        if (nanEvery > 0 && i % size_t(nanEvery) == size_t(nanEvery - 1))
            plane[i] = std::numeric_limits<T>::quiet_NaN();
    }
    return plane;
}

// run(destination) on one thread and on all threads from destinations of the same bytes: the
// statuses are equal and the planes equal in every byte.
template <class T, class Run>
void ExpectOneThreadBitsEqualAll(size_t count, Run run, const std::string& what) {
    std::vector<T> one(count, T(7)), all(count, T(7));
    int statusOne = 0;
    {
        ozo::ScopedThreadLimit limit(1);
        statusOne = run(one.data());
    }
    const int statusAll = run(all.data());
    EXPECT_EQ(statusOne, statusAll) << what;
    size_t differing = 0, first = count;
    for (size_t i = 0; i < count; ++i)
        if (std::memcmp(&one[i], &all[i], sizeof(T)) != 0 && differing++ == 0) first = i;
    EXPECT_EQ(differing, 0u) << what << ": first at " << first << " (" << double(one[first < count ? first : 0])
                             << " on one thread, " << double(all[first < count ? first : 0]) << " on all)";
    EXPECT_EQ(std::memcmp(one.data(), all.data(), count * sizeof(T)), 0) << what;
}

}  // namespace ozotest
