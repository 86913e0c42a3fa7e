/*
 * Turns a histogram into at most 512 bars and shows them in a window where the mouse picks a level
 * or a bin. HistogramPlot::Take loads levels and counts, SetLevelRange derives the plotted arrays,
 * one element a bar, and Render draws them into a bitmap, one column a bar. OZO_Profl stretches
 * that bitmap over the plot area, turns the mouse position back into a bar number and tells the
 * viewer. Bar numbers index the plotted arrays, so RenderBars has to follow a change of range or
 * view. The searches rely on ascending levels with NaN at the end.
 */
#include "viewer/histogram_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "engine/statistics/hist_sorted.h"
#include "platform/numbers.h"
#include "platform/parallel.h"
#include "platform/events/message_receiver.h"
#include "platform/qt/question_dialogs.h"
#include "viewer/bitmap_file.h"
#include "viewer/display_ops.h"
#include "viewer/sel_range_dialog.h"

using namespace OZOengine;

// ---- HistogramPlot --------------------------------------------------------------------------------

namespace {

// Returns false and leaves levels alone when the histogram is not the sorted kind for T, so that
// Take can try one type after another.
template <class T>
bool TakeSorted(const OZO_1dHist& h, EntryArray<double>& levels) {
    const auto* sorted = dynamic_cast<const OZO_SortedHist<T>*>(&h);
    if (!sorted) return false;
    const uint64_t n = sorted->GetBinCount();
    levels.resize(n);
    const T* values = sorted->Values();
    double* out = levels.data();
    ozo::ParallelRows(int64_t(n), int64_t(1) << 16, [&](int64_t first, int64_t end) {
        for (int64_t i = first; i < end; ++i) out[i] = double(values[i]);
    });
    return true;
}

}  // namespace

// levels and counts are parallel arrays, one element a histogram entry. The plotted arrays still
// describe the old histogram until SetLevelRange runs.
void HistogramPlot::Take(const OZO_1dHist& histogram) {
    const uint64_t n = histogram.GetBinCount();
    counts.resize(n);
    histogram.CopyCounts(counts.data());
    // The sorted kinds hand over their values directly: a record per level would cost as much as
    // building the histogram.
    if (TakeSorted<float>(histogram, levels) || TakeSorted<double>(histogram, levels) ||
        TakeSorted<uint32_t>(histogram, levels))
        return;
    std::vector<PixelValue> values(n);
    histogram.CopyValues(values.data());
    levels.resize(n);
    // The first record's kind decides for the whole histogram; values that are not real are
    // plotted by modulus.
    const bool real = n > 0 && values[0].kind == VALUE_REAL;
    for (uint64_t i = 0; i < n; ++i) levels[i] = real ? ScalarOf(values[i]) : values[i].Modulus();
}

// Finds either zero, as -0.0 and 0.0 compare equal, and rewrites its sign alone, so the order of
// the levels holds. A histogram without a zero level is left as it is.
void HistogramPlot::SignZero(bool negative) {
    const uint64_t n = LevelCount();
    const auto it = std::lower_bound(levels.begin(), levels.begin() + int64_t(n), 0.0);
    if (it != levels.begin() + int64_t(n) && *it == 0.0) *it = negative ? -0.0 : 0.0;
}

// Counts the entries before the trailing NaNs. The binary searches stop there, since comparisons
// with NaN are false and would break their ordering.
uint64_t HistogramPlot::LevelCount() const {
    uint64_t n = L();
    while (n > 0 && std::isnan(levels[n - 1])) --n;
    return n;
}

void HistogramPlot::SelectFullRange() {
    const uint64_t n = LevelCount();
    if (n == 0) {
        SetLevelRange(0, 0);
        return;
    }
    SetLevelRange(levels.front(), levels[n - 1]);
}

// The first entry from `from` on whose level is greater than v, LevelCount() when there is none.
uint64_t HistogramPlot::FirstAbove(uint64_t from, double v) const {
    const uint64_t n = LevelCount();
    const auto it = std::upper_bound(levels.begin() + int64_t(std::min(from, n)), levels.begin() + int64_t(n), v,
                                     [](double x, double level) { return level > x; });
    return uint64_t(it - levels.begin());
}

double HistogramPlot::FiniteLowest() const {
    for (uint64_t i = 0; i < L(); ++i)
        if (std::isfinite(levels[i])) return levels[i];
    return L() ? levels[0] : 0.0;
}

