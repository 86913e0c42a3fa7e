// Writes the seeds of fuzz_images into the folder given: a small image of every type each format's
// writer takes (TIFF, BMP, JPEG, text), 7 x 5 so that rows need padding, and the first half of
// each file, which every reader must refuse without harm.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/image_type_codes.h"
#include "engine/core/raise_status.h"
#include "io/image_formats.h"

namespace {

constexpr int kWidth = 7;
constexpr int kHeight = 5;

// A ramp of every element, up to 16 bytes a pixel (a complex of two doubles).
std::vector<uint8_t> Pixels(int typeCode) {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 16);
    const size_t n = size_t(kWidth) * kHeight * 2;
    for (size_t i = 0; i < n; ++i) {
        const double v = double(int64_t(i * 37 % 101) - 30) / 4.0;
        switch (typeCode) {
            case OZOengine::IMG_BINARY: pixels[i] = v > 0 ? 1 : 0; break;
            case OZOengine::IMG_GREY8: pixels[i] = uint8_t(int(v * 4) & 0xFF); break;
            case OZOengine::IMG_RGB24: pixels[i] = uint8_t(int(v * 8) & 0xFF); pixels[n + i] = uint8_t(i); break;
            case OZOengine::IMG_GREY16: reinterpret_cast<uint16_t*>(pixels.data())[i] = uint16_t(int(v * 300)); break;
            case OZOengine::IMG_UINT32: reinterpret_cast<uint32_t*>(pixels.data())[i] = uint32_t(int64_t(v * 7e6)); break;
            case OZOengine::IMG_FLOAT: reinterpret_cast<float*>(pixels.data())[i] = float(v); break;
            default: reinterpret_cast<double*>(pixels.data())[i] = v; break;
        }
    }
    return pixels;
}

// The written file's name, empty when the format does not take the type.
std::string Write(const std::string& folder, int fileType, int typeCode) {
    std::string name = folder + "/type" + std::to_string(typeCode) + "_format" + std::to_string(fileType);
    std::unique_ptr<OZOio::OZO_ImgFile> file;
    try {
        file = OZOio::CreateImageFileForWrite(fileType, kWidth, kHeight, typeCode, name);
    } catch (const OZOengine::RaisedStatus&) {
        return {};
    }
    if (!file) return {};
    if (typeCode == OZOengine::IMG_SPECTRUM) {
        file->originalWidth = kWidth - 1;
        file->originalHeight = kHeight;
    }
    std::vector<uint8_t> pixels = Pixels(typeCode);
    file->SetPixelBuffer(pixels.data());
    return file->Write(name) == 0 ? name : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::filesystem::create_directories(folder);
    for (int fileType : {OZOio::FILE_TIFF, OZOio::FILE_BMP, OZOio::FILE_JPEG, OZOio::FILE_TEXT}) {
        bool any = false;
        for (int type = OZOengine::IMG_BINARY; type <= OZOengine::IMG_SPECTRUM; ++type) {
            const std::string name = Write(folder, fileType, type);
            if (name.empty()) continue;
            any = true;
            std::ifstream in(name, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            std::ofstream(name + ".half", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        }
        // Every format takes 8-bit grey at least: a writer that fails leaves its reader unseeded.
        if (!any) {
            std::fprintf(stderr, "no image of file type %d written\n", fileType);
            return 1;
        }
    }
    return 0;
}
