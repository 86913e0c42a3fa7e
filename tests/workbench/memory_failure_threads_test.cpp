// A replayed step that cannot have its memory: the run loop reports 408 for it and the project
// keeps the steps before it, their operands, records and pixels, with its log unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "operands/image_operand.h"
#include "platform/memory_status.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/workbench/doubling_chain.h"
#include "tests/workbench/run_fakes.h"

namespace {

using namespace ozotest;
using namespace OZOengine::status_codes;

#ifndef NDEBUG

constexpr int kSide = 64;

std::string Rect(const std::string& slot, const OZO_Rect& r) {
    return "<OpdTop" + slot + ">" + std::to_string(r.top) + "</OpdTop" + slot + ">\n<OpdLeft" + slot + ">" +
           std::to_string(r.left) + "</OpdLeft" + slot + ">\n<OpdBot" + slot + ">" + std::to_string(r.bottom) +
           "</OpdBot" + slot + ">\n<OpdRght" + slot + ">" + std::to_string(r.right) + "</OpdRght" + slot + ">\n";
}

TextLines Lines(const std::string& text) {
    TextLines out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Open a 64 x 64 8-bit TIFF (1), invert it (2), take its forward FFT (3): only the spectrum's
// 64 x 64 x 16 bytes exceed the threshold below.
TextLines OpenInvertTransform(const std::string& path) {
    return Lines("<Op>\n<OpCode>1</OpCode>\n<OpdIdDest1>1</OpdIdDest1>\n<OpdPathDest1>" + path + "</OpdPathDest1>\n" +
                 Rect("Dest1", Cell(0, 0)) +
                 "</Op>\n<Op>\n<OpCode>5</OpCode>\n<OpdIdSrc1>1</OpdIdSrc1>\n<OpdIdDest1>2</OpdIdDest1>\n" +
                 Rect("Src1", Cell(0, 0)) + Rect("Dest1", Cell(1, 0)) +
                 "</Op>\n<Op>\n<OpCode>193</OpCode>\n<OpdIdSrc1>2</OpdIdSrc1>\n<OpdIdDest1>3</OpdIdDest1>\n" +
                 Rect("Src1", Cell(1, 0)) + Rect("Dest1", Cell(2, 0)) + "</Op>\n");
}

uint8_t PixelAt(int x, int y) { return uint8_t((x * 29 + y * 13 + x * y) % 256); }

TEST(MemoryFailureRun, StepWithoutMemoryReports408AndKeepsTheEarlierSteps) {
    OZOengine::OZO_EReport::PopulateMessages();
    TempDir folder;
    TiffLayout layout;
    layout.width = kSide;
    layout.height = kSide;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) pixels.push_back(PixelAt(x, y));
    WriteTiff(folder.File("cells.tif"), layout, pixels);

    Project p;
    p.Logs().TakeOperationLines(OpenInvertTransform(folder.File("cells.tif")));
    const TextLines log = p.Log().Lines();
    int64_t failures = 0;
    {
        OZOengine::ScopedImageMemoryFailure large(OZOengine::ScopedImageMemoryFailure::kNever,
                                                  size_t(kSide) * kSide * 16 - 1);
        p.StartReplay();
        ASSERT_TRUE(p.RunToEnd());
        failures = OZOengine::ScopedImageMemoryFailure::Failures();
    }
    EXPECT_GE(failures, 1);

    ASSERT_EQ(p.boxes.size(), 1u);
    const std::vector<int> closing = ClosingLines(log);
    EXPECT_EQ(p.boxes[0].text, " Operation \"FFT\" on operand 2 failed. The step is at line " + std::to_string(closing[1] + 5) +
                                   " of the project file. " +
                                   OZOengine::OZO_EReport::GetMessageText(ST_NO_MEMORY));
    // The log is as it was; the two steps before stay, with their records, operands and pixels.
    EXPECT_EQ(p.Log().Lines(), log);
    EXPECT_EQ(p.CurrentLine(), closing[1]);
    EXPECT_EQ(p.Records(), 2u);
    EXPECT_EQ(p.manager.Store().Count(), 2u);
    EXPECT_EQ(p.operands.Store().Count(), 2u);
    EXPECT_FALSE(p.HasOperand(3));
    EXPECT_FALSE(p.loop->RunGoing());
    EXPECT_EQ(p.manager.Execution().Current(), nullptr);
    const auto* inverse = dynamic_cast<const OZO_ImgDoc*>(p.operands.Store().FindById(2));
    ASSERT_NE(inverse, nullptr);
    OZOengine::PixelStore& store = *inverse->Image()->store;
    const uint8_t* kept = store.Pin();
    const std::vector<uint8_t> inverted(kept, kept + store.byteSize);
    store.Unpin();
    ASSERT_EQ(inverted.size(), pixels.size());
    int wrong = 0;
    for (size_t i = 0; i < pixels.size(); ++i) wrong += inverted[i] != uint8_t(255 - pixels[i]);
    EXPECT_EQ(wrong, 0);
    for (int id = 1; id <= 2; ++id)
        EXPECT_EQ(dynamic_cast<const OZO_ImgDoc*>(p.operands.Store().FindById(id))->Image()->store->PinCount(), 0) << id;
}

#endif

// Doubling the resolution of a 64 x 48 image again and again: each step's destination is weighed
// against the memory the system reports (here 16 MB, a container's limit) before it is allocated, so
// the seventh doubling (an 8192 x 6144 image of 48 MB) is refused with 408 instead of the kernel
// ending the process once its pages are touched.
TEST(MemoryFailureRun, DestinationLargerThanTheMemoryLimitIsRefusedWith408) {
    OZOengine::OZO_EReport::PopulateMessages();
    TempDir folder;
    Project p;
    p.Logs().TakeOperationLines(DoublingChain(folder.File("small"), OZOengine::IMG_GREY8, 16));
    const TextLines log = p.Log().Lines();
    ozo::OverrideMemoryStatus([](ozo::MemoryStatus& status) {
        status.totalPhysical = uint64_t(24) << 20;
        status.availablePhysical = uint64_t(16) << 20;
        return true;
    });
    p.StartReplay();
    const bool ended = p.RunToEnd();
    ozo::OverrideMemoryStatus({});
    ASSERT_TRUE(ended);
    ASSERT_EQ(p.boxes.size(), 1u);
    // The report numbers the seventh doubling by the line before its block, as for every step.
    const std::vector<int> closing = ClosingLines(log);
    EXPECT_EQ(p.boxes[0].text, " Operation \"Upsample\" on operand 7 failed. The step is at line " + std::to_string(closing[6] + 5) +
                                   " of the project file. " +
                                   OZOengine::OZO_EReport::GetMessageText(ST_NO_MEMORY));
    // The doublings up to 4096 x 3072 (12 MB) stay.
    EXPECT_TRUE(p.HasOperand(7));
    EXPECT_FALSE(p.HasOperand(8));
    const auto* largest = dynamic_cast<const OZO_ImgDoc*>(p.operands.Store().FindById(7));
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->Image()->width, 64 << 6);
    EXPECT_EQ(largest->Image()->height, 48 << 6);
}

}  // namespace