double HistogramPlot::FiniteHighest() const {
    for (uint64_t i = L(); i > 0; --i)
        if (std::isfinite(levels[i - 1])) return levels[i - 1];
    return L() ? levels[L() - 1] : 0.0;
}

void HistogramPlot::SetLevelRange(double start, double end) {
    const uint64_t n = LevelCount();
    plottedLevels.clear();
    plottedCounts.clear();
    plottedEntries.clear();
    binBegin.clear();
    first = last = 0;
    if (n == 0) return;
    // first: the last entry at or below start; last: the last at or below end.
    uint64_t i = FirstAbove(0, start);
    // With levels 10, 20, 30, 40, start 25 and end 35, f is 1 (level 20) and l is 2 (level 30). A
    // start below the lowest level gives f = 0.
    uint64_t f = i > 0 ? i - 1 : 0;
    i = FirstAbove(std::min(f + 1, n), end);
    const uint64_t l = std::max<uint64_t>(i > 0 ? i - 1 : 0, f);
    // Bins span first..last: an entry below a start chosen between levels, an outlier far below
    // it, would stretch them over its distance and leave the chosen levels in the last bin.
    if (l - f >= uint64_t(kMaxPlotted) && levels[f] < start) ++f;
    first = uint32_t(f);
    last = uint32_t(l);
    if (l - f < uint64_t(kMaxPlotted)) {
        plottedLevels.assign(levels.begin() + int64_t(f), levels.begin() + int64_t(l) + 1);
        plottedCounts.assign(counts.begin() + int64_t(f), counts.begin() + int64_t(l) + 1);
        for (uint64_t e = f; e <= l; ++e) plottedEntries.push_back(e);
        // Bars that show single entries are no bins, and EntriesOf and OnMouseMove choose their
        // branch by this flag.
        binned = false;
        return;
    }
    plottedLevels.resize(kMaxPlotted);
    plottedCounts.resize(kMaxPlotted);
    if (!binned) {
        // The factor is 1/512. With l - f = 1024 the step is 2 and the last bar shows entry f +
        // 1022; j * step stays below l - f, so the index cannot pass l.
        const float step = float(l - f) * 0.001953125f;
        plottedEntries.resize(kMaxPlotted);
        for (int j = 0; j < kMaxPlotted; ++j) {
            const uint64_t index = f + uint64_t(float(j) * step);
            plottedEntries[size_t(j)] = index;
            plottedLevels[size_t(j)] = levels[index];
            plottedCounts[size_t(j)] = counts[index];
        }
    } else {
        // BuildBins reads first and last as entry indices, so both are set before this call.
        BuildBins();
        for (int j = 0; j < kMaxPlotted; ++j) {
            plottedLevels[size_t(j)] = bins[size_t(j)].lowest;
            plottedCounts[size_t(j)] = bins[size_t(j)].count;
        }
    }
    // From here first and last are bar numbers, whereas with one bar an entry they remain entry
    // indices.
    first = 0;
    last = kMaxPlotted - 1;
}

// Gives the half-open entry range [from, to) of a bar: type 0 the bar itself, 1 down to the lowest
// entry, 2 up to the last one before the trailing NaNs. A bar number out of range gives an empty
// range.
void HistogramPlot::EntriesOf(uint32_t b, int type, uint64_t& from, uint64_t& to) const {
    from = to = 0;
    if (b >= plottedCounts.size()) return;
    uint64_t barFrom, barTo;
    if (binned && binBegin.size() == size_t(kMaxPlotted) + 1) {
        barFrom = binBegin[b];
        barTo = binBegin[b + 1];
    } else if (b < plottedEntries.size()) {
        barFrom = plottedEntries[b];
        barTo = barFrom + 1;
    } else {
        return;
    }
    // Below and above reach the ends of the whole histogram, beyond a chosen range.
    from = type == 1 ? 0 : barFrom;
    to = type == 2 ? LevelCount() : barTo;
    if (type == 0 && barFrom == barTo) from = to;
}

