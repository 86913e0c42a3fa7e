#include "io/jpeg_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "io/atomic_file.h"

namespace OZOio {

using namespace OZOengine::status_codes;

namespace {

// libjpeg's standard error manager ends the process on a fatal error; this one jumps back to the
// caller, which turns the error into a status.
struct JumpingErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    // A warning that means pixels were filled in rather than decoded (a truncated or corrupt file).
    bool lostData;
};

[[noreturn]] void JumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->jump, 1);
}

// Warnings are noted, not printed: libjpeg decodes a truncated file to the end with grey filling,
// which must not read as a sound image. Stray bytes between markers cost no pixels.
void NoteMessage(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<JumpingErrors*>(info->err);
    if (level < 0 && errors->manager.msg_code != JWRN_EXTRANEOUS_DATA) errors->lostData = true;
}

void InstallJumpingErrors(JumpingErrors& errors) {
    errors.manager.error_exit = JumpBack;
    errors.manager.emit_message = NoteMessage;
    errors.lostData = false;
}

struct Decoder {
    jpeg_decompress_struct info;
    JumpingErrors errors;
};

struct Encoder {
    jpeg_compress_struct info;
    JumpingErrors errors;
};

// Where decoded rows go: the grey buffer, or the three colour planes. Null pointers read nothing.
struct Destination {
    uint8_t* grey = nullptr;
    uint8_t* red = nullptr;
    uint8_t* green = nullptr;
    uint8_t* blue = nullptr;
    bool Empty() const { return !grey && !(red && green && blue); }
};

struct Declared {
    int width = 0;
    int height = 0;
    int components = 0;
};

// A progressive or multi-scan file keeps every coefficient of the image (two bytes a sample, the
// image padded to whole blocks); a damaged header must not make libjpeg ask for more than that.
long DecoderMemoryLimit(const jpeg_decompress_struct& info) {
    const uint64_t samples = (static_cast<uint64_t>(info.image_width) + 64) *
                             (static_cast<uint64_t>(info.image_height) + 64) *
                             static_cast<uint64_t>(info.num_components);
    const uint64_t limit = 4 * samples + (uint64_t{16} << 20);
    return limit > static_cast<uint64_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(limit);
}

// Whether the file is long enough for the image its header declares. Huffman coding spends at least
// one bit on every block of a scan, and the first scan (a sequential one, or the DC scan that a
// progressive file must begin with) covers every block of at least one component; so a 2 KB file
// cannot hold 65500 x 65500 pixels, and is refused before anyone allocates them. Arithmetic coding
// may code a plain image in a few bytes and gives no such bound.
bool DataCanHoldImage(const jpeg_decompress_struct& info, uint64_t fileBytes) {
    if (info.arith_code) return true;
    if (info.progressive_mode && info.Ss != 0) return false;  // AC coefficients before any DC scan
    uint64_t fewestBlocks = UINT64_MAX;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        fewestBlocks = std::min(fewestBlocks, static_cast<uint64_t>(component.width_in_blocks) *
                                                  static_cast<uint64_t>(component.height_in_blocks));
    }
    return fewestBlocks / 8 <= fileBytes;
}

// Decodes the rows of a header already read. Called only from DecodeFile, where a libjpeg error
// lands; neither function holds an object that needs destroying.
int DecodeRows(jpeg_decompress_struct* info, const Destination& to) {
    info->mem->max_memory_to_use = DecoderMemoryLimit(*info);
    jpeg_start_decompress(info);
    const int components = info->num_components;
    if (info->output_components != components) return ST_FILE_FORMAT_NOT_SUPPORTED;
    const size_t w = info->output_width;
    JSAMPARRAY row = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                static_cast<JDIMENSION>(w * components), 1);
    while (info->output_scanline < info->output_height) {
        const size_t at = static_cast<size_t>(info->output_scanline) * w;
        if (jpeg_read_scanlines(info, row, 1) != 1) return ST_JPEG_CANNOT_OPEN;
        const uint8_t* in = row[0];
        if (components == 1) {
            std::memcpy(to.grey + at, in, w);
        } else {
            // Unaliased locals, so that the loop is vectorised.
            const uint8_t* __restrict rgb = in;
            uint8_t* __restrict r = to.red + at;
            uint8_t* __restrict g = to.green + at;
            uint8_t* __restrict b = to.blue + at;
            for (size_t x = 0; x < w; ++x) {
                r[x] = rgb[3 * x];
                g[x] = rgb[3 * x + 1];
                b[x] = rgb[3 * x + 2];
            }
        }
    }
    jpeg_finish_decompress(info);
    return reinterpret_cast<JumpingErrors*>(info->err)->lostData ? ST_JPEG_CANNOT_OPEN : 0;
}

