// Two-source operations on 4096 x 4096 images run as steps (the operation's CreateDestinations and
// Execute, as the worker runs them) against their engine call on a destination made directly plus
// RefreshDestinationDisplay: the step must cost no more than the call it wraps. Wall time.
#include <benchmark/benchmark.h>

#include "bench/qt_application.h"

#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "operands/image_operand.h"
#include "operations/operation_families.h"

using OZOengine::OZO_Image;
using OZOengine::PixelValue;

namespace {

// Times each operation in a pair of benchmarks over shared source operands built once. RunStep
// binds the sources to a new operation and lets it create and fill its own destination; RunDirect
// uses the operation only to hold a destination that the benchmark allocates and fills through a
// lambda. Both free the destination inside the loop. Cropping has its own direct loop, because its
// destination size is known only after the mask has been searched. A pair is comparable only while
// its code, sources and parameters agree.
constexpr int kSide = 4096;
const OZO_Rect kFrame{0, 0, 120, 90};

// An image operand of the type and side, filled by fill(i) for element i.
template <class T, class F>
std::unique_ptr<OZO_ImgDoc> Operand(int type, int w, int h, F fill, int id) {
    // T must be the element type that the type code stands for: the pixels are written through a T
    // pointer and the element count is the byte size divided by sizeof(T). With a wrong T, fill
    // would receive indices that are not pixel positions.
    auto op = std::make_unique<OZO_ImgDoc>(kFrame, w, h, type, true);
    op->AssignId(id);
    char name[16];  // formatted: gcc 12 warns falsely (-Wrestrict) on "s" + std::to_string(id)
    std::snprintf(name, sizeof name, "s%d", id);
    op->SetName(name);
    auto* e = reinterpret_cast<T*>(op->Image()->store->Pin());
    const int64_t n = op->Image()->store->byteSize / int64_t(sizeof(T));
    for (int64_t i = 0; i < n; ++i) e[i] = fill(i);
    op->Image()->store->Unpin();
    // Called after the last write, since the fill goes straight to the pinned memory and not
    // through the image.
    op->Image()->PixelsChanged();
    return op;
}

// Owns the operands; the benchmarks pass raw pointers from get(), and the same operands serve
// every iteration.
struct Sources {
    std::unique_ptr<OZO_ImgDoc> grey, grey2, mask, rectMask, kernel;
    std::unique_ptr<OZO_ValDoc> five;
};

Sources& Fixture() {
    static Sources s = [] {
        EnsureApplication();
        Sources out;
        // The pattern repeats every 251 pixels, and since 4096 % 251 is 80, each row is shifted
        // against the one above instead of forming vertical stripes.
        out.grey = Operand<uint8_t>(OZOengine::IMG_GREY8, kSide, kSide, [](int64_t i) { return uint8_t((i * 37) % 251); }, 1);
        out.grey2 = Operand<uint8_t>(OZOengine::IMG_GREY8, kSide, kSide, [](int64_t i) { return uint8_t((i * 91) % 253); }, 2);
        // Thin strokes every 64 rows, as scratches to repair.
        out.mask = Operand<uint8_t>(OZOengine::IMG_BINARY, kSide, kSide,
                                    [](int64_t i) { return uint8_t((i / kSide) % 64 < 3 && (i % kSide) % 97 < 60); }, 3);
        // The set area spans x 300 to 3799 and y 200 to 3899, so the crop result is 3500 x 3700.
        out.rectMask = Operand<uint8_t>(OZOengine::IMG_BINARY, kSide, kSide, [](int64_t i) {
            const int64_t x = i % kSide, y = i / kSide;
            return uint8_t(x >= 300 && x < 3800 && y >= 200 && y < 3900);
        }, 4);
        // The 49 equal weights add up to about 1, so the convolution is a plain average that keeps
        // the brightness.
        out.kernel = Operand<float>(OZOengine::IMG_FLOAT, 7, 7, [](int64_t) { return 1.0f / 49.0f; }, 5);
        // Must equal the 5.0 that BM_Median5Direct passes to MedianSquare.
        out.five = std::make_unique<OZO_ValDoc>(6, PixelValue::Real(5), kFrame);
        return out;
    }();
    return s;
}

// Argument 0 as a step; the code's sources bound.
void RunStep(benchmark::State& state, int code, std::vector<OZO_Operand*> sources) {
    for (auto _ : state) {
        std::unique_ptr<OZO_Oper> op(CreateOperation(code));
        // Sources are bound before CreateDestinations: AppendDestination gives no image size or
        // type, so these have to follow from the sources and the operation.
        for (OZO_Operand* s : sources) op->AddSource(s);
        op->AppendDestination(12, kFrame);
        op->CreateDestinations();
        if (op->Execute() != 0) state.SkipWithError("step failed");
        op->DeleteDestinations();
    }
}

// The engine call on a destination made directly, then the same display refresh.
template <class Call>
void RunDirect(benchmark::State& state, const OZO_Image& like, int code, Call call) {
    for (auto _ : state) {
        // Creating the operation is timed here as in RunStep, so it cancels out of the comparison.
        std::unique_ptr<OZO_Oper> op(CreateOperation(code));
        // The operation takes the raw pointer, and DeleteDestinations below releases it.
        op->AddDestination(new OZO_ImgDoc(kFrame, like));
        auto* d = static_cast<OZO_ImgOpd*>(op->destinations[0])->Image();
        // The refresh runs only after a successful call, as || stops at the first failure.
        if (call(*d) != 0 || RefreshDestinationDisplay(*op) != 0) state.SkipWithError("call failed");
        op->DeleteDestinations();
    }
}

void BM_AddImagesStep(benchmark::State& state) {
    Sources& s = Fixture();
    RunStep(state, 11, {s.grey.get(), s.grey2.get()});
}
void BM_AddImagesDirect(benchmark::State& state) {
    Sources& s = Fixture();
    // The lambda alone decides what is computed; the code 11 only selects the holder, so the two
    // must be kept matching by hand.
    RunDirect(state, *s.grey->Image(), 11, [&](OZO_Image& d) { return d.AddImages(s.grey->Image(), s.grey2->Image()); });
}
void BM_Median5Step(benchmark::State& state) {
    Sources& s = Fixture();
    RunStep(state, 33, {s.grey.get(), s.five.get()});
}
void BM_Median5Direct(benchmark::State& state) {
    Sources& s = Fixture();
    RunDirect(state, *s.grey->Image(), 33, [&](OZO_Image& d) { return d.MedianSquare(s.grey->Image(), 5.0); });
}
void BM_Convolve7Step(benchmark::State& state) {
    Sources& s = Fixture();
    RunStep(state, 92, {s.grey.get(), s.kernel.get()});
}
void BM_Convolve7Direct(benchmark::State& state) {
    Sources& s = Fixture();
    RunDirect(state, *s.grey->Image(), 92, [&](OZO_Image& d) { return d.ConvolveRectKernel(s.grey->Image(), s.kernel->Image()); });
}
void BM_InterpolateUnderMaskStep(benchmark::State& state) {
    Sources& s = Fixture();
    RunStep(state, 176, {s.grey.get(), s.mask.get()});
}
void BM_InterpolateUnderMaskDirect(benchmark::State& state) {
    Sources& s = Fixture();
    RunDirect(state, *s.grey->Image(), 176, [&](OZO_Image& d) { return d.InterpolateUnderMask(s.grey->Image(), s.mask->Image()); });
}
void BM_CropByMaskStep(benchmark::State& state) {
    Sources& s = Fixture();
    RunStep(state, 143, {s.grey.get(), s.rectMask.get()});
}
// The rectangle search and the copy, into a destination of the found size.
void BM_CropByMaskDirect(benchmark::State& state) {
    Sources& s = Fixture();
    for (auto _ : state) {
        // Searched anew in each iteration, because the step also starts from the mask alone.
        const OZOengine::IntRect r = s.rectMask->Image()->LargestRectInMask();
        std::unique_ptr<OZO_Oper> op(CreateOperation(143));
        // The bounds are inclusive, hence the + 1: 3799 - 300 + 1 = 3500 columns.
        op->AddDestination(new OZO_ImgDoc(kFrame, r.right - r.left + 1, r.bottom - r.top + 1, OZOengine::IMG_GREY8, true));
        auto* d = static_cast<OZO_ImgOpd*>(op->destinations[0])->Image();
        // The rectangle's corner is the offset into the source; the extent of the copy comes from
        // the destination's own size.
        if (d->CopyRegion(s.grey->Image(), r.left, r.top) != 0 || RefreshDestinationDisplay(*op) != 0)
            state.SkipWithError("call failed");
        op->DeleteDestinations();
    }
}

}  // namespace

BENCHMARK(BM_AddImagesStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddImagesDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Median5Step)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Median5Direct)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convolve7Step)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convolve7Direct)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InterpolateUnderMaskStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InterpolateUnderMaskDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CropByMaskStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CropByMaskDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
