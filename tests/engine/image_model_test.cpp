/*
 * Checks the image classes from the outside: what the factory builds for each type code, how
 * planes lie in the store's single buffer, how geometry is compared, and how nearest-neighbour
 * copies pick their pixels. The later tests turn to state that must not linger, namely pins on a
 * store after a kernel ends or fails, and cached values after the pixels change. Several tests
 * walk all nine type codes, so a new code needs a row in the table and a wider loop.
 */
#include <memory>
#include <numeric>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_memory.h"
#include "engine/core/raise_status.h"
#include "engine/filters/resample_nearest.h"
#include "engine/image_factory.h"
#include "engine/image_pins.h"
#include "engine/images.h"
#include "tests/support/pixel_stores.h"

using namespace OZOengine;
using ozotest::LoseThePixels;

namespace {

// What one type code must produce: the class, the image format and the layout of its store.
struct TypeRow {
    int type;
    // A reference because type_info cannot be copied; the objects typeid yields live until the
    // program ends.
    const std::type_info& cls;
    int bpp, floating, spectrum;
    // Not the image's own code: codes 1 and 2 share store type 2, and codes 8 and 9 share store
    // type 8.
    int storeType;
    // Summed over all channels, so code 4 has 3 bytes in 3 channels and code 8 has 16 bytes in 2.
    // Code 1 takes a whole byte per pixel although its bpp is 1.
    int64_t bytesPerPixel;
    int channels;
};

const TypeRow kTypes[] = {
    {1, typeid(OZO_ImageB), 1, 0, 0, 2, 1, 1},     {2, typeid(OZO_Image1), 8, 0, 0, 2, 1, 1},
    {3, typeid(OZO_Image2), 16, 0, 0, 3, 2, 1},    {4, typeid(OZO_Image3), 24, 0, 0, 4, 3, 3},
    {5, typeid(OZO_Image4), 32, 0, 0, 5, 4, 1},    {6, typeid(OZO_ImageF), 32, 1, 0, 6, 4, 1},
    {7, typeid(OZO_Image8), 64, 1, 0, 7, 8, 1},    {8, typeid(OZO_Image8C), 128, 1, 0, 8, 16, 2},
    {9, typeid(OZO_Image8C), 128, 1, 1, 8, 16, 2},
};

}  // namespace

// With 7 x 5 = 35 pixels, code 8 must give 35 * 16 = 560 bytes, split into two planes of 280. A
// new image also starts with its caches unset.
TEST(ImageModel, EveryTypeCodeMakesItsClassFormatAndStore) {
    for (const TypeRow& row : kTypes) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(7, 5, row.type));
        ASSERT_TRUE(image) << row.type;
        EXPECT_EQ(typeid(*image), row.cls) << row.type;
        EXPECT_EQ(image->format.typeCode, row.type);
        EXPECT_EQ(image->format.bpp, row.bpp) << row.type;
        EXPECT_EQ(image->format.floating, row.floating) << row.type;
        EXPECT_EQ(image->format.spectrum, row.spectrum) << row.type;
        EXPECT_EQ(image->store->format.typeCode, row.storeType) << row.type;
        EXPECT_EQ(image->store->byteSize, 35 * row.bytesPerPixel) << row.type;
        EXPECT_EQ(image->store->channels, row.channels) << row.type;
        EXPECT_EQ(image->store->planeBytes * row.channels, image->store->byteSize) << row.type;
        EXPECT_NE(image->store->buffer, nullptr);
        EXPECT_EQ(image->originalWidth, 7);
        EXPECT_EQ(image->originalHeight, 5);
        EXPECT_TRUE(image->cache.cachedMax.IsUnset());
        EXPECT_EQ(image->cache.histogram, nullptr);
        EXPECT_EQ(image->cache.derivedPlane, nullptr);
    }
    // The codes just outside the table give null instead of throwing.
    EXPECT_EQ(CreateImageOfType(2, 2, 0), nullptr);
    EXPECT_EQ(CreateImageOfType(2, 2, 10), nullptr);
}

