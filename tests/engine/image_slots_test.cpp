// Every operation of the image interface answers its declared default on every image type that
// has no body of its own, and leaves the destination's pixels untouched.
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "tests/support/images.h"

using namespace OZOengine;

namespace {

std::string Show(int v) { return std::to_string(v); }
std::string Show(unsigned v) { return std::to_string(v); }
std::string Show(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}
std::string Show(bool v) { return v ? "true" : "false"; }
std::string Show(const void* p) { return p ? "pointer" : "null"; }
std::string Show(const std::string& s) { return "\"" + s + "\""; }
std::string Show(const PixelValue& v) {
    if (v.IsUnset()) return "unset";
    return "kind " + std::to_string(v.kind) + ": " + v.ToText(7);
}
std::string Show(const IntRect& r) {
    return "rect(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}
std::string Show(const ObjectRecord& r) {
    const ObjectRecord empty;
    const bool isEmpty = r.area == 0 && r.boundary == 0 && r.minX == empty.minX && r.maxX == empty.maxX &&
                         r.minY == empty.minY && r.maxY == empty.maxY && !r.shapeDone;
    return isEmpty ? "empty record" : "record";
}

template <class Call>
std::string Result(Call call) {
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        return "void";
    } else {
        return Show(call());
    }
}

// Stands in for a two-dimensional histogram table that no default body reads.
OZO_2dHist1& Hist2d() {
    alignas(64) static unsigned char storage[64];
    return *reinterpret_cast<OZO_2dHist1*>(storage);
}

struct SlotRow {
    const char* name;
    const char* declarer;
    const char* expected;
    // Calls the operation on an image; no value when the image's class does not declare it.
    std::function<std::optional<std::string>(OZO_Image*)> call;
};

#define SLOT(cls, op, expected, args)                                                  \
    SlotRow{#op, #cls, expected, [](OZO_Image* image) -> std::optional<std::string> { \
                auto* typed = dynamic_cast<cls*>(image);                               \
                if (!typed) return std::nullopt;                                       \
                return Result([&] { return typed->op args; });                         \
            }}

