// Values out of a kernel size's range, given to every operation that reads one, are refused with a
// status whose message says what is wrong with the value: never a text for an unknown code, never
// "negative" for a value too large to hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pixel_value.h"
#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "tests/operations/operand_fixtures.h"

using namespace OZOengine::status_codes;
using OZOengine::OZO_EReport;
using OZOengine::PixelValue;

namespace {

// How an operation takes its size: after an image (and before a second value), alone, or with a
// second value.
enum class Shape { kImageValue, kImageValueValue, kValue, kValueValue };

struct Operation {
    int code;
    Shape shape;
};

constexpr Operation kOperations[] = {
    {33, Shape::kImageValue},       {55, Shape::kImageValue},       {70, Shape::kImageValue},
    {117, Shape::kImageValue},      {123, Shape::kImageValue},      {124, Shape::kImageValue},
    {125, Shape::kImageValueValue}, {126, Shape::kImageValueValue}, {131, Shape::kImageValueValue},
    {133, Shape::kImageValueValue}, {134, Shape::kImageValueValue}, {135, Shape::kImageValue},
    {153, Shape::kImageValueValue}, {161, Shape::kImageValueValue}, {162, Shape::kImageValue},
    {164, Shape::kValue},           {169, Shape::kValue},           {170, Shape::kValue},
    {171, Shape::kImageValueValue}, {172, Shape::kImageValueValue}, {177, Shape::kImageValueValue},
    {179, Shape::kValueValue},      {182, Shape::kImageValueValue}, {183, Shape::kImageValueValue},
    {217, Shape::kImageValue},
};

// What a message must speak of for a kind of value: one of the words.
struct Value {
    double value;
    std::vector<std::string> words;
};

constexpr const char* kTaken = "(taken)";
// A size past the image is refused by the image's checks, and the binomial filter's by its divisor.
const std::vector<std::string> kTooLarge = {"too large", "wider", "higher", "exceeds half of the source image",
                                            "limits the kernel size"};
// Zero is an even size, which the operations that want odd sizes refuse as such.
const std::vector<std::string> kNoSize = {"less than 1", "Zero", "odd size", "Even kernel"};

int StatusOf(OZO_Oper& op) {
    if (const int created = ozotest::CreationStatus(op)) return created;
    return ozotest::ExecutionStatus(op);
}

TEST(KernelSizeRefusals, EveryOutOfRangeSizeIsNamedByItsMessage) {
    OZO_EReport::PopulateMessages();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Value> values = {
        {2147483648.0, kTooLarge},
        {4294967296.0, kTooLarge},
        {1e308, kTooLarge},
        {inf, kTooLarge},
        {-inf, kTooLarge},
        {0.0, kNoSize},
        {-0.0, kNoSize},
        {std::nan(""), kNoSize},
        // Sizes are read as magnitudes: -1 is a size of 1, which some operations take.
        {-1.0, {"size of 1", kTaken}},
    };
    auto image = ozotest::ImageOperand<uint8_t>(OZOengine::IMG_GREY8, 16, 12, std::vector<uint8_t>(16 * 12, 7), 3);
    auto three = ozotest::ValueOperand(PixelValue::Real(3), 6);
    const std::string unknown(OZO_EReport::kUnknownCodeText);
    for (const Operation& operation : kOperations) {
        for (const Value& v : values) {
            SCOPED_TRACE("code " + std::to_string(operation.code) + ", size " + std::to_string(v.value));
            auto size = ozotest::ValueOperand(PixelValue::Real(v.value), 5);
            std::vector<OZO_Operand*> sources;
            switch (operation.shape) {
            case Shape::kImageValue: sources = {image.get(), size.get()}; break;
            case Shape::kImageValueValue: sources = {image.get(), size.get(), three.get()}; break;
            case Shape::kValue: sources = {size.get()}; break;
            case Shape::kValueValue: sources = {size.get(), three.get()}; break;
            }
            auto op = ozotest::BoundOperation(operation.code, sources);
            const int status = StatusOf(*op);
            op->DeleteDestinations();
            const bool mayTake = std::find(v.words.begin(), v.words.end(), kTaken) != v.words.end();
            if (status == 0 && mayTake) continue;
            EXPECT_NE(status, 0);
            const std::string text = OZO_EReport::GetMessageText(status);
            EXPECT_NE(text, unknown) << status;
            EXPECT_NE(status, ST_KERNEL_SIZE_NEGATIVE) << text;
            bool named = false;
            for (const std::string& word : v.words) named = named || text.find(word) != std::string::npos;
            EXPECT_TRUE(named) << status << ": " << text;
        }
    }
    OZO_EReport::ReleaseMessages();
}

}  // namespace
