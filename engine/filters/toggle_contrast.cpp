// The kernels' one compiled copy for each element type of the pixel types; every other file that
// calls them for these types links this copy (the header declares them extern).
#include "engine/filters/toggle_contrast.h"

namespace OZOengine {

template int ToggleContrastKernel<uint8_t>(const uint8_t*, int, int, uint8_t*, int);
template int ToggleContrastKernel<uint16_t>(const uint16_t*, int, int, uint16_t*, int);
template int ToggleContrastKernel<uint32_t>(const uint32_t*, int, int, uint32_t*, int);
template int ToggleContrastKernel<float>(const float*, int, int, float*, int);
template int ToggleContrastKernel<double>(const double*, int, int, double*, int);

}  // namespace OZOengine
