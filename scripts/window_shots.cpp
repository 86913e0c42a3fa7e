// Pictures of the image windows and their dialogs for a person to look at, not a test: each window
// is shown with sample content and saved as a PNG in the folder given (scripts/screenshot.sh --windows
// runs it under a virtual X screen). Exits 1 when a window could not be made or saved.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <cstdio>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/status_messages.h"
#include "engine/image.h"
#include "operand_views/calibration_dialog.h"
#include "operand_views/calibration_window.h"
#include "operand_views/gamma_dialog.h"
#include "operand_views/neighbourhood_dialog.h"
#include "operand_views/operand_windows.h"
#include "operand_views/region_window.h"
#include "operands/display_bitmap.h"
#include "operands/image_operand.h"
#include "platform/events/question_hook.h"
#include "scripts/shots.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/platform/qt_application.h"

namespace {

// The region window and the dialogs need a message target as their owner. This one answers 0 to
// whatever it is sent, so they can be shown without a real receiver behind them.
class Receiver : public ozo::MessageTarget<QWidget> {
public:
    intptr_t OnMessage(uint32_t, uint64_t, int64_t) override { return 0; }
};

// Round cells on a ramp, 8 bits.
std::vector<uint8_t> Cells(int w, int h) {
    std::vector<uint8_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The background brightens to the right, from 40 at x = 0 to 70 at x = 100.
            double v = 40 + 0.3 * x;
            for (int k = 0; k < 6; ++k) {
                // Centres step 35 pixels right and cycle through the heights 25, 55 and 85, so k =
                // 4 gives (160, 55).
                const double cx = 20 + 35.0 * k, cy = 25 + (k % 3) * 30;
                const double d = std::hypot(x - cx, y - cy);
                // Each cell is a cone that adds 150 at its centre and nothing from 14 pixels
                // outwards. Centres are 35 apart, so cells never overlap.
                if (d < 14) v += 150 * (1 - d / 14);
            }
            // Converting a double above 255 to uint8_t is undefined, hence the clamp. At width 220
            // the brightest peak is 40 + 58.5 + 150 = 248.5, stored as 248.
            p[size_t(y) * w + x] = uint8_t(std::min(255.0, v));
        }
    return p;
}

using shots::Found;
using shots::Shoot;

void RegionWindowAndItsDialog() {
    const int w = 220, h = 110;
    auto doc = std::make_unique<OZO_ImgDoc>(OZO_Rect{60, 45, 180, 135}, w, h, OZOengine::IMG_GREY8, true);
    doc->SetId(3);
    doc->SetName("cells");
    const std::vector<uint8_t> pixels = Cells(w, h);
    std::copy(pixels.begin(), pixels.end(), doc->Image()->store->Pin());
    doc->Image()->store->Unpin();
    // The pixels went straight into the store, so the image is told of the change before the
    // palettizer is rebuilt from it.
    doc->Image()->PixelsChanged();
    doc->RebuildPalettizer(*doc->Image());
    Receiver owner;
    OZO_Rect rect{30, 20, 150, 80};
    // Someone to ask: without a screen the window would otherwise take its rectangle and close.
    SetQuestionHook([](const OZO_Question&) { return OZO_Answer{}; });
    if (!Found(doc->OpenRegionSelection(&rect, &owner) == 0, "the region window")) return;
    // The opening call returns only a status, so the new window is looked up among the top-level
    // widgets by its type.
    OZO_ImgRgnSel* window = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* r = dynamic_cast<OZO_ImgRgnSel*>(top)) window = r;
    if (!Found(window != nullptr, "the region window")) return;
    Shoot(*window, "region_window");
    if (!Found(window->Dialog() != nullptr, "the region dialog")) return;
    Shoot(*window->Dialog(), "region_dialog_272");
    // Deleted here while the document, owner and rectangle it was opened with still exist.
    delete window;
}

