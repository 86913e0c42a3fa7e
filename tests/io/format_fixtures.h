#pragma once
// Foreign BMP and JPEG files: bitmaps built byte by byte, JPEG files made and decoded with libjpeg
// itself; and a loader that reads a file the way the workbench does.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "io/image_formats.h"

namespace ozotest {

// A file read the way the workbench opens one: header, buffers of the file's size, pixels.
struct Loaded {
    int status = -1;
    std::unique_ptr<OZOio::OZO_ImgFile> file;
    std::vector<uint8_t> pixels;
    std::vector<OZOio::RgbQuad> palette = std::vector<OZOio::RgbQuad>(256, OZOio::RgbQuad{1, 2, 3, 4});
};

inline Loaded LoadImage(const std::string& path, int page = 0) {
    Loaded l;
    l.file = OZOio::OpenImageFile(path, &l.status, page);
    if (!l.file) return l;
    const auto f = l.file->format;
    const int bpp = f.bpp <= 8 ? 8 : f.bpp;
    l.pixels.assign(static_cast<size_t>(l.file->width) * l.file->height * bpp / 8, 0xEE);
    l.file->SetPixelBuffer(l.pixels.data());
    if (f.bpp <= 8) l.file->palette = l.palette.data();
    l.status = l.file->ReadPixels(path, page);
    return l;
}

// ------------------------------------------------------------------------------------------------
// Bitmaps as bytes

inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

struct BmpBytes {
    uint32_t headerSize = 40;
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 8;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> masks;         // red, green, blue: in the header from byte 40, or after it
    std::vector<OZOio::RgbQuad> table;
    std::vector<uint8_t> rows;           // as stored: bottom-up, padded
    int64_t pixelOffset = -1;            // -1: where the rows are put, right after the table
    int64_t fileSizeField = -1;          // -1: the real size

    std::vector<uint8_t> Build() const {
        // A header size past the newest header's 124 bytes gets only the 40 bytes of the core.
        std::vector<uint8_t> b(14 + (headerSize > 40 && headerSize <= 124 ? headerSize : 40), 0);
        b[0] = 'B';
        b[1] = 'M';
        Put32(b, 14, headerSize);
        Put32(b, 18, static_cast<uint32_t>(width));
        Put32(b, 22, static_cast<uint32_t>(height));
        Put16(b, 26, 1);
        Put16(b, 28, bits);
        Put32(b, 30, compression);
        Put32(b, 34, static_cast<uint32_t>(rows.size()));
        Put32(b, 38, 2835);
        Put32(b, 42, 2835);
        Put32(b, 46, coloursUsed);
        if (headerSize < 40) b.resize(14 + headerSize);
        for (size_t i = 0; i < masks.size(); ++i) {
            if (headerSize > 40) Put32(b, 54 + 4 * i, masks[i]);
            else {
                b.resize(b.size() + 4);
                Put32(b, b.size() - 4, masks[i]);
            }
        }
        for (const auto& e : table) b.insert(b.end(), {e.blue, e.green, e.red, e.reserved});
        const size_t rowsAt = b.size();
        b.insert(b.end(), rows.begin(), rows.end());
        Put32(b, 10, static_cast<uint32_t>(pixelOffset < 0 ? rowsAt : pixelOffset));
        Put32(b, 2, static_cast<uint32_t>(fileSizeField < 0 ? b.size() : fileSizeField));
        return b;
    }
};

inline std::vector<OZOio::RgbQuad> GreyTable(int n) {
    std::vector<OZOio::RgbQuad> t;
    for (int i = 0; i < n; ++i) {
        const auto v = static_cast<uint8_t>(n == 2 ? i * 255 : i);
        t.push_back({v, v, v, 0});
    }
    return t;
}

// ------------------------------------------------------------------------------------------------
// libjpeg

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    static void Exit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
    static void Quiet(j_common_ptr) {}
};

struct JpegSpec {
    int width = 1;
    int height = 1;
    int components = 3;
    J_COLOR_SPACE inSpace = JCS_RGB;
    J_COLOR_SPACE fileSpace = JCS_UNKNOWN;  // JCS_UNKNOWN: libjpeg's default for the input
    int quality = 90;
    bool progressive = false;
    bool arithmetic = false;  // arithmetic coding in place of Huffman tables
};

// Writes interleaved samples (components a pixel) with libjpeg; false on a libjpeg error.
inline bool WriteJpeg(const std::string& path, const JpegSpec& s, const std::vector<uint8_t>& samples) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegErrors::Exit;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::fclose(f);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = static_cast<JDIMENSION>(s.width);
    info.image_height = static_cast<JDIMENSION>(s.height);
    info.input_components = s.components;
    info.in_color_space = s.inSpace;
    jpeg_set_defaults(&info);
    if (s.fileSpace != JCS_UNKNOWN || s.inSpace == JCS_UNKNOWN) jpeg_set_colorspace(&info, s.fileSpace);
    jpeg_set_quality(&info, s.quality, TRUE);
    if (s.progressive) jpeg_simple_progression(&info);
    if (s.arithmetic) info.arith_code = TRUE;
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(s.width) * s.components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(f) == 0;
}

// libjpeg's own reading of a file: header facts, the first quantisation table and the decoded
// samples with libjpeg's default output.
struct JpegRead {
    bool ok = false;
    int width = 0, height = 0, components = 0;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    std::vector<uint16_t> quant0;
    std::vector<uint8_t> samples;
};

inline JpegRead ReadJpeg(const std::string& path) {
    JpegRead r;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return r;
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegErrors::Exit;
    errors.manager.output_message = JpegErrors::Quiet;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        std::fclose(f);
        r.ok = false;
        return r;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    r.width = static_cast<int>(info.image_width);
    r.height = static_cast<int>(info.image_height);
    r.components = info.num_components;
    r.space = info.jpeg_color_space;
    if (info.quant_tbl_ptrs[0]) r.quant0.assign(info.quant_tbl_ptrs[0]->quantval, info.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
    jpeg_start_decompress(&info);
    const size_t stride = static_cast<size_t>(info.output_width) * info.output_components;
    r.samples.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = r.samples.data() + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    r.ok = true;
    return r;
}

// The luminance table that libjpeg's defaults give (quality 75).
inline std::vector<uint16_t> DefaultLuminanceTable() {
    jpeg_compress_struct info{};
    jpeg_error_mgr manager;
    info.err = jpeg_std_error(&manager);
    jpeg_create_compress(&info);
    info.in_color_space = JCS_GRAYSCALE;
    info.input_components = 1;
    jpeg_set_defaults(&info);
    std::vector<uint16_t> table(info.quant_tbl_ptrs[0]->quantval, info.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
    jpeg_destroy_compress(&info);
    return table;
}

}  // namespace ozotest
