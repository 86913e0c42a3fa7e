// The fillings under a mask split each layer's pixels (the bright-background fill its rows) between
// threads: one thread and all threads give the same bits.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "platform/parallel.h"
#include "tests/engine/morphology/mask_fill_support.h"
#include "tests/support/images.h"

using namespace OZOengine;

namespace {

// Runs one of the four fillings on a fresh destination image and returns its elements, so that
// runs under different thread limits can be compared. T must be the element type that belongs to
// code, as uint8_t is paired with IMG_GREY8 below.
template <class T>
std::vector<T> RunFillOf(int which, int code, const std::vector<T>& values, const std::vector<uint8_t>& maskBytes, int width,
                   int height) {
    auto source = ozotest::MakeImage<T>(code, width, height, values);
    std::unique_ptr<OZO_Image> destination(CreateImageOfType(width, height, code));
    auto mask = masktest::MaskOf(width, height, maskBytes);
    // Any value of which other than 0, 1 or 2 falls through to the bright-background fill, the
    // only one that takes an extra argument.
    const int status = which == 0   ? destination->InterpolateUnderMask(source.get(), mask.get())
                       : which == 1 ? destination->InterpolateUnderMaskDirectional(source.get(), mask.get())
                       : which == 2 ? destination->FillMaskWithNeighbours(source.get(), mask.get())
                                    : destination->FillMaskBrightBackground(source.get(), mask.get(), 3.0);
    EXPECT_EQ(status, 0);
    return ozotest::ElementsOf<T>(*destination);
}

}  // namespace

TEST(MaskFillThreads, OneThreadEqualsAllThreads) {
    const int width = 301, height = 203;
    const auto mask = masktest::DiscMask(width, height, 60, 12, 17);
    const auto bytes = masktest::RandomValues<uint8_t>(mask.size(), 0, 255.9, 3);
    const auto doubles = masktest::RandomValues<double>(mask.size(), -1, 1, 4);
    for (int which = 0; which < 4; ++which) {
        std::vector<uint8_t> serialBytes;
        std::vector<double> serialDoubles;
        {
            // The limit lasts until the closing brace, so the serial results are declared outside
            // this block to outlive it.
            ozo::ScopedThreadLimit one(1);
            serialBytes = RunFillOf(which, IMG_GREY8, bytes, mask, width, height);
            serialDoubles = RunFillOf(which, IMG_DOUBLE, doubles, mask, width, height);
        }
        // Vector equality has no tolerance: a double that differs in its last bit fails, and so
        // would a NaN present in both results.
        EXPECT_EQ(RunFillOf(which, IMG_GREY8, bytes, mask, width, height), serialBytes) << which;
        EXPECT_EQ(RunFillOf(which, IMG_DOUBLE, doubles, mask, width, height), serialDoubles) << which;
        // Guards against a filling that merely copies its source, which would pass both
        // comparisons above.
        EXPECT_NE(serialBytes, bytes) << which;
    }
}
