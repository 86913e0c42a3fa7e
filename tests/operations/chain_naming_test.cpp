// A long chain of steps of the four families that name their results after a source: every name
// equals the text the naming rule spells out (worked here step by step on plain strings), and the
// output base name the saves use comes from the last step alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/pixel_value.h"
#include "operations/operation_families.h"
#include "tests/operations/operand_fixtures.h"

using OZOengine::IMG_GREY8;
using OZOengine::PixelValue;
using namespace ozotest;

namespace {

std::unique_ptr<OZO_Oper> Step(int code, const std::vector<OZO_Operand*>& sources, int id) {
    std::unique_ptr<OZO_Oper> op(CreateOperation(code));
    for (OZO_Operand* s : sources) {
        op->AddSource(s);
        op->AddSourceId(s->Id());
        op->sourceFrames.push_back(s->Frame());
    }
    op->AddDestinationId(id);
    op->destinationFrames.push_back(kDestinationFrame);
    return op;
}

TEST(ChainNaming, FourHundredMixedStepsNameAsTheRuleSpellsOut) {
    auto cells = ImageOperand<uint8_t>(IMG_GREY8, 5, 4, std::vector<uint8_t>(20, 9), 1, "/data/cells");
    cells->SetSourceName("/data/cells");
    auto length = ValueOperand(PixelValue::Real(3), 2);
    auto angle = ValueOperand(PixelValue::Real(30), 3);
    auto larger = ValueOperand(PixelValue::Real(5), 4);
    auto smaller = ValueOperand(PixelValue::Real(1), 5);
    std::vector<std::unique_ptr<OZO_Oper>> steps;
    OZO_Operand* end = cells.get();
    std::string expected = "/data/cells";
    for (int id = 6; id < 6 + 400; ++id) {
        const std::string n = std::to_string(id);
        std::unique_ptr<OZO_Oper> op;
        std::string suffix;  // of the output base name
        switch (id % 4) {
            case 0:  // invert: source name, "i", id
                op = Step(5, {end}, id);
                expected += "i" + n;
                suffix = "i" + n;
                break;
            case 1:  // subtract a value: first source's name, "b", second's id, "s", id
                op = Step(12, {end, length.get()}, id);
                expected += "b2s" + n;
                suffix = "s" + n;
                break;
            case 2:  // directional low pass: as the two-source family, "d"
                op = Step(177, {end, length.get(), angle.get()}, id);
                expected += "b2d" + n;
                suffix = "d" + n;
                break;
            default:  // "If" larger: the true operand's name, "c", the chosen one's id, "If ", id
                op = Step(173, {larger.get(), smaller.get(), end, angle.get()}, id);
                expected += "c" + std::to_string(end->Id()) + "If " + n;
                suffix = " " + n;
                break;
        }
        SCOPED_TRACE("step " + n);
        ASSERT_EQ(CreationStatus(*op), 0);
        ASSERT_EQ(op->Execute(), 0);
        ASSERT_EQ(op->destinations.size(), 1u);
        end = op->destinations[0];
        ASSERT_EQ(end->Name().Text(), expected);
        ASSERT_EQ(end->SourceName(), "/data/cells");
        ASSERT_EQ(end->OutputBaseName(), "/data/cells_" + suffix);
        // Naming again (as Execute does after the creation) leaves the same text.
        if (auto* unit = dynamic_cast<OZO_unitOp*>(op.get())) {
            unit->NameDestination();
            ASSERT_EQ(end->Name(), expected);
        }
        steps.push_back(std::move(op));
    }
    EXPECT_GT(end->Name().size(), size_t(400 * 4));
    while (!steps.empty()) {
        steps.back()->DeleteDestinations();
        steps.pop_back();
    }
}

}  // namespace
