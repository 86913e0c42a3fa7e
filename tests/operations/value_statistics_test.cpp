/*
 * Takes the mean operation through its whole life on hand-built operands: bind a source, append
 * and create the destination, Execute, then Publish. The checks between the calls show that
 * Execute holds the result back until Publish stores it, and that a refused source leaves the
 * destination's value as it was. The tests own the sources, while the destinations go through
 * DeleteDestinations at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/status_codes.h"
#include "operands/image_operand.h"
#include "operands/operand.h"
#include "operations/operation_families.h"
#include "tests/support/images.h"

using namespace OZOengine::status_codes;
using OZOengine::PixelValue;

namespace {

const OZO_Rect kSourceFrame{0, 45, 120, 135};
const OZO_Rect kFrame{200, 45, 320, 135};

template <class T>
std::unique_ptr<OZO_ImgDoc> Operand(int type, int w, int h, const std::vector<T>& elements) {
    auto model = ozotest::MakeImage<T>(type, w, h, elements);
    auto op = std::make_unique<OZO_ImgDoc>(kSourceFrame, *model);
    op->AssignId(3);
    op->SetName("cells");
    // One block copy fills the store, so its rows must lie packed without padding, w * h elements
    // of T in row order.
    uint8_t* pixels = op->Image()->store->Pin();
    std::memcpy(pixels, elements.data(), elements.size() * sizeof(T));
    op->Image()->store->Unpin();
    op->Image()->PixelsChanged();
    return op;
}

// The comparison is exact, which suits the values used here: 0, 15 and -2 have no rounding in a
// double.
void ExpectReal(const PixelValue& v, double x) {
    EXPECT_EQ(v.kind, OZOengine::VALUE_REAL);
    EXPECT_EQ(v.d1, x);
    EXPECT_EQ(v.d2, 0.0);
    EXPECT_EQ(v.d3, 0.0);
}

// The mean of image (code 10) bound to the source, its destination 12 on kFrame, created.
std::unique_ptr<OZO_Oper> MeanOf(OZO_Operand* source) {
    std::unique_ptr<OZO_Oper> op(CreateOperation(operation_code::OZO_imeanOp));
    op->AddSource(source);
    op->AppendDestination(12, kFrame);
    op->CreateDestinations();
    return op;
}

TEST(ValueStatistics, MeanCreatesARealZeroValueAndStoresTheSourcesMean) {
    // Equal numbers of 10 and 20: the mean is the real value 15.
    auto grey = Operand<uint8_t>(OZOengine::IMG_GREY8, 4, 2, {10, 20, 10, 20, 20, 10, 20, 10});
    auto op = MeanOf(grey.get());
    ASSERT_EQ(op->destinations.size(), 1u);
    auto* value = dynamic_cast<OZO_ValDoc*>(op->destinations[0]);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Id(), 12);
    EXPECT_EQ(value->OwnerId(), 12);
    EXPECT_EQ(value->Frame(), kFrame);
    EXPECT_EQ(value->Kind(), OPERAND_VALUE);
    EXPECT_EQ(value->CalibrationUnit(), 0);
    ExpectReal(value->Value(), 0.0);

    ASSERT_EQ(op->Execute(), 0);
    // The worker keeps the result; the view may paint the operand until the step completes.
    ExpectReal(value->Value(), 0.0);
    op->Publish();
    ExpectReal(value->Value(), 15.0);
    // Source name, the first letter of "mean of image", the destination's id.
    EXPECT_EQ(value->Name(), "cellsm12");
    ASSERT_EQ(op->links.size(), 1u);
    // The link ends 32 left of the frame at half its height: (200 - 32, (45 + 135) / 2) = (168,
    // 90).
    EXPECT_EQ(op->links[0]->to, (OZO_Point{kFrame.left - 32, (kFrame.top + kFrame.bottom) / 2}));
    op->DeleteDestinations();
}

TEST(ValueStatistics, MeanOfAValueRefusesWith3000AndKeepsTheDestinationsValue) {
    OZO_ValDoc source(3, PixelValue::Real(4.0), kSourceFrame);
    source.SetName("v");
    auto op = MeanOf(&source);
    auto* value = dynamic_cast<OZO_ValDoc*>(op->destinations.at(0));
    ASSERT_NE(value, nullptr);
    // Differs from the real 0 set at creation, so a reset to the default would show as well as a
    // stored mean.
    value->SetValue(PixelValue::Real(-2.0));
    EXPECT_EQ(op->Execute(), ST_STATISTICS_OF_NON_IMAGE);
    op->Publish();
    ExpectReal(value->Value(), -2.0);
    op->DeleteDestinations();
}

}  // namespace
