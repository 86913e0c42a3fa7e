#pragma once
// Small binary masks for the morphology tests: random masks, masks from bytes, and images read back
// as text rows.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/image_b.h"

namespace ozotest {

// Foreground with the given probability, from a fixed seed.
inline std::vector<uint8_t> RandomMask(int width, int height, double density, unsigned seed) {
    std::mt19937 random(seed);
    std::bernoulli_distribution foreground(density);
    std::vector<uint8_t> mask(size_t(width) * size_t(height));
    for (uint8_t& v : mask) v = foreground(random) ? 1 : 0;
    return mask;
}

inline std::unique_ptr<OZOengine::OZO_ImageB> BinaryFromBytes(int width, int height, const std::vector<uint8_t>& bytes) {
    auto image = std::make_unique<OZOengine::OZO_ImageB>(width, height);
    for (size_t i = 0; i < bytes.size(); ++i) image->store->buffer[i] = bytes[i];
    return image;
}

inline std::vector<uint8_t> BytesOf(const OZOengine::OZO_BasicImage& image) {
    return std::vector<uint8_t>(image.store->buffer, image.store->buffer + image.PixelCount());
}

// '1' for 1, '0' for 0, '?' for anything else.
inline std::vector<std::string> RowsOf(const std::vector<uint8_t>& bytes, int width, int height) {
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const uint8_t v = bytes[size_t(y) * size_t(width) + size_t(x)];
            row += v == 0 ? '0' : v == 1 ? '1' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

inline std::vector<std::string> RowsOf(const OZOengine::OZO_BasicImage& image) {
    return RowsOf(BytesOf(image), image.width, image.height);
}

}  // namespace ozotest
