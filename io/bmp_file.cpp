#include "io/bmp_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/raise_status.h"
#include "io/atomic_file.h"

namespace OZOio {

using namespace OZOengine::status_codes;

namespace {

constexpr uint64_t kFileHeaderBytes = 14;
constexpr uint64_t kInfoHeaderBytes = 40;
constexpr uint64_t kMaskBytes = 12;
// Enough of the file to read both headers and the colour masks that follow a 40-byte header.
constexpr size_t kHeadBytes = kFileHeaderBytes + kInfoHeaderBytes + kMaskBytes;
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t Stride(int width, int bits) {
    return (static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) + 31) / 32 * 4;
}

// Where the parts of a bitmap file lie, all checked against the real length of the file.
struct Layout {
    int width = 0;
    int height = 0;
    int bits = 0;
    uint64_t tableOffset = 0;  // from the start of the file
    int tableEntries = 0;
    uint64_t pixelOffset = 0;
    uint64_t stride = 0;
};

// head holds the first min(fileLength, kHeadBytes) bytes of the file. The size field of the file
// header is not trusted: many writers leave it 0.
int ParseLayout(const uint8_t* head, size_t headBytes, uint64_t fileLength, Layout* out) {
    if (fileLength < kFileHeaderBytes || headBytes < kFileHeaderBytes) return ST_BMP_HEADER_UNREADABLE;
    const size_t infoAt = kFileHeaderBytes;
    if (headBytes < infoAt + 4) return ST_BMP_CANNOT_READ;
    const uint32_t headerSize = U32(head + infoAt);
    if (headerSize == 12 || headerSize == 16) return ST_BITMAP_FORMAT_NOT_SUPPORTED;  // OS/2 headers
    if (headerSize < kInfoHeaderBytes) return ST_BMP_WRONG_FORMAT;
    // Newer headers (52, 56, 108, 124 bytes) begin with the same 40 bytes.
    if (headBytes < infoAt + kInfoHeaderBytes || headerSize > fileLength - kFileHeaderBytes)
        return ST_BMP_CANNOT_READ;
    const int32_t width = I32(head + infoAt + 4);
    const int32_t height = I32(head + infoAt + 8);
    const int bits = U16(head + infoAt + 14);
    const uint32_t compression = U32(head + infoAt + 16);
    const uint32_t coloursUsed = U32(head + infoAt + 32);
    if (width <= 0 || height == 0) return ST_BMP_WRONG_FORMAT;
    if (height < 0) return ST_BITMAP_FORMAT_NOT_SUPPORTED;  // rows stored top-down
    if (bits != 1 && bits != 8 && bits != 24 && bits != 32) return ST_BITMAP_FORMAT_NOT_SUPPORTED;

    uint64_t tableOffset = kFileHeaderBytes + headerSize;
    if (compression == kCompressionBitFields && bits == 32) {
        // Channel masks: inside a newer header, or just after a 40-byte one; both at byte 54.
        if (headBytes < kHeadBytes) return ST_BMP_CANNOT_READ;
        const uint8_t* masks = head + infoAt + kInfoHeaderBytes;
        if (U32(masks) != 0x00FF0000u || U32(masks + 4) != 0x0000FF00u || U32(masks + 8) != 0x000000FFu)
            return ST_BITMAP_FORMAT_NOT_SUPPORTED;
        if (headerSize == kInfoHeaderBytes) tableOffset += kMaskBytes;
    } else if (compression != kCompressionNone) {
        return ST_BITMAP_FORMAT_NOT_SUPPORTED;
    }

    const uint64_t pixelOffset = U32(head + 10);
    if (pixelOffset < tableOffset) return ST_BMP_WRONG_FORMAT;
    int entries = 0;
    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        const uint32_t declared = coloursUsed == 0 || coloursUsed > most ? most : coloursUsed;
        // Some writers keep fewer entries than they declare; the rows begin where the table ends.
        const uint64_t room = (pixelOffset - tableOffset) / 4;
        entries = static_cast<int>(std::min<uint64_t>(declared, room));
        if (entries == 0) return ST_BMP_WRONG_FORMAT;
    }

