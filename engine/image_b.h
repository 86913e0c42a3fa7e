#pragma once
#include <cstdint>
#include <vector>

#include "engine/image1.h"

namespace OZOengine {

// Binary image: one byte of 0 or 1 per pixel in an 8-bit store, typed 1 bit. Labels its connected
// objects into the store's label plane and keeps the count and one measured record per object in
// the image cache. The object slots below are the ones its class overrides (CLASS rows of
// engine/slot_table.h); they work under the cache's lock.
class OZO_ImageB : public OZO_Image1 {
public:
    OZO_ImageB(int width, int height);
    // Filled from a same-type source of any size by nearest-neighbour sampling; throws the status
    // when the source cannot be read.
    OZO_ImageB(int width, int height, const OZO_Image* source);
    ~OZO_ImageB() override;

    void ComplementBuffer(const uint8_t* source, uint8_t* output, int64_t count) override;
    // Binary reconstruction: the marker grown over the mask components it touches; marker pixels
    // outside the mask stay 1.
    int ReconstructBuffer(const uint8_t* mask, int height, int width, const uint8_t* marker, uint8_t* output) override;

    // Binary dilation and erosion with the mask's bytes as a flat mask of odd size.
    int DilateBuffer(const uint8_t* source, int height, int width, uint8_t* output, const uint8_t* mask,
                     int maskHeight, int maskWidth) override;
    int ErodeBuffer(const uint8_t* source, int height, int width, uint8_t* output, const uint8_t* mask,
                    int maskHeight, int maskWidth) override;

    virtual int GetFormatCode() const;
    virtual void XorBufferWithBit(uint8_t* buffer, int64_t count, uint8_t bit);

    // Labelling: connectivity 1 is 4-connected, any other value 8-connected. Answers the object
    // count (0x7fffffff above 16,777,216 objects); after a failure, 0x7fffffff with the image left
    // not labelled and the failure in cache.labelStatus.
    unsigned LabelObjects(int connectivity) override;
    int GetObjectCount(int connectivity) override;
    // Chamfer 5-7-11 distances into the cache's distance plane; answers the largest, 0x7fffffff from
    // 16,777,217 up and after a failure (no plane kept, the failure in cache.distanceStatus).
    int ComputeDistanceTransform(bool frameFlag) override;
    // The measured record of object index + 1 once the image is labelled, else an empty record.
    ObjectRecord GetEmptyBlobRecord(int objectIndex) const override;
    int MeasureObjects() override;
    int ComputeObjectShapes() override;
    void ClearObjectRecords() override;
    // A kind outside 1..8 selects nothing.
    int SelectObjectsAbove(uint8_t* output, double value, int kind) override;
    int SelectObjectsBelow(uint8_t* output, double value, int kind) override;
    uint32_t GetObjectArea(int label) override;
    double GetMeanObjectArea(int connectivity) override;
    double GetMeanObjectDiagonal(int connectivity) override;
    uint32_t GetMaxObjectArea(int connectivity) override;
    double GetDistanceToRightBorder() const override;
    double GetDistanceToLeftBorder() const override;
    double GetDistanceToTopBorder() const override;
    double GetDistanceToBottomBorder() const override;
    bool IsRowColumnConvex() const override;

private:
    // Ensures the records belong to the current labels.
    int MeasuredObjects();
    int SelectObjects(uint8_t* output, double value, int kind, bool above);
    // The mean over the measured objects, 0 when there are none.
    template <class Measure>
    double MeanObjectMeasure(int connectivity, Measure measure);
    void ForgetLabels();
};

}  // namespace OZOengine
