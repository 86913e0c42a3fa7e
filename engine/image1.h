#pragma once
#include <cstdint>
#include "engine/int_image.h"

namespace OZOengine {

// 8-bit grey image; also the base of the binary image. Its slots are the rows of
// engine/slot_table.h; the buffer helpers below are its own.
class OZO_Image1 : public OZO_IntImage {
public:
    OZO_Image1(int width, int height);
    // Filled from a same-type source of any size by nearest-neighbour sampling; throws the status
    // when the source cannot be read.
    OZO_Image1(int width, int height, const OZO_Image* source);
    ~OZO_Image1() override;

    virtual int ReservedCountQuery();
    virtual int ReconstructBuffer(const uint8_t* mask, int height, int width, const uint8_t* marker, uint8_t* output);
    virtual void ComplementBuffer(const uint8_t* source, uint8_t* output, int64_t count);
    virtual int DilateBuffer(const uint8_t* source, int height, int width, uint8_t* output, const uint8_t* mask,
                             int maskHeight, int maskWidth);
    virtual int ErodeBuffer(const uint8_t* source, int height, int width, uint8_t* output, const uint8_t* mask,
                            int maskHeight, int maskWidth);
};

}  // namespace OZOengine
