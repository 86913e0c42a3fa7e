// A conversion 8 -> 16 bits and an SIS threshold of a 4096 x 4096 8-bit image, each as the step the
// worker runs (creation, then Execute) and as what it does written out directly (the destination
// operand made, the engine call, RefreshDestinationDisplay). The step should stay within 1.2 x the
// direct path; items are image pixels.
#include <benchmark/benchmark.h>

#include "bench/qt_application.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>

#include "operands/image_operand.h"
#include "operations/operation_families.h"

namespace {

constexpr int kSide = 4096;
const OZO_Rect kSourceFrame{60, 45, 180, 135};
const OZO_Rect kFrame{240, 45, 360, 135};

// Two populations, dark and bright, so that the threshold has a valley to find.
OZO_ImgDoc& Source() {
    static OZO_ImgDoc* source = [] {
        EnsureApplication();
        auto* doc = new OZO_ImgDoc(kSourceFrame, kSide, kSide, OZOengine::IMG_GREY8, true);
        doc->AssignId(1);
        doc->SetName("plate");
        uint8_t* pixels = doc->Image()->store->Pin();
        std::mt19937_64 rng(42);
        std::normal_distribution<double> dark(60, 12), bright(180, 15);
        for (int64_t i = 0; i < int64_t(kSide) * kSide; ++i) {
            const double v = (i % kSide) < kSide / 2 ? dark(rng) : bright(rng);
            pixels[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        doc->Image()->store->Unpin();
        doc->Image()->PixelsChanged();
        return doc;
    }();
    return *source;
}

void Step(benchmark::State& state, int code) {
    OZO_ImgDoc& source = Source();
    for (auto _ : state) {
        std::unique_ptr<OZO_Oper> op(CreateOperation(code));
        op->AddSource(&source);
        op->AppendDestination(2, kFrame);
        op->CreateDestinations();
        if (op->Execute() != 0) state.SkipWithError("step failed");
        op->DeleteDestinations();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

template <class Call>
void Direct(benchmark::State& state, int code, int typeCode, Call call) {
    OZO_ImgDoc& source = Source();
    std::unique_ptr<OZO_Oper> holder(CreateOperation(code));
    for (auto _ : state) {
        auto* destination = new OZO_ImgDoc(kFrame, kSide, kSide, typeCode, true);
        holder->AddDestination(destination);
        if (call(*destination->Image(), *source.Image()) != 0 || RefreshDestinationDisplay(*holder) != 0)
            state.SkipWithError("call failed");
        holder->DeleteDestinations();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void BM_Convert8To16Step(benchmark::State& state) { Step(state, 40); }
void BM_Convert8To16Direct(benchmark::State& state) {
    Direct(state, 40, OZOengine::IMG_GREY16,
           [](OZOengine::OZO_Image& d, OZOengine::OZO_Image& s) { return s.ConvertInto(&d); });
}
void BM_ThresholdSisStep(benchmark::State& state) { Step(state, 23); }
void BM_ThresholdSisDirect(benchmark::State& state) {
    Direct(state, 23, OZOengine::IMG_BINARY,
           [](OZOengine::OZO_Image& d, OZOengine::OZO_Image& s) { return d.ThresholdSIS(&s); });
}

BENCHMARK(BM_Convert8To16Step)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convert8To16Direct)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThresholdSisStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThresholdSisDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