    const uint64_t stride = Stride(width, bits);
    uint64_t rowBytes = 0;
    if (__builtin_mul_overflow(stride, static_cast<uint64_t>(height), &rowBytes) ||
        pixelOffset > fileLength || rowBytes > fileLength - pixelOffset)
        return ST_BMP_INCOMPLETE;

    out->width = width;
    out->height = height;
    out->bits = bits;
    out->tableOffset = tableOffset;
    out->tableEntries = entries;
    out->pixelOffset = pixelOffset;
    out->stride = stride;
    return 0;
}

bool FileLength(std::FILE* f, uint64_t* length) {
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || st.st_size < 0) return false;
    *length = static_cast<uint64_t>(st.st_size);
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Reading

int OZO_BMPF::ReadHeader(const std::string& name, int page) {
    if (page != 0) return ST_BMP_MULTIPAGE;
    File f(InputStream(name));
    if (!f) return ST_BMP_CANNOT_OPEN;
    uint8_t head[kHeadBytes] = {};
    const size_t got = std::fread(head, 1, sizeof head, f.get());
    uint64_t length = 0;
    if (!FileLength(f.get(), &length)) return ST_BMP_CANNOT_READ;
    Layout layout;
    const int status = ParseLayout(head, got, length, &layout);
    if (status != 0) return status;
    width = originalWidth = layout.width;
    height = originalHeight = layout.height;
    format.FromBits(layout.bits == 32 ? 24 : layout.bits, 0, 0);
    paletteEntries = layout.tableEntries;
    return 0;
}

int OZO_BMPF::ReadPixels(const std::string& name, int page) {
    if (page != 0) return ST_BMP_MULTIPAGE;
    File f(InputStream(name));
    if (!f) return ST_BMP_CANNOT_OPEN;
    uint64_t length = 0;
    uint8_t head[kHeadBytes] = {};
    if (std::fread(head, 1, kFileHeaderBytes, f.get()) != kFileHeaderBytes) return ST_BMP_HEADER_UNREADABLE;
    if (!FileLength(f.get(), &length)) return ST_BMP_CANNOT_READ;
    if (length < kFileHeaderBytes) return ST_BMP_HEADER_UNREADABLE;
    const size_t headBytes =
        static_cast<size_t>(std::min<uint64_t>(length, static_cast<uint64_t>(kHeadBytes)));
    if (std::fread(head + kFileHeaderBytes, 1, headBytes - kFileHeaderBytes, f.get()) != headBytes - kFileHeaderBytes)
        return ST_BMP_INCOMPLETE;
    Layout layout;
    int status = ParseLayout(head, headBytes, length, &layout);
    const int bits = layout.bits == 32 ? 24 : layout.bits;
    if (status == 0 && format.bpp != 0 &&
        (layout.width != width || layout.height != height || bits != format.bpp))
        status = ST_BMP_WRONG_FORMAT;
    if (status != 0) return status;
    width = originalWidth = layout.width;
    height = originalHeight = layout.height;
    format.FromBits(bits, 0, 0);
    paletteEntries = layout.tableEntries;
    tableEntries_ = layout.tableEntries;
    tableOffset_ = layout.tableOffset - kFileHeaderBytes;
    rowBits_ = layout.bits;
    stride_ = layout.stride;
    // Only the headers and the colour table are held; the rows go straight from the file to the
    // caller's pixels.
    blockSize_ = layout.pixelOffset - kFileHeaderBytes;
    block_.reset(new (std::nothrow) uint8_t[blockSize_ + 1]);
    if (!block_) return ST_NO_MEMORY;
    if (std::fseek(f.get(), static_cast<long>(kFileHeaderBytes), SEEK_SET) != 0 ||
        std::fread(block_.get(), 1, blockSize_, f.get()) != blockSize_)
        status = ST_BMP_INCOMPLETE;
    if (status == 0 && layout.bits <= 8 && palette) status = ImportPalette();
    block_.reset();
    blockSize_ = 0;
    if (status == 0) status = StreamRows(fileno(f.get()), layout.pixelOffset);
    return status;
}

