#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/image_types.h"
#include "engine/morphology/object_record.h"
#include "engine/core/pixel_format.h"
#include "engine/pixel_store.h"
#include "engine/core/pixel_value.h"
#include "engine/core/status_codes.h"

namespace OZOengine {

class OZO_Image;
class OZO_1dHist;
class OZO_2dHist1;

// Root of every image: size, pixel format, the owned pixel store, the cached histogram and
// extremes. Declares the part of the operation interface that the viewer uses too. Every operation
// runs on the destination image with the sources as arguments and answers a status, 0 for success;
// an operation a pixel type lacks keeps the default body declared here.
class OZO_BasicImage {
public:
    OZO_BasicImage(int width, int height, int typeCode);
    OZO_BasicImage(const OZO_BasicImage&) = delete;
    OZO_BasicImage& operator=(const OZO_BasicImage&) = delete;

    virtual ~OZO_BasicImage();
    virtual PixelValue GetPixelValue(int /*x*/, int /*y*/) const { return PixelValue{}; }
    virtual uint8_t* GetRedPlane() { return nullptr; }
    virtual const uint8_t* GetRedPlaneConst() const { return nullptr; }
    virtual uint8_t* GetGreenPlane() { return nullptr; }
    virtual const uint8_t* GetGreenPlaneConst() const { return nullptr; }
    virtual uint8_t* GetBluePlane() { return nullptr; }
    virtual const uint8_t* GetBluePlaneConst() const { return nullptr; }
    virtual double* GetRealPlane() { return nullptr; }
    virtual const double* GetRealPlaneConst() const { return nullptr; }
    virtual double* GetImaginaryPlane() { return nullptr; }
    virtual const double* GetImaginaryPlaneConst() const { return nullptr; }
    virtual std::string GetPixelText(int /*x*/, int /*y*/) const { return std::string(); }
    virtual std::string GetInfoText();
    virtual void ComputeLuminance(void* /*buffer*/) const {}
    virtual void RefreshLuminanceCache();
    virtual void ComputeArgument(double* /*buffer*/) const {}
    virtual void BuildHistogram() {}
    virtual void BuildLuminanceHistogram() {}
    virtual OZO_1dHist* GetHistogram() { return nullptr; }
    virtual int Histogram2dOfChannels(OZO_2dHist1& /*table*/, int /*selector*/) { return ST_RGB_ONLY; }
    virtual int Histogram2dOfHsi(OZO_2dHist1& /*table*/, int /*selector*/) { return ST_RGB_ONLY; }
    virtual int Histograms2dOfAllPairs(OZO_2dHist1& /*redGreen*/, OZO_2dHist1& /*greenBlue*/, OZO_2dHist1& /*blueRed*/) { return ST_RGB_ONLY; }
    virtual unsigned GetHistogramSize();
    virtual int MaskRedGreenCell(uint8_t* /*mask*/, int /*a*/, int /*b*/) { return ST_RGB_ONLY; }
    virtual int MaskGreenBlueCell(uint8_t* /*mask*/, int /*a*/, int /*b*/) { return ST_RGB_ONLY; }
    virtual int MaskBlueRedCell(uint8_t* /*mask*/, int /*a*/, int /*b*/) { return ST_RGB_ONLY; }
    virtual unsigned LabelObjects(int /*connectivity*/) { return NOT_COUNTED; }
    virtual int TakeLabels(const OZO_Image* source) = 0;
    virtual int ComputeDistanceTransform(bool /*frameFlag*/) { return NOT_COUNTED; }
    virtual PixelValue GetMean() { return PixelValue{}; }
    virtual PixelValue GetMinValue();
    virtual PixelValue GetDisplayMax();
    virtual PixelValue GetMaxValue();
    virtual unsigned CountOccupiedLevels();
    virtual unsigned CountDisplayLevels();
    virtual int GetObjectCount(int /*connectivity*/) { return NOT_COUNTED; }
    virtual ObjectRecord GetEmptyBlobRecord(int objectIndex) const;
    virtual int MeasureObjects() { return ST_NOT_FOR_TYPE; }
    virtual int ComputeObjectShapes() { return ST_NOT_FOR_TYPE; }
    virtual double GetMinMagnitude();
    virtual double GetMaxMagnitude();
    virtual int ExtractHue(const OZO_Image* source) = 0;
    virtual int ExtractSaturation(const OZO_Image* source) = 0;
    virtual int ExtractIntensity(const OZO_Image* source) = 0;
    virtual int ExtractRealPart(const OZO_Image* source) = 0;
    virtual int ExtractImaginaryPart(const OZO_Image* source) = 0;
    virtual int ExtractMagnitude(const OZO_Image* source) = 0;
    virtual int ExtractArgument(const OZO_Image* source) = 0;

    // Releases the pixel store after use.
    void UnpinPixels() const;
    // Number of pixels of one plane, in 64 bits.
    int64_t PixelCount() const { return int64_t(width) * int64_t(height); }
    int TypeCode() const { return format.typeCode; }
    // Drops every cache derived from the pixels (histogram, extremes, derived plane, label plane);
    // writers call it after changing them.
    virtual void PixelsChanged();

    int32_t height = 0;
    int32_t width = 0;
    int32_t originalHeight = 0;
    int32_t originalWidth = 0;
    PixelFormat format;
    PixelValue cachedMax;
    PixelValue cachedMin;
    PixelValue cachedDisplayMax;
    PixelStore* store = nullptr;
    OZO_1dHist* histogram = nullptr;
    // Offsets of the eight neighbours, clockwise from the upper left.
    int32_t neighbourRing[8] = {};
    // Grey plane of an RGB image (bytes) or magnitude plane of a complex image (doubles).
    void* derivedPlane = nullptr;

protected:
    void FreeDerivedPlane();
    // Recomputes the derived plane, first allocating it as PixelCount() elements of T. The plane is
    // kept only once it is complete.
    template <class T>
    void RefreshDerivedPlane() {
        if (derivedPlane) {
            ComputeLuminance(derivedPlane);
            return;
        }
        std::unique_ptr<T[]> plane(new T[static_cast<size_t>(PixelCount())]);
        ComputeLuminance(plane.get());
        derivedPlane = plane.release();
    }
};

// Releases an image's pixel store after use.
void UnpinImagePixels(const OZO_BasicImage* image);

}  // namespace OZOengine
