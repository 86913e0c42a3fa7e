// Ridge tracing from a binary seed mask over the grey plane of every image type.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "tests/support/binary_rows.h"

using namespace OZOengine;
using ozotest::BinaryFromRows;

namespace {

std::vector<std::string> Rows(const OZO_BasicImage& image) {
    std::vector<std::string> rows;
    for (int y = 0; y < image.height; ++y) {
        std::string row;
        for (int x = 0; x < image.width; ++x) {
            const uint8_t v = image.store->buffer[y * image.width + x];
            // Any byte other than 0 and 1 becomes a question mark, so a mask with a wrong value
            // fails the comparison instead of passing as set.
            row += v == 0 ? '0' : v == 1 ? '1' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// An 8-bit grey image: 100 on the given row, 10 elsewhere.
std::unique_ptr<OZO_Image1> RidgeRow(int width, int height, int row) {
    auto grey = std::make_unique<OZO_Image1>(width, height);
    std::memset(grey->store->buffer, 10, size_t(width * height));
    // Rows are stored without padding, so a row starts at row * width.
    std::memset(grey->store->buffer + row * width, 100, size_t(width));
    return grey;
}

// The output takes its size from the seeds, so a grey image used here must match them. After the
// call all three pin counts must be back at 0: a buffer left pinned by the tracer would otherwise
// go unnoticed, as the pixels would still be right.
std::vector<std::string> Traced(const OZO_Image& grey, const std::vector<std::string>& seeds) {
    auto seedImage = BinaryFromRows(seeds);
    OZO_ImageB out(seedImage->width, seedImage->height);
    EXPECT_EQ(out.TraceRidges(&grey, seedImage.get()), 0);
    EXPECT_EQ(out.store->PinCount(), 0);
    EXPECT_EQ(seedImage->store->PinCount(), 0);
    EXPECT_EQ(grey.store->PinCount(), 0);
    return Rows(out);
}

}  // namespace

// The ridge is row 3 of 7, well away from the top and bottom. A trace along it stops at columns 1
// and 9, since border pixels are cleared in the result even where the ridge runs on to the edge.
// In the gap case only column 4 is missing between the seeds, and it is the only pixel added.
TEST(TraceRidges, DrawnSeedMasks) {
    auto grey = RidgeRow(11, 7, 3);
    struct Case {
        const char* what;
        std::vector<std::string> seeds, result;
    };
    const Case cases[] = {
        {"no seeds", std::vector<std::string>(7, "00000000000"), std::vector<std::string>(7, "00000000000")},
        {"an isolated seed on the ridge is traced both ways",
         {"00000000000", "00000000000", "00000000000", "00000100000", "00000000000", "00000000000", "00000000000"},
         {"00000000000", "00000000000", "00000000000", "01111111110", "00000000000", "00000000000", "00000000000"}},
        {"two line ends facing across a gap: the gap is closed and nothing goes past",
         {"00000000000", "00000000000", "00000000000", "01110111110", "00000000000", "00000000000", "00000000000"},
         {"00000000000", "00000000000", "00000000000", "01111111110", "00000000000", "00000000000", "00000000000"}},
        {"a closed loop has no ends; its border pixels go",
         {"00111100000", "00100100000", "00111100000", "00000000000", "00000000000", "00000000000", "00000000000"},
         {"00000000000", "00100100000", "00111100000", "00000000000", "00000000000", "00000000000", "00000000000"}},
        {"seeds on the border vanish; a seed beside it has marked neighbours and starts nothing",
         {"11000000000", "01000000000", "00000000000", "00000000000", "00000000000", "00000000000", "00000000001"},
         {"00000000000", "01000000000", "00000000000", "00000000000", "00000000000", "00000000000", "00000000000"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Traced(*grey, c.seeds), c.result) << c.what;

    // Fewer than 3 rows: no inner pixel.
    auto flat = RidgeRow(6, 2, 0);
    EXPECT_EQ(Traced(*flat, {"011110", "001000"}), (std::vector<std::string>{"000000", "000000"}));
}

TEST(TraceRidges, ColourOnTheGreyLevelComplexOnTheMagnitude) {
    const int w = 11, h = 7;
    auto grey = RidgeRow(w, h, 3);
    const std::vector<std::string> seeds = {"00000000000", "00000000000", "00000000000", "00000100000",
                                            "00000000000", "00000000000", "00000000000"};
    // The 8-bit trace is the reference: the other types must give the same mask from the same
    // relief, whatever their value range.
    const std::vector<std::string> expected = Traced(*grey, seeds);
    OZO_Image3 colour(w, h);
    const int64_t n = w * h;
    // (R + G + B) / 3 truncated gives the grey image back; no single channel shows the ridge.
    for (int64_t i = 0; i < n; ++i) {
        const int g = grey->store->buffer[i];
        // On the ridge 0 + 150 + 151 = 301, which divided by 3 is cut to 100; elsewhere 30 / 3 =
        // 10.
        colour.store->buffer[i] = uint8_t(g == 100 ? 0 : 30);
        colour.store->buffer[n + i] = uint8_t(g == 100 ? 150 : 0);
        colour.store->buffer[2 * n + i] = uint8_t(g == 100 ? 151 : 0);
    }
    EXPECT_EQ(Traced(colour, seeds), expected);
    OZO_Image8C complex(w, h);
    auto* planes = reinterpret_cast<double*>(complex.store->buffer);
    for (int64_t i = 0; i < n; ++i) {
        // The magnitudes are those of the grey image: (-60, 80) gives 100 and (6, -8) gives 10.
        // The real part alone is lower on the ridge than beside it, so reading just that plane
        // would turn the ridge into a valley.
        planes[i] = grey->store->buffer[i] == 100 ? -60.0 : 6.0;
        planes[n + i] = grey->store->buffer[i] == 100 ? 80.0 : -8.0;
    }
    EXPECT_EQ(Traced(complex, seeds), expected);
    // Scaling and shifting keep the ridge above its surroundings but change the range: 30000 over
    // 3000 in 16 bits, about 105 million over 10 million in 32 bits, -900 over -990 in float and
    // -6.9 over -6.99 in double. A tracer that assumed byte-sized or positive values would fail on
    // these.
    for (int type : {IMG_GREY16, IMG_UINT32, IMG_FLOAT, IMG_DOUBLE}) {
        std::unique_ptr<OZO_Image> typed(CreateImageOfType(w, h, type));
        for (int64_t i = 0; i < n; ++i) {
            const int g = grey->store->buffer[i];
            if (type == IMG_GREY16) reinterpret_cast<uint16_t*>(typed->store->buffer)[i] = uint16_t(g * 300);
            if (type == IMG_UINT32) reinterpret_cast<uint32_t*>(typed->store->buffer)[i] = uint32_t(g) << 20;
            if (type == IMG_FLOAT) reinterpret_cast<float*>(typed->store->buffer)[i] = float(g) - 1000.0f;
            if (type == IMG_DOUBLE) reinterpret_cast<double*>(typed->store->buffer)[i] = double(g) * -1e-3 * -1.0 - 7.0;
        }
        EXPECT_EQ(Traced(*typed, seeds), expected) << "type " << type;
    }
}

TEST(TraceRidges, OnlyBinaryDestinationsAndTheSeedChecks) {
    auto grey = RidgeRow(5, 4, 1);
    auto seeds = BinaryFromRows({"00000", "00100", "00000", "00000"});
    OZO_Image1 notBinary(5, 4);
    // Sizes match and both inputs are present, so the destination type is the only ground for
    // refusal.
    EXPECT_EQ(notBinary.TraceRidges(grey.get(), seeds.get()), ST_NOT_FOR_TYPE);
    OZO_ImageB out(5, 4), wider(6, 4), higher(5, 5);
    // 4 is not a value of a binary mask, so even a write of 0 or 1 by a refused call would show in
    // the final comparison of all 20 bytes.
    std::memset(out.store->buffer, 4, 20);
    EXPECT_EQ(out.TraceRidges(grey.get(), nullptr), ST_NO_SOURCE);
    EXPECT_EQ(out.TraceRidges(grey.get(), &wider), ST_WIDTH_DIFFERS);
    EXPECT_EQ(out.TraceRidges(grey.get(), &higher), ST_HEIGHT_DIFFERS);
    // The grey plane is read over the whole destination: a missing or smaller one is refused too.
    auto small = RidgeRow(4, 4, 1);
    EXPECT_EQ(out.TraceRidges(nullptr, seeds.get()), ST_NO_SOURCE);
    EXPECT_EQ(out.TraceRidges(small.get(), seeds.get()), ST_WIDTH_DIFFERS);
    EXPECT_EQ(std::vector<uint8_t>(out.store->buffer, out.store->buffer + 20), std::vector<uint8_t>(20, 4));
}
