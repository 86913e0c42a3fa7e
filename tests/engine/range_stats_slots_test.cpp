// The range statistics slots on every type: each plane filtered as its kernel does with the window
// size truncated, the source and window checks before anything is written, and a complex image
// whose real plane fails leaving its imaginary plane alone.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/range_stats.h"
#include "engine/image_factory.h"
#include "engine/images.h"

using namespace OZOengine;

namespace {

std::unique_ptr<OZO_Image> Make(int width, int height, int type) {
    return std::unique_ptr<OZO_Image>(CreateImageOfType(width, height, type));
}

template <class P>
void Fill(OZO_Image& image, int seed) {
    using T = typename P::element_type;
    auto* e = reinterpret_cast<T*>(image.store->buffer);
    const int64_t n = image.PixelCount() * P::planes;
    for (int64_t i = 0; i < n; ++i) e[i] = P::binary ? T((i * 7 + seed) % 3 == 0) : T((i * 37 + seed * 11) % 97);
}

template <class P>
std::vector<typename P::element_type> Plane(const OZO_Image& image, int p) {
    using T = typename P::element_type;
    const auto* e = reinterpret_cast<const T*>(image.store->buffer) + image.PixelCount() * p;
    return std::vector<T>(e, e + image.PixelCount());
}

using Operation = int (OZO_Image::*)(const OZO_Image*, double, double);
struct Op {
    Operation call;
    int kind;
};
const Op kOps[] = {{&OZO_Image::LocalMeanInRange, kRangeMean},
                   {&OZO_Image::MaximizeContrastInRange, kRangeContrast},
                   {&OZO_Image::LocalMinInRange, kRangeMin},
                   {&OZO_Image::LocalMaxInRange, kRangeMax},
                   {&OZO_Image::LocalVarianceInRange, kRangeVariance},
                   {&OZO_Image::LocalMedianOutsideRange, kRangeMedianOutside},
                   {&OZO_Image::LocalMedianInRange, kRangeMedian}};

template <class P>
class RangeStatsSlots : public ::testing::Test {};
using EveryType = ::testing::Types<PixelType<IMG_BINARY>, PixelType<IMG_GREY8>, PixelType<IMG_GREY16>,
                                   PixelType<IMG_RGB24>, PixelType<IMG_UINT32>, PixelType<IMG_FLOAT>,
                                   PixelType<IMG_DOUBLE>, PixelType<IMG_COMPLEX>, PixelType<IMG_SPECTRUM>>;
TYPED_TEST_SUITE(RangeStatsSlots, EveryType);

TYPED_TEST(RangeStatsSlots, EveryPlaneAsItsKernel) {
    using P = TypeParam;
    using T = typename P::element_type;
    auto source = Make(9, 8, P::code);
    Fill<P>(*source, 2);
    for (const Op& op : kOps) {
        auto destination = Make(9, 8, P::code);
        ASSERT_EQ(((*destination).*op.call)(source.get(), 5.9, 12.0), 0) << op.kind;
        for (int p = 0; p < P::planes; ++p) {
            const auto in = Plane<P>(*source, p);
            std::vector<T> expected(in.size());
            ASSERT_EQ(RangeStatsDispatch(in.data(), 8, 9, expected.data(), 5, 12.0, op.kind), 0);
            EXPECT_EQ(Plane<P>(*destination, p), expected) << "kind " << op.kind << " plane " << p;
        }
    }
}

TYPED_TEST(RangeStatsSlots, ChecksLeaveTheDestinationAlone) {
    using P = TypeParam;
    auto source = Make(9, 8, P::code);
    Fill<P>(*source, 1);
    auto destination = Make(9, 8, P::code);
    Fill<P>(*destination, 5);
    std::vector<std::vector<typename P::element_type>> before;
    for (int p = 0; p < P::planes; ++p) before.push_back(Plane<P>(*destination, p));
    auto wide = Make(10, 8, P::code), high = Make(9, 7, P::code);
    auto other = Make(9, 8, P::code == IMG_DOUBLE ? IMG_FLOAT : IMG_DOUBLE);
    EXPECT_EQ(destination->LocalMeanInRange(nullptr, 3, 2), ST_NO_SOURCE);
    EXPECT_EQ(destination->LocalMedianInRange(wide.get(), 3, 2), ST_WIDTH_DIFFERS);
    EXPECT_EQ(destination->LocalMinInRange(high.get(), 3, 2), ST_HEIGHT_DIFFERS);
    EXPECT_EQ(destination->LocalMaxInRange(other.get(), 3, 2), ST_TYPE_DIFFERS);
    // Size checks come before any width or height check: n = 0 is even even on a tiny window.
    EXPECT_EQ(destination->LocalVarianceInRange(source.get(), 0.5, 2), ST_KERNEL_SIZE_NOT_ODD);
    EXPECT_EQ(destination->MaximizeContrastInRange(source.get(), -3.2, 2), ST_KERNEL_SIZE_NEGATIVE);
    EXPECT_EQ(destination->LocalMedianOutsideRange(source.get(), 1.9, 2), ST_KERNEL_REFUSED_3005);
    EXPECT_EQ(destination->LocalMeanInRange(source.get(), 11, 2), ST_KERNEL_TOO_WIDE);
    EXPECT_EQ(destination->LocalMeanInRange(source.get(), 9, 2), ST_KERNEL_TOO_HIGH);
    for (int p = 0; p < P::planes; ++p) EXPECT_EQ(Plane<P>(*destination, p), before[size_t(p)]) << "plane " << p;
}

TEST(RangeStatsSlotCases, ComplexRealPlaneFailureLeavesTheImaginaryPlane) {
    using P = PixelType<IMG_COMPLEX>;
    auto source = Make(6, 5, IMG_COMPLEX), destination = Make(6, 5, IMG_COMPLEX);
    Fill<P>(*source, 3);
    Fill<P>(*destination, 4);
    reinterpret_cast<double*>(source->store->buffer)[7] = std::numeric_limits<double>::quiet_NaN();
    const auto imaginary = Plane<P>(*destination, 1);
    EXPECT_EQ(destination->LocalMeanInRange(source.get(), 3, 2), ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED);
    EXPECT_EQ(Plane<P>(*destination, 1), imaginary);
}

}  // namespace
