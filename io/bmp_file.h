#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "io/image_file.h"

namespace OZOio {

// Statuses of the BMP files: ST_BMP_* and ST_BPP_NOT_SUPPORTED (run-length packed rows),
// ST_BITMAP_FORMAT_NOT_SUPPORTED (bit counts, compression, top-down rows, OS/2 headers), ST_NO_MEMORY,
// ST_PALETTE_MISSING, ST_PALETTE_TOO_LARGE. ST_BMP_CANNOT_READ: info header missing or larger than the
// file; ST_BMP_INCOMPLETE: pixel rows past the end of the file, short read; ST_BMP_WRONG_FORMAT:
// header fields that contradict each other; ST_BMP_NO_PIXEL_STORE: no bitmap block, or no pixels.

// Windows bitmaps: uncompressed bottom-up files of 1, 8, 24 and 32 bits are read (32 as RGB, the
// fourth byte ignored); binary, 8-bit and RGB images are written with a 40-byte header.
class OZO_BMPF : public OZO_ImgFile {
public:
    OZO_BMPF() = default;
    // Prepares the in-memory bitmap (header, colour table of 2 or 256 entries, padded bottom-up rows)
    // of a binary, 8-bit or RGB image; raises ST_FILE_FORMAT_NOT_SUPPORTED for any other
    // type.
    OZO_BMPF(int width, int height, int typeCode);

    int ReadHeader(const std::string& name, int page) override;
    // Reads the whole file, the colour table into the palette (when one is given) and the rows into
    // the buffer given by SetPixelBuffer. An object that already knows its size and format refuses a
    // file that does not match them.
    int ReadPixels(const std::string& name, int page) override;
    // Copies the palette (when entries are set) and writes the file header, the bitmap block's header
    // and colour table, and the packed rows. Without a palette the colour table is a grey ramp.
    int Write(const std::string& name) override;
    int UnpackRows() override;
    int PackRows() override;
    int ImportPalette() override;
    int ExportPalette() override;

    // Reading: the file from byte 14 up to the rows, while the colour table is imported. Writing: the
    // 40-byte header, the colour table, the rows.
    const uint8_t* BitmapBlock() const { return block_.get(); }
    uint64_t BitmapBlockSize() const { return blockSize_; }
    // Entries the block's colour table holds.
    int TableEntries() const { return tableEntries_; }

private:
    // Reads the rows from the open file straight into the pixels, a batch of rows at a time.
    int StreamRows(int fd, uint64_t pixelOffset);
    // Unpacks one row of the file into image row y.
    void UnpackRow(const uint8_t* in, uint64_t y);
    // 0 when the rows can be packed: a bit count written, the bitmap block and the pixels.
    int CheckRows() const;
    // Packs image row y into one padded row of the file.
    void PackRow(uint64_t y, uint8_t* out) const;

    std::unique_ptr<uint8_t[]> block_;
    uint64_t blockSize_ = 0;
    uint8_t* pixelArea_ = nullptr;
    uint64_t tableOffset_ = 0;  // from the start of the block
    int tableEntries_ = 0;
    int rowBits_ = 0;           // bits a pixel in the rows; 32-bit rows read as RGB
    uint64_t stride_ = 0;
};

}  // namespace OZOio
