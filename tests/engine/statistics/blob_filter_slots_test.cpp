// Blob filters through the binary destination: strict comparisons of area and eccentricity, the
// labels already on the source used as they are, and the checks.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;

namespace {

std::unique_ptr<OZO_Image> Binary(int w, int h, const std::vector<uint8_t>& pixels) {
    return MakeImage<uint8_t>(IMG_BINARY, w, h, pixels);
}

std::unique_ptr<OZO_Image> Filled(int w, int h, uint8_t fill) {
    return Binary(w, h, std::vector<uint8_t>(size_t(w * h), fill));
}

enum Filter { kAreaAbove, kAreaBelow, kEccAbove, kEccBelow };

int RunFilter(Filter f, OZO_Image& d, OZO_Image* s, double v) {
    switch (f) {
    case kAreaAbove: return d.KeepBlobsAreaAtLeast(s, v);
    case kAreaBelow: return d.KeepBlobsAreaAtMost(s, v);
    case kEccAbove: return d.KeepBlobsEccentricityAtLeast(s, v);
    default: return d.KeepBlobsEccentricityAtMost(s, v);
    }
}

// Row 0: a bar of 11 pixels; row 2: a bar of 10; row 4: a bar of 9; row 6: a single pixel.
// 20 columns; the bars are horizontal lines (eccentricity measure 1).
constexpr int kW = 20, kH = 7;
std::vector<uint8_t> Bars() {
    std::vector<uint8_t> p(size_t(kW * kH), 0);
    for (int x = 0; x < 11; ++x) p[size_t(x)] = 1;
    for (int x = 0; x < 10; ++x) p[size_t(2 * kW + x)] = 1;
    for (int x = 0; x < 9; ++x) p[size_t(4 * kW + x)] = 1;
    p[size_t(6 * kW + 15)] = 1;
    return p;
}

std::vector<uint8_t> RowsOf(std::initializer_list<int> rows) {
    const auto all = Bars();
    std::vector<uint8_t> p(all.size(), 0);
    for (int r : rows)
        for (int x = 0; x < kW; ++x) p[size_t(r * kW + x)] = all[size_t(r * kW + x)];
    return p;
}

TEST(BlobFilterSlotsTest, StrictComparisons) {
    struct Case {
        Filter f;
        double value;
        std::vector<uint8_t> kept;
    } cases[] = {
        {kAreaAbove, 10, RowsOf({0})},        {kAreaBelow, 10, RowsOf({4, 6})},
        {kAreaAbove, 0, RowsOf({0, 2, 4, 6})}, {kAreaBelow, 1, RowsOf({})},
        // Lines measure 1, a single pixel is not a number and fails both.
        {kEccAbove, 0.9, RowsOf({0, 2, 4})}, {kEccBelow, 0.9, RowsOf({})},
        {kEccAbove, 1.0, RowsOf({})},        {kEccBelow, 1.5, RowsOf({0, 2, 4})},
    };
    for (const Case& c : cases) {
        auto source = Binary(kW, kH, Bars());
        auto destination = Filled(kW, kH, 7);
        ASSERT_EQ(RunFilter(c.f, *destination, source.get(), c.value), 0);
        EXPECT_EQ(ElementsOf<uint8_t>(*destination), c.kept) << int(c.f) << " " << c.value;
    }
}

TEST(BlobFilterSlotsTest, UsesTheLabelsAtHand) {
    // Two diagonal pixels: one object of 2 when 8-connected, two of 1 when 4-connected.
    const std::vector<uint8_t> p = {1, 0, 0, 0, 1, 0, 0, 0, 0};
    for (int connectivity : {0, 1}) {
        auto source = Binary(3, 3, p);
        (void)source->LabelObjects(connectivity);
        auto destination = Filled(3, 3, 7);
        ASSERT_EQ(destination->KeepBlobsAreaAtLeast(source.get(), 1.5), 0);
        EXPECT_EQ(ElementsOf<uint8_t>(*destination), connectivity == 1 ? std::vector<uint8_t>(9, 0) : p);
    }
    // Unlabelled: labelled 8-connected first.
    auto source = Binary(3, 3, p);
    auto destination = Filled(3, 3, 7);
    ASSERT_EQ(destination->KeepBlobsAreaAtLeast(source.get(), 1.5), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), p);
}

TEST(BlobFilterSlotsTest, Checks) {
    auto source = Binary(kW, kH, Bars());
    auto wide = Filled(kW + 1, kH, 0), high = Filled(kW, kH + 1, 0);
    auto grey = MakeImage<uint8_t>(IMG_GREY8, kW, kH, Bars());
    for (Filter f : {kAreaAbove, kAreaBelow, kEccAbove, kEccBelow}) {
        struct Case {
            OZO_Image* s;
            int status;
        } cases[] = {{nullptr, 700}, {wide.get(), 702}, {high.get(), 712}, {grey.get(), 7}};
        for (const Case& c : cases) {
            auto destination = Filled(kW, kH, 7);
            EXPECT_EQ(RunFilter(f, *destination, c.s, 3), c.status);
            EXPECT_EQ(ElementsOf<uint8_t>(*destination), std::vector<uint8_t>(size_t(kW * kH), 7));
        }
        // Only a binary destination filters.
        auto greyDestination = MakeImage<uint8_t>(IMG_GREY8, kW, kH, std::vector<uint8_t>(size_t(kW * kH), 7));
        EXPECT_EQ(RunFilter(f, *greyDestination, source.get(), 3), 3100);
    }
}

}  // namespace