// Expects more than 512 entries in first..last, which SetLevelRange ensures. Afterwards bin k
// covers the entries from binBegin[k] up to, not including, binBegin[k + 1], and bins holds its
// limits and count.
void HistogramPlot::BuildBins() {
    bins.assign(kMaxPlotted, Bin{});
    const uint64_t f = first, l = last;
    // Entry ranges [begin[k], begin[k + 1]) of the bins.
    std::vector<uint64_t> begin(kMaxPlotted + 1);
    begin[0] = f;
    begin[kMaxPlotted] = l + 1;
    if (binMode == 1) {
        // The last bin takes the remainder. For 1300 entries from 0, k is 1299 / 512 = 2, so bins
        // 0 to 510 hold 2 entries and bin 511 holds the 278 from 1022 on.
        const uint64_t k = (l - f) / uint64_t(kMaxPlotted);
        for (int b = 1; b < kMaxPlotted; ++b) begin[size_t(b)] = f + uint64_t(b) * k;
    } else {
        // Entry e (neither the first nor the last) belongs to bin k when
        // low + k w < level(e) <= low + (k + 1) w; the first opens bin 0, the last goes to bin 511,
        // and bin 511 takes everything above its lower edge. The levels ascend, so each bin's end is
        // where the levels pass its upper edge.
        // The bins span the finite levels: an infinite or NaN width would put every finite level in
        // bin 0. -inf joins bin 0, +inf and NaN bin 511.
        uint64_t lo = f, hi = l;
        while (lo < hi && !std::isfinite(levels[lo])) ++lo;
        while (hi > lo && !std::isfinite(levels[hi])) --hi;
        const double low = levels[lo];
        // For levels 0, 1, 2 and so on up to 1024, w is 2: bin 0 takes 0, 1 and 2, bin 1 takes 3
        // and 4, and bin 511 takes 1023 and 1024.
        const double w = (levels[hi] - low) / double(kMaxPlotted);
        uint64_t from = lo + 1;
        for (int k = 0; k < kMaxPlotted - 1; ++k) {
            const double upper = low + double(k + 1) * w;
            // The search starts where the previous bin ended, which keeps the bins in order and
            // leaves one empty when no level falls inside it. Entry l is outside the search, so
            // that bin 511 gets it.
            const auto it = std::partition_point(levels.begin() + int64_t(from), levels.begin() + int64_t(l),
                                                 [upper](double v) { return !(v > upper); });
            from = uint64_t(it - levels.begin());
            begin[size_t(k + 1)] = from;
        }
    }
    // A bin writes to its own element alone, so the bins can be summed in parallel. An empty one
    // keeps its default Bin until the loop at the end.
    ozo::ParallelFor(0, kMaxPlotted, [&](int64_t b) {
        Bin& bin = bins[size_t(b)];
        const uint64_t from = begin[size_t(b)], to = begin[size_t(b + 1)];
        if (from == to) return;
        uint64_t sum = 0;
        for (uint64_t e = from; e < to; ++e) sum += counts[e];
        bin = Bin{levels[from], levels[to - 1], uint32_t(sum)};
    });
    // Moved before the loop below reads binBegin. That loop runs in ascending order so that a run
    // of empty bins hands the value on; bin 0 holds at least entry f and needs no filling.
    binBegin = std::move(begin);
    // Empty bins: the highest level of the last bin that is not.
    for (size_t b = 1; b < bins.size(); ++b)
        if (binBegin[b] == binBegin[b + 1]) bins[b].lowest = bins[b].highest = bins[b - 1].highest;
}

uint32_t HistogramPlot::LargestCount() const {
    return plottedCounts.empty() ? 0u : *std::max_element(plottedCounts.begin(), plottedCounts.end());
}

// Scales the count to the largest bar, rounding down. With a largest count of 1000 and a height of
// 256, 500 gives 128 and 3 gives 0. The product is formed in 64 bits because count times height
// can exceed 32.
int HistogramPlot::BarHeight(uint32_t i) const {
    const uint64_t largest = LargestCount();
    if (largest == 0 || i >= plottedCounts.size()) return 0;
    return int(uint64_t(plottedCounts[i]) * uint64_t(kPlotHeight) / largest);
}

void HistogramPlot::Render(OZO_BMP& bitmap, int type, uint32_t b) const {
    bitmap.SetReady(false);
    FillWhite(bitmap);
    const uint32_t n = uint32_t(plottedCounts.size());
    for (uint32_t i = 0; i < n && int(i) < bitmap.Width(); ++i) {
        // type is 0 for bar b alone, 1 for b and the bars left of it, 2 for b and those to the
        // right.
        const bool marked = (type == 0 && i == b) || (type == 1 && i <= b) || (type == 2 && i >= b);
        DrawVerticalLine(bitmap, int(i), std::min(BarHeight(i), bitmap.Height()), marked ? 127 : 0);
    }
    bitmap.SetReady(true);
}

