// Reconstruction by dilation of a marker under a mask on every type: grey against repeated
// dilation clipped by the mask, binary against the mask components the marker touches.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "tests/engine/morphology/mask_fixtures.h"
#include "tests/support/binary_rows.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::BinaryFromRows;
using ozotest::RowsOf;
using ozotest::NewImage;

namespace {

template <class T>
T* ElementsOf(OZO_BasicImage& image) {
    return reinterpret_cast<T*>(image.store->buffer);
}

// The marker clipped to the mask, then 3 x 3 dilation and the minimum with the mask until nothing
// changes; outside the image lies a frame of 0 (mask and marker), which a border pixel's dilation
// takes in.
template <class T>
std::vector<T> ReconstructedByIteration(const T* mask, const T* marker, int width, int height) {
    const size_t n = size_t(width) * size_t(height);
    std::vector<T> m(n);
    for (size_t i = 0; i < n; ++i) m[i] = std::min(marker[i], mask[i]);
    for (bool changed = true; changed;) {
        changed = false;
        std::vector<T> next = m;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                T v = m[size_t(y * width + x)];
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < width && ny < height) v = std::max(v, m[size_t(ny * width + nx)]);
                        else v = std::max(v, T(0));
                    }
                v = std::min(v, mask[size_t(y * width + x)]);
                if (v != next[size_t(y * width + x)]) changed = true;
                next[size_t(y * width + x)] = v;
            }
        m = next;
    }
    return m;
}

// The marker together with every 8-connected mask component that it overlaps or touches.
std::vector<uint8_t> ReconstructedByComponents(const std::vector<uint8_t>& mask, const std::vector<uint8_t>& marker,
                                               int width, int height) {
    std::vector<uint8_t> out = marker;
    std::vector<uint8_t> seen(mask.size(), 0);
    std::deque<int> queue;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!mask[size_t(y * width + x)]) continue;
            bool touched = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < width && ny < height && marker[size_t(ny * width + nx)]) touched = true;
                }
            if (touched && !seen[size_t(y * width + x)]) {
                seen[size_t(y * width + x)] = 1;
                queue.push_back(y * width + x);
            }
        }
    while (!queue.empty()) {
        const int p = queue.front();
        queue.pop_front();
        out[size_t(p)] = 1;
        const int x = p % width, y = p / width;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                const size_t q = size_t(ny * width + nx);
                if (mask[q] && !seen[q]) {
                    seen[q] = 1;
                    queue.push_back(int(q));
                }
            }
    }
    return out;
}

template <class P>
class Reconstruct : public ::testing::Test {};

using GreyTypes = ::testing::Types<PixelType<IMG_GREY8>, PixelType<IMG_GREY16>, PixelType<IMG_RGB24>,
                                   PixelType<IMG_UINT32>, PixelType<IMG_FLOAT>, PixelType<IMG_DOUBLE>,
                                   PixelType<IMG_COMPLEX>>;
TYPED_TEST_SUITE(Reconstruct, GreyTypes);

// Values of the type; float and double ones reach below 0.
template <class P>
void FillRandom(OZO_Image& image, std::mt19937& random, int levels) {
    using T = typename P::element_type;
    T* e = ElementsOf<T>(image);
    std::uniform_int_distribution<int> level(0, levels);
    for (int64_t i = 0; i < image.PixelCount() * P::planes; ++i)
        e[i] = P::floating ? T(level(random) - levels / 2) + T(0.25) : T(level(random));
}

}  // namespace

TYPED_TEST(Reconstruct, EqualsDilationClippedByTheMaskUntilStable) {
    using P = TypeParam;
    using T = typename P::element_type;
    std::mt19937 random(5);
    for (const auto& size : {std::pair{1, 1}, std::pair{7, 1}, std::pair{1, 6}, std::pair{9, 8}, std::pair{23, 17}}) {
        for (int levels : {3, 60}) {
            const auto [w, h] = size;
            auto mask = NewImage(w, h, P::code), marker = NewImage(w, h, P::code), out = NewImage(w, h, P::code);
            FillRandom<P>(*mask, random, levels);
            FillRandom<P>(*marker, random, levels);
            // Mostly low markers, so that the marker grows; some pixels stand above the mask.
            T* f = ElementsOf<T>(*marker);
            for (int64_t i = 0; i < marker->PixelCount() * P::planes; ++i)
                if (i % 5 != 0) f[i] = P::floating ? T(-levels) : T(0);
            ASSERT_EQ(out->Reconstruct(mask.get(), marker.get()), 0);
            for (int p = 0; p < P::planes; ++p) {
                const int64_t plane = int64_t(w) * h * p;
                const std::vector<T> expected =
                    ReconstructedByIteration(ElementsOf<T>(*mask) + plane, f + plane, w, h);
                const T* got = ElementsOf<T>(*out) + plane;
                EXPECT_EQ(std::vector<T>(got, got + int64_t(w) * h), expected)
                    << w << " x " << h << " plane " << p << " levels " << levels;
            }
            EXPECT_EQ(out->store->PinCount(), 0);
            EXPECT_EQ(mask->store->PinCount(), 0);
            EXPECT_EQ(marker->store->PinCount(), 0);
        }
    }
}

