#pragma once
#include <cstdint>

namespace OZOengine {

// The elements summed in double in order, returned in single precision; 3.4028235e38 when the sum
// is not below it (a NaN sum too). A count below 1 gives the first element.
float SumOfFloats(const float* elements, int64_t count);

}  // namespace OZOengine
