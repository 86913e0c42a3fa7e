#pragma once
#include <cstdint>
#include <memory>

// The device-independent bitmap an image is drawn from: one packed block holding the 40-byte
// BITMAPINFOHEADER, for 8-bit bitmaps a colour table of 256 four-byte entries (blue, green, red,
// reserved), then the pixel rows, bottom-up and padded to 4 bytes. The block is kept as it is so
// that it can be drawn and put on the clipboard without repacking.
class OZO_BMP {
public:
    static constexpr int kHeaderBytes = 40;
    static constexpr int kTableEntries = 256;
    static constexpr int kTableBytes = kTableEntries * 4;

    // Where the parts of a block lie; sizes in 64 bits, so that no size wraps.
    struct Layout {
        int bits = 0;            // 8 or 24
        uint64_t stride = 0;     // bytes of a padded row
        uint64_t imageBytes = 0; // stride x |height|
        uint64_t pixelOffset = 0;
        uint64_t blockSize = 0;
    };
    // The layout of a bitmap for an image of imageBits bits per pixel; the bitmap has 8 bits below
    // 9 image bits and 24 otherwise.
    static Layout LayoutFor(int width, int height, int imageBits);

    // A bitmap of the image's size. With a width, height or bits of 0 (or a negative width) only the
    // sizes are kept and no block is made. With withPalette the colour table is left for the caller
    // (palette entries 256); without it an 8-bit bitmap gets the grey table, and a binary image's
    // entry 1 is white. A block whose image bytes do not fit the header's 32-bit field is refused
    // like a failed allocation (std::bad_alloc).
    OZO_BMP(int width, int height, int imageBits, bool withPalette, int entries);
    OZO_BMP(const OZO_BMP& other);
    OZO_BMP& operator=(const OZO_BMP&) = delete;
    virtual ~OZO_BMP();

    // Copies the other bitmap's block over this one; ST_BITMAP_COPY_SIZE_DIFFERS when the block
    // sizes differ.
    int CopyBits(const OZO_BMP& other);
    // Copies count four-byte entries (1 to 256) into the colour table from its first entry; any
    // other count restores the grey table. Bitmaps of more than 8 bits have no table and ignore it.
    void SetPalette(const uint8_t* entries, int64_t count);
    // Colour entry i = (i, i, i, 0).
    void SetGreyPalette();

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Bits() const { return bits_; }
    int PaletteEntries() const { return paletteEntries_; }
    uint64_t BlockSize() const { return blockSize_; }
    uint64_t Stride() const { return stride_; }
    const uint8_t* Block() const { return block_.get(); }
    uint8_t* Block() { return block_.get(); }
    uint8_t* Pixels() { return pixels_; }
    const uint8_t* Pixels() const { return pixels_; }
    // The 256 four-byte colour entries of an 8-bit bitmap; null otherwise.
    const uint8_t* ColourTable() const;
    // Row y of the block as stored (row 0 is the bottom row of the picture).
    uint8_t* StoredRow(int y) { return pixels_ + uint64_t(y) * stride_; }
    const uint8_t* StoredRow(int y) const { return pixels_ + uint64_t(y) * stride_; }

    // Whether the pixels may be drawn: false at construction and while they are being rendered.
    // An operand's thumbnail bitmap is marked and read under the operand's display mutex.
    bool Ready() const { return ready; }
    void SetReady(bool drawable) { ready = drawable; }

private:
    bool ready = false;
    int width_ = 0;
    int height_ = 0;
    int bits_ = 0;
    int paletteEntries_ = 0;
    uint64_t blockSize_ = 0;
    uint64_t stride_ = 0;
    uint8_t* pixels_ = nullptr;
    // The block is image memory: a fresh large block arrives zeroed from the system in huge pages
    // (no pass over it on the making thread; its pages fault in where they are first written) and
    // a freed one is kept for reuse.
    struct FreeBlock {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, FreeBlock> block_;
};