int OZO_BMPF::StreamRows(int fd, uint64_t pixelOffset) {
    if (rowBits_ != 1 && rowBits_ != 8 && rowBits_ != 24 && rowBits_ != 32) return ST_BITMAP_FORMAT_NOT_SUPPORTED;
    // Pixels read into no buffer are no pixels read.
    if (rowBits_ >= 24 ? !(redPlane && greenPlane && bluePlane) : !byteBuffer) return ST_BMP_INCOMPLETE;
    const uint64_t h = static_cast<uint64_t>(height);
    // Rows are read a batch at a time, in the file's order.
    constexpr uint64_t kBatchBytes = uint64_t(1) << 20;
    const uint64_t batchRows = std::clamp<uint64_t>(kBatchBytes / stride_, 1, h);
    std::unique_ptr<uint8_t[]> batch(new (std::nothrow) uint8_t[batchRows * stride_]);
    if (!batch) return ST_NO_MEMORY;
    for (uint64_t fileRow = 0; fileRow < h; fileRow += batchRows) {
        const uint64_t rows = std::min(batchRows, h - fileRow);
        uint64_t bytes = rows * stride_;
        uint64_t at = pixelOffset + fileRow * stride_;
        uint8_t* to = batch.get();
        while (bytes > 0) {
            const ssize_t got = pread(fd, to, static_cast<size_t>(bytes), static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return ST_BMP_INCOMPLETE;
            to += got;
            at += static_cast<uint64_t>(got);
            bytes -= static_cast<uint64_t>(got);
        }
        // The file's first row is the image's last.
        for (uint64_t k = 0; k < rows; ++k) UnpackRow(batch.get() + k * stride_, h - 1 - (fileRow + k));
    }
    return 0;
}

void OZO_BMPF::UnpackRow(const uint8_t* in, uint64_t y) {
    const size_t w = static_cast<size_t>(width);
    const size_t at = y * w;
    switch (rowBits_) {
    case 1: {
        uint8_t* out = byteBuffer + at;
        for (size_t x = 0; x < w; ++x) out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
        break;
    }
    case 8: std::memcpy(byteBuffer + at, in, w); break;
    case 24: {
        // Unaliased locals, so that the loop is vectorised.
        const uint8_t* __restrict bgr = in;
        uint8_t* __restrict r = redPlane + at;
        uint8_t* __restrict g = greenPlane + at;
        uint8_t* __restrict b = bluePlane + at;
        for (size_t x = 0; x < w; ++x) {
            b[x] = bgr[3 * x];
            g[x] = bgr[3 * x + 1];
            r[x] = bgr[3 * x + 2];
        }
        break;
    }
    default: {
        const uint8_t* __restrict bgrx = in;
        uint8_t* __restrict r = redPlane + at;
        uint8_t* __restrict g = greenPlane + at;
        uint8_t* __restrict b = bluePlane + at;
        for (size_t x = 0; x < w; ++x) {
            b[x] = bgrx[4 * x];
            g[x] = bgrx[4 * x + 1];
            r[x] = bgrx[4 * x + 2];
        }
        break;
    }
    }
}

int OZO_BMPF::ImportPalette() {
    if (paletteEntries < 1) return ST_PALETTE_MISSING;
    if (paletteEntries > 256) return ST_PALETTE_TOO_LARGE;
    if (!block_) return ST_BMP_NO_PIXEL_STORE;
    if (!palette) return ST_PALETTE_MISSING;
    const int n = std::min(paletteEntries, tableEntries_);
    std::memcpy(palette, block_.get() + tableOffset_, static_cast<size_t>(n) * 4);
    return 0;
}

int OZO_BMPF::UnpackRows() {
    if (!block_ || !pixelArea_) return ST_BMP_NO_PIXEL_STORE;
    if (rowBits_ != 1 && rowBits_ != 8 && rowBits_ != 24 && rowBits_ != 32) return ST_BITMAP_FORMAT_NOT_SUPPORTED;
    const bool rgb = rowBits_ >= 24;
    // Pixels read into no buffer are no pixels read.
    if (rgb ? !(redPlane && greenPlane && bluePlane) : !byteBuffer) return ST_BMP_INCOMPLETE;
    const uint64_t h = static_cast<uint64_t>(height);
    // The file's first row is the image's last.
    for (uint64_t y = 0; y < h; ++y) UnpackRow(pixelArea_ + (h - 1 - y) * stride_, y);
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Writing

OZO_BMPF::OZO_BMPF(int width, int height, int typeCode) : OZO_ImgFile(width, height, typeCode) {
    switch (typeCode) {
    case OZOengine::IMG_BINARY: paletteEntries = 2; break;
    case OZOengine::IMG_GREY8: paletteEntries = 256; break;
    case OZOengine::IMG_RGB24: paletteEntries = 0; break;
    default: OZOengine::RaiseStatus(ST_FILE_FORMAT_NOT_SUPPORTED);
    }
    tableEntries_ = paletteEntries;
    rowBits_ = format.bpp;
    if (width <= 0 || height <= 0) return;
    stride_ = Stride(width, rowBits_);
    const uint64_t tableBytes = static_cast<uint64_t>(tableEntries_) * 4;
    uint64_t imageBytes = 0;
    if (__builtin_mul_overflow(stride_, static_cast<uint64_t>(height), &imageBytes) ||
        imageBytes > UINT64_MAX - kInfoHeaderBytes - tableBytes)
        return;  // Write reports the missing block
    const uint64_t size = kInfoHeaderBytes + tableBytes + imageBytes;
    // The rows' part is left unset: Write packs the rows on the way to the file, and PackRows writes
    // every byte of it, padding too; untouched, its pages cost nothing.
    block_.reset(new (std::nothrow) uint8_t[size]);
    if (!block_) return;
    blockSize_ = size;
    uint8_t* h = block_.get();
    std::memset(h, 0, size_t(kInfoHeaderBytes + tableBytes));
    Put32(h, kInfoHeaderBytes);
    Put32(h + 4, static_cast<uint32_t>(width));
    Put32(h + 8, static_cast<uint32_t>(height));
    Put16(h + 12, 1);
    Put16(h + 14, static_cast<uint32_t>(rowBits_));
    Put32(h + 16, kCompressionNone);
    Put32(h + 20, static_cast<uint32_t>(imageBytes));
    tableOffset_ = kInfoHeaderBytes;
    // Until a palette is exported the table is a grey ramp: black and white for binary images.
    for (int i = 0; i < tableEntries_; ++i) {
        const auto level = static_cast<uint8_t>(tableEntries_ == 2 ? i * 255 : i);
        uint8_t* e = h + tableOffset_ + 4 * static_cast<uint64_t>(i);
        e[0] = e[1] = e[2] = level;
    }
    pixelArea_ = h + kInfoHeaderBytes + tableBytes;
}

int OZO_BMPF::CheckRows() const {
    if (format.bpp != 1 && format.bpp != 8 && format.bpp != 24) return ST_BPP_NOT_SUPPORTED;
    if (!block_ || !pixelArea_) return ST_BMP_NO_PIXEL_STORE;
    const bool rgb = format.bpp == 24;
    if (rgb ? !(redPlane && greenPlane && bluePlane) : !byteBuffer) return ST_BMP_NO_PIXEL_STORE;
    return 0;
}

void OZO_BMPF::PackRow(uint64_t y, uint8_t* out) const {
    const size_t w = static_cast<size_t>(width);
    std::memset(out, 0, stride_);  // row padding
    const size_t at = y * w;
    switch (format.bpp) {
    case 1:
        for (size_t x = 0; x < w; ++x)
            if (byteBuffer[at + x]) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        break;
    case 8: std::memcpy(out, byteBuffer + at, w); break;
    default: {
        // Unaliased locals, so that the loop is vectorised.
        uint8_t* __restrict bgr = out;
        const uint8_t* __restrict r = redPlane + at;
        const uint8_t* __restrict g = greenPlane + at;
        const uint8_t* __restrict b = bluePlane + at;
        for (size_t x = 0; x < w; ++x) {
            bgr[3 * x] = b[x];
            bgr[3 * x + 1] = g[x];
            bgr[3 * x + 2] = r[x];
        }
        break;
    }
    }
}

int OZO_BMPF::PackRows() {
    if (const int status = CheckRows()) return status;
    const uint64_t h = static_cast<uint64_t>(height);
    for (uint64_t y = 0; y < h; ++y) PackRow(y, pixelArea_ + (h - 1 - y) * stride_);
    return 0;
}

int OZO_BMPF::ExportPalette() {
    if (paletteEntries < 1) return ST_PALETTE_MISSING;
    if (paletteEntries > 256) return ST_PALETTE_TOO_LARGE;
    if (!block_) return ST_BMP_NO_PIXEL_STORE;
    if (!palette) return ST_PALETTE_MISSING;
    // The table was sized for the image type; a longer palette has no place in it.
    const int n = std::min(paletteEntries, tableEntries_);
    std::memcpy(block_.get() + tableOffset_, palette, static_cast<size_t>(n) * 4);
    return 0;
}

int OZO_BMPF::Write(const std::string& name) {
    int status = CheckRows();
    if (status != 0) return status;
    // Without the caller's palette the table keeps the grey ramp the constructor wrote.
    if (paletteEntries > 0 && tableEntries_ > 0 && palette) {
        status = ExportPalette();
        if (status != 0) return status;
    }
    // Every size and offset of a bitmap file is a 32-bit field.
    const uint64_t fileSize = kFileHeaderBytes + blockSize_;
    if (fileSize > UINT32_MAX) return ST_BMP_WRITE_FAILED;
    uint8_t header[kFileHeaderBytes] = {'B', 'M'};
    const uint64_t rowsAt = static_cast<uint64_t>(pixelArea_ - block_.get());
    Put32(header + 2, static_cast<uint32_t>(fileSize));
    Put32(header + 10, static_cast<uint32_t>(kFileHeaderBytes + rowsAt));
    // The rows go to a new file that replaces the old one only once complete.
    AtomicFile file(name, ImageSaveSync());
    if (!file.Open()) return OpenFailed(file, ST_BMP_CANNOT_CREATE, ST_BMP_WRITE_FAILED);
    bool written = file.Write(header, sizeof header) && file.Write(block_.get(), rowsAt);
    // The rows go out a batch at a time, packed into one reused buffer (bottom row first), so that no
    // memory the size of the file is touched. One thread: the writing, not the packing, takes the time,
    // and a thread team would wait on threads a busy machine has not scheduled.
    const uint64_t h = static_cast<uint64_t>(height);
    const uint64_t batch = std::max<uint64_t>(1, (uint64_t(4) << 20) / std::max<uint64_t>(stride_, 1));
    std::vector<uint8_t> rows;
    try {
        rows.resize(size_t(std::min(batch, h) * stride_));
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
    for (uint64_t first = 0; written && first < h; first += batch) {
        const uint64_t count = std::min(batch, h - first);
        for (uint64_t k = 0; k < count; ++k) PackRow(h - 1 - (first + k), rows.data() + k * stride_);
        written = file.Write(rows.data(), count * stride_);
    }
    return Committed(file, written, ST_BMP_WRITE_FAILED);
}

}  // namespace OZOio
