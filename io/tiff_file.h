#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "io/image_file.h"

typedef struct tiff TIFF;

namespace OZOio {

// Statuses of the TIFF files: ST_TIFF_*, ST_PALETTE_MISSING and ST_PALETTE_TOO_LARGE.
// ST_TIFF_CANNOT_READ also answers a missing page or tile size; ST_TIFF_NO_MEMORY also declared pixels
// too large to hold; ST_TIFF_BITS_NOT_SUPPORTED also complex and half-float sample formats;
// ST_TIFF_READ_ERROR also strips or tiles that disagree with the header.

// TIFF files of every pixel type: strips or tiles, 1 to 64 bits, one to three samples on reading (a
// page without BitsPerSample is 1-bit, JPEG-compressed YCbCr colour reads as RGB); every image type
// written without loss, spectra with their original size in the description.
class OZO_TIFF : public OZO_ImgFile {
public:
    OZO_TIFF() = default;
    OZO_TIFF(int width, int height, int typeCode) : OZO_ImgFile(width, height, typeCode) {}
    ~OZO_TIFF() override;

    int ReadHeader(const std::string& name, int page) override;
    // Reads the page into the buffer given by SetPixelBuffer. An object that already knows its size
    // and format (from its constructor or ReadHeader) refuses a file that does not match them.
    int ReadPixels(const std::string& name, int page) override;
    int Write(const std::string& name) override;
    int ImportPalette() override;
    int ExportPalette() override;
    int CountPages(const std::string& name) override;
    using OZO_ImgFile::CountPages;

    // Saving makes a spectrum conjugate-symmetric in the file (never in the caller's pixels); swap
    // files turn this off so that they read back bit for bit.
    bool symmetriseSpectrum = true;
    // Whether Write flushes the file to the disk as image saves do (ImageSaveSync).
    bool flushOnSave = true;

    uint16_t* redMap = nullptr;
    uint16_t* greenMap = nullptr;
    uint16_t* blueMap = nullptr;
    int mapEntries = 0;  // entries the colour map holds (2 to the bits per sample)

private:
    struct Layout {
        int bitsPerSample = 0;
        int samplesPerPixel = 1;
        int planar = 1;
        int compression = 1;
        bool hasRowsPerStrip = false;
        uint32_t rowsPerStrip = 0;
        bool hasByteCounts = false;
    };

    // What identifies the input's contents as they were parsed: the file and its size and times.
    struct FileStamp {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = -1;
        int64_t modified = 0;  // nanoseconds
        int64_t changed = 0;
        bool operator==(const FileStamp& o) const {
            return device == o.device && inode == o.inode && size == o.size && modified == o.modified &&
                   changed == o.changed;
        }
    };
    static bool StampOf(int fd, FileStamp* stamp);

    // libtiff's handle on the input, read through a descriptor of its own.
    TIFF* OpenInput(const std::string& name);
    // Keeps the handle, its directory read up to page, for the next read of that page: opening a
    // TIFF parses its header and first directory, so a count, a header and a pixel read of one file
    // open it once between them. checked: its declared data passed CheckDeclaredData.
    void KeepInput(TIFF* tif, const std::string& name, int page, bool checked);
    // The kept handle when it is of this name and page and the input is still the file it parsed,
    // unchanged; else null, the handle closed. The caller owns what it gets.
    TIFF* TakeKeptInput(const std::string& name, int page, bool* checked);
    void DropKeptInput();
    // The page's handle with its directory read into the object, or the status that refused it;
    // *checked tells whether its declared data was checked already (a kept handle's).
    int OpenPage(const std::string& name, int page, TIFF** tif, bool* checked);
    int ReadDirectoryFields(TIFF* tif);
    int CheckDeclaredData(TIFF* tif) const;
    int ReadPixelsOpen(TIFF* tif);
    int AllocateRowBuffers(TIFF* tif);
    int ReadOneSample(TIFF* tif);
    int ReadComplex(TIFF* tif);
    int ReadRgb8(TIFF* tif);
    int ReadRgb12(TIFF* tif);
    int ReadRgb16(TIFF* tif);
    int ReadTiles(TIFF* tif, bool floating, int bitsPerSample);
    void StretchRgbTo8Bits();
    bool WritesColourMap() const;
    int WriteOpen(TIFF* tif);

    Layout layout_;
    TIFF* kept_ = nullptr;
    std::string keptName_;
    int keptPage_ = -1;
    bool keptChecked_ = false;
    FileStamp keptStamp_;
    std::vector<uint8_t> rowBuffer_;
    std::vector<uint16_t> workBuffer_;
};

// Swap files of the pixel store: plain TIFF files of the given size and type, read and written
// without loss. The result is the status of the read or the write.
int ReadTiffImage(const std::string& path, int width, int height, int typeCode, int originalWidth,
                  int originalHeight, void* pixels);
int WriteTiffImage(const std::string& path, int width, int height, int typeCode, int originalWidth,
                   int originalHeight, const void* pixels);
// True when the header of the file's first page reads.
bool IsReadableTiff(const std::string& path);

}  // namespace OZOio
