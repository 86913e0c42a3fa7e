// Steps of the counting, sized and FFT rows on 4096 x 4096 images (creation and Execute of the
// operation, as the run loop makes them) against the same engine calls and display refresh made
// directly: the steps' own cost is the difference. Items are source pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/core/pixel_format.h"
#include "engine/image.h"
#include "operands/image_operand.h"
#include "operations/operation_families.h"

namespace {

constexpr int kSide = 4096;
const OZO_Rect kFrame{200, 45, 320, 135};

// A source operand of the type: blobs for binary, a ramp with ripples otherwise.
OZO_ImgDoc& Source(int type) {
    static std::unique_ptr<OZO_ImgDoc> made[10];
    if (!made[type]) {
        auto doc = std::make_unique<OZO_ImgDoc>(kFrame, kSide, kSide, type, true);
        doc->AssignId(3);
        doc->SetName("bench");
        uint8_t* pixels = doc->Image()->store->Pin();
        for (int64_t y = 0; y < kSide; ++y)
            for (int64_t x = 0; x < kSide; ++x) {
                const int64_t i = y * kSide + x;
                pixels[i] = type == OZOengine::IMG_BINARY ? uint8_t(((x / 5 + y / 7) % 3) == 0 && (x * y) % 11 != 0)
                                                          : uint8_t((x + y) / 32 + ((x * 7 + y * 3) % 17));
            }
        doc->Image()->store->Unpin();
        doc->Image()->PixelsChanged();
        made[type] = std::move(doc);
    }
    return *made[type];
}

// Argument 0: the code (30 labels, 54 watershed, 209 doubling, 193 forward FFT).
void BM_SizedStep(benchmark::State& state) {
    const int code = int(state.range(0));
    OZO_ImgDoc& source = Source(code == 30 ? OZOengine::IMG_BINARY : OZOengine::IMG_GREY8);
    for (auto _ : state) {
        std::unique_ptr<OZO_Oper> op(CreateOperation(code));
        op->AddSource(&source);
        op->AppendDestination(12, kFrame);
        op->CreateDestinations();
        if (op->Execute() != 0) state.SkipWithError("step failed");
        op->DeleteDestinations();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_SizedStep)->Arg(30)->Arg(54)->Arg(209)->Arg(193)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same work without the operation: the computation, a destination, the transfer or call and
// the display refresh.
void BM_SizedEngineCalls(benchmark::State& state) {
    const int code = int(state.range(0));
    OZO_ImgDoc& source = Source(code == 30 ? OZOengine::IMG_BINARY : OZOengine::IMG_GREY8);
    OZOengine::OZO_Image& s = *source.Image();
    for (auto _ : state) {
        int type = s.TypeCode(), w = kSide, h = kSide;
        DisplayVariant display = DisplayVariant::STANDARD;
        int64_t n = 0;
        if (code == 30) n = s.LabelObjects(0), display = DisplayVariant::LABEL_PALETTE;
        if (code == 54) n = s.ComputeWatershed(), display = DisplayVariant::LABEL_PALETTE;
        if (code == 30 || code == 54) type = n < 256 ? OZOengine::IMG_GREY8 : n < 65536 ? OZOengine::IMG_GREY16 : OZOengine::IMG_UINT32;
        if (code == 209) w = h = 2 * kSide;
        if (code == 193) type = OZOengine::IMG_SPECTRUM, display = DisplayVariant::UNIFORM_LOOKUP;
        OZO_unitOp holder(code);
        holder.AddDestination(new OZO_ImgDoc(kFrame, w, h, type, true));
        OZOengine::OZO_Image& d = *static_cast<OZO_ImgOpd*>(holder.destinations[0])->Image();
        int status = code == 30 ? d.TakeLabels(&s) : code == 54 ? d.TakeWatershedLabels(&s)
                   : code == 209 ? d.DuplicateXY(&s) : d.ForwardFft(&s);
        if (status == 0) status = RefreshDestinationDisplayAs(holder, display);
        if (status != 0) state.SkipWithError("call failed");
        holder.DeleteDestinations();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_SizedEngineCalls)->Arg(30)->Arg(54)->Arg(209)->Arg(193)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
