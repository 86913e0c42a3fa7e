/*
 * Writes TIFF files through libtiff from a described layout and reads files back for comparison.
 * WriteTiff opens the file in the wanted byte order and passes it to WriteDirectory, which sets
 * the tags before it writes rows or tiles, because libtiff derives its sizes from them.
 * ReadWithLibtiff goes the other way and gathers tags and rows in one Read, while TagNumbers,
 * ReadFileBytes and WriteFile handle bytes without libtiff. The files live in a TempDir, which
 * must outlive their use.
 */
#pragma once
// Foreign TIFF files made with libtiff itself, and libtiff's view of the files the project writes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ozotest {

// A folder of its own for each test, removed afterwards.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X's in the string itself, so pattern holds the real folder name
        // afterwards. If it fails, path_ stays empty and the destructor removes nothing.
        std::string pattern = (std::filesystem::temp_directory_path() / "ozo-io-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct TiffLayout {
    uint32_t width = 1;
    uint32_t height = 1;
    uint16_t bitsPerSample = 8;
    uint16_t samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t sampleFormat = 0;      // 0: tag not written
    uint16_t predictor = 0;         // 0: tag not written
    uint32_t rowsPerStrip = 0;      // 0: tag not written
    // A width other than 0 selects tiles, and tileLength must then be set too, since it is the
    // step of the loop over tile rows.
    uint32_t tileWidth = 0;         // 0: strips
    uint32_t tileLength = 0;
    bool bigEndian = false;
    std::string description;        // empty: tag not written
    std::vector<uint16_t> colorMap; // red, green, blue maps end to end
    bool minMax = false;            // write SMinSampleValue and SMaxSampleValue
    double minSample = 0;
    double maxSample = 0;
};

// Bytes of one row of one sample plane (separate) or of all samples (contiguous).
inline size_t RowBytes(const TiffLayout& s) {
    // Bits are rounded up to whole bytes per row: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes,
    // and 16 contiguous pixels of 3 x 12 bits take 72. Separate planes count one sample a pixel.
    const size_t perPixel = s.planar == PLANARCONFIG_SEPARATE ? 1 : s.samples;
    return (static_cast<size_t>(s.width) * perPixel * s.bitsPerSample + 7) / 8;
}

inline void SetTags(TIFF* tif, const TiffLayout& s) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, s.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
    if (s.sampleFormat) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, s.sampleFormat);
    // The predictor tag belongs to the codec, so libtiff knows it only once the compression has
    // been set above.
    if (s.predictor) TIFFSetField(tif, TIFFTAG_PREDICTOR, s.predictor);
    if (s.rowsPerStrip) TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
    if (s.tileWidth) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, s.tileWidth);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, s.tileLength);
    }
    if (!s.description.empty()) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, s.description.c_str());
    if (!s.colorMap.empty()) {
        // The map splits into three equal parts: 768 values give n = 256, with green starting at
        // 256 and blue at 512. libtiff takes 2^bitsPerSample entries from each pointer and copies
        // them, so the bit depth must be set before and the local map may go afterwards.
        const size_t n = s.colorMap.size() / 3;
        std::vector<uint16_t> map = s.colorMap;
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    if (s.minMax) {
        TIFFSetField(tif, TIFFTAG_SMINSAMPLEVALUE, s.minSample);
        TIFFSetField(tif, TIFFTAG_SMAXSAMPLEVALUE, s.maxSample);
    }
}

// Writes one directory. data holds the rows as libtiff's scanlines, in the machine's byte order:
// height rows of RowBytes, once per sample plane when the planes are separate.
inline void WriteDirectory(TIFF* tif, const TiffLayout& s, const std::vector<uint8_t>& data) {
    SetTags(tif, s);
    const size_t row = RowBytes(s);
    const int planes = s.planar == PLANARCONFIG_SEPARATE ? s.samples : 1;
    // A failed ASSERT leaves only this function, so WriteTiff still closes the file. The two
    // checks make sure that the copies below stay inside data and that libtiff agrees on the row
    // length.
    ASSERT_EQ(data.size(), row * s.height * planes);
    ASSERT_EQ(static_cast<size_t>(TIFFScanlineSize64(tif)), row);
    if (s.tileWidth == 0) {
        std::vector<uint8_t> line(row);
        for (int p = 0; p < planes; ++p) {
            for (uint32_t y = 0; y < s.height; ++y) {
                // libtiff may change the buffer it is given, for instance to swap bytes, so each
                // row goes through a copy. Planes follow each other: with 8 rows, row 2 of plane 1
                // is row 10 of data.
                std::memcpy(line.data(), data.data() + (p * s.height + y) * row, row);
                ASSERT_GE(TIFFWriteScanline(tif, line.data(), y, static_cast<uint16_t>(p)), 0);
            }
        }
    } else {
        // Tiles are cut out of the rows at byte positions, which needs samples of whole bytes.
        ASSERT_EQ(s.bitsPerSample % 8, 0);
        const size_t pixel = row / s.width;
        std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize64(tif)));
        for (int p = 0; p < planes; ++p) {
            for (uint32_t y0 = 0; y0 < s.height; y0 += s.tileLength) {
                for (uint32_t x0 = 0; x0 < s.width; x0 += s.tileWidth) {
                    std::fill(tile.begin(), tile.end(), 0xA5);  // padding outside the image
                    for (uint32_t r = 0; r < s.tileLength && y0 + r < s.height; ++r) {
                        // Tiles at the right edge take only the columns that exist: for a width of
                        // 40 and tiles of 16, the tile at x0 = 32 copies 8 pixels. The step
                        // between rows inside the tile stays the full tile width.
                        const size_t n = std::min(s.tileWidth, s.width - x0) * pixel;
                        std::memcpy(tile.data() + r * s.tileWidth * pixel,
                                    data.data() + (p * s.height + y0 + r) * row + x0 * pixel, n);
                    }
                    ASSERT_GE(TIFFWriteTile(tif, tile.data(), x0, y0, 0, static_cast<uint16_t>(p)),
                              0);
                }
            }
        }
    }
}

