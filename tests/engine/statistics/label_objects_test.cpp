// Labelling a binary image and taking its labels and object areas into images of other types.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/images.h"
#include "tests/support/pixel_stores.h"

#include "engine/image_factory.h"
#include "engine/images.h"
#include "tests/support/binary_rows.h"

using namespace OZOengine;
using ozotest::LoseThePixels;
using ozotest::BinaryFromRows;
using ozotest::LabelRows;

namespace {

// Builds small binary images from rows of 0 and 1, labels their connected objects and checks
// counts, labels and areas against values worked out by hand. LabelObjects fills the label plane
// in the image's store and the count and connectivity in its cache; the area queries add object
// records to that cache on demand. TakeLabels and LabelAreas then read a labelled source and write
// its labels or areas into the pixels of a destination image. Relabelling, a failed labelling and
// PixelsChanged each drop the earlier state, so the order of calls within a test matters.
template <class T>
std::vector<uint32_t> PixelsOf(const OZO_Image& image) {
    const std::vector<T> elements = ozotest::ElementsOf<T>(image);
    return std::vector<uint32_t>(elements.begin(), elements.end());
}

// Widens the pixels to 32 bits so that one expected list can serve several destination types. The
// default branch reads bytes, which fits the binary and 8-bit grey images passed here; a wider
// type needs its own case.
std::vector<uint32_t> PixelsAsUnsigned(const OZO_Image& image) {
    switch (image.TypeCode()) {
    case IMG_GREY16: return PixelsOf<uint16_t>(image);
    case IMG_UINT32: return PixelsOf<uint32_t>(image);
    default: return PixelsOf<uint8_t>(image);
    }
}

// A row of `n` isolated pixels: objects 1..n.
std::unique_ptr<OZO_ImageB> Dots(int n) {
    std::string row;
    // The 0 after each 1 keeps neighbours apart under either connectivity and makes the image 2n
    // pixels wide, with object k at x = 2(k - 1).
    for (int i = 0; i < n; ++i) row += "10";
    return BinaryFromRows({row});
}

}  // namespace

TEST(LabelObjects, LabelsIntoTheStoreAndKeepsTheCount) {
    auto image = BinaryFromRows({"1100", "0001", "0011"});
    EXPECT_EQ(image->cache.objectCount, NOT_COUNTED);
    EXPECT_EQ(image->LabelObjects(0), 2u);
    EXPECT_EQ(image->cache.objectCount, 2);
    // Argument 0 asks for 8-connected objects and 1 for 4-connected ones. The cache records the
    // number of neighbours, 8 or 4, not the argument.
    EXPECT_EQ(image->cache.labelConnectivity, 8);
    EXPECT_EQ(LabelRows(*image), (std::vector<std::string>{"1100", "0002", "0022"}));
    EXPECT_EQ(image->store->PinCount(), 0);
    EXPECT_EQ(image->GetObjectCount(1), 2);  // the count of the labelling made, whatever is asked

    // An image without objects still counts as labelled: the count is 0, the label plane is all 0
    // and the largest area is 0.
    auto empty = BinaryFromRows({"000", "000"});
    EXPECT_EQ(empty->LabelObjects(1), 0u);
    EXPECT_EQ(empty->cache.objectCount, 0);
    EXPECT_EQ(LabelRows(*empty), (std::vector<std::string>{"000", "000"}));
    EXPECT_EQ(empty->GetMaxObjectArea(0), 0u);
}

TEST(LabelObjects, RelabellingReplacesCountLabelsAndRecords) {
    // The end of the pair in row 0 touches the column below it only diagonally. Argument 0
    // therefore finds one object of area 4, and argument 1 finds two objects of area 2.
    auto image = BinaryFromRows({"110", "001", "001"});
    EXPECT_EQ(image->LabelObjects(0), 1u);
    EXPECT_EQ(image->GetObjectArea(1), 4u);
    ASSERT_EQ(image->ComputeObjectShapes(), 0);
    ASSERT_TRUE(image->cache.objects[0].shapeDone);

    EXPECT_EQ(image->LabelObjects(1), 2u);
    EXPECT_EQ(image->cache.labelConnectivity, 4);
    // Relabelling empties the records at once; the area queries below build them again from the
    // new label plane.
    EXPECT_TRUE(image->cache.objects.empty());
    EXPECT_EQ(LabelRows(*image), (std::vector<std::string>{"110", "002", "002"}));
    // Areas of the new labels, neither the old ones nor the two added up.
    EXPECT_EQ(image->GetObjectArea(1), 2u);
    EXPECT_EQ(image->GetObjectArea(2), 2u);
    EXPECT_EQ(image->GetMaxObjectArea(0), 2u);
    // The area queries have created a new record, and a new record has no shape measurements until
    // ComputeObjectShapes runs again.
    EXPECT_FALSE(image->cache.objects[0].shapeDone);

    // The same labelling again measures from scratch too.
    EXPECT_EQ(image->LabelObjects(1), 2u);
    // Adding to the records of the previous run would give 4 here instead of 2.
    EXPECT_EQ(image->GetMaxObjectArea(1), 2u);
    EXPECT_EQ(image->GetMeanObjectArea(1), 2.0);
}

