#include "io/image_formats.h"

#include <unistd.h>

#include "engine/core/raise_status.h"
#include "io/bmp_file.h"
#include "io/jpeg_file.h"
#include "io/text_image_file.h"
#include "io/tiff_file.h"

namespace OZOio {

namespace {

// One format: its file type, the extension a written file gets, and its file objects.
struct ImageFileFormat {
    int fileType;
    const char* extension;
    // For a file that detection recognised (probe) as this format; its header is not read yet, and
    // the probe's descriptor is handed to it afterwards.
    std::unique_ptr<OZO_ImgFile> (*forReading)(const OZO_ImgFile& probe, const std::string& path);
    // Raises ST_FILE_FORMAT_NOT_SUPPORTED for a type the format cannot hold.
    std::unique_ptr<OZO_ImgFile> (*forWriting)(int width, int height, int typeCode);
};

const ImageFileFormat kFormats[] = {
    {FILE_TIFF, ".tif",
     [](const OZO_ImgFile& probe, const std::string&) -> std::unique_ptr<OZO_ImgFile> {
         auto tiff = std::make_unique<OZO_TIFF>();
         tiff->bigEndian = probe.bigEndian;
         return tiff;
     },
     [](int width, int height, int typeCode) -> std::unique_ptr<OZO_ImgFile> {
         return std::make_unique<OZO_TIFF>(width, height, typeCode);
     }},
    {FILE_BMP, ".bmp",
     [](const OZO_ImgFile&, const std::string&) -> std::unique_ptr<OZO_ImgFile> { return std::make_unique<OZO_BMPF>(); },
     [](int width, int height, int typeCode) -> std::unique_ptr<OZO_ImgFile> {
         return std::make_unique<OZO_BMPF>(width, height, typeCode);  // throws for other types
     }},
    {FILE_JPEG, ".jpg",
     [](const OZO_ImgFile&, const std::string&) -> std::unique_ptr<OZO_ImgFile> { return std::make_unique<OZO_JPEGF>(); },
     [](int width, int height, int typeCode) -> std::unique_ptr<OZO_ImgFile> {
         if (typeCode != OZOengine::IMG_GREY8 && typeCode != OZOengine::IMG_RGB24)
             OZOengine::RaiseStatus(OZOengine::ST_FILE_FORMAT_NOT_SUPPORTED);
         return std::make_unique<OZO_JPEGF>(width, height, typeCode);
     }},
    {FILE_TEXT, ".txt",
     [](const OZO_ImgFile&, const std::string&) -> std::unique_ptr<OZO_ImgFile> { return std::make_unique<OZO_TXTImF>(); },
     [](int width, int height, int typeCode) -> std::unique_ptr<OZO_ImgFile> {
         return std::make_unique<OZO_TXTImF>(width, height, typeCode);
     }},
};

const ImageFileFormat* FormatOf(int fileType) {
    for (const ImageFileFormat& format : kFormats)
        if (format.fileType == fileType) return &format;
    return nullptr;
}

}  // namespace

std::unique_ptr<OZO_ImgFile> OpenImageFile(const std::string& path, int* error, int page, std::string* why) {
    OZO_ImgFile probe;
    int notRegular = 0;
    if (!path.empty()) {
        probe.inputName = path;
        probe.inputFd = OpenRegularFile(path, &probe.readFailure, &notRegular);
    }
    // A path that did not open is not tried again by the detection.
    const int type = probe.inputFd < 0 ? FILE_CANNOT_OPEN : DetectImageFileType(probe, path);
    int status = notRegular ? notRegular : type == FILE_CANNOT_OPEN ? FILE_CANNOT_OPEN : FILE_UNKNOWN;
    if (why) *why = probe.readFailure;
    std::unique_ptr<OZO_ImgFile> file;
    if (const ImageFileFormat* format = FormatOf(type)) {
        std::unique_ptr<OZO_ImgFile> made = format->forReading(probe, path);
        // The reader goes on with the descriptor detection read.
        made->inputFd = probe.inputFd;
        made->inputName = path;
        probe.inputFd = -1;
        // Pages are counted through the same descriptor.
        made->pageCount = made->CountPages(path);
        file = std::move(made);
        status = file->ReadHeader(path, page);
        if (status != 0) file.reset();
    }
    if (error) *error = status;
    return file;
}

std::unique_ptr<OZO_ImgFile> CreateImageFileForWrite(int fileType, int width, int height,
                                                     int typeCode, std::string& name) {
    const ImageFileFormat* format = FormatOf(fileType);
    if (!format) return nullptr;
    auto file = format->forWriting(width, height, typeCode);
    name += format->extension;
    return file;
}

}  // namespace OZOio
