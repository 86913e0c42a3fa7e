#pragma once
#include <cstdint>

#include "engine/basic_image.h"

namespace OZOengine {

// The full operation interface that every algorithm family implements per pixel type. Operations
// whose family is not built for any type yet answer 7 from here.
class OZO_Image : public OZO_BasicImage {
public:
    OZO_Image(int width, int height, int typeCode);
    ~OZO_Image() override;

    int TakeLabels(const OZO_Image* /*source*/) override { return ST_NOT_FOR_TYPE; }
    int ExtractHue(const OZO_Image* /*source*/) override { return ST_NOT_FOR_TYPE; }
    int ExtractSaturation(const OZO_Image* /*source*/) override { return ST_NOT_FOR_TYPE; }
    int ExtractIntensity(const OZO_Image* /*source*/) override { return ST_NOT_FOR_TYPE; }
    int ExtractRealPart(const OZO_Image* /*source*/) override { return ST_NOT_FOR_TYPE; }
    int ExtractImaginaryPart(const OZO_Image* /*source*/) override { return ST_NOT_FOR_TYPE; }
    int ExtractMagnitude(const OZO_Image* /*source*/) override { return ST_NOT_FOR_TYPE; }
    int ExtractArgument(const OZO_Image* /*source*/) override { return ST_NOT_FOR_TYPE; }

