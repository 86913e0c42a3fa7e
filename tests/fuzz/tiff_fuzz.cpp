// Feeds arbitrary bytes to the TIFF reader as a file; whatever reads must also survive a swap-file
// round trip bit for bit.
#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/image_file.h"
#include "io/tiff_file.h"

namespace {

// The reader takes file names, so the input goes to an in-memory file reached by its /proc path.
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

// Large enough for every layout, small enough to keep each run quick.
constexpr uint64_t kMaxPixelBytes = 64u << 20;

uint64_t PixelBytes(const OZOio::OZO_ImgFile& f) {
    const int bpp = f.format.bpp <= 8 ? 8 : f.format.bpp;
    return static_cast<uint64_t>(f.width) * static_cast<uint64_t>(f.height) * (bpp / 8);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const MemoryFile input("ozo-fuzz-in");
    static const MemoryFile output("ozo-fuzz-out");
    input.Fill(data, size);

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
    return 0;
}
