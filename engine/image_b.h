#pragma once
#include <cstdint>
#include <vector>

#include "engine/image1.h"

namespace OZOengine {

// Binary image: one byte of 0 or 1 per pixel in an 8-bit store, typed 1 bit. Labels its connected
// objects into the store's label plane and keeps one measured record per object.
class OZO_ImageB : public OZO_Image1 {
public:
    OZO_ImageB(int width, int height);
    OZO_ImageB(int width, int height, const OZO_Image* source);
    ~OZO_ImageB() override;

    void ComplementBuffer(const uint8_t* source, uint8_t* output, int64_t count) override;
    // Any non-zero byte reads as 1.
    PixelValue GetPixelValue(int x, int y) const override;
    std::string GetPixelText(int x, int y) const override;
    std::string GetInfoText() override;

    virtual int GetFormatCode() const;
    virtual void XorBufferWithBit(uint8_t* buffer, int64_t count, uint8_t bit);

    // Labelling: connectivity 1 is 4-connected, any other value 8-connected. Answers the object
    // count (0x7fffffff above 16,777,216 objects); after a failure, 0x7fffffff with the image left
    // not labelled and the failure in labelStatus.
    unsigned LabelObjects(int connectivity) override;
    int GetObjectCount(int connectivity) override;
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
    // Also forgets the labelling: count, label plane and records.
    void PixelsChanged() override;
    // The run numbers take the place of any object labels, so the image is no longer labelled.
    int LabelHistogramRuns() override;

    // Object count of the last labelling; NOT_COUNTED until then and after a failed one.
    int32_t objectCount = NOT_COUNTED;
    // Connectivity (4 or 8) that produced the count, the labels and the records; 0 when not labelled.
    int32_t labelConnectivity = 0;
    // 0, or the status of the last labelling when it failed.
    int32_t labelStatus = 0;
    // Records of objects 1..objectCount of the current labels, or empty until measured.
    std::vector<ObjectRecord> objects;

private:
    // Ensures the records belong to the current labels.
    int MeasuredObjects();
    int SelectObjects(uint8_t* output, double value, int kind, bool above);
    // The mean over the measured objects, 0 when there are none.
    template <class Measure>
    double MeanObjectMeasure(int connectivity, Measure measure);
    // Drops the count, connectivity and records of the last labelling; the label plane stays.
    void ForgetCount();
    void ForgetLabels();
};

}  // namespace OZOengine
