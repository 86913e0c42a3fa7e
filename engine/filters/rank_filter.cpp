// The kernels' one compiled copy for each element type of the pixel types; every other file that
// calls them for these types links this copy (the header declares them extern).
#include "engine/filters/rank_filter.h"

namespace OZOengine {

template int RankFilterKernel<uint8_t>(const uint8_t*, int, int, uint8_t*, const uint8_t*, int, int, int);
template int RankFilterKernel<uint16_t>(const uint16_t*, int, int, uint16_t*, const uint8_t*, int, int, int);
template int RankFilterKernel<uint32_t>(const uint32_t*, int, int, uint32_t*, const uint8_t*, int, int, int);
template int RankFilterKernel<float>(const float*, int, int, float*, const uint8_t*, int, int, int);
template int RankFilterKernel<double>(const double*, int, int, double*, const uint8_t*, int, int, int);

}  // namespace OZOengine
