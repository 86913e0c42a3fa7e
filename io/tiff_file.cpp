/*
 * Reads and writes TIFF pages between libtiff and the pixel buffers of an image object. A read
 * runs through OpenPage, which loads one directory into the object's fields, then
 * CheckDeclaredData, which weighs those fields against the memory and the file size, and then a
 * reader chosen by sample count, depth and tiling. ReadHeader leaves its open handle with a stamp
 * of the file, so that ReadPixels can go on from it when name, page and stamp still match. A write
 * gathers libtiff's output in a WriteStream over an AtomicFile, and the handle must be closed
 * before that file is committed. The functions at the end wrap both directions for swap files.
 */
#include "io/tiff_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <utility>

#include "engine/core/working_memory.h"
#include "io/atomic_file.h"
#include "io/spectrum_symmetry.h"
#include "io/tiff_messages.h"

namespace OZOio {

using OZOengine::PixelFormat;
using OZOengine::SpectrumLayout;
using OZOengine::SpectrumMarks;
using OZOengine::SpectrumSource;
using namespace OZOengine::status_codes;

namespace {

// Lets a unique_ptr own the libtiff handle, so that the early returns in ReadHeader, ReadPixels
// and Write also close it.
struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

int BytesPerPixel(const PixelFormat& f) { return OZOengine::BytesPerPixelOf(f.bpp); }

// More than the machine's memory cannot be allocated, whatever overcommit promises.
uint64_t MemoryLimit() {
    static const uint64_t limit = [] {
        // sysconf gives zero or less when it cannot tell. The limit then falls back to
        // PTRDIFF_MAX, the most that one object can span, which also caps the product of pages and
        // page size.
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGE_SIZE);
        if (pages <= 0 || pageSize <= 0) return static_cast<uint64_t>(PTRDIFF_MAX);
        return std::min(static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize),
                        static_cast<uint64_t>(PTRDIFF_MAX));
    }();
    return limit;
}

// Most bytes that one stored byte of the codec can decode to; 0 where the codec sets no useful bound.
uint64_t MaxExpansion(int compression) {
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;            // two bytes give a run of 128
    case COMPRESSION_LZW: return 4096;               // a 9-bit code gives fewer than 3900 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;           // deflate's limit
    // With 0, CheckDeclaredData asks only that a strip or tile has some stored bytes, as their
    // decoded size cannot be bounded from the count.
    default: return 0;
    }
}

// True means that the product does not fit 64 bits. The value in out is then the wrapped one and
// must not be used.
bool MulOverflows(uint64_t a, uint64_t b, uint64_t* out) { return __builtin_mul_overflow(a, b, out); }

// Turns round the bytes of each sample in place: with two-byte samples, 12 34 56 78 becomes 34 12
// 78 56. Bytes after the last whole sample stay as they are.
void SwapSampleBytes(uint8_t* data, size_t bytes, int sampleBytes) {
    if (sampleBytes < 2) return;
    const size_t n = static_cast<size_t>(sampleBytes);
    for (size_t i = 0; i + n <= bytes; i += n) std::reverse(data + i, data + i + n);
}

// WriteOpen puts these lines into the description and SpectrumMarksIn searches for the same text,
// so a changed wording leaves the marks of files already written unread.
constexpr const char* kCentredLine = "Spectrum layout: centred\n";
constexpr const char* kCornerLine = "Spectrum layout: corner\n";
constexpr const char* kImageLine = "Spectrum of: image\n";
constexpr const char* kKernelLine = "Spectrum of: kernel\n";

const char* LayoutLine(SpectrumLayout layout) {
    return layout == SpectrumLayout::Centred ? kCentredLine : layout == SpectrumLayout::Corner ? kCornerLine : "";
}

const char* SourceLine(SpectrumSource source) {
    return source == SpectrumSource::Image ? kImageLine : source == SpectrumSource::Kernel ? kKernelLine : "";
}

// The marks a spectrum's description carries; a description without them leaves them unmarked.
SpectrumMarks SpectrumMarksIn(const char* description) {
    SpectrumMarks marks;
    // The two marks are searched separately, so a description may carry one without the other.
    // Where both layout lines occur, centred wins, and where both source lines occur, image wins.
    if (std::strstr(description, kCentredLine)) marks.layout = SpectrumLayout::Centred;
    else if (std::strstr(description, kCornerLine)) marks.layout = SpectrumLayout::Corner;
    if (std::strstr(description, kImageLine)) marks.source = SpectrumSource::Image;
    else if (std::strstr(description, kKernelLine)) marks.source = SpectrumSource::Kernel;
    return marks;
}

// The decimal number after the first key in text, or fallback when there is none that fits an int.
int NumberAfter(const char* text, const char* key, int fallback) {
    // For the text "Original width: 640; original height: 480" and the key "Original width:", the
    // blank is skipped, the digits are gathered and the semicolon ends the number, giving 640. The
    // search is case-sensitive.
    const char* at = std::strstr(text, key);
    if (!at) return fallback;
    at += std::strlen(key);
    while (*at == ' ' || *at == '\t') ++at;
    // A sign is no digit, so a negative number gives the fallback too.
    if (*at < '0' || *at > '9') return fallback;
    long long value = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        value = value * 10 + (*at - '0');
        // Tested after each digit, so value is at most INT_MAX before the next multiplication and
        // the long long cannot overflow, however many digits follow.
        if (value > INT_MAX) return fallback;
    }
    return static_cast<int>(value);
}

// Values below 256 are taken as 8-bit ones and kept; larger ones lose their low byte. So 200 stays
// 200, and 51200 (200 * 256) gives 200 as well.
uint8_t MapValueToByte(uint16_t v) { return static_cast<uint8_t>(v < 256 ? v : v >> 8); }

// The buffer of single samples of the depth and the bytes of one sample; null and 0 for a depth
// that has none.
uint8_t* SampleBuffer(const OZO_ImgFile& file, int bitsPerSample, bool floating, size_t* sampleBytes) {
    // A known depth whose buffer was not set gives a null pointer with a non-zero size. Callers
    // tell the cases apart by the size: 0 is refused, while a null buffer alone means that no
    // pixels are wanted. One-bit images take a whole byte per pixel in memory.
    switch (bitsPerSample) {
    case 1:
    case 8: *sampleBytes = 1; return file.byteBuffer;
    case 16: *sampleBytes = 2; return reinterpret_cast<uint8_t*>(file.wordBuffer);
    case 32:
        *sampleBytes = 4;
        return floating ? reinterpret_cast<uint8_t*>(file.floatBuffer) : reinterpret_cast<uint8_t*>(file.intBuffer);
    case 64: *sampleBytes = 8; return reinterpret_cast<uint8_t*>(file.doubleBuffer);
    default: *sampleBytes = 0; return nullptr;
    }
}

// Reads a planar-separate page sample by sample, row by row, each sample's rows into its own plane.
int ReadSeparatePlanes(TIFF* tif, std::vector<uint8_t>& rowBuffer, uint8_t* const* planes, uint16_t samples,
                       uint32_t height, size_t rowBytes) {
    // The sample is the outer loop because each plane is stored on its own, and compressed rows
    // can only be decoded in order from the start of a strip.
    for (uint16_t sample = 0; sample < samples; ++sample) {
        for (uint32_t row = 0; row < height; ++row) {
            if (TIFFReadScanline(tif, rowBuffer.data(), row, sample) < 0) return ST_TIFF_READ_ERROR;
            // The caller must have compared rowBytes with libtiff's scanline size and made
            // rowBuffer at least that long; nothing is checked here.
            std::memcpy(planes[sample] + row * rowBytes, rowBuffer.data(), rowBytes);
        }
    }
    return 0;
}

void PrintException(const std::exception& e) {
    std::cout << "exception caught: " << e.what() << "\n";
    std::cout.flush();
}

// libtiff's handlers belong to the whole process and may be called on any thread that reads or
// writes a TIFF, hence the atomic.
std::atomic<void (*)(const char*)> warningReport{nullptr};

// Puts the module name and libtiff's message into one fixed buffer and hands it on. The text lives
// on this stack frame, so a report function that wants to keep it must copy it.
void OnTiffWarning(const char* module, const char* format, va_list arguments) {
    void (*report)(const char*) = warningReport.load();
    if (!report) return;
    char text[512];
    size_t used = 0;
    // snprintf returns the length it would have needed, or a negative value on failure. Clamping
    // to 0..511 keeps the second write inside the buffer, with room for at least its terminator; a
    // longer message is cut.
    if (module) used = std::min(size_t(std::max(std::snprintf(text, sizeof text, "%s: ", module), 0)), sizeof text - 1);
    std::vsnprintf(text + used, sizeof text - used, format, arguments);
    report(text);
}

}  // namespace

