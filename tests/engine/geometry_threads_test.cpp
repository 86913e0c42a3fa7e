// The resampling and geometry operations split their rows over threads: one thread and all threads
// give the same bits, on images large enough to be split.
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "platform/parallel.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;

namespace {

using Image = std::unique_ptr<OZO_Image>;

// Doubles are built as whole sixteenths from -625 to 625, since raw random bits could come out as
// NaN or infinity. Other types take a random byte in each of the store's byteSize bytes. The same
// seed gives the same picture again.
Image RandomImage(int width, int height, int type, unsigned seed) {
    Image image(CreateImageOfType(width, height, type));
    std::mt19937 random(seed);
    uint8_t* pixels = image->store->Pin();
    if (type == IMG_DOUBLE) {
        auto* d = reinterpret_cast<double*>(pixels);
        for (int64_t i = 0; i < image->PixelCount(); ++i) d[i] = double(int(random() % 20001) - 10000) / 16.0;
    } else {
        for (int64_t i = 0; i < image->store->byteSize; ++i) pixels[i] = uint8_t(random());
    }
    image->store->Unpin();
    return image;
}

// Source and destination sizes are given separately because the destination is created before the
// call and has to fit what the operation produces. The call returns a status, 0 for success.
struct Operation {
    std::string name;
    int sourceWidth, sourceHeight, width, height;
    std::function<int(OZO_Image&, const OZO_Image*)> call;
};

TEST(GeometryThreads, OneThreadAndAllThreadsGiveTheSameBits) {
    // The height is odd, so H / 2 is 257 and halving meets a leftover row, while W / 2 is exactly
    // 515.
    const int W = 1030, H = 515;
    // Expanding by half gives 2060 x 1029, and contract starts from that size to come back to 1030
    // x 515. The half shift takes 514 rows so that both sides are even. A mirror border of 33.5
    // goes with 66 extra pixels per axis, 33 on a side.
    const std::vector<Operation> operations = {
        {"upsample", W, H, 2 * W, 2 * H, [](OZO_Image& d, const OZO_Image* s) { return d.Upsample(s); }},
        {"duplicate", W, H, 2 * W, 2 * H, [](OZO_Image& d, const OZO_Image* s) { return d.DuplicateXY(s); }},
        {"halve", W, H, W / 2, H / 2, [](OZO_Image& d, const OZO_Image* s) { return d.HalveByAveraging(s); }},
        {"downsample", W, H, W / 2, H / 2, [](OZO_Image& d, const OZO_Image* s) { return d.Downsample(s); }},
        {"resample", W, H, 700, 300, [](OZO_Image& d, const OZO_Image* s) { return d.ResampleFrom(s); }},
        {"left turn", W, H, H, W, [](OZO_Image& d, const OZO_Image* s) { return d.RotateLeft90(s); }},
        {"right turn", W, H, H, W, [](OZO_Image& d, const OZO_Image* s) { return d.RotateRight90(s); }},
        {"half shift", W, 514, W, 514, [](OZO_Image& d, const OZO_Image* s) { return d.ShiftHalfImage(s); }},
        {"expand half", W, H, W + 2 * (W / 2), H + 2 * (H / 2), [](OZO_Image& d, const OZO_Image* s) { return d.ExpandHalf(s); }},
        {"contract", W + 2 * (W / 2), H + 2 * (H / 2), W, H, [](OZO_Image& d, const OZO_Image* s) { return d.ContractQuarter(s); }},
        {"mirror border", W, H, W + 66, H + 66, [](OZO_Image& d, const OZO_Image* s) { return d.ExpandMirrorBorder(s, 33.5); }},
        {"crop border", W, H, W - 66, H - 66, [](OZO_Image& d, const OZO_Image* s) { return d.CropBorder(s, 33); }},
        {"region", W, H, 600, 400, [](OZO_Image& d, const OZO_Image* s) { return d.CopyRegion(s, 17, 101); }},
    };
    for (int type : {IMG_GREY8, IMG_RGB24, IMG_DOUBLE}) {
        for (const Operation& op : operations) {
            SCOPED_TRACE(op.name + " on type " + std::to_string(type));
            auto source = RandomImage(op.sourceWidth, op.sourceHeight, type, unsigned(type * 7 + op.width));
            Image serial(CreateImageOfType(op.width, op.height, type));
            Image parallel(CreateImageOfType(op.width, op.height, type));
            {
                // The limit ends with the inner block, so the second call runs without it.
                ozo::ScopedThreadLimit one(1);
                ASSERT_EQ(op.call(*serial, source.get()), 0);
            }
            ASSERT_EQ(op.call(*parallel, source.get()), 0);
            // The comparison is on bytes even for doubles, so 0.0 against -0.0 would count as a
            // difference.
            EXPECT_EQ(ElementsOf<uint8_t>(*parallel), ElementsOf<uint8_t>(*serial));
        }
    }
}

}  // namespace