TEST(LabelObjects, AFailureLeavesTheImageNotLabelled) {
    auto image = BinaryFromRows({"101", "101"});
    ASSERT_EQ(image->LabelObjects(0), 2u);
    ASSERT_EQ(image->MeasureObjects(), 0);
    // The image is labelled and measured before its pixels go, so the checks below prove that the
    // old results are removed and not merely absent.
    LoseThePixels(*image);

    // The count is returned as unsigned, so the failure value has to be converted before
    // comparing; the reason for the failure is kept in cache.labelStatus.
    EXPECT_EQ(image->LabelObjects(0), unsigned(NOT_COUNTED));
    EXPECT_EQ(image->cache.labelStatus, ST_CACHE_RESTORE_FAILED);
    EXPECT_EQ(image->cache.objectCount, NOT_COUNTED);
    EXPECT_TRUE(image->cache.objects.empty());
    EXPECT_FALSE(image->store->hasLabel);
    EXPECT_EQ(image->store->labelPlane, nullptr);
    EXPECT_EQ(image->store->PinCount(), 0);

    // The takers report the failure instead of copying labels of the earlier labelling.
    OZO_Image1 grey(3, 2);
    OZO_Image4 wide(3, 2);
    EXPECT_EQ(grey.TakeLabels(image.get()), ST_CACHE_RESTORE_FAILED);
    EXPECT_EQ(wide.LabelAreas(image.get()), ST_CACHE_RESTORE_FAILED);
    EXPECT_EQ(image->MeasureObjects(), ST_CACHE_RESTORE_FAILED);
    // The area queries have no status to return: after a failed labelling they answer 0.
    EXPECT_EQ(image->GetMaxObjectArea(0), 0u);
    EXPECT_EQ(image->GetMeanObjectArea(0), 0.0);
}

TEST(LabelObjects, ChangedPixelsDropTheLabelling) {
    auto image = BinaryFromRows({"11", "01"});
    image->cache.cachedMax = PixelValue::Real(1);
    ASSERT_EQ(image->LabelObjects(1), 1u);
    ASSERT_EQ(image->MeasureObjects(), 0);
    image->store->buffer[1] = 0;
    // The pixel was written straight into the buffer, so this call is what tells the image to drop
    // its labels, records and cached maximum.
    image->PixelsChanged();
    EXPECT_EQ(image->cache.objectCount, NOT_COUNTED);
    EXPECT_EQ(image->cache.labelConnectivity, 0);
    EXPECT_TRUE(image->cache.objects.empty());
    EXPECT_FALSE(image->store->hasLabel);
    EXPECT_TRUE(image->cache.cachedMax.IsUnset());
    OZO_Image2 destination(2, 2);
    // TakeLabels does not label the source by itself, unlike GetObjectCount below.
    EXPECT_EQ(destination.TakeLabels(image.get()), ST_NO_LABELS);
    // The next question labels the new pixels.
    EXPECT_EQ(image->GetObjectCount(1), 2);
}

TEST(LabelObjects, OnlyTheBinaryImageLabels) {
    for (int type = 2; type <= 9; ++type) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(3, 3, type));
        EXPECT_EQ(image->LabelObjects(0), unsigned(NOT_COUNTED)) << type;
        EXPECT_EQ(image->GetMaxObjectArea(0), 0u) << type;
        EXPECT_FALSE(image->store->hasLabel) << type;
    }
}

