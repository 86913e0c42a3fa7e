// The kernels' one compiled copy for each element type of the pixel types; every other file that
// calls them for these types links this copy (the header declares them extern).
#include "engine/kernels/flat_extreme.h"

namespace OZOengine {

template void FlatRunExtreme<uint8_t, true>(const uint8_t*, int, int, uint8_t*, const std::vector<RowRun>&);
template void FlatRunExtreme<uint8_t, false>(const uint8_t*, int, int, uint8_t*, const std::vector<RowRun>&);
template void FlatRunExtreme<uint16_t, true>(const uint16_t*, int, int, uint16_t*, const std::vector<RowRun>&);
template void FlatRunExtreme<uint16_t, false>(const uint16_t*, int, int, uint16_t*, const std::vector<RowRun>&);
template void FlatRunExtreme<uint32_t, true>(const uint32_t*, int, int, uint32_t*, const std::vector<RowRun>&);
template void FlatRunExtreme<uint32_t, false>(const uint32_t*, int, int, uint32_t*, const std::vector<RowRun>&);
template void FlatRunExtreme<float, true>(const float*, int, int, float*, const std::vector<RowRun>&);
template void FlatRunExtreme<float, false>(const float*, int, int, float*, const std::vector<RowRun>&);
template void FlatRunExtreme<double, true>(const double*, int, int, double*, const std::vector<RowRun>&);
template void FlatRunExtreme<double, false>(const double*, int, int, double*, const std::vector<RowRun>&);

}  // namespace OZOengine