// One row per operation: declaring class, name, the answer of its default body.
const SlotRow kSlots[] = {
    SLOT(OZO_BasicImage, GetPixelValue, "unset", (0, 0)),
    SLOT(OZO_BasicImage, GetRedPlane, "null", ()),
    SLOT(OZO_BasicImage, GetRedPlaneConst, "null", ()),
    SLOT(OZO_BasicImage, GetGreenPlane, "null", ()),
    SLOT(OZO_BasicImage, GetGreenPlaneConst, "null", ()),
    SLOT(OZO_BasicImage, GetBluePlane, "null", ()),
    SLOT(OZO_BasicImage, GetBluePlaneConst, "null", ()),
    SLOT(OZO_BasicImage, GetRealPlane, "null", ()),
    SLOT(OZO_BasicImage, GetRealPlaneConst, "null", ()),
    SLOT(OZO_BasicImage, GetImaginaryPlane, "null", ()),
    SLOT(OZO_BasicImage, GetImaginaryPlaneConst, "null", ()),
    SLOT(OZO_BasicImage, GetPixelText, "\"\"", (0, 0)),
    SLOT(OZO_BasicImage, ComputeLuminance, "void", (nullptr)),
    SLOT(OZO_BasicImage, ComputeArgument, "void", (nullptr)),
    SLOT(OZO_BasicImage, BuildHistogram, "void", ()),
    SLOT(OZO_BasicImage, BuildLuminanceHistogram, "void", ()),
    SLOT(OZO_BasicImage, GetHistogram, "null", ()),
    SLOT(OZO_BasicImage, Histogram2dOfChannels, "3110", (Hist2d(), 0)),
    SLOT(OZO_BasicImage, Histogram2dOfHsi, "3110", (Hist2d(), 0)),
    SLOT(OZO_BasicImage, Histograms2dOfAllPairs, "3110", (Hist2d(), Hist2d(), Hist2d())),
    SLOT(OZO_BasicImage, MaskRedGreenCell, "3110", (nullptr, 0, 0)),
    SLOT(OZO_BasicImage, MaskGreenBlueCell, "3110", (nullptr, 0, 0)),
    SLOT(OZO_BasicImage, MaskBlueRedCell, "3110", (nullptr, 0, 0)),
    SLOT(OZO_BasicImage, LabelObjects, "2147483647", (0)),
    SLOT(OZO_BasicImage, TakeLabels, "7", (nullptr)),
    SLOT(OZO_BasicImage, ComputeDistanceTransform, "2147483647", (false)),
    SLOT(OZO_BasicImage, GetMean, "unset", ()),
    SLOT(OZO_BasicImage, GetObjectCount, "2147483647", (0)),
    SLOT(OZO_BasicImage, MeasureObjects, "7", ()),
    SLOT(OZO_BasicImage, ComputeObjectShapes, "7", ()),
    SLOT(OZO_BasicImage, ExtractHue, "7", (nullptr)),
    SLOT(OZO_BasicImage, ExtractSaturation, "7", (nullptr)),
    SLOT(OZO_BasicImage, ExtractIntensity, "7", (nullptr)),
    SLOT(OZO_BasicImage, ExtractRealPart, "7", (nullptr)),
    SLOT(OZO_BasicImage, ExtractImaginaryPart, "7", (nullptr)),
    SLOT(OZO_BasicImage, ExtractMagnitude, "7", (nullptr)),
    SLOT(OZO_BasicImage, ExtractArgument, "7", (nullptr)),
    SLOT(OZO_Image, CopySameType, "7", (nullptr)),
    SLOT(OZO_Image, CopyRegion, "7", (nullptr, 0, 0)),
    SLOT(OZO_Image, Render2dHistogram, "7", (Hist2d())),
    SLOT(OZO_Image, LabelHistogramRuns, "-1", ()),
    SLOT(OZO_Image, RemapHistogram, "7", (nullptr, 0, 0)),
    SLOT(OZO_Image, AbsoluteValue, "7", (nullptr)),
    SLOT(OZO_Image, Power, "7", (nullptr, 0)),
    SLOT(OZO_Image, Fill, "7", (0)),
    SLOT(OZO_Image, MakeEllipse, "7", (0, false)),
    SLOT(OZO_Image, SetBlock5x5, "void", (nullptr, nullptr, 0, 0)),
    SLOT(OZO_Image, MakeGaussian, "7", (0, 0, false)),
    SLOT(OZO_Image, Invert, "7", (nullptr)),
    SLOT(OZO_Image, AddValue, "7", (nullptr, PixelValue{})),
    SLOT(OZO_Image, SubtractValue, "7", (nullptr, PixelValue{})),
    SLOT(OZO_Image, MultiplyByValue, "7", (nullptr, PixelValue{})),
    SLOT(OZO_Image, DivideValueByImage, "7", (PixelValue{}, nullptr)),
    SLOT(OZO_Image, DivideByValue, "7", (nullptr, PixelValue{})),
    SLOT(OZO_Image, MaxWithValue, "7", (nullptr, PixelValue{})),
    SLOT(OZO_Image, MinWithValue, "7", (nullptr, PixelValue{})),
    SLOT(OZO_Image, ThresholdAboveValue, "0", (nullptr, PixelValue{})),
    SLOT(OZO_Image, ThresholdByMeanStdDev, "7", (nullptr, nullptr, PixelValue{})),
    SLOT(OZO_Image, ThresholdAtLevelsOfImage, "0", (nullptr, nullptr)),
    SLOT(OZO_Image, ThresholdAtValue, "0", (nullptr, PixelValue{})),
    SLOT(OZO_Image, ThresholdByRelMeanStdDev, "7", (nullptr, nullptr, PixelValue{})),
    SLOT(OZO_Image, MarkAboveSIS, "7", (nullptr)),
    SLOT(OZO_Image, ThresholdSIS, "0", (nullptr)),
    SLOT(OZO_Image, ThresholdMultiSIS, "0", (nullptr)),
    SLOT(OZO_Image, MarkAboveBCV, "7", (nullptr)),
    SLOT(OZO_Image, ThresholdBCV, "0", (nullptr)),
    SLOT(OZO_Image, MarkAboveIsoData, "7", (nullptr)),
    SLOT(OZO_Image, ThresholdIsoData, "0", (nullptr)),
    SLOT(OZO_Image, MarkLocalMeanInRange, "7", (nullptr, 0, 0)),
    SLOT(OZO_Image, ThresholdLocalMeanInRange, "0", (nullptr, 0, 0)),
    SLOT(OZO_Image, MarkAboveLocalMean, "7", (nullptr, 0, 0)),
    SLOT(OZO_Image, ThresholdAboveLocalMean, "0", (nullptr, 0, 0)),
    SLOT(OZO_Image, MarkBelowLocalMean, "7", (nullptr, 0, 0)),
    SLOT(OZO_Image, ThresholdBelowLocalMean, "0", (nullptr, 0, 0)),
    SLOT(OZO_Image, TraceRidgesInto, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, TraceRidges, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, MarkAboveValue, "7", (nullptr, nullptr, PixelValue{})),
    SLOT(OZO_Image, MarkLevelsOfImage, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, MarkEqualValue, "7", (nullptr, PixelValue{})),
    SLOT(OZO_Image, MarkBand, "7", (PixelValue{}, PixelValue{}, nullptr)),
    SLOT(OZO_Image, MarkRelativeBand, "7", (PixelValue{}, PixelValue{}, nullptr)),
    SLOT(OZO_Image, ClusterFCM, "7", (nullptr, 0, nullptr)),
    SLOT(OZO_Image, ThresholdFCM, "0", (nullptr, 0)),
    SLOT(OZO_Image, SegmentBySkeleton, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, SegmentICFK, "7", (nullptr, 0, 0)),
    SLOT(OZO_Image, SegmentBy2dHistogramRGB, "7", (nullptr, nullptr, 0, nullptr)),
    SLOT(OZO_Image, SegmentBy2dHistogramHSI, "7", (nullptr, nullptr, 0, nullptr, 0)),
    SLOT(OZO_Image, KeepBlobsAreaAtLeast, "3100", (nullptr, 0)),
    SLOT(OZO_Image, KeepBlobsAreaAtMost, "3100", (nullptr, 0)),
    SLOT(OZO_Image, KeepBlobsEccentricityAtLeast, "3100", (nullptr, 0)),
    SLOT(OZO_Image, KeepBlobsEccentricityAtMost, "3100", (nullptr, 0)),
    SLOT(OZO_Image, LabelAreas, "7", (nullptr)),
    SLOT(OZO_Image, TakeDistanceTransform, "7", (nullptr)),
    SLOT(OZO_Image, DilateSymKernel, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, ErodeSymKernel, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, OpenSymKernel, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, CloseSymKernel, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, DilateFlatMask, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, ErodeFlatMask, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, OpenFlatMask, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, CloseFlatMask, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, DilateElem8, "7", (nullptr)),
    SLOT(OZO_Image, DilateElem4, "7", (nullptr)),
    SLOT(OZO_Image, ErodeElem8, "7", (nullptr)),
    SLOT(OZO_Image, ErodeElem4, "7", (nullptr)),
    SLOT(OZO_Image, OpenElem8, "7", (nullptr)),
    SLOT(OZO_Image, OpenElem4, "7", (nullptr)),
    SLOT(OZO_Image, CloseElem8, "7", (nullptr)),
    SLOT(OZO_Image, CloseElem4, "7", (nullptr)),
    SLOT(OZO_Image, Reconstruct, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, ComputeWatershed, "7", ()),
    SLOT(OZO_Image, TakeWatershedLabels, "7", (nullptr)),
    SLOT(OZO_Image, SobelMagnitude, "7", (nullptr)),
    SLOT(OZO_Image, RobertsModified, "7", (nullptr)),
    SLOT(OZO_Image, BinomialLowPass, "7", (nullptr, 0)),
    SLOT(OZO_Image, IsotropicLowPass, "7", (nullptr, 0)),
    SLOT(OZO_Image, SmoothAlongLine, "7", (nullptr, 0, 0)),
    SLOT(OZO_Image, MedianSquare, "7", (nullptr, 0)),
    SLOT(OZO_Image, MedianCircular, "7", (nullptr, 0)),
    SLOT(OZO_Image, MedianSeparable, "7", (nullptr, 0)),
    SLOT(OZO_Image, ToggleContrast, "7", (nullptr, 0)),
    SLOT(OZO_Image, LocalMeanInRange, "7", (nullptr, 0, 0)),
    SLOT(OZO_Image, LocalMedianInRange, "7", (nullptr, 0, 0)),
    SLOT(OZO_Image, LocalMedianOutsideRange, "7", (nullptr, 0, 0)),
    SLOT(OZO_Image, LocalVarianceInRange, "7", (nullptr, 0, 0)),
    SLOT(OZO_Image, MaximizeContrastInRange, "7", (nullptr, 0, 0)),
    SLOT(OZO_Image, LocalMinInRange, "7", (nullptr, 0, 0)),
    SLOT(OZO_Image, LocalMaxInRange, "7", (nullptr, 0, 0)),
    SLOT(OZO_Image, FloodFill4, "3100", (nullptr)),
    SLOT(OZO_Image, FillHoles8, "3100", (nullptr)),
    SLOT(OZO_Image, Outline, "3100", (nullptr)),
    SLOT(OZO_Image, MakeTopEdgeProbe, "3100", (nullptr)),
    SLOT(OZO_Image, MakeBottomEdgeProbe, "3100", (nullptr)),
    SLOT(OZO_Image, MakeLeftEdgeProbe, "3100", (nullptr)),
    SLOT(OZO_Image, MakeRightEdgeProbe, "3100", (nullptr)),
    SLOT(OZO_Image, Skeletonize, "3100", (nullptr)),
    SLOT(OZO_Image, Prune, "3100", (nullptr)),
    SLOT(OZO_Image, PruneNonClosed, "3100", (nullptr)),
    SLOT(OZO_Image, Upsample, "7", (nullptr)),
    SLOT(OZO_Image, HalveByAveraging, "7", (nullptr)),
    SLOT(OZO_Image, DuplicateXY, "7", (nullptr)),
    SLOT(OZO_Image, Downsample, "7", (nullptr)),
    SLOT(OZO_Image, FindCropRectangle, "7", (nullptr, nullptr, nullptr, nullptr)),
    SLOT(OZO_Image, MakeCropMask, "7", (nullptr)),
    SLOT(OZO_Image, RotateLeft90, "7", (nullptr)),
    SLOT(OZO_Image, RotateRight90, "7", (nullptr)),
    SLOT(OZO_Image, ExpandHalf, "7", (nullptr)),
    SLOT(OZO_Image, ContractQuarter, "7", (nullptr)),
    SLOT(OZO_Image, ExpandMirrorBorder, "7", (nullptr, 0)),
    SLOT(OZO_Image, CropBorder, "7", (nullptr, 0)),
    SLOT(OZO_Image, ShiftHalfImage, "7", (nullptr)),
    SLOT(OZO_Image, KernelSpectrumInto, "7", (0, 0, nullptr)),
    SLOT(OZO_Image, MakeGaussianKernel, "7", (0)),
    SLOT(OZO_Image, MakeCircle, "7", (0)),
    SLOT(OZO_Image, MakeVerticalLine, "7", ()),
    SLOT(OZO_Image, MakeHorizontalLine, "7", ()),
    SLOT(OZO_Image, IsRowColumnConvex, "false", ()),
    SLOT(OZO_Image, GetChannelMeans, "unset", ()),
    SLOT(OZO_Image, GetChannelRatioMeans, "unset", ()),
    SLOT(OZO_Image, GetMaskedMean, "unset", (nullptr)),
    SLOT(OZO_Image, GetStdDev, "unset", ()),
    SLOT(OZO_Image, GetChannelStdDevs, "unset", ()),
    SLOT(OZO_Image, GetChannelRatioStdDevs, "unset", ()),
    SLOT(OZO_Image, GetMaskedStdDev, "unset", (nullptr)),
    SLOT(OZO_Image, GetModeCount, "0", ()),
    SLOT(OZO_Image, GetModeValue, "unset", ()),
    SLOT(OZO_Image, GetMaskedMin, "unset", (nullptr)),
    SLOT(OZO_Image, GetMaskedMax, "unset", (nullptr)),
    SLOT(OZO_Image, CountPixelsAtLevel, "0", (PixelValue{})),
    SLOT(OZO_Image, CountPixelsAboveLevel, "0", (PixelValue{})),
    SLOT(OZO_Image, ClearObjectRecords, "void", ()),
    SLOT(OZO_Image, SelectObjectsAbove, "7", (nullptr, 0, 0)),
    SLOT(OZO_Image, SelectObjectsBelow, "7", (nullptr, 0, 0)),
    SLOT(OZO_Image, GetObjectArea, "0", (0)),
    SLOT(OZO_Image, GetMeanObjectArea, "-1", (0)),
    SLOT(OZO_Image, GetMeanObjectDiagonal, "-1", (0)),
    SLOT(OZO_Image, GetMaxObjectArea, "0", (0)),
    SLOT(OZO_Image, GetDistanceToRightBorder, "-10", ()),
    SLOT(OZO_Image, GetDistanceToLeftBorder, "-10", ()),
    SLOT(OZO_Image, GetDistanceToTopBorder, "-10", ()),
    SLOT(OZO_Image, GetDistanceToBottomBorder, "-10", ()),
    SLOT(OZO_Image, GetSum, "0", ()),
    SLOT(OZO_Image, GetMaskedValueAtFraction, "unset", (nullptr, 0)),
    SLOT(OZO_Image, ConvertBinaryTo8Bit, "7", (nullptr)),
    SLOT(OZO_Image, WriteGreyLevels, "void", (nullptr, 0)),
    SLOT(OZO_Image, Convert24BitTo8Bit, "7", (nullptr)),
    SLOT(OZO_Image, ExtractRedChannel, "7", (nullptr)),
    SLOT(OZO_Image, ExtractGreenChannel, "7", (nullptr)),
    SLOT(OZO_Image, ExtractBlueChannel, "7", (nullptr)),
    SLOT(OZO_Image, DemosaicRed, "7", (nullptr)),
    SLOT(OZO_Image, DemosaicGreen, "7", (nullptr)),
    SLOT(OZO_Image, DemosaicBlue, "7", (nullptr)),
    SLOT(OZO_Image, ConvertBinaryTo16Bit, "7", (nullptr)),
    SLOT(OZO_Image, ConvertBinaryTo24Bit, "7", (nullptr)),
    SLOT(OZO_Image, ConvertBinaryTo32Bit, "7", (nullptr)),
    SLOT(OZO_Image, ConvertBinaryToFloat, "7", (nullptr)),
    SLOT(OZO_Image, ConvertBinaryToDouble, "7", (nullptr)),
    SLOT(OZO_Image, ConvertBinaryToComplex, "7", (nullptr)),
    SLOT(OZO_Image, Convert8BitTo16Bit, "7", (nullptr)),
    SLOT(OZO_Image, Convert8BitTo24Bit, "7", (nullptr)),
    SLOT(OZO_Image, Convert8BitTo24BitWithPalette, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, Convert8BitTo32Bit, "7", (nullptr)),
    SLOT(OZO_Image, Convert8BitToFloat, "7", (nullptr)),
    SLOT(OZO_Image, Convert8BitToDouble, "7", (nullptr)),
    SLOT(OZO_Image, Convert8BitToComplex, "7", (nullptr)),
    SLOT(OZO_Image, Convert16BitTo8Bit, "7", (nullptr)),
    SLOT(OZO_Image, Convert16BitTo32Bit, "7", (nullptr)),
    SLOT(OZO_Image, Convert16BitToFloat, "7", (nullptr)),
    SLOT(OZO_Image, Convert16BitToDouble, "7", (nullptr)),
    SLOT(OZO_Image, Convert16BitToComplex, "7", (nullptr)),
    SLOT(OZO_Image, Convert24BitTo16Bit, "7", (nullptr)),
    SLOT(OZO_Image, Convert24BitTo32Bit, "7", (nullptr)),
    SLOT(OZO_Image, Convert32BitTo8Bit, "7", (nullptr)),
    SLOT(OZO_Image, Convert32BitTo16Bit, "7", (nullptr)),
    SLOT(OZO_Image, Convert32BitToFloat, "7", (nullptr)),
    SLOT(OZO_Image, Convert32BitToDouble, "7", (nullptr)),
    SLOT(OZO_Image, Convert32BitToComplex, "7", (nullptr)),
    SLOT(OZO_Image, ConvertFloatTo8Bit, "7", (nullptr)),
    SLOT(OZO_Image, ConvertFloatTo16Bit, "7", (nullptr)),
    SLOT(OZO_Image, ConvertFloatTo32Bit, "7", (nullptr)),
    SLOT(OZO_Image, ConvertFloatToDouble, "7", (nullptr)),
    SLOT(OZO_Image, ConvertFloatToComplex, "7", (nullptr)),
    SLOT(OZO_Image, ConvertDoubleTo8Bit, "7", (nullptr)),
    SLOT(OZO_Image, ConvertDoubleTo16Bit, "7", (nullptr)),
    SLOT(OZO_Image, ConvertDoubleTo32Bit, "7", (nullptr)),
    SLOT(OZO_Image, ConvertDoubleToFloat, "7", (nullptr)),
    SLOT(OZO_Image, ConvertDoubleToComplex, "7", (nullptr)),
    SLOT(OZO_Image, ConvertComplexTo8Bit, "7", (nullptr)),
    SLOT(OZO_Image, ConvertComplexTo16Bit, "7", (nullptr)),
    SLOT(OZO_Image, ConvertComplexTo32Bit, "7", (nullptr)),
    SLOT(OZO_Image, ConvertComplexToFloat, "7", (nullptr)),
    SLOT(OZO_Image, ConvertComplexToDouble, "7", (nullptr)),
    SLOT(OZO_Image, CopyToDoubles, "7", (nullptr)),
    SLOT(OZO_Image, FirstPrincipalComponent, "7", (nullptr)),
    SLOT(OZO_Image, ComposeFromPlanes, "7", (nullptr, nullptr, nullptr)),
    SLOT(OZO_Image, ComposeFromHsi, "7", (nullptr, nullptr, nullptr)),
    SLOT(OZO_Image, CombineIntoComplex, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, InterpolateUnderMask, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, InterpolateUnderMaskDirectional, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, FillMaskBrightBackground, "7", (nullptr, nullptr, 0)),
    SLOT(OZO_Image, FillMaskWithNeighbours, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, EqualsImage, "false", (nullptr)),
    SLOT(OZO_Image, VarianceTransform, "7", (nullptr, 0)),
    SLOT(OZO_Image, NssdTransform, "7", (nullptr, 0)),
    SLOT(OZO_Image, DeviationTrendToDouble, "7", (0, nullptr)),
    SLOT(OZO_Image, DeviationTrendToFloat, "7", (0, nullptr)),
    SLOT(OZO_Image, DeviationTrendTransform, "7", (nullptr, 0)),
    SLOT(OZO_Image, TextureDirectionality, "7", (nullptr, 0)),
    SLOT(OZO_Image, GradientDirection, "7", (nullptr)),
    SLOT(OZO_Image, FftIntoComplexBuffer, "7", (nullptr, 0, 0, 0, 0, nullptr)),
    SLOT(OZO_Image, ForwardFft, "7", (nullptr)),
    SLOT(OZO_Image, KernelFft, "7", (nullptr, nullptr)),
    SLOT(OZO_Image, InverseFft, "7", (nullptr)),
    SLOT(OZO_Image, Convolve, "7", (nullptr, nullptr, 0)),
    SLOT(OZO_IntImage, AndValue, "7", (nullptr, PixelValue{})),
    SLOT(OZO_IntImage, AndImages, "7", (nullptr, nullptr)),
    SLOT(OZO_IntImage, OrValue, "7", (nullptr, PixelValue{})),
    SLOT(OZO_IntImage, OrImages, "7", (nullptr, nullptr)),
    SLOT(OZO_IntImage, XorValue, "7", (nullptr, PixelValue{})),
    SLOT(OZO_IntImage, XorImages, "7", (nullptr, nullptr)),
};

