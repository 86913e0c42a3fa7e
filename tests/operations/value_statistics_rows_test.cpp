// The value statistics that are catalogue rows: each member's value, how it is stored and its
// calibration, the special results that come back as values, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/status_codes.h"
#include "tests/operations/operand_fixtures.h"

using namespace OZOengine::status_codes;
using namespace ozotest;
using OZOengine::PixelValue;

namespace {

struct Outcome {
    int status = 0;
    PixelValue value;
    int calibratable = 0;
    int unit = 0;
    std::string name;
};

// Created, executed and published as the manager runs a value statistic.
Outcome RunStatistic(int code, OZO_Operand* source) {
    auto op = BoundOperation(code, {source});
    op->CreateDestinations();
    Outcome out;
    out.status = op->Execute();
    if (out.status == 0) op->Publish();
    auto* value = dynamic_cast<OZO_ValDoc*>(op->destinations.at(0));
    EXPECT_NE(value, nullptr);
    if (value) {
        out.value = value->Value();
        out.calibratable = value->Calibratable();
        out.unit = value->CalibrationUnit();
        out.name = value->Name();
    }
    op->DeleteDestinations();
    return out;
}

// A 6 x 4 binary image with two objects: a column of 3 at x = 1 and a 2 x 2 block at (3..4, 1..2).
std::vector<uint8_t> TwoObjects() {
    std::vector<uint8_t> p(24, 0);
    for (int y = 0; y < 3; ++y) p[size_t(y) * 6 + 1] = 1;
    for (int y = 1; y < 3; ++y)
        for (int x = 3; x < 5; ++x) p[size_t(y) * 6 + size_t(x)] = 1;
    return p;
}

TEST(ValueStatisticRows, EachMemberStoresItsStatisticWholeOrAsARealWithItsCalibration) {
    // 3 3 3 7 7 9 (mean 32 / 6, sum 32, median at fraction 0.5).
    auto grey = ImageOperand<uint8_t>(OZOengine::IMG_GREY8, 3, 2, {3, 7, 3, 9, 7, 3});
    auto binary = ImageOperand<uint8_t>(OZOengine::IMG_BINARY, 6, 4, TwoObjects());
    const double mean = 32.0 / 6.0;
    double squares = 0;
    for (double v : {3, 3, 3, 7, 7, 9}) squares += (v - mean) * (v - mean);
    struct Case {
        int code;
        OZO_Operand* source;
        PixelValue want;
        int calibratable, unit;
    };
    const Case cases[] = {
        {22, grey.get(), PixelValue::Real(std::sqrt(squares / 6)), 0, 0},
        {28, grey.get(), PixelValue::Real(3), 0, 0},  // the count of the most frequent level
        {29, grey.get(), PixelValue::Real(3), 0, 0},  // that level
        {79, grey.get(), PixelValue::Real(3), 0, 0},
        {80, grey.get(), PixelValue::Real(9), 0, 0},
        {104, grey.get(), PixelValue::Real(32), 0, 0},
        {144, grey.get(), PixelValue::Real(3), 0, 0},
        {145, grey.get(), PixelValue::Real(2), 0, 0},
        {167, grey.get(), PixelValue::Real(3), 0, 0},
        {89, binary.get(), PixelValue::Real(2), 0, 0},
        {90, binary.get(), PixelValue::Real(3.5), 1, 1},
        // Column x = 4 is the rightmost foreground: 6 - 1 - 4 columns to the right border.
        {127, binary.get(), PixelValue::Real(1), 1, 0},
        {128, binary.get(), PixelValue::Real(1), 1, 0},
        {129, binary.get(), PixelValue::Real(0), 1, 0},
        {130, binary.get(), PixelValue::Real(1), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Outcome got = RunStatistic(c.code, c.source);
        ASSERT_EQ(got.status, 0);
        EXPECT_EQ(got.value.kind, c.want.kind);
        EXPECT_NEAR(got.value.d1, c.want.d1, 1e-9);
        EXPECT_EQ(got.calibratable, c.calibratable);
        EXPECT_EQ(got.unit, c.unit);
    }
    // The diagonal is a length, corner cell to corner cell of each box: 2 for the column, the
    // square root of 2 for the block.
    const Outcome diagonal = RunStatistic(91, binary.get());
    EXPECT_EQ(diagonal.calibratable, 1);
    EXPECT_EQ(diagonal.unit, 0);
    EXPECT_NEAR(diagonal.value.d1, (2.0 + std::sqrt(2.0)) / 2, 1e-12);
    // Code 29's name begins with a blank, which stands where the letter goes.
    EXPECT_EQ(RunStatistic(29, grey.get()).name, "cells 12");
}

TEST(ValueStatisticRows, SpecialResultsComeBackAsValues) {
    auto empty = ImageOperand<uint8_t>(OZOengine::IMG_BINARY, 5, 3, std::vector<uint8_t>(15, 0));
    auto grey = ImageOperand<uint8_t>(OZOengine::IMG_GREY8, 5, 3, std::vector<uint8_t>(15, 4));
    for (int code : {127, 128, 129, 130}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(RunStatistic(code, empty.get()).value.d1, -1.0);
        EXPECT_EQ(RunStatistic(code, grey.get()).value.d1, -10.0);
    }
    EXPECT_EQ(RunStatistic(89, grey.get()).value.d1, 2147483647.0);
    EXPECT_EQ(RunStatistic(90, grey.get()).value.d1, -1.0);
    EXPECT_EQ(RunStatistic(91, grey.get()).value.d1, -1.0);
}

// The refusal table: a value where an image belongs gives 3000 and the destination keeps real 0;
// the absolute value refuses an image with 1002.
TEST(ValueStatisticRows, RefusalsKeepTheDestinationsValue) {
    auto value = ValueOperand(PixelValue::Real(-4.5));
    for (int code : {22, 28, 29, 79, 80, 89, 90, 91, 104, 127, 128, 129, 130, 144, 145, 167}) {
        SCOPED_TRACE(code);
        const Outcome got = RunStatistic(code, value.get());
        EXPECT_EQ(got.status, ST_STATISTICS_OF_NON_IMAGE);
        EXPECT_EQ(got.value.kind, OZOengine::VALUE_REAL);
        EXPECT_EQ(got.value.d1, 0.0);
    }
    auto grey = ImageOperand<uint8_t>(OZOengine::IMG_GREY8, 2, 1, {1, 2});
    EXPECT_EQ(RunStatistic(152, grey.get()).status, ST_VALUE_OPERAND_EXPECTED);
}

TEST(ValueStatisticRows, AbsoluteValueOfAValue) {
    auto value = ValueOperand(PixelValue::Real(-4.5), 7);
    const Outcome got = RunStatistic(152, value.get());
    ASSERT_EQ(got.status, 0);
    EXPECT_EQ(got.value.kind, OZOengine::VALUE_REAL);
    EXPECT_EQ(got.value.d1, 4.5);
    EXPECT_EQ(got.name, "v7a12");
}

}  // namespace
