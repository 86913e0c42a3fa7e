#pragma once
#include <cstdint>
#include <vector>

#include "engine/image1.h"

namespace OZOengine {

// Binary image: one byte of 0 or 1 per pixel in an 8-bit store, typed 1 bit.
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

    // Object count of the last labelling; NOT_COUNTED until then.
    int32_t objectCount = NOT_COUNTED;
    std::vector<ObjectRecord> objects;
};

}  // namespace OZOengine
