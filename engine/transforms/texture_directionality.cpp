// The kernels' one compiled copy for each element type of the pixel types; every other file that
// calls them for these types links this copy (the header declares them extern).
#include "engine/transforms/texture_directionality.h"

namespace OZOengine {

template int TextureDirectionalityKernel<uint8_t>(const uint8_t*, int, int, uint8_t*, int);
template int TextureDirectionalityKernel<uint16_t>(const uint16_t*, int, int, uint16_t*, int);
template int TextureDirectionalityKernel<uint32_t>(const uint32_t*, int, int, uint32_t*, int);
template int TextureDirectionalityKernel<float>(const float*, int, int, float*, int);
template int TextureDirectionalityKernel<double>(const double*, int, int, double*, int);

}  // namespace OZOengine
