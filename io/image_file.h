#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/image_types.h"
#include "engine/core/pixel_format.h"
#include "engine/core/spectrum_marks.h"
#include "engine/core/status_codes.h"

namespace OZOio {

class AtomicFile;

// Codes of the image file formats; the last two are also returned as status codes.
enum ImageFileType : int {
    FILE_TIFF = 1,
    FILE_BMP = 2,
    FILE_JPEG = 3,
    FILE_TEXT = 4,
    FILE_UNKNOWN = OZOengine::ST_FILE_FORMAT_NOT_SUPPORTED,
    FILE_CANNOT_OPEN = OZOengine::ST_PATH_NOT_FOUND,
};

// One colour-table entry (blue, green, red, reserved), as the display bitmaps keep it.
using RgbQuad = OZOengine::PaletteEntry;

// An image file read into, or written from, pixels that the caller owns. One object serves one read
// or one write; it never allocates or frees the pixel buffers or the palette.
class OZO_ImgFile {
public:
    OZO_ImgFile() : OZO_ImgFile(0, 0, 0) {}
    OZO_ImgFile(int width, int height, int typeCode);
    virtual ~OZO_ImgFile();
    OZO_ImgFile(const OZO_ImgFile&) = delete;
    OZO_ImgFile& operator=(const OZO_ImgFile&) = delete;

    virtual int ReadHeader(const std::string& name, int page);
    virtual int ReadPixels(const std::string& name, int page);
    virtual int Write(const std::string& name);
    virtual int UnpackRows();
    virtual int PackRows();
    virtual int ImportPalette();
    virtual int ExportPalette();
    virtual int CountPages(const std::string& name);
    // The page count found when the file was opened.
    int CountPages() const { return pageCount; }

    // Points the buffer of the current format at the caller's pixels (RGB: three planes end to end;
    // complex: the real plane, then the imaginary plane).
    void SetPixelBuffer(void* pixels);

    int width = 0;
    int height = 0;
    int originalWidth = 0;
    int originalHeight = 0;
    // A spectrum's layout and kind; TIFF files keep them in the description after the original size.
    OZOengine::SpectrumMarks spectrumMarks;
    OZOengine::PixelFormat format;
    uint8_t* byteBuffer = nullptr;      // binary (0 or 1) and 8-bit pixels
    uint16_t* wordBuffer = nullptr;     // 16-bit pixels
    uint32_t* intBuffer = nullptr;      // 32-bit integer pixels
    uint8_t* redPlane = nullptr;
    uint8_t* greenPlane = nullptr;
    uint8_t* bluePlane = nullptr;
    double* doubleBuffer = nullptr;
    double* complexBuffer = nullptr;    // real plane, then imaginary plane
    float* floatBuffer = nullptr;
    int paletteEntries = 0;             // colour-table entries of the file, 0 for none
    RgbQuad* palette = nullptr;         // the caller's 256-entry table
    int opened = 0;
    int bigEndian = 0;
    int pageCount = 1;
    int detectedType = 0;
    // The file being read, opened once (by OpenImageFile, or by the first read of a name) without
    // blocking and checked to be a regular file; detection and the format's reader read through
    // this descriptor, so a path swapped meanwhile for a pipe or another file is never opened.
    // Closed with the object.
    int inputFd = -1;
    std::string inputName;
    // Why the input could not be opened, in the system's words ("Is a named pipe, not a regular
    // file", "No such file or directory"); empty when it opened.
    std::string readFailure;
    // The descriptor of name, opened now unless it is open already; -1 when it cannot be opened or is
    // no regular file (readFailure says why).
    int InputFor(const std::string& name);
    // A descriptor of its own on the input, at the file's start, which the caller closes; -1 when
    // there is no input.
    int DuplicateInput(const std::string& name);
    // A buffered stream of its own on the input, at the file's start; null when there is no input.
    // The caller closes it.
    std::FILE* InputStream(const std::string& name);
    // Why the last Write failed, in the system's words ("No space left on device"); empty when it
    // did not fail or the system gave no reason.
    std::string writeFailure;

protected:
    // The writers' ends: the status of a file that could not be opened (cannotCreate, or failure when
    // the target is refused: it is no regular file) or that was written (0 once committed, else
    // failure), with the system's reason kept.
    int OpenFailed(const AtomicFile& file, int cannotCreate, int failure);
    int Committed(AtomicFile& file, bool written, int failure);
};

// Recognises the format from the first two bytes (the text format from the ".txt" ending), read
// through the file object's input, which stays open for the reader.
int DetectImageFileType(OZO_ImgFile& file, const std::string& path);

// Opens a file to read: without blocking (a pipe with no writer would hold the caller for ever) and
// checked on the descriptor to be a regular file. The descriptor, or -1 with the reason in why:
// what the path is ("Is a named pipe, not a regular file") or the system's error; for what is no
// regular file, its status in *notRegular (else 0).
int OpenRegularFile(const std::string& path, std::string* why, int* notRegular = nullptr);

// The status of an input that is no regular file, by what it is (ST_INPUT_IS_NAMED_PIPE, ...): the
// message says what the path is.
int NotRegularFileStatus(unsigned mode);

}  // namespace OZOio
