// Filling the pixels under a binary mask: the weighted interpolation against a literal run of its
// repeated passes, the directional interpolation along lines across the contour, the neighbours'
// vote, and the frame the three share (checks, layer limit, margins, colour and complex planes).
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/kernels/window.h"
#include "engine/morphology/directional_interpolation.h"
#include "engine/morphology/neighbour_fill.h"
#include "tests/engine/morphology/mask_fill_support.h"
#include "tests/support/images.h"
#include "tests/support/pixel_stores.h"

using namespace OZOengine;
using masktest::DiscMask;
using masktest::MaskOf;
using masktest::RandomValues;
using masktest::Reflect;
using ozotest::ElementsOf;
using ozotest::MakeImage;

namespace {

// Limits a mean to the element type as the reference passes need it: integers are held to 0 ..
// maximum and truncated, so 15.9 becomes 15 and not 16.
template <class T>
T Limit(double v) {
    if constexpr (std::is_floating_point_v<T>) {
        // The order of the arguments matters: std::min returns its first argument when the
        // comparison is false, so a NaN passes through instead of becoming the type's maximum.
        return T(std::min(v, double(std::numeric_limits<T>::max())));
    } else {
        // Both ends are tested before the conversion, since converting a double outside the
        // integer type's range is undefined.
        if (v <= 0) return 0;
        if (v >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
        return T(v);
    }
}

// The weighted interpolation as its passes run literally: every pass fills every layer k from the
// previous pass's image over the mirrored window 2k + 3, until a pass changes nothing under the
// mask (at most L + 1 passes).
template <class T>
std::vector<T> LiteralInterpolation(const std::vector<T>& source, const std::vector<uint8_t>& mask, int width,
                                    int height) {
    const std::vector<int> index = masktest::LayerIndices(mask, width, height);
    // An empty mask gives L = 0: the first pass then has no layer to fill, finds nothing changed
    // and returns the source.
    const int L = *std::max_element(index.begin(), index.end());
    std::vector<T> current = source, destination = source;
    // A pass reads only the image of the pass before, so a layer settles once the layers outside
    // it have settled. Layer 1 is final after the first pass, layer 2 after the second, layer L
    // after L passes, and one more can confirm that nothing moves.
    for (int pass = 0; pass <= L; ++pass) {
        for (int k = 1; k <= L; ++k) {
            // The window's half width is d / 2 = k + 1, one more than the layer's number: 2 for
            // layer 1 and 3 for layer 2. Mirroring therefore needs an image side of at least k +
            // 2.
            const int d = 2 * k + 3;
            std::vector<uint8_t> window(size_t(d) * d);
            EllipticWindowMask(window.data(), d, d, 1, 0);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    if (index[size_t(y) * width + x] != k) continue;
                    double sum = 0, total = 0;
                    for (int dy = -d / 2; dy <= d / 2; ++dy)
                        for (int dx = -d / 2; dx <= d / 2; ++dx) {
                            if (window[size_t(dy + d / 2) * d + dx + d / 2] != 1) continue;
                            const size_t p = size_t(Reflect(y + dy, height)) * width + Reflect(x + dx, width);
                            // Only pixels of lower layers contribute, with unmasked ones counting
                            // as layer 0. Pixels of the same layer are left out, so the order in
                            // which a layer is scanned does not affect its result.
                            if (index[p] >= k) continue;
                            const double w = dx == 0 && dy == 0 ? 1.0 : 1.0 / std::sqrt(double(dx * dx + dy * dy));
                            sum += w * double(current[p]);
                            total += w;
                        }
                    // Without a contributing pixel the value stays what it was, which is the
                    // source's value, because destination begins as a copy of it.
                    if (total > 0) destination[size_t(y) * width + x] = Limit<T>(sum / total);
                }
        }
        bool same = true;
        // Written as a negated equality so that a NaN under the mask counts as a change. The
        // passes then run to their limit instead of stopping early, and the limit is what ends
        // them.
        for (size_t i = 0; i < mask.size(); ++i)
            if (mask[i] && !(destination[i] == current[i])) same = false;
        if (same) break;
        current = destination;
    }
    return destination;
}

enum class Fill { Weighted, Directional, Vote, Bright };

// Gives the four fillings one signature, so that the tests can loop over them. The
// bright-background filling takes an additional factor, fixed here at 3, from which its window
// radius follows.
int RunFill(Fill fill, OZO_Image& destination, const OZO_Image* source, OZO_Image* mask) {
    switch (fill) {
    case Fill::Weighted: return destination.InterpolateUnderMask(source, mask);
    case Fill::Directional: return destination.InterpolateUnderMaskDirectional(source, mask);
    case Fill::Vote: return destination.FillMaskWithNeighbours(source, mask);
    case Fill::Bright: return destination.FillMaskBrightBackground(source, mask, 3.0);
    }
    return -1;
}

// Runs one filling on fresh images and returns the destination's elements. Without a status
// pointer the call must succeed; with one, the caller judges the status, and the elements are
// returned even after a refusal.
template <class T>
std::vector<T> Filled(Fill fill, int code, const std::vector<T>& values, const std::vector<uint8_t>& maskBytes,
                      int width, int height, int* status = nullptr) {
    auto source = MakeImage<T>(code, width, height, values);
    std::unique_ptr<OZO_Image> destination(CreateImageOfType(width, height, code));
    auto mask = MaskOf(width, height, maskBytes);
    const int s = RunFill(fill, *destination, source.get(), mask.get());
    if (status) *status = s;
    else EXPECT_EQ(s, 0);
    return ElementsOf<T>(*destination);
}

}  // namespace

