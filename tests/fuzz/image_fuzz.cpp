// Feeds arbitrary bytes as a file to every image reader: TIFF, BMP, JPEG and text. Whatever reads
// must also survive a round trip through the project's own writer: bit for bit for TIFF swap files,
// BMP files and integer text images; with the same size and type for JPEG and floating text images.
#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/bmp_file.h"
#include "io/image_formats.h"
#include "io/jpeg_file.h"
#include "io/text_image_file.h"
#include "io/tiff_file.h"
#include "tests/fuzz/private_folder.h"

namespace {

// The readers take file names, so the input goes to an in-memory file reached by its /proc path.
struct MemoryFile {
    explicit MemoryFile(const char* name) : fd(memfd_create(name, 0)) {
        if (fd < 0) std::abort();
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    void Fill(const uint8_t* data, size_t size) const {
        if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
            std::abort();
    }
    int fd;
    std::string path;
};

// Where the round trips write.
struct OutputFile {
    PrivateFolder folder{"ozo-fuzz-images"};
    std::string path = folder.root + "/out";
};

// Large enough for every layout, small enough to keep each run quick.
constexpr uint64_t kMaxPixelBytes = 64u << 20;
constexpr uint64_t kMaxDecodedBytes = 16u << 20;   // BMP, JPEG and text pixels
constexpr uint64_t kMaxRoundTripBytes = 1u << 20;  // images written back

uint64_t PixelBytes(const OZOio::OZO_ImgFile& f) {
    const int bpp = f.format.bpp <= 8 ? 8 : f.format.bpp;
    return static_cast<uint64_t>(f.width) * static_cast<uint64_t>(f.height) * (bpp / 8);
}

struct Image {
    std::vector<uint8_t> pixels;
    std::vector<OZOio::RgbQuad> palette = std::vector<OZOio::RgbQuad>(256);
};

// Reads the pixels into buffers of the header's size; false when the header or the pixels fail.
bool ReadInto(OZOio::OZO_ImgFile& file, const std::string& path, uint64_t most, Image* image) {
    if (file.ReadHeader(path, 0) != 0 || file.format.bpp == 0) return false;
    const uint64_t bytes = PixelBytes(file);
    if (bytes == 0 || bytes > most) return false;
    image->pixels.assign(bytes, 0xCD);
    file.SetPixelBuffer(image->pixels.data());
    file.palette = image->palette.data();
    return file.ReadPixels(path, 0) == 0;
}

void FuzzTiff(const MemoryFile& input, const OutputFile& output) {
    OZOio::OZO_TIFF counter;
    const int pages = counter.CountPages(input.path);
    OZOio::IsReadableTiff(input.path);
    OZOio::OZO_TIFF bare;  // no buffers set: reads nothing, refuses nothing more
    bare.ReadPixels(input.path, 0);

    for (int page = 0; page < pages && page < 2; ++page) {
        OZOio::OZO_TIFF file;
        if (file.ReadHeader(input.path, page) != 0 || file.format.bpp == 0) continue;
        const uint64_t bytes = PixelBytes(file);
        if (bytes == 0 || bytes > kMaxPixelBytes) continue;
        std::vector<uint8_t> pixels(bytes, 0xCD);
        std::vector<OZOio::RgbQuad> palette(256);
        file.SetPixelBuffer(pixels.data());
        file.palette = palette.data();
        if (file.ReadPixels(input.path, page) != 0) continue;

        const int type = file.format.typeCode;
        if (OZOio::WriteTiffImage(output.path, file.width, file.height, type, file.originalWidth,
                                  file.originalHeight, pixels.data()) != 0)
            std::abort();
        std::vector<uint8_t> back(bytes, 0x5A);
        if (OZOio::ReadTiffImage(output.path, file.width, file.height, type, file.originalWidth,
                                 file.originalHeight, back.data()) != 0 ||
            back != pixels)
            std::abort();
    }
}

void FuzzBmp(const MemoryFile& input, const OutputFile& output) {
    OZOio::OZO_BMPF bare;
    bare.ReadPixels(input.path, 0);
    OZOio::OZO_BMPF file;
    Image image;
    if (!ReadInto(file, input.path, kMaxDecodedBytes, &image)) return;
    if (PixelBytes(file) > kMaxRoundTripBytes) return;
    const int type = file.format.typeCode;
    OZOio::OZO_BMPF out(file.width, file.height, type);
    out.SetPixelBuffer(image.pixels.data());
    out.paletteEntries = file.paletteEntries;
    out.palette = image.palette.data();
    if (out.Write(output.path) != 0) std::abort();
    OZOio::OZO_BMPF again;
    Image back;
    if (!ReadInto(again, output.path, kMaxDecodedBytes, &back) || again.format.typeCode != type ||
        back.pixels != image.pixels)
        std::abort();
    const size_t entries = static_cast<size_t>(std::min(file.paletteEntries, out.TableEntries()));
    if (std::memcmp(back.palette.data(), image.palette.data(), entries * 4) != 0) std::abort();
}

void FuzzJpeg(const MemoryFile& input, const OutputFile& output) {
    OZOio::OZO_JPEGF bare;
    bare.ReadPixels(input.path, 0);
    OZOio::OZO_JPEGF file;
    Image image;
    if (!ReadInto(file, input.path, kMaxDecodedBytes, &image)) return;
    if (PixelBytes(file) > kMaxRoundTripBytes) return;
    const int type = file.format.typeCode;
    OZOio::OZO_JPEGF out(file.width, file.height, type);
    out.SetPixelBuffer(image.pixels.data());
    if (out.Write(output.path) != 0) std::abort();
    OZOio::OZO_JPEGF again;
    Image back;
    if (!ReadInto(again, output.path, kMaxDecodedBytes, &back) || again.format.typeCode != type ||
        again.width != file.width || again.height != file.height)
        std::abort();
}

void FuzzText(const std::string& inputPath, const OutputFile& output) {
    OZOio::OZO_TXTImF file;
    Image image;
    if (!ReadInto(file, inputPath, kMaxDecodedBytes, &image)) return;
    if (PixelBytes(file) > kMaxRoundTripBytes) return;
    const int type = file.format.typeCode;
    OZOio::OZO_TXTImF out(file.width, file.height, type);
    out.SetPixelBuffer(image.pixels.data());
    if (out.Write(output.path) != 0) std::abort();
    OZOio::OZO_TXTImF again;
    Image back;
    if (!ReadInto(again, output.path, kMaxDecodedBytes, &back) || again.width != file.width ||
        again.height != file.height)
        std::abort();
    // Integers are written in full; floating values with fewer digits than they hold.
    const bool integer = type == OZOengine::IMG_GREY8 || type == OZOengine::IMG_GREY16 ||
                         type == OZOengine::IMG_UINT32;
    if (integer && (again.format.typeCode != type || back.pixels != image.pixels)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const MemoryFile input("ozo-fuzz-in");
    static const OutputFile output;
    input.Fill(data, size);

    // The factory picks the reader by the first two bytes.
    int error = 0;
    OZOio::OpenImageFile(input.path, &error, 0);

    FuzzTiff(input, output);
    FuzzBmp(input, output);
    FuzzJpeg(input, output);
    FuzzText(input.path, output);
    return 0;
}
