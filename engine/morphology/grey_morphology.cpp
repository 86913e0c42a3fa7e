// The kernels' one compiled copy for each element type of the pixel types; every other file that
// calls them for these types links this copy (the header declares them extern).
#include "engine/morphology/grey_morphology.h"

namespace OZOengine {

// The flags after the element type are Dilate, then Runs. GreyDilateKernel and GreyErodeKernel
// leave Runs at its default of true, so they use the first two lines of each group of four. A line
// dropped here while the header still declares it extern leaves callers with an unresolved symbol.
template int grey_detail::GreyMorphKernel<uint8_t, true, true>(const uint8_t*, int, int, uint8_t*, const uint8_t*, const uint8_t*, int, int);
template int grey_detail::GreyMorphKernel<uint8_t, false, true>(const uint8_t*, int, int, uint8_t*, const uint8_t*, const uint8_t*, int, int);
// With Runs false even a flat mask goes through the framed copy, as a column and a row pass for a
// full rectangle, else cell by cell.
template int grey_detail::GreyMorphKernel<uint8_t, true, false>(const uint8_t*, int, int, uint8_t*, const uint8_t*, const uint8_t*, int, int);
template int grey_detail::GreyMorphKernel<uint8_t, false, false>(const uint8_t*, int, int, uint8_t*, const uint8_t*, const uint8_t*, int, int);
// Sums form in uint32_t, so 65535 + 65535 = 131070 does not wrap, and Store clips it to 65535
// after the maximum is picked.
template int grey_detail::GreyMorphKernel<uint16_t, true, true>(const uint16_t*, int, int, uint16_t*, const uint16_t*, const uint8_t*, int, int);
// Erosion tests v > p before the unsigned subtraction, so 3 - 5 gives 0 instead of wrapping.
template int grey_detail::GreyMorphKernel<uint16_t, false, true>(const uint16_t*, int, int, uint16_t*, const uint16_t*, const uint8_t*, int, int);
template int grey_detail::GreyMorphKernel<uint16_t, true, false>(const uint16_t*, int, int, uint16_t*, const uint16_t*, const uint8_t*, int, int);
template int grey_detail::GreyMorphKernel<uint16_t, false, false>(const uint16_t*, int, int, uint16_t*, const uint16_t*, const uint8_t*, int, int);
// Four-byte sums need uint64_t, and Combine already caps them at 0xFFFFFFFF.
template int grey_detail::GreyMorphKernel<uint32_t, true, true>(const uint32_t*, int, int, uint32_t*, const uint32_t*, const uint8_t*, int, int);
template int grey_detail::GreyMorphKernel<uint32_t, false, true>(const uint32_t*, int, int, uint32_t*, const uint32_t*, const uint8_t*, int, int);
template int grey_detail::GreyMorphKernel<uint32_t, true, false>(const uint32_t*, int, int, uint32_t*, const uint32_t*, const uint8_t*, int, int);
template int grey_detail::GreyMorphKernel<uint32_t, false, false>(const uint32_t*, int, int, uint32_t*, const uint32_t*, const uint8_t*, int, int);
// Floats combine in double and are rounded back once, in Store. A NaN or -0.0 in the source keeps
// a flat mask off the run path.
template int grey_detail::GreyMorphKernel<float, true, true>(const float*, int, int, float*, const float*, const uint8_t*, int, int);
template int grey_detail::GreyMorphKernel<float, false, true>(const float*, int, int, float*, const float*, const uint8_t*, int, int);
template int grey_detail::GreyMorphKernel<float, true, false>(const float*, int, int, float*, const float*, const uint8_t*, int, int);
template int grey_detail::GreyMorphKernel<float, false, false>(const float*, int, int, float*, const float*, const uint8_t*, int, int);
// Wide is double itself here, so an overflowing sum becomes infinity and is not clipped.
template int grey_detail::GreyMorphKernel<double, true, true>(const double*, int, int, double*, const double*, const uint8_t*, int, int);
template int grey_detail::GreyMorphKernel<double, false, true>(const double*, int, int, double*, const double*, const uint8_t*, int, int);
template int grey_detail::GreyMorphKernel<double, true, false>(const double*, int, int, double*, const double*, const uint8_t*, int, int);
template int grey_detail::GreyMorphKernel<double, false, false>(const double*, int, int, double*, const double*, const uint8_t*, int, int);

}  // namespace OZOengine
