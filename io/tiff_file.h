#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "io/image_file.h"

typedef struct tiff TIFF;

namespace OZOio {

// Status codes of the TIFF files.
namespace TiffStatus {
constexpr int CannotRead = 1299;           // page missing, tile size missing
constexpr int CannotOpen = 1300;
constexpr int OutOfMemory = 1301;          // also: declared pixels too large to hold
constexpr int NoBitsPerSample = 1302;
constexpr int BitsNotSupported = 1303;     // also: complex and half-float sample formats
constexpr int SamplesNotSupported = 1305;
constexpr int NoWidth = 1306;
constexpr int NoLength = 1308;
constexpr int PlanarNotSupported = 1310;
constexpr int NoPalette = 1312;
constexpr int PaletteTooLarge = 1314;
constexpr int NoSampleFormat = 1316;
constexpr int DoubleNotFloating = 1318;
constexpr int ReadError = 1320;            // also: strips or tiles that disagree with the header
constexpr int Grey12NotSupported = 1321;
constexpr int Rgb36StripSize = 1322;
constexpr int SetWidth = 1330;
constexpr int SetLength = 1332;
constexpr int SetBitsPerSample = 1334;
constexpr int SetCompression = 1336;
constexpr int SetPhotometricPalette = 1338;
constexpr int SetPhotometric = 1340;
constexpr int SetOrientation = 1342;
constexpr int SetSamplesPerPixel = 1344;
constexpr int SetRowsPerStrip = 1346;
constexpr int SetPlanarConfig = 1348;
constexpr int SetColorMap = 1350;
constexpr int SetSampleFormat = 1352;
constexpr int SetDescription = 1354;
constexpr int WidthDiffers = 1360;
constexpr int HeightDiffers = 1370;
constexpr int BitsDiffer = 1380;
constexpr int CannotCreate = 1384;
constexpr int WriteOutOfMemory = 1386;
constexpr int WriteError = 1390;
constexpr int TileSamplesNotSupported = 1396;
constexpr int TileReadError = 1398;
constexpr int TileBitsNotSupported = 1400;
}  // namespace TiffStatus

// TIFF files of every pixel type: strips or tiles, 1 to 64 bits, one to three samples on reading;
// every image type written without loss, spectra with their original size in the description.
class OZO_TIFF : public OZO_ImgFile {
public:
    OZO_TIFF() = default;
    OZO_TIFF(int width, int height, int typeCode) : OZO_ImgFile(width, height, typeCode) {}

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

    int OpenPage(const std::string& name, int page, TIFF** tif);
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