void GammaDialog() {
    Receiver owner;
    OZO_GammaDlg dialog(&owner);
    dialog.gamma = 2.2;
    dialog.show();
    Shoot(dialog, "gamma_dialog");
}

void NeighbourhoodDialog() {
    Receiver editor;
    OZO_NeigWrDlg dialog(&editor);
    OZO_BMP display(20, 20, 8, false, 0);
    const std::vector<uint8_t> pixels = Cells(20, 20);
    // Rows are stored bottom up: picture row 0 goes to stored row 19.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) display.StoredRow(19 - y)[x] = pixels[size_t(y) * 20 + x];
    dialog.PictureControl()->CreateBitmap(8);
    dialog.PictureControl()->SetColourTable(display);
    dialog.PictureControl()->CopyNeighbourhood(display, 10, 12);
    dialog.ShowCentre(10, 12);
    // The 25 cells are a 5 x 5 block in row order, columns 8 to 12 and rows 10 to 14, so cell 12
    // is the centre (10, 12).
    for (int i = 0; i < 25; ++i) dialog.Cell(i)->setText(QString::number(pixels[size_t(10 + i / 5) * 20 + 8 + i % 5]));
    // Replaces the number at column 10, row 11, so that the picture also holds a value in exponent
    // form.
    dialog.Cell(7)->setText(QStringLiteral("1.25e-05"));
    dialog.EnableCellsAround(10, 12, 20, 20);
    dialog.show();
    Shoot(dialog, "neighbourhood_dialog");
}

void CalibrationDialogAndWindow() {
    const std::string path = shots::folder + "/calibration_fixture.tif";
    ozotest::TiffLayout layout;
    layout.width = 220;
    layout.height = 110;
    ozotest::WriteTiff(path, layout, Cells(220, 110));
    // Answers OK to every question and names the fixture when a file is asked for. The hook refers
    // to the local path, so it must not outlive this function; main replaces it straight after the
    // return.
    SetQuestionHook([&](const OZO_Question& q) {
        OZO_Answer a;
        a.button = OZO_Answer::kIdOk;
        if (q.kind == OZO_Question::OpenFile) a.path = path;
        return a;
    });
    OZO_CalibDlg dialog;
    dialog.UnitsList()->SelectValue(0.001);
    dialog.show();
    Shoot(dialog, "calibration_dialog");
    // The button's object name is its id in decimal. click() runs the handler before returning, so
    // the window can be fetched on the next line.
    dialog.findChild<QPushButton*>(QString::number(calibration_ids::kFromImage))->click();
    OZO_CalibImg* window = dialog.CalibrationWindow();
    if (!Found(window != nullptr, "the calibration window")) return;
    QWidget* v = window->viewport();
    // The third argument is the button that changed and the fourth the buttons still down
    // afterwards, so a move passes NoButton and a release holds none. sendEvent delivers at once,
    // which lets the event live on the stack.
    auto send = [v](QEvent::Type type, QPoint at, Qt::MouseButton b, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), v->mapToGlobal(QPointF(at)), b, held, Qt::NoModifier);
        QApplication::sendEvent(v, &e);
    };
    // A right-button drag between (20, 25) and (195, 85), the centres of the first and last cells
    // drawn by Cells.
    send(QEvent::MouseButtonPress, {20, 25}, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, {195, 85}, Qt::NoButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {195, 85}, Qt::RightButton, Qt::NoButton);
    Shoot(*window, "calibration_window");
    Shoot(dialog, "calibration_dialog_measured");
    std::remove(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (!shots::Start(argc, argv)) return 2;
    InstallOperandWindows();
    OZOengine::OZO_EReport::PopulateMessages();
    // Clearing the hook after each function keeps one set of answers from reaching the next, and
    // drops the reference to a local that has gone.
    for (const auto& shoot : {RegionWindowAndItsDialog, GammaDialog, NeighbourhoodDialog, CalibrationDialogAndWindow}) {
        shoot();
        SetQuestionHook({});
    }
    return shots::failed ? 1 : 0;
}

