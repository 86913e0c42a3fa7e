#pragma once
// Opening and creating image files of the formats the program knows. The file object's own header
// (image_file.h) knows no format; this is the one place that lists them.
#include <memory>
#include <string>

#include "io/image_file.h"

namespace OZOio {

// A file object with its header read, or null with the status stored through error. The file is
// opened once and read through that descriptor until the object goes; a path that is no regular
// file is refused with the status of what it is (NotRegularFileStatus), its words ("Is a named
// pipe, not a regular file") in why when given.
std::unique_ptr<OZO_ImgFile> OpenImageFile(const std::string& path, int* error, int page, std::string* why = nullptr);

// A file object ready for Write, or null; appends the format's extension to name. BMP files of
// types other than binary, 8-bit and RGB, and JPEG files of types other than 8-bit and RGB, are
// refused by raising ST_FILE_FORMAT_NOT_SUPPORTED, with the name unchanged.
std::unique_ptr<OZO_ImgFile> CreateImageFileForWrite(int fileType, int width, int height,
                                                     int typeCode, std::string& name);

}  // namespace OZOio
