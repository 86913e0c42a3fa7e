/*
 * Three row lists, one for each declaring class, are joined at the end into one table that takes a
 * macro's name and applies it to every row. Nothing here produces code until that happens, so the
 * types, ST_ codes and T_ masks in the rows need to be known only where the table is expanded.
 * slot_defaults.cpp expands it twice: first to generate the default bodies of NONE and CLASS rows,
 * then to emit one static_assert per row. Via and Qual are pasted into macro names, so they must
 * be spelled exactly as the legend gives them, and a row macro must accept all nine columns.
 */
#pragma once
// The operation slots of the image class tree, one row each, in the order the classes declare them.
// Everything about a slot stands in its row:
//
//   X(Declarer, Attr, Ret, Name, (Params), Qual, Default, Via, Types)
//
//   Declarer  the class that declares the slot (OZO_BasicImage, OZO_Image or OZO_IntImage)
//   Attr      ND: the answer is a status the caller must not drop ([[nodiscard]]); NA: none
//   Qual      const, or _ for none
//   Default   what the slot answers on a type that has no body of its own
//   Via       where the bodies are:
//               NONE   no type has one; the default body is generated
//               TYPE   the types in Types run one body written once as a template in a slot file,
//                      reached through DispatchSlot; the others answer Default
//               CLASS  the classes of the types in Types override the generated default body
//               BODY   a common body written by hand in the declaring class (Default unused)
//   Types     T_ALL, T_INTEGRAL, T_NONE or T_BIN | T_G8 | T_G16 | T_RGB | T_U32 | T_FLT | T_DBL | T_CPX
//
// The declarations, the default bodies, the check that no class overrides where its row does not
// say so and the default-answer test all follow from these rows; engine/README.md tells how to add one.

