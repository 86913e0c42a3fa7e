// The level overlay marks exactly the pixels a histogram bar holds, or those at or below / at or
// above its levels, whatever the pixel type: the marks are compared with a selection of the data
// made here from the values alone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/image.h"
#include "tests/support/images.h"
#include "tests/viewer/view_window.h"
#include "viewer/histogram_window.h"

namespace {

using namespace OZOengine;
using namespace viewer_ids;
using ozotest::MakeImage;
using ozotest::OpenViewer;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// The colour of pixel (x, y) (rows from the top) of a bitmap, as 0xRRGGBB.
uint32_t ColourAt(const OZO_BMP& bitmap, int x, int y) {
    const uint8_t* row = bitmap.StoredRow(bitmap.Height() - 1 - y);
    const uint8_t* c = bitmap.Bits() == 8 ? bitmap.ColourTable() + 4 * row[x] : row + 3 * x;
    return uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
}

// Which pixels the level overlay shows in another colour than the picture under it.
std::vector<bool> Marked(const ozotest::Viewer& v) {
    const OZO_BMP* shown = v->ShownBitmap();
    const OZO_BMP* overlay = v->levelOverlay.get();
    std::vector<bool> marked;
    if (!shown || !overlay || !overlay->Ready()) return marked;
    for (int y = 0; y < shown->Height(); ++y)
        for (int x = 0; x < shown->Width(); ++x) marked.push_back(ColourAt(*overlay, x, y) != ColourAt(*shown, x, y));
    return marked;
}

enum Mode { kAt, kBelow, kAbove };
const int kCommands[3] = {OZO_Profl::kThresholdAt, OZO_Profl::kThresholdBelow, OZO_Profl::kThresholdAbove};
const char* const kModeNames[3] = {"At", "Below", "Above"};

// What a bar holds, from the values alone: one level per bar (the distinct values, NaN left out,
// -0 one with 0), or 512 bins of equal length over the finite values, -inf in the first and +inf
// in the last.
struct Bars {
    bool binned = false;
    std::vector<double> levels;  // one bar per level
    double low = 0, width = 0;   // the bins

