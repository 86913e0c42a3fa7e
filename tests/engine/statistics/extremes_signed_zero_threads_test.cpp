// The least and greatest values of float and double images whose zeros carry both signs (and NaN):
// one thread gives the bits of all threads, and both give the sign of a plain scan in pixel order
// that keeps the first of equal values.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "platform/parallel.h"
#include "tests/support/signed_zeros.h"

using namespace OZOengine;
using ozotest::kSignedZeroSide;
using ozotest::SignedZeroPlane;

namespace {

template <class T>
std::unique_ptr<OZO_Image> ImageOf(const std::vector<T>& plane, int type) {
    std::unique_ptr<OZO_Image> image(CreateImageOfType(kSignedZeroSide, kSignedZeroSide, type));
    std::memcpy(image->store->Pin(), plane.data(), plane.size() * sizeof(T));
    image->store->Unpin();
    image->PixelsChanged();
    return image;
}

// The first of the least (or greatest) values in pixel order, NaNs passed over.
template <class T>
T FirstExtreme(const std::vector<T>& plane, bool maximum) {
    T best = std::numeric_limits<T>::quiet_NaN();
    for (const T v : plane) {
        if (std::isnan(v)) continue;
        if (std::isnan(best) || (maximum ? v > best : v < best)) best = v;
    }
    return best;
}

template <class T>
void ExpectExtremesOnAnyThreadCount(int type) {
    for (const int nanEvery : {0, 4099}) {
        const std::vector<T> mixed = SignedZeroPlane<T>(14, nanEvery);
        // Zeros that are the least value, and zeros that are the greatest.
        std::vector<T> least(mixed), greatest(mixed);
        for (T& v : least)
            if (v < 0) v = T(1);
        for (T& v : greatest)
            if (v > 0) v = T(-1);
        const std::vector<T>* planes[] = {&mixed, &least, &greatest};
        for (const std::vector<T>* plane : planes) {
            for (const bool maximum : {false, true}) {
                double one = 0;
                {
                    ozo::ScopedThreadLimit limit(1);
                    auto image = ImageOf(*plane, type);
                    one = (maximum ? image->GetMaxValue() : image->GetMinValue()).d1;
                }
                auto image = ImageOf(*plane, type);
                const double all = (maximum ? image->GetMaxValue() : image->GetMinValue()).d1;
                const double expected = double(FirstExtreme(*plane, maximum));
                EXPECT_EQ(std::memcmp(&one, &all, sizeof(double)), 0) << one << " and " << all;
                EXPECT_EQ(std::memcmp(&one, &expected, sizeof(double)), 0)
                    << (maximum ? "maximum " : "minimum ") << one << ", scan " << expected;
            }
        }
    }
}

TEST(ExtremesSignedZeroThreads, FloatAndDoubleImages) {
    ExpectExtremesOnAnyThreadCount<float>(IMG_FLOAT);
    ExpectExtremesOnAnyThreadCount<double>(IMG_DOUBLE);
}

}  // namespace