// Type codes whose class has a body of its own for an operation; their own tests cover them.
const std::map<std::string, std::set<int>> kOwnBodies = {
    {"GetRedPlane", {4}},       {"GetRedPlaneConst", {4}},       {"GetGreenPlane", {4}},
    {"GetGreenPlaneConst", {4}}, {"GetBluePlane", {4}},          {"GetBluePlaneConst", {4}},
    {"GetRealPlane", {8, 9}},   {"GetRealPlaneConst", {8, 9}},  {"GetImaginaryPlane", {8, 9}},
    {"GetImaginaryPlaneConst", {8, 9}},
    {"GetPixelValue", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"GetPixelText", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"ComputeLuminance", {4, 8, 9}},
    {"ComputeArgument", {8, 9}},
    {"SetBlock5x5", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"EqualsImage", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"LabelObjects", {1}},      {"TakeLabels", {1, 2, 3, 5}},  {"LabelAreas", {1, 2, 3, 5}},
    {"GetObjectCount", {1}},    {"MeasureObjects", {1}},       {"ComputeObjectShapes", {1}},
    {"ClearObjectRecords", {1}}, {"SelectObjectsAbove", {1}},  {"SelectObjectsBelow", {1}},
    {"GetObjectArea", {1}},     {"GetMeanObjectArea", {1}},    {"GetMeanObjectDiagonal", {1}},
    {"GetMaxObjectArea", {1}},  {"GetDistanceToRightBorder", {1}}, {"GetDistanceToLeftBorder", {1}},
    {"GetDistanceToTopBorder", {1}}, {"GetDistanceToBottomBorder", {1}}, {"IsRowColumnConvex", {1}},
    {"BuildHistogram", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"BuildLuminanceHistogram", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"GetHistogram", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"GetModeCount", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"GetModeValue", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"CountPixelsAtLevel", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"CountPixelsAboveLevel", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"LabelHistogramRuns", {1, 2, 3, 4, 5}},
};

