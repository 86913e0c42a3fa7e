// Morphology slots on every pixel type: each plane against the kernels (themselves checked against a
// per-pixel oracle), both flat-mask paths, the checks and their order, opening and closing.
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/morphology/grey_morphology.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::NewImage;

namespace {

// Cells are given row by row, one byte each, and there must be no more of them than width *
// height, since the copy length comes from the vector. Width comes first here, whereas the kernels
// take height first.
std::unique_ptr<OZO_Image> Mask(int width, int height, const std::vector<uint8_t>& cells) {
    auto mask = NewImage(width, height, IMG_BINARY);
    std::memcpy(mask->store->buffer, cells.data(), cells.size());
    return mask;
}

// Planes lie one after another, not interleaved by pixel. In a 23 x 17 image a plane has 391
// elements, so plane 2 starts at element 782. T has to be the element type of the image's code, as
// the pointer arithmetic counts in T.
template <class T>
T* Plane(OZO_Image& image, int p) {
    return reinterpret_cast<T*>(image.store->buffer) + int64_t(p) * image.width * image.height;
}

// Values are 0 or 1 for bits, 0 to 199 for integer types, which fits the 8-bit ones, and -50 to
// 149 for floating types, so that negative values are covered too. The remainder is cast to int
// before 50 is subtracted, because the generator's result is unsigned.
template <class T>
void Fill(OZO_Image& image, int planes, std::mt19937& rng, bool bits) {
    for (int p = 0; p < planes; ++p)
        for (int64_t i = 0; i < int64_t(image.width) * image.height; ++i)
            Plane<T>(image, p)[i] = bits ? T(rng() % 2) : T(int(rng() % 200) - (std::is_floating_point_v<T> ? 50 : 0));
}

// The copy holds plane 0 first, then the next ones, the same layout in which the expected vectors
// are filled.
template <class T>
std::vector<T> Planes(OZO_Image& image, int planes) {
    const int64_t n = int64_t(image.width) * image.height * planes;
    return std::vector<T>(Plane<T>(image, 0), Plane<T>(image, 0) + n);
}

struct TypeCase {
    int code, planes, bytes;
};

// Every type with its element width; the kernel results per plane are the expectation.
template <class T>
void CheckType(int code, int planes) {
    // Seeding with the type code gives each type its own repeatable data.
    std::mt19937 rng(code);
    // Width and height differ, so that an exchange of the two would show in the results.
    const int w = 23, h = 17;
    const bool bits = code == IMG_BINARY;
    auto source = NewImage(w, h, code);
    Fill<T>(*source, planes, rng, bits);
    struct MaskCase {
        int kh, kw;
        std::vector<uint8_t> cells;
        bool convex;
    };
    // Height comes first, then width, then the cells by row. The set mixes off-centre, even-sized
    // and gapped masks. The 2 x 3 mask 011 / 110 is still convex, since the set cells of each row
    // and column are contiguous; the 3 x 4 one is not, as its first row 1010 has a gap.
    const MaskCase masks[] = {{1, 3, {1, 1, 0}, true},
                              {1, 5, {1, 0, 1, 0, 1}, false},
                              {3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, true},
                              {3, 4, {1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0}, false},
                              {2, 3, {0, 1, 1, 1, 1, 0}, true}};
    for (const MaskCase& m : masks) {
        auto mask = Mask(m.kw, m.kh, m.cells);
        // Convexity decides which flat-mask path runs, so this confirms that the table reaches
        // both.
        EXPECT_EQ(mask->IsRowColumnConvex(), m.convex) << m.kh << "x" << m.kw;
        // The kernels take a value for each mask cell; zeros make the structuring element flat,
        // which is what the FlatMask methods are compared with.
        const std::vector<T> zeros(m.cells.size(), T(0));
        std::vector<T> dilated(size_t(w * h * planes)), eroded(dilated.size()), open(dilated.size()), close(dilated.size());
        for (int p = 0; p < planes; ++p) {
            // This is the start of plane p in the expected vectors, matching the offset that Plane
            // uses in the image.
            const size_t at = size_t(p) * w * h;
            ASSERT_EQ(GreyDilateKernel(Plane<T>(*source, p), h, w, dilated.data() + at, zeros.data(), m.cells.data(), m.kh, m.kw), 0);
            ASSERT_EQ(GreyErodeKernel(Plane<T>(*source, p), h, w, eroded.data() + at, zeros.data(), m.cells.data(), m.kh, m.kw), 0);
            ASSERT_EQ(GreyOpenKernel(Plane<T>(*source, p), h, w, open.data() + at, zeros.data(), m.cells.data(), m.kh, m.kw), 0);
            ASSERT_EQ(GreyCloseKernel(Plane<T>(*source, p), h, w, close.data() + at, zeros.data(), m.cells.data(), m.kh, m.kw), 0);
        }
        // The same destination serves all four operations, so each must overwrite every pixel left
        // by the one before.
        auto out = NewImage(w, h, code);
        ASSERT_EQ(out->DilateFlatMask(source.get(), mask.get()), 0);
        EXPECT_EQ(Planes<T>(*out, planes), dilated) << m.kh << "x" << m.kw;
        ASSERT_EQ(out->ErodeFlatMask(source.get(), mask.get()), 0);
        EXPECT_EQ(Planes<T>(*out, planes), eroded) << m.kh << "x" << m.kw;
        ASSERT_EQ(out->OpenFlatMask(source.get(), mask.get()), 0);
        EXPECT_EQ(Planes<T>(*out, planes), open) << m.kh << "x" << m.kw;
        ASSERT_EQ(out->CloseFlatMask(source.get(), mask.get()), 0);
        EXPECT_EQ(Planes<T>(*out, planes), close) << m.kh << "x" << m.kw;
    }
    // Elementary square and cross.
    const std::vector<uint8_t> square(9, 1), cross{0, 1, 0, 1, 1, 1, 0, 1, 0};
    const std::vector<T> zeros(9, T(0));
    // The flag pairs the full square with the Elem8 methods and the cross, the centre and its four
    // side neighbours, with the Elem4 methods.
    for (const bool eight : {true, false}) {
        const std::vector<uint8_t>& m = eight ? square : cross;
        std::vector<T> dilated(size_t(w * h * planes)), open(dilated.size());
        for (int p = 0; p < planes; ++p) {
            const size_t at = size_t(p) * w * h;
            ASSERT_EQ(GreyDilateKernel(Plane<T>(*source, p), h, w, dilated.data() + at, zeros.data(), m.data(), 3, 3), 0);
            ASSERT_EQ(GreyOpenKernel(Plane<T>(*source, p), h, w, open.data() + at, zeros.data(), m.data(), 3, 3), 0);
        }
        auto out = NewImage(w, h, code);
        ASSERT_EQ(eight ? out->DilateElem8(source.get()) : out->DilateElem4(source.get()), 0);
        EXPECT_EQ(Planes<T>(*out, planes), dilated);
        ASSERT_EQ(eight ? out->OpenElem8(source.get()) : out->OpenElem4(source.get()), 0);
        EXPECT_EQ(Planes<T>(*out, planes), open);
    }
    // Kernel image: its pixels are the values of a full rectangle.
    if (!bits) {
        // The image is 3 wide and 2 high, which the rectangle kernel below receives as 2, 3. Each
        // source plane is paired with the same plane of the kernel image, so the kernel needs the
        // source's type.
        auto kernel = NewImage(3, 2, code);
        Fill<T>(*kernel, planes, rng, false);
        std::vector<T> dilated(size_t(w * h * planes));
        for (int p = 0; p < planes; ++p)
            ASSERT_EQ(GreyDilateRectKernel(Plane<T>(*source, p), h, w, dilated.data() + size_t(p) * w * h,
                                           Plane<T>(*kernel, p), 2, 3),
                      0);
        auto out = NewImage(w, h, code);
        ASSERT_EQ(out->DilateSymKernel(source.get(), kernel.get()), 0);
        EXPECT_EQ(Planes<T>(*out, planes), dilated);
    }
}

// Element type and plane count must fit the code: IMG_RGB24 is read as three byte planes and
// IMG_COMPLEX as two planes of doubles. A failing ASSERT leaves only the CheckType call it occurs
// in, so the remaining types still run.
TEST(MorphologySlots, EveryTypeMatchesTheKernelsPlaneByPlane) {
    CheckType<uint8_t>(IMG_BINARY, 1);
    CheckType<uint8_t>(IMG_GREY8, 1);
    CheckType<uint16_t>(IMG_GREY16, 1);
    CheckType<uint32_t>(IMG_UINT32, 1);
    CheckType<float>(IMG_FLOAT, 1);
    CheckType<double>(IMG_DOUBLE, 1);
    CheckType<uint8_t>(IMG_RGB24, 3);
    CheckType<double>(IMG_COMPLEX, 2);
}

TEST(MorphologySlots, ChecksInOrder) {
    // Each unsuitable source below differs from this 8 x 6 destination in one property only, which
    // ties each expected status to a single check.
    auto out = NewImage(8, 6, IMG_GREY16);
    auto same = NewImage(8, 6, IMG_GREY16);
    auto narrow = NewImage(7, 6, IMG_GREY16);
    auto low = NewImage(8, 5, IMG_GREY16);
    auto other = NewImage(8, 6, IMG_GREY8);
    auto greyMask = NewImage(3, 3, IMG_GREY8);
    auto mask = Mask(3, 3, std::vector<uint8_t>(9, 1));
    auto kernel8 = NewImage(3, 3, IMG_GREY8);
    EXPECT_EQ(out->DilateFlatMask(nullptr, mask.get()), ST_NO_SOURCE);
    EXPECT_EQ(out->DilateFlatMask(narrow.get(), mask.get()), ST_WIDTH_DIFFERS);
    EXPECT_EQ(out->DilateFlatMask(low.get(), mask.get()), ST_HEIGHT_DIFFERS);
    EXPECT_EQ(out->DilateFlatMask(other.get(), mask.get()), ST_TYPE_DIFFERS);
    EXPECT_EQ(out->OpenFlatMask(same.get(), greyMask.get()), ST_MASK_NOT_BINARY);
    // The kernel has a valid size but another pixel type than the images, which must be refused
    // just like a source of another type.
    EXPECT_EQ(out->DilateSymKernel(same.get(), kernel8.get()), ST_TYPE_DIFFERS);
    // Source and destination agree here, so only the size check can fail: the elementary 3 x 3
    // neighbourhood is wider than 2 pixels. The binary pair below expects the same status.
    auto tiny = NewImage(2, 6, IMG_GREY16), tinySource = NewImage(2, 6, IMG_GREY16);
    EXPECT_EQ(tiny->DilateElem8(tinySource.get()), ST_KERNEL_TOO_WIDE);
    auto binary = NewImage(2, 6, IMG_BINARY), binarySource = NewImage(2, 6, IMG_BINARY);
    EXPECT_EQ(binary->CloseElem4(binarySource.get()), ST_KERNEL_TOO_WIDE);
}

// Opening erodes and then dilates with the mirrored mask. If both steps read x - 1 and x, the row
// 0 0 5 5 0 0 would erode to 0 0 0 5 0 0 and dilate to 0 0 0 5 5 0, above the source at x = 4.
// Reading x and x + 1 in the second step restores the plateau.
template <class T>
void OpenPlateau(int code) {
    auto source = NewImage(6, 1, code), out = NewImage(6, 1, code);
    auto mask = Mask(3, 1, {1, 1, 0});
    const std::vector<T> row{0, 0, 5, 5, 0, 0};
    std::copy(row.begin(), row.end(), Plane<T>(*source, 0));
    ASSERT_EQ(out->OpenFlatMask(source.get(), mask.get()), 0);
    EXPECT_EQ(Planes<T>(*out, 1), row) << code;
}

TEST(MorphologySlots, AsymmetricOpeningNeverRisesAboveTheSource) {
    // 0 0 5 5 0 0 opened with 1 1 0 (rank path) stays itself for every type.
    OpenPlateau<uint8_t>(IMG_GREY8);
    OpenPlateau<uint16_t>(IMG_GREY16);
    OpenPlateau<uint32_t>(IMG_UINT32);
    OpenPlateau<float>(IMG_FLOAT);
    OpenPlateau<double>(IMG_DOUBLE);
}

// Every operation with the destination as its own source equals the same operation into another
// image: the kernels read their own copies before writing.
template <class T>
void CheckOneBuffer(int code, int planes) {
    // The offset gives other data than CheckType uses for the same code.
    std::mt19937 rng(code + 100);
    const int w = 29, h = 19;
    const bool bits = code == IMG_BINARY;
    auto source = NewImage(w, h, code);
    Fill<T>(*source, planes, rng, bits);
    auto convex = Mask(5, 5, {0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0});
    auto square = Mask(4, 4, std::vector<uint8_t>(16, 1));
    // The first row 101 has a gap, so this mask is not convex, unlike the two above; the calls
    // below thus use both flat-mask paths.
    auto scattered = Mask(3, 3, {1, 0, 1, 0, 0, 1, 1, 1, 0});
    auto kernel = NewImage(3, 3, code);
    Fill<T>(*kernel, planes, rng, bits);
    using Call = std::function<int(OZO_Image&, const OZO_Image*)>;
    // The lambdas hold the masks and the kernel by reference, so they may be used only while this
    // function runs.
    const Call calls[] = {
        [&](OZO_Image& d, const OZO_Image* s) { return d.DilateFlatMask(s, convex.get()); },
        [&](OZO_Image& d, const OZO_Image* s) { return d.ErodeFlatMask(s, square.get()); },
        [&](OZO_Image& d, const OZO_Image* s) { return d.OpenFlatMask(s, convex.get()); },
        [&](OZO_Image& d, const OZO_Image* s) { return d.CloseFlatMask(s, scattered.get()); },
        [&](OZO_Image& d, const OZO_Image* s) { return d.DilateElem4(s); },
        [&](OZO_Image& d, const OZO_Image* s) { return d.CloseElem8(s); },
        [&](OZO_Image& d, const OZO_Image* s) { return d.OpenSymKernel(s, kernel.get()); },
    };
    int index = 0;
    for (const Call& call : calls) {
        auto two = NewImage(w, h, code);
        ASSERT_EQ(call(*two, source.get()), 0) << code << " call " << index;
        auto one = NewImage(w, h, code);
        // The image starts as an exact copy of the source and is then passed as both destination
        // and source. Both images have the same size and type, so the source's byte size fits. The
        // source itself is passed as const, so each call starts from the same pixels.
        std::memcpy(one->store->buffer, source->store->buffer, size_t(source->store->byteSize));
        ASSERT_EQ(call(*one, one.get()), 0) << code << " call " << index;
        EXPECT_EQ(Planes<T>(*one, planes), Planes<T>(*two, planes)) << code << " call " << index;
        ++index;
    }
}

TEST(MorphologySlots, OneBufferEqualsTwo) {
    CheckOneBuffer<uint8_t>(IMG_BINARY, 1);
    CheckOneBuffer<uint8_t>(IMG_GREY8, 1);
    CheckOneBuffer<uint16_t>(IMG_GREY16, 1);
    CheckOneBuffer<uint32_t>(IMG_UINT32, 1);
    CheckOneBuffer<float>(IMG_FLOAT, 1);
    CheckOneBuffer<double>(IMG_DOUBLE, 1);
    CheckOneBuffer<uint8_t>(IMG_RGB24, 3);
    CheckOneBuffer<double>(IMG_COMPLEX, 2);
}

TEST(MorphologySlots, RankPathKeepsTheRankFilterStatuses) {
    // A NaN that windows move off: 3032 on the rank path (convex mask), as the rank filter answers;
    // the offset path (scattered mask) runs.
    auto source = NewImage(9, 7, IMG_FLOAT), out = NewImage(9, 7, IMG_FLOAT);
    std::fill(Plane<float>(*source, 0), Plane<float>(*source, 0) + 63, 1.0f);
    // Element 31 is 3 * 9 + 4, the centre of the 9 x 7 image, so 3 x 3 windows both take it in and
    // leave it behind.
    Plane<float>(*source, 0)[31] = std::numeric_limits<float>::quiet_NaN();
    auto square = Mask(3, 3, std::vector<uint8_t>(9, 1));
    auto scattered = Mask(5, 1, {1, 0, 1, 0, 1});
    // If this mask counted as convex, the dilation expected to succeed below would take the rank
    // path and meet the NaN there.
    ASSERT_FALSE(scattered->IsRowColumnConvex());
    EXPECT_EQ(out->DilateFlatMask(source.get(), square.get()), ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED);
    EXPECT_EQ(out->ErodeFlatMask(source.get(), square.get()), ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED);
    EXPECT_EQ(out->DilateFlatMask(source.get(), scattered.get()), 0);
    // Half the mask reaching the image's height: 2011 on the rank path.
    auto tall = Mask(1, 15, std::vector<uint8_t>(15, 1));
    auto bytes = NewImage(9, 7, IMG_GREY8), bytesOut = NewImage(9, 7, IMG_GREY8);
    // Half of 15 in integer division is 7, which equals the image height and is refused. The next
    // mask has 13 rows, and its half of 6 is the largest that still fits.
    EXPECT_EQ(bytesOut->DilateFlatMask(bytes.get(), tall.get()), ST_MIRROR_BORDER_TOO_WIDE);
    auto tallest = Mask(1, 13, std::vector<uint8_t>(13, 1));
    EXPECT_EQ(bytesOut->DilateFlatMask(bytes.get(), tallest.get()), 0);
}

}  // namespace
