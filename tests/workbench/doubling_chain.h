#pragma once
// A project that opens a 64 x 48 image and doubles its resolution again and again (code 207), each
// result right of its source: what a memory limit stops part way.
#include <cstdint>
#include <string>

#include "operands/image_operand.h"
#include "operations/operation_families.h"
#include "tests/workbench/run_fakes.h"

namespace ozotest {

// Writes the image of the type (8 or 16 bits a pixel) as `base`.tif and returns the log of the open
// (operand 1) and `steps` doublings (operands 2 ..); empty when the image cannot be written.
inline TextLines DoublingChain(const std::string& base, int type, int steps) {
    OZO_ImgDoc image(Cell(0, 0), 64, 48, type, false);
    uint8_t* pixels = image.Image()->store->Pin();
    for (int64_t i = 0; i < image.Image()->store->byteSize; ++i) pixels[i] = uint8_t(i * 7);
    image.Image()->store->Unpin();
    image.Image()->PixelsChanged();
    if (image.SaveToFile(1, base) != 0) return {};
    TextLines log;
    OZO_ifopenOp open(1, base + ".tif", Cell(0, 0));
    open.AppendRecordTo(log);
    for (int id = 2; id <= steps + 1; ++id) {
        OZO_iUpsmplOp doubling;
        doubling.SetOperandIds(id - 1, Cell(id - 2, 0), id, Cell(id - 1, 0));
        doubling.AppendRecordTo(log);
    }
    return log;
}

}  // namespace ozotest