    virtual int CopySameType(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int CopyRegion(const OZO_Image* /*source*/, int /*x*/, int /*y*/) { return ST_NOT_FOR_TYPE; }
    virtual int Render2dHistogram(const OZO_2dHist1& /*table*/) { return ST_NOT_FOR_TYPE; }
    virtual int ResampleFrom(const OZO_Image* source);
    virtual int LabelHistogramRuns() { return -1; }
    virtual int RemapHistogram(const OZO_Image* /*source*/, double /*fraction*/, int /*mode*/) { return ST_NOT_FOR_TYPE; }
    virtual int AbsoluteValue(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Power(const OZO_Image* /*source*/, double /*exponent*/) { return ST_NOT_FOR_TYPE; }
    virtual int Fill(double /*value*/) { return ST_NOT_FOR_TYPE; }
    virtual int MakeEllipse(double /*value*/, bool /*normalise*/) { return ST_NOT_FOR_TYPE; }
    virtual void SetBlock5x5(const double* /*values*/, const double* /*imaginaryValues*/, int /*x*/, int /*y*/) {}
    virtual int MakeGaussian(double /*amplitude*/, double /*sigma*/, bool /*normalise*/) { return ST_NOT_FOR_TYPE; }
    virtual int Invert(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int AddValue(const OZO_Image* /*source*/, const PixelValue& /*value*/) { return ST_NOT_FOR_TYPE; }
    virtual int SubtractValue(const OZO_Image* /*source*/, const PixelValue& /*value*/) { return ST_NOT_FOR_TYPE; }
    virtual int MultiplyByValue(const OZO_Image* /*source*/, const PixelValue& /*value*/) { return ST_NOT_FOR_TYPE; }
    virtual int MultiplyImages(const OZO_Image* first, const OZO_Image* second);
    virtual int DivideValueByImage(const PixelValue& /*value*/, const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int DivideByValue(const OZO_Image* /*source*/, const PixelValue& /*value*/) { return ST_NOT_FOR_TYPE; }
    virtual int MaxWithValue(const OZO_Image* /*source*/, const PixelValue& /*value*/) { return ST_NOT_FOR_TYPE; }
    virtual int MinWithValue(const OZO_Image* /*source*/, const PixelValue& /*value*/) { return ST_NOT_FOR_TYPE; }
    virtual int ThresholdAboveValue(const OZO_Image* /*source*/, const PixelValue& /*value*/) { return 0; }
    virtual int ThresholdByMeanStdDev(const OZO_Image* /*source*/, OZO_Image* /*foreground*/, const PixelValue& /*k*/) { return ST_NOT_FOR_TYPE; }
    virtual int ThresholdAtLevelsOfImage(OZO_Image* /*source*/, OZO_Image* /*second*/) { return 0; }
    virtual int ThresholdAtValue(const OZO_Image* /*source*/, const PixelValue& /*value*/) { return 0; }
    virtual int ThresholdByRelMeanStdDev(const OZO_Image* /*source*/, OZO_Image* /*foreground*/, const PixelValue& /*k*/) { return ST_NOT_FOR_TYPE; }
    virtual int MarkAboveSIS(uint8_t* /*destination*/) const { return ST_NOT_FOR_TYPE; }
    virtual int ThresholdSIS(const OZO_Image* /*source*/) { return 0; }
    virtual int ThresholdMultiSIS(const OZO_Image* /*source*/) { return 0; }
    virtual int MarkAboveBCV(uint8_t* /*destination*/) { return ST_NOT_FOR_TYPE; }
    virtual int ThresholdBCV(OZO_Image* /*source*/) { return 0; }
    virtual int MarkAboveIsoData(uint8_t* /*destination*/) { return ST_NOT_FOR_TYPE; }
    virtual int ThresholdIsoData(OZO_Image* /*source*/) { return 0; }
    virtual int MarkLocalMeanInRange(uint8_t* /*destination*/, int /*windowSize*/, double /*range*/) const { return ST_NOT_FOR_TYPE; }
    virtual int ThresholdLocalMeanInRange(const OZO_Image* /*source*/, int /*windowSize*/, double /*range*/) { return 0; }
    virtual int MarkAboveLocalMean(uint8_t* /*destination*/, int /*windowSize*/, double /*range*/) const { return ST_NOT_FOR_TYPE; }
    virtual int ThresholdAboveLocalMean(const OZO_Image* /*source*/, int /*windowSize*/, double /*range*/) { return 0; }
    virtual int MarkBelowLocalMean(uint8_t* /*destination*/, int /*windowSize*/, double /*range*/) const { return ST_NOT_FOR_TYPE; }
    virtual int ThresholdBelowLocalMean(const OZO_Image* /*source*/, int /*windowSize*/, double /*range*/) { return 0; }
    virtual int TraceRidgesInto(const uint8_t* /*seeds*/, uint8_t* /*destination*/) const { return ST_NOT_FOR_TYPE; }
    virtual int TraceRidges(const OZO_Image* /*source*/, const OZO_Image* /*seeds*/) { return ST_NOT_FOR_TYPE; }
    virtual int MarkAboveValue(const void* /*sourcePixels*/, uint8_t* /*destination*/, const PixelValue& /*value*/) const { return ST_NOT_FOR_TYPE; }
    virtual int MarkLevelsOfImage(OZO_Image* /*second*/, uint8_t* /*destination*/) { return ST_NOT_FOR_TYPE; }
    virtual int MarkEqualValue(uint8_t* /*destination*/, const PixelValue& /*value*/) const { return ST_NOT_FOR_TYPE; }
    virtual int MarkBand(const PixelValue& /*centre*/, const PixelValue& /*band*/, uint8_t* /*destination*/) const { return ST_NOT_FOR_TYPE; }
    virtual int MarkRelativeBand(const PixelValue& /*centre*/, const PixelValue& /*band*/, uint8_t* /*destination*/) const { return ST_NOT_FOR_TYPE; }
    virtual int ClusterFCM(OZO_Image* /*image*/, int /*classCount*/, uint8_t* /*classes*/) { return ST_NOT_FOR_TYPE; }
    virtual int ThresholdFCM(OZO_Image* /*source*/, unsigned /*classCount*/) { return 0; }
    virtual int SegmentBySkeleton(const OZO_Image* /*source*/, const OZO_Image* /*lineImage*/) { return ST_NOT_FOR_TYPE; }
    virtual int SegmentICFK(const OZO_Image* /*source*/, double /*windowDiameter*/, double /*tolerance*/) { return ST_NOT_FOR_TYPE; }
    virtual int SegmentBy2dHistogramRGB(const OZO_Image* /*source*/, const OZO_Image* /*classTable*/, int /*selector*/, uint8_t* /*palette*/) { return ST_NOT_FOR_TYPE; }
    virtual int SegmentBy2dHistogramHSI(const OZO_Image* /*source*/, const OZO_Image* /*classTable*/, int /*selector*/, uint8_t* /*palette*/, int /*paletteCount*/) { return ST_NOT_FOR_TYPE; }
    virtual int KeepBlobsAreaAtLeast(OZO_Image* /*source*/, double /*value*/) { return ST_BINARY_ONLY; }
    virtual int KeepBlobsAreaAtMost(OZO_Image* /*source*/, double /*value*/) { return ST_BINARY_ONLY; }
    virtual int KeepBlobsEccentricityAtLeast(OZO_Image* /*source*/, double /*value*/) { return ST_BINARY_ONLY; }
    virtual int KeepBlobsEccentricityAtMost(OZO_Image* /*source*/, double /*value*/) { return ST_BINARY_ONLY; }
    virtual int LabelAreas(OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int TakeDistanceTransform(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int DilateSymKernel(const OZO_Image* /*source*/, const OZO_Image* /*kernel*/) { return ST_NOT_FOR_TYPE; }
    virtual int ErodeSymKernel(const OZO_Image* /*source*/, const OZO_Image* /*kernel*/) { return ST_NOT_FOR_TYPE; }
    virtual int OpenSymKernel(const OZO_Image* /*source*/, const OZO_Image* /*kernel*/) { return ST_NOT_FOR_TYPE; }
    virtual int CloseSymKernel(const OZO_Image* /*source*/, const OZO_Image* /*kernel*/) { return ST_NOT_FOR_TYPE; }
    virtual int DilateFlatMask(const OZO_Image* /*source*/, const OZO_Image* /*mask*/) { return ST_NOT_FOR_TYPE; }
    virtual int ErodeFlatMask(const OZO_Image* /*source*/, const OZO_Image* /*mask*/) { return ST_NOT_FOR_TYPE; }
    virtual int OpenFlatMask(const OZO_Image* /*source*/, const OZO_Image* /*mask*/) { return ST_NOT_FOR_TYPE; }
    virtual int CloseFlatMask(const OZO_Image* /*source*/, const OZO_Image* /*mask*/) { return ST_NOT_FOR_TYPE; }
    virtual int DilateElem8(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int DilateElem4(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ErodeElem8(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ErodeElem4(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int OpenElem8(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int OpenElem4(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int CloseElem8(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int CloseElem4(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Reconstruct(const OZO_Image* /*mask*/, const OZO_Image* /*marker*/) { return ST_NOT_FOR_TYPE; }
    virtual int ComputeWatershed() { return ST_NOT_FOR_TYPE; }
    virtual int TakeWatershedLabels(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int SobelMagnitude(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int RobertsModified(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int BinomialLowPass(const OZO_Image* /*source*/, double /*size*/) { return ST_NOT_FOR_TYPE; }
    virtual int IsotropicLowPass(const OZO_Image* /*source*/, double /*size*/) { return ST_NOT_FOR_TYPE; }
    virtual int SmoothAlongLine(const OZO_Image* /*source*/, double /*length*/, double /*angle*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvolveRectKernel(const OZO_Image* source, const OZO_Image* kernel);
    virtual int ConvolveEllipticKernel(const OZO_Image* source, const OZO_Image* kernel);
    virtual int MedianSquare(const OZO_Image* /*source*/, double /*size*/) { return ST_NOT_FOR_TYPE; }
    virtual int MedianCircular(const OZO_Image* /*source*/, double /*size*/) { return ST_NOT_FOR_TYPE; }
    virtual int MedianSeparable(const OZO_Image* /*source*/, double /*size*/) { return ST_NOT_FOR_TYPE; }
    virtual int ToggleContrast(const OZO_Image* /*source*/, double /*windowSize*/) { return ST_NOT_FOR_TYPE; }
    virtual int LocalMeanInRange(const OZO_Image* /*source*/, double /*windowSize*/, double /*range*/) { return ST_NOT_FOR_TYPE; }
    virtual int LocalMedianInRange(const OZO_Image* /*source*/, double /*windowSize*/, double /*range*/) { return ST_NOT_FOR_TYPE; }
    virtual int LocalMedianOutsideRange(const OZO_Image* /*source*/, double /*windowSize*/, double /*range*/) { return ST_NOT_FOR_TYPE; }
    virtual int LocalVarianceInRange(const OZO_Image* /*source*/, double /*windowSize*/, double /*range*/) { return ST_NOT_FOR_TYPE; }
    virtual int MaximizeContrastInRange(const OZO_Image* /*source*/, double /*windowSize*/, double /*range*/) { return ST_NOT_FOR_TYPE; }
    virtual int LocalMinInRange(const OZO_Image* /*source*/, double /*windowSize*/, double /*range*/) { return ST_NOT_FOR_TYPE; }
    virtual int LocalMaxInRange(const OZO_Image* /*source*/, double /*windowSize*/, double /*range*/) { return ST_NOT_FOR_TYPE; }
    virtual int FloodFill4(const OZO_Image* /*source*/) { return ST_BINARY_ONLY; }
    virtual int FillHoles8(const OZO_Image* /*source*/) { return ST_BINARY_ONLY; }
    virtual int Outline(const OZO_Image* /*source*/) { return ST_BINARY_ONLY; }
    virtual int MakeTopEdgeProbe(const OZO_Image* /*source*/) { return ST_BINARY_ONLY; }
    virtual int MakeBottomEdgeProbe(const OZO_Image* /*source*/) { return ST_BINARY_ONLY; }
    virtual int MakeLeftEdgeProbe(const OZO_Image* /*source*/) { return ST_BINARY_ONLY; }
    virtual int MakeRightEdgeProbe(const OZO_Image* /*source*/) { return ST_BINARY_ONLY; }
    virtual int Skeletonize(const OZO_Image* /*source*/) { return ST_BINARY_ONLY; }
    virtual int Prune(const OZO_Image* /*source*/) { return ST_BINARY_ONLY; }
    virtual int PruneNonClosed(const OZO_Image* /*source*/) { return ST_BINARY_ONLY; }
    virtual int Upsample(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int HalveByAveraging(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int DuplicateXY(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Downsample(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int FindCropRectangle(uint32_t* /*firstRow*/, uint32_t* /*lastRow*/, uint32_t* /*firstColumn*/, uint32_t* /*lastColumn*/) { return ST_NOT_FOR_TYPE; }
    virtual int MakeCropMask(OZO_Image* /*mask*/) { return ST_NOT_FOR_TYPE; }
    virtual int RotateLeft90(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int RotateRight90(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual IntRect LargestRectInMask() const;
    virtual int ExpandHalf(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ContractQuarter(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ExpandMirrorBorder(const OZO_Image* /*source*/, double /*border*/) { return ST_NOT_FOR_TYPE; }
    virtual int CropBorder(const OZO_Image* /*source*/, double /*border*/) { return ST_NOT_FOR_TYPE; }
    virtual int ShiftHalfImage(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int KernelSpectrumInto(int /*referenceHeight*/, int /*referenceWidth*/, double* /*buffer*/) const { return ST_NOT_FOR_TYPE; }
    virtual int MakeGaussianKernel(double /*sigma*/) { return ST_NOT_FOR_TYPE; }
    virtual int MakeCircle(double /*diameter*/) { return ST_NOT_FOR_TYPE; }
    virtual int MakeVerticalLine() { return ST_NOT_FOR_TYPE; }
    virtual int MakeHorizontalLine() { return ST_NOT_FOR_TYPE; }
    virtual bool IsRowColumnConvex() const { return false; }
    virtual PixelValue GetChannelMeans() { return PixelValue{}; }
    virtual PixelValue GetChannelRatioMeans() { return PixelValue{}; }
    virtual PixelValue GetMaskedMean(const OZO_Image* /*mask*/) { return PixelValue{}; }
    virtual PixelValue GetStdDev() { return PixelValue{}; }
    virtual PixelValue GetChannelStdDevs() { return PixelValue{}; }
    virtual PixelValue GetChannelRatioStdDevs() { return PixelValue{}; }
    virtual PixelValue GetMaskedStdDev(const OZO_Image* /*mask*/) { return PixelValue{}; }
    virtual uint32_t GetModeCount() { return 0; }
    virtual PixelValue GetModeValue() { return PixelValue{}; }
    virtual PixelValue GetMaskedMin(const OZO_Image* /*mask*/) { return PixelValue{}; }
    virtual PixelValue GetMaskedMax(const OZO_Image* /*mask*/) { return PixelValue{}; }
    virtual uint32_t CountPixelsAtLevel(const PixelValue& /*level*/) { return 0; }
    virtual uint32_t CountPixelsAboveLevel(const PixelValue& /*level*/) { return 0; }
    virtual void ClearObjectRecords() {}
    virtual int SelectObjectsAbove(uint8_t* /*output*/, double /*value*/, int /*kind*/) { return ST_NOT_FOR_TYPE; }
    virtual int SelectObjectsBelow(uint8_t* /*output*/, double /*value*/, int /*kind*/) { return ST_NOT_FOR_TYPE; }
    virtual uint32_t GetObjectArea(int /*label*/) { return 0; }
    virtual double GetMeanObjectArea(int /*connectivity*/) { return -1.0; }
    virtual double GetMeanObjectDiagonal(int /*connectivity*/) { return -1.0; }
    virtual uint32_t GetMaxObjectArea(int /*connectivity*/) { return 0; }
    virtual double GetDistanceToRightBorder() const { return -10.0; }
    virtual double GetDistanceToLeftBorder() const { return -10.0; }
    virtual double GetDistanceToTopBorder() const { return -10.0; }
    virtual double GetDistanceToBottomBorder() const { return -10.0; }
    virtual double GetSum() { return 0.0; }
    virtual PixelValue GetValueAtFraction(double fraction);
    virtual PixelValue GetMaskedValueAtFraction(const OZO_Image* /*mask*/, double /*fraction*/) { return PixelValue{}; }
    virtual int ConvertBinaryTo8Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual void WriteGreyLevels(uint8_t* /*buffer*/, int64_t /*count*/) const {}
    virtual int Convert24BitTo8Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ExtractRedChannel(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ExtractGreenChannel(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ExtractBlueChannel(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int DemosaicRed(const OZO_Image* /*mosaic*/) { return ST_NOT_FOR_TYPE; }
    virtual int DemosaicGreen(const OZO_Image* /*mosaic*/) { return ST_NOT_FOR_TYPE; }
    virtual int DemosaicBlue(const OZO_Image* /*mosaic*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertBinaryTo16Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertBinaryTo24Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertBinaryTo32Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertBinaryToFloat(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertBinaryToDouble(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertBinaryToComplex(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert8BitTo16Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert8BitTo24Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert8BitTo24BitWithPalette(const OZO_Image* /*source*/, const PaletteEntry* /*palette*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert8BitTo32Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert8BitToFloat(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert8BitToDouble(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert8BitToComplex(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert16BitTo8Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert16BitTo32Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert16BitToFloat(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert16BitToDouble(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert16BitToComplex(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert24BitTo16Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert24BitTo32Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert32BitTo8Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert32BitTo16Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert32BitToFloat(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert32BitToDouble(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convert32BitToComplex(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertFloatTo8Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertFloatTo16Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertFloatTo32Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertFloatToDouble(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertFloatToComplex(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertDoubleTo8Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertDoubleTo16Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertDoubleTo32Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertDoubleToFloat(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertDoubleToComplex(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertComplexTo8Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertComplexTo16Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertComplexTo32Bit(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertComplexToFloat(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ConvertComplexToDouble(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int CopyToDoubles(double* /*output*/) const { return ST_NOT_FOR_TYPE; }
    virtual int FirstPrincipalComponent(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int ComposeFromPlanes(const OZO_Image* /*red*/, const OZO_Image* /*green*/, const OZO_Image* /*blue*/) { return ST_NOT_FOR_TYPE; }
    virtual int ComposeFromHsi(const OZO_Image* /*hue*/, OZO_Image* /*saturation*/, const OZO_Image* /*intensity*/) { return ST_NOT_FOR_TYPE; }
    virtual int CombineIntoComplex(const OZO_Image* /*realSource*/, const OZO_Image* /*imaginarySource*/) { return ST_NOT_FOR_TYPE; }
    virtual int InterpolateUnderMask(const OZO_Image* /*source*/, OZO_Image* /*mask*/) { return ST_NOT_FOR_TYPE; }
    virtual int InterpolateUnderMaskDirectional(const OZO_Image* /*source*/, OZO_Image* /*mask*/) { return ST_NOT_FOR_TYPE; }
    virtual int FillMaskBrightBackground(const OZO_Image* /*source*/, OZO_Image* /*mask*/, double /*factor*/) { return ST_NOT_FOR_TYPE; }
    virtual int FillMaskWithNeighbours(const OZO_Image* /*source*/, OZO_Image* /*mask*/) { return ST_NOT_FOR_TYPE; }
    virtual bool EqualsImage(const OZO_Image* /*other*/) const { return false; }
    virtual int VarianceTransform(const OZO_Image* /*source*/, int /*radius*/) { return ST_NOT_FOR_TYPE; }
    virtual int NssdTransform(const OZO_Image* /*source*/, int /*radius*/) { return ST_NOT_FOR_TYPE; }
    virtual int DeviationTrendToDouble(int /*maxRadius*/, double* /*output*/) const { return ST_NOT_FOR_TYPE; }
    virtual int DeviationTrendToFloat(int /*maxRadius*/, float* /*output*/) const { return ST_NOT_FOR_TYPE; }
    virtual int DeviationTrendTransform(const OZO_Image* /*source*/, int /*maxRadius*/) { return ST_NOT_FOR_TYPE; }
    virtual int TextureDirectionality(const OZO_Image* /*source*/, int /*windowSize*/) { return ST_NOT_FOR_TYPE; }
    virtual int GradientDirection(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int FftIntoComplexBuffer(const void* /*sourcePixels*/, int /*sourceHeight*/, int /*sourceWidth*/, int /*spectrumHeight*/, int /*spectrumWidth*/, double* /*destinationBuffer*/) const { return ST_NOT_FOR_TYPE; }
    virtual int ForwardFft(const OZO_Image* /*source*/) { return ST_NOT_FOR_TYPE; }
    virtual int KernelFft(const OZO_Image* /*kernel*/, const OZO_Image* /*reference*/) { return ST_NOT_FOR_TYPE; }
    virtual int InverseFft(const OZO_Image* /*spectrum*/) { return ST_NOT_FOR_TYPE; }
    virtual int Convolve(const OZO_Image* /*source*/, const OZO_Image* /*kernel*/, int /*shape*/) { return ST_NOT_FOR_TYPE; }

    // Pixels changed: drops the kept distance map, watershed labels and clusters with the caches.
    void PixelsChanged() override;

    int32_t clusterCount = 0;
    int32_t* distanceMap = nullptr;
    int32_t* watershedLabels = nullptr;
    double* clusterCentres = nullptr;
};

}  // namespace OZOengine

// The operations that every pixel type has a body of its own for. Each per-type class declares them
// with this list and defines each as a one-line call of the logic its family writes once.
#define OZO_EVERY_TYPE_SLOTS \
    int ResampleFrom(const OZO_Image* source) override; \
    PixelValue GetPixelValue(int x, int y) const override; \
    std::string GetPixelText(int x, int y) const override; \
    void SetBlock5x5(const double* values, const double* imaginaryValues, int x, int y) override; \
    bool EqualsImage(const OZO_Image* other) const override; \
    void BuildHistogram() override; \
    void BuildLuminanceHistogram() override; \
    OZO_1dHist* GetHistogram() override; \
    uint32_t GetModeCount() override; \
    PixelValue GetModeValue() override; \
    uint32_t CountPixelsAtLevel(const PixelValue& level) override; \
    uint32_t CountPixelsAboveLevel(const PixelValue& level) override;