// The differences count elements, not bytes: 4 x 3 pixels put the next plane 12 elements on,
// whether an element is one byte or eight. Asking an image for a plane its type lacks gives null.
TEST(ImageModel, PlanesFollowEachOtherInOneBuffer) {
    OZO_Image3 rgb(4, 3);
    EXPECT_EQ(rgb.planeSize, 12);
    EXPECT_EQ(rgb.GetGreenPlane() - rgb.GetRedPlane(), 12);
    EXPECT_EQ(rgb.GetBluePlaneConst() - rgb.GetRedPlaneConst(), 24);
    OZO_Image8C complex(4, 3);
    EXPECT_EQ(complex.GetImaginaryPlane() - complex.GetRealPlane(), 12);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(complex.GetRealPlaneConst()), complex.store->buffer);
    OZO_Image1 grey(4, 3);
    EXPECT_EQ(grey.GetRedPlane(), nullptr);
    EXPECT_EQ(grey.GetRealPlane(), nullptr);
}

// The first difference found is the answer, so 9 x 7 of type 3 reports the width although all
// three differ.
TEST(ImageModel, CompareGeometryReportsWidthThenHeightThenType) {
    OZO_Image1 destination(8, 6);
    struct Case { int w, h, type; int expected; };
    const Case cases[] = {
        {8, 6, 2, 0}, {9, 7, 3, ST_WIDTH_DIFFERS}, {8, 7, 3, ST_HEIGHT_DIFFERS}, {8, 6, 3, ST_TYPE_DIFFERS},
        {8, 6, 1, ST_TYPE_DIFFERS},  // binary and 8-bit share a store type, not a type code
    };
    for (const Case& c : cases) {
        std::unique_ptr<OZO_Image> other(CreateImageOfType(c.w, c.h, c.type));
        EXPECT_EQ(destination.CompareGeometry(other.get()), c.expected) << c.w << "x" << c.h << " type " << c.type;
    }
    EXPECT_EQ(destination.CompareGeometry(nullptr), ST_NO_SOURCE);
    // Both have the same class and store type, so only the type code tells them apart.
    OZO_Image8C complex(8, 6);
    std::unique_ptr<OZO_Image> spectrum(CreateImageOfType(8, 6, IMG_SPECTRUM));
    EXPECT_EQ(CompareGeometry(&complex, spectrum.get()), ST_TYPE_DIFFERS);
}

