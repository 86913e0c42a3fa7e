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
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::FillPattern;
using ozotest::NewImage;
using ozotest::PlaneElements;

namespace {


using Operation = int (OZO_Image::*)(const OZO_Image*, double, double);
// Pairs an image method with the kind that RangeStatsDispatch needs to compute the same statistic,
// so one loop can drive both sides.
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
using EveryType = ozotest::EveryPixelType;
TYPED_TEST_SUITE(RangeStatsSlots, EveryType);

// Each plane of the slot's result must equal a direct kernel run on that plane. The comparison is
// exact, floating types included.
TYPED_TEST(RangeStatsSlots, EveryPlaneAsItsKernel) {
    using P = TypeParam;
    using T = typename P::element_type;
    auto source = NewImage(9, 8, P::code);
    FillPattern<P>(*source, 2);
    for (const Op& op : kOps) {
        auto destination = NewImage(9, 8, P::code);
        // The window size 5.9 must act as 5, the size given to the kernel below; rounding to 6
        // would make it even.
        ASSERT_EQ(((*destination).*op.call)(source.get(), 5.9, 12.0), 0) << op.kind;
        for (int p = 0; p < P::planes; ++p) {
            const auto in = PlaneElements<P>(*source, p);
            std::vector<T> expected(in.size());
            // The kernel takes the height before the width, so the 9 wide, 8 high image goes in as
            // 8, 9. Unequal sides let a swap show up.
            ASSERT_EQ(RangeStatsDispatch(in.data(), 8, 9, expected.data(), 5, 12.0, op.kind), 0);
            EXPECT_EQ(PlaneElements<P>(*destination, p), expected) << "kind " << op.kind << " plane " << p;
        }
    }
}

TYPED_TEST(RangeStatsSlots, ChecksLeaveTheDestinationAlone) {
    using P = TypeParam;
    auto source = NewImage(9, 8, P::code);
    FillPattern<P>(*source, 1);
    auto destination = NewImage(9, 8, P::code);
    FillPattern<P>(*destination, 5);
    std::vector<std::vector<typename P::element_type>> before;
    // The snapshot is taken after the pattern fill, so a partial write by any refused call below
    // shows up in the last comparison.
    for (int p = 0; p < P::planes; ++p) before.push_back(PlaneElements<P>(*destination, p));
    auto wide = NewImage(10, 8, P::code), high = NewImage(9, 7, P::code);
    // A double image gets a float partner and every other type a double one, so the types differ
    // for every P.
    auto other = NewImage(9, 8, P::code == IMG_DOUBLE ? IMG_FLOAT : IMG_DOUBLE);
    EXPECT_EQ(destination->LocalMeanInRange(nullptr, 3, 2), ST_NO_SOURCE);
    EXPECT_EQ(destination->LocalMedianInRange(wide.get(), 3, 2), ST_WIDTH_DIFFERS);
    EXPECT_EQ(destination->LocalMinInRange(high.get(), 3, 2), ST_HEIGHT_DIFFERS);
    EXPECT_EQ(destination->LocalMaxInRange(other.get(), 3, 2), ST_TYPE_DIFFERS);
    // Size checks come before any width or height check: n = 0 is even even on a tiny window.
    EXPECT_EQ(destination->LocalVarianceInRange(source.get(), 0.5, 2), ST_KERNEL_SIZE_NOT_ODD);
    // -3.2 truncates to -3, which is odd as well as negative, so only the sign can be the reason
    // for this answer.
    EXPECT_EQ(destination->MaximizeContrastInRange(source.get(), -3.2, 2), ST_KERNEL_SIZE_NEGATIVE);
    // 1.9 truncates to 1, which is odd and fits the image but is still refused, under its own
    // code.
    EXPECT_EQ(destination->LocalMedianOutsideRange(source.get(), 1.9, 2), ST_KERNEL_REFUSED_3005);
    // 11 exceeds both the width 9 and the height 8, so this also fixes that width is checked
    // first. The 9 below fits the width and fails on height alone.
    EXPECT_EQ(destination->LocalMeanInRange(source.get(), 11, 2), ST_KERNEL_TOO_WIDE);
    EXPECT_EQ(destination->LocalMeanInRange(source.get(), 9, 2), ST_KERNEL_TOO_HIGH);
    for (int p = 0; p < P::planes; ++p) EXPECT_EQ(PlaneElements<P>(*destination, p), before[size_t(p)]) << "plane " << p;
}

TEST(RangeStatsSlotCases, ComplexRealPlaneFailureLeavesTheImaginaryPlane) {
    using P = PixelType<IMG_COMPLEX>;
    auto source = NewImage(6, 5, IMG_COMPLEX), destination = NewImage(6, 5, IMG_COMPLEX);
    FillPattern<P>(*source, 3);
    FillPattern<P>(*destination, 4);
    // Element 7 is row 1, column 1 of the 6 wide real plane, which fills the first 30 doubles of
    // the buffer. The imaginary plane of the source stays valid.
    reinterpret_cast<double*>(source->store->buffer)[7] = std::numeric_limits<double>::quiet_NaN();
    const auto imaginary = PlaneElements<P>(*destination, 1);
    EXPECT_EQ(destination->LocalMeanInRange(source.get(), 3, 2), ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED);
    EXPECT_EQ(PlaneElements<P>(*destination, 1), imaginary);
}

}  // namespace