TEST(InterpolateUnderMask, OneSweepEqualsTheRepeatedPasses) {
    const int width = 37, height = 29;
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        const auto mask = DiscMask(width, height, 5, 6, seed);
        // The upper end 255.9 lets the truncating conversion produce 255 as well; 65535.9 does the
        // same for the 16-bit values below.
        const auto bytes = RandomValues<uint8_t>(mask.size(), 0, 255.9, seed);
        EXPECT_EQ(Filled(Fill::Weighted, IMG_GREY8, bytes, mask, width, height),
                  LiteralInterpolation(bytes, mask, width, height));
        // The comparison is exact for floats too, without a tolerance, so a change in how the
        // weighted sums are formed or rounded can show here.
        const auto floats = RandomValues<float>(mask.size(), -1e3, 1e3, seed + 10);
        EXPECT_EQ(Filled(Fill::Weighted, IMG_FLOAT, floats, mask, width, height),
                  LiteralInterpolation(floats, mask, width, height));
        const auto words = RandomValues<uint16_t>(mask.size(), 0, 65535.9, seed + 20);
        EXPECT_EQ(Filled(Fill::Weighted, IMG_GREY16, words, mask, width, height),
                  LiteralInterpolation(words, mask, width, height));
    }
}

TEST(InterpolateUnderMask, LayerOneIsTheInverseDistanceMeanOfItsKnownNeighbours) {
    // A 3 x 3 mask in a 9 x 9 image: its ring is layer 1, its centre layer 2.
    const int side = 9;
    std::vector<uint8_t> mask(81, 0);
    for (int y = 3; y <= 5; ++y)
        for (int x = 3; x <= 5; ++x) mask[size_t(y) * side + x] = 1;
    const auto values = RandomValues<double>(81, 0, 100, 5);
    const auto result = Filled(Fill::Weighted, IMG_DOUBLE, values, mask, side, side);
    for (int y = 3; y <= 5; ++y)
        for (int x = 3; x <= 5; ++x) {
            // The centre is left out because its nearest unmasked pixels are two edge steps away,
            // a distance of 10 and thus layer 2; it also draws on the ring's filled values and not
            // only on known pixels.
            if (x == 4 && y == 4) continue;
            double sum = 0, total = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    // The condition describes the 5 x 5 window of layer 1: thirteen cells within a
                    // distance of 2, so (2, 1) with 5 > 4 is outside. The centre is masked and
                    // skipped here, before 1 / hypot(0, 0) could be formed.
                    if (dx * dx + dy * dy > 4 || mask[size_t(y + dy) * side + x + dx]) continue;
                    const double w = 1 / std::hypot(dx, dy);
                    sum += w * values[size_t(y + dy) * side + x + dx];
                    total += w;
                }
            // A small tolerance is needed because this sum takes its weights from std::hypot and
            // may round differently in the last digits.
            EXPECT_NEAR(result[size_t(y) * side + x], sum / total, 1e-12) << x << "," << y;
        }
    // Outside the mask the source's values exactly.
    for (size_t i = 0; i < mask.size(); ++i)
        if (!mask[i]) {
            EXPECT_EQ(result[i], values[i]);
        }
}

TEST(InterpolateUnderMask, ValuesUnderTheMaskDoNotMatter) {
    // Kept off the image's edge, so that every masked pixel has a known pixel nearby (the mirrored
    // margin repeats the mask).
    const int width = 31, height = 23;
    auto mask = DiscMask(width, height, 4, 5, 9);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2) mask[size_t(y) * width + x] = 0;
    auto a = RandomValues<uint8_t>(mask.size(), 0, 255.9, 1);
    auto b = a;
    // The complement differs from the original for every byte, since 255 is odd, so each masked
    // pixel really changes between the two runs.
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i]) b[i] = uint8_t(255 - a[i]);
    for (Fill fill : {Fill::Weighted, Fill::Vote})
        EXPECT_EQ(Filled(fill, IMG_GREY8, a, mask, width, height), Filled(fill, IMG_GREY8, b, mask, width, height));
}

TEST(FillUnderMask, EmptyAndFullMasks) {
    const int width = 12, height = 9;
    const auto values = RandomValues<uint16_t>(size_t(width) * height, 0, 65535, 3);
    const std::vector<uint8_t> full(values.size(), 1);
    for (Fill fill : {Fill::Weighted, Fill::Directional, Fill::Vote}) {
        // With nothing masked, each filling must reproduce the source exactly, which also shows
        // that the destination is written and not just left alone.
        EXPECT_EQ(Filled(fill, IMG_GREY16, values, std::vector<uint8_t>(values.size(), 0), width, height), values);
        // The whole image masked: nothing is known to the outer ring, layer 1, whose mirrored margin
        // is masked too; it keeps the source's values, from which the deeper layers are filled (the
        // directional filling then gives the ring its fallback's means of the deeper layers).
        if (fill == Fill::Directional) continue;
        const auto result = Filled(fill, IMG_GREY16, values, full, width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
                    EXPECT_EQ(result[size_t(y) * width + x], values[size_t(y) * width + x]);
                }
    }
    EXPECT_EQ(Filled(Fill::Weighted, IMG_GREY16, values, full, width, height),
              LiteralInterpolation(values, full, width, height));
    // One layer only: the vote changes nothing.
    const std::vector<uint16_t> strip(values.begin(), values.begin() + 2 * width);
    // In two rows each pixel touches the frame and lies in layer 1. None has a known neighbour, as
    // the mirrored rows are masked too, so the source's values remain.
    EXPECT_EQ(Filled(Fill::Vote, IMG_GREY16, strip, std::vector<uint8_t>(strip.size(), 1), width, 2), strip);
}

