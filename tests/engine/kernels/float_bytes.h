#pragma once
// Floats to bytes by the conversion's rule, and arrays of floats that try it: NaN, infinities, signed
// zeros, values just below and above the bounds, fractions.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace kerneltest {

inline uint8_t Byte(float v) {
    if (std::isnan(v) || v <= 0.0f) return 0;
    if (v >= 255.0f) return 255;
    return uint8_t(std::floor(v));
}

inline std::vector<float> Awkward(size_t n, unsigned seed) {
    const float inf = std::numeric_limits<float>::infinity();
    const float special[] = {std::nanf(""), -std::nanf(""), inf, -inf, -0.0f, 0.0f, 0.999999f, 1.0f, 254.99998f,
                             255.0f, 255.00002f, 256.0f, -0.5f, 3e9f, -3e9f, 127.5f, 1e-40f};
    std::mt19937 rng(seed);
    std::vector<float> v(n);
    for (float& x : v)
        x = rng() % 3 == 0 ? special[rng() % (sizeof special / sizeof special[0])] : float(rng() % 70000) / 256.0f - 10.0f;
    return v;
}

}  // namespace kerneltest
