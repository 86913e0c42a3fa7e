// The run loop with real worker threads: a hand-written project replayed headless, failures and Esc
// at every stage of a step, and the interactive road from arming to the finished step.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/status_messages.h"
#include "operands/image_operand.h"
#include "operands/memory_manager.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/workbench/run_fakes.h"

namespace {

using namespace ozotest;

constexpr int kWidth = 21;
constexpr int kHeight = 13;

uint8_t PixelAt(int x, int y) { return uint8_t((x * 37 + y * 11 + x * y) % 256); }

std::string Rect(const std::string& slot, const OZO_Rect& r) {
    return "<OpdTop" + slot + ">" + std::to_string(r.top) + "</OpdTop" + slot + ">\n" + "<OpdLeft" + slot + ">" +
           std::to_string(r.left) + "</OpdLeft" + slot + ">\n" + "<OpdBot" + slot + ">" + std::to_string(r.bottom) +
           "</OpdBot" + slot + ">\n" + "<OpdRght" + slot + ">" + std::to_string(r.right) + "</OpdRght" + slot + ">\n";
}

TextLines Lines(const std::string& text) {
    TextLines out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Open an 8-bit TIFF (1), invert it (2), copy the inverse (3), set a value (4), save the inverse as TIFF.
TextLines HandWrittenProject(const std::string& folder) {
    return Lines("<Op>\n<OpCode>1</OpCode>\n<OpdIdDest1>1</OpdIdDest1>\n<OpdPathDest1>" + folder +
                 "/cells.tif</OpdPathDest1>\n" + Rect("Dest1", Cell(0, 0)) +
                 "</Op>\n"
                 "<Op>\n<OpCode>5</OpCode>\n<OpdIdSrc1>1</OpdIdSrc1>\n<OpdIdDest1>2</OpdIdDest1>\n" +
                 Rect("Src1", Cell(0, 0)) + Rect("Dest1", Cell(1, 0)) +
                 "</Op>\n"
                 "<Op>\n<OpCode>4</OpCode>\n<OpdIdSrc1>2</OpdIdSrc1>\n<OpdIdDest1>3</OpdIdDest1>\n" +
                 Rect("Src1", Cell(1, 0)) + Rect("Dest1", Cell(1, 1)) +
                 "</Op>\n"
                 "<Op>\n<OpCode>21</OpCode>\n<OpdIdDest1>4</OpdIdDest1>\n<OpdVal>3</OpdVal>\n" + Rect("Dest1", Cell(0, 1)) +
                 "</Op>\n"
                 "<Op>\n<OpCode>2</OpCode>\n<OpdIdSrc1>2</OpdIdSrc1>\n<OpdPathSrc1>" + folder +
                 "/cells_i2</OpdPathSrc1>\n" + Rect("Src1", Cell(1, 0)) + "<FType>1</FType>\n</Op>\n");
}

void WriteCells(const std::string& path) {
    TiffLayout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pixels.push_back(PixelAt(x, y));
    WriteTiff(path, layout, pixels);
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Replays the hand-written project and checks everything one replay must leave.
void ReplayHandWrittenProject(const std::string& folder) {
    OZO_MemMng memory(folder + "/swap", [](ozo::MemoryStatus& s) {
        s.totalPhysical = uint64_t(1) << 36;
        s.availablePhysical = uint64_t(1) << 35;
        return true;
    });
    Project p;
    p.operands.store.memoryManager = &memory;
    p.Log().lines = HandWrittenProject(folder);
    const int lineCount = int(p.Log().lines.size());
    p.StartReplay();
    ASSERT_TRUE(p.RunToEnd());

    EXPECT_TRUE(p.boxes.empty()) << p.boxes.front().text;
    const std::vector<int> closing = ClosingLines(p.Log().lines);
    ASSERT_EQ(closing.size(), 5u);
    EXPECT_EQ(p.CurrentLine(), closing.back());
    EXPECT_EQ(p.CurrentLine(), lineCount - 1);
    EXPECT_EQ(p.document.runsEnded, 1);
    EXPECT_FALSE(p.manager.replaying);
    // One record per step, the copy sharing the record of the step after it; every operation executed.
    EXPECT_EQ(p.Records(), 4u);
    ASSERT_EQ(p.manager.store.Count(), 5u);
    for (const auto& op : p.manager.store.operations) EXPECT_TRUE(op->executed);

    // Progress after each started step: its "<Op>" line x 100 / line count.
    std::vector<uint64_t> expected;
    expected.push_back(0);
    for (size_t k = 0; k + 1 < closing.size(); ++k) expected.push_back(uint64_t((closing[k] + 1) * 100 / lineCount));
    EXPECT_EQ(p.frame.Params(ozo::UM_RUN_STEP), expected);
    EXPECT_EQ(p.frame.Count(ozo::UM_BUSY_START), 5u);

    ASSERT_EQ(p.operands.store.Count(), 4u);
    const OZO_Operand* inverse = p.operands.store.FindById(2);
    ASSERT_NE(inverse, nullptr);
    EXPECT_TRUE(EndsWith(inverse->name, "cellsi2")) << inverse->name;
    EXPECT_TRUE(EndsWith(p.operands.store.FindById(1)->name, "cells"));
    EXPECT_EQ(p.operands.store.FindById(4)->kind, OPERAND_VALUE);
    // The images the steps made are tracked; the copy shares the inverse's image.
    std::vector<int> tracked;
    for (const auto& r : memory.Records()) tracked.push_back(r.operandId);
    std::sort(tracked.begin(), tracked.end());
    EXPECT_EQ(tracked, (std::vector<int>{1, 2}));

    const Read saved = ReadWithLibtiff(folder + "/cells_i2.tif");
    ASSERT_TRUE(saved.ok);
    ASSERT_EQ(saved.width, uint32_t(kWidth));
    ASSERT_EQ(saved.height, uint32_t(kHeight));
    ASSERT_EQ(saved.bitsPerSample, 8);
    ASSERT_EQ(saved.rows.size(), size_t(kWidth * kHeight));
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) wrong += saved.rows[size_t(y * kWidth + x)] != uint8_t(255 - PixelAt(x, y));
    EXPECT_EQ(wrong, 0);
}

class RunLoopTest : public testing::Test {
protected:
    void SetUp() override { OZOengine::OZO_EReport::PopulateMessages(); }
};

TEST_F(RunLoopTest, HandWrittenProjectReplaysOnTheWorker) {
    TempDir folder;
    WriteCells(folder.File("cells.tif"));
    ReplayHandWrittenProject(folder.File("").substr(0, folder.File("").size() - 1));
}

// A race in the hand-over between the threads shows as a hang, a lost step or a sanitizer report.
TEST_F(RunLoopTest, ReplayRepeatedKeepsEveryStep) {
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        TempDir folder;
        WriteCells(folder.File("cells.tif"));
        ReplayHandWrittenProject(folder.File("").substr(0, folder.File("").size() - 1));
        if (HasFatalFailure()) return;
    }
}

}  // namespace