TEST(FillUnderMask, ChecksLeaveTheDestinationUntouched) {
    const int width = 8, height = 6;
    // The source holds 1 and the destination 7, so even a partial copy of the source before a
    // refusal would be seen.
    const std::vector<uint8_t> marked(size_t(width) * height, 7);
    auto source = MakeImage<uint8_t>(IMG_GREY8, width, height, std::vector<uint8_t>(marked.size(), 1));
    auto mask = MaskOf(width, height, DiscMask(width, height, 1, 2, 1));
    std::unique_ptr<OZO_Image> wide(CreateImageOfType(width + 1, height, IMG_GREY8)),
        high(CreateImageOfType(width, height + 1, IMG_GREY8)), other(CreateImageOfType(width, height, IMG_GREY16)),
        grey(CreateImageOfType(width, height, IMG_GREY8));
    auto wideMask = MaskOf(width + 1, height, std::vector<uint8_t>(size_t(width + 1) * height, 0));
    auto highMask = MaskOf(width, height + 1, std::vector<uint8_t>(size_t(width) * (height + 1), 0));
    // Each row carries a single fault, so the table fixes the status of each fault but not which
    // one is reported when several occur together.
    const struct {
        const OZO_Image* source;
        OZO_Image* mask;
        int status;
    } cases[] = {{nullptr, mask.get(), ST_NO_SOURCE},        {wide.get(), mask.get(), ST_WIDTH_DIFFERS},
                 {high.get(), mask.get(), ST_HEIGHT_DIFFERS}, {other.get(), mask.get(), ST_TYPE_DIFFERS},
                 {source.get(), nullptr, ST_NO_SOURCE},      {source.get(), wideMask.get(), ST_WIDTH_DIFFERS},
                 {source.get(), highMask.get(), ST_HEIGHT_DIFFERS}, {source.get(), grey.get(), ST_MASK_NOT_BINARY}};
    for (Fill fill : {Fill::Weighted, Fill::Directional, Fill::Vote, Fill::Bright})
        for (const auto& c : cases) {
            // A new destination is made for each case, so that a wrong write in one case cannot
            // hide or cause a failure in the next.
            auto destination = MakeImage<uint8_t>(IMG_GREY8, width, height, marked);
            EXPECT_EQ(RunFill(fill, *destination, c.source, c.mask), c.status) << int(fill);
            EXPECT_EQ(ElementsOf<uint8_t>(*destination), marked);
        }
}


TEST(FillUnderMask, AtMost128Layers) {
    // All masked: the centre of 256 x 256 lies 128 edge steps (640) inside, of 257 x 257 129 (645).
    const std::vector<uint8_t> values(256 * 256, 9);
    const std::vector<uint8_t> mask(values.size(), 1);
    int status = -1;
    // The source is constant, so whatever neighbour wins the vote has the value 9. The point of
    // this call is that 128 layers are still accepted.
    EXPECT_EQ(Filled(Fill::Vote, IMG_GREY8, values, mask, 256, 256, &status), values);
    EXPECT_EQ(status, 0);
    const std::vector<uint8_t> marked(257 * 257, 7);
    // One more row and column add a layer, and the three fillings must refuse before they write
    // anything.
    for (Fill fill : {Fill::Weighted, Fill::Directional, Fill::Vote}) {
        auto source = MakeImage<uint8_t>(IMG_GREY8, 257, 257, std::vector<uint8_t>(marked.size(), 1));
        auto destination = MakeImage<uint8_t>(IMG_GREY8, 257, 257, marked);
        auto deep = MaskOf(257, 257, std::vector<uint8_t>(marked.size(), 1));
        EXPECT_EQ(RunFill(fill, *destination, source.get(), deep.get()), ST_INTERPOLATION_MASK_TOO_THICK);
        EXPECT_EQ(ElementsOf<uint8_t>(*destination), marked);
        EXPECT_NE(deep->cache.distanceMap, nullptr);  // the transform stays on the mask
    }
}