// Stores the report before installing the handlers, so that the first message already finds it.
// Errors take the same way as warnings, and a null report silences both.
void SetTiffWarningReport(void (*report)(const char* text)) {
    warningReport.store(report);
    TIFFSetWarningHandler(OnTiffWarning);
    TIFFSetErrorHandler(OnTiffWarning);
}

// ---------------------------------------------------------------------------------------------------
// Header

OZO_TIFF::~OZO_TIFF() { DropKeptInput(); }

// Gives a handle that the caller must close, or null. libtiff takes over the descriptor only when
// it opens successfully, so on failure the duplicate is closed here.
TIFF* OZO_TIFF::OpenInput(const std::string& name) {
    // libtiff closes the descriptor it is given: a duplicate of the input.
    const int own = DuplicateInput(name);
    if (own < 0) return nullptr;
    TIFF* tif = TIFFFdOpen(own, name.c_str(), "r");
    if (!tif) ::close(own);
    return tif;
}

// Takes the values by which a later call can tell that a descriptor leads to the same, unchanged
// file. On failure the stamp is left untouched.
bool OZO_TIFF::StampOf(int fd, FileStamp* stamp) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    stamp->device = static_cast<uint64_t>(st.st_dev);
    stamp->inode = static_cast<uint64_t>(st.st_ino);
    stamp->size = static_cast<int64_t>(st.st_size);
    // Seconds and nanoseconds go into one number, so 5 s and 7 ns give 5000000007, and two changes
    // within the same second can still differ.
    stamp->modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp->changed = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

// Takes ownership of tif in each case and closes the handle kept before. The handle must stand at
// the directory of the given page, because OpenPage reads that page's fields from it without
// moving.
void OZO_TIFF::KeepInput(TIFF* tif, const std::string& name, int page, bool checked) {
    DropKeptInput();
    // Without a stamp a later change of the file could not be noticed, so the handle is closed
    // instead of kept. The next call then opens the file again.
    if (!StampOf(TIFFFileno(tif), &keptStamp_)) {
        TIFFClose(tif);
        return;
    }
    kept_ = tif;
    keptName_ = name;
    keptPage_ = page;
    keptChecked_ = checked;
}

// Hands the kept handle to the caller, who must then close it or keep it again. The slot is
// emptied even when the handle turns out not to fit, so no handle is given out twice. On null,
// checked is not written.
TIFF* OZO_TIFF::TakeKeptInput(const std::string& name, int page, bool* checked) {
    TIFF* tif = std::exchange(kept_, nullptr);
    if (!tif) return nullptr;
    // The input may have been opened again meanwhile, or the file written: then it is read afresh.
    FileStamp now;
    // The stamp is taken from the input that the name stands for now, not from the kept handle,
    // because the name may have come to mean another file while the old one is still open.
    if (name != keptName_ || page != keptPage_ || !StampOf(InputFor(name), &now) || now != keptStamp_) {
        TIFFClose(tif);
        return nullptr;
    }
    *checked = keptChecked_;
    return tif;
}

void OZO_TIFF::DropKeptInput() {
    // The pointer is cleared before the close, so a second call finds nothing left to close.
    if (TIFF* tif = std::exchange(kept_, nullptr)) TIFFClose(tif);
}

// On success the caller owns *out, which stands at the page's directory, and the object's fields
// describe that page. On failure *out is null and nothing stays open. checked is true only when a
// kept handle has already passed CheckDeclaredData.
int OZO_TIFF::OpenPage(const std::string& name, int page, TIFF** out, bool* checked) {
    *out = nullptr;
    *checked = false;
    TIFF* tif = TakeKeptInput(name, page, checked);
    if (tif) {
        // The fields again, for a caller that set them meanwhile: the same directory gives the same.
        if (const int status = ReadDirectoryFields(tif)) {
            TIFFClose(tif);
            return status;
        }
        *out = tif;
        return 0;
    }
    tif = OpenInput(name);
    if (!tif) return ST_TIFF_CANNOT_OPEN;
    if (page < 0) {
        TIFFClose(tif);
        return ST_TIFF_CANNOT_READ;
    }
    // Opening has already loaded directory 0, so page 2 needs two further reads. A page past the
    // end fails here.
    for (int p = 0; p < page; ++p) {
        if (!TIFFReadDirectory(tif)) {
            TIFFClose(tif);
            return ST_TIFF_CANNOT_READ;
        }
    }
    if (const int status = ReadDirectoryFields(tif)) {
        TIFFClose(tif);
        return status;
    }
    *out = tif;
    return 0;
}

// Fills the size, pixel format, palette count, spectrum marks and layout_ from the current
// directory. These fields may be partly overwritten when it fails, which is why ReadPixels copies
// what it must compare before calling OpenPage.
int OZO_TIFF::ReadDirectoryFields(TIFF* tif) {
    layout_ = Layout{};
    // Bilevel writers often leave the tag out: its default is one bit.
    uint16_t bps = 1;
    if (!TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps)) bps = 1;
    // Passing here does not mean that the depth can be read with each sample count: 12 bits, for
    // example, are taken only for three samples, and the readers refuse the rest.
    if (bps != 1 && bps != 8 && bps != 12 && bps != 16 && bps != 32 && bps != 64)
        return ST_TIFF_BITS_NOT_SUPPORTED;
    uint16_t spp = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);

    uint32_t w = 0;
    uint32_t h = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || w == 0) return ST_TIFF_NO_WIDTH;
    if (!TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) || h == 0) return ST_TIFF_NO_LENGTH;
    // The object holds its sides as int, so a larger side is refused before the casts below could
    // turn it negative.
    if (w > static_cast<uint32_t>(INT_MAX) || h > static_cast<uint32_t>(INT_MAX))
        return ST_TIFF_NO_MEMORY;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    // Defaults for an image that is no spectrum. The description of a spectrum may replace them
    // further down.
    originalWidth = width;
    originalHeight = height;
    spectrumMarks = {};

    int floating = 0;
    uint16_t sampleFormat = 0;
    const bool hasSampleFormat = TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat) != 0;
    // Complex sample pairs are not single real samples, and floats narrower than 32 bits are no
    // integers: neither is read as if it were.
    const bool pairs = hasSampleFormat && (sampleFormat == SAMPLEFORMAT_COMPLEXINT ||
                                           sampleFormat == SAMPLEFORMAT_COMPLEXIEEEFP);
    // 64-bit samples are read only as doubles, and the directory must say so: without the tag,
    // integers would pass for floating values.
    if (bps == 64) {
        if (!hasSampleFormat) return ST_TIFF_NO_SAMPLE_FORMAT;
        if (sampleFormat == SAMPLEFORMAT_COMPLEXIEEEFP) return ST_TIFF_BITS_NOT_SUPPORTED;
        if (sampleFormat != SAMPLEFORMAT_IEEEFP) return ST_TIFF_DOUBLE_NOT_FLOATING;
        floating = 1;
    } else if (bps == 32) {
        if (pairs) return ST_TIFF_BITS_NOT_SUPPORTED;
        // A 32-bit page without the tag counts as integer, which is TIFF's default sample format.
        floating = hasSampleFormat && sampleFormat == SAMPLEFORMAT_IEEEFP;
    } else if (pairs || (hasSampleFormat && sampleFormat == SAMPLEFORMAT_IEEEFP)) {
        return ST_TIFF_BITS_NOT_SUPPORTED;
    }

    uint16_t photometric = 0;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) paletteEntries = 0;
    else if (photometric == PHOTOMETRIC_PALETTE) paletteEntries = 256;

    int bits = 0;
    int spectrum = 0;
    // Three samples become 24 bits whatever their stored depth, because the 12-bit and 16-bit
    // readers reduce them to one byte per channel. Other depths are refused when the row buffers
    // are made.
    if (spp == 3) {
        bits = 24;
        floating = 0;
    } else {
        // The product alone does not make a page readable: two samples of 8 bits also give 16, and
        // AllocateRowBuffers refuses them by their sample count and depth. Two doubles give 128,
        // the complex type.
        bits = static_cast<int>(bps) * static_cast<int>(spp);
        if (bps == 64 && spp == 2) {
            // The string belongs to libtiff and lasts no longer than the loaded directory, so what
            // is needed from it is copied out at once.
            const char* description = nullptr;
            if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) && description &&
                std::strncmp(description, "FFT", 3) == 0) {
                // The two keys differ in their capital letter exactly as in the line WriteOpen
                // prints. A number that is absent or too large leaves the size of the page itself.
                originalWidth = NumberAfter(description, "Original width:", width);
                originalHeight = NumberAfter(description, "original height:", height);
                spectrumMarks = SpectrumMarksIn(description);
                spectrum = 1;
            }
        }
    }
    format.FromBits(bits, floating, spectrum);

    layout_.bitsPerSample = bps;
    layout_.samplesPerPixel = spp;
    // The defaulted getter supplies the standard's value when the tag is absent; the initial value
    // only covers a call that sets nothing.
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    layout_.planar = planar;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    layout_.compression = compression;
    // JPEG colour is usually stored as subsampled YCbCr; the codec hands it back as RGB rows. Other
    // YCbCr data is left as stored (and refused where its rows are not RGB rows).
    if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR && spp == 3 && bps == 8 &&
        !TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        return ST_TIFF_READ_ERROR;
    uint32_t rows = 0;
    // Whether the tag is present matters, not just its value: ReadOneSample reads whole strips
    // when it is there and single rows when it is not.
    layout_.hasRowsPerStrip = TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows) != 0;
    layout_.rowsPerStrip = layout_.hasRowsPerStrip ? rows : 0;
    // Only the presence of the counts is used here, as a condition for raw strip reads.
    // CheckDeclaredData fetches the counts themselves one by one.
    uint64_t* counts = nullptr;
    layout_.hasByteCounts = TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) != 0;
    return 0;
}

