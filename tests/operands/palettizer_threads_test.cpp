// The mapping splits bitmap rows over threads: one thread and all threads give the same bytes and
// the same status.
#include <gtest/gtest.h>
#include <optional>

#include "platform/parallel.h"

#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "engine/core/status_codes.h"
#include "operands/display_bitmap.h"
#include "operands/palettizer.h"

using namespace OZOengine::status_codes;
using OZOengine::PixelValue;

namespace {

// Maps once with one thread and once with the default team; both bitmaps and statuses must agree.
void ExpectSameOnAnyThreadCount(int bits, const std::function<int(OZO_Palettizer&, OZO_BMP&)>& map,
                                const std::function<void(OZO_Palettizer&)>& prepare, int bw, int bh, int status) {
    std::vector<uint8_t> blocks[2];
    int statuses[2];
    for (int k = 0; k < 2; ++k) {
        // One thread first, then as many as the machine gives.
        std::optional<ozo::ScopedThreadLimit> limit;
        if (k == 0) limit.emplace(1);
        OZO_Palettizer p(bits, 256);
        prepare(p);
        OZO_BMP bitmap(bw, bh, bits, false, 0);
        statuses[k] = map(p, bitmap);
        blocks[k].assign(bitmap.Block(), bitmap.Block() + bitmap.BlockSize());
    }
    EXPECT_EQ(statuses[0], status);
    EXPECT_EQ(statuses[1], status);
    if (status == 0) {
        EXPECT_EQ(blocks[0], blocks[1]);
    }
}

}  // namespace

TEST(PaletteMappingThreads, SameBytesAndStatusOnAnyThreadCount) {
    // Over a million converted pixels: the rows are split.
    const int w = 1501, h = 801;
    std::mt19937 gen(3);
    std::vector<uint16_t> words(size_t(w) * h);
    for (auto& v : words) v = uint16_t(gen() % 1001);
    std::vector<float> floats(size_t(w) * h);
    for (auto& v : floats) v = float(gen() % 100000) / 100.0f;
    std::vector<double> complex(2 * size_t(w) * h);
    for (auto& v : complex) v = double(gen() % 2001) / 2.0 - 500.0;

    auto range = [](double lo, double hi) {
        return [=](OZO_Palettizer& p) { ASSERT_EQ(p.SetRange(PixelValue::Real(lo), PixelValue::Real(hi)), 0); };
    };
    auto gamma = [](OZO_Palettizer& p) {
        ASSERT_EQ(p.SetRange(PixelValue::Real(0), PixelValue::Real(1000)), 0);
        ASSERT_EQ(p.SetGamma(0.7), 0);
    };
    auto map16 = [&](OZO_Palettizer& p, OZO_BMP& b) { return MapPixelsToBitmap(p, w, h, words.data(), b); };
    auto mapF = [&](OZO_Palettizer& p, OZO_BMP& b) { return MapPixelsToBitmap(p, w, h, floats.data(), b); };
    auto mapC = [&](OZO_Palettizer& p, OZO_BMP& b) { return MapPixelsToBitmap(p, w, h, 128, complex.data(), b); };

    ExpectSameOnAnyThreadCount(16, map16, range(0, 1000), w, h, 0);
    ExpectSameOnAnyThreadCount(16, map16, gamma, w, h, 0);
    ExpectSameOnAnyThreadCount(16, map16, range(0, 1000), 333, 201, 0);
    ExpectSameOnAnyThreadCount(32, mapF, range(0, 1000), w, h, 0);
    ExpectSameOnAnyThreadCount(128, mapC, [](OZO_Palettizer& p) {
        ASSERT_EQ(p.SetRange(PixelValue::Complex(-500, -500), PixelValue::Complex(500, 500)), 0);
    }, w, h, 0);

    // NaN and infinities scattered over the rows: the same bytes whatever the split.
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
    for (size_t i = 0; i < floats.size(); i += 101) floats[i] = specials[(i / 101) % 3];
    ExpectSameOnAnyThreadCount(32, mapF, range(0, 1000), w, h, 0);

    // A value beyond the range on one late row: the serial status, whatever the split.
    words[size_t(h - 3) * w + 17] = 5000;
    ExpectSameOnAnyThreadCount(16, map16, range(0, 1000), w, h, ST_COLOUR_INDEX_OUTSIDE_PALETTE);
    floats[size_t(5) * w + 2] = 1e6f;
    ExpectSameOnAnyThreadCount(32, mapF, range(0, 1000), w, h, ST_COLOUR_INDEX_OUTSIDE_PALETTE);
}