TEST(FillUnderMask, MarginBeyondTheImageIsRefusedBeforeWriting) {
    // Mirroring by m pixels without repeating the edge needs a side of at least m + 1. A margin of
    // 3 thus fails on 3 x 3 and fits 4 x 4, and a single masked pixel with L = 1 and lines of
    // reach 4 needs 5 x 5. The last case succeeds on an image one pixel wide because its mask is
    // empty and nothing has to be mirrored.
    const struct {
        Fill fill;
        int width, height;
        std::vector<uint8_t> mask;
        int status;
    } cases[] = {
        // Layers 1 and 2 need a margin of 3 for the window of layer 2.
        {Fill::Weighted, 3, 3, std::vector<uint8_t>(9, 1), ST_MIRROR_BORDER_TOO_WIDE},
        {Fill::Weighted, 4, 4, std::vector<uint8_t>(16, 1), 0},
        // Lines reach L + 3.
        {Fill::Directional, 4, 4, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ST_MIRROR_BORDER_TOO_WIDE},
        {Fill::Directional, 5, 5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        // The vote needs a neighbour on each side.
        {Fill::Vote, 5, 1, {0, 0, 1, 0, 0}, ST_MIRROR_BORDER_TOO_WIDE},
        {Fill::Vote, 1, 5, {0, 0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> marked(c.mask.size(), 7);
        auto source = MakeImage<uint8_t>(IMG_GREY8, c.width, c.height, std::vector<uint8_t>(marked.size(), 1));
        auto destination = MakeImage<uint8_t>(IMG_GREY8, c.width, c.height, marked);
        auto mask = MaskOf(c.width, c.height, c.mask);
        EXPECT_EQ(RunFill(c.fill, *destination, source.get(), mask.get()), c.status)
            << int(c.fill) << " " << c.width << "x" << c.height;
        if (c.status) {
            EXPECT_EQ(ElementsOf<uint8_t>(*destination), marked);
        }
    }
}

TEST(FillUnderMask, FailedTransformOfTheMaskIsTheAnswer) {
    auto source = MakeImage<uint8_t>(IMG_GREY8, 6, 6, std::vector<uint8_t>(36, 1));
    auto mask = MaskOf(6, 6, DiscMask(6, 6, 1, 1, 2));
    ozotest::LoseThePixels(*mask);
    // One mask serves the four calls in turn, so a failed transform must not leave behind a state
    // that lets the next call succeed.
    for (Fill fill : {Fill::Weighted, Fill::Directional, Fill::Vote, Fill::Bright}) {
        std::unique_ptr<OZO_Image> destination(CreateImageOfType(6, 6, IMG_GREY8));
        EXPECT_EQ(RunFill(fill, *destination, source.get(), mask.get()), ST_CACHE_RESTORE_FAILED);
    }
}

TEST(FillUnderMask, ColourPlanesAndComplexPlanesAreFilledApart) {
    const int width = 21, height = 17;
    const auto mask = DiscMask(width, height, 3, 4, 4);
    const size_t n = mask.size();
    // Planes lie one after another, so plane p takes the n elements from p * n. The three colour
    // planes and the two complex ones hold independent random values, and a mix-up between planes
    // would change the result.
    const auto rgb = RandomValues<uint8_t>(3 * n, 0, 255.9, 6);
    const auto pair = RandomValues<double>(2 * n, -50, 50, 7);
    for (Fill fill : {Fill::Weighted, Fill::Directional, Fill::Vote}) {
        const auto colour = Filled(fill, IMG_RGB24, rgb, mask, width, height);
        const auto complex = Filled(fill, IMG_COMPLEX, pair, mask, width, height);
        // Each plane of the result must equal the filling of that plane alone as a grey image,
        // which shows that the fillings carry nothing over from one plane to the next.
        for (size_t p = 0; p < 3; ++p) {
            const std::vector<uint8_t> plane(rgb.begin() + p * n, rgb.begin() + (p + 1) * n);
            EXPECT_EQ(std::vector<uint8_t>(colour.begin() + p * n, colour.begin() + (p + 1) * n),
                      Filled(fill, IMG_GREY8, plane, mask, width, height));
        }
        for (size_t p = 0; p < 2; ++p) {
            const std::vector<double> plane(pair.begin() + p * n, pair.begin() + (p + 1) * n);
            EXPECT_EQ(std::vector<double>(complex.begin() + p * n, complex.begin() + (p + 1) * n),
                      Filled(fill, IMG_DOUBLE, plane, mask, width, height));
        }
    }
}

TEST(InterpolateUnderMask, BinaryAndIntegerMeansAreTruncated) {
    // A binary source takes 1 only where all its known neighbours are 1.
    const int width = 15, height = 11;
    const auto mask = DiscMask(width, height, 2, 3, 8);
    // Values below 1.999 truncate to 0 or 1. A mean of such bits reaches 1 only when no
    // contributing pixel is 0; anything less truncates to 0.
    const auto bits = RandomValues<uint8_t>(mask.size(), 0, 1.999, 8);
    EXPECT_EQ(Filled(Fill::Weighted, IMG_BINARY, bits, mask, width, height),
              LiteralInterpolation(bits, mask, width, height));
    // One masked pixel in the middle of 5 x 5: all 20 around it gives 20; a single 1000 two rows up
    // (weight 1 / 2) and 0 elsewhere gives 500 / the sum of the weights, truncated.
    std::vector<uint32_t> values(25, 20);
    std::vector<uint8_t> one(25, 0);
    // Index 12 is row 2, column 2, the centre of the 5 x 5 image, and index 2 below is row 0,
    // column 2, two rows above it.
    one[12] = 1;
    EXPECT_EQ(Filled(Fill::Weighted, IMG_UINT32, values, one, 5, 5)[12], 20u);
    values.assign(25, 0);
    values[2] = 1000;
    double total = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if ((dx || dy) && dx * dx + dy * dy <= 4) total += 1 / std::hypot(dx, dy);
    // The weights are four times 1, four times 1 / sqrt(2) and four times 1 / 2, together about
    // 8.83, so 500 / 8.83 = 56.6 gives 56.
    EXPECT_EQ(Filled(Fill::Weighted, IMG_UINT32, values, one, 5, 5)[12], uint32_t(500 / total));
}

TEST(FillUnderMask, NotANumberNearTheMaskEnds) {
    const int width = 19, height = 15;
    const auto mask = DiscMask(width, height, 3, 4, 12);
    auto values = RandomValues<double>(mask.size(), 0, 10, 12);
    // Puts a NaN just before each run of masked pixels in memory order, where the fillings read it
    // as a known value. Where a run starts in column 0, the NaN lands at the end of the row above.
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i] && i > 0 && !mask[i - 1]) values[i - 1] = std::nan("");
    const auto literal = LiteralInterpolation(values, mask, width, height);
    const auto weighted = Filled(Fill::Weighted, IMG_DOUBLE, values, mask, width, height);
    for (size_t i = 0; i < mask.size(); ++i) {
        // NaN differs from itself, so these pixels need a test of their own; an equality check
        // would fail even where both results agree.
        if (std::isnan(literal[i])) {
            EXPECT_TRUE(std::isnan(weighted[i])) << i;
        } else {
            EXPECT_EQ(weighted[i], literal[i]) << i;
        }
    }
    int status = -1;
    // For the directional filling only the status is checked: slopes and fits computed from NaN
    // must still let the call finish normally.
    Filled(Fill::Directional, IMG_DOUBLE, values, mask, width, height, &status);
    EXPECT_EQ(status, 0);
}

TEST(DirectionalLineSet, LineCountsAndTheEndPointsOfOneLayer) {
    // The first argument is the lines' reach in steps: layer limits of 1, 10 and 128 give 6, 19
    // and 196 after the integer division.
    for (const auto& [L, count] : {std::pair{1, 16}, std::pair{10, 54}, std::pair{128, 554}})
        EXPECT_EQ(DirectionalLineSet((3 * L + 9) / 2, 1000).size(), size_t(count)) << L;
    const auto lines = DirectionalLineSet(6, 100);
    // End points are column and row, sorted by slope from -6 up to 6, with the vertical line last.
    // Only one half of the directions appears, because each line runs both ways from its centre.
    const int ends[16][2] = {{1, -6}, {2, -6}, {3, -5}, {4, -4}, {5, -3}, {6, -2}, {6, -1}, {6, 0},
                             {6, 1},  {6, 2},  {5, 3},  {4, 4},  {3, 5},  {2, 6},  {1, 6},  {0, -6}};
    ASSERT_EQ(lines.size(), 16u);
    for (size_t j = 0; j < 16; ++j) {
        EXPECT_EQ(lines[j].endColumn, ends[j][0]) << j;
        EXPECT_EQ(lines[j].endRow, ends[j][1]) << j;
        if (j > 0) {
            // Strictly rising keys mean that no two lines share a slope, so a given slope has a
            // unique nearest line once ties are decided.
            EXPECT_LT(lines[j - 1].key, lines[j].key);
        }
    }
    EXPECT_EQ(lines[15].key, kVerticalSlope);
    // Steps of the line to (6, 2), backward and forward: (1, 0), (2, 1), (3, 1), (4, 1), (5, 2), (6, 2).
    const int64_t steps[6] = {1, 102, 103, 104, 205, 206};
    EXPECT_EQ(lines[9].offsets[0], 0);
    for (int s = 1; s <= 6; ++s) {
        // Entry 0 is the centre, odd entries go backward and even ones forward at the same
        // distance. Cutting the list after an odd count thus shortens both arms equally, as
        // LineFitValue's entry counts rely on.
        EXPECT_EQ(lines[9].offsets[size_t(2 * s - 1)], -steps[s - 1]) << s;
        EXPECT_EQ(lines[9].offsets[size_t(2 * s)], steps[s - 1]) << s;
    }
    // The key picks the nearest line; a tie the smaller key; beyond the ends the vertical line.
    EXPECT_EQ(ChooseLine(lines, 0.0), 7);
    EXPECT_EQ(ChooseLine(lines, 0.1), 8);
    EXPECT_EQ(ChooseLine(lines, 1.0 / 12), 7);
    EXPECT_EQ(ChooseLine(lines, -7), 15);
    EXPECT_EQ(ChooseLine(lines, 7), 14);  // nearer 6 than the vertical line's key
    EXPECT_EQ(ChooseLine(lines, kVerticalSlope), 15);
}

TEST(InterpolateUnderMaskDirectional, ScratchesAcrossRampsGiveTheRamp) {
    // A horizontal scratch over values that grow from row to row takes vertical lines; a vertical
    // scratch over values that grow from column to column horizontal ones.
    const int width = 9, height = 12;
    std::vector<float> byRow(size_t(width) * height), byColumn(size_t(height) * width);
    std::vector<uint8_t> row(byRow.size(), 0), column(byColumn.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            byRow[size_t(y) * width + x] = 2.5f * float(y) + 3;
            row[size_t(y) * width + x] = y == 5;
            // byColumn is the transposed image: its rows are height elements long, so the index is
            // x * height + y, and the call below passes width and height exchanged.
            byColumn[size_t(x) * height + y] = 2.5f * float(y) + 3;
            column[size_t(x) * height + y] = y == 5;
        }
    // The scratch gets 1000, far from the ramp, so a fit that took in a masked pixel would miss
    // the expected value clearly.
    for (size_t i = 0; i < row.size(); ++i)
        if (row[i]) byRow[i] = 1000;
    for (size_t i = 0; i < column.size(); ++i)
        if (column[i]) byColumn[i] = 1000;
    const auto filledRows = Filled(Fill::Directional, IMG_FLOAT, byRow, row, width, height);
    // Row 5 of the ramp is 2.5 * 5 + 3 = 15.5, which a straight line through the known pixels
    // above and below returns.
    for (int x = 0; x < width; ++x) EXPECT_FLOAT_EQ(filledRows[size_t(5) * width + x], 15.5f) << x;
    const auto filledColumns = Filled(Fill::Directional, IMG_FLOAT, byColumn, column, height, width);
    for (int y = 0; y < width; ++y) EXPECT_FLOAT_EQ(filledColumns[size_t(y) * height + 5], 15.5f) << y;
    // Integer images truncate.
    std::vector<uint8_t> bytes(byRow.size());
    // The ramp itself is truncated here: rows 4 and 6 hold 13 and 18, rows 3 and 7 hold 10 and 20.
    // Opposite pairs average 15.5 or 15, so the fitted value lies between these and truncates to
    // 15.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(row[i] ? 200 : 2.5f * float(i / width) + 3);
    const auto filledBytes = Filled(Fill::Directional, IMG_GREY8, bytes, row, width, height);
    for (int x = 0; x < width; ++x) EXPECT_EQ(filledBytes[size_t(5) * width + x], 15) << x;
}

TEST(InterpolateUnderMaskDirectional, LinesWithoutKnownPixelsFallBackToWeightedMeans) {
    // Five columns: the window 3 of layer 1 is wider than half the image, so the scratch takes
    // horizontal lines, which hold no known pixel; the fallback (window 3, a plus) averages the
    // pixels above and below.
    const int width = 5, height = 10;
    auto values = RandomValues<uint16_t>(size_t(width) * height, 0, 60000, 21);
    std::vector<uint8_t> mask(values.size(), 0);
    for (int x = 0; x < width; ++x) mask[size_t(4) * width + x] = 1;
    const auto result = Filled(Fill::Directional, IMG_GREY16, values, mask, width, height);
    // The left and right neighbours are masked, so only the pixels above and below count. Both
    // have weight 1, which makes the result their plain mean, truncated.
    for (int x = 0; x < width; ++x)
        EXPECT_EQ(result[size_t(4) * width + x],
                  uint16_t((double(values[size_t(3) * width + x]) + values[size_t(5) * width + x]) / 2))
            << x;
}

TEST(LineFitValue, KnownEntriesOnlyAndTheLimits) {
    // Entries 1 .. 8 at positions -1, 1, -2, 2, -3, 3, -4, 4; marks below 1 are known.
    const double values[9] = {0, 30, 0, 40, 0, 50, 0, 60, 0};
    // The offsets are the identity, so entry e reads values[e] and marks[e] directly, and the
    // expected numbers can be followed by hand.
    const int64_t offsets[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t none[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    const uint8_t one[9] = {1, 1, 1, 1, 1, 0, 1, 1, 1};
    const uint8_t backward[9] = {1, 0, 1, 0, 1, 0, 1, 0, 1};
    double v = -1;
    // The return value is the number of known entries used. With none, or with only the centre
    // entry as in the next call, it is 0 and there is nothing to fit.
    EXPECT_EQ(LineFitValue(values, offsets, 9, none, uint8_t(1), v), 0);
    EXPECT_EQ(LineFitValue(values, offsets, 1, backward, uint8_t(1), v), 0);
    // A single known entry gives no slope, so its value is taken unchanged: 50 from position -3.
    EXPECT_EQ(LineFitValue(values, offsets, 9, one, uint8_t(1), v), 1);
    EXPECT_EQ(v, 50);
    // Values 30, 40, 50, 60 at -1, -2, -3, -4: the line gives 20 at 0.
    EXPECT_EQ(LineFitValue(values, offsets, 9, backward, uint8_t(1), v), 4);
    EXPECT_DOUBLE_EQ(v, 20);
    // Entry counts past 9 are not read here: E = 5 uses entries 1 .. 4 (30 at -1, 40 at -2).
    EXPECT_EQ(LineFitValue(values, offsets, 5, backward, uint8_t(1), v), 2);
    EXPECT_DOUBLE_EQ(v, 20);
    const double steep[9] = {0, 100, 0, 300, 0, 500, 0, 700, 0};
    // Values 100, 300, 500, 700 at -1 .. -4 fall by 200 per step towards the centre and reach -100
    // there. The fit extrapolates without limiting; LimitedValue below holds the result to the
    // element type.
    EXPECT_EQ(LineFitValue(steep, offsets, 9, backward, uint8_t(1), v), 4);
    EXPECT_DOUBLE_EQ(v, -100);
    EXPECT_EQ(LimitedValue<uint8_t>(v), 0);
    // Fractions are cut off and values above the range stop at the maximum. For double nothing is
    // limited, so even -1e300 comes back unchanged.
    EXPECT_EQ(LimitedValue<uint8_t>(255.99), 255);
    EXPECT_EQ(LimitedValue<uint8_t>(1000), 255);
    EXPECT_EQ(LimitedValue<uint16_t>(65535.5), 65535);
    EXPECT_EQ(LimitedValue<uint32_t>(1e12), 4294967295u);
    EXPECT_EQ(LimitedValue<float>(1e300), std::numeric_limits<float>::max());
    EXPECT_EQ(LimitedValue<double>(-1e300), -1e300);
}

TEST(ContourSlopes, MarksAndFits) {
    // A horizontal run of layer pixels: slope 0; a vertical run: the vertical mark; a lone pixel:
    // no slope; a diagonal: 1.
    const struct {
        std::vector<std::string> rows;
        double slope;
    } cases[] = {
        {{"000000000000", "000000000000", "000000000000", "111111111111", "000000000000", "000000000000",
          "000000000000"}, 0.0},
        {{"0001000000000", "0001000000000", "0001000000000", "0001000000000", "0001000000000", "0001000000000",
          "0001000000000"}, kVerticalSlope},
        {{"000000000000", "000000000000", "000000000000", "000001000000", "000000000000", "000000000000",
          "000000000000"}, kNoSlope},
        {{"100000000000", "010000000000", "001000000000", "000100000000", "000010000000", "000001000000",
          "000000100000"}, 1.0},
    };
    for (const auto& c : cases) {
        const int height = int(c.rows.size()), width = int(c.rows[0].size());
        std::vector<uint8_t> layer;
        for (const auto& r : c.rows)
            for (char ch : r) layer.push_back(ch == '1');
        std::vector<double> slopes(layer.size());
        // Window 3 fits half of 7 rows and of 12 columns.
        ASSERT_EQ(LayerContourSlopes(layer.data(), height, width, 3, slopes.data()), 0);
        for (size_t i = 0; i < layer.size(); ++i)
            if (!layer[i]) {
                // Pixels outside the layer must be marked kNoSlope wherever they lie, also at the
                // edge.
                EXPECT_EQ(slopes[i], kNoSlope);
            } else if (i % size_t(width) > 1 && i % size_t(width) + 2 < size_t(width) && i / size_t(width) > 1 &&
                       i / size_t(width) + 2 < size_t(height)) {
                // Layer pixels are judged only from two pixels inside the edge; nearer to it the
                // window reaches the image's border, and the slope there is not fixed by this
                // test.
                EXPECT_EQ(slopes[i], c.slope) << i;
            }
    }
    std::vector<uint8_t> layer(84, 0);
    std::vector<double> slopes(84, 7.0);
    EXPECT_EQ(LayerContourSlopes(layer.data(), 7, 12, 4, slopes.data()), ST_MEDIAN_KERNEL_EVEN);
    // The height comes before the width in this call. With a width of 7, window 5 exceeds 7 / 2 =
    // 3 and is too wide; exchanged, in the next call, it is too high.
    EXPECT_EQ(LayerContourSlopes(layer.data(), 12, 7, 5, slopes.data()), ST_KERNEL_TOO_WIDE);
    EXPECT_EQ(LayerContourSlopes(layer.data(), 7, 12, 5, slopes.data()), ST_KERNEL_TOO_HIGH);
    // The refused calls must not have touched the output, which still holds the 7 it started with.
    EXPECT_EQ(slopes[0], 7.0);
}

TEST(NeighbourVote, WeightsAndTies) {
    // The 3 x 3 block around the centre, ring order up-left, up, up-right, right, down-right,
    // down, down-left, left; unknown neighbours are marked 1.
    const struct {
        std::vector<int> values;  // row by row, centre ignored
        std::vector<int> marks;
        bool voted;
        int winner;
    } cases[] = {
        {{1, 4, 2, 4, 0, 3, 5, 6, 7}, {0, 0, 0, 0, 1, 0, 0, 0, 0}, true, 4},  // two edges outvote the rest
        {{9, 2, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 1, 1, 1, 1, 1}, true, 2},  // an edge beats a diagonal
        {{6, 1, 6, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 1, 1, 1, 1}, true, 6},  // two diagonals beat an edge
        {{0, 3, 0, 0, 0, 5, 0, 0, 0}, {1, 0, 1, 1, 1, 0, 1, 1, 1}, true, 3},  // a tie: the first met
        {{0, 3, 0, 0, 0, 5, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, false, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> values(c.values.begin(), c.values.end());
        std::vector<uint8_t> marks(c.marks.begin(), c.marks.end());
        uint16_t winner = 0;
        // Both pointers address the centre, element 4 of the block, and 3 is the row length, so
        // the function reads one element before and after the centre in each direction. The winner
        // is checked only after a vote has taken place.
        EXPECT_EQ(NeighbourVote(values.data() + 4, marks.data() + 4, uint8_t(1), 3, winner), c.voted);
        if (c.voted) {
            EXPECT_EQ(winner, c.winner);
        }
    }
}

TEST(FillMaskWithNeighbours, AHoleTakesOnlyTheSurroundingLabels) {
    const int width = 12, height = 10;
    std::vector<uint32_t> labels(size_t(width) * height);
    std::vector<uint8_t> hole(labels.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            labels[size_t(y) * width + x] = x < 6 ? 31 : 77;
            const bool inHole = x >= 3 && x <= 8 && y >= 3 && y <= 6;
            hole[size_t(y) * width + x] = inHole;
            // The old label 5 lies under the whole hole, so any 5 left in the result shows a pixel
            // that was not filled. The two labels meet at column 6, inside the hole, and an
            // averaging filling would invent labels such as 54.
            if (inHole) labels[size_t(y) * width + x] = 5;
        }
    const auto result = Filled(Fill::Vote, IMG_UINT32, labels, hole, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t v = result[size_t(y) * width + x];
            if (hole[size_t(y) * width + x]) {
                EXPECT_TRUE(v == 31 || v == 77) << x << "," << y;
            } else {
                EXPECT_EQ(v, labels[size_t(y) * width + x]);
            }
        }
    // The hole's left column next to 31 only takes 31, the right one 77.
    EXPECT_EQ(result[size_t(4) * width + 3], 31u);
    EXPECT_EQ(result[size_t(4) * width + 8], 77u);
}

namespace {

// A 5 x 5 block without its corners at (cx, cy): its centre lies two diagonal steps (14) inside.
std::vector<uint8_t> NotchedBlock(int width, int height, int cx, int cy) {
    std::vector<uint8_t> mask(size_t(width) * height, 0);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (std::abs(dx) != 2 || std::abs(dy) != 2) mask[size_t(cy + dy) * width + cx + dx] = 1;
    return mask;
}

// The bright-background fill of one masked pixel computed directly: G = max(|gx|, |gy|) by
// central differences with reflected ends, the window x^2 + y^2 <= r^2 mirrored at the edges.
double BrightValue(const std::vector<double>& v, const std::vector<uint8_t>& mask, int width, int height, int x, int y,
                   int r) {
    // The first argument is the column and the second the row. Reflection is applied to each
    // access, so the gradient can also be taken on the image's edge, where both neighbours are the
    // same pixel and that difference is 0.
    auto at = [&](int u, int w) { return v[size_t(Reflect(w, height)) * width + Reflect(u, width)]; };
    auto gradient = [&](int u, int w) {
        return std::max(std::fabs(at(u - 1, w) - at(u + 1, w)), std::fabs(at(u, w - 1) - at(u, w + 1)));
    };
    double g = 0, gi = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int u = Reflect(x + dx, width), w = Reflect(y + dy, height);
            // The mask is looked up at the mirrored position, so a mirrored object pixel is
            // excluded as well. The gradient of a known pixel beside the object still reads values
            // under the mask.
            if (dx * dx + dy * dy > r * r || mask[size_t(w) * width + u]) continue;
            g += gradient(u, w);
            gi += gradient(u, w) * at(u, w);
        }
    // The threshold gi / g is the mean of the known values weighted by their gradient; without any
    // gradient it would be 0 / 0, and the pixel becomes 0 instead.
    if (g == 0) return 0;
    double sum = 0;
    int n = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int u = Reflect(x + dx, width), w = Reflect(y + dy, height);
            // Only values strictly above the threshold enter the mean. If none does, n stays 0 and
            // the result is 0.
            if (dx * dx + dy * dy > r * r || mask[size_t(w) * width + u] || !(at(u, w) > gi / g)) continue;
            sum += at(u, w);
            ++n;
        }
    return n ? sum / n : 0;
}

}  // namespace

TEST(FillMaskBrightBackground, RadiusFromTheDeepestPointAndItsLimits) {
    // Largest distance 14: 14 / 5 = 2, times 3 gives r = 6, accepted up to half the width and height.
    const struct {
        // The radius 6 fits 12 / 2 = 6 but not 11 / 2 = 5, which separates the accepted sizes from
        // the refused ones in each direction.
        int width, height, status;
    } cases[] = {{12, 12, 0}, {11, 12, ST_KERNEL_TOO_WIDE}, {12, 11, ST_KERNEL_TOO_HIGH}, {13, 40, 0}};
    for (const auto& c : cases) {
        const auto mask = NotchedBlock(c.width, c.height, c.width / 2, c.height / 2);
        // The transform is checked on a temporary mask, so the filling below has to compute it on
        // a mask image of its own.
        EXPECT_EQ(MaskOf(c.width, c.height, mask)->ComputeDistanceTransform(true), 14);
        const std::vector<uint8_t> marked(mask.size(), 7);
        auto source = MakeImage<uint8_t>(IMG_GREY8, c.width, c.height, RandomValues<uint8_t>(mask.size(), 0, 255, 2));
        auto destination = MakeImage<uint8_t>(IMG_GREY8, c.width, c.height, marked);
        auto maskImage = MaskOf(c.width, c.height, mask);
        EXPECT_EQ(RunFill(Fill::Bright, *destination, source.get(), maskImage.get()), c.status) << c.width;
        if (c.status) {
            EXPECT_EQ(ElementsOf<uint8_t>(*destination), marked);
        }
    }
    // A factor that is not a number gives no radius.
    auto source = MakeImage<uint8_t>(IMG_GREY8, 12, 12, std::vector<uint8_t>(144, 1));
    auto destination = MakeImage<uint8_t>(IMG_GREY8, 12, 12, std::vector<uint8_t>(144, 1));
    auto mask = MaskOf(12, 12, NotchedBlock(12, 12, 6, 6));
    // No comparison with a NaN holds, and the expected status is the same as for a window that is
    // too wide.
    EXPECT_EQ(destination->FillMaskBrightBackground(source.get(), mask.get(), std::nan("")), ST_KERNEL_TOO_WIDE);
}

TEST(FillMaskBrightBackground, DarkObjectTakesTheBrightBackgroundAboveTheWeightedMean) {
    const int width = 24, height = 20;
    const auto mask = NotchedBlock(width, height, 11, 9);
    std::vector<double> values = RandomValues<double>(mask.size(), 150, 250, 31);
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i]) values[i] = 20 + double(i % 7);
    const auto result = Filled(Fill::Bright, IMG_DOUBLE, values, mask, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            if (!mask[i]) {
                EXPECT_EQ(result[i], values[i]);
                continue;
            }
            // The radius 6 follows from the block's depth: 14 / 5 = 2 layers, times the factor 3
            // used by RunFill.
            const double expected = BrightValue(values, mask, width, height, x, y, 6);
            EXPECT_DOUBLE_EQ(result[i], expected) << x << "," << y;
            EXPECT_GT(result[i], 200);  // the brighter part of a background spread over 150 .. 250
        }
    // 8-bit: the threshold and the mean are truncated.
    std::vector<uint8_t> bytes(values.begin(), values.end());
    // The reference works on the already truncated bytes, so the remaining difference comes only
    // from truncating the threshold and the mean, which the tolerance of 1 allows for.
    std::vector<double> widened(bytes.begin(), bytes.end());
    const auto filled = Filled(Fill::Bright, IMG_GREY8, bytes, mask, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (mask[size_t(y) * width + x]) {
                EXPECT_NEAR(filled[size_t(y) * width + x], BrightValue(widened, mask, width, height, x, y, 6), 1.0);
            }
}

TEST(FillMaskBrightBackground, FlatSurroundingsAndEmptyMasks) {
    const int width = 12, height = 12;
    const auto mask = NotchedBlock(width, height, 6, 6);
    // Flat everywhere: G is 0 around every masked pixel, which becomes 0.
    std::vector<uint16_t> flat(mask.size(), 900);
    auto result = Filled(Fill::Bright, IMG_GREY16, flat, mask, width, height);
    // With G = 0 there is no threshold, and the masked pixels become 0 although 900 surrounds
    // them.
    for (size_t i = 0; i < mask.size(); ++i) EXPECT_EQ(result[i], mask[i] ? 0 : 900);
    // A flat surrounding around a darker object: nothing lies above the threshold, the value itself.
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i]) flat[i] = 100;
    // The object's edge now gives the neighbouring known pixels a gradient, so a threshold exists.
    // It equals 900, the value of each known pixel, and since none lies strictly above it the
    // masked pixels are 0 again.
    result = Filled(Fill::Bright, IMG_GREY16, flat, mask, width, height);
    for (size_t i = 0; i < mask.size(); ++i) EXPECT_EQ(result[i], mask[i] ? 0 : 900);
    // An empty mask: r = 0 and a copy; 3001 below 6 pixels wide.
    const auto noise = RandomValues<float>(mask.size(), -5, 5, 4);
    EXPECT_EQ(Filled(Fill::Bright, IMG_FLOAT, noise, std::vector<uint8_t>(mask.size(), 0), width, height), noise);
    int status = 0;
    Filled(Fill::Bright, IMG_FLOAT, std::vector<float>(50, 1.f), std::vector<uint8_t>(50, 0), 5, 10, &status);
    // The width of 5 is refused although the mask is empty and the radius 0, so this limit does
    // not depend on the radius.
    EXPECT_EQ(status, ST_SEPARABLE_KERNEL_TOO_WIDE);
}

