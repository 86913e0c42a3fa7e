/*
 * Builds, copies and recolours the one memory block that a bitmap is drawn from. LayoutFor works
 * out the sizes, the constructor allocates by them and writes the header, and the palette methods
 * write only between the header and the pixels. Since pixels_ points into block_, code that copies
 * a block works it out again as an offset from its own block.
 */
#include "operands/display_bitmap.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "engine/core/image_memory.h"
#include "engine/core/status_codes.h"

using namespace OZOengine::status_codes;

namespace {

void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Shifting writes the lowest byte first whatever the machine's byte order: 40 becomes 28 00 00 00
// in hex.
void PutU32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}

}  // namespace

OZO_BMP::Layout OZO_BMP::LayoutFor(int width, int height, int imageBits) {
    Layout layout;
    layout.bits = imageBits < 9 ? 8 : 24;
    const uint64_t w = width > 0 ? uint64_t(width) : 0;
    // Widening before taking the absolute value keeps the smallest int, which has no positive
    // counterpart in 32 bits, from overflowing.
    const uint64_t rows = uint64_t(std::llabs(int64_t(height)));
    const uint64_t rowBytes = layout.bits == 8 ? w : 3 * w;
    // Rounds the row up to a multiple of 4. A row 5 pixels wide at 24 bits has 15 bytes and a
    // stride of 16; with a height of 3 that gives 48 image bytes, a pixel offset of 40 and a block
    // of 88.
    layout.stride = (rowBytes + 3) / 4 * 4;
    layout.imageBytes = layout.stride * rows;
    layout.pixelOffset = kHeaderBytes + (layout.bits == 8 ? kTableBytes : 0);
    layout.blockSize = layout.pixelOffset + layout.imageBytes;
    return layout;
}

OZO_BMP::OZO_BMP(int width, int height, int imageBits, bool withPalette, int entries)
    : width_(width), bits_(imageBits) {
    const int64_t rows = std::llabs(int64_t(height));
    height_ = rows > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(rows);
    // Without a block, Bits() keeps answering the image's own bits, such as 16; with one it
    // answers 8 or 24.
    if (width <= 0 || height == 0 || imageBits == 0) return;

    const Layout layout = LayoutFor(width, height, imageBits);
    // The header holds the image bytes in 32 bits; a larger block could not be described.
    if (layout.imageBytes > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
    block_.reset(static_cast<uint8_t*>(OZOengine::AllocateImageMemory(layout.blockSize, true)));
    bits_ = layout.bits;
    stride_ = layout.stride;
    blockSize_ = layout.blockSize;
    pixels_ = block_.get() + layout.pixelOffset;
    paletteEntries_ = withPalette ? kTableEntries : 0;

    uint8_t* h = block_.get();
    PutU32(h + 0, kHeaderBytes);
    PutU32(h + 4, uint32_t(width));
    // The height goes in with its sign, while height_ holds its magnitude.
    PutU32(h + 8, uint32_t(height));
    PutU16(h + 12, 1);
    PutU16(h + 14, uint16_t(bits_));
    PutU32(h + 16, 0);
    PutU32(h + 20, uint32_t(layout.imageBytes));
    PutU32(h + 24, 0);
    PutU32(h + 28, 0);
    PutU32(h + 32, entries >= 0 && entries <= kTableEntries ? uint32_t(entries) : 0u);
    PutU32(h + 36, 0);

    if (bits_ == 8 && !withPalette) {
        SetGreyPalette();
        // A binary image holds 0 and 1: entry 1 shows white.
        if (imageBits == 1) std::memset(h + kHeaderBytes + 4, 255, 3);
    }
}

OZO_BMP::OZO_BMP(const OZO_BMP& other)
    : ready(other.ready),
      width_(other.width_),
      height_(other.height_),
      bits_(other.bits_),
      paletteEntries_(other.paletteEntries_),
      blockSize_(other.blockSize_),
      stride_(other.stride_) {
    if (!other.block_) return;
    // Every byte is copied: no zeroing needed.
    block_.reset(static_cast<uint8_t*>(OZOengine::AllocateImageMemory(blockSize_)));
    std::memcpy(block_.get(), other.block_.get(), blockSize_);
    // The other's pointer leads into the other's block, so only its distance from the start is
    // carried over.
    pixels_ = block_.get() + (other.pixels_ - other.block_.get());
}

OZO_BMP::~OZO_BMP() = default;

void OZO_BMP::FreeBlock::operator()(uint8_t* p) const { OZOengine::FreeImageMemory(p); }

int OZO_BMP::CopyBits(const OZO_BMP& other) {
    if (other.blockSize_ != blockSize_) return ST_BITMAP_COPY_SIZE_DIFFERS;
    if (blockSize_ == 0 || &other == this) return 0;
    std::memcpy(block_.get(), other.block_.get(), blockSize_);
    pixels_ = block_.get() + (other.pixels_ - other.block_.get());
    return 0;
}

const uint8_t* OZO_BMP::ColourTable() const {
    return bits_ == 8 && block_ ? block_.get() + kHeaderBytes : nullptr;
}

void OZO_BMP::SetPalette(const uint8_t* entries, int64_t count) {
    if (bits_ != 8 || !block_) return;
    if (count < 1 || count > kTableEntries || !entries) {
        SetGreyPalette();
        return;
    }
    // With fewer than 256 entries the rest of the table stays as it was.
    std::memcpy(block_.get() + kHeaderBytes, entries, size_t(count) * 4);
}

void OZO_BMP::SetGreyPalette() {
    if (bits_ != 8 || !block_) return;
    uint8_t* t = block_.get() + kHeaderBytes;
    for (int i = 0; i < kTableEntries; ++i) {
        t[4 * i] = t[4 * i + 1] = t[4 * i + 2] = uint8_t(i);
        t[4 * i + 3] = 0;
    }
}