// Reads the header and, when expected is given, checks it against the size and components the
// caller's buffer was made for, then decodes the rows into it.
int DecodeFile(std::FILE* file, const Declared* expected, const Destination& to, Declared* declared) {
    struct stat st {};
    if (fstat(fileno(file), &st) != 0 || st.st_size < 0) return ST_JPEG_CANNOT_OPEN;
    // Only a regular file's length is known before it is read.
    const uint64_t fileBytes = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : UINT64_MAX;
    Decoder d{};
    d.info.err = jpeg_std_error(&d.errors.manager);
    InstallJumpingErrors(d.errors);
    if (setjmp(d.errors.jump)) {
        jpeg_destroy_decompress(&d.info);
        return ST_JPEG_CANNOT_OPEN;
    }
    jpeg_create_decompress(&d.info);
    jpeg_stdio_src(&d.info, file);
    jpeg_read_header(&d.info, TRUE);
    declared->width = static_cast<int>(d.info.image_width);
    declared->height = static_cast<int>(d.info.image_height);
    declared->components = d.info.num_components;
    int status = 0;
    // Four-component (CMYK) and other files would not fit a grey or RGB buffer.
    if (declared->components != 1 && declared->components != 3) {
        status = ST_FILE_FORMAT_NOT_SUPPORTED;
    } else if (!DataCanHoldImage(d.info, fileBytes)) {
        status = ST_JPEG_CANNOT_OPEN;
    } else if (expected) {
        if (expected->components != 0 &&
            (expected->width != declared->width || expected->height != declared->height ||
             expected->components != declared->components))
            status = ST_JPEG_CANNOT_OPEN;
        else if (!to.Empty() && (declared->components == 1 ? to.grey != nullptr : to.red != nullptr))
            status = DecodeRows(&d.info, to);
        else
            status = ST_JPEG_CANNOT_OPEN;  // pixels read into no buffer are no pixels read
    }
    jpeg_destroy_decompress(&d.info);
    return status;
}

struct Source {
    const uint8_t* grey = nullptr;
    const uint8_t* red = nullptr;
    const uint8_t* green = nullptr;
    const uint8_t* blue = nullptr;
    int width = 0;
    int height = 0;
};