// Refuses, before anything is allocated, a page whose pixels could not be held or whose strips or
// tiles cannot hold the pixels the header declares.
int OZO_TIFF::CheckDeclaredData(TIFF* tif) const {
    if (format.bpp == 0) return 0;  // refused when the pixels are read
    // Both sides are positive ints, so this product fits 64 bits. The multiplication by the pixel
    // size may not, and is therefore checked.
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    uint64_t bytes = 0;
    if (MulOverflows(pixels, static_cast<uint64_t>(BytesPerPixel(format)), &bytes))
        return ST_TIFF_NO_MEMORY;
    // Such pages are first unpacked into three planes of 16-bit values, 6 bytes a pixel, on top of
    // the caller's image. A page of 1000 by 1000 adds 6,000,000 bytes.
    if (layout_.samplesPerPixel == 3 && (layout_.bitsPerSample == 12 || layout_.bitsPerSample == 16)) {
        uint64_t work = 0;  // 16-bit work planes
        if (MulOverflows(pixels, 6, &work) || __builtin_add_overflow(bytes, work, &bytes)) return ST_TIFF_NO_MEMORY;
    }
    const bool tiled = TIFFIsTiled(tif) != 0;
    if (tiled) {
        // One tile is buffered whole. Writers tile small images with their usual tile size, but a
        // tile far beyond both that and the image is no tile of it.
        uint32_t tileWidth = 0, tileLength = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
        // Rounds the side up to a multiple of 16, the step of TIFF tile sizes, and allows at least
        // 1024. A side of 100 admits tiles of up to 1024, a side of 5000 tiles of up to 5008.
        const auto largest = [](uint64_t side) { return std::max<uint64_t>((side + 15) / 16 * 16, 1024); };
        if (tileWidth > largest(uint64_t(width)) || tileLength > largest(uint64_t(height))) return ST_TIFF_READ_ERROR;
        if (__builtin_add_overflow(bytes, TIFFTileSize64(tif), &bytes)) return ST_TIFF_NO_MEMORY;
    }
    if (bytes > MemoryLimit()) return ST_TIFF_NO_MEMORY;
    // A codec this libtiff cannot decode gives no pixels: refuse before the caller allocates them.
    if (!TIFFIsCODECConfigured(static_cast<uint16_t>(layout_.compression))) return ST_TIFF_READ_ERROR;

    // Asks through the handle's own size procedure, so the size is that of the opened file,
    // whatever the name leads to by now.
    const uint64_t fileSize = TIFFGetSizeProc(tif)(TIFFClientdata(tif));
    const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (count == 0) return ST_TIFF_READ_ERROR;
    uint64_t stripsPerPlane = 1;
    uint32_t rowsPerStrip = 0;
    if (!tiled) {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        if (rowsPerStrip == 0) return ST_TIFF_READ_ERROR;
        // Rounded up: 100 rows in strips of 30 make 4. The sum is taken in 64 bits because a
        // missing tag defaults to the largest 32-bit value, which then gives one strip.
        stripsPerPlane = (static_cast<uint64_t>(height) + rowsPerStrip - 1) / rowsPerStrip;
    }
    const uint64_t tileSize = tiled ? TIFFTileSize64(tif) : 0;
    const uint64_t expansion = MaxExpansion(layout_.compression);
    // Looks at each table entry before any pixel is decoded, so a truncated file is refused while
    // the caller has not yet allocated the image.
    for (uint32_t i = 0; i < count; ++i) {
        int err = 0;
        // A failed read of the table is reported through err, as the returned number alone could
        // not be told from a stored one.
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &err);
        if (err) return ST_TIFF_READ_ERROR;
        const uint64_t stored = TIFFGetStrileByteCountWithErr(tif, i, &err);
        if (err) return ST_TIFF_READ_ERROR;
        uint64_t expected = tileSize;
        if (!tiled) {
            // With separate planes the strips of each sample follow one another, so the index is
            // reduced to its place in the plane. With 4 strips of 30 rows per plane, strip 5 is
            // the second of its plane and starts at row 30.
            const uint64_t firstRow = (i % stripsPerPlane) * rowsPerStrip;
            if (firstRow >= static_cast<uint64_t>(height)) return ST_TIFF_READ_ERROR;
            // The last strip of a plane may be short: of 100 rows, the strip from row 90 holds 10.
            // Expecting a full strip there would refuse good files.
            const uint64_t rows =
                std::min<uint64_t>(rowsPerStrip, static_cast<uint64_t>(height) - firstRow);
            // The size after decoding. It is compared below with the most that the stored bytes
            // could expand to.
            expected = TIFFVStripSize64(tif, static_cast<uint32_t>(rows));
        }
        if (expected == 0) return ST_TIFF_READ_ERROR;
        // libtiff pads a short offset array with zeros, which would point into the header.
        if (offset < 8 || stored > fileSize || offset > fileSize - stored) return ST_TIFF_READ_ERROR;
        if (expansion == 0) {
            if (stored == 0) return ST_TIFF_READ_ERROR;
        } else {
            uint64_t most = 0;
            // 400 bytes of PackBits give at most 25600, so a strip that should decode to 30000 is
            // refused. If the product overflows, the bound lies above any expected size and the
            // strip passes.
            if (!MulOverflows(stored, expansion, &most) && most < expected) return ST_TIFF_READ_ERROR;
        }
    }
    return 0;
}

// Leaves the object describing the page and, on success, keeps the checked handle so that
// ReadPixels need not open the file and test it again.
int OZO_TIFF::ReadHeader(const std::string& name, int page) {
    TIFF* raw = nullptr;
    bool checked = false;
    int status = OpenPage(name, page, &raw, &checked);
    if (status != 0) return status;
    TiffHandle tif(raw);
    // A kept handle that already passed is not tested twice. In both cases the handle has passed
    // by the time it is kept with true below.
    if (!checked) status = CheckDeclaredData(tif.get());
    // release gives the handle up to KeepInput, which now owns it. Without that the unique_ptr
    // would close it a second time.
    if (status == 0) KeepInput(tif.release(), name, page, true);
    return status;
}

// Returns 0 when the file cannot be opened. For a file of one page the handle is kept for a
// following ReadHeader or ReadPixels of page 0.
int OZO_TIFF::CountPages(const std::string& name) {
    bool checked = false;
    TIFF* tif = TakeKeptInput(name, 0, &checked);
    // Pages are counted from a fresh opening.
    if (tif && !TIFFLastDirectory(tif)) {
        TIFFClose(tif);
        tif = nullptr;
        // The mark belonged to the handle just closed. The fresh one has not been through
        // CheckDeclaredData.
        checked = false;
    }
    if (!tif) tif = OpenInput(name);
    if (!tif) return 0;
    // A file of one page is left as a fresh opening leaves it, for the header's read.
    if (TIFFLastDirectory(tif)) {
        // checked is passed on as it was, so a handle opened here is still tested by the next
        // ReadHeader or ReadPixels.
        KeepInput(tif, name, 0, checked);
        return 1;
    }
    // Opening has loaded the first directory, so each successful read adds one page. The handle
    // then stands at the last page and is closed, since kept handles must stand at their own page.
    int pages = 1;
    while (TIFFReadDirectory(tif)) ++pages;
    TIFFClose(tif);
    return pages;
}

// ---------------------------------------------------------------------------------------------------
// Palette