// The count at quarter line i, rounded down: a largest count of 10 gives 2, 5 and 7.
uint32_t HistogramPlot::QuarterLabel(int i) const { return uint32_t(uint64_t(LargestCount()) * uint64_t(i) / 4); }

QString HistogramPlot::ListingText() const {
    std::string text;
    text.reserve(levels.size() * 16);
    for (uint64_t i = 0; i < levels.size(); ++i) text += ozo::FormatC("%g \t %u \r\n", levels[i], counts[i]);
    return QString::fromStdString(text);
}

// ---- OZO_Profl ------------------------------------------------------------------------------------

namespace {

// The plot: the bitmap stretched over 512 x 256, nearest neighbour, with the quarter lines.
class HistogramPlotArea : public QWidget {
public:
    explicit HistogramPlotArea(OZO_Profl* owner) : QWidget(owner), owner_(owner) {
        setFixedSize(owner->BarsLeft() + HistogramPlot::kPlotWidth + OZO_Profl::kEdgeGap, HistogramPlot::kPlotHeight);
        // Without tracking, Qt reports moves only while a button is held.
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        owner_->PaintPlot(painter);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Positions over the count labels turn negative, and OnMouseMove ignores them.
        owner_->OnMouseMove(event->position().toPoint().x() - owner_->BarsLeft());
    }

private:
    OZO_Profl* owner_;
};

// The client area: the plot above the status bar; entering and leaving it is the hover.
class ClientArea : public QWidget {
public:
    explicit ClientArea(OZO_Profl* owner) : QWidget(owner), owner_(owner) {}

protected:
    // Qt sends a parent no leave event when the pointer moves onto its child, so passing from the
    // plot to the status bar stays one hover.
    void enterEvent(QEnterEvent*) override { owner_->OnHover(true); }
    void leaveEvent(QEvent*) override { owner_->OnHover(false); }

private:
    OZO_Profl* owner_;
};

// The colour of inactive captions.
const QColor kLineColour(191, 205, 219);

}  // namespace

OZO_Profl::OZO_Profl(QObject* viewer, const QString& title)
    : HistogramWindowBase(qobject_cast<QWidget*>(viewer), viewer, title, ozo::UM_HISTOGRAM_CLOSED) {
    // The counts label the quarter lines left of the bars, so that neither hides the other and the
    // first and last bar stand apart from the window's edges.
    barsLeft_ = fontMetrics().horizontalAdvance(QStringLiteral("4294967295")) + 2 * kEdgeGap;
    QVBoxLayout* layout = Layout();
    auto* client = new ClientArea(this);
    auto* inner = new QVBoxLayout(client);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    // The plot area sizes itself by BarsLeft(), so barsLeft_ has to be set first. It is then moved
    // under client, whose enter and leave events cover it.
    plotArea_ = new HistogramPlotArea(this);
    plotArea_->setParent(client);
    inner->addWidget(plotArea_);
    statusBar_ = new QStatusBar(client);
    statusBar_->setProperty("controlId", kStatusBar);
    statusBar_->setSizeGripEnabled(false);
    statusBar_->setMinimumHeight(20);
    for (int i = 0; i < 2; ++i) {
        parts_[i] = new QLabel(statusBar_);
        parts_[i]->setFixedWidth(i == 0 ? 192 : 96);
        statusBar_->addWidget(parts_[i]);
    }
    inner->addWidget(statusBar_);
    layout->addWidget(client);

    AddAction(nullptr, kSelectRange, "Select Range");
    AddAction(nullptr, kCopy, "&Copy");
    QMenu* view = menuBar_->addMenu("View");
    auto* viewGroup = new QActionGroup(this);
    for (auto [id, text] : {std::pair{kViewSampled, "Sampled view"}, std::pair{kViewEqualLength, "Bins of equal length"},
                            std::pair{kViewEqualLevelNumber, "Bins of equal level number"}}) {
        QAction* a = AddAction(view, id, text);
        a->setCheckable(true);
        viewGroup->addAction(a);
    }
    Action(kViewEqualLength)->setChecked(true);
    QMenu* threshold = menuBar_->addMenu("Display threshold type");
    auto* thresholdGroup = new QActionGroup(this);
    for (auto [id, text] : {std::pair{kThresholdAt, "At selected level"}, std::pair{kThresholdBelow, "Below selected level"},
                            std::pair{kThresholdAbove, "Above selected level"}}) {
        QAction* a = AddAction(threshold, id, text);
        a->setCheckable(true);
        thresholdGroup->addAction(a);
    }
    Action(kThresholdAt)->setChecked(true);
    connect(view, &QMenu::aboutToShow, this, [this] { UpdateMenus(); });
    move(0, 0);
}