// The entries are offsets from a pixel in a row-major buffer, so they depend on the width alone:
// with 10 columns the upper left is -10 - 1 = -11 and the lower right 10 + 1 = 11.
TEST(ImageModel, NeighbourRingRunsClockwiseFromUpperLeft) {
    OZO_ImageB image(10, 4);
    const int32_t expected[8] = {-11, -10, -9, 1, 11, 10, 9, -1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(image.neighbourRing[i], expected[i]) << i;
}

TEST(ImageModel, ConstructorFromSourceResamplesEveryPlane) {
    // 4 x 4 source with distinct pixels; a 2 x 2 copy keeps rows and columns 0 and 2.
    for (int type = 1; type <= 9; ++type) {
        std::unique_ptr<OZO_Image> source(CreateImageOfType(4, 4, type));
        const int64_t bytesPerPixel = source->store->byteSize / 16;
        // The largest store here has 256 bytes, so the pattern repeats only in its last five,
        // which belong to a pixel the copy does not pick.
        for (int64_t i = 0; i < source->store->byteSize; ++i) source->store->buffer[i] = uint8_t(i % 251);
        std::unique_ptr<OZO_Image> copy(CreateImageLike(2, 2, source.get()));
        ASSERT_TRUE(copy) << type;
        EXPECT_EQ(copy->format, source->format) << type;
        const int planes = source->store->channels;
        const int64_t elementBytes = bytesPerPixel / planes;
        // Plane lengths in bytes. For type 8 an element has 16 / 2 = 8 bytes, so the second plane
        // starts at byte 128 in the source and at byte 32 in the copy.
        const int64_t sourcePlane = 16 * elementBytes, copyPlane = 4 * elementBytes;
        // Source pixel indices, row * 4 + column, for rows and columns 0 and 2.
        const int picks[4] = {0, 2, 8, 10};
        for (int p = 0; p < planes; ++p) {
            for (int k = 0; k < 4; ++k) {
                for (int64_t b = 0; b < elementBytes; ++b) {
                    EXPECT_EQ(copy->store->buffer[p * copyPlane + k * elementBytes + b],
                              source->store->buffer[p * sourcePlane + picks[k] * elementBytes + b])
                        << "type " << type << " plane " << p << " pixel " << k;
                }
            }
        }
    }
}

TEST(ImageModel, ACopyOfAnImageWhosePixelsAreLostIsNoCopy) {
    OZO_Image2 model(4, 4);
    LoseThePixels(model);
    EXPECT_EQ(CreateImageLike(2, 2, &model), nullptr);
    // The failed copy must not leave the source pinned either.
    EXPECT_FALSE(model.store->InUse());
}

TEST(ImageModel, ResampleNearestReducesAndDoubles) {
    const uint8_t row5[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // 5 wide, 2 high
    uint8_t reduced[2];
    // Heights come before widths in both size pairs. Going from 5 columns to 2 is a factor of 2.5,
    // and the second output pixel comes from column 2, which holds 3.
    ResampleNearest(row5, 2, 5, reduced, 1, 2);
    EXPECT_EQ(reduced[0], 1);
    EXPECT_EQ(reduced[1], 3);
    const float ab[2] = {1.5f, -2.0f};
    float doubled[8];
    ResampleNearest(ab, 1, 2, doubled, 2, 4);
    const float expected[8] = {1.5f, 1.5f, -2.0f, -2.0f, 1.5f, 1.5f, -2.0f, -2.0f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(doubled[i], expected[i]) << i;
    std::vector<uint16_t> six(36);
    std::iota(six.begin(), six.end(), 0);
    uint16_t three[9];
    ResampleNearest(six.data(), 6, 6, three, 3, 3);
    // Each value equals its source index, 12 * row + 2 * column of the result, so 14 is row 2,
    // column 2 of the source.
    const uint16_t kept[9] = {0, 2, 4, 12, 14, 16, 24, 26, 28};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(three[i], kept[i]) << i;
}

TEST(ImageModel, PinsAreReleasedInOrderOnEveryPath) {
    OZO_Image2 a(3, 3), b(3, 3);
    {
        PinnedImages pins{&a, &b};
        EXPECT_EQ(a.store->PinCount(), 1);
        EXPECT_EQ(b.store->PinCount(), 1);
        EXPECT_EQ(pins.Pixels<uint16_t>(0), reinterpret_cast<uint16_t*>(a.store->buffer));
    }
    EXPECT_EQ(a.store->PinCount(), 0);
    EXPECT_EQ(b.store->PinCount(), 0);
    // A kernel that throws a status leaves nothing pinned and the status becomes the answer.
    const int status = RunKernel([&] {
        PinnedImages pins{&a, &b};
        RaiseStatus(ST_KERNEL_REFUSED_3014);
        // Not reached; it gives the lambda its int result.
        return 0;
    });
    EXPECT_EQ(status, ST_KERNEL_REFUSED_3014);
    EXPECT_FALSE(a.store->InUse());
    EXPECT_FALSE(b.store->InUse());
    // A store that lost its pixels refuses the pin; the ones pinned before it are released.
    LoseThePixels(b);
    // The refusal comes after a was pinned but while pins is still being built, so the body never
    // runs and its 0 is not returned.
    EXPECT_EQ(RunKernel([&] { PinnedImages pins{&a, &b}; return 0; }), ST_CACHE_RESTORE_FAILED);
    EXPECT_FALSE(a.store->InUse());
    EXPECT_FALSE(b.store->InUse());
}

TEST(ImageModel, TooLargeAnImageFailsWithTheStandardException) {
    // 2^60 pixels of 16 bytes make 2^64, which wraps to 0 in 64 bits; the size must be refused,
    // not taken as an empty image.
    EXPECT_THROW(OZO_Image8C(1 << 30, 1 << 30), std::bad_alloc);
    // A negative side has to end in the same exception.
    EXPECT_THROW(OZO_Image1(-4, 4), std::bad_alloc);
}

TEST(ImageModel, PixelsChangedDropsTheCaches) {
    OZO_Image8 image(2, 2);
    image.cache.cachedMax = PixelValue::Real(5);
    image.cache.cachedMin = PixelValue::Real(1);
    image.cache.cachedDisplayMax = PixelValue::Real(4);
    // release() hands the block to the raw pointer; otherwise the temporary owner would free it at
    // the end of this statement and leave the field dangling.
    image.cache.distanceMap = MakeImageMemory<int32_t>(4).release();
    image.PixelsChanged();
    EXPECT_TRUE(image.cache.cachedMax.IsUnset());
    EXPECT_TRUE(image.cache.cachedMin.IsUnset());
    EXPECT_TRUE(image.cache.cachedDisplayMax.IsUnset());
    EXPECT_EQ(image.cache.distanceMap, nullptr);
}
