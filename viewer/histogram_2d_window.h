#pragma once
#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "engine/statistics/hist_2d.h"
#include "viewer/histogram_window_base.h"

class QLabel;
namespace OZOengine { class OZO_Image; }

// The three channel-pair histograms of an RGB image on one 512 x 512 canvas, as the faces of the
// colour cube seen along its grey diagonal, in RGB or HSI. Occupied cells show their count as grey
// (saturating at 255), empty cells their tint. In RGB the viewer highlights the pixels of the cell
// under the mouse.
class OZO_2DHistoWnd : public HistogramWindowBase {
public:
    static constexpr int kMenu = 292;
    static constexpr int kRgb = 33095;
    static constexpr int kHsi = 33096;
    static constexpr int kSide = 512;

    OZO_2DHistoWnd(QObject* viewer, const QString& title);

    // Fills the six histograms from the image; a status.
    int Fill(OZOengine::OZO_Image& image);
    void LayOutRgbCounts();
    void LayOutHsiCounts();
    void PaintRgbTints();
    void PaintHsiTints();
    void RenderCanvas();
    void OnColourSpace(int id);
    void OnCopy();
    bool OnCommand(int id) override;
    // (x, y) in canvas pixels.
    void OnMouseMove(int x, int y);

    const QImage& Canvas() const { return canvas_; }
    uint32_t CountAt(int x, int y) const { return counts_.empty() ? 0u : counts_[size_t(y) * kSide + size_t(x)]; }
    // The tint at (x, y): 0x00RRGGBB.
    uint32_t TintAt(int x, int y) const { return colours_.empty() ? 0u : colours_[size_t(y) * kSide + size_t(x)] & 0xFFFFFFu; }
    // The labels: 0 red, 1 green, 2 blue, 3 level.
    QString LabelText(int i) const;
    int colourSpace = 0;
    // The cell under the mouse: panel 0 red/green, 1 green/blue, 2 blue/red, and its two values.
    int cellPanel = 0;
    uint8_t cellFirst = 0;
    uint8_t cellSecond = 0;
    // red/green, green/blue, blue/red; hue/intensity, hue/saturation, intensity/saturation.
    std::array<OZOengine::OZO_2dHist1, 6> tables;

private:
    QWidget* canvasArea_ = nullptr;
    QLabel* labels_[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<uint32_t> colours_;  // blue, green, red, fourth byte; rows from the top
    std::vector<uint32_t> counts_;
    QImage canvas_;
};