bool OZO_Profl::OnCommand(int id) {
    switch (id) {
        case kSelectRange: OnSelectRange(); return true;
        case kCopy: OnCopy(); return true;
        case kViewSampled:
        case kViewEqualLength:
        case kViewEqualLevelNumber:
            // The update handler: only for more than 512 levels.
            if (plot.L() >= 513) OnViewMode(id);
            return true;
        case kThresholdAt:
        case kThresholdBelow:
        case kThresholdAbove: OnThresholdType(id); return true;
        default: return false;
    }
}

void OZO_Profl::UpdateMenus() {
    for (int id : {kViewSampled, kViewEqualLength, kViewEqualLevelNumber}) Action(id)->setEnabled(plot.L() >= 513);
}

void OZO_Profl::RenderBars() {
    UpdateMenus();
    const int n = int(plot.plottedCounts.size());
    // Bars per screen pixel, n / 512. With 128 bars it is 0.25, and pixel 300 is bar 75.
    horizontalScale = float(n) * 0.001953125f;
    bitmap_.reset();
    if (n == 0) return;
    bitmap_ = std::make_unique<OZO_BMP>(n, HistogramPlot::kPlotHeight, 8, false, 0);
    plot.Render(*bitmap_);
}

void OZO_Profl::MarkLevel(uint32_t b, int type) {
    const int n = int(plot.plottedCounts.size());
    if (n == 0) return;
    if (!bitmap_) bitmap_ = std::make_unique<OZO_BMP>(n, HistogramPlot::kPlotHeight, 8, false, 0);
    plot.Render(*bitmap_, type, b);
    plotArea_->update();
}

void OZO_Profl::PaintPlot(QPainter& painter) {
    const QRect area = plotArea_->rect();
    painter.fillRect(area, Qt::white);
    if (!bitmap_ || !bitmap_->Ready()) return;
    const int n = bitmap_->Width();
    const int width = HistogramPlot::kPlotWidth, height = HistogramPlot::kPlotHeight;
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const int row = std::min(y, bitmap_->Height() - 1);
        const uint8_t* src = bitmap_->StoredRow(bitmap_->Height() - 1 - row);
        auto* dst = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Nearest column: with n = 128, x = 300 reads column 75, the same bar that OnMouseMove
            // finds there.
            const uint8_t v = src[std::min<int64_t>(int64_t(x) * n / width, n - 1)];
            dst[x] = qRgb(v, v, v);
        }
    }
    painter.drawImage(barsLeft_, 0, picture);
    const QColor text = palette().color(QPalette::ToolTipText);
    const QFontMetrics metrics = painter.fontMetrics();
    for (int i = 1; i <= 3; ++i) {
        const int row = height - 64 * i;
        painter.setPen(QPen(kLineColour, 1));
        painter.drawLine(barsLeft_, row, barsLeft_ + width - 1, row);
        const QString label = QString::number(plot.QuarterLabel(i));
        painter.setPen(text);
        painter.drawText(QPoint(barsLeft_ - kEdgeGap - metrics.horizontalAdvance(label), row + metrics.ascent() / 2 - 1),
                         label);
    }
}