int OZO_TIFF::ImportPalette() {
    // Fills the byte palette from the 16-bit maps that the caller has set. The limit of 256 is the
    // range of the 8-bit index that looks the table up.
    if (paletteEntries <= 0) return ST_PALETTE_MISSING;
    if (paletteEntries > 256) return ST_PALETTE_TOO_LARGE;
    if (!palette || !redMap || !greenMap || !blueMap) return ST_PALETTE_MISSING;
    // A map of fewer than 8 bits holds only 2^bits entries; the rest of the table stays a grey ramp.
    const int fromMap = std::clamp(mapEntries, 0, paletteEntries);
    // A 1-bit image has a map of 2 entries, so only 0 and 1 come from the file and, with a table
    // of 256, entries 2 to 255 get the grey of their index. Reading further would run past
    // libtiff's arrays.
    for (int i = 0; i < fromMap; ++i) {
        palette[i].red = MapValueToByte(redMap[i]);
        palette[i].green = MapValueToByte(greenMap[i]);
        palette[i].blue = MapValueToByte(blueMap[i]);
    }
    for (int i = fromMap; i < paletteEntries; ++i) {
        const auto grey = static_cast<uint8_t>(i);
        palette[i].red = palette[i].green = palette[i].blue = grey;
    }
    return 0;
}

// The way back from ImportPalette: a byte of 200 becomes 51200, which ImportPalette turns into 200
// again, so a palette survives writing and reading unchanged. The maps must have room for
// paletteEntries values.
int OZO_TIFF::ExportPalette() {
    if (paletteEntries <= 0) return ST_PALETTE_MISSING;
    if (paletteEntries > 256) return ST_PALETTE_TOO_LARGE;
    if (!palette || !redMap || !greenMap || !blueMap) return ST_PALETTE_MISSING;
    for (int i = 0; i < paletteEntries; ++i) {
        redMap[i] = static_cast<uint16_t>(palette[i].red * 256);
        greenMap[i] = static_cast<uint16_t>(palette[i].green * 256);
        blueMap[i] = static_cast<uint16_t>(palette[i].blue * 256);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Pixels

int OZO_TIFF::ReadPixels(const std::string& name, int page) {
    // OpenPage overwrites these fields with those of the file, so the values that the caller sized
    // the buffer by are put aside first.
    const int knownWidth = width;
    const int knownHeight = height;
    const PixelFormat known = format;
    TIFF* raw = nullptr;
    bool checked = false;
    int status = OpenPage(name, page, &raw, &checked);
    if (status != 0) return status;
    TiffHandle tif(raw);
    // The caller's buffer was sized for what the object knew; another file must not overrun it.
    if (known.bpp != 0) {
        if (width != knownWidth) return ST_TIFF_WIDTH_DIFFERS;
        if (height != knownHeight) return ST_TIFF_HEIGHT_DIFFERS;
        // Floating is compared along with the depth: 32-bit integers and 32-bit floats take the
        // same space but live in different buffers of the object.
        if (format.bpp != known.bpp || format.floating != known.floating) return ST_TIFF_BPP_DIFFERS;
    }
    // Runs here when the page was opened afresh, for instance because the file changed after
    // ReadHeader or ReadHeader was not called.
    if (!checked) status = CheckDeclaredData(tif.get());
    if (status != 0) return status;
    // The vectors of the readers throw when memory runs out. The exception ends here and becomes a
    // status.
    try {
        status = ReadPixelsOpen(tif.get());
    } catch (const std::exception& e) {
        PrintException(e);
        status = ST_TIFF_NO_MEMORY;
    }
    rowBuffer_ = {};
    workBuffer_ = {};
    // These point into arrays that libtiff frees with the handle at the end of this method, so
    // they must not outlive it. The palette has been filled from them by then.
    redMap = greenMap = blueMap = nullptr;
    if (status != 0) return status;
    // Complex pages from other writers lack the FFT description. Their type is settled from the
    // values, once these have been read, and changes to spectrum when IsCentredSpectrum accepts
    // them.
    if (format.bpp == 128 && !format.spectrum && complexBuffer &&
        IsCentredSpectrum(complexBuffer, height, width)) {
        format.FromBits(128, 1, 1);
    }
    return 0;
}

// Chooses the reader. Tiled pages branch off before the row buffers are made, because libtiff's
// scanline calls do not serve tiled files.
int OZO_TIFF::ReadPixelsOpen(TIFF* tif) {
    const int bps = layout_.bitsPerSample;
    const int spp = layout_.samplesPerPixel;
    if (bps == 12 && layout_.hasRowsPerStrip && spp != 3) return ST_TIFF_GREY12_NOT_SUPPORTED;
    if (TIFFIsTiled(tif)) return ReadTiles(tif, format.floating != 0, bps);
    const int status = AllocateRowBuffers(tif);
    if (status != 0) return status;
    switch (spp) {
    case 1: return ReadOneSample(tif);
    case 2: return ReadComplex(tif);
    // Only three samples reach this, in 8, 12 or 16 bits: AllocateRowBuffers has refused the other
    // counts and depths.
    default:
        if (bps == 8) return ReadRgb8(tif);
        if (bps == 12) return ReadRgb12(tif);
        return ReadRgb16(tif);
    }
}

// Besides making the buffers, this is where unsupported pairs of sample count and depth are
// refused, so the readers after it need not test them again.
int OZO_TIFF::AllocateRowBuffers(TIFF* tif) {
    const size_t w = static_cast<size_t>(width);
    const size_t plane = w * static_cast<size_t>(height);
    const int bps = layout_.bitsPerSample;
    switch (layout_.samplesPerPixel) {
    case 1:
        switch (bps) {
        case 1:
        // One byte per pixel is also enough for packed bits, whose row takes (w + 7) / 8 bytes.
        case 8: rowBuffer_.resize(w); break;
        case 16:
        case 32:
        case 64: rowBuffer_.resize(w * static_cast<size_t>(bps / 8)); break;
        default: return ST_TIFF_BITS_NOT_SUPPORTED;
        }
        break;
    case 2:
        if (bps != 64) return ST_TIFF_BITS_NOT_SUPPORTED;
        // Room for a row of real and imaginary pairs, 16 bytes a pixel. A row of a separate plane
        // needs half of that.
        rowBuffer_.resize(w * 16);
        break;
    case 3:
        // The 16-bit work planes come on top of the image the caller has made: weighed as any
        // working memory, a memory group's limit included.
        if ((bps == 12 || bps == 16) && !OZOengine::WorkingMemoryAvailable(uint64_t(plane) * 3 * sizeof(uint16_t)))
            return ST_TIFF_NO_MEMORY;
        switch (bps) {
        // Sized by libtiff's own scanline, because that is how much it writes into the buffer. The
        // readers compare this size with the expected one before using a row.
        case 8: rowBuffer_.resize(static_cast<size_t>(TIFFScanlineSize64(tif))); break;
        case 16:
            rowBuffer_.resize(static_cast<size_t>(TIFFScanlineSize64(tif)));
            workBuffer_.resize(plane * 3);
            break;
        // No row buffer here: ReadRgb12 decodes whole strips into a buffer of its own.
        case 12: workBuffer_.resize(plane * 3); break;
        default: return ST_TIFF_BITS_NOT_SUPPORTED;
        }
        break;
    default: return ST_TIFF_SAMPLES_NOT_SUPPORTED;
    }
    return 0;
}

int OZO_TIFF::ReadOneSample(TIFF* tif) {
    const int bps = layout_.bitsPerSample;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    size_t sampleBytes = 0;
    uint8_t* dest = SampleBuffer(*this, bps, format.floating != 0, &sampleBytes);
    if (sampleBytes == 0) return ST_TIFF_BITS_NOT_SUPPORTED;
    // Rows of bits are padded to whole bytes, so 10 pixels take 2 bytes.
    const uint64_t rowBytes = bps == 1 ? (w + 7) / 8 : w * sampleBytes;
    // The offsets below assume exactly this row size. Any other would shift the rows or write past
    // the buffers.
    if (TIFFScanlineSize64(tif) != rowBytes) return ST_TIFF_READ_ERROR;

    // Whole strips can go straight into the image because memory and file share the same row
    // layout. Bits must be unpacked and pages without the strip tag have no strip height to go by,
    // so both take the way by rows.
    if (dest && layout_.hasRowsPerStrip && bps != 1) {
        const uint64_t total = w * h * sampleBytes;
        uint16_t fillOrder = FILLORDER_MSB2LSB;
        TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
        // Uncompressed strips can skip the decoder. A raw read does neither the bit reversal nor
        // the byte swap that decoding would do, so the other fill order is excluded here and the
        // swap is done by hand after each strip.
        const bool raw = layout_.hasByteCounts && layout_.compression == COMPRESSION_NONE &&
                         fillOrder == FILLORDER_MSB2LSB;
        const bool swapped = TIFFIsByteSwapped(tif) != 0;
        const uint32_t rowsPerStrip = layout_.rowsPerStrip;
        const uint32_t strips = TIFFNumberOfStrips(tif);
        uint64_t done = 0;
        for (uint32_t s = 0; s < strips && done < total; ++s) {
            // With 100 rows and strips of 30, the strips start at rows 0, 30, 60 and 90, and the
            // last one supplies 10 rows.
            const uint64_t firstRow = static_cast<uint64_t>(s) * rowsPerStrip;
            if (firstRow >= h) break;
            const uint64_t rows = std::min<uint64_t>(rowsPerStrip, h - firstRow);
            // Each strip fills its own rows, never more than what is left of the buffer.
            const uint64_t want = std::min<uint64_t>(rows * rowBytes, total - done);
            const tmsize_t got =
                raw ? TIFFReadRawStrip(tif, s, dest + done, static_cast<tmsize_t>(want))
                    : TIFFReadEncodedStrip(tif, s, dest + done, static_cast<tmsize_t>(want));
            // A short strip is an error, not a gap: the next strip would otherwise start at the
            // wrong place in the buffer.
            if (got < 0 || static_cast<uint64_t>(got) != want) return ST_TIFF_READ_ERROR;
            if (raw && swapped) SwapSampleBytes(dest + done, want, static_cast<int>(sampleBytes));
            done += want;
        }
        // Fewer strips than the height needs would leave the end of the image unfilled.
        if (done != total) return ST_TIFF_READ_ERROR;
    } else if (dest) {
        for (uint32_t row = 0; row < h; ++row) {
            if (TIFFReadScanline(tif, rowBuffer_.data(), row, 0) < 0) return ST_TIFF_READ_ERROR;
            uint8_t* out = dest + row * w * sampleBytes;
            if (bps == 1) {
                // The leftmost pixel is the highest bit. Pixel 10 is found in byte 1, shifted
                // right by 5, and becomes a byte of 0 or 1.
                for (size_t k = 0; k < w; ++k) out[k] = (rowBuffer_[k / 8] >> (7 - (k % 8))) & 1;
            } else {
                std::memcpy(out, rowBuffer_.data(), w * sampleBytes);
            }
        }
    }

    if (paletteEntries >= 1 && paletteEntries <= 256) {
        uint16_t* r = nullptr;
        uint16_t* g = nullptr;
        uint16_t* b = nullptr;
        // libtiff hands out pointers to its own arrays, not copies. They are used while the handle
        // is open and cleared by ReadPixels.
        if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) && r && g && b) {
            redMap = r;
            greenMap = g;
            blueMap = b;
            // The standard fixes the map's length at 2^bits: 2 entries for 1 bit, 256 for 8.
            // Deeper samples than 16 bits get 0, which also keeps the shift within an int.
            mapEntries = bps <= 16 ? 1 << bps : 0;
            // Maps of more than 8 bits have no table to go to.
            if (palette && bps <= 8) ImportPalette();
        } else {
            // A page without a map has no palette, whatever count the object held before.
            paletteEntries = 0;
        }
    }
    return 0;
}

