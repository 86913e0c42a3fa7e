// Pictures of the histogram windows for a person to look at: with OZO_WINDOW_SHOTS set to a folder
// (scripts/screenshot.sh --viewer-windows does so under a virtual X screen), each window is shown
// with sample content and saved there as a PNG. Skipped otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/image.h"
#include "tests/support/images.h"
#include "tests/viewer/view_window.h"
#include "viewer/histogram_2d_window.h"
#include "viewer/histogram_window.h"

namespace {

using namespace viewer_ids;

class HistogramShots : public ::testing::Test {
protected:
    void SetUp() override {
        const char* dir = std::getenv("OZO_WINDOW_SHOTS");
        if (!dir || !*dir) GTEST_SKIP() << "OZO_WINDOW_SHOTS not set";
        folder = dir;
        TestApplication();
    }
    void Shoot(QWidget& w, const std::string& name) {
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        EXPECT_TRUE(w.grab().save(QString::fromStdString(folder + "/" + name + ".png")));
    }
    std::string folder;
};

// Two overlapping bumps of 16-bit levels over a ramp: more than 512 levels, so bins.
TEST_F(HistogramShots, HistogramWindowWithBelowHighlight) {
    const int w = 300, h = 200;
    std::vector<uint16_t> pixels(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double a = std::exp(-std::hypot(x - 90, y - 100) / 40.0), b = std::exp(-std::hypot(x - 220, y - 80) / 60.0);
            pixels[size_t(y) * w + x] = uint16_t(300 + 5 * x + 2000 * a + 1200 * b);
        }
    auto v = ozotest::OpenViewer(ozotest::MakeImage<uint16_t>(3, w, h, pixels));
    v->resize(w + 20, h + 80);
    v->OnCommand(kHistogram);
    OZO_Profl* window = v->histogramWindow;
    ASSERT_TRUE(window);
    window->OnCommand(OZO_Profl::kThresholdBelow);
    window->OnMouseMove(200);
    window->OnMouseMove(200);
    Shoot(*window, "histogram_window");
    Shoot(*v, "histogram_viewer_below");
}

TEST_F(HistogramShots, TwoDimensionalHistogramWindow) {
    const int w = 160, h = 120;
    std::vector<uint8_t> planes(3 * size_t(w) * h);
    const size_t n = size_t(w) * h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            planes[i] = uint8_t(40 + x);
            planes[n + i] = uint8_t(30 + y + (x % 20));
            planes[2 * n + i] = uint8_t(200 - x / 2);
        }
    auto v = ozotest::OpenViewer(ozotest::MakeImage<uint8_t>(4, w, h, planes));
    v->OnCommand(kHistogram2D);
    OZO_2DHistoWnd* window = v->histogram2dWindow;
    ASSERT_TRUE(window);
    window->OnMouseMove(256 + 100, 256 - 100 + 60);
    Shoot(*window, "histogram2d_rgb");
    Shoot(*v, "histogram2d_viewer_cell");
    window->OnCommand(OZO_2DHistoWnd::kHsi);
    Shoot(*window, "histogram2d_hsi");
}

}  // namespace