TEST(FillMaskBrightBackground, ColourAndComplexPlanesApart) {
    const int width = 21, height = 17;
    const auto mask = NotchedBlock(width, height, 9, 8);
    const size_t n = mask.size();
    const auto rgb = RandomValues<uint8_t>(3 * n, 0, 255.9, 16);
    const auto pair = RandomValues<double>(2 * n, -50, 50, 17);
    // Each plane has its own gradients and threshold, so the planes must match separate grey
    // fillings. A threshold shared between planes would select other background pixels.
    const auto colour = Filled(Fill::Bright, IMG_RGB24, rgb, mask, width, height);
    const auto complex = Filled(Fill::Bright, IMG_COMPLEX, pair, mask, width, height);
    for (size_t p = 0; p < 3; ++p) {
        const std::vector<uint8_t> plane(rgb.begin() + p * n, rgb.begin() + (p + 1) * n);
        EXPECT_EQ(std::vector<uint8_t>(colour.begin() + p * n, colour.begin() + (p + 1) * n),
                  Filled(Fill::Bright, IMG_GREY8, plane, mask, width, height));
    }
    for (size_t p = 0; p < 2; ++p) {
        const std::vector<double> plane(pair.begin() + p * n, pair.begin() + (p + 1) * n);
        EXPECT_EQ(std::vector<double>(complex.begin() + p * n, complex.begin() + (p + 1) * n),
                  Filled(Fill::Bright, IMG_DOUBLE, plane, mask, width, height));
    }
}