// In memory a complex image is a full plane of real parts followed by a full plane of imaginary
// parts, while the usual file order is pairs. Without a buffer there is nothing to fill and the
// call succeeds.
int OZO_TIFF::ReadComplex(TIFF* tif) {
    if (!complexBuffer) return 0;
    const size_t w = static_cast<size_t>(width);
    const size_t plane = w * static_cast<size_t>(height);
    double* re = complexBuffer;
    double* im = complexBuffer + plane;
    if (layout_.planar == PLANARCONFIG_CONTIG) {
        if (TIFFScanlineSize64(tif) != w * 16) return ST_TIFF_READ_ERROR;
        // Views the row buffer as doubles. The vector is not resized during the loop, so the
        // pointer stays good for each row.
        const auto* pairs = reinterpret_cast<const double*>(rowBuffer_.data());
        for (uint32_t row = 0; row < static_cast<uint32_t>(height); ++row) {
            if (TIFFReadScanline(tif, rowBuffer_.data(), row, 0) < 0) return ST_TIFF_READ_ERROR;
            double* r = re + row * w;
            double* i = im + row * w;
            for (size_t x = 0; x < w; ++x) {
                // The pair of pixel x sits at 2x and 2x + 1, so pixel 3 takes values 6 and 7 of
                // the row.
                r[x] = pairs[2 * x];
                i[x] = pairs[2 * x + 1];
            }
        }
        return 0;
    }
    if (layout_.planar != PLANARCONFIG_SEPARATE) return ST_TIFF_PLANAR_NOT_SUPPORTED;
    // With separate planes a scanline holds one part only, 8 bytes a pixel, and can be copied
    // without reordering.
    if (TIFFScanlineSize64(tif) != w * 8) return ST_TIFF_READ_ERROR;
    uint8_t* const planes[2] = {reinterpret_cast<uint8_t*>(re), reinterpret_cast<uint8_t*>(im)};
    return ReadSeparatePlanes(tif, rowBuffer_, planes, 2, static_cast<uint32_t>(height), w * 8);
}

int OZO_TIFF::ReadRgb8(TIFF* tif) {
    // A caller that has not set the three planes gets success and no pixels, as with the other
    // buffers.
    if (!redPlane || !greenPlane || !bluePlane) return 0;
    const size_t w = static_cast<size_t>(width);
    uint8_t* planes[3] = {redPlane, greenPlane, bluePlane};
    if (layout_.planar == PLANARCONFIG_CONTIG) {
        // The row buffer was sized by libtiff's scanline. This makes sure that it holds the three
        // bytes per pixel that the loop reads.
        if (TIFFScanlineSize64(tif) != w * 3) return ST_TIFF_READ_ERROR;
        for (uint32_t row = 0; row < static_cast<uint32_t>(height); ++row) {
            if (TIFFReadScanline(tif, rowBuffer_.data(), row, 0) < 0) return ST_TIFF_READ_ERROR;
            const uint8_t* in = rowBuffer_.data();
            uint8_t* r = redPlane + row * w;
            uint8_t* g = greenPlane + row * w;
            uint8_t* b = bluePlane + row * w;
            for (size_t x = 0; x < w; ++x) {
                r[x] = in[3 * x];
                g[x] = in[3 * x + 1];
                b[x] = in[3 * x + 2];
            }
        }
        return 0;
    }
    if (layout_.planar != PLANARCONFIG_SEPARATE) return ST_TIFF_PLANAR_NOT_SUPPORTED;
    if (TIFFScanlineSize64(tif) != w) return ST_TIFF_READ_ERROR;
    return ReadSeparatePlanes(tif, rowBuffer_, planes, 3, static_cast<uint32_t>(height), w);
}

// 36-bit RGB: two 12-bit samples in every three bytes, each row starting on a byte boundary.
int OZO_TIFF::ReadRgb12(TIFF* tif) {
    if (layout_.planar != PLANARCONFIG_CONTIG) return ST_TIFF_PLANAR_NOT_SUPPORTED;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    const size_t plane = w * h;
    const size_t samples = w * 3;
    // A row of 5 pixels has 15 samples or 180 bits, which fill 23 bytes; the last half byte is
    // padding.
    const uint64_t rowBytes = (samples * 12 + 7) / 8;
    if (TIFFScanlineSize64(tif) != rowBytes) return ST_TIFF_READ_ERROR;
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0) return ST_TIFF_READ_ERROR;
    // A missing tag defaults to a huge strip height. Capped at the image height, it keeps the
    // strip buffer no larger than the packed image.
    const uint64_t stripRows = std::min<uint64_t>(rowsPerStrip, h);
    std::vector<uint8_t> strip(static_cast<size_t>(stripRows * rowBytes));
    const uint32_t strips = TIFFNumberOfStrips(tif);
    size_t row = 0;
    for (uint32_t s = 0; s < strips && row < h; ++s) {
        const size_t rows = static_cast<size_t>(std::min<uint64_t>(stripRows, h - row));
        const tmsize_t want = static_cast<tmsize_t>(rows * rowBytes);
        // Decoded whole, since the samples cross byte borders and are unpacked below. Anything
        // short of the expected bytes is refused, so no row is taken from leftovers of the strip
        // before.
        if (TIFFReadEncodedStrip(tif, s, strip.data(), want) != want) return ST_TIFF_READ_ERROR;
        for (size_t r = 0; r < rows; ++r, ++row) {
            const uint8_t* in = strip.data() + r * rowBytes;
            for (size_t k = 0; k < samples; ++k) {
                // Samples 2n and 2n + 1 share three bytes. From AB CD EF the even one takes ABC,
                // the whole first byte and the high half of the second, and the odd one takes DEF.
                const uint8_t* p = in + (k / 2) * 3;
                const uint16_t v = (k % 2 == 0) ? static_cast<uint16_t>((p[0] << 4) | (p[1] >> 4))
                                                : static_cast<uint16_t>(((p[1] & 15) << 8) | p[2]);
                // k % 3 is the channel and k / 3 the pixel, so sample 7 of a row goes to the green
                // plane at pixel 2.
                workBuffer_[(k % 3) * plane + row * w + k / 3] = v;
            }
        }
    }
    // The strips ran out before the last row. The work planes would be partly zero and spoil the
    // stretch.
    if (row != h) return ST_TIFF_READ_ERROR;
    StretchRgbTo8Bits();
    return 0;
}

