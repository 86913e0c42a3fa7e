#pragma once
// Binary images drawn as text rows, and label planes read back as text rows, for small fixtures.
#include <memory>
#include <string>
#include <vector>

#include "engine/image_b.h"

namespace ozotest {

// '1' is foreground, any other character background.
inline std::unique_ptr<OZOengine::OZO_ImageB> BinaryFromRows(const std::vector<std::string>& rows) {
    const int height = int(rows.size());
    const int width = height ? int(rows[0].size()) : 0;
    auto image = std::make_unique<OZOengine::OZO_ImageB>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image->store->buffer[y * width + x] = rows[y][x] == '1' ? 1 : 0;
    return image;
}

// One character per label: 0-9, then a-z; '?' beyond.
inline char LabelChar(uint32_t label) {
    if (label < 10) return char('0' + label);
    if (label < 36) return char('a' + label - 10);
    return '?';
}

inline std::vector<std::string> RowsOfLabels(const uint32_t* labels, int width, int height) {
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) row += LabelChar(labels[y * width + x]);
        rows.push_back(row);
    }
    return rows;
}

// The label plane of an image as rows; empty when it has none.
inline std::vector<std::string> LabelRows(const OZOengine::OZO_BasicImage& image) {
    if (!image.store->hasLabel || !image.store->labelPlane) return {};
    return RowsOfLabels(reinterpret_cast<const uint32_t*>(image.store->labelPlane), image.width, image.height);
}

}  // namespace ozotest