#define OZO_BASIC_IMAGE_SLOTS(X) \
    X(OZO_BasicImage, NA, PixelValue, GetPixelValue, (int x, int y), const, PixelValue{}, TYPE, T_ALL) \
    X(OZO_BasicImage, NA, uint8_t*, GetRedPlane, (), _, nullptr, TYPE, T_RGB) \
    X(OZO_BasicImage, NA, const uint8_t*, GetRedPlaneConst, (), const, nullptr, TYPE, T_RGB) \
    X(OZO_BasicImage, NA, uint8_t*, GetGreenPlane, (), _, nullptr, TYPE, T_RGB) \
    X(OZO_BasicImage, NA, const uint8_t*, GetGreenPlaneConst, (), const, nullptr, TYPE, T_RGB) \
    X(OZO_BasicImage, NA, uint8_t*, GetBluePlane, (), _, nullptr, TYPE, T_RGB) \
    X(OZO_BasicImage, NA, const uint8_t*, GetBluePlaneConst, (), const, nullptr, TYPE, T_RGB) \
    X(OZO_BasicImage, NA, double*, GetRealPlane, (), _, nullptr, TYPE, T_CPX) \
    X(OZO_BasicImage, NA, const double*, GetRealPlaneConst, (), const, nullptr, TYPE, T_CPX) \
    X(OZO_BasicImage, NA, double*, GetImaginaryPlane, (), _, nullptr, TYPE, T_CPX) \
    X(OZO_BasicImage, NA, const double*, GetImaginaryPlaneConst, (), const, nullptr, TYPE, T_CPX) \
    X(OZO_BasicImage, NA, std::string, GetPixelText, (int x, int y), const, std::string(), TYPE, T_ALL) \
    X(OZO_BasicImage, NA, std::string, GetInfoText, (), _, std::string(), TYPE, T_ALL) \
    X(OZO_BasicImage, NA, void, ComputeLuminance, (void* buffer), const, void(), TYPE, T_RGB | T_CPX) \
    X(OZO_BasicImage, NA, void, RefreshLuminanceCache, (), _, void(), TYPE, T_RGB | T_CPX) \
    X(OZO_BasicImage, NA, void, ComputeArgument, (double* buffer), const, void(), TYPE, T_CPX) \
    X(OZO_BasicImage, NA, void, BuildHistogram, (), _, void(), TYPE, T_ALL) \
    X(OZO_BasicImage, NA, void, BuildLuminanceHistogram, (), _, void(), TYPE, T_ALL) \
    X(OZO_BasicImage, NA, HistogramRef, GetHistogram, (), _, HistogramRef(), TYPE, T_ALL) \
    X(OZO_BasicImage, ND, int, Histogram2dOfChannels, (OZO_2dHist1& table, int selector), _, ST_RGB_ONLY, TYPE, T_RGB) \
    X(OZO_BasicImage, ND, int, Histogram2dOfHsi, (OZO_2dHist1& table, int selector), _, ST_RGB_ONLY, TYPE, T_RGB) \
    X(OZO_BasicImage, ND, int, Histograms2dOfAllPairs, (OZO_2dHist1& redGreen, OZO_2dHist1& greenBlue, OZO_2dHist1& blueRed), _, ST_RGB_ONLY, TYPE, T_RGB) \
    X(OZO_BasicImage, NA, unsigned, GetHistogramSize, (), _, 0u, TYPE, T_ALL) \
    X(OZO_BasicImage, ND, int, MaskRedGreenCell, (uint8_t* mask, int a, int b), _, ST_RGB_ONLY, TYPE, T_RGB) \
    X(OZO_BasicImage, ND, int, MaskGreenBlueCell, (uint8_t* mask, int a, int b), _, ST_RGB_ONLY, TYPE, T_RGB) \
    X(OZO_BasicImage, ND, int, MaskBlueRedCell, (uint8_t* mask, int a, int b), _, ST_RGB_ONLY, TYPE, T_RGB) \
    X(OZO_BasicImage, NA, unsigned, LabelObjects, (int connectivity), _, NOT_COUNTED, CLASS, T_BIN) \
    X(OZO_BasicImage, ND, int, TakeLabels, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_BIN | T_G8 | T_G16 | T_U32) \
    X(OZO_BasicImage, NA, int, ComputeDistanceTransform, (bool frameFlag), _, NOT_COUNTED, CLASS, T_BIN) \
    X(OZO_BasicImage, NA, PixelValue, GetMean, (), _, PixelValue{}, TYPE, T_ALL) \
    X(OZO_BasicImage, NA, PixelValue, GetMinValue, (), _, PixelValue{}, TYPE, T_ALL) \
    X(OZO_BasicImage, NA, PixelValue, GetDisplayMax, (), _, PixelValue{}, TYPE, T_ALL) \
    X(OZO_BasicImage, NA, PixelValue, GetMaxValue, (), _, PixelValue{}, TYPE, T_ALL) \
    X(OZO_BasicImage, NA, unsigned, CountOccupiedLevels, (), _, 0u, TYPE, T_ALL) \
    X(OZO_BasicImage, NA, unsigned, CountDisplayLevels, (), _, 0u, TYPE, T_ALL) \
    X(OZO_BasicImage, NA, int, GetObjectCount, (int connectivity), _, NOT_COUNTED, CLASS, T_BIN) \
    X(OZO_BasicImage, NA, ObjectRecord, GetEmptyBlobRecord, (int objectIndex), const, ObjectRecord{}, CLASS, T_BIN) \
    X(OZO_BasicImage, ND, int, MeasureObjects, (), _, ST_NOT_FOR_TYPE, CLASS, T_BIN) \
    X(OZO_BasicImage, ND, int, ComputeObjectShapes, (), _, ST_NOT_FOR_TYPE, CLASS, T_BIN) \
    X(OZO_BasicImage, NA, double, GetMinMagnitude, (), _, 0.0, BODY, T_NONE) \
    X(OZO_BasicImage, NA, double, GetMaxMagnitude, (), _, 0.0, BODY, T_NONE) \
    X(OZO_BasicImage, ND, int, ExtractHue, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_BIN | T_G8 | T_FLT | T_DBL) \
    X(OZO_BasicImage, ND, int, ExtractSaturation, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_BIN | T_G8 | T_FLT | T_DBL) \
    X(OZO_BasicImage, ND, int, ExtractIntensity, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_BIN | T_G8 | T_FLT | T_DBL) \
    X(OZO_BasicImage, ND, int, ExtractRealPart, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_DBL) \
    X(OZO_BasicImage, ND, int, ExtractImaginaryPart, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_DBL) \
    X(OZO_BasicImage, ND, int, ExtractMagnitude, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_DBL) \
    X(OZO_BasicImage, ND, int, ExtractArgument, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_DBL)