int OZO_TIFF::ReadRgb16(TIFF* tif) {
    const size_t w = static_cast<size_t>(width);
    const size_t plane = w * static_cast<size_t>(height);
    uint16_t* work = workBuffer_.data();
    if (layout_.planar == PLANARCONFIG_CONTIG) {
        if (TIFFScanlineSize64(tif) != w * 6) return ST_TIFF_READ_ERROR;
        // TIFFReadScanline delivers samples in the machine's byte order, so they can be read as
        // uint16_t without a swap.
        const auto* in = reinterpret_cast<const uint16_t*>(rowBuffer_.data());
        for (uint32_t row = 0; row < static_cast<uint32_t>(height); ++row) {
            if (TIFFReadScanline(tif, rowBuffer_.data(), row, 0) < 0) return ST_TIFF_READ_ERROR;
            for (size_t x = 0; x < w; ++x) {
                // Sorts the interleaved samples into three planes, one after another, the layout
                // that StretchRgbTo8Bits expects.
                for (size_t c = 0; c < 3; ++c) work[c * plane + row * w + x] = in[3 * x + c];
            }
        }
    } else {
        if (TIFFScanlineSize64(tif) != w * 2) return ST_TIFF_READ_ERROR;
        uint8_t* const planes[3] = {reinterpret_cast<uint8_t*>(work), reinterpret_cast<uint8_t*>(work + plane),
                                    reinterpret_cast<uint8_t*>(work + 2 * plane)};
        const int status = ReadSeparatePlanes(tif, rowBuffer_, planes, 3, static_cast<uint32_t>(height), w * 2);
        if (status != 0) return status;
    }
    StretchRgbTo8Bits();
    return 0;
}

// Maps the range found in the page onto 0..255. The lowest and highest value are taken over the
// three channels together, so that one scale serves them all and the balance between the colours
// is kept.
void OZO_TIFF::StretchRgbTo8Bits() {
    if (!redPlane || !greenPlane || !bluePlane || workBuffer_.empty()) return;
    const size_t plane = static_cast<size_t>(width) * static_cast<size_t>(height);
    const auto [lo, hi] = std::minmax_element(workBuffer_.begin(), workBuffer_.end());
    const int m = *lo;
    const int top = *hi;
    uint8_t* planes[3] = {redPlane, greenPlane, bluePlane};
    // A page of one single value has no range: the scale would divide by zero, so the planes are
    // set to black.
    if (m == top) {
        for (uint8_t* p : planes) std::memset(p, 0, plane);
        return;
    }
    // With values from 1000 to 5000 the scale is 0.06375, so 3000 gives 127.5, which the cast cuts
    // to 127.
    const float scale = 255.0f / static_cast<float>(top - m);
    for (size_t c = 0; c < 3; ++c) {
        const uint16_t* in = workBuffer_.data() + c * plane;
        uint8_t* out = planes[c];
        for (size_t i = 0; i < plane; ++i)
            out[i] = static_cast<uint8_t>(static_cast<float>(in[i] - m) * scale);
    }
}