std::vector<uint8_t> Snapshot(const OZO_Image& image) { return ozotest::ElementsOf<uint8_t>(image); }

}  // namespace

TEST(ImageSlots, EveryOperationAnswersItsDefaultOnEveryType) {
    for (int type = 1; type <= 9; ++type) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(5, 3, type));
        ASSERT_TRUE(image) << type;
        for (int64_t i = 0; i < image->store->byteSize; ++i) image->store->buffer[i] = uint8_t(i * 7 + 1);
        const std::vector<uint8_t> before = Snapshot(*image);
        for (const SlotRow& row : kSlots) {
            auto own = kOwnBodies.find(row.name);
            if (own != kOwnBodies.end() && own->second.count(type)) continue;
            const std::optional<std::string> got = row.call(image.get());
            if (!got) continue;
            EXPECT_EQ(*got, row.expected) << row.declarer << "::" << row.name << " on type " << type;
            EXPECT_EQ(Snapshot(*image), before) << row.name << " changed pixels of type " << type;
        }
    }
}

TEST(ImageSlots, LogicBelongsToTheIntegralTypesOnly) {
    for (int type = 1; type <= 9; ++type) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(2, 2, type));
        EXPECT_EQ(dynamic_cast<OZO_IntImage*>(image.get()) != nullptr, type <= 5) << type;
    }
}