TEST(TakeLabels, CopiesTheLowBitsOfEachLabelPerDestinationType) {
    // 300 labels are more than a byte can hold, so the byte destinations must wrap while the wider
    // ones keep the full label.
    auto source = Dots(300);
    ASSERT_EQ(source->LabelObjects(1), 300u);
    struct Case { int type; uint32_t mask; };
    for (Case c : {Case{IMG_BINARY, 0xff}, Case{IMG_GREY8, 0xff}, Case{IMG_GREY16, 0xffff}, Case{IMG_UINT32, 0xffffffff}}) {
        std::unique_ptr<OZO_Image> destination(CreateImageOfType(600, 1, c.type));
        // A made-up maximum is planted in the cache so that the test can see TakeLabels discard
        // it.
        destination->cache.cachedMax = PixelValue::Real(3);
        ASSERT_EQ(destination->TakeLabels(source.get()), 0) << c.type;
        const std::vector<uint32_t> got = PixelsAsUnsigned(*destination);
        bool same = true;
        // Even columns hold label x / 2 + 1 and odd columns are background. At x = 510 the label
        // is 256, which a byte destination stores as 0, the same as background; at x = 598 the
        // label 300 becomes 44.
        for (int x = 0; x < 600; ++x) same &= got[x] == (x % 2 ? 0u : (uint32_t(x / 2 + 1) & c.mask));
        EXPECT_TRUE(same) << c.type;
        EXPECT_EQ(got[598], 300u & c.mask) << c.type;
        EXPECT_TRUE(destination->cache.cachedMax.IsUnset()) << c.type;  // its pixels changed
    }
    EXPECT_EQ(source->store->PinCount(), 0);
}

TEST(TakeLabels, ChecksInOrder) {
    auto source = BinaryFromRows({"101", "011"});
    OZO_Image1 unlabelledGrey(3, 2);
    // The source is never labelled in this test, so a case that expects a size or type status also
    // proves that this check comes before the one for labels. A 32-bit destination rejects a grey
    // source before looking for labels, while a 16-bit one only misses the labels.
    struct Case { int type; int width, height; const OZO_Image* source; int status; };
    const Case cases[] = {
        {IMG_GREY8, 3, 2, nullptr, ST_NO_SOURCE},
        {IMG_GREY16, 4, 2, source.get(), ST_WIDTH_DIFFERS},
        {IMG_UINT32, 3, 5, source.get(), ST_HEIGHT_DIFFERS},
        {IMG_GREY8, 3, 2, source.get(), ST_NO_LABELS},
        {IMG_UINT32, 3, 2, source.get(), ST_NO_LABELS},
        {IMG_UINT32, 3, 2, &unlabelledGrey, ST_BINARY_SOURCE_ONLY},
        {IMG_GREY16, 3, 2, &unlabelledGrey, ST_NO_LABELS},
        {IMG_FLOAT, 3, 2, source.get(), ST_NOT_FOR_TYPE},
        {IMG_RGB24, 3, 2, source.get(), ST_NOT_FOR_TYPE},
    };
    for (const Case& c : cases) {
        std::unique_ptr<OZO_Image> destination(CreateImageOfType(c.width, c.height, c.type));
        EXPECT_EQ(destination->TakeLabels(c.source), c.status) << c.type << " " << c.status;
    }
}

// Labels written by another labelling (as the histogram runs do) into a grey image's store.
TEST(TakeLabels, NarrowDestinationsTakeTheLabelsOfAnyType) {
    OZO_Image2 source(2, 2);
    // One label per pixel of the 2 x 2 image. A grey image cannot label itself, so the plane is
    // allocated and filled by hand.
    source.store->AllocateLabelPlane(4);
    const int32_t written[4] = {0, 70000, 3, 65537};
    std::copy(written, written + 4, source.store->labelPlane);
    OZO_Image1 grey(2, 2);
    OZO_Image2 grey16(2, 2);
    OZO_Image4 grey32(2, 2);
    ASSERT_EQ(grey.TakeLabels(&source), 0);
    ASSERT_EQ(grey16.TakeLabels(&source), 0);
    EXPECT_EQ(grey32.TakeLabels(&source), ST_BINARY_SOURCE_ONLY);
    // Only the low bits survive: 70000 becomes 112 in 8 bits and 4464 in 16 bits, and 65537
    // becomes 1 in both.
    EXPECT_EQ(PixelsAsUnsigned(grey), (std::vector<uint32_t>{0, 70000 & 0xff, 3, 1}));
    EXPECT_EQ(PixelsAsUnsigned(grey16), (std::vector<uint32_t>{0, 70000 & 0xffff, 3, 1}));
}

