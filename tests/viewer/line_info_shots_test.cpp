// Pictures of the line profile window, the neighbourhood view and the information dialog for a
// person to look at: with OZO_WINDOW_SHOTS set to a folder (on a real or virtual X screen), each
// case saves PNG files there; without it the cases are skipped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <cmath>
#include <cstdlib>

#include "engine/image.h"
#include "tests/support/images.h"
#include "tests/viewer/view_window.h"
#include "viewer/info_dialogs.h"
#include "viewer/line_profile.h"

namespace {

using namespace viewer_ids;
using ozotest::MakeImage;
using ozotest::OpenViewer;

// Opens viewers on synthetic pictures, brings up their profile, neighbourhood and information
// windows, and saves each as a PNG. It checks only that windows open and files are written, not
// how they look. SetUp takes the target folder from the environment or skips the case; the cases
// then set line ends directly or send menu commands and hand each window to Shoot.
class LineInfoShots : public ::testing::Test {
protected:
    void SetUp() override {
        const char* dir = std::getenv("OZO_WINDOW_SHOTS");
        // Skipping in SetUp also skips the test body, so Shoot never runs without a folder. An
        // empty variable counts as unset.
        if (!dir || !*dir) GTEST_SKIP() << "OZO_WINDOW_SHOTS not set";
        folder = dir;
    }
    void Shoot(QWidget& w, const std::string& name) {
        // About 200 ms of event handling, because one layout or paint pass can post further events
        // that a single turn would miss.
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        EXPECT_TRUE(w.grab().save(QString::fromStdString(folder + "/" + name + ".png")));
    }
    std::string folder;
};

// Waves of grey, and of red, green and blue out of phase.
template <class T>
std::vector<T> Waves(int w, int h, int planes, double amplitude) {
    // Planes are stored one after the other, so plane p starts at p * w * h. Each sample lies
    // between 0.05 and 0.95 of the amplitude: with 255 that is 12.75 to 242.25, so the cast to a
    // byte cannot overflow.
    std::vector<T> v(size_t(w) * size_t(h) * size_t(planes));
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[size_t(p) * size_t(w) * size_t(h) + size_t(y) * size_t(w) + size_t(x)] =
                    T(amplitude * (0.5 + 0.45 * std::sin(x * 0.05 + y * 0.03 + p * 2.1) * std::cos(x * 0.011 + p)));
    return v;
}

TEST_F(LineInfoShots, ProfilesOfGreyAndRgbLines) {
    auto grey = OpenViewer(MakeImage<uint8_t>(2, 300, 200, Waves<uint8_t>(300, 200, 1, 255)));
    grey->lineStart = QPoint(10, 30);
    grey->lineEnd = QPoint(290, 150);
    // The line ends are assigned without a mouse drag, so the flag is set by hand as well; this is
    // the case that also saves the viewer with its line.
    grey->lineDrawn = true;
    ASSERT_TRUE(grey->OpenLineProfile());
    grey->ProfileWindow()->OnMouseMove(200);
    Shoot(*grey->ProfileWindow(), "profile_grey");
    Shoot(*grey, "profile_viewer_line");
    auto rgb = OpenViewer(MakeImage<uint8_t>(4, 300, 200, Waves<uint8_t>(300, 200, 3, 255)));
    rgb->lineStart = QPoint(0, 100);
    rgb->lineEnd = QPoint(299, 60);
    ASSERT_TRUE(rgb->OpenLineProfile());
    Shoot(*rgb->ProfileWindow(), "profile_rgb");
    auto complex = OpenViewer(MakeImage<double>(8, 300, 20, Waves<double>(300, 20, 2, 10)));
    complex->lineStart = QPoint(0, 5);
    complex->lineEnd = QPoint(299, 15);
    ASSERT_TRUE(complex->OpenLineProfile());
    Shoot(*complex->ProfileWindow(), "profile_complex");
    auto wide = OpenViewer(MakeImage<float>(6, 700, 4, Waves<float>(700, 4, 1, 1000)));
    wide->lineStart = QPoint(0, 1);
    // Columns 0 to 599 give 600 points, more than the 512 pixels of a short line's plot, so this
    // picture shows the widened window.
    wide->lineEnd = QPoint(599, 1);
    ASSERT_TRUE(wide->OpenLineProfile());
    Shoot(*wide->ProfileWindow(), "profile_600");
}

TEST_F(LineInfoShots, NeighbourhoodAndInformation) {
    auto v = OpenViewer(MakeImage<uint8_t>(2, 300, 200, Waves<uint8_t>(300, 200, 1, 255)));
    v->OnCommand(kNeighbours);
    v->UpdateNeighbourValues(1, 100);
    v->UpdateNeighbourPicture(1, 100);
    Shoot(*v->NeighbourhoodDialog(), "neighbourhood_view");
    std::vector<uint8_t> b(64 * 64, 0);
    // A checkerboard of 8 by 8 squares holding 0 and 1: x=0, y=0 gives 0, x=8, y=0 gives 1, and
    // x=8, y=8 gives 0 again.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) b[size_t(y * 64 + x)] = ((x / 8 + y / 8) % 2) != 0;
    auto binary = OpenViewer(MakeImage<uint8_t>(1, 64, 64, b));
    binary->OnCommand(kInfo);
    Shoot(*binary->InfoDialog(), "info_binary");
}

}  // namespace