    explicit Bars(const std::vector<double>& values) {
        for (double v : values)
            if (!std::isnan(v)) levels.push_back(v);
        std::sort(levels.begin(), levels.end());
        levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
        binned = levels.size() > 512;
        if (!binned) return;
        double lo = kInf, hi = -kInf;
        for (double v : levels)
            if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
        low = lo;
        width = (hi - lo) / 512;
    }
    size_t Count() const { return binned ? 512 : levels.size(); }
    // The bin of a value: bin k holds low + k w < v <= low + (k + 1) w.
    int BinOf(double v) const {
        for (int k = 0; k < 511; ++k)
            if (!(v > low + double(k + 1) * width)) return k;
        return 511;
    }
    bool Selected(double v, int bar, Mode mode) const {
        if (std::isnan(v)) return false;
        const int at = binned ? BinOf(v) : int(std::find(levels.begin(), levels.end(), v) - levels.begin());
        return mode == kAt ? at == bar : mode == kBelow ? at <= bar : at >= bar;
    }
};

struct Picture {
    const char* what;
    std::function<ozotest::Viewer()> open;
    std::vector<double> values;  // the pixels as the histogram counts them, rows from the top
    std::vector<int> bars;       // the bars hovered; -1: the last
    bool bytes = false;          // 8-bit and binary: 256 bars, bar b level b
};

template <class T>
Picture Make(const char* what, int type, int w, int h, const std::vector<T>& pixels, std::vector<int> bars) {
    Picture p{what, [=] { return OpenViewer(MakeImage<T>(type, w, h, pixels)); }, {}, std::move(bars),
              type == IMG_GREY8 || type == IMG_BINARY};
    for (T v : pixels) p.values.push_back(double(v));
    return p;
}

std::vector<Picture> Pictures() {
    std::vector<Picture> pictures;
    std::mt19937 random(11);
    {
        // Float 0..1 with blocks of NaN, +inf, -inf, -0 and a denormal: more levels than bars.
        std::vector<float> f(48 * 40);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (auto& v : f) v = unit(random);
        for (int i = 0; i < 48; ++i) {
            f[size_t(i)] = std::numeric_limits<float>::quiet_NaN();
            f[size_t(48 + i)] = std::numeric_limits<float>::infinity();
            f[size_t(96 + i)] = -std::numeric_limits<float>::infinity();
            f[size_t(144 + i)] = -0.0f;
            f[size_t(192 + i)] = 1e-40f;
        }
        f[300] = 0.0f;
        pictures.push_back(Make<float>("float", IMG_FLOAT, 48, 40, f, {0, 1, 2, 255, -1}));
    }
    {
        // Double with +-1e300, +-inf, NaN, -0: one bar per level.
        std::vector<double> d(30 * 20);
        for (auto& v : d) v = double(random() % 50) / 4;
        const double specials[] = {1e300, -1e300, kInf, -kInf, kNaN, -0.0, 0.0};
        for (size_t i = 0; i < d.size(); i += 9) d[i] = specials[(i / 9) % 7];
        pictures.push_back(Make<double>("double", IMG_DOUBLE, 30, 20, d, {0, 1, 2, 20, -2, -1}));
    }
    {
        // A 16-bit ramp of more levels than bars: bins finer than the display's colours.
        std::vector<uint16_t> ramp(64 * 40);
        for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint16_t(16384 + 7 * i);
        pictures.push_back(Make<uint16_t>("16-bit", IMG_GREY16, 64, 40, ramp, {0, 1, 100, 300, -1}));
    }
    {
        // Binary: levels 2 and up are empty.
        std::vector<uint8_t> b(25 * 20);
        for (auto& v : b) v = uint8_t(random() % 2);
        pictures.push_back(Make<uint8_t>("binary", IMG_BINARY, 25, 20, b, {0, 1, 2, 3, 5, 255}));
    }
    {
        std::vector<uint8_t> g(40 * 30);
        for (auto& v : g) v = uint8_t(10 + random() % 60);
        pictures.push_back(Make<uint8_t>("8-bit", IMG_GREY8, 40, 30, g, {0, 10, 40, 255}));
    }
    return pictures;
}

TEST(HistogramLevelOverlay, MarksExactlyThePixelsOfTheHoveredBarsLevels) {
    for (const Picture& picture : Pictures()) {
        SCOPED_TRACE(picture.what);
        const Bars bars(picture.values);
        auto v = picture.open();
        v->OnCommand(kHistogram);
        OZO_Profl* w = v->histogramWindow;
        ASSERT_TRUE(w);
        const HistogramPlot& plot = w->plot;
        const bool bytes = picture.bytes;
        ASSERT_EQ(plot.binned, !bytes && bars.binned);
        const size_t count = bytes ? 256 : bars.Count();
        ASSERT_EQ(plot.plottedCounts.size(), count);
        w->OnMouseMove(0);  // the first level message is skipped
        QCoreApplication::processEvents();
        for (int mode = kAt; mode <= kAbove; ++mode) {
            w->OnCommand(kCommands[mode]);
            for (int bar : picture.bars) {
                const int b = bar >= 0 ? bar : int(count) + bar;
                SCOPED_TRACE(std::string(kModeNames[mode]) + " bar " + std::to_string(b));
                const int x = int((b + 0.5) * HistogramPlot::kPlotWidth / double(count));
                w->OnMouseMove(x);
                QCoreApplication::processEvents();
                ASSERT_EQ(w->hoveredBar, uint32_t(b));
                const std::vector<bool> marked = Marked(v);
                ASSERT_EQ(marked.size(), picture.values.size());
                int wrong = 0, selected = 0;
                for (size_t i = 0; i < marked.size(); ++i) {
                    const double value = picture.values[i];
                    // A byte picture's bar b is level b.
                    const bool want = bytes ? (mode == kAt ? value == b : mode == kBelow ? value <= b : value >= b)
                                            : bars.Selected(value, b, Mode(mode));
                    selected += want;
                    if (marked[i] != want && ++wrong <= 3) ADD_FAILURE() << "pixel " << i << " value " << value;
                }
                EXPECT_EQ(wrong, 0) << selected << " selected";
            }
        }
        w->close();
        QCoreApplication::processEvents();
    }
}

// -0 and +0 are one level; it reads as the Info box reads the image's zero lowest value.
TEST(HistogramWindowOfImages, TheZeroLevelReadsAsInfoReadsIt) {
    auto v = OpenViewer(MakeImage<float>(IMG_FLOAT, 4, 1, {-0.0f, 0.5f, 1.0f, -0.0f}));
    const std::string info = v.image().GetInfoText();
    ASSERT_NE(info.find("min. luminance: -0"), std::string::npos) << info;
    v->OnCommand(kHistogram);
    OZO_Profl* w = v->histogramWindow;
    ASSERT_TRUE(w);
    ASSERT_EQ(w->plot.plottedLevels.size(), 3u);
    w->OnMouseMove(10);
    EXPECT_EQ(w->StatusText(0).toStdString(), " x=-0");
    EXPECT_EQ(w->StatusText(1).toStdString(), " y=2");
}

// The hovered first bin shows on the screen: the -inf block's pixels change colour, the NaN block's
// do not.
TEST(HistogramLevelOverlay, TheFirstBinsMarksShowInThePicture) {
    const int w = 200, h = 120;
    std::vector<float> f(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float v = float((x * 7 + y * 13) % 1000) / 999.0f;
            if (y < 20 && x < 40) v = -std::numeric_limits<float>::infinity();
            if (y < 20 && x >= 120 && x < 160) v = std::numeric_limits<float>::quiet_NaN();
            f[size_t(y * w + x)] = v;
        }
    auto v = OpenViewer(MakeImage<float>(IMG_FLOAT, w, h, f));
    const QImage before = v->viewport()->grab().toImage();
    v->OnCommand(kHistogram);
    OZO_Profl* w2 = v->histogramWindow;
    ASSERT_TRUE(w2);
    w2->OnHover(true);
    for (int k = 0; k < 2; ++k) {
        w2->OnMouseMove(0);
        QCoreApplication::processEvents();
    }
    const QImage after = v->viewport()->grab().toImage();
    EXPECT_NE(after.pixel(5, 5), before.pixel(5, 5)) << std::hex << after.pixel(5, 5) << " overlay grey " << int(v->overlayGrey);
    EXPECT_EQ(after.pixel(125, 5), before.pixel(125, 5));
}
}  // namespace
