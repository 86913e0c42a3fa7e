#include "engine/statistics/sum_of_floats.h"

#include <limits>

namespace OZOengine {

float SumOfFloats(const float* elements, int64_t count) {
    if (count < 1) return elements[0];
    double sum = 0.0;
    for (int64_t i = 0; i < count; ++i) sum += double(elements[i]);
    constexpr float largest = std::numeric_limits<float>::max();
    if (!(sum < double(largest))) return largest;
    // Large negative elements can add up past the float range; that rounds to minus infinity (a
    // plain cast of such a double is undefined).
    if (sum < -3.4028235677973366e38) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(sum);
}

}  // namespace OZOengine