// Reads tile by tile into one buffer and copies the part that lies inside the image. Handles
// single samples of 8 bits and more, and interleaved 8-bit RGB. A missing destination buffer ends
// in success without pixels.
int OZO_TIFF::ReadTiles(TIFF* tif, bool floating, int bitsPerSample) {
    uint16_t spp = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    double smin = 0;
    double smax = 0;
    // Both range tags must be present. With only one of them, the other limit would be the initial
    // 0.
    const bool clamp = TIFFGetField(tif, TIFFTAG_SMINSAMPLEVALUE, &smin) &&
                       TIFFGetField(tif, TIFFTAG_SMAXSAMPLEVALUE, &smax);
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) ||
        !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength) || tileWidth == 0 || tileLength == 0)
        return ST_TIFF_CANNOT_READ;

    uint8_t* dest = nullptr;
    size_t sampleBytes = 1;
    const bool rgb = spp == 3;
    if (spp == 1) {
        // Tiles of packed bits are not read.
        if (bitsPerSample == 1) return ST_TIFF_TILE_BITS_NOT_SUPPORTED;
        dest = SampleBuffer(*this, bitsPerSample, floating, &sampleBytes);
        if (sampleBytes == 0) return ST_TIFF_TILE_BITS_NOT_SUPPORTED;
    } else if (rgb) {
        if (bitsPerSample != 8 || layout_.planar != PLANARCONFIG_CONTIG)
            return ST_TIFF_TILE_BITS_NOT_SUPPORTED;
        if (!redPlane || !greenPlane || !bluePlane) return 0;
    } else {
        return ST_TIFF_TILE_SAMPLES_NOT_SUPPORTED;
    }
    if (!rgb && !dest) return 0;

    const size_t pixelBytes = sampleBytes * spp;
    const uint64_t tileBytes = static_cast<uint64_t>(tileWidth) * tileLength * pixelBytes;
    // The copy loops step through the tile by this layout, and libtiff writes a full tile of its
    // own size into the buffer, so the two must agree.
    if (TIFFTileSize64(tif) != tileBytes) return ST_TIFF_READ_ERROR;
    std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    // These replace samples outside the tagged range. For limits of ordinary size, such as 100,
    // the tiny offset vanishes in float rounding and the limit itself is stored.
    const float low = static_cast<float>(smin) - 1.1754944e-38f;
    const float high = static_cast<float>(smax) + 1.1754944e-38f;
    const bool clampFloats = clamp && floating && bitsPerSample == 32;
    for (size_t y0 = 0; y0 < h; y0 += tileLength) {
        for (size_t x0 = 0; x0 < w; x0 += tileWidth) {
            if (TIFFReadTile(tif, tile.data(), static_cast<uint32_t>(x0), static_cast<uint32_t>(y0),
                             0, 0) < 0)
                return ST_TIFF_TILE_READ_ERROR;
            // Tiles at the right and lower edge reach past the image. With a width of 1000 and
            // tiles of 256, the tile at 768 gives 232 columns.
            const size_t cw = std::min<size_t>(tileWidth, w - x0);
            const size_t ch = std::min<size_t>(tileLength, h - y0);
            for (size_t r = 0; r < ch; ++r) {
                // The step is the full tile width even where only cw columns are used, because the
                // padding is stored too.
                const uint8_t* in = tile.data() + r * tileWidth * pixelBytes;
                const size_t at = (y0 + r) * w + x0;
                if (rgb) {
                    for (size_t x = 0; x < cw; ++x) {
                        redPlane[at + x] = in[3 * x];
                        greenPlane[at + x] = in[3 * x + 1];
                        bluePlane[at + x] = in[3 * x + 2];
                    }
                } else {
                    std::memcpy(dest + at * sampleBytes, in, cw * sampleBytes);
                    if (clampFloats) {
                        float* f = reinterpret_cast<float*>(dest) + at;
                        // Comparisons with NaN are false, so NaN samples pass unchanged.
                        for (size_t x = 0; x < cw; ++x) {
                            if (f[x] < static_cast<float>(smin)) f[x] = low;
                            else if (f[x] > static_cast<float>(smax)) f[x] = high;
                        }
                    }
                }
            }
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Writing

namespace {

// The file libtiff writes through: its many small writes (one per strip) and seeks to the end are
// gathered into large writes; a seek elsewhere, a read or the close writes out what is gathered.
class WriteStream {
public:
    // Room for the expected bytes up to kMostBufferBytes, left unfilled: zeroing a megabyte was a
    // good part of a small image's save.
    WriteStream(AtomicFile& file, uint64_t expected)
        : file_(file),
          fd_(file.Descriptor()),
          size_(static_cast<size_t>(std::min<uint64_t>(kMostBufferBytes, expected + kHeaderRoom))),
          buffer_(new uint8_t[size_]) {}

    // Returns the full size or -1, since libtiff takes a smaller count as a failed write. Small
    // pieces that follow on from the gathered bytes are just appended, so success here does not
    // yet mean that they are in the file.
    tmsize_t Write(const void* data, tmsize_t size) {
        if (size < 0) return -1;
        const uint64_t n = static_cast<uint64_t>(size);
        // The buffer holds one unbroken stretch of the file. With 100 bytes gathered from offset
        // 0, a write at 100 continues it; after a seek to 4 the 100 bytes go out first and a new
        // stretch starts at 4.
        if (position_ != start_ + used_ || used_ + n > size_) {
            if (!Flush()) return -1;
            start_ = position_;
        }
        // Larger than the whole buffer, so the condition above has already flushed it. The data
        // goes straight to the file, and start_ moves along with position_ so that the next write
        // can gather again.
        if (n > size_) {
            if (!WriteAt(static_cast<const uint8_t*>(data), n, position_)) return -1;
            start_ = position_ += n;
            return size;
        }
        std::memcpy(buffer_.get() + used_, data, n);
        used_ += n;
        position_ += n;
        return size;
    }

    // Gathered bytes are written out first, since pread sees only what the file holds. A count
    // below size, at the end of the file, is passed on as it is.
    tmsize_t Read(void* data, tmsize_t size) {
        if (size < 0 || !Flush()) return -1;
        const ssize_t got = pread(fd_, data, static_cast<size_t>(size), static_cast<off_t>(position_));
        if (got > 0) position_ += static_cast<uint64_t>(got);
        return got;
    }

    // Only moves the position and touches no data. The next Write decides whether the gathered
    // bytes must go out.
    toff_t Seek(toff_t offset, int whence) {
        uint64_t base = 0;
        if (whence == SEEK_CUR) base = position_;
        else if (whence == SEEK_END) base = Size();
        else if (whence != SEEK_SET) return static_cast<toff_t>(-1);
        position_ = base + offset;
        return position_;
    }

    // The file is new and only this stream writes it, so its size is the furthest byte written:
    // no fstat for each of libtiff's seeks to the end.
    toff_t Size() const { return std::max(written_, start_ + used_); }

    // False once any write has failed.
    bool Flush() {
        // A failure is remembered for good, because libtiff may ignore one failed call and go on.
        // Close then still reports it. The buffer counts as empty afterwards, so the lost bytes
        // are not tried again.
        if (used_ > 0 && !WriteAt(buffer_.get(), used_, start_)) failed_ = true;
        start_ += used_;
        used_ = 0;
        return !failed_;
    }

    // The descriptor stays open: the file's owner syncs, closes and renames it.
    int Close() {
        // Hands the errno of the failure to the AtomicFile, so that its owner learns of errors
        // that show only while the last bytes are written out.
        if (!Flush()) file_.Fail(error_);
        return failed_ ? -1 : 0;
    }

private:
    static constexpr uint64_t kMostBufferBytes = uint64_t(1) << 20;
    // The header, the directory and the strips' offsets and counts around the pixels.
    static constexpr uint64_t kHeaderRoom = uint64_t(1) << 14;

    // pwrite may take less than asked or be interrupted, so it is repeated from where it stopped.
    // A return of 0 makes no progress and is treated as a full disk, which also keeps the loop
    // from running forever.
    bool WriteAt(const uint8_t* data, uint64_t n, uint64_t at) {
        while (n > 0) {
            const ssize_t put = pwrite(fd_, data, static_cast<size_t>(n), static_cast<off_t>(at));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                error_ = put < 0 ? errno : ENOSPC;
                return false;
            }
            data += put;
            n -= static_cast<uint64_t>(put);
            at += static_cast<uint64_t>(put);
            // Raised after each piece, never lowered, so rewriting the header at offset 0 does not
            // shrink the size that Size reports.
            written_ = std::max(written_, at);
        }
        return true;
    }

    // A reference, so the AtomicFile must outlive the stream. In Write it does, being declared
    // before the TIFF handle.
    AtomicFile& file_;
    int fd_;
    int error_ = 0;
    // Must stay declared before buffer_: members are initialised in this order, and the allocation
    // uses size_.
    size_t size_;
    std::unique_ptr<uint8_t[]> buffer_;
    uint64_t start_ = 0;     // file offset of the buffer's first byte
    uint64_t used_ = 0;      // bytes gathered
    uint64_t position_ = 0;  // where the next write or read goes
    uint64_t written_ = 0;   // end of the bytes on the disk
    bool failed_ = false;
};

WriteStream* StreamOf(thandle_t handle) { return static_cast<WriteStream*>(handle); }
tmsize_t StreamRead(thandle_t h, void* data, tmsize_t size) { return StreamOf(h)->Read(data, size); }
tmsize_t StreamWrite(thandle_t h, void* data, tmsize_t size) { return StreamOf(h)->Write(data, size); }
toff_t StreamSeek(thandle_t h, toff_t offset, int whence) { return StreamOf(h)->Seek(offset, whence); }
int StreamClose(thandle_t h) {
    // Takes the stream over and deletes it after the close, so the handle must not be used again.
    std::unique_ptr<WriteStream> stream(StreamOf(h));
    return stream->Close();
}
toff_t StreamSize(thandle_t h) { return StreamOf(h)->Size(); }
// Answering 0 tells libtiff that the file cannot be mapped, and it uses the read procedure
// instead.
int StreamMap(thandle_t, void**, toff_t*) { return 0; }
void StreamUnmap(thandle_t, void*, toff_t) {}

}  // namespace

int OZO_TIFF::Write(const std::string& name) {
    // The size, depth, buffers and palette are tested before the file is opened, so an object that
    // cannot be written creates nothing on the disk.
    if (width <= 0) return ST_TIFF_SET_WIDTH_FAILED;
    if (height <= 0) return ST_TIFF_SET_HEIGHT_FAILED;
    const void* source = nullptr;
    switch (format.bpp) {
    case 1:
    case 8: source = byteBuffer; break;
    case 16: source = wordBuffer; break;
    // redPlane stands for the three planes only in the null test below; WriteOpen reads each of
    // them by itself.
    case 24: source = (redPlane && greenPlane && bluePlane) ? redPlane : nullptr; break;
    case 32: source = format.floating ? static_cast<const void*>(floatBuffer) : intBuffer; break;
    case 64: source = doubleBuffer; break;
    case 128: source = complexBuffer; break;
    default: return ST_TIFF_SET_BPP_FAILED;
    }
    if (!source) return ST_TIFF_WRITE_ERROR;
    if (paletteEntries > 256) return ST_PALETTE_TOO_LARGE;
    if (WritesColourMap() && !palette) return ST_PALETTE_MISSING;

    uint64_t dataBytes = 0;
    // The switch to BigTIFF comes 2^26 bytes before the 32-bit limit, at 4227858432 bytes of
    // pixels, which leaves 64 MB for the header, the directory and the strip tables.
    const bool huge = MulOverflows(static_cast<uint64_t>(width) * static_cast<uint64_t>(height),
                                   static_cast<uint64_t>(BytesPerPixel(format)), &dataBytes);
    // Past 4 GB a classic TIFF cannot hold the pixels.
    const char* mode = huge || dataBytes >= (uint64_t{1} << 32) - (uint64_t{1} << 26) ? "w8" : "w";
    // The pixels go to a new file that replaces the old one only once complete.
    AtomicFile file(name, flushOnSave ? ImageSaveSync() : AtomicFile::Sync::kNo);
    if (!file.Open()) return OpenFailed(file, ST_TIFF_CANNOT_CREATE, ST_TIFF_WRITE_ERROR);
    WriteStream* stream = nullptr;
    try {
        stream = new WriteStream(file, dataBytes);
    } catch (const std::bad_alloc&) {
        return ST_TIFF_NO_MEMORY_SCANLINE;
    }
    // From here on the stream is closed by TIFFClose, or by its own close procedure when libtiff
    // cannot start.
    TIFF* raw = TIFFClientOpen(name.c_str(), mode, stream, StreamRead, StreamWrite, StreamSeek, StreamClose,
                               StreamSize, StreamMap, StreamUnmap);
    if (!raw) {
        StreamClose(stream);
        return ST_TIFF_CANNOT_CREATE;
    }
    TiffHandle tif(raw);
    int status = 0;
    try {
        status = WriteOpen(tif.get());
    } catch (const std::exception& e) {
        PrintException(e);
        status = ST_TIFF_NO_MEMORY_SCANLINE;
    }
    // WriteOpen pointed these into a vector of its own, which is gone by now.
    redMap = greenMap = blueMap = nullptr;
    // Closing writes out the bytes still gathered; a failure there fails the file.
    tif.reset();
    if (status != 0) return Committed(file, false, status);
    return Committed(file, true, ST_TIFF_WRITE_ERROR);
}

// A colour map has 2^bits entries, so only images of up to 8 bits can carry a 256-entry palette.
bool OZO_TIFF::WritesColourMap() const {
    // A palette of two entries is left out, and WriteOpen stores such an image as plain
    // black-is-zero.
    return paletteEntries >= 3 && paletteEntries <= 256 && format.bpp <= 8;
}

// Sets the tags first and then writes the rows, because libtiff fixes the layout of the file with
// the first scanline. Each tag has its own status, so that a caller can tell which one failed.
int OZO_TIFF::WriteOpen(TIFF* tif) {
    const bool complex = format.bpp == 128;
    const bool rgb = format.bpp == 24;
    const int samples = rgb ? 3 : complex ? 2 : 1;
    const int bitsPerSample = format.bpp == 24 ? 8 : complex ? 64 : format.bpp;
    // Only 16-bit samples and 32-bit integers are compressed. Bytes, RGB, floating and complex
    // data are stored as they are.
    const bool lzw = format.bpp == 16 || (format.bpp == 32 && !format.floating);
    const bool usePalette = WritesColourMap();
    // Chooses only which status is returned when the photometric tag cannot be set.
    const bool paletteDecides = paletteEntries == 2 || usePalette;
    const int photometric = usePalette               ? PHOTOMETRIC_PALETTE
                            : paletteEntries == 2    ? PHOTOMETRIC_MINISBLACK
                            : samples == 1           ? PHOTOMETRIC_MINISBLACK
                                                     : PHOTOMETRIC_RGB;
    // The row size is rounded up to an even number of bytes and strips aim at about 8 KB. RGB of
    // width 1000 has rows of 3000 bytes and so 2 rows a strip; rows longer than 8196 bytes get a
    // strip each.
    const uint64_t rowSize = 2 * ((static_cast<uint64_t>(format.bpp) * width + 15) / 16);
    const uint32_t rowsPerStrip = std::max<uint32_t>(1, static_cast<uint32_t>(8196 / rowSize));

    if (!TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width))) return ST_TIFF_SET_WIDTH_FAILED;
    if (!TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height))) return ST_TIFF_SET_HEIGHT_FAILED;
    if (!TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bitsPerSample)) return ST_TIFF_SET_BPP_FAILED;
    if (!TIFFSetField(tif, TIFFTAG_COMPRESSION, lzw ? COMPRESSION_LZW : COMPRESSION_NONE))
        return ST_TIFF_SET_COMPRESSION_FAILED;
    if (!TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric))
        return paletteDecides ? ST_TIFF_SET_PALETTE_PHOTOMETRIC_FAILED : ST_TIFF_SET_RGB_PHOTOMETRIC_FAILED;
    if (format.spectrum) {
        char description[192];
        // ReadDirectoryFields looks for the leading "FFT" and for both labels in this very
        // spelling, so the two places must change together. Two ints cannot fill 192 bytes, so
        // length stays below the buffer size and the rest is free for the marks.
        const int length = std::snprintf(description, sizeof description,
                                          "FFT image. Original width: %d; original height: %d\n", originalWidth,
                                          originalHeight);
        // The marks follow on lines of their own, which readers of the first line pass over.
        const char* layout = LayoutLine(spectrumMarks.layout);
        const char* source = SourceLine(spectrumMarks.source);
        std::snprintf(description + length, sizeof description - size_t(length), "%s%s", layout, source);
        if (!TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description)) return ST_TIFF_SET_DESCRIPTION_FAILED;
    }
    if (!TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT)) return ST_TIFF_SET_ORIENTATION_FAILED;
    if (!TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples)) return ST_TIFF_SET_SAMPLES_PER_PIXEL_FAILED;
    if (!TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip)) return ST_TIFF_SET_ROWS_PER_STRIP_FAILED;
    if (!TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)) return ST_TIFF_SET_PLANAR_FAILED;
    if (usePalette) {
        // Three maps of 256 entries, one after another, zero beyond the palette's own count.
        // libtiff copies them when the tag is set, so the vector may end with this block.
        std::vector<uint16_t> maps(3 * 256, 0);
        redMap = maps.data();
        greenMap = maps.data() + 256;
        blueMap = maps.data() + 512;
        mapEntries = 256;
        const int exported = ExportPalette();
        if (exported != 0) return exported;
        if (!TIFFSetField(tif, TIFFTAG_COLORMAP, redMap, greenMap, blueMap)) return ST_TIFF_SET_COLOUR_MAP_FAILED;
    }
    // Without this tag a reader would take floats for integers, and ReadDirectoryFields would
    // refuse 64-bit samples altogether.
    if (format.floating && !TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP))
        return ST_TIFF_SET_SAMPLE_FORMAT_FAILED;

    const tmsize_t scanline = TIFFScanlineSize(tif);
    if (scanline <= 0 ||
        static_cast<uint64_t>(scanline) != (static_cast<uint64_t>(format.bpp) * width + 7) / 8)
        return ST_TIFF_WRITE_ERROR;
    std::vector<uint8_t> line(static_cast<size_t>(scanline));
    const size_t w = static_cast<size_t>(width);
    const size_t plane = w * static_cast<size_t>(height);
    const bool symmetrise = complex && format.spectrum && symmetriseSpectrum;
    // Holds one row, first its w real parts and then its w imaginary parts. Empty when the values
    // are written as they stand.
    std::vector<double> mirrored(symmetrise ? 2 * w : 0);
    for (uint32_t row = 0; row < static_cast<uint32_t>(height); ++row) {
        const size_t at = row * w;
        uint8_t* out = line.data();
        switch (format.bpp) {
        case 1: {
            // The bits are only ever set below, so those of the row before must be cleared first.
            std::memset(out, 0, line.size());
            const uint8_t* in = byteBuffer + at;
            // Any non-zero byte becomes a 1. Pixel 10 sets mask 0x20 in byte 1, the bit from which
            // ReadOneSample takes it back.
            for (size_t x = 0; x < w; ++x)
                if (in[x]) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            break;
        }
        case 24: {
            // Unaliased locals, so that the loop is vectorised.
            const uint8_t* __restrict r = redPlane + at;
            const uint8_t* __restrict g = greenPlane + at;
            const uint8_t* __restrict b = bluePlane + at;
            uint8_t* __restrict out = line.data();
            for (size_t x = 0; x < w; ++x) {
                out[3 * x] = r[x];
                out[3 * x + 1] = g[x];
                out[3 * x + 2] = b[x];
            }
            break;
        }
        case 128: {
            const double* re = complexBuffer + at;
            const double* im = complexBuffer + plane + at;
            if (symmetrise) {
                // The row is made from the complete spectrum rather than from this row alone,
                // hence the whole buffer is passed along with the row number.
                SymmetricSpectrumRow(complexBuffer, height, width, static_cast<int>(row),
                                     mirrored.data(), mirrored.data() + w);
                re = mirrored.data();
                im = mirrored.data() + w;
            }
            // Joins the two planes into pairs, the reverse of what ReadComplex does with
            // interleaved files.
            auto* pairs = reinterpret_cast<double*>(out);
            for (size_t x = 0; x < w; ++x) {
                pairs[2 * x] = re[x];
                pairs[2 * x + 1] = im[x];
            }
            break;
        }
        default: {
            size_t sampleBytes = 0;
            const uint8_t* in = SampleBuffer(*this, format.bpp, format.floating != 0, &sampleBytes);
            // Reached for 8, 16, 32 and 64 bits, where a pixel is one sample and the row can be
            // copied as it is. Write has already made sure that the buffer is set.
            std::memcpy(out, in + at * sampleBytes, w * sampleBytes);
            break;
        }
        }
        if (TIFFWriteScanline(tif, out, row, 0) < 0) return ST_TIFF_WRITE_ERROR;
    }
    // Data still buffered may fail to reach the disk.
    if (!TIFFFlush(tif)) return ST_TIFF_WRITE_ERROR;
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Swap files

