// The per-pixel loops of the channel-pair histograms and their segmentation give the same bytes on
// one thread and on all.
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/segmentation/hist2d_segment.h"
#include "engine/statistics/hist_2d.h"
#include "platform/parallel.h"
#include "tests/support/images.h"

using namespace OZOengine;

namespace {

constexpr int kW = 613, kH = 401;  // several blocks of the pixel loops

// The fixed seed gives the same image on each call, which the comparison of separate runs rests
// on. Samples take just the six levels 0, 51, 102, 153, 204 and 255, so at most 216 colours share
// 245813 pixels and the cells in use collect many pixels. The pair 51 and 102 passed to
// MaskBlueRedCell is among these levels.
std::unique_ptr<OZO_Image> RandomRgb() {
    std::mt19937 random(17);
    std::vector<uint8_t> e(size_t(kW) * kH * 3);
    for (auto& v : e) v = uint8_t(random() % 6 * 51);
    return ozotest::MakeImage(IMG_RGB24, kW, kH, e);
}

// The defaulted comparison covers all fields, so a differing count or largestFirst fails the test
// even where the pixels agree.
struct Result {
    std::vector<uint8_t> pixels, palette, mask;
    std::vector<uint32_t> counts;
    uint32_t largest = 0;
    int largestFirst = 0, largestSecond = 0;
    bool operator==(const Result&) const = default;
};

Result RunAll(int selector, int destinationType) {
    auto source = RandomRgb();
    std::vector<uint16_t> cells(65536);
    // Scatters the values 0 to 199 over the table: cell 0 gets 0, and cell 1 gets 2654435761 >> 7
    // = 20737779, which modulo 200 is 179. The 201 palette entries cover them all.
    for (size_t k = 0; k < cells.size(); ++k) cells[k] = uint16_t((k * 2654435761u >> 7) % 200);
    auto table = ozotest::MakeImage(IMG_GREY16, 256, 256, cells);
    auto out = ozotest::NewImage(kW, kH, destinationType);
    Result r;
    r.palette.assign(201 * 3, 0);
    const int status = selector < 3 ? out->SegmentBy2dHistogramRGB(source.get(), table.get(), selector, r.palette.data())
                                    : out->SegmentBy2dHistogramHSI(source.get(), table.get(), selector, r.palette.data(), 201);
    // EXPECT and not ASSERT, as the ASSERT macros of googletest need a function that returns void.
    EXPECT_EQ(status, 0);
    r.pixels = ozotest::ElementsOf<uint8_t>(*out);
    OZO_2dHist1 hist;
    EXPECT_EQ(selector < 3 ? source->Histogram2dOfChannels(hist, selector) : source->Histogram2dOfHsi(hist, selector), 0);
    r.counts = hist.counts;
    r.largest = hist.largestCount;
    r.largestFirst = hist.largestFirst;
    r.largestSecond = hist.largestSecond;
    r.mask.assign(size_t(kW) * kH, 9);
    EXPECT_EQ(source->MaskBlueRedCell(r.mask.data(), 51, 102), 0);
    return r;
}

TEST(Hist2dThreads, OneThreadEqualsAll) {
    for (int selector = 0; selector < 6; ++selector)
        for (int type : {IMG_GREY8, IMG_RGB24}) {
            SCOPED_TRACE(testing::Message() << "selector " << selector << " type " << type);
            Result one;
            {
                // The limit lives until this block closes, so the second RunAll is called without
                // it.
                ozo::ScopedThreadLimit limit(1);
                one = RunAll(selector, type);
            }
            EXPECT_TRUE(RunAll(selector, type) == one);
        }
}

TEST(Hist2dThreads, HsiPlanesOneThreadEqualsAll) {
    // An odd length leaves a remainder after blocks of an even size, such as 3 elements after
    // 12500 groups of 16.
    const int64_t n = 200003;
    std::vector<uint8_t> r(static_cast<size_t>(n)), g(r), b(r);
    std::mt19937 random(5);
    for (int64_t i = 0; i < n; ++i) {
        r[size_t(i)] = uint8_t(random());
        g[size_t(i)] = uint8_t(random());
        b[size_t(i)] = uint8_t(random());
    }
    auto run = [&] {
        std::vector<float> h(static_cast<size_t>(n)), s(h), in(h);
        RgbToHsi(r.data(), g.data(), b.data(), n, h.data(), s.data(), in.data());
        std::vector<uint8_t> bytes(size_t(n) * 3);
        ScaleFloatsToBytes(h.data(), n, bytes.data(), kHueRange);
        ScaleFloatsToBytes(s.data(), n, bytes.data() + n, 1.0f);
        ScaleFloatsToBytes(in.data(), n, bytes.data() + 2 * n, 1.0f);
        // The three float planes are kept as raw bytes, 12 per element, with the 3 scaled bytes
        // per element behind them. Comparing bytes makes even NaN patterns and the sign of a zero
        // count.
        std::vector<uint8_t> all(size_t(n) * 12);
        std::memcpy(all.data(), h.data(), size_t(n) * 4);
        std::memcpy(all.data() + n * 4, s.data(), size_t(n) * 4);
        std::memcpy(all.data() + n * 8, in.data(), size_t(n) * 4);
        all.insert(all.end(), bytes.begin(), bytes.end());
        return all;
    };
    std::vector<uint8_t> one;
    {
        ozo::ScopedThreadLimit limit(1);
        one = run();
    }
    EXPECT_TRUE(run() == one);
}

}  // namespace
