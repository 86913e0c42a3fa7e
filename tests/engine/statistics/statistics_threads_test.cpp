// Statistics, thresholds and re-mappings split over threads give the bits of one thread.
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "platform/parallel.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;

namespace {

// Just above 16 chunks of 65536 pixels, the least that splits the 16-bit histogram over threads;
// every other statistic here splits at fewer.
constexpr int kW = 1031, kH = 1049;

// Fills the whole store with reproducible values: the same seed gives the same pixels. The element
// count comes from the byte size, so RGB and complex images get noise in all their planes. Values
// lie below top, which keeps the cast to T in range: 256 gives bytes 0 to 255, and 4e9 stays under
// 4294967296.
template <class T>
std::unique_ptr<OZO_Image> Noise(int type, unsigned seed, double top) {
    std::unique_ptr<OZO_Image> image(CreateImageOfType(kW, kH, type));
    T* p = reinterpret_cast<T*>(image->store->Pin());
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(0, top);
    const int64_t n = image->store->byteSize / int64_t(sizeof(T));
    for (int64_t i = 0; i < n; ++i) p[i] = T(value(random));
    image->store->Unpin();
    return image;
}

// The outputs of run() on fresh images, once on one thread and once on all.
template <class Out>
void ExpectSameOnAllThreads(const std::function<Out()>& run) {
    Out one;
    {
        // The inner braces end the limit before the second run, which would otherwise be held to
        // one thread as well.
        ozo::ScopedThreadLimit limit(1);
        one = run();
    }
    // Vector equality has no tolerance, so even a last-bit change from adding partial sums in
    // another order fails.
    EXPECT_EQ(one, run());
}

// Gathers mean, deviation and sum in one vector so that a single comparison covers them. The
// second components matter for two-part values such as complex ones.
std::vector<double> Statistics(OZO_Image& image) {
    // Both runs read the same image object, so each must first declare the pixels changed; an
    // answer kept from the one-thread run would make the comparison empty.
    image.PixelsChanged();
    const PixelValue mean = image.GetMean(), deviation = image.GetStdDev();
    return {mean.d1, mean.d2, deviation.d1, deviation.d2, image.GetSum()};
}

TEST(StatisticsThreadsTest, OneThreadEqualsAllThreads) {
    std::vector<std::unique_ptr<OZO_Image>> images;
    images.push_back(Noise<uint8_t>(IMG_GREY8, 1, 256));
    images.push_back(Noise<uint16_t>(IMG_GREY16, 2, 65536));
    images.push_back(Noise<uint32_t>(IMG_UINT32, 3, 4e9));
    images.push_back(Noise<float>(IMG_FLOAT, 4, 1e3));
    images.push_back(Noise<uint8_t>(IMG_RGB24, 5, 256));
    images.push_back(Noise<double>(IMG_COMPLEX, 6, 1e3));
    for (auto& image : images) {
        ExpectSameOnAllThreads<std::vector<double>>([&] { return Statistics(*image); });
        std::unique_ptr<OZO_Image> binary(CreateImageOfType(kW, kH, IMG_BINARY));
        for (int method = 0; method < 4; ++method) {
            ExpectSameOnAllThreads<std::vector<uint8_t>>([&] {
                image->PixelsChanged();
                int status = 0;
                if (method == 0) status = binary->ThresholdSIS(image.get());
                if (method == 1) status = binary->ThresholdBCV(image.get());
                if (method == 2) status = binary->ThresholdIsoData(image.get());
                // The fixed level 100 lies inside the range of each noise image, so both marks can
                // occur.
                if (method == 3) status = binary->ThresholdAboveValue(image.get(), PixelValue::Real(100));
                EXPECT_EQ(status, 0);
                return ElementsOf<uint8_t>(*binary);
            });
        }
        std::unique_ptr<OZO_Image> remapped(CreateImageOfType(kW, kH, image->TypeCode()));
        // The result is read as bytes whatever the pixel type, so float and double outputs are
        // compared bit for bit.
        ExpectSameOnAllThreads<std::vector<uint8_t>>([&] {
            EXPECT_EQ(remapped->RemapHistogram(image.get(), 0.5, 0), 0);
            return ElementsOf<uint8_t>(*remapped);
        });
    }
}

}  // namespace