int ReadTiffImage(const std::string& path, int width, int height, int typeCode, int originalWidth,
                  int originalHeight, void* pixels) {
    // Where typeCode gives the object a depth, ReadPixels compares the file with this size and
    // type before it fills the buffer. pixels must have room for the image they describe.
    OZO_TIFF file(width, height, typeCode);
    file.originalWidth = originalWidth;
    file.originalHeight = originalHeight;
    file.SetPixelBuffer(pixels);
    return file.ReadPixels(path, 0);
}

int WriteTiffImage(const std::string& path, int width, int height, int typeCode, int originalWidth,
                   int originalHeight, const void* pixels) {
    OZO_TIFF file(width, height, typeCode);
    file.originalWidth = originalWidth;
    file.originalHeight = originalHeight;
    // The values must come back exactly as they were, so the rows are not made symmetric on the
    // way out.
    file.symmetriseSpectrum = false;
    // A swap file lives no longer than the process: a power loss takes nothing it must keep.
    file.flushOnSave = false;
    // Write only reads the buffer.
    file.SetPixelBuffer(const_cast<void*>(pixels));
    return file.Write(path);
}

bool IsReadableTiff(const std::string& path) {
    OZO_TIFF file;
    // Opens the first page and tests its fields and its strip or tile table without decoding
    // pixels, so true does not promise that the data will decode. The kept handle is closed with
    // the local object.
    return file.ReadHeader(path, 0) == 0;
}

}  // namespace OZOio
