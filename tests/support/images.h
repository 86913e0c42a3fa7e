#pragma once
// Images of every type code made from element lists and read back, and the status a call throws.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/pixel_types.h"
#include "engine/core/raise_status.h"
#include "engine/image_factory.h"
#include "engine/images.h"

namespace ozotest {

// An image of the type code, width x height, whose elements (all planes, one after the other) are
// given; the element count must fill the store exactly.
template <class T>
std::unique_ptr<OZOengine::OZO_Image> MakeImage(int typeCode, int width, int height, const std::vector<T>& elements) {
    std::unique_ptr<OZOengine::OZO_Image> image(OZOengine::CreateImageOfType(width, height, typeCode));
    EXPECT_NE(image, nullptr) << "type " << typeCode;
    if (!image) return image;
    EXPECT_EQ(int64_t(elements.size() * sizeof(T)), image->store->byteSize) << "type " << typeCode;
    if (int64_t(elements.size() * sizeof(T)) != image->store->byteSize) return image;
    uint8_t* pixels = image->store->Pin();
    std::memcpy(pixels, elements.data(), size_t(image->store->byteSize));
    image->store->Unpin();
    return image;
}

// Every element of the image's store (all planes, one after the other) read as T.
template <class T>
std::vector<T> ElementsOf(const OZOengine::OZO_BasicImage& image) {
    const uint8_t* pixels = image.store->Pin();
    const auto* first = reinterpret_cast<const T*>(pixels);
    std::vector<T> elements(first, first + image.store->byteSize / int64_t(sizeof(T)));
    image.store->Unpin();
    return elements;
}

// The status the call raises; 0 when it throws nothing.
inline int StatusOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const OZOengine::RaisedStatus& raised) {
        return raised.Status();
    }
    return 0;
}

// The nine pixel types, for typed tests that run an operation on every type.
using EveryPixelType =
    ::testing::Types<OZOengine::PixelType<OZOengine::IMG_BINARY>, OZOengine::PixelType<OZOengine::IMG_GREY8>,
                     OZOengine::PixelType<OZOengine::IMG_GREY16>, OZOengine::PixelType<OZOengine::IMG_RGB24>,
                     OZOengine::PixelType<OZOengine::IMG_UINT32>, OZOengine::PixelType<OZOengine::IMG_FLOAT>,
                     OZOengine::PixelType<OZOengine::IMG_DOUBLE>, OZOengine::PixelType<OZOengine::IMG_COMPLEX>,
                     OZOengine::PixelType<OZOengine::IMG_SPECTRUM>>;

// An image of the type code with whatever the allocator left in it.
inline std::unique_ptr<OZOengine::OZO_Image> NewImage(int width, int height, int typeCode) {
    return std::unique_ptr<OZOengine::OZO_Image>(OZOengine::CreateImageOfType(width, height, typeCode));
}

// Fills every plane with a seeded pattern of small values (0 and 1 on binary images).
template <class P>
void FillPattern(OZOengine::OZO_Image& image, int seed) {
    using T = typename P::element_type;
    auto* e = reinterpret_cast<T*>(image.store->buffer);
    const int64_t n = image.PixelCount() * P::planes;
    for (int64_t i = 0; i < n; ++i) e[i] = P::binary ? T((i * 7 + seed) % 3 == 0) : T((i * 37 + seed * 11) % 97);
}

// Plane p of an image whose pixels are in memory.
template <class P>
std::vector<typename P::element_type> PlaneElements(const OZOengine::OZO_Image& image, int p) {
    using T = typename P::element_type;
    const auto* e = reinterpret_cast<const T*>(image.store->buffer) + image.PixelCount() * p;
    return std::vector<T>(e, e + image.PixelCount());
}

}  // namespace ozotest
