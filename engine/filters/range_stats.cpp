// The kernels' one compiled copy for each element type of the pixel types; every other file that
// calls them for these types links this copy (the header declares them extern).
#include "engine/filters/range_stats.h"

namespace OZOengine {

template int RangeStatsKernel<uint8_t>(const uint8_t*, int, int, uint8_t*, const uint8_t*, int, int, double, int);
template int RangeStatsKernel<uint16_t>(const uint16_t*, int, int, uint16_t*, const uint8_t*, int, int, double, int);
template int RangeStatsKernel<uint32_t>(const uint32_t*, int, int, uint32_t*, const uint8_t*, int, int, double, int);
template int RangeStatsKernel<float>(const float*, int, int, float*, const uint8_t*, int, int, double, int);
template int RangeStatsKernel<double>(const double*, int, int, double*, const uint8_t*, int, int, double, int);

}  // namespace OZOengine
