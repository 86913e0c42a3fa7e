#pragma once
// Images of every type code made from element lists and read back, and the status a call throws.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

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

// The int status the call throws; 0 when it throws nothing.
inline int StatusOf(const std::function<void()>& call) {
    try {
        call();
    } catch (int status) {
        return status;
    }
    return 0;
}

}  // namespace ozotest