TEST(ImageSlots, DefaultsWithABodyOfTheirOwn) {
    for (int type = 1; type <= 9; ++type) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(4, 4, type));
        const int other = type == 2 ? 3 : 2;
        std::unique_ptr<OZO_Image> otherType(CreateImageOfType(4, 4, other));
        EXPECT_EQ(image->ResampleFrom(otherType.get()), ST_TYPE_DIFFERS) << type;
        EXPECT_EQ(image->ResampleFrom(nullptr), ST_NO_SOURCE) << type;
        if (type >= IMG_FLOAT) {
            EXPECT_EQ(image->LabelHistogramRuns(), -1) << type;
        }
        EXPECT_EQ(image->ConvolveRectKernel(nullptr, nullptr), ST_NOT_FOR_TYPE) << type;
        EXPECT_EQ(image->ConvolveEllipticKernel(nullptr, nullptr), ST_NOT_FOR_TYPE) << type;
        EXPECT_EQ(Show(image->LargestRectInMask()), "rect(0,0,0,0)") << type;
        EXPECT_EQ(Show(image->GetEmptyBlobRecord(0)), "empty record") << type;
        EXPECT_EQ(image->MultiplyImages(nullptr, nullptr), ST_NOT_FOR_TYPE) << type;
    }
    std::unique_ptr<OZO_Image> empty(CreateImageOfType(0, 0, IMG_DOUBLE));
    EXPECT_EQ(empty->GetValueAtFraction(0.5).d1, MINUS_INFINITY_MARKER);
    EXPECT_EQ(empty->GetValueAtFraction(0.5).kind, VALUE_REAL);
}

TEST(ImageSlots, BufferHelpersOfTheByteImages) {
    OZO_Image1 grey(2, 2);
    OZO_ImageB binary(2, 2);
    OZO_Image3 rgb(2, 2);
    const uint8_t in[4] = {0, 1, 200, 255};
    uint8_t out[4];
    grey.ComplementBuffer(in, out, 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{255, 254, 55, 0}));
    binary.ComplementBuffer(in, out, 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 0, 201, 254}));
    rgb.ComplementPlane(in, out, 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{255, 254, 55, 0}));
    uint8_t bits[4] = {0, 1, 2, 3};
    binary.XorBufferWithBit(bits, 4, 1);
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 4), (std::vector<uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(binary.GetFormatCode(), 2);
    EXPECT_EQ(grey.ReservedCountQuery(), NOT_COUNTED);
}
