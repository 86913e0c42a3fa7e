// Copying an image of the same type and size, on every type: the checks, the copy of every plane,
// the caches, and a source that cannot be reloaded.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "tests/support/images.h"
#include "tests/support/pixel_stores.h"

using namespace OZOengine;
using ozotest::NewImage;

namespace {

// Distinct elements in every plane (0 and 1 on a binary image).
template <class P>
void FillDistinct(OZO_Image& image, int seed) {
    using T = typename P::element_type;
    auto* elements = reinterpret_cast<T*>(image.store->buffer);
    const int64_t n = image.PixelCount() * P::planes;
    for (int64_t i = 0; i < n; ++i) elements[i] = P::binary ? T((i + seed) % 2) : T(i * 7 + seed);
}

std::vector<uint8_t> Bytes(const OZO_Image& image) {
    return std::vector<uint8_t>(image.store->buffer, image.store->buffer + image.store->byteSize);
}

template <class P>
class CopySameType : public ::testing::Test {};

using EveryType = ozotest::EveryPixelType;
TYPED_TEST_SUITE(CopySameType, EveryType);

TYPED_TEST(CopySameType, CopiesEveryPlaneAndForgetsWhatWasDerivedFromTheOldPixels) {
    using P = TypeParam;
    auto source = NewImage(5, 3, P::code);
    auto destination = NewImage(5, 3, P::code);
    FillDistinct<P>(*source, 3);
    FillDistinct<P>(*destination, 4);
    destination->cache.cachedMax = PixelValue::Real(99);
    EXPECT_EQ(destination->CopySameType(source.get()), 0);
    EXPECT_EQ(Bytes(*destination), Bytes(*source));
    EXPECT_TRUE(destination->cache.cachedMax.IsUnset());
    EXPECT_EQ(destination->store->PinCount(), 0);
    EXPECT_EQ(source->store->PinCount(), 0);
}

TYPED_TEST(CopySameType, ChecksComeFirstAndLeaveTheDestinationUntouched) {
    using P = TypeParam;
    // Complex and spectrum are two types: one does not copy into the other.
    const int other = P::code == IMG_COMPLEX ? IMG_SPECTRUM : P::code == IMG_SPECTRUM ? IMG_COMPLEX
                    : P::code == IMG_GREY8   ? IMG_GREY16
                                             : IMG_GREY8;
    struct Case {
        int width, height, type, status;
    };
    const Case cases[] = {
        {6, 3, P::code, ST_WIDTH_DIFFERS},
        {5, 4, P::code, ST_HEIGHT_DIFFERS},
        {5, 3, other, ST_TYPE_DIFFERS},
        {6, 4, other, ST_WIDTH_DIFFERS},  // the width is reported before the height and the type
        {5, 4, other, ST_HEIGHT_DIFFERS},
    };
    auto destination = NewImage(5, 3, P::code);
    FillDistinct<P>(*destination, 1);
    const std::vector<uint8_t> before = Bytes(*destination);
    destination->cache.cachedMax = PixelValue::Real(99);
    EXPECT_EQ(destination->CopySameType(nullptr), ST_NO_SOURCE);
    for (const Case& c : cases) {
        auto source = NewImage(c.width, c.height, c.type);
        EXPECT_EQ(destination->CopySameType(source.get()), c.status) << c.width << "x" << c.height << " type " << c.type;
    }
    EXPECT_EQ(Bytes(*destination), before);
    EXPECT_FALSE(destination->cache.cachedMax.IsUnset());
}

TYPED_TEST(CopySameType, ASourceWhosePixelsAreLostGives210AndReleasesBothStores) {
    using P = TypeParam;
    auto source = NewImage(5, 3, P::code);
    auto destination = NewImage(5, 3, P::code);
    destination->cache.cachedMax = PixelValue::Real(99);
    ozotest::LoseThePixels(*source);
    EXPECT_EQ(destination->CopySameType(source.get()), ST_CACHE_RESTORE_FAILED);
    EXPECT_EQ(destination->store->PinCount(), 0);
    EXPECT_EQ(source->store->PinCount(), 0);
    // Nothing was written, so nothing derived is dropped.
    EXPECT_FALSE(destination->cache.cachedMax.IsUnset());
}

}  // namespace
