// The viewer window: repainting a 1920 x 1080 viewport after one scroll step, for pictures of 2048²
// and 8192² (8-bit and RGB, the level overlay on, at x1, x2 and x1/2): only what shows is painted,
// so both sizes cost the same. And "x2 Smooth" of 4096² against the engine's Upsample of the same
// image. Items are painted or produced pixels.
#include <benchmark/benchmark.h>

#include "bench/qt_application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>

#include "engine/image.h"
#include "engine/image_factory.h"
#include "operands/display_bitmap.h"
#include "viewer/image_view.h"
#include "viewer/smooth_zoom.h"

namespace {

void FillRandom(OZO_BMP& bitmap, uint32_t seed) {
    std::mt19937 random(seed);
    uint8_t* p = bitmap.Pixels();
    const uint64_t bytes = bitmap.Stride() * uint64_t(bitmap.Height());
    for (uint64_t i = 0; i + 4 <= bytes; i += 4) {
        const uint32_t r = random();
        std::memcpy(p + i, &r, 4);
    }
}

// One display bitmap per side and bits, made once.
const OZO_BMP& Picture(int side, int bits) {
    static std::map<std::pair<int, int>, std::unique_ptr<OZO_BMP>> pictures;
    auto& slot = pictures[{side, bits}];
    if (!slot) {
        slot = std::make_unique<OZO_BMP>(side, side, bits, false, 0);
        FillRandom(*slot, uint32_t(side + bits));
    }
    return *slot;
}

// Arguments: side, bits, zoom (0: x1, 1: x2, 2: x1/2).
void BM_ViewerRepaintAfterScroll(benchmark::State& state) {
    EnsureApplication();
    const int side = int(state.range(0)), bits = int(state.range(1)), zoom = int(state.range(2));
    OZO_ImgView window(std::make_unique<OZO_BMP>(Picture(side, bits)), nullptr);
    window.levelOverlay = std::make_unique<OZO_BMP>(Picture(side, bits));
    window.levelOverlay->SetReady(true);
    window.levelOverlayOn = true;
    window.overlayGrey = 200;
    window.show();
    window.resize(1920 + 40, 1080 + 80);
    QCoreApplication::processEvents();
    if (zoom == 1) window.Zoom(2.0);
    if (zoom == 2) window.Zoom(0.5);
    QCoreApplication::processEvents();
    const QSize size = window.viewport()->size();
    // What the picture covers of the viewport.
    const QSize painted = size.boundedTo(QSize(window.DisplayedWidth(), window.DisplayedHeight()));
    QImage target(size, QImage::Format_RGB32);
    const int top = window.StatusBarHeight();
    int step = 0;
    for (auto _ : state) {
        // One line down, then back: the same work each time.
        window.ScrollToDevicePosition(QPoint(0, (step++ & 1) ? 0 : window.LineDevice().height() + 1));
        QPainter painter(&target);
        painter.translate(0, -top);
        window.OnPaint(painter);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(painted.width()) * painted.height());
    state.counters["viewport"] = double(size.width()) * size.height();
    state.counters["painted"] = double(painted.width()) * painted.height();
}
BENCHMARK(BM_ViewerRepaintAfterScroll)
    ->ArgNames({"side", "bits", "zoom"})
    ->ArgsProduct({{2048, 8192}, {8, 24}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SmoothDouble4096(benchmark::State& state) {
    const OZO_BMP& source = Picture(4096, int(state.range(0)));
    for (auto _ : state) {
        auto doubled = SmoothDoubleBitmap(source);
        if (!doubled) state.SkipWithError("smooth");
        benchmark::DoNotOptimize(doubled.get());
    }
    state.SetItemsProcessed(state.iterations() * 4 * 4096 * 4096);
}
BENCHMARK(BM_SmoothDouble4096)->ArgName("bits")->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's Upsample of an image of the same size and type.
void BM_EngineUpsample4096(benchmark::State& state) {
    const int type = state.range(0) == 8 ? OZOengine::IMG_GREY8 : OZOengine::IMG_RGB24;
    std::unique_ptr<OZOengine::OZO_Image> in(OZOengine::CreateImageOfType(4096, 4096, type));
    uint8_t* p = in->store->Pin();
    std::memset(p, 77, size_t(in->store->byteSize));
    in->store->Unpin();
    for (auto _ : state) {
        // A new picture each time, as the smooth doubling makes one.
        std::unique_ptr<OZOengine::OZO_Image> out(OZOengine::CreateImageOfType(8192, 8192, type));
        if (out->Upsample(in.get()) != 0) state.SkipWithError("upsample");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4 * 4096 * 4096);
}
BENCHMARK(BM_EngineUpsample4096)->ArgName("bits")->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