TEST(LabelAreas, WritesTheAreaOfEachPixelsObject) {
    // Areas 3, 1 and 300.
    std::string wide(300, '1');
    auto source = BinaryFromRows({"111" + std::string(298, '0'), std::string(301, '0'),
                                  "0" + wide, "1" + std::string(300, '0')});
    // With 4-connectivity the bottom left pixel stands alone, because the pixels above it and to
    // its right are 0.
    ASSERT_EQ(source->LabelObjects(1), 3u);
    for (int type : {IMG_BINARY, IMG_GREY8, IMG_GREY16, IMG_UINT32}) {
        std::unique_ptr<OZO_Image> destination(CreateImageOfType(301, 4, type));
        ASSERT_EQ(destination->LabelAreas(source.get()), 0) << type;
        const std::vector<uint32_t> got = PixelsAsUnsigned(*destination);
        // The mask keeps the bits the destination can hold, so the area 300 reads back as 44 from
        // byte pixels.
        const uint32_t bits = type == IMG_GREY16 ? 0xffff : type == IMG_UINT32 ? 0xffffffff : 0xff;
        EXPECT_EQ(got[0], 3u) << type;
        EXPECT_EQ(got[3], 0u) << type;
        EXPECT_EQ(got[301 * 2 + 150], 300u & bits) << type;
        EXPECT_EQ(got[301 * 3], 1u) << type;
        EXPECT_EQ(got[301 * 3 + 1], 0u) << type;
    }
    // An 8-connected labelling joins the bottom pixel to the long run.
    ASSERT_EQ(source->LabelObjects(0), 2u);
    OZO_Image4 destination(301, 4);
    ASSERT_EQ(destination.LabelAreas(source.get()), 0);
    // The index is the bottom left pixel. It now belongs to the run of 300, so its area is 300 +
    // 1, which also shows that the areas of the first labelling are not reused.
    EXPECT_EQ(PixelsAsUnsigned(destination)[301 * 3], 301u);
}

TEST(LabelAreas, ChecksInOrder) {
    auto source = BinaryFromRows({"10", "01"});
    OZO_Image1 grey(2, 2);
    // The grey image gets a filled label plane, so its rejection below comes from its type and not
    // from missing labels.
    grey.store->AllocateLabelPlane(4);
    std::fill(grey.store->labelPlane, grey.store->labelPlane + 4, 1);
    struct Case { int type; int width, height; OZO_Image* source; int status; };
    const Case cases[] = {
        {IMG_GREY8, 2, 2, nullptr, ST_NO_SOURCE},
        {IMG_GREY16, 3, 2, source.get(), ST_WIDTH_DIFFERS},
        {IMG_UINT32, 2, 1, source.get(), ST_HEIGHT_DIFFERS},
        {IMG_GREY8, 2, 2, &grey, ST_BINARY_SOURCE_ONLY},
        {IMG_GREY16, 2, 2, source.get(), ST_NO_LABELS},
        {IMG_DOUBLE, 2, 2, source.get(), ST_NOT_FOR_TYPE},
        {IMG_COMPLEX, 2, 2, source.get(), ST_NOT_FOR_TYPE},
    };
    for (const Case& c : cases) {
        std::unique_ptr<OZO_Image> destination(CreateImageOfType(c.width, c.height, c.type));
        EXPECT_EQ(destination->LabelAreas(c.source), c.status) << c.type << " " << c.status;
    }
}

TEST(GetMaxObjectArea, LabelsOnceWithTheConnectivityAskedAndKeepsIt) {
    auto image = BinaryFromRows({"1100", "0011", "0001"});
    // No labelling exists yet, so the query makes a 4-connected one: areas 2 and 3.
    EXPECT_EQ(image->GetMaxObjectArea(1), 3u);
    EXPECT_EQ(image->cache.labelConnectivity, 4);
    EXPECT_EQ(image->GetMaxObjectArea(0), 3u);  // the 4-connected labelling stays
    EXPECT_EQ(image->LabelObjects(0), 1u);
    // 8-connected, the two parts meet at a corner and form one object of 2 + 3 pixels.
    EXPECT_EQ(image->GetMaxObjectArea(0), 5u);
}
