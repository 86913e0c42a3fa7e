// Texture slots on every type: variance, NSSD and directionality run each plane as their kernels
// do and check their images before writing; the deviation trend pairs source and destination
// through the two writers, gives RGB its grey mean and complex its magnitude, and zeroes a complex
// destination's imaginary plane.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/images.h"
#include "engine/transforms/deviation_trend.h"
#include "engine/transforms/local_variance.h"
#include "engine/transforms/texture_directionality.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::FillPattern;
using ozotest::NewImage;
using ozotest::PlaneElements;

namespace {

// P describes one pixel type: its image code, its element type and its number of planes. Each test
// below runs once for each type in the list.
template <class P>
class TextureSlots : public ::testing::Test {};
TYPED_TEST_SUITE(TextureSlots, ozotest::EveryPixelType);

// Runs each slot on a whole image, then its kernel on each plane separately, and expects identical
// elements. For RGB and complex this shows that no plane is skipped or mixed with another.
TYPED_TEST(TextureSlots, EveryPlaneAsItsKernel) {
    using P = TypeParam;
    using T = typename P::element_type;
    // Width and height differ so that swapped arguments show up: the kernels take the height
    // first, while NewImage takes the width first.
    const int w = 13, h = 12;
    auto source = NewImage(w, h, P::code);
    FillPattern<P>(*source, 2);
    auto variance = NewImage(w, h, P::code), nssd = NewImage(w, h, P::code), texture = NewImage(w, h, P::code);
    ASSERT_EQ(variance->VarianceTransform(source.get(), 3), 0);
    ASSERT_EQ(nssd->NssdTransform(source.get(), 2), 0);
    ASSERT_EQ(texture->TextureDirectionality(source.get(), 5), 0);
    for (int p = 0; p < P::planes; ++p) {
        const auto in = PlaneElements<P>(*source, p);
        std::vector<T> v(in.size()), s(in.size()), d(in.size());
        // Variance and NSSD share one kernel, and the last argument chooses between them: 0 for
        // variance, 1 for NSSD. The sizes 3 and 2 must repeat those given to the slots above.
        ASSERT_EQ(LocalVarianceKernel(in.data(), h, w, 3, v.data(), 0), 0);
        ASSERT_EQ(LocalVarianceKernel(in.data(), h, w, 2, s.data(), 1), 0);
        ASSERT_EQ(TextureDirectionalityKernel(in.data(), h, w, d.data(), 5), 0);
        EXPECT_EQ(PlaneElements<P>(*variance, p), v) << "plane " << p;
        EXPECT_EQ(PlaneElements<P>(*nssd, p), s) << "plane " << p;
        EXPECT_EQ(PlaneElements<P>(*texture, p), d) << "plane " << p;
    }
}

// Each call breaks one check, and the destination is compared with its earlier content at the end.
// A slot that wrote a plane before finishing its checks would fail there.
TYPED_TEST(TextureSlots, ChecksLeaveTheDestinationAlone) {
    using P = TypeParam;
    auto source = NewImage(12, 8, P::code);
    FillPattern<P>(*source, 1);
    auto destination = NewImage(12, 8, P::code);
    FillPattern<P>(*destination, 5);
    std::vector<std::vector<typename P::element_type>> before;
    for (int p = 0; p < P::planes; ++p) before.push_back(PlaneElements<P>(*destination, p));
    // Each of these differs from the destination in a single respect: wide in width, high in
    // height (7 rows against 8), and other in type alone.
    auto wide = NewImage(13, 8, P::code), high = NewImage(12, 7, P::code);
    // Must differ from P's own type, so the double case falls back to float.
    auto other = NewImage(12, 8, P::code == IMG_DOUBLE ? IMG_FLOAT : IMG_DOUBLE);
    // The three slots have the same signature, so one loop over member pointers applies the shared
    // checks to each of them.
    for (auto call : {&OZO_Image::VarianceTransform, &OZO_Image::NssdTransform, &OZO_Image::TextureDirectionality}) {
        auto run = [&](const OZO_Image* s, int size) { return ((*destination).*call)(s, size); };
        EXPECT_EQ(run(nullptr, 3), ST_NO_SOURCE);
        EXPECT_EQ(run(wide.get(), 3), ST_WIDTH_DIFFERS);
        EXPECT_EQ(run(high.get(), 3), ST_HEIGHT_DIFFERS);
        EXPECT_EQ(run(other.get(), 3), ST_TYPE_DIFFERS);
        EXPECT_EQ(run(source.get(), -1), ST_KERNEL_SIZE_NEGATIVE);
    }
    EXPECT_EQ(destination->VarianceTransform(source.get(), 0), ST_KERNEL_WIDTH_ZERO);
    // 13 exceeds both the width 12 and the height 8, and the answer names the width, so the width
    // is checked first. The 8 in the next call passes the width and is refused for the height.
    EXPECT_EQ(destination->NssdTransform(source.get(), 13), ST_KERNEL_TOO_WIDE);
    EXPECT_EQ(destination->NssdTransform(source.get(), 8), ST_KERNEL_TOO_HIGH);
    EXPECT_EQ(destination->TextureDirectionality(source.get(), 0), ST_KERNEL_REFUSED_3014);
    EXPECT_EQ(destination->TextureDirectionality(source.get(), 2), ST_MEDIAN_KERNEL_EVEN);
    // The limit lies below the image side: 7 is refused at width 12. Size 5 passes that width but
    // not the height 8, although it is accepted at 13 by 12 in the test above.
    EXPECT_EQ(destination->TextureDirectionality(source.get(), 7), ST_KERNEL_TOO_WIDE);
    EXPECT_EQ(destination->TextureDirectionality(source.get(), 5), ST_KERNEL_TOO_HIGH);
    for (int p = 0; p < P::planes; ++p) EXPECT_EQ(PlaneElements<P>(*destination, p), before[size_t(p)]) << "plane " << p;
}

// The writer that serves each destination: float for binary, 8-, 16-bit and RGB sources, double
// for 32-bit, float, double and complex sources.
bool WritesFloat(int code) { return code == IMG_BINARY || code == IMG_GREY8 || code == IMG_GREY16 || code == IMG_RGB24; }

// Tries each source type with each destination type. A pair is served only when the destination's
// precision is the one that the source's writer gives.
TEST(DeviationTrendSlots, WriterPairing) {
    const int codes[] = {IMG_BINARY, IMG_GREY8, IMG_GREY16, IMG_RGB24, IMG_UINT32, IMG_FLOAT, IMG_DOUBLE, IMG_COMPLEX, IMG_SPECTRUM};
    for (const int sourceCode : codes) {
        auto source = NewImage(9, 8, sourceCode);
        std::memset(source->store->buffer, 1, size_t(source->store->byteSize));
        for (const int destinationCode : codes) {
            auto destination = NewImage(9, 8, destinationCode);
            // A non-zero pattern, so an imaginary plane that was not cleared cannot pass for
            // zeros.
            std::memset(destination->store->buffer, 0x55, size_t(destination->store->byteSize));
            const bool floatDestination = destinationCode == IMG_FLOAT;
            const bool doubleDestination = destinationCode == IMG_DOUBLE || destinationCode == IMG_COMPLEX || destinationCode == IMG_SPECTRUM;
            // An 8-bit source into float is served, but into double it is not; for a 32-bit source
            // it is the other way round. Binary, integer and RGB destinations take neither.
            const bool served = (floatDestination && WritesFloat(sourceCode)) || (doubleDestination && !WritesFloat(sourceCode));
            EXPECT_EQ(destination->DeviationTrendTransform(source.get(), 2), served ? 0 : ST_NOT_FOR_TYPE)
                << sourceCode << " into " << destinationCode;
            if (destinationCode == IMG_COMPLEX || destinationCode == IMG_SPECTRUM) {
                // The imaginary plane is 0 whatever the writer answered.
                const auto* e = reinterpret_cast<const double*>(destination->store->buffer);
                // A plane has 9 * 8 = 72 elements, so the imaginary plane is elements 72 to 143.
                // It is zero even for pairs answered with ST_NOT_FOR_TYPE, so a refusal for type
                // does change a complex destination.
                EXPECT_EQ(std::vector<double>(e + 72, e + 144), std::vector<double>(72, 0.0)) << sourceCode;
            }
        }
        // Each writer refuses the precision it does not give.
        std::vector<float> f(72);
        std::vector<double> d(72);
        // The writers belong to the source and fill a plain buffer, which needs one element per
        // pixel.
        EXPECT_EQ(source->DeviationTrendToFloat(2, f.data()), WritesFloat(sourceCode) ? 0 : ST_NOT_FOR_TYPE);
        EXPECT_EQ(source->DeviationTrendToDouble(2, d.data()), WritesFloat(sourceCode) ? ST_NOT_FOR_TYPE : 0);
    }
}

// Separates the checks made before anything is written from those that the kernel makes later on
// the radius.
TEST(DeviationTrendSlots, ChecksAndTheirOrder) {
    auto source = NewImage(9, 8, IMG_DOUBLE), complexDestination = NewImage(9, 8, IMG_COMPLEX);
    FillPattern<PixelType<IMG_DOUBLE>>(*source, 3);
    FillPattern<PixelType<IMG_COMPLEX>>(*complexDestination, 4);
    // The pattern gives the imaginary plane content of its own, so clearing it too early would
    // show in the comparison below.
    const auto before = ozotest::ElementsOf<double>(*complexDestination);
    auto wide = NewImage(10, 8, IMG_DOUBLE), high = NewImage(9, 9, IMG_DOUBLE);
    // Source, width and height checks write nothing, not even the imaginary plane.
    EXPECT_EQ(complexDestination->DeviationTrendTransform(nullptr, 2), ST_NO_SOURCE);
    EXPECT_EQ(complexDestination->DeviationTrendTransform(wide.get(), 2), ST_WIDTH_DIFFERS);
    EXPECT_EQ(complexDestination->DeviationTrendTransform(high.get(), 2), ST_HEIGHT_DIFFERS);
    EXPECT_EQ(ozotest::ElementsOf<double>(*complexDestination), before);
    // The type is not compared; the radius is the kernel's.
    auto doubleDestination = NewImage(9, 8, IMG_DOUBLE);
    // On 9 by 8 pixels each radius meets another limit. 0 has its own code, apart from 1, and a
    // negative radius is reported as too wide. 8 passes the width 9 but not the height 8.
    EXPECT_EQ(doubleDestination->DeviationTrendTransform(source.get(), 1), ST_KERNEL_RADIUS_BELOW_2);
    EXPECT_EQ(doubleDestination->DeviationTrendTransform(source.get(), 0), ST_KERNEL_WIDTH_ZERO);
    EXPECT_EQ(doubleDestination->DeviationTrendTransform(source.get(), -2), ST_KERNEL_TOO_WIDE);
    EXPECT_EQ(doubleDestination->DeviationTrendTransform(source.get(), 10), ST_KERNEL_TOO_WIDE);
    EXPECT_EQ(doubleDestination->DeviationTrendTransform(source.get(), 8), ST_KERNEL_TOO_HIGH);
    auto grey = NewImage(9, 8, IMG_GREY8);
    // Radius 2 is valid for this size, so the refusal comes from the 8-bit destination.
    EXPECT_EQ(grey->DeviationTrendTransform(source.get(), 2), ST_NOT_FOR_TYPE);
}

// Builds by hand the single plane that the slot should derive from a colour or complex source,
// runs the kernel on it and expects the same elements from the slot.
TEST(DeviationTrendSlots, ColourByGreyAndComplexByMagnitude) {
    const int w = 11, h = 9, n = 3;
    const int64_t count = int64_t(w) * h;
    auto colour = NewImage(w, h, IMG_RGB24);
    FillPattern<PixelType<IMG_RGB24>>(*colour, 6);
    const auto* c = reinterpret_cast<const uint8_t*>(colour->store->buffer);
    std::vector<uint8_t> grey(static_cast<size_t>(count));
    // The planes lie one after another, so a pixel's channels are count elements apart. The sum is
    // formed as int and cannot overflow a byte, and the division truncates: (10 + 20 + 31) / 3
    // gives 20.
    for (int64_t i = 0; i < count; ++i) grey[size_t(i)] = uint8_t((c[i] + c[i + count] + c[i + 2 * count]) / 3);
    std::vector<float> expected(static_cast<size_t>(count));
    ASSERT_EQ(DeviationTrendKernel(grey.data(), h, w, n, expected.data()), 0);
    auto floatDestination = NewImage(w, h, IMG_FLOAT);
    ASSERT_EQ(floatDestination->DeviationTrendTransform(colour.get(), n), 0);
    EXPECT_EQ(ozotest::ElementsOf<float>(*floatDestination), expected);

    auto complexSource = NewImage(w, h, IMG_COMPLEX);
    FillPattern<PixelType<IMG_COMPLEX>>(*complexSource, 7);
    const auto* z = reinterpret_cast<const double*>(complexSource->store->buffer);
    std::vector<double> magnitude(static_cast<size_t>(count)), trend(static_cast<size_t>(count));
    // The results are compared exactly, so the magnitude has to be formed in the same way as in
    // the slot. std::hypot may round differently in the last bit.
    for (int64_t i = 0; i < count; ++i) magnitude[size_t(i)] = std::sqrt(z[i + count] * z[i + count] + z[i] * z[i]);
    ASSERT_EQ(DeviationTrendKernel(magnitude.data(), h, w, n, trend.data()), 0);
    auto complexDestination = NewImage(w, h, IMG_COMPLEX), doubleDestination = NewImage(w, h, IMG_DOUBLE);
    // The same source goes to a complex and to a double destination; the real plane of the first
    // must equal the whole of the second.
    ASSERT_EQ(complexDestination->DeviationTrendTransform(complexSource.get(), n), 0);
    ASSERT_EQ(doubleDestination->DeviationTrendTransform(complexSource.get(), n), 0);
    EXPECT_EQ(ozotest::ElementsOf<double>(*doubleDestination), trend);
    // Keeps the 99 trend values and appends 99 zeros, which is the layout of a complex image with
    // an empty imaginary plane.
    trend.resize(size_t(2 * count), 0.0);
    EXPECT_EQ(ozotest::ElementsOf<double>(*complexDestination), trend);

    // Own pixels for the other sources, 16-bit into float and 32-bit into double.
    auto deep = NewImage(w, h, IMG_GREY16);
    FillPattern<PixelType<IMG_GREY16>>(*deep, 8);
    std::vector<float> deepTrend(static_cast<size_t>(count));
    ASSERT_EQ(DeviationTrendKernel(PlaneElements<PixelType<IMG_GREY16>>(*deep, 0).data(), h, w, n, deepTrend.data()), 0);
    // The float destination still holds the colour result, which this call must overwrite
    // completely.
    ASSERT_EQ(floatDestination->DeviationTrendTransform(deep.get(), n), 0);
    EXPECT_EQ(ozotest::ElementsOf<float>(*floatDestination), deepTrend);
}

}  // namespace
