#pragma once
#include <string>

#include "io/image_file.h"

namespace OZOio {

// Statuses of the JPEG files: ST_JPEG_* and ST_FILE_FORMAT_NOT_SUPPORTED (component counts other
// than 1 and 3). ST_JPEG_CANNOT_OPEN also answers a file libjpeg cannot decode, ST_JPEG_CANNOT_CREATE
// a failure of libjpeg while writing.

// JPEG files through libjpeg: grey files read as 8-bit images and colour files as RGB images;
// 8-bit and RGB images written with libjpeg's defaults (quality 75).
class OZO_JPEGF : public OZO_ImgFile {
public:
    OZO_JPEGF() = default;
    OZO_JPEGF(int width, int height, int typeCode) : OZO_ImgFile(width, height, typeCode) {}

    int ReadHeader(const std::string& name, int page) override;
    // Decodes into the buffer given by SetPixelBuffer. An object that already knows its size and
    // format refuses a file that does not match them.
    int ReadPixels(const std::string& name, int page) override;
    int Write(const std::string& name) override;
};

}  // namespace OZOio