// Each row but the last must end in a backslash. A line comment cannot go between rows, because
// lines are joined before comments are stripped and it would swallow the rows after it. Default
// varies between neighbours: ThresholdAtValue answers 0 where ThresholdByMeanStdDev answers
// ST_NOT_FOR_TYPE, so check it when copying a row. Example: IsRowColumnConvex is CLASS with T_BIN,
// so OZO_Image gets a generated body returning false, the binary class must override it, and an
// override in the 8-bit grey class stops the build. Void slots use void() because the generated
// body is always a return statement.
#define OZO_IMAGE_SLOTS(X) \
    X(OZO_Image, ND, int, CopySameType, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, CopyRegion, (const OZO_Image* source, int x, int y), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, Render2dHistogram, (const OZO_2dHist1& table), _, ST_NOT_FOR_TYPE, TYPE, T_BIN | T_G8 | T_G16 | T_U32) \
    X(OZO_Image, ND, int, ResampleFrom, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, NA, int, LabelHistogramRuns, (), _, -1, TYPE, T_INTEGRAL) \
    X(OZO_Image, ND, int, RemapHistogram, (const OZO_Image* source, double fraction, int mode), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, AbsoluteValue, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, Power, (const OZO_Image* source, double exponent), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, Fill, (double value), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, MakeEllipse, (double value, bool normalise), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, NA, void, SetBlock5x5, (const double* values, const double* imaginaryValues, int x, int y), _, void(), TYPE, T_ALL) \
    X(OZO_Image, ND, int, MakeGaussian, (double amplitude, double sigma, bool normalise), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, Invert, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, AddValue, (const OZO_Image* source, const PixelValue& value), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, SubtractValue, (const OZO_Image* source, const PixelValue& value), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, MultiplyByValue, (const OZO_Image* source, const PixelValue& value), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, MultiplyImages, (const OZO_Image* first, const OZO_Image* second), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, DivideValueByImage, (const PixelValue& value, const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, DivideByValue, (const OZO_Image* source, const PixelValue& value), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, MaxWithValue, (const OZO_Image* source, const PixelValue& value), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, MinWithValue, (const OZO_Image* source, const PixelValue& value), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ThresholdAboveValue, (const OZO_Image* source, const PixelValue& value), _, 0, TYPE, T_BIN) \
    X(OZO_Image, ND, int, ThresholdByMeanStdDev, (const OZO_Image* source, OZO_Image* foreground, const PixelValue& k), _, ST_NOT_FOR_TYPE, TYPE, T_BIN) \
    X(OZO_Image, ND, int, ThresholdAtLevelsOfImage, (OZO_Image* source, OZO_Image* second), _, 0, TYPE, T_BIN) \
    X(OZO_Image, ND, int, ThresholdAtValue, (const OZO_Image* source, const PixelValue& value), _, 0, TYPE, T_BIN) \
    X(OZO_Image, ND, int, ThresholdByRelMeanStdDev, (const OZO_Image* source, OZO_Image* foreground, const PixelValue& k), _, ST_NOT_FOR_TYPE, TYPE, T_BIN) \
    X(OZO_Image, ND, int, MarkAboveSIS, (uint8_t* destination), const, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ThresholdSIS, (const OZO_Image* source), _, 0, TYPE, T_BIN) \
    X(OZO_Image, ND, int, ThresholdMultiSIS, (const OZO_Image* source), _, 0, TYPE, T_ALL) \
    X(OZO_Image, ND, int, MarkAboveBCV, (uint8_t* destination), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ThresholdBCV, (OZO_Image* source), _, 0, TYPE, T_BIN) \
    X(OZO_Image, ND, int, MarkAboveIsoData, (uint8_t* destination), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ThresholdIsoData, (OZO_Image* source), _, 0, TYPE, T_BIN) \
    X(OZO_Image, ND, int, MarkLocalMeanInRange, (uint8_t* destination, int windowSize, double range), const, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ThresholdLocalMeanInRange, (const OZO_Image* source, int windowSize, double range), _, 0, TYPE, T_BIN) \
    X(OZO_Image, ND, int, MarkAboveLocalMean, (uint8_t* destination, int windowSize, double range), const, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ThresholdAboveLocalMean, (const OZO_Image* source, int windowSize, double range), _, 0, TYPE, T_BIN) \
    X(OZO_Image, ND, int, MarkBelowLocalMean, (uint8_t* destination, int windowSize, double range), const, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ThresholdBelowLocalMean, (const OZO_Image* source, int windowSize, double range), _, 0, TYPE, T_BIN) \
    X(OZO_Image, ND, int, TraceRidgesInto, (const uint8_t* seeds, uint8_t* destination), const, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, TraceRidges, (const OZO_Image* source, const OZO_Image* seeds), _, ST_NOT_FOR_TYPE, TYPE, T_BIN) \
    X(OZO_Image, ND, int, MarkAboveValue, (const void* sourcePixels, uint8_t* destination, const PixelValue& value), const, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, MarkLevelsOfImage, (OZO_Image* second, uint8_t* destination), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, MarkEqualValue, (uint8_t* destination, const PixelValue& value), const, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, MarkBand, (const PixelValue& centre, const PixelValue& band, uint8_t* destination), const, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, MarkRelativeBand, (const PixelValue& centre, const PixelValue& band, uint8_t* destination), const, ST_NOT_FOR_TYPE, TYPE, T_RGB) \
    X(OZO_Image, ND, int, ClusterFCM, (OZO_Image* image, int classCount, uint8_t* classes), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ThresholdFCM, (OZO_Image* source, unsigned classCount), _, 0, TYPE, T_G8 | T_BIN) \
    X(OZO_Image, ND, int, SegmentBySkeleton, (const OZO_Image* source, const OZO_Image* lineImage), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, SegmentICFK, (const OZO_Image* source, double windowDiameter, double tolerance), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, SegmentBy2dHistogramRGB, (const OZO_Image* source, const OZO_Image* classTable, int selector, uint8_t* palette), _, ST_NOT_FOR_TYPE, TYPE, T_BIN | T_G8 | T_RGB) \
    X(OZO_Image, ND, int, SegmentBy2dHistogramHSI, (const OZO_Image* source, const OZO_Image* classTable, int selector, uint8_t* palette, int paletteCount), _, ST_NOT_FOR_TYPE, TYPE, T_BIN | T_G8 | T_RGB) \
    X(OZO_Image, ND, int, KeepBlobsAreaAtLeast, (OZO_Image* source, double value), _, ST_BINARY_ONLY, TYPE, T_BIN) \
    X(OZO_Image, ND, int, KeepBlobsAreaAtMost, (OZO_Image* source, double value), _, ST_BINARY_ONLY, TYPE, T_BIN) \
    X(OZO_Image, ND, int, KeepBlobsEccentricityAtLeast, (OZO_Image* source, double value), _, ST_BINARY_ONLY, TYPE, T_BIN) \
    X(OZO_Image, ND, int, KeepBlobsEccentricityAtMost, (OZO_Image* source, double value), _, ST_BINARY_ONLY, TYPE, T_BIN) \
    X(OZO_Image, ND, int, LabelAreas, (OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_BIN | T_G8 | T_G16 | T_U32) \
    X(OZO_Image, ND, int, TakeDistanceTransform, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_BIN | T_G8 | T_G16 | T_U32) \
    X(OZO_Image, ND, int, DilateSymKernel, (const OZO_Image* source, const OZO_Image* kernel), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ErodeSymKernel, (const OZO_Image* source, const OZO_Image* kernel), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, OpenSymKernel, (const OZO_Image* source, const OZO_Image* kernel), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, CloseSymKernel, (const OZO_Image* source, const OZO_Image* kernel), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, DilateFlatMask, (const OZO_Image* source, const OZO_Image* mask), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ErodeFlatMask, (const OZO_Image* source, const OZO_Image* mask), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, OpenFlatMask, (const OZO_Image* source, const OZO_Image* mask), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, CloseFlatMask, (const OZO_Image* source, const OZO_Image* mask), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, DilateElem8, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, DilateElem4, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ErodeElem8, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ErodeElem4, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, OpenElem8, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, OpenElem4, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, CloseElem8, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, CloseElem4, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, Reconstruct, (const OZO_Image* mask, const OZO_Image* marker), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ComputeWatershed, (), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, TakeWatershedLabels, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_BIN | T_G8 | T_G16 | T_U32) \
    X(OZO_Image, ND, int, SobelMagnitude, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, RobertsModified, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, BinomialLowPass, (const OZO_Image* source, double size), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, IsotropicLowPass, (const OZO_Image* source, double size), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, SmoothAlongLine, (const OZO_Image* source, double length, double angle), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ConvolveRectKernel, (const OZO_Image* source, const OZO_Image* kernel), _, ST_NOT_FOR_TYPE, BODY, T_NONE) \
    X(OZO_Image, ND, int, ConvolveEllipticKernel, (const OZO_Image* source, const OZO_Image* kernel), _, ST_NOT_FOR_TYPE, BODY, T_NONE) \
    X(OZO_Image, ND, int, MedianSquare, (const OZO_Image* source, double size), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, MedianCircular, (const OZO_Image* source, double size), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, MedianSeparable, (const OZO_Image* source, double size), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ToggleContrast, (const OZO_Image* source, double windowSize), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, LocalMeanInRange, (const OZO_Image* source, double windowSize, double range), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, LocalMedianInRange, (const OZO_Image* source, double windowSize, double range), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, LocalMedianOutsideRange, (const OZO_Image* source, double windowSize, double range), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, LocalVarianceInRange, (const OZO_Image* source, double windowSize, double range), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, MaximizeContrastInRange, (const OZO_Image* source, double windowSize, double range), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, LocalMinInRange, (const OZO_Image* source, double windowSize, double range), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, LocalMaxInRange, (const OZO_Image* source, double windowSize, double range), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, FloodFill4, (const OZO_Image* source), _, ST_BINARY_ONLY, TYPE, T_BIN) \
    X(OZO_Image, ND, int, FillHoles8, (const OZO_Image* source), _, ST_BINARY_ONLY, TYPE, T_BIN) \
    X(OZO_Image, ND, int, Outline, (const OZO_Image* source), _, ST_BINARY_ONLY, TYPE, T_BIN) \
    X(OZO_Image, ND, int, MakeTopEdgeProbe, (const OZO_Image* source), _, ST_BINARY_ONLY, TYPE, T_BIN) \
    X(OZO_Image, ND, int, MakeBottomEdgeProbe, (const OZO_Image* source), _, ST_BINARY_ONLY, TYPE, T_BIN) \
    X(OZO_Image, ND, int, MakeLeftEdgeProbe, (const OZO_Image* source), _, ST_BINARY_ONLY, TYPE, T_BIN) \
    X(OZO_Image, ND, int, MakeRightEdgeProbe, (const OZO_Image* source), _, ST_BINARY_ONLY, TYPE, T_BIN) \
    X(OZO_Image, ND, int, Skeletonize, (const OZO_Image* source), _, ST_BINARY_ONLY, TYPE, T_BIN) \
    X(OZO_Image, ND, int, Prune, (const OZO_Image* source), _, ST_BINARY_ONLY, TYPE, T_BIN) \
    X(OZO_Image, ND, int, PruneNonClosed, (const OZO_Image* source), _, ST_BINARY_ONLY, TYPE, T_BIN) \
    X(OZO_Image, ND, int, Upsample, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, HalveByAveraging, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, DuplicateXY, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, Downsample, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, FindCropRectangle, (uint32_t* firstRow, uint32_t* lastRow, uint32_t* firstColumn, uint32_t* lastColumn), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, MakeCropMask, (OZO_Image* mask), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, RotateLeft90, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, RotateRight90, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, NA, IntRect, LargestRectInMask, (), const, IntRect{}, TYPE, T_BIN) \
    X(OZO_Image, ND, int, ExpandHalf, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ContractQuarter, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ExpandMirrorBorder, (const OZO_Image* source, double border), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, CropBorder, (const OZO_Image* source, double border), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ShiftHalfImage, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, KernelSpectrumInto, (int referenceHeight, int referenceWidth, double* buffer), const, ST_NOT_FOR_TYPE, TYPE, T_FLT | T_DBL) \
    X(OZO_Image, ND, int, MakeGaussianKernel, (double sigma), _, ST_NOT_FOR_TYPE, TYPE, T_FLT | T_DBL | T_CPX) \
    X(OZO_Image, ND, int, MakeCircle, (double diameter), _, ST_NOT_FOR_TYPE, TYPE, T_BIN) \
    X(OZO_Image, ND, int, MakeVerticalLine, (), _, ST_NOT_FOR_TYPE, TYPE, T_BIN) \
    X(OZO_Image, ND, int, MakeHorizontalLine, (), _, ST_NOT_FOR_TYPE, TYPE, T_BIN) \
    X(OZO_Image, NA, bool, IsRowColumnConvex, (), const, false, CLASS, T_BIN) \
    X(OZO_Image, NA, PixelValue, GetChannelMeans, (), _, PixelValue{}, TYPE, T_ALL) \
    X(OZO_Image, NA, PixelValue, GetChannelRatioMeans, (), _, PixelValue{}, TYPE, T_ALL) \
    X(OZO_Image, NA, PixelValue, GetMaskedMean, (const OZO_Image* mask), _, PixelValue{}, TYPE, T_ALL) \
    X(OZO_Image, NA, PixelValue, GetStdDev, (), _, PixelValue{}, TYPE, T_ALL) \
    X(OZO_Image, NA, PixelValue, GetChannelStdDevs, (), _, PixelValue{}, TYPE, T_ALL) \
    X(OZO_Image, NA, PixelValue, GetChannelRatioStdDevs, (), _, PixelValue{}, TYPE, T_ALL) \
    X(OZO_Image, NA, PixelValue, GetMaskedStdDev, (const OZO_Image* mask), _, PixelValue{}, TYPE, T_ALL) \
    X(OZO_Image, NA, uint32_t, GetModeCount, (), _, 0, TYPE, T_ALL) \
    X(OZO_Image, NA, PixelValue, GetModeValue, (), _, PixelValue{}, TYPE, T_ALL) \
    X(OZO_Image, NA, PixelValue, GetMaskedMin, (const OZO_Image* mask), _, PixelValue{}, TYPE, T_ALL) \
    X(OZO_Image, NA, PixelValue, GetMaskedMax, (const OZO_Image* mask), _, PixelValue{}, TYPE, T_ALL) \
    X(OZO_Image, NA, uint32_t, CountPixelsAtLevel, (const PixelValue& level), _, 0, TYPE, T_ALL) \
    X(OZO_Image, NA, uint32_t, CountPixelsAboveLevel, (const PixelValue& level), _, 0, TYPE, T_ALL) \
    X(OZO_Image, NA, void, ClearObjectRecords, (), _, void(), CLASS, T_BIN) \
    X(OZO_Image, ND, int, SelectObjectsAbove, (uint8_t* output, double value, int kind), _, ST_NOT_FOR_TYPE, CLASS, T_BIN) \
    X(OZO_Image, ND, int, SelectObjectsBelow, (uint8_t* output, double value, int kind), _, ST_NOT_FOR_TYPE, CLASS, T_BIN) \
    X(OZO_Image, NA, uint32_t, GetObjectArea, (int label), _, 0, CLASS, T_BIN) \
    X(OZO_Image, NA, double, GetMeanObjectArea, (int connectivity), _, -1.0, CLASS, T_BIN) \
    X(OZO_Image, NA, double, GetMeanObjectDiagonal, (int connectivity), _, -1.0, CLASS, T_BIN) \
    X(OZO_Image, NA, uint32_t, GetMaxObjectArea, (int connectivity), _, 0, CLASS, T_BIN) \
    X(OZO_Image, NA, double, GetDistanceToRightBorder, (), const, -10.0, CLASS, T_BIN) \
    X(OZO_Image, NA, double, GetDistanceToLeftBorder, (), const, -10.0, CLASS, T_BIN) \
    X(OZO_Image, NA, double, GetDistanceToTopBorder, (), const, -10.0, CLASS, T_BIN) \
    X(OZO_Image, NA, double, GetDistanceToBottomBorder, (), const, -10.0, CLASS, T_BIN) \
    X(OZO_Image, NA, double, GetSum, (), _, 0.0, TYPE, T_ALL) \
    X(OZO_Image, NA, PixelValue, GetValueAtFraction, (double fraction), _, PixelValue{}, BODY, T_NONE) \
    X(OZO_Image, NA, PixelValue, GetMaskedValueAtFraction, (const OZO_Image* mask, double fraction), _, PixelValue{}, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ConvertBinaryTo8Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_G8) \
    X(OZO_Image, NA, void, WriteGreyLevels, (uint8_t* buffer, int64_t count), const, void(), TYPE, T_RGB) \
    X(OZO_Image, ND, int, Convert24BitTo8Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_G8) \
    X(OZO_Image, ND, int, ExtractRedChannel, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_BIN | T_G8) \
    X(OZO_Image, ND, int, ExtractGreenChannel, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_BIN | T_G8) \
    X(OZO_Image, ND, int, ExtractBlueChannel, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_BIN | T_G8) \
    X(OZO_Image, ND, int, DemosaicRed, (const OZO_Image* mosaic), _, ST_NOT_FOR_TYPE, TYPE, T_G16) \
    X(OZO_Image, ND, int, DemosaicGreen, (const OZO_Image* mosaic), _, ST_NOT_FOR_TYPE, TYPE, T_G16) \
    X(OZO_Image, ND, int, DemosaicBlue, (const OZO_Image* mosaic), _, ST_NOT_FOR_TYPE, TYPE, T_G16) \
    X(OZO_Image, ND, int, ConvertBinaryTo16Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_G16) \
    X(OZO_Image, ND, int, ConvertBinaryTo24Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_RGB) \
    X(OZO_Image, ND, int, ConvertBinaryTo32Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_U32) \
    X(OZO_Image, ND, int, ConvertBinaryToFloat, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_FLT) \
    X(OZO_Image, ND, int, ConvertBinaryToDouble, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_DBL) \
    X(OZO_Image, ND, int, ConvertBinaryToComplex, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_CPX) \
    X(OZO_Image, ND, int, Convert8BitTo16Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_G16) \
    X(OZO_Image, ND, int, Convert8BitTo24Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_RGB) \
    X(OZO_Image, ND, int, Convert8BitTo24BitWithPalette, (const OZO_Image* source, const PaletteEntry* palette), _, ST_NOT_FOR_TYPE, TYPE, T_RGB) \
    X(OZO_Image, ND, int, Convert8BitTo32Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_U32) \
    X(OZO_Image, ND, int, Convert8BitToFloat, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_FLT) \
    X(OZO_Image, ND, int, Convert8BitToDouble, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_DBL) \
    X(OZO_Image, ND, int, Convert8BitToComplex, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_CPX) \
    X(OZO_Image, ND, int, Convert16BitTo8Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_G8) \
    X(OZO_Image, ND, int, Convert16BitTo32Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_U32) \
    X(OZO_Image, ND, int, Convert16BitToFloat, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_FLT) \
    X(OZO_Image, ND, int, Convert16BitToDouble, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_DBL) \
    X(OZO_Image, ND, int, Convert16BitToComplex, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_CPX) \
    X(OZO_Image, ND, int, Convert24BitTo16Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_G16) \
    X(OZO_Image, ND, int, Convert24BitTo32Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_U32) \
    X(OZO_Image, ND, int, Convert32BitTo8Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_G8) \
    X(OZO_Image, ND, int, Convert32BitTo16Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_G16) \
    X(OZO_Image, ND, int, Convert32BitToFloat, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_FLT) \
    X(OZO_Image, ND, int, Convert32BitToDouble, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_DBL) \
    X(OZO_Image, ND, int, Convert32BitToComplex, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_CPX) \
    X(OZO_Image, ND, int, ConvertFloatTo8Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_G8) \
    X(OZO_Image, ND, int, ConvertFloatTo16Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_G16) \
    X(OZO_Image, ND, int, ConvertFloatTo32Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_U32) \
    X(OZO_Image, ND, int, ConvertFloatToDouble, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_DBL) \
    X(OZO_Image, ND, int, ConvertFloatToComplex, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_CPX) \
    X(OZO_Image, ND, int, ConvertDoubleTo8Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_G8) \
    X(OZO_Image, ND, int, ConvertDoubleTo16Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_G16) \
    X(OZO_Image, ND, int, ConvertDoubleTo32Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_U32) \
    X(OZO_Image, ND, int, ConvertDoubleToFloat, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_FLT) \
    X(OZO_Image, ND, int, ConvertDoubleToComplex, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_CPX) \
    X(OZO_Image, ND, int, ConvertComplexTo8Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_G8) \
    X(OZO_Image, ND, int, ConvertComplexTo16Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_G16) \
    X(OZO_Image, ND, int, ConvertComplexTo32Bit, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_U32) \
    X(OZO_Image, ND, int, ConvertComplexToFloat, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_FLT) \
    X(OZO_Image, ND, int, ConvertComplexToDouble, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_DBL) \
    X(OZO_Image, ND, int, CopyToDoubles, (double* output), const, ST_NOT_FOR_TYPE, TYPE, T_INTEGRAL | T_FLT | T_DBL) \
    X(OZO_Image, ND, int, FirstPrincipalComponent, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_FLT | T_DBL) \
    X(OZO_Image, ND, int, ComposeFromPlanes, (const OZO_Image* red, const OZO_Image* green, const OZO_Image* blue), _, ST_NOT_FOR_TYPE, TYPE, T_RGB) \
    X(OZO_Image, ND, int, ComposeFromHsi, (const OZO_Image* hue, OZO_Image* saturation, const OZO_Image* intensity), _, ST_NOT_FOR_TYPE, TYPE, T_RGB) \
    X(OZO_Image, ND, int, CombineIntoComplex, (const OZO_Image* realSource, const OZO_Image* imaginarySource), _, ST_NOT_FOR_TYPE, TYPE, T_CPX) \
    X(OZO_Image, ND, int, InterpolateUnderMask, (const OZO_Image* source, OZO_Image* mask), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, InterpolateUnderMaskDirectional, (const OZO_Image* source, OZO_Image* mask), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, FillMaskBrightBackground, (const OZO_Image* source, OZO_Image* mask, double factor), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, FillMaskWithNeighbours, (const OZO_Image* source, OZO_Image* mask), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, NA, bool, EqualsImage, (const OZO_Image* other), const, false, TYPE, T_ALL) \
    X(OZO_Image, ND, int, VarianceTransform, (const OZO_Image* source, int radius), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, NssdTransform, (const OZO_Image* source, int radius), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, DeviationTrendToDouble, (int maxRadius, double* output), const, ST_NOT_FOR_TYPE, TYPE, T_U32 | T_FLT | T_DBL | T_CPX) \
    X(OZO_Image, ND, int, DeviationTrendToFloat, (int maxRadius, float* output), const, ST_NOT_FOR_TYPE, TYPE, T_BIN | T_G8 | T_G16 | T_RGB) \
    X(OZO_Image, ND, int, DeviationTrendTransform, (const OZO_Image* source, int maxRadius), _, ST_NOT_FOR_TYPE, TYPE, T_FLT | T_DBL | T_CPX) \
    X(OZO_Image, ND, int, TextureDirectionality, (const OZO_Image* source, int windowSize), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, GradientDirection, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, FftIntoComplexBuffer, (const void* sourcePixels, int sourceHeight, int sourceWidth, int spectrumHeight, int spectrumWidth, double* destinationBuffer), const, ST_NOT_FOR_TYPE, TYPE, T_ALL) \
    X(OZO_Image, ND, int, ForwardFft, (const OZO_Image* source), _, ST_NOT_FOR_TYPE, TYPE, T_CPX) \
    X(OZO_Image, ND, int, KernelFft, (const OZO_Image* kernel, const OZO_Image* reference), _, ST_NOT_FOR_TYPE, TYPE, T_CPX) \
    X(OZO_Image, ND, int, InverseFft, (const OZO_Image* spectrum), _, ST_NOT_FOR_TYPE, TYPE, T_DBL) \
    X(OZO_Image, ND, int, Convolve, (const OZO_Image* source, const OZO_Image* kernel, int shape), _, ST_NOT_FOR_TYPE, TYPE, T_ALL)

// The declarer matters to the check. For a class that does not derive from OZO_IntImage,
// OverriddenWhereListed looks up no member and passes only if the class's type is absent from
// Types, so widening a mask here to a type outside this branch fails the build. For a class that
// does derive from it, TYPE means that &Img::AndValue must still belong to OZO_IntImage: an
// override in a derived class fails even when its type is listed. As TYPE rows they get no default
// body from slot_defaults.cpp; Default is the answer for types outside the mask.
#define OZO_INT_IMAGE_SLOTS(X) \
    X(OZO_IntImage, ND, int, AndValue, (const OZO_Image* source, const PixelValue& value), _, ST_NOT_FOR_TYPE, TYPE, T_INTEGRAL) \
    X(OZO_IntImage, ND, int, AndImages, (const OZO_Image* first, const OZO_Image* second), _, ST_NOT_FOR_TYPE, TYPE, T_INTEGRAL) \
    X(OZO_IntImage, ND, int, OrValue, (const OZO_Image* source, const PixelValue& value), _, ST_NOT_FOR_TYPE, TYPE, T_INTEGRAL) \
    X(OZO_IntImage, ND, int, OrImages, (const OZO_Image* first, const OZO_Image* second), _, ST_NOT_FOR_TYPE, TYPE, T_INTEGRAL) \
    X(OZO_IntImage, ND, int, XorValue, (const OZO_Image* source, const PixelValue& value), _, ST_NOT_FOR_TYPE, TYPE, T_INTEGRAL) \
    X(OZO_IntImage, ND, int, XorImages, (const OZO_Image* first, const OZO_Image* second), _, ST_NOT_FOR_TYPE, TYPE, T_INTEGRAL)

// No separator stands between rows or lists, so the macro passed as X must close its own output,
// as OZO_DEFAULT_BODY does with a brace and OZO_CHECK_SLOT with a semicolon. Example:
// GetObjectArea is CLASS, which selects OZO_DEFAULT_BODY_CLASS, an alias of the NONE form, and
// yields a member of OZO_Image returning 0; the second expansion then asserts who overrides it. A
// slot name must not be overloaded in its class, since the check takes &Img::Name with no
// signature to choose by. A further list must be added here, or its rows get neither generated
// bodies nor the check.
#define OZO_SLOT_TABLE(X) OZO_BASIC_IMAGE_SLOTS(X) OZO_IMAGE_SLOTS(X) OZO_INT_IMAGE_SLOTS(X)
