#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/image_types.h"
#include "engine/core/pixel_format.h"
#include "engine/core/pixel_value.h"
#include "engine/core/spectrum_marks.h"
#include "engine/core/status_codes.h"
#include "engine/image_cache.h"
#include "engine/morphology/object_record.h"
#include "engine/pixel_store.h"
#include "engine/slots.h"

namespace OZOengine {

class OZO_Image;
class OZO_1dHist;
class OZO_2dHist1;

// Root of every image: size, pixel format, the owned pixel store and the cache of what is derived
// from the pixels. Declares the part of the operation interface that the viewer uses too. Every
// operation runs on the destination image with the sources as arguments and answers a status, 0
// for success. The slots, their defaults and where their bodies are stand in engine/slot_table.h.
class OZO_BasicImage {
public:
    OZO_BasicImage(const OZO_BasicImage&) = delete;
    OZO_BasicImage& operator=(const OZO_BasicImage&) = delete;
    virtual ~OZO_BasicImage();

    OZO_BASIC_IMAGE_SLOTS(OZO_DECLARE_SLOT)

    // Number of pixels of one plane, in 64 bits.
    int64_t PixelCount() const { return int64_t(width) * int64_t(height); }
    int TypeCode() const { return format.typeCode; }
    // Drops everything derived from the pixels (the cache and the label plane); writers call it
    // after changing them.
    void PixelsChanged();

    int32_t height = 0;
    int32_t width = 0;
    int32_t originalHeight = 0;
    int32_t originalWidth = 0;
    PixelFormat format;
    // Layout and kind of a spectrum, kept beside the original size (unmarked on other images).
    SpectrumMarks spectrumMarks;
    PixelStore* store = nullptr;
    // Offsets of the eight neighbours, clockwise from the upper left.
    int32_t neighbourRing[8] = {};
    // Derived from the pixels; const readers fill it too, under its lock.
    mutable ImageCache cache;

protected:
    // Only the per-type classes are made.
    OZO_BasicImage(int width, int height, int typeCode);
};

// Releases an image's pixel store after use.
void UnpinImagePixels(const OZO_BasicImage* image);

}  // namespace OZOengine
