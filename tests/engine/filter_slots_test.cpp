// The filter slots on every type: the source checks, every plane filtered (the imaginary one too),
// the convolution's kernel checks, and a colour image whose kernel is too wide left unwritten.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/edge_filters.h"
#include "engine/image_factory.h"
#include "engine/images.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::FillPattern;
using ozotest::NewImage;
using ozotest::PlaneElements;

namespace {


// Runs the filter methods of an image on each pixel type and holds them against the plain kernel
// functions, plane by plane. The first typed test fills a source, filters it into a destination of
// the same size and type, and compares elements or at least the status. The second gives each
// method a source or kernel it must refuse and compares the destination with a snapshot taken
// beforehand. The last test, outside the typed suite, covers pairs of differing pixel types and a
// missing kernel.
template <class P>
class FilterSlots : public ::testing::Test {};
using EveryType = ozotest::EveryPixelType;
TYPED_TEST_SUITE(FilterSlots, EveryType);

TYPED_TEST(FilterSlots, EveryPlaneFilteredAsItsKernelDoes) {
    using P = TypeParam;
    using T = typename P::element_type;
    auto source = NewImage(9, 8, P::code);
    FillPattern<P>(*source, 1);
    auto destination = NewImage(9, 8, P::code);
    ASSERT_EQ(destination->SobelMagnitude(source.get()), 0);
    for (int p = 0; p < P::planes; ++p) {
        const auto in = PlaneElements<P>(*source, p);
        std::vector<T> expected(in.size());
        // The plane functions take rows before columns, here 8 and 9, whereas NewImage takes the
        // width first.
        ASSERT_EQ(SobelMagnitudeKernel(in.data(), 8, 9, expected.data()), 0);
        EXPECT_EQ(PlaneElements<P>(*destination, p), expected) << "plane " << p;
    }
    // Each operation answers on every type.
    EXPECT_EQ(destination->RobertsModified(source.get()), 0);
    EXPECT_EQ(destination->GradientDirection(source.get()), 0);
    // A fractional size must be accepted. Rounded up, 3.9 would be 4, an even size, and the
    // binomial kernel refuses the even size 2 in its own test.
    EXPECT_EQ(destination->BinomialLowPass(source.get(), 3.9), 0);
    EXPECT_EQ(destination->IsotropicLowPass(source.get(), 5), 0);
    EXPECT_EQ(destination->SmoothAlongLine(source.get(), 5, 0.5), 0);
    EXPECT_EQ(destination->ToggleContrast(source.get(), 3.7), 0);
    auto kernel = NewImage(3, 3, IMG_DOUBLE);
    // Only the centre cell, index 4 of 9, is 1. Such a kernel returns its input, so the source
    // itself is the expected result.
    for (int i = 0; i < 9; ++i) reinterpret_cast<double*>(kernel->store->buffer)[i] = i == 4;
    EXPECT_EQ(destination->ConvolveRectKernel(source.get(), kernel.get()), 0);
    // Until this convolution the destination held the output of ToggleContrast, so a skipped plane
    // would still show that older result.
    for (int p = 0; p < P::planes; ++p) EXPECT_EQ(PlaneElements<P>(*destination, p), PlaneElements<P>(*source, p)) << "plane " << p;
    EXPECT_EQ(destination->ConvolveEllipticKernel(source.get(), kernel.get()), 0);
}

TYPED_TEST(FilterSlots, ChecksLeaveTheDestinationAlone) {
    using P = TypeParam;
    auto source = NewImage(9, 8, P::code);
    FillPattern<P>(*source, 1);
    auto destination = NewImage(9, 8, P::code);
    // The destination gets a pattern of its own, made with 5 instead of 1, so that filtered source
    // data written by mistake would differ from the snapshot.
    FillPattern<P>(*destination, 5);
    std::vector<std::vector<typename P::element_type>> before;
    for (int p = 0; p < P::planes; ++p) before.push_back(PlaneElements<P>(*destination, p));
    auto wide = NewImage(10, 8, P::code), high = NewImage(9, 7, P::code);
    // The type must differ from P in every instance: a double image is paired with float, and all
    // the others with double.
    auto other = NewImage(9, 8, P::code == IMG_DOUBLE ? IMG_FLOAT : IMG_DOUBLE);
    // The four source checks are spread over four different methods, so each method is tried with
    // one fault only.
    EXPECT_EQ(destination->SobelMagnitude(nullptr), ST_NO_SOURCE);
    EXPECT_EQ(destination->BinomialLowPass(wide.get(), 3), ST_WIDTH_DIFFERS);
    EXPECT_EQ(destination->IsotropicLowPass(high.get(), 3), ST_HEIGHT_DIFFERS);
    EXPECT_EQ(destination->ToggleContrast(other.get(), 3), ST_TYPE_DIFFERS);
    EXPECT_EQ(destination->ToggleContrast(source.get(), 2), ST_KERNEL_SIZE_NOT_ODD);
    auto kernel = NewImage(3, 3, IMG_DOUBLE);
    auto floatKernel = NewImage(3, 3, IMG_FLOAT);
    auto byteKernel = NewImage(3, 3, IMG_GREY8);
    auto complexKernel = NewImage(3, 3, IMG_COMPLEX);
    // The kernel is 10 wide against an image width of 9, one column too many.
    auto wideKernel = NewImage(10, 3, IMG_DOUBLE);
    EXPECT_EQ(destination->ConvolveRectKernel(nullptr, kernel.get()), ST_NO_SOURCE);
    EXPECT_EQ(destination->ConvolveRectKernel(wide.get(), kernel.get()), ST_WIDTH_DIFFERS);
    EXPECT_EQ(destination->ConvolveRectKernel(high.get(), kernel.get()), ST_HEIGHT_DIFFERS);
    EXPECT_EQ(destination->ConvolveRectKernel(source.get(), byteKernel.get()), ST_CONVOLUTION_NEEDS_REAL_KERNEL);
    EXPECT_EQ(destination->ConvolveRectKernel(source.get(), complexKernel.get()), ST_CONVOLUTION_NEEDS_REAL_KERNEL);
    EXPECT_EQ(destination->ConvolveRectKernel(source.get(), wideKernel.get()), ST_KERNEL_TOO_WIDE);
    // This comparison has to come before the elliptic call below, which succeeds and may overwrite
    // the destination.
    for (int p = 0; p < P::planes; ++p) EXPECT_EQ(PlaneElements<P>(*destination, p), before[size_t(p)]) << "plane " << p;
    EXPECT_EQ(destination->ConvolveEllipticKernel(source.get(), floatKernel.get()), 0);
}

TEST(FilterSlotCases, ConvolutionReadsOnlySourcesLaidOutLikeTheDestination) {
    auto source = NewImage(9, 8, IMG_GREY8), binary = NewImage(9, 8, IMG_BINARY), destination = NewImage(9, 8, IMG_DOUBLE);
    auto kernel = NewImage(3, 3, IMG_DOUBLE);
    EXPECT_EQ(destination->ConvolveRectKernel(source.get(), kernel.get()), ST_TYPE_DIFFERS);
    auto grey = NewImage(9, 8, IMG_GREY8);
    // Unlike grey into double above, a binary source is accepted by a grey destination although
    // the two type codes differ.
    EXPECT_EQ(grey->ConvolveRectKernel(binary.get(), kernel.get()), 0);
    EXPECT_EQ(grey->ConvolveRectKernel(source.get(), nullptr), ST_NO_SOURCE);
}

}  // namespace
