/*
 * Holds what the image formats share: getting at the input, wiring up the caller's pixels,
 * finishing a write and recognising a format. Reads go through one descriptor that InputFor opens
 * and keeps under its name; detection reads it in place, while DuplicateInput and InputStream hand
 * out duplicates that the caller closes. The destructor closes the kept descriptor, so whoever
 * moves it to another object must set inputFd to -1 in the old one. SetPixelBuffer relies on size
 * and format, which must be set before it is called.
 */
#include "io/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/raise_status.h"
#include "io/atomic_file.h"
#include "io/pending_names.h"
#include "io/pending_saves.h"
#include "platform/work_counters.h"

namespace OZOio {

OZO_ImgFile::OZO_ImgFile(int width, int height, int typeCode)
    : width(width), height(height), originalWidth(width), originalHeight(height),
      format(OZOengine::PixelFormat::OfType(typeCode)) {}

OZO_ImgFile::~OZO_ImgFile() {
    if (inputFd >= 0) ::close(inputFd);
}

// A mode that matches none of the tests, such as 0, gets the general cannot-open status.
int NotRegularFileStatus(unsigned mode) {
    if (S_ISFIFO(mode)) return OZOengine::ST_INPUT_IS_NAMED_PIPE;
    if (S_ISSOCK(mode)) return OZOengine::ST_INPUT_IS_SOCKET;
    if (S_ISCHR(mode)) return OZOengine::ST_INPUT_IS_CHARACTER_DEVICE;
    if (S_ISBLK(mode)) return OZOengine::ST_INPUT_IS_BLOCK_DEVICE;
    if (S_ISDIR(mode)) return OZOengine::ST_INPUT_IS_DIRECTORY;
    return OZOengine::ST_IMAGE_FILE_CANNOT_OPEN;
}

int OpenRegularFile(const std::string& path, std::string* why, int* notRegular) {
    if (notRegular) *notRegular = 0;
    // A file an earlier pass saves is read once it is in place.
    WaitForPendingSave(path);
    auto refuse = [&](mode_t mode) {
        if (why) *why = NotRegularFileText(mode);
        if (notRegular) *notRegular = NotRegularFileStatus(mode);
        return -1;
    };
    struct stat st {};
    // Whatever is no regular file is refused unopened where it can be seen first: opening a device
    // may do something.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(st.st_mode);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because the stat below may overwrite errno and the reason reported would
        // be the wrong one.
        const int error = errno;
        // A socket cannot be opened at all.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(st.st_mode);
        if (why) *why = std::strerror(error);
        return -1;
    }
    // The path may name something else by now: what counts is what was opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(st.st_mode);
    }
    return fd;
}

int OZO_ImgFile::InputFor(const std::string& name) {
    // Only the name is compared, so a file replaced on disk under the same name is still read
    // through the old descriptor. After a failed open inputFd is -1, and the next call with that
    // name tries again.
    if (inputFd >= 0 && name == inputName) return inputFd;
    if (inputFd >= 0) ::close(inputFd);
    inputFd = -1;
    inputName = name;
    readFailure.clear();
    if (name.empty()) return -1;
    inputFd = OpenRegularFile(name, &readFailure);
    return inputFd;
}

int OZO_ImgFile::DuplicateInput(const std::string& name) {
    const int fd = InputFor(name);
    if (fd < 0) return -1;
    // A descriptor of its own on the same open file: closing it leaves the input open.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return -1;
    // Duplicates share one file offset, so an earlier reader may have left it anywhere. For the
    // same reason two duplicates read at the same time would move each other's position.
    if (::lseek(own, 0, SEEK_SET) != 0) {
        ::close(own);
        return -1;
    }
    ozo::CountWork(ozo::Work().inputOpens);
    return own;
}

std::FILE* OZO_ImgFile::InputStream(const std::string& name) {
    const int own = DuplicateInput(name);
    if (own < 0) return nullptr;
    std::FILE* f = ::fdopen(own, "rb");
    // Once fdopen succeeds the stream owns the descriptor and fclose closes it; on failure it is
    // still ours to close.
    if (!f) ::close(own);
    return f;
}

// These defaults do nothing and report success, so a caller cannot tell from the 0 that a format
// does not override one.
int OZO_ImgFile::ReadHeader(const std::string&, int) { return 0; }
int OZO_ImgFile::ReadPixels(const std::string&, int) { return 0; }
int OZO_ImgFile::Write(const std::string&) { return 0; }

int OZO_ImgFile::OpenFailed(const AtomicFile& file, int cannotCreate, int failure) {
    writeFailure = file.ErrorText();
    return file.TargetRefused() ? failure : cannotCreate;
}

// Tries to hand the file to the pending saves first and commits it here when that is declined. If
// written is false neither is tried: the file is discarded and the caller's failure status
// returned.
int OZO_ImgFile::Committed(AtomicFile& file, bool written, int failure) {
    // A failure of the flush or the rename reaches the pass through the pending saves.
    if (written && !file.Failed() && CommitLater(file, failure)) {
        writeFailure.clear();
        return 0;
    }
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
        // Widened before multiplying, since 50000 x 50000 is already too large for a 32-bit int.
        // For 4 x 3 pixels a plane is 12 bytes, so green starts at byte 12 and blue at 24.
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
    // Any other bit count leaves all buffer pointers as they were.
    default: break;
    }
}

int DetectImageFileType(OZO_ImgFile& file, const std::string& path) {
    file.opened = 0;
    if (path.empty()) return FILE_CANNOT_OPEN;
    const int fd = file.InputFor(path);
    if (fd < 0) return FILE_CANNOT_OPEN;
    unsigned char magic[2] = {0, 0};
    ssize_t got = 0;
    do {
        // Reading at a given offset leaves the shared file position alone; a read interrupted by a
        // signal is repeated.
        got = ::pread(fd, magic, 2, 0);
    } while (got < 0 && errno == EINTR);
    file.opened = 1;
    // An empty or one-byte file, or a failed read, matches no signature and is judged by its name
    // alone.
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
            // Reached only when no signature matched: a text file whose first two characters are
            // "II" is taken for TIFF.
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
