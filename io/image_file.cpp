#include "io/image_file.h"

#include <cstdio>

#include "engine/core/raise_status.h"
#include "io/atomic_file.h"

namespace OZOio {

OZO_ImgFile::OZO_ImgFile(int width, int height, int typeCode)
    : width(width), height(height), originalWidth(width), originalHeight(height),
      format(OZOengine::PixelFormat::OfType(typeCode)) {}

int OZO_ImgFile::ReadHeader(const std::string&, int) { return 0; }
int OZO_ImgFile::ReadPixels(const std::string&, int) { return 0; }
int OZO_ImgFile::Write(const std::string&) { return 0; }

int OZO_ImgFile::OpenFailed(const AtomicFile& file, int cannotCreate, int failure) {
    writeFailure = file.ErrorText();
    return file.TargetRefused() ? failure : cannotCreate;
}

int OZO_ImgFile::Committed(AtomicFile& file, bool written, int failure) {
    if (written && file.Commit()) {
        writeFailure.clear();
        return 0;
    }
    file.Discard();
    writeFailure = file.ErrorText();
    return failure;
}

int OZO_ImgFile::UnpackRows() { return 0; }
int OZO_ImgFile::PackRows() { return 0; }
int OZO_ImgFile::ImportPalette() { return 0; }
int OZO_ImgFile::ExportPalette() { return 0; }
int OZO_ImgFile::CountPages(const std::string&) { return 1; }

void OZO_ImgFile::SetPixelBuffer(void* pixels) {
    switch (format.bpp) {
    case 1:
    case 8: byteBuffer = static_cast<uint8_t*>(pixels); break;
    case 16: wordBuffer = static_cast<uint16_t*>(pixels); break;
    case 24: {
        const size_t plane = static_cast<size_t>(width) * static_cast<size_t>(height);
        redPlane = static_cast<uint8_t*>(pixels);
        greenPlane = redPlane ? redPlane + plane : nullptr;
        bluePlane = redPlane ? redPlane + 2 * plane : nullptr;
        break;
    }
    case 32:
        if (format.floating) floatBuffer = static_cast<float*>(pixels);
        else intBuffer = static_cast<uint32_t*>(pixels);
        break;
    case 64: doubleBuffer = static_cast<double*>(pixels); break;
    case 128: complexBuffer = static_cast<double*>(pixels); break;
    default: break;
    }
}

int DetectImageFileType(OZO_ImgFile& file, const std::string& path) {
    file.opened = 0;
    if (path.empty()) return FILE_CANNOT_OPEN;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return FILE_CANNOT_OPEN;
    unsigned char magic[2] = {0, 0};
    const size_t got = std::fread(magic, 1, 2, f);
    std::fclose(f);
    file.opened = 1;
    const bool two = got == 2;
    if (two && ((magic[0] == 'B' && magic[1] == 'M') || (magic[0] == 'M' && magic[1] == 'B'))) {
        file.detectedType = FILE_BMP;
    } else if (two && magic[0] == 'I' && magic[1] == 'I') {
        file.detectedType = FILE_TIFF;
    } else if (two && magic[0] == 'M' && magic[1] == 'M') {
        file.detectedType = FILE_TIFF;
        file.bigEndian = 1;
    } else if (two && magic[0] == 0xFF && magic[1] == 0xD8) {
        file.detectedType = FILE_JPEG;
    } else {
        // Only the text format is known by its name; a name too short to end in "txt" is unknown.
        if (path.size() >= 3 && path.compare(path.size() - 3, 3, "txt") == 0) {
            file.detectedType = FILE_TEXT;
            return FILE_TEXT;
        }
        file.detectedType = FILE_UNKNOWN;
        file.opened = 0;
        return FILE_UNKNOWN;
    }
    return file.detectedType;
}

}  // namespace OZOio