TYPED_TEST(Reconstruct, TheChecksLeaveTheDestinationUnwritten) {
    using P = TypeParam;
    const int w = 4, h = 3;
    auto out = NewImage(w, h, P::code), mask = NewImage(w, h, P::code), marker = NewImage(w, h, P::code);
    auto wider = NewImage(w + 1, h, P::code), higher = NewImage(w, h + 1, P::code);
    auto other = NewImage(w, h, P::code == IMG_GREY8 ? IMG_GREY16 : IMG_GREY8);
    std::memset(out->store->buffer, 9, size_t(out->store->byteSize));
    const std::vector<uint8_t> before(out->store->buffer, out->store->buffer + out->store->byteSize);
    struct Case {
        const OZO_Image *mask, *marker;
        int status;
    };
    const Case cases[] = {
        {nullptr, marker.get(), ST_NO_SOURCE},       {wider.get(), marker.get(), ST_WIDTH_DIFFERS},
        {higher.get(), marker.get(), ST_HEIGHT_DIFFERS}, {other.get(), marker.get(), ST_TYPE_DIFFERS},
        {mask.get(), nullptr, ST_NO_SOURCE},         {mask.get(), wider.get(), ST_WIDTH_DIFFERS},
        {mask.get(), higher.get(), ST_HEIGHT_DIFFERS}, {mask.get(), other.get(), ST_TYPE_DIFFERS},
        // The mask is checked first.
        {nullptr, wider.get(), ST_NO_SOURCE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(out->Reconstruct(c.mask, c.marker), c.status);
        EXPECT_EQ(std::vector<uint8_t>(out->store->buffer, out->store->buffer + out->store->byteSize), before);
    }
}

TEST(ReconstructCases, DrawnCasesOnGreyImages) {
    // Two bright regions on 0; a marker inside the first at its maximum brings back the first only.
    const std::vector<uint8_t> mask = {0, 0, 0, 0, 0, 0, 0,  //
                                       0, 5, 9, 0, 0, 4, 0,  //
                                       0, 7, 6, 0, 0, 8, 0,  //
                                       0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> marker(mask.size(), 0);
    marker[size_t(1 * 7 + 2)] = 200;
    OZO_Image1 g(7, 4), f(7, 4), out(7, 4);
    std::memcpy(g.store->buffer, mask.data(), mask.size());
    std::memcpy(f.store->buffer, marker.data(), marker.size());
    ASSERT_EQ(out.Reconstruct(&g, &f), 0);
    std::vector<uint8_t> expected = mask;
    expected[size_t(1 * 7 + 5)] = expected[size_t(2 * 7 + 5)] = 0;
    EXPECT_EQ(ozotest::BytesOf(out), expected);

    // Marker equal to the mask gives the mask; an all-0 marker gives all 0.
    ASSERT_EQ(out.Reconstruct(&g, &g), 0);
    EXPECT_EQ(ozotest::BytesOf(out), mask);
    std::memset(f.store->buffer, 0, mask.size());
    ASSERT_EQ(out.Reconstruct(&g, &f), 0);
    EXPECT_EQ(ozotest::BytesOf(out), std::vector<uint8_t>(mask.size(), 0));
}

// Signed data: the frame's 0 takes part in the raster passes' maxima, so a border pixel becomes at
// least min(0, mask), and from there the marker spreads under the mask as anywhere else. Worked by
// hand; both planes of a complex image alike.
TEST(ReconstructCases, TheFrameOfZeroLiftsTheBorderOfSignedData) {
    struct Case {
        const char* name;
        int w, h;
        std::vector<double> mask, marker, expected;
    };
    const std::vector<Case> cases = {
        // (0, 0) becomes min(max(-5, 0), 10) = 0, and 0 spreads everywhere.
        {"mask 10, marker -5", 3, 3, std::vector<double>(9, 10.0), std::vector<double>(9, -5.0),
         std::vector<double>(9, 0.0)},
        // min(0, mask) = -5 on the border, and -5 spreads inward.
        {"mask -5, marker -10", 5, 4, std::vector<double>(20, -5.0), std::vector<double>(20, -10.0),
         std::vector<double>(20, -5.0)},
        // A wall at -20 inside a border of 10: the border rises to 0, the wall holds the centre at -20.
        {"a wall below 0", 5, 5,
         {10, 10, 10, 10, 10,  //
          10, -20, -20, -20, 10,  //
          10, -20, 10, -20, 10,  //
          10, -20, -20, -20, 10,  //
          10, 10, 10, 10, 10},
         std::vector<double>(25, -30.0),
         {0, 0, 0, 0, 0,  //
          0, -20, -20, -20, 0,  //
          0, -20, -20, -20, 0,  //
          0, -20, -20, -20, 0,  //
          0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (int type : {IMG_FLOAT, IMG_DOUBLE, IMG_COMPLEX}) {
            const int planes = type == IMG_COMPLEX ? 2 : 1;
            const int64_t n = int64_t(c.w) * c.h;
            auto m = NewImage(c.w, c.h, type), k = NewImage(c.w, c.h, type), r = NewImage(c.w, c.h, type);
            for (int64_t i = 0; i < n * planes; ++i) {
                if (type == IMG_FLOAT) {
                    ElementsOf<float>(*m)[i] = float(c.mask[size_t(i % n)]);
                    ElementsOf<float>(*k)[i] = float(c.marker[size_t(i % n)]);
                } else {
                    ElementsOf<double>(*m)[i] = c.mask[size_t(i % n)];
                    ElementsOf<double>(*k)[i] = c.marker[size_t(i % n)];
                }
            }
            ASSERT_EQ(r->Reconstruct(m.get(), k.get()), 0);
            for (int64_t i = 0; i < n * planes; ++i) {
                const double v = type == IMG_FLOAT ? double(ElementsOf<float>(*r)[i]) : ElementsOf<double>(*r)[i];
                EXPECT_EQ(v, c.expected[size_t(i % n)]) << c.name << ", type " << type << ", element " << i;
            }
        }
    }
}

TEST(ReconstructCases, BinaryGrowsOverTheMaskComponentsTheMarkerTouches) {
    struct Case {
        std::vector<std::string> mask, marker, result;
    };
    const Case cases[] = {
        // Regions touching at a corner are one; the marker pixel outside the mask stays 1 and
        // brings in the region it touches.
        {{"110000", "110000", "001100", "000000", "000011"},
         {"000000", "010000", "000000", "000000", "000100"},
         {"110000", "110000", "001100", "000000", "000111"}},
        {{"111", "000", "111"}, {"000", "000", "000"}, {"000", "000", "000"}},
        {{"101", "010", "101"}, {"000", "000", "001"}, {"101", "010", "101"}},
    };
    for (const Case& c : cases) {
        auto mask = BinaryFromRows(c.mask), marker = BinaryFromRows(c.marker);
        OZO_ImageB out(mask->width, mask->height);
        ASSERT_EQ(out.Reconstruct(mask.get(), marker.get()), 0);
        EXPECT_EQ(RowsOf(out), c.result) << c.mask[0];
    }
    unsigned seed = 70;
    for (const auto& size : {std::pair{1, 1}, std::pair{8, 1}, std::pair{13, 11}, std::pair{37, 29}}) {
        const auto [w, h] = size;
        const std::vector<uint8_t> mask = ozotest::RandomMask(w, h, 0.45, seed++);
        const std::vector<uint8_t> marker = ozotest::RandomMask(w, h, 0.03, seed++);
        auto g = ozotest::BinaryFromBytes(w, h, mask), f = ozotest::BinaryFromBytes(w, h, marker);
        OZO_ImageB out(w, h);
        ASSERT_EQ(out.Reconstruct(g.get(), f.get()), 0);
        EXPECT_EQ(RowsOf(out), RowsOf(ReconstructedByComponents(mask, marker, w, h), w, h)) << w << " x " << h;
    }
}