void OZO_Profl::OnMouseMove(int x) {
    if (x < 0) return;
    if (x >= HistogramPlot::kPlotWidth) return;
    const uint32_t b = uint32_t(float(x) * horizontalScale);
    // Only the plotted entries.
    if (b >= plot.plottedCounts.size()) return;
    // The viewer reads hoveredBar, the limits and the level from this window when it builds its
    // overlay, so they are stored before the message is sent.
    hoveredBar = b;
    if (plot.binned && !plot.bins.empty()) {
        binLowest = plot.bins[b].lowest;
        binHighest = plot.bins[b].highest;
        parts_[0]->setText(QString::fromStdString(ozo::FormatC("x:%g-%g", binLowest, binHighest)));
    } else {
        level = plot.plottedLevels[b];
        parts_[0]->setText(QString::fromStdString(ozo::FormatC(" x=%g", level)));
    }
    parts_[1]->setText(QString::fromStdString(ozo::FormatC(" y=%u", plot.plottedCounts[b])));
    const int command = ThresholdType();
    // The subtraction has to yield Render's type 0, 1 or 2, so the ids of the three threshold
    // commands must be consecutive in this order.
    if (command != 0) MarkLevel(b, command - kThresholdAt);
    if (viewer_) ozo::SendMessage(viewer_, ozo::UM_HISTOGRAM_LEVEL, uint64_t(command), 0);
}

int OZO_Profl::ThresholdType() const {
    for (int id : {kThresholdAt, kThresholdBelow, kThresholdAbove})
        if (Action(id)->isChecked()) return id;
    return 0;
}

void OZO_Profl::OnThresholdType(int id) {
    for (int other : {kThresholdAt, kThresholdBelow, kThresholdAbove}) Action(other)->setChecked(other == id);
}

QString OZO_Profl::StatusText(int part) const { return parts_[part]->text(); }

void OZO_Profl::CheckViewMenu() {
    // Read from the plot rather than from the chosen id, because SetLevelRange switches bins off
    // when 512 levels or fewer are left, as can happen when NaN entries make up the rest.
    const int id = !plot.binned ? kViewSampled : plot.binMode == 0 ? kViewEqualLength : kViewEqualLevelNumber;
    for (int other : {kViewSampled, kViewEqualLength, kViewEqualLevelNumber}) Action(other)->setChecked(other == id);
}

void OZO_Profl::OnViewMode(int id) {
    // The mode is set first because SetLevelRange reads it when it picks the bars.
    plot.binned = id != kViewSampled;
    if (id != kViewSampled) plot.binMode = id == kViewEqualLength ? 0 : 1;
    SelectFullRange();
    RenderBars();
    plotArea_->update();
    CheckViewMenu();
    // Comes after the new bins are built, as the viewer copies them.
    if (viewer_) ozo::PostMessage(viewer_, ozo::UM_HISTOGRAM_VIEW_MODE, 0, 0);
}

void OZO_Profl::OnSelectRange() {
    if (plot.levels.empty()) return;
    const double lowest = plot.FiniteLowest(), highest = plot.FiniteHighest();
    // The first opening offers the whole finite range; later ones offer the last range accepted.
    if (rangeUnset) {
        rangeStart = lowest;
        rangeFinish = highest;
        rangeUnset = false;
    }
    OZO_HistDlg dialog(this);
    dialog.Setup(16, rangeStart, rangeFinish, lowest, highest);
    // Cancel, and a range that holds no span of levels, keep the plot as it is.
    if (RunModalDialog(dialog) != QDialog::Accepted) return;
    // Written as a negated comparison so that a NaN is refused too.
    if (!(dialog.typedFinish > dialog.typedStart)) {
        Message("The range is not shown: its finish must lie above its start.");
        return;
    }
    if (!(dialog.finish > dialog.start)) {
        Message(QString::fromStdString(
            ozo::FormatC("The range is not shown: it must overlap the histogram's levels, %g to %g.", lowest, highest)));
        return;
    }
    if (bitmap_) bitmap_->SetReady(false);
    plot.SetLevelRange(dialog.start, dialog.finish);
    rangeStart = dialog.start;
    rangeFinish = dialog.finish;
    RenderBars();
    plotArea_->update();
}

void OZO_Profl::OnCopy() {
    ViewerClipboard& board = Board();
    if (!OpenForCopy(board, [this](const QString& text) { Message(text); })) return;
    // A missing bitmap, as with an empty plot, counts as a failure to set the data. From here on
    // both exits close the clipboard.
    if (!bitmap_ || !board.SetBitmap(BitmapFileBytes(*bitmap_), BitmapToImage(*bitmap_))) {
        Message("Unable to set Clipboard data");
        board.Close();
        return;
    }
    if (!board.SetText(plot.ListingText())) Message("Unable to set text on Clipboard");
    board.Close();
}
