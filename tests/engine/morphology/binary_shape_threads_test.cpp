// The parallel loops of the fills, outline, thinning and segmentation by lines give the same
// pixels on one thread and on all threads.
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/images.h"
#include "platform/parallel.h"
#include "tests/engine/morphology/mask_fixtures.h"

using namespace OZOengine;

namespace {

// Owns the output image for one call and copies its whole buffer out before the image is freed on
// return. The status is checked with EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::vector<uint8_t> PixelsAfter(const std::function<int(OZO_Image&)>& call, std::unique_ptr<OZO_Image> out) {
    EXPECT_EQ(call(*out), 0);
    return std::vector<uint8_t>(out->store->buffer, out->store->buffer + out->store->byteSize);
}

}  // namespace

TEST(BinaryShapeThreads, OneThreadEqualsAllThreads) {
    const int w = 301, h = 517;
    auto mask = ozotest::BinaryFromBytes(w, h, ozotest::RandomMask(w, h, 0.6, 3));
    auto lines = ozotest::BinaryFromBytes(w, h, ozotest::RandomMask(w, h, 0.3, 4));
    OZO_ImageF grey(w, h);
    // The ramp restarts every 97 pixels; as 301 % 97 is 10, pixel 301 holds 3.7.
    for (int64_t i = 0; i < grey.PixelCount(); ++i) reinterpret_cast<float*>(grey.store->buffer)[i] = float(i % 97) * 0.37f;
    const std::function<int(OZO_Image&)> calls[] = {
        [&](OZO_Image& out) { return out.FloodFill4(mask.get()); },
        [&](OZO_Image& out) { return out.FillHoles8(mask.get()); },
        [&](OZO_Image& out) { return out.Outline(mask.get()); },
        [&](OZO_Image& out) { return out.Skeletonize(mask.get()); },
        [&](OZO_Image& out) { return out.Prune(lines.get()); },
        [&](OZO_Image& out) { return out.Reconstruct(mask.get(), lines.get()); },
    };
    for (const auto& call : calls) {
        std::vector<uint8_t> serial;
        {
            // The limit lasts only to the closing brace; without this inner scope the second run
            // would be held to one thread too, and the comparison would prove nothing.
            ozo::ScopedThreadLimit one(1);
            serial = PixelsAfter(call, std::make_unique<OZO_ImageB>(w, h));
        }
        EXPECT_EQ(PixelsAfter(call, std::make_unique<OZO_ImageB>(w, h)), serial);
    }
    // Kept out of the table because it writes to a float image. The results are compared as bytes,
    // so even a difference in the last bit of a float fails.
    auto segment = [&](OZO_Image& out) { return out.SegmentBySkeleton(&grey, lines.get()); };
    std::vector<uint8_t> serial;
    {
        ozo::ScopedThreadLimit one(1);
        serial = PixelsAfter(segment, std::make_unique<OZO_ImageF>(w, h));
    }
    EXPECT_EQ(PixelsAfter(segment, std::make_unique<OZO_ImageF>(w, h)), serial);
}
