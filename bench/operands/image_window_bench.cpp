// Drawing a 4096 x 4096 display bitmap into an image window: the visible 1920 x 1080 part at zoom
// 2 and the whole picture at zoom 1/2 (nearest neighbour). Items are displayed pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "operand_views/image_fsv.h"
#include "operands/display_bitmap.h"

namespace {

constexpr int kSide = 4096;

// A bitmap of 8 or 24 bits filled with a pattern.
const OZO_BMP& Bitmap(int bits) {
    static const auto make = [](int b) {
        auto bitmap = std::make_unique<OZO_BMP>(kSide, kSide, b == 8 ? 8 : 24, false, 0);
        for (int y = 0; y < kSide; ++y) {
            uint8_t* row = bitmap->StoredRow(y);
            for (uint64_t i = 0; i < bitmap->Stride(); ++i) row[i] = uint8_t(i * 7 + uint64_t(y) * 13);
        }
        return bitmap;
    };
    static const std::unique_ptr<OZO_BMP> grey = make(8);
    static const std::unique_ptr<OZO_BMP> colour = make(24);
    return bits == 8 ? *grey : *colour;
}

// Argument 0: bitmap bits; argument 1: 0 for zoom 2 (a screen's part), 1 for zoom 1/2 (all).
void BM_StretchBitmapPart(benchmark::State& state) {
    const OZO_BMP& bitmap = Bitmap(int(state.range(0)));
    const bool half = state.range(1) != 0;
    const QSize displayed = half ? QSize(kSide / 2, kSide / 2) : QSize(kSide * 2, kSide * 2);
    const QRect part = half ? QRect(0, 0, kSide / 2, kSide / 2) : QRect(3000, 3000, 1920, 1080);
    for (auto _ : state) {
        QImage image = image_window::StretchBitmapPart(bitmap, displayed, part);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(part.width()) * part.height());
}
BENCHMARK(BM_StretchBitmapPart)->Args({8, 0})->Args({24, 0})->Args({8, 1})->Args({24, 1})->Unit(benchmark::kMillisecond);

}  // namespace