int EncodeFile(std::FILE* file, const Source& from) {
    Encoder e{};
    e.info.err = jpeg_std_error(&e.errors.manager);
    InstallJumpingErrors(e.errors);
    if (setjmp(e.errors.jump)) {
        jpeg_destroy_compress(&e.info);
        return ST_JPEG_CANNOT_CREATE;
    }
    jpeg_create_compress(&e.info);
    const bool grey = from.grey != nullptr;
    e.info.image_width = static_cast<JDIMENSION>(from.width);
    e.info.image_height = static_cast<JDIMENSION>(from.height);
    e.info.input_components = grey ? 1 : 3;
    e.info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&e.info);  // quality 75
    jpeg_default_colorspace(&e.info);
    jpeg_stdio_dest(&e.info, file);
    jpeg_start_compress(&e.info, TRUE);
    const size_t w = static_cast<size_t>(from.width);
    JSAMPARRAY buffer = grey ? nullptr
                             : (*e.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&e.info),
                                                           JPOOL_IMAGE,
                                                           static_cast<JDIMENSION>(3 * w), 1);
    while (e.info.next_scanline < e.info.image_height) {
        const size_t at = static_cast<size_t>(e.info.next_scanline) * w;
        JSAMPROW row = nullptr;
        if (grey) {
            row = const_cast<JSAMPROW>(from.grey + at);  // libjpeg only reads the row
        } else {
            row = buffer[0];
            // Unaliased locals, so that the loop is vectorised.
            uint8_t* __restrict rgb = row;
            const uint8_t* __restrict r = from.red + at;
            const uint8_t* __restrict g = from.green + at;
            const uint8_t* __restrict b = from.blue + at;
            for (size_t x = 0; x < w; ++x) {
                rgb[3 * x] = r[x];
                rgb[3 * x + 1] = g[x];
                rgb[3 * x + 2] = b[x];
            }
        }
        if (jpeg_write_scanlines(&e.info, &row, 1) != 1) {
            jpeg_destroy_compress(&e.info);
            return ST_JPEG_CANNOT_CREATE;
        }
    }
    jpeg_finish_compress(&e.info);
    jpeg_destroy_compress(&e.info);
    return 0;
}

}  // namespace

int OZO_JPEGF::ReadHeader(const std::string& name, int page) {
    if (page != 0) return ST_JPEG_MULTIPAGE;
    std::FILE* f = InputStream(name);
    if (!f) return ST_JPEG_CANNOT_OPEN;
    Declared declared;
    const int status = DecodeFile(f, nullptr, Destination{}, &declared);
    std::fclose(f);
    if (status != 0) return status;
    width = originalWidth = declared.width;
    height = originalHeight = declared.height;
    format.FromBits(declared.components * 8, 0, 0);
    return 0;
}

int OZO_JPEGF::ReadPixels(const std::string& name, int page) {
    if (page != 0) return ST_JPEG_MULTIPAGE;
    std::FILE* f = InputStream(name);
    if (!f) return ST_JPEG_CANNOT_OPEN;
    Declared expected;
    // An object that does not know its format has no buffer to decode into, so it reads nothing.
    Destination to;
    if (format.bpp != 0) {
        expected.width = width;
        expected.height = height;
        // Only grey and RGB buffers can take a decoded file.
        expected.components = format.bpp == 8 || format.bpp == 24 ? format.bpp / 8 : -1;
        to.grey = byteBuffer;
        to.red = redPlane;
        to.green = greenPlane;
        to.blue = bluePlane;
    }
    Declared declared;
    const int status = DecodeFile(f, &expected, to, &declared);
    std::fclose(f);
    return status;
}

int OZO_JPEGF::Write(const std::string& name) {
    Source from;
    if (format.bpp == 8) {
        from.grey = byteBuffer;
        if (!from.grey) return ST_JPEG_CANNOT_CREATE;
    } else if (format.bpp == 24) {
        from.red = redPlane;
        from.green = greenPlane;
        from.blue = bluePlane;
        if (!from.red || !from.green || !from.blue) return ST_JPEG_CANNOT_CREATE;
    } else {
        return ST_JPEG_GREY_OR_RGB_ONLY;
    }
    // Refused before the file is created: libjpeg would only find out after.
    if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        return ST_JPEG_CANNOT_CREATE;
    from.width = width;
    from.height = height;
    // The file is encoded into a new file that replaces the old one only once complete.
    AtomicFile file(name, ImageSaveSync());
    if (!file.Open()) return OpenFailed(file, ST_JPEG_CANNOT_CREATE, ST_JPEG_CANNOT_CREATE);
    std::FILE* f = file.Stream();
    if (!f) return Committed(file, false, ST_JPEG_CANNOT_CREATE);
    const int status = EncodeFile(f, from);
    // libjpeg's own writes fail on the stream, unseen by the file.
    if (status != 0 && std::ferror(f)) file.Fail(errno);
    if (status != 0) return Committed(file, false, status);
    return Committed(file, true, ST_JPEG_CANNOT_CREATE);
}

}  // namespace OZOio
