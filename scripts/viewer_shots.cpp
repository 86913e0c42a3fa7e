// Pictures of the viewer's analysis windows for a person to look at, not a test: the histogram and
// 2-D histogram windows, the line profile, the neighbourhood view, the information dialog and the
// grain-size results, each shown with sample content and saved as a PNG in the folder given
// (scripts/screenshot.sh --viewer-windows runs it under a virtual X screen). Exits 1 when a window
// could not be made or saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/image.h"
#include "platform/qt/question_dialogs.h"
#include "scripts/shots.h"
#include "tests/support/images.h"
#include "tests/viewer/grain_grid.h"
#include "tests/viewer/view_window.h"
#include "viewer/grain_size_dialog.h"
#include "viewer/histogram_2d_window.h"
#include "viewer/histogram_window.h"
#include "viewer/info_dialogs.h"
#include "viewer/line_profile.h"
#include "viewer/viewer_random.h"

namespace {

using namespace viewer_ids;
using ozotest::MakeImage;
using ozotest::OpenViewer;
using shots::Found;
using shots::Shoot;

// Waves of grey, and of red, green and blue out of phase.
template <class T>
std::vector<T> Waves(int w, int h, int planes, double amplitude) {
    // Planes lie one after another, each row by row: at 300 x 200, plane 1 starts at index 60000.
    // The wave stays between 0.05 and 0.95 of the amplitude, so 255 gives about 12 to 242, which
    // fits a byte without wrapping.
    std::vector<T> v(size_t(w) * size_t(h) * size_t(planes));
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[size_t(p) * size_t(w) * size_t(h) + size_t(y) * size_t(w) + size_t(x)] =
                    T(amplitude * (0.5 + 0.45 * std::sin(x * 0.05 + y * 0.03 + p * 2.1) * std::cos(x * 0.011 + p)));
    return v;
}

// Two overlapping bumps of 16-bit levels over a ramp: more than 512 levels, so bins.
void HistogramWindowWithBelowHighlight() {
    const int w = 300, h = 200;
    std::vector<uint16_t> pixels(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double a = std::exp(-std::hypot(x - 90, y - 100) / 40.0), b = std::exp(-std::hypot(x - 220, y - 80) / 60.0);
            // The ramp alone runs from 300 to 1795, and the bumps add less than 3200 together, so
            // the sum stays below 4995 and fits 16 bits. At the first bump's peak (90, 100) the
            // level is about 2884.
            pixels[size_t(y) * w + x] = uint16_t(300 + 5 * x + 2000 * a + 1200 * b);
        }
    auto v = OpenViewer(MakeImage<uint16_t>(3, w, h, pixels));
    v->resize(w + 20, h + 80);
    v->OnCommand(kHistogram);
    OZO_Profl* window = v->histogramWindow;
    // The command reports nothing itself; the pointer tells whether the window was made. A missing
    // window marks the run as failed and ends only this function, so the other pictures are still
    // taken.
    if (!Found(window != nullptr, "the histogram window")) return;
    window->OnCommand(OZO_Profl::kThresholdBelow);
    window->OnMouseMove(200);
    window->OnMouseMove(200);
    Shoot(*window, "histogram_window");
    Shoot(*v, "histogram_viewer_below");
}

void TwoDimensionalHistogramWindow() {
    const int w = 160, h = 120;
    std::vector<uint8_t> planes(3 * size_t(w) * h);
    // One plane's size, used as the offset of the second and third planes: 19200 and 38400.
    const size_t n = size_t(w) * h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            // The three planes run over 40 to 199, 30 to 168 and 121 to 200, so no value wraps in
            // a byte. The x % 20 term adds a sawtooth, which keeps the second plane from depending
            // on y alone.
            planes[i] = uint8_t(40 + x);
            planes[n + i] = uint8_t(30 + y + (x % 20));
            planes[2 * n + i] = uint8_t(200 - x / 2);
        }
    auto v = OpenViewer(MakeImage<uint8_t>(4, w, h, planes));
    v->OnCommand(kHistogram2D);
    OZO_2DHistoWnd* window = v->histogram2dWindow;
    if (!Found(window != nullptr, "the 2-D histogram window")) return;
    window->OnMouseMove(256 + 100, 256 - 100 + 60);
    Shoot(*window, "histogram2d_rgb");
    Shoot(*v, "histogram2d_viewer_cell");
    // The same window is switched over, so the RGB picture has to be taken before this.
    window->OnCommand(OZO_2DHistoWnd::kHsi);
    Shoot(*window, "histogram2d_hsi");
}

