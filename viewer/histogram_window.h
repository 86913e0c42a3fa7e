#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/image_memory.h"
#include "operands/display_bitmap.h"
#include "viewer/histogram_window_base.h"

class QLabel;
class QStatusBar;
namespace OZOengine { class OZO_1dHist; }

// Arrays of a histogram's size (up to one entry per pixel) in image memory: the first touch of fresh
// small pages would cost more than building the histogram. Elements are left uninitialised.
template <class T>
struct ImageMemoryAllocator {
    using value_type = T;
    ImageMemoryAllocator() = default;
    template <class U>
    ImageMemoryAllocator(const ImageMemoryAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(OZOengine::AllocateImageMemory(n * sizeof(T))); }
    void deallocate(T* p, size_t) { OZOengine::FreeImageMemory(p); }
    template <class U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    bool operator==(const ImageMemoryAllocator&) const { return true; }
};
template <class T>
using EntryArray = std::vector<T, ::ImageMemoryAllocator<T>>;

// The histogram's plot: up to 512 plotted entries taken from the full histogram (levels and counts),
// one per level, sampled, or gathered into 512 bins of equal length or equal level number.
class HistogramPlot {
public:
    static constexpr int kPlotWidth = 512;
    static constexpr int kPlotHeight = 256;
    static constexpr int kMaxPlotted = 512;

    struct Bin {
        double lowest = 0;
        double highest = 0;
        uint32_t count = 0;
    };

    // The full histogram; levels ascending.
    EntryArray<double> levels;
    EntryArray<uint32_t> counts;

    // Plotted entries first..last (N = last - first + 1).
    std::vector<double> plottedLevels;
    std::vector<uint32_t> plottedCounts;
    uint32_t first = 0;
    uint32_t last = 0;
    std::vector<Bin> bins;
    // The full histogram's entries behind each plotted bar: entry plottedEntries[j] for a bar per
    // level or a sampled bar, entries binBegin[j] .. binBegin[j + 1] - 1 for bin j.
    std::vector<uint64_t> plottedEntries;
    std::vector<uint64_t> binBegin;
    bool binned = true;
    int binMode = 0;  // 0 equal length, 1 equal level number

    uint64_t L() const { return levels.size(); }
    // The entries that are levels: all but a NaN, which sorts last. NaN has no place on the level
    // axis, so no bar holds it; the listing still gives its count.
    uint64_t LevelCount() const;
    uint32_t N() const { return last - first + 1; }

    // The levels and counts of a histogram (real values; other kinds by their modulus).
    void Take(const OZOengine::OZO_1dHist& histogram);
    void SelectFullRange();
    // The zero level (-0 and +0 are one level) takes the given sign, so that it reads as elsewhere.
    void SignZero(bool negative);
    uint64_t FirstAbove(uint64_t from, double v) const;
    // The lowest and highest finite level (the first and last level when none is finite): a range's
    // default ends and the ends of "below" and "above", where NaN and the infinities have no colour.
    double FiniteLowest() const;
    double FiniteHighest() const;
    void SetLevelRange(double start, double end);
    // The full histogram's entries [from, to) that bar b holds (type 0), that lie at or below its
    // levels (1) or at or above them (2); from == to when there are none (an empty bin).
    void EntriesOf(uint32_t b, int type, uint64_t& from, uint64_t& to) const;
    void BuildBins();
    uint32_t LargestCount() const;
    // The bar heights: trunc(count x 256 / largest), none when the largest is 0.
    int BarHeight(uint32_t i) const;
    // The bitmap of the bars (N x 256, 8 bits, grey table): white, bars black, marked bars grey.
    // type: -1 none, 0 bar b, 1 bars 0..b, 2 bars b..N-1.
    void Render(OZO_BMP& bitmap, int type = -1, uint32_t b = 0) const;
    // The labels of the quarter lines: a quarter, half and three quarters of the largest count.
    uint32_t QuarterLabel(int i) const;
    // "%g \t %u \r\n" over all L entries.
    QString ListingText() const;
};

// The histogram window of the viewer window: the bars, the level under the mouse in the status bar,
// the threshold type, the range dialog, the view modes and copy.
class OZO_Profl : public HistogramWindowBase {
public:
    static constexpr int kMenu = 225;
    static constexpr int kSelectRange = 32867;
    static constexpr int kViewSampled = 32793;
    static constexpr int kViewEqualLength = 32791;
    static constexpr int kViewEqualLevelNumber = 32794;
    static constexpr int kThresholdAt = 32795;
    static constexpr int kThresholdBelow = 32796;
    static constexpr int kThresholdAbove = 32797;
    static constexpr int kStatusBar = 37347;

    // viewer: where the window's messages go.
    OZO_Profl(QObject* viewer, const QString& title);

    HistogramPlot plot;
    // The remembered range of the dialog.
    bool rangeUnset = true;
    double rangeStart = 0;
    double rangeFinish = 0;
    float horizontalScale = 1;
    // Under the mouse.
    double level = 0;
    double binLowest = 0;
    double binHighest = 0;

    void SelectFullRange() { plot.SelectFullRange(); }
    void RenderBars();
    void MarkLevel(uint32_t b, int type);
    void OnSelectRange();
    void OnCopy();
    void OnViewMode(int id);
    void OnThresholdType(int id);
    // The checked threshold command, 0 when none is.
    int ThresholdType() const;
    bool OnCommand(int id) override;
    // The View commands are available for more than 512 levels only.
    void UpdateMenus();
    // x in bar pixels: 0 is the first bar's left edge.
    void OnMouseMove(int x);
    // The bar under the mouse (plotted index).
    uint32_t hoveredBar = 0;
    // Where the bars begin in the plot area: right of the count labels, clear of the edges.
    int BarsLeft() const { return barsLeft_; }
    static constexpr int kEdgeGap = 4;
    const OZO_BMP* Bitmap() const { return bitmap_.get(); }
    QWidget* PlotArea() const { return plotArea_; }
    QStatusBar* StatusBar() const { return statusBar_; }
    QString StatusText(int part) const;
    void PaintPlot(class QPainter& painter);

private:
    void CheckViewMenu();

    QWidget* plotArea_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* parts_[2] = {nullptr, nullptr};
    std::unique_ptr<OZO_BMP> bitmap_;
    int barsLeft_ = kEdgeGap;
};