inline void WriteTiff(const std::string& path, const TiffLayout& s, const std::vector<uint8_t>& data) {
    TIFF* tif = TIFFOpen(path.c_str(), s.bigEndian ? "wb" : "wl");
    ASSERT_NE(tif, nullptr);
    WriteDirectory(tif, s, data);
    // Closing also writes the directory, which WriteDirectory leaves pending.
    TIFFClose(tif);
}

// libtiff's reading of a file: the tags that matter and the raw scanlines of the first page.
struct Read {
    // Set only after the last row has been read. When a row fails, the tags and the rows before it
    // are still returned.
    bool ok = false;
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    uint16_t bitsPerSample = 0, samples = 0, compression = 0, photometric = 0, planar = 0,
             orientation = 0, sampleFormat = 0;
    bool hasSampleFormat = false, hasColorMap = false, hasDescription = false;
    std::string description;
    std::vector<uint16_t> red, green, blue;
    std::vector<uint8_t> rows;  // scanlines end to end
};

inline Read ReadWithLibtiff(const std::string& path) {
    Read r;
    TIFF* tif = TIFFOpen(path.c_str(), "rc");  // strips as stored, not chopped
    if (!tif) return r;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &r.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &r.height);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &r.rowsPerStrip);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &r.bitsPerSample);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &r.samples);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &r.compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &r.photometric);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &r.planar);
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &r.orientation);
    r.hasSampleFormat = TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &r.sampleFormat) != 0;
    const char* desc = nullptr;
    r.hasDescription = TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &desc) != 0;
    // The text and the colour maps belong to libtiff and go with TIFFClose, so they are copied
    // here.
    if (desc) r.description = desc;
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    r.hasColorMap = TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 0;
    if (r.hasColorMap) {
        const size_t n = size_t{1} << r.bitsPerSample;
        r.red.assign(red, red + n);
        r.green.assign(green, green + n);
        r.blue.assign(blue, blue + n);
    }
    const size_t line = static_cast<size_t>(TIFFScanlineSize64(tif));
    r.rows.resize(line * r.height);
    for (uint32_t y = 0; y < r.height; ++y) {
        // Only sample plane 0 is read, so for separate planes rows holds the first plane alone.
        if (TIFFReadScanline(tif, r.rows.data() + y * line, y, 0) < 0) {
            TIFFClose(tif);
            return r;
        }
    }
    TIFFClose(tif);
    r.ok = true;
    return r;
}

// The tag numbers of the first directory in file order, read from the bytes (classic little-endian
// TIFF only).
inline std::vector<uint16_t> TagNumbers(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint16_t> tags;
    if (b.size() < 8 || b[0] != 'I') return tags;
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); };
    // The top byte is widened before its shift, as 0x80 << 24 would overflow an int.
    const size_t ifd = b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<size_t>(b[7]) << 24);
    const uint16_t n = u16(ifd);
    // Entries are 12 bytes each after a 2-byte count and begin with their tag: for a directory at
    // 8, the third tag is at 8 + 2 + 24 = 34.
    for (uint16_t i = 0; i < n; ++i) tags.push_back(u16(ifd + 2 + 12 * i));
    return tags;
}

template <typename T>
std::vector<uint8_t> Bytes(const std::vector<T>& v) {
    // Elements keep the machine's byte order, which is what WriteDirectory expects for samples
    // wider than a byte.
    std::vector<uint8_t> out(v.size() * sizeof(T));
    std::memcpy(out.data(), v.data(), out.size());
    return out;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // An existing file is replaced whole, so a test can reuse one path. The stream closes on
    // return, before the file is opened again.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Silences libtiff's messages for tests that feed it broken files on purpose.
class QuietTiff {
public:
    // The setters return the handlers in force until now, which the destructor puts back. The
    // object must therefore be a named local that lives through all the libtiff calls to be
    // silenced.
    QuietTiff() : error_(TIFFSetErrorHandler(nullptr)), warning_(TIFFSetWarningHandler(nullptr)) {}
    ~QuietTiff() {
        TIFFSetErrorHandler(error_);
        TIFFSetWarningHandler(warning_);
    }

private:
    TIFFErrorHandler error_;
    TIFFErrorHandler warning_;
};

}  // namespace ozotest
