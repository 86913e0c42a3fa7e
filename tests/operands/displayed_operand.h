#pragma once
// Image operands as an operation leaves them: data, display image, palette and thumbnail made.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "operands/image_operand.h"
#include "operands/operand.h"
#include "tests/support/images.h"

namespace ozotest {

inline const OZO_Rect kOperandFrame{60, 45, 180, 135};

// An operand of the type whose data holds the elements, its display refreshed as an operation does.
template <class T>
inline std::unique_ptr<OZO_ImgDoc> MakeOperand(int typeCode, int w, int h, const std::vector<T>& elements, int id = 1) {
    auto model = MakeImage<T>(typeCode, w, h, elements);
    auto op = std::make_unique<OZO_ImgDoc>(kOperandFrame, *model);
    op->AssignId(id);
    uint8_t* dst = op->Image()->store->Pin();
    std::memcpy(dst, elements.data(), elements.size() * sizeof(T));
    op->Image()->store->Unpin();
    op->Image()->PixelsChanged();
    EXPECT_EQ(op->DisplayImage()->ResampleFrom(op->Image()), 0);
    op->RebuildPalettizer(*op->DisplayImage());
    // Without views (SetThumbnailsDrawn(false)) an operand has no thumbnail bitmap.
    if (op->DisplayBitmap() && op->Palettizer()->TableKind() == TABLE_FOUR_BYTE)
        op->DisplayBitmap()->SetPalette(op->Palettizer()->Palette(), int64_t(op->Palettizer()->Entries()));
    EXPECT_EQ(op->RefreshThumbnail(), 0);
    return op;
}

}  // namespace ozotest