// Takes four kinds of line in turn, each in a viewer of its own. The profile window is used only
// after OpenLineProfile has succeeded; the first failure skips the profiles after it.
void ProfilesOfGreyAndRgbLines() {
    auto grey = OpenViewer(MakeImage<uint8_t>(2, 300, 200, Waves<uint8_t>(300, 200, 1, 255)));
    grey->lineStart = QPoint(10, 30);
    grey->lineEnd = QPoint(290, 150);
    // Set for this viewer alone, the only one here whose own picture is taken besides its profile.
    grey->lineDrawn = true;
    if (!Found(grey->OpenLineProfile(), "the grey line's profile")) return;
    grey->ProfileWindow()->OnMouseMove(200);
    Shoot(*grey->ProfileWindow(), "profile_grey");
    Shoot(*grey, "profile_viewer_line");
    auto rgb = OpenViewer(MakeImage<uint8_t>(4, 300, 200, Waves<uint8_t>(300, 200, 3, 255)));
    // Columns 0 to 299 take in the image's whole width.
    rgb->lineStart = QPoint(0, 100);
    rgb->lineEnd = QPoint(299, 60);
    if (!Found(rgb->OpenLineProfile(), "the RGB line's profile")) return;
    Shoot(*rgb->ProfileWindow(), "profile_rgb");
    // Two planes of doubles with amplitude 10, so values lie between 0.5 and 9.5. The image is
    // only 20 rows high, which keeps the line's rows, 5 to 15, inside it.
    auto complex = OpenViewer(MakeImage<double>(8, 300, 20, Waves<double>(300, 20, 2, 10)));
    complex->lineStart = QPoint(0, 5);
    complex->lineEnd = QPoint(299, 15);
    if (!Found(complex->OpenLineProfile(), "the complex line's profile")) return;
    Shoot(*complex->ProfileWindow(), "profile_complex");
    auto wide = OpenViewer(MakeImage<float>(6, 700, 4, Waves<float>(700, 4, 1, 1000)));
    wide->lineStart = QPoint(0, 1);
    // Both ends count: columns 0 to 599 make 600 pixels, within an image 700 wide.
    wide->lineEnd = QPoint(599, 1);
    if (!Found(wide->OpenLineProfile(), "the 600-pixel line's profile")) return;
    Shoot(*wide->ProfileWindow(), "profile_600");
}

void NeighbourhoodAndInformation() {
    auto v = OpenViewer(MakeImage<uint8_t>(2, 300, 200, Waves<uint8_t>(300, 200, 1, 255)));
    v->OnCommand(kNeighbours);
    // The values and the picture are separate updates; both get the same arguments so that they
    // agree.
    v->UpdateNeighbourValues(1, 100);
    v->UpdateNeighbourPicture(1, 100);
    // There is no return here: the information dialog below doesn't depend on this view and is
    // still pictured.
    if (Found(v->NeighbourhoodDialog() != nullptr, "the neighbourhood view"))
        Shoot(*v->NeighbourhoodDialog(), "neighbourhood_view");
    std::vector<uint8_t> b(64 * 64, 0);
    // A checkerboard of 8-pixel squares: (0, 0) gives 0, (8, 0) gives 1 and (8, 8) gives 0 again.
    // Half of the 4096 pixels are ones.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) b[size_t(y * 64 + x)] = ((x / 8 + y / 8) % 2) != 0;
    auto binary = OpenViewer(MakeImage<uint8_t>(1, 64, 64, b));
    binary->OnCommand(kInfo);
    if (Found(binary->InfoDialog() != nullptr, "the information dialog"))
        Shoot(*binary->InfoDialog(), "info_binary");
}

// The results of a calibrated grid of grains, with the viewer that measured them.
void GrainSizeResults() {
    ozoImageCmdLnInfo info;
    info.metresPerPixel = 0.00002;
    auto v = OpenViewer(ozotest::GrainGrid{200, 150, 8, 5}.Image(), 7, info);
    v->metresPerPixel = info.metresPerPixel;
    auto generator = std::make_shared<ViewerRandom>(11);
    // Capturing the shared pointer by value keeps the generator alive as long as the function, and
    // copies of the function draw from the same sequence.
    v->grainRandom = [generator] { return generator->Next(); };
    bool shown = false;
    // Stands in for the person who would answer a modal dialog. The grain-size results are shown,
    // pictured and accepted at once; a dialog of another kind is rejected, so it can't hold up the
    // run.
    SetModalDialogRunner([&](QDialog& dialog) {
        if (!dynamic_cast<OZO_DlgASTM_Grain*>(&dialog)) return int(QDialog::Rejected);
        shown = true;
        dialog.show();
        Shoot(dialog, "grain_size_results");
        // Taken inside the runner, while the results are still open.
        Shoot(*v, "grain_size_viewer");
        return int(QDialog::Accepted);
    });
    v->OnCommand(kGrainSize);
    // The runner refers to shown and v, which are locals here, so it must be taken out before they
    // go.
    SetModalDialogRunner({});
    // Reached with shown still false when the command never got as far as the results; the call is
    // made only to record that failure.
    Found(shown, "the grain-size results");
}

}  // namespace

int main(int argc, char** argv) {
    if (!shots::Start(argc, argv)) return 2;
    // The functions share one signature, so the list holds plain function pointers, run in this
    // order. A failure in one doesn't stop the next; it is kept in shots::failed until the exit
    // code is chosen.
    for (const auto& shoot : {HistogramWindowWithBelowHighlight, TwoDimensionalHistogramWindow,
                              ProfilesOfGreyAndRgbLines, NeighbourhoodAndInformation, GrainSizeResults})
        shoot();
    return shots::failed ? 1 : 0;
}
