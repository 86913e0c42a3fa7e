// Every operation whose working buffer follows a value, given the largest value
// its field takes on a 256 x 256 image, with 256 MB left of a 1 GB memory
// limit: a status or a result within a second, its resident memory bounded. The
// buffers are bounded by what the image can use, or weighed against the memory
// status before they are touched; a kernel that rasterised a line or sized a
// window from the bare value would grow to many gigabytes here.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "platform/memory_status.h"
#include "tests/operations/operand_fixtures.h"

using namespace ozotest;
using namespace OZOengine::status_codes;
using OZOengine::IMG_BINARY;
using OZOengine::IMG_GREY8;
using OZOengine::PixelValue;

namespace {

constexpr int kSide = 256;
constexpr double kLargest = 2147483647.0;

// Resident memory of this process in bytes: now, or its peak since the last
// ResetPeak.
uint64_t ResidentBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string name;
    uint64_t kib = 0;
    while (status >> name) {
        if (name == key) {
            status >> kib;
            return kib * 1024;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

std::vector<uint8_t> Pattern(int type, int side = kSide) {
    std::vector<uint8_t> p(size_t(side) * side);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = type == IMG_BINARY ? uint8_t((i / 7 + i / side) % 3 == 0) : uint8_t((i * 37 + (i * i) % 11) % 256);
    return p;
}

// The memory status of a 1 GB limit with `left` bytes of it free.
void LimitToAGigabyteWithLeft(uint64_t left) {
    ozo::OverrideMemoryStatus([left](ozo::MemoryStatus& s) {
        s.totalPhysical = uint64_t(1) << 30;
        s.availablePhysical = left;
        return true;
    });
}

// The step's status as the run reports it: a failed allocation is low memory.
int RunStatus(OZO_Oper& op) {
    try {
        if (const int status = ozotest::CreationStatus(op)) return status;
        return op.Execute();
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

// The operation of the code on the image (when there is one) and value operands of the values.
struct Step {
    std::vector<std::unique_ptr<OZO_ValDoc>> values;
    std::unique_ptr<OZO_Oper> op;
};

Step StepOf(int code, OZO_Operand* image, const std::vector<double>& values) {
    Step step;
    std::vector<OZO_Operand*> sources;
    if (image) sources.push_back(image);
    for (double v : values) {
        step.values.push_back(ValueOperand(PixelValue::Real(v), 2 + int(step.values.size())));
        sources.push_back(step.values.back().get());
    }
    step.op = BoundOperation(code, sources);
    return step;
}

struct Case {
    int code;
    int type;                    // of the image source, 0 for none
    std::vector<double> values;  // the value sources after the image
    int status;                  // the step's
};

TEST(ValueSizedBuffers, TheLargestValueGivesAStatusOrABoundedResultAtOnce) {
    const std::vector<Case> cases = {
        {33, IMG_GREY8, {kLargest}, ST_KERNEL_TOO_WIDE},           // median with a square kernel
        {55, IMG_GREY8, {kLargest}, ST_KERNEL_DIVISOR_TOO_LARGE},  // binomial smoothing
        {63, IMG_GREY8, {kLargest}, ST_FCM_CLUSTERS_ABOVE_255},    // fuzzy c-means: the number of clusters
        {70, IMG_GREY8, {kLargest}, ST_KERNEL_TOO_WIDE},           // variance transform
        {83, IMG_BINARY, {kLargest}, 0},                           // blobs of area at least
        {84, IMG_BINARY, {kLargest}, 0},                           // blobs of area at most
        {117, IMG_GREY8, {kLargest}, ST_KERNEL_TOO_WIDE},          // texture directionality
        {123, IMG_GREY8, {kLargest}, ST_KERNEL_TOO_WIDE},          // isotropic low pass
        {124, IMG_GREY8, {kLargest}, ST_KERNEL_TOO_WIDE},          // median with a circular kernel
        {125, IMG_GREY8, {kLargest, 20}, ST_KERNEL_TOO_WIDE},      // the windows within an intensity range
        {125, IMG_GREY8, {kLargest, kLargest}, ST_KERNEL_TOO_WIDE},
        {126, IMG_GREY8, {kLargest, 20}, ST_KERNEL_TOO_WIDE},
        {131, IMG_GREY8, {kLargest, 20}, ST_KERNEL_TOO_WIDE},
        {133, IMG_GREY8, {kLargest, 20}, ST_KERNEL_TOO_WIDE},
        {134, IMG_GREY8, {kLargest, 20}, ST_KERNEL_TOO_WIDE},
        {135, IMG_GREY8, {kLargest}, ST_KERNEL_TOO_WIDE},  // separable median
        {153, IMG_GREY8, {kLargest, 20}, ST_KERNEL_TOO_WIDE},
        {161, IMG_GREY8, {kLargest, 20}, ST_KERNEL_TOO_WIDE},
        {162, IMG_GREY8, {kLargest}, ST_KERNEL_TOO_WIDE},  // contrast toggle
        {164, 0, {kLargest}, ST_NO_MEMORY},                // a circle of that diameter
        {165, IMG_BINARY, {kLargest}, 0},                  // blobs of eccentricity at least
        {166, IMG_BINARY, {kLargest}, 0},                  // blobs of eccentricity at most
        {169, 0, {kLargest}, ST_NO_MEMORY},                // a vertical line of that length
        {170, 0, {kLargest}, ST_NO_MEMORY},                // a horizontal line
        {171, IMG_GREY8, {kLargest, 20}, ST_KERNEL_TOO_WIDE},
        {172, IMG_GREY8, {kLargest, 20}, ST_KERNEL_TOO_WIDE},
        {177, IMG_GREY8, {kLargest, 30}, ST_MIRROR_BORDER_TOO_WIDE},  // directional low pass: the line's length
        {177, IMG_GREY8, {kLargest, 90}, ST_MIRROR_BORDER_TOO_WIDE},
        {177, IMG_GREY8, {511, 0}, 0},  // the longest line the image takes, and one pixel more each way
        {177, IMG_GREY8, {513, 0}, ST_MIRROR_BORDER_TOO_WIDE},
        {179, 0, {kLargest, 1}, ST_NO_MEMORY},  // a Gaussian kernel of that diameter
        {179, 0, {5, kLargest}, 0},
        {182, IMG_GREY8, {kLargest, 20}, ST_MIRROR_BORDER_TOO_WIDE},  // auto clustering
        {183, IMG_GREY8, {kLargest, 20}, ST_KERNEL_TOO_WIDE},
        {189, IMG_GREY8, {kLargest}, ST_REMAP_FRACTION_OUTSIDE},  // histogram re-maps: the fraction
        {190, IMG_GREY8, {kLargest}, ST_REMAP_FRACTION_OUTSIDE},
        {191, IMG_GREY8, {kLargest}, ST_REMAP_FRACTION_OUTSIDE},
        {211, IMG_GREY8, {kLargest}, ST_EXPANSION_WIDTH_WRONG},    // mirrored border
        {212, IMG_GREY8, {kLargest}, ST_CONTRACTION_WIDTH_WRONG},  // crop
        {216, IMG_GREY8, {kLargest}, ST_KERNEL_TOO_WIDE},          // deviation trend
        {217, IMG_GREY8, {kLargest}, ST_KERNEL_TOO_WIDE},          // normalised sum of squared differences
    };
    ASSERT_TRUE(ResetPeak()) << "the peak of the resident memory cannot be reset here";
    LimitToAGigabyteWithLeft(uint64_t(256) << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::unique_ptr<OZO_ImgDoc> image;
        if (c.type) image = ImageOperand<uint8_t>(c.type, kSide, kSide, Pattern(c.type), 1, "leaf");
        Step step = StepOf(c.code, image.get(), c.values);
        const uint64_t before = ResidentBytes("VmRSS:");
        ResetPeak();
        const auto start = std::chrono::steady_clock::now();
        const int status = RunStatus(*step.op);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const uint64_t peak = ResidentBytes("VmHWM:");
        EXPECT_EQ(status, c.status);
        EXPECT_LT(seconds, 1.0);
        EXPECT_LT(peak, before + (uint64_t(320) << 20));
        step.op->DeleteDestinations();
    }
    ozo::OverrideMemoryStatus({});
}

}  // namespace

// The largest window each of these takes needs megabytes of lists, sums or frames beside the
// image's own memory, on one thread as on many: with 2 MB left they are weighed and refused with the
// low-memory status before any is built.
TEST(ValueSizedBuffers, AWindowTheImageAllowsIsWeighedBeforeItIsBuilt) {
    struct Weighed {
        int code;
        std::vector<double> values;
        int side = kSide;
    };
    const std::vector<Weighed> cases = {
        {70, {255}},       // variance transform: the disc's masks and lists
        {117, {127}},      // texture directionality: each thread's window set
        // isotropic low pass: the window's lists; 255 wide on 256 x 256 they fit in 2 MB on one band
        {123, {511}, 512},
        {125, {255, 20}},  // local average within a range: frame and lists
        {182, {511, 20}},  // auto clustering: frame, labels and offsets
        {216, {255}},      // deviation trend: a disc per radius
        {217, {255}},      // normalised sum of squared differences
    };
    for (const Weighed& c : cases) {
        SCOPED_TRACE(c.code);
        auto image = ImageOperand<uint8_t>(IMG_GREY8, c.side, c.side, Pattern(IMG_GREY8, c.side), 1, "leaf");
        LimitToAGigabyteWithLeft(uint64_t(2) << 20);
        Step step = StepOf(c.code, image.get(), c.values);
        EXPECT_EQ(RunStatus(*step.op), ST_NO_MEMORY);
        step.op->DeleteDestinations();
        ozo::OverrideMemoryStatus({});
    }
}
