// The histogram window: its plot, range dialog, view modes, mouse, copy, and the viewer's level
// overlay; the viewer closing its analysis windows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QStatusBar>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <functional>
#include <random>

#include "engine/image.h"
#include "platform/qt/question_dialogs.h"
#include "platform/events/window_messages.h"
#include "tests/platform/message_recorder.h"
#include "tests/support/images.h"
#include "tests/viewer/view_window.h"
#include "viewer/bitmap_file.h"
#include "viewer/histogram_2d_window.h"
#include "viewer/histogram_window.h"
#include "viewer/sel_range_dialog.h"

namespace {

using namespace OZOengine;
using namespace viewer_ids;
using ozotest::MakeImage;
using ozotest::OpenViewer;

QRgb Rgb(QRgb c) { return c & 0xFFFFFFu; }

struct FakeClipboard : ViewerClipboard {
    bool failText = false;
    QByteArray bytes;
    QImage image;
    QString text;
    bool Open() override { return true; }
    bool Empty() override { return true; }
    bool SetBitmap(const QByteArray& b, const QImage& i) override {
        bytes = b;
        image = i;
        return true;
    }
    bool SetText(const QString& t) override {
        if (failText) return false;
        text = t;
        return true;
    }
    void Close() override {}
};

struct Questions {
    Questions() {
        SetQuestionHook([this](const OZO_Question& q) {
            asked.push_back(q.text);
            OZO_Answer a;
            a.button = OZO_Answer::kIdOk;
            return a;
        });
    }
    ~Questions() { SetQuestionHook({}); }
    std::vector<std::string> asked;
};

// A window over levels and counts given by the test, its messages recorded.
struct PlotWindow {
    explicit PlotWindow(std::vector<double> levels, std::vector<uint32_t> counts) {
        TestApplication();
        window = new OZO_Profl(&recorder, "Histogram test");
        window->plot.levels.assign(levels.begin(), levels.end());
        window->plot.counts.assign(counts.begin(), counts.end());
        window->SelectFullRange();
        window->RenderBars();
        window->show();
        QCoreApplication::processEvents();
    }
    ~PlotWindow() {
        if (window) window->close();
        QCoreApplication::processEvents();
    }
    std::vector<uint32_t> Messages(uint32_t message) const {
        std::vector<uint32_t> w;
        for (const auto& r : recorder.received)
            if (r.message == message) w.push_back(uint32_t(r.wParam));
        return w;
    }
    ozotest::Recorder recorder;
    QPointer<OZO_Profl> window;
};

std::vector<double> Ramp(int n, double from = 0) {
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[size_t(i)] = from + i;
    return v;
}

// Bar heights read back from a grab of the plot: the black (or grey) run at the bottom of the
// column of bar i, away from the quarter lines.
int PaintedHeight(const QImage& grab, int column) {
    int h = 0;
    for (int y = HistogramPlot::kPlotHeight - 1; y >= 0; --y) {
        const QRgb c = Rgb(grab.pixel(column, y));
        auto bar = [](QRgb p) { return p == 0 || p == 0x7F7F7Fu; };
        if (y == 64 || y == 128 || y == 192) {
            // A quarter line: part of the bar when the bar goes on above it.
            if (y > 0 && !bar(Rgb(grab.pixel(column, y - 1)))) break;
        } else if (!bar(c)) {
            break;
        }
        ++h;
    }
    return h;
}

// The first and last bars are drawn inside the plot with white beside them, so that neither reads
// as the frame, and the quarter labels stand left of the bars, where no bar hides them.
TEST(HistogramPlot, TheEdgeBarsStandInsideThePlotAndTheLabelsBesideTheBars) {
    std::vector<uint32_t> counts(512, 100);
    counts[0] = counts[511] = 1000;
    PlotWindow w(Ramp(512), counts);
    const int left = w.window->BarsLeft();
    const QImage grab = w.window->PlotArea()->grab().toImage();
    ASSERT_EQ(grab.width(), left + 512 + OZO_Profl::kEdgeGap);
    EXPECT_EQ(PaintedHeight(grab, left), 256);
    EXPECT_EQ(PaintedHeight(grab, left + 511), 256);
    EXPECT_EQ(PaintedHeight(grab, left + 1), 25);
    for (int x : {0, left - 1, left + 512, grab.width() - 1}) EXPECT_EQ(PaintedHeight(grab, x), 0) << x;
    for (int row : {64, 128, 192}) {
        int dark = 0;
        for (int y = row - 8; y < row + 8; ++y)
            for (int x = 0; x < left - 1; ++x) dark += qGray(grab.pixel(x, y)) < 100;
        EXPECT_GT(dark, 10) << row;
    }
}

TEST(HistogramPlot, GrabbedBarsAreCountTimes256OverTheLargestAndLabelsQuarterIt) {
    std::mt19937 random(5);
    std::vector<uint32_t> counts(256);
    for (auto& c : counts) c = random() % 1000;
    counts[77] = 1003;  // the largest
    PlotWindow w(Ramp(256), counts);
    const QImage grab = w.window->PlotArea()->grab().copy(w.window->BarsLeft(), 0, 512, 256).toImage();
    ASSERT_EQ(grab.width(), 512);
    ASSERT_EQ(grab.height(), 256);
    // Columns 2i and 2i + 1 show bar i.
    for (int i = 0; i < 256; ++i) {
        const int expected = int(uint64_t(counts[size_t(i)]) * 256 / 1003);
        // A bar whose top row is a quarter line reads one shorter: the line hides that row.
        const int top = 256 - expected;
        const int seen = top == 64 || top == 128 || top == 192 ? expected - 1 : expected;
        EXPECT_EQ(PaintedHeight(grab, 2 * i), seen) << i;
        EXPECT_EQ(PaintedHeight(grab, 2 * i + 1), seen) << i;
    }
    EXPECT_EQ(PaintedHeight(grab, 2 * 77), 256);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(w.window->plot.QuarterLabel(i), uint32_t(1003 * i / 4)) << i;
}

TEST(HistogramPlot, AnAllZeroRangeDrawsNothingAndLabelsZero) {
    std::vector<uint32_t> counts(256, 0);
    counts[3] = 9;
    counts[250] = 4;
    PlotWindow w(Ramp(256), counts);
    w.window->plot.SetLevelRange(100, 110);
    w.window->RenderBars();
    ASSERT_EQ(w.window->plot.N(), 11u);
    EXPECT_EQ(w.window->plot.LargestCount(), 0u);
    const QImage grab = w.window->PlotArea()->grab().copy(w.window->BarsLeft(), 0, 512, 256).toImage();
    for (int x = 0; x < 512; x += 7) EXPECT_EQ(PaintedHeight(grab, x), 0) << x;
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(w.window->plot.QuarterLabel(i), 0u);
}

// The equal-length bin of each entry by the edge rule, worked apart from the window's walk.
template <class Levels>
std::vector<uint32_t> EqualLengthOracle(const Levels& levels, const std::vector<uint32_t>& counts) {
    const double low = levels.front(), w = (levels.back() - low) / 512.0;
    std::vector<uint32_t> sums(512, 0);
    for (size_t e = 0; e < levels.size(); ++e) {
        int k = 0;
        if (e + 1 == levels.size())
            k = 511;
        else if (e > 0)
            while (k < 511 && !(low + k * w < levels[e] && levels[e] <= low + (k + 1) * w)) ++k;
        sums[size_t(k)] += counts[e];
    }
    return sums;
}

TEST(HistogramPlot, ThousandLevelsMakeBinsOfEqualLengthOrLevelNumberOrSamples) {
    std::mt19937 random(11);
    std::vector<double> levels;
    double v = 100;
    for (int i = 0; i < 1000; ++i) levels.push_back(v += 1 + random() % 90);
    std::vector<uint32_t> counts(1000);
    for (auto& c : counts) c = 1 + random() % 50;
    PlotWindow w(levels, counts);
    HistogramPlot& plot = w.window->plot;
    // Opens binned, equal length.
    ASSERT_TRUE(plot.binned);
    ASSERT_EQ(plot.N(), 512u);
    EXPECT_EQ(plot.plottedCounts, EqualLengthOracle(levels, counts));
    uint64_t total = 0;
    for (const auto& b : plot.bins) total += b.count;
    EXPECT_EQ(total, std::accumulate(counts.begin(), counts.end(), uint64_t(0)));
    // Empty bins carry the highest level of the last non-empty bin before them.
    for (size_t k = 1; k < 512; ++k)
        if (plot.bins[k].count == 0) {
            EXPECT_EQ(plot.bins[k].lowest, plot.bins[k - 1].highest) << k;
            EXPECT_EQ(plot.bins[k].highest, plot.bins[k - 1].highest) << k;
        }

    w.window->OnCommand(OZO_Profl::kViewEqualLevelNumber);
    ASSERT_TRUE(plot.binned);
    const int K = 999 / 512;
    for (int b = 0; b < 512; ++b) {
        const int from = b * K, to = b == 511 ? 999 : from + K - 1;
        uint32_t sum = 0;
        for (int e = from; e <= to; ++e) sum += counts[size_t(e)];
        EXPECT_EQ(plot.plottedCounts[size_t(b)], sum) << b;
        EXPECT_EQ(plot.bins[size_t(b)].lowest, levels[size_t(from)]) << b;
        EXPECT_EQ(plot.bins[size_t(b)].highest, levels[size_t(to)]) << b;
    }

    w.window->OnCommand(OZO_Profl::kViewSampled);
    ASSERT_FALSE(plot.binned);
    for (int j = 0; j < 512; ++j) {
        const size_t index = size_t(float(j) * (999.0f / 512.0f));
        EXPECT_EQ(plot.plottedLevels[size_t(j)], levels[index]) << j;
        EXPECT_EQ(plot.plottedCounts[size_t(j)], counts[index]) << j;
    }
    // The View commands post their message: nothing until the queue turns.
    QCoreApplication::processEvents();
    const size_t before = w.Messages(ozo::UM_HISTOGRAM_VIEW_MODE).size();
    w.window->OnCommand(OZO_Profl::kViewEqualLength);
    EXPECT_EQ(w.Messages(ozo::UM_HISTOGRAM_VIEW_MODE).size(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Messages(ozo::UM_HISTOGRAM_VIEW_MODE).size(), before + 1);
    EXPECT_TRUE(w.window->Action(OZO_Profl::kViewEqualLength)->isChecked());
}

// A float image holding NaN and the infinities: the bins of equal length span its finite levels, as
// they would without them; -inf is counted in the first bin, +inf and NaN in the last.
TEST(HistogramPlot, EqualLengthBinsSpanTheFiniteLevels) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> finite = Ramp(1000, 10);
    std::vector<uint32_t> finiteCounts(1000);
    for (size_t i = 0; i < finiteCounts.size(); ++i) finiteCounts[i] = uint32_t(1 + i % 7);
    std::vector<uint32_t> want = EqualLengthOracle(finite, finiteCounts);
    struct Case {
        const char* what;
        bool minusInf, plusInf, nan;
    };
    for (const Case& c : {Case{"all three", true, true, true}, Case{"-inf", true, false, false},
                          Case{"+inf", false, true, false}, Case{"NaN", false, false, true}}) {
        SCOPED_TRACE(c.what);
        std::vector<double> levels;
        std::vector<uint32_t> counts;
        if (c.minusInf) levels.push_back(-inf), counts.push_back(700);
        levels.insert(levels.end(), finite.begin(), finite.end());
        counts.insert(counts.end(), finiteCounts.begin(), finiteCounts.end());
        if (c.plusInf) levels.push_back(inf), counts.push_back(500);
        if (c.nan) levels.push_back(std::nan("")), counts.push_back(300);
        std::vector<uint32_t> expected = want;
        expected[0] += c.minusInf ? 700 : 0;
        // NaN is no level: no bin counts it.
        expected[511] += c.plusInf ? 500 : 0;
        PlotWindow w(levels, counts);
        const HistogramPlot& plot = w.window->plot;
        ASSERT_TRUE(plot.binned);
        EXPECT_EQ(plot.plottedCounts, expected);
        EXPECT_EQ(plot.bins[1].lowest, 12.0);
        EXPECT_EQ(plot.LargestCount(), *std::max_element(expected.begin(), expected.end()));
    }
}

TEST(HistogramPlot, ARangeOfAtMost512LevelsPlotsABarEachAndLeavesTheBins) {
    PlotWindow w(Ramp(2000, 10), std::vector<uint32_t>(2000, 3));
    HistogramPlot& plot = w.window->plot;
    ASSERT_TRUE(plot.binned);
    // 100.5 lies between levels: the bar at or below it starts.
    plot.SetLevelRange(100.5, 611);
    EXPECT_FALSE(plot.binned);
    EXPECT_EQ(plot.first, 90u);
    EXPECT_EQ(plot.last, 601u);
    ASSERT_EQ(plot.N(), 512u);
    EXPECT_EQ(plot.plottedLevels.front(), 100.0);
    EXPECT_EQ(plot.plottedLevels.back(), 611.0);
}

TEST(HistogramPlot, TheViewCommandsWaitForMoreThan512Levels) {
    PlotWindow w(Ramp(256), std::vector<uint32_t>(256, 1));
    w.window->OnCommand(OZO_Profl::kViewSampled);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.Messages(ozo::UM_HISTOGRAM_VIEW_MODE).empty());
    EXPECT_EQ(w.window->plot.N(), 256u);
}

TEST(HistogramWindowMouse, ReadsTheBarAndMarksByThresholdTypeAndIgnoresPastThePlot) {
    std::vector<uint32_t> counts(256);
    for (int i = 0; i < 256; ++i) counts[size_t(i)] = uint32_t(i + 1);
    PlotWindow w(Ramp(256), counts);
    struct Case {
        int command;
        int x;
        std::vector<int> greyBars;  // bars drawn grey (checked at a few)
        std::vector<int> blackBars;
    };
    const std::vector<Case> cases = {{OZO_Profl::kThresholdAt, 61, {30}, {29, 31}},
                                     {OZO_Profl::kThresholdBelow, 61, {30, 29, 10}, {31, 200}},
                                     {OZO_Profl::kThresholdAbove, 61, {30, 31, 255}, {29, 10}}};
    for (const Case& c : cases) {
        w.window->OnCommand(c.command);
        w.recorder.received.clear();
        w.window->OnMouseMove(c.x);
        EXPECT_EQ(w.window->StatusText(0), " x=30");
        EXPECT_EQ(w.window->StatusText(1), " y=31");
        EXPECT_EQ(w.Messages(ozo::UM_HISTOGRAM_LEVEL), std::vector<uint32_t>{uint32_t(c.command)});
        const OZO_BMP& bitmap = *w.window->Bitmap();
        for (int bar : c.greyBars) EXPECT_EQ(bitmap.StoredRow(0)[bar], 127) << c.command << " " << bar;
        for (int bar : c.blackBars) EXPECT_EQ(bitmap.StoredRow(0)[bar], 0) << c.command << " " << bar;
    }
    // Past the 256 plotted entries: nothing read, nothing sent.
    w.recorder.received.clear();
    w.window->OnMouseMove(600);
    EXPECT_TRUE(w.recorder.received.empty());
    EXPECT_EQ(w.window->StatusText(0), " x=30");
    // Binned: the bin's levels.
    PlotWindow wide(Ramp(1024), std::vector<uint32_t>(1024, 1));
    wide.window->OnMouseMove(3);
    EXPECT_EQ(wide.window->StatusText(0), QString("x:%1-%2").arg(wide.window->binLowest).arg(wide.window->binHighest));
    EXPECT_EQ(wide.window->binLowest, wide.window->plot.bins[3].lowest);
}

TEST(HistogramWindowMouse, EnteringAndLeavingTellTheViewerOnce) {
    PlotWindow w(Ramp(256), std::vector<uint32_t>(256, 1));
    w.window->OnHover(true);
    w.window->OnHover(true);
    w.window->OnHover(false);
    EXPECT_EQ(w.Messages(ozo::UM_HISTOGRAM_HOVER), (std::vector<uint32_t>{1, 0}));
}

// A range partly outside the levels is clamped to them; a reversed, equal or wholly outside range
// is refused with a message and, like Cancel, keeps the plot and the remembered range.
TEST(HistogramRangeDialog, ClampsRefusesEmptyRangesAndCancelKeepsTheRange) {
    Questions questions;
    PlotWindow w(Ramp(1000, 5), std::vector<uint32_t>(1000, 2));
    const std::string reversed = "The range is not shown: its finish must lie above its start.";
    const std::string outside = "The range is not shown: it must overlap the histogram's levels, 5 to 1004.";
    struct Case {
        QString start, finish;
        bool accept;
        double wantStart, wantFinish;
        std::string message;  // empty: none
    };
    const std::vector<Case> cases = {
        {"-50", "300", true, 5, 300, ""},         // start raised to the lowest level
        {"400", "100", true, 5, 300, reversed},   // reversed: refused
        {"150", "150", true, 5, 300, reversed},   // equal: refused
        {"20", "99999", true, 20, 1004, ""},      // finish lowered to the highest
        {"2000", "3000", true, 20, 1004, outside},
        {"-90", "-10", true, 20, 1004, outside},
        {"30", "60", false, 20, 1004, ""},        // Cancel: the previous range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.toStdString() + ".." + c.finish.toStdString());
        questions.asked.clear();
        const std::vector<double> before = w.window->plot.plottedLevels;
        SetModalDialogRunner([&](QDialog& shown) {
            auto& d = dynamic_cast<OZO_HistDlg&>(shown);
            EXPECT_EQ(d.windowTitle(), "Select Histogram Display Range");
            EXPECT_EQ(d.findChild<QLineEdit*>("1005"), d.StartEdit());
            EXPECT_EQ(d.findChild<QLineEdit*>("1006"), d.FinishEdit());
            d.StartEdit()->setText(c.start);
            d.FinishEdit()->setText(c.finish);
            if (c.accept)
                d.accept();
            else
                d.reject();
            return d.result();
        });
        w.window->OnCommand(OZO_Profl::kSelectRange);
        EXPECT_EQ(w.window->rangeStart, c.wantStart);
        EXPECT_EQ(w.window->rangeFinish, c.wantFinish);
        EXPECT_EQ(w.window->plot.plottedLevels.front(), c.wantStart);
        if (c.message.empty() && c.accept) continue;
        EXPECT_EQ(w.window->plot.plottedLevels, before);
        EXPECT_EQ(questions.asked, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
    questions.asked.clear();
    // Text that is no number: the validation message, the dialog stays.
    SetModalDialogRunner([&](QDialog& shown) {
        auto& d = dynamic_cast<OZO_HistDlg&>(shown);
        d.StartEdit()->setText("abc");
        d.setResult(QDialog::Rejected);
        d.accept();
        EXPECT_NE(d.result(), QDialog::Accepted);
        d.reject();
        return d.result();
    });
    w.window->OnCommand(OZO_Profl::kSelectRange);
    EXPECT_EQ(questions.asked, std::vector<std::string>{"Please enter a number."});
    SetModalDialogRunner({});
}

// A histogram whose ends are -inf and NaN: the dialog offers the finite levels, and OK on them
// plots them; a typed start narrows it; typed text that is no finite number is still refused (the
// start shown is then 500).
TEST(HistogramRangeDialog, RangesOfNaNAndInfinityDefaultToTheFiniteLevels) {
    Questions questions;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> levels = Ramp(1000, 5);
    const double lowest = levels.front(), highest = levels.back();
    levels.insert(levels.begin(), -inf);
    levels.push_back(inf);
    levels.push_back(std::nan(""));
    PlotWindow w(levels, std::vector<uint32_t>(levels.size(), 2));
    struct Case {
        QString start;  // empty: left as shown
        bool accepted;
        double wantStart;
    };
    for (const Case& c : {Case{"", true, lowest}, Case{"500", true, 500}, Case{"-inf", false, 500},
                          Case{"nan", false, 500}}) {
        SCOPED_TRACE(c.start.toStdString());
        questions.asked.clear();
        SetModalDialogRunner([&](QDialog& shown) {
            auto& d = dynamic_cast<OZO_HistDlg&>(shown);
            if (!c.start.isEmpty()) d.StartEdit()->setText(c.start);
            d.accept();
            if (d.result() != QDialog::Accepted) d.reject();
            return d.result();
        });
        w.window->OnCommand(OZO_Profl::kSelectRange);
        SetModalDialogRunner({});
        EXPECT_EQ(questions.asked.empty(), c.accepted);
        EXPECT_EQ(w.window->rangeStart, c.wantStart);
        EXPECT_EQ(w.window->rangeFinish, highest);
        // The first bar or bin begins at the start, the last ends at the finish.
        const HistogramPlot& plot = w.window->plot;
        EXPECT_EQ(plot.binned ? plot.bins.front().lowest : plot.plottedLevels.front(), c.wantStart);
        EXPECT_EQ(plot.binned ? plot.bins.back().highest : plot.plottedLevels.back(), highest);
    }
}

// Outliers far below a start chosen between levels: the bins span the chosen levels, not the
// outlier's distance.
TEST(HistogramPlot, BinsOfAChosenRangeLeaveOutAnOutlierBelowItsStart) {
    std::vector<double> levels = {-1e300};
    for (int k = -600; k <= 600; ++k) levels.push_back(k);
    levels.push_back(1e300);
    PlotWindow w(levels, std::vector<uint32_t>(levels.size(), 1));
    HistogramPlot& plot = w.window->plot;
    ASSERT_TRUE(plot.binned);
    plot.SetLevelRange(-599.5, 599.5);
    EXPECT_TRUE(plot.binned);
    ASSERT_EQ(plot.bins.size(), 512u);
    EXPECT_EQ(plot.bins.front().lowest, -599.0);
    EXPECT_EQ(plot.bins.back().highest, 599.0);
    // 1199 levels in 512 bins of equal length: two or three a bin, none empty.
    ASSERT_EQ(plot.plottedCounts.size(), 512u);
    for (size_t j = 0; j < 512; ++j) {
        EXPECT_GE(plot.plottedCounts[j], 2u) << j;
        EXPECT_LE(plot.plottedCounts[j], 3u) << j;
    }
}

TEST(HistogramCopy, AnEightBitCopyListsAll256LevelsZerosToo) {
    auto v = OpenViewer(MakeImage<uint8_t>(2, 4, 1, {0, 7, 7, 255}));
    FakeClipboard board;
    v->clipboard = &board;
    v->OnCommand(kHistogram);
    ASSERT_TRUE(v->histogramWindow);
    v->histogramWindow->OnCommand(OZO_Profl::kCopy);
    const QStringList lines = board.text.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 256);
    EXPECT_EQ(lines[0], "0 \t 1 ");
    EXPECT_EQ(lines[1], "1 \t 0 ");
    EXPECT_EQ(lines[7], "7 \t 2 ");
    EXPECT_EQ(lines[255], "255 \t 1 ");
    EXPECT_EQ(board.image.size(), QSize(256, 256));
    EXPECT_TRUE(board.bytes.startsWith("BM"));
    // A text the clipboard refuses: its message.
    Questions questions;
    board.failText = true;
    v->histogramWindow->OnCommand(OZO_Profl::kCopy);
    EXPECT_EQ(questions.asked, std::vector<std::string>{"Unable to set text on Clipboard"});
}

TEST(HistogramWindowOfImages, FloatLevelsAreTheDistinctValuesAsDoubles) {
    std::vector<float> pixels = {0.25f, -3.5f, 1e-7f, 0.25f, 7.125f, 1e30f};
    auto v = OpenViewer(MakeImage<float>(6, 6, 1, pixels));
    v->OnCommand(kHistogram);
    ASSERT_TRUE(v->histogramWindow);
    const HistogramPlot& plot = v->histogramWindow->plot;
    EXPECT_EQ(std::vector<double>(plot.levels.begin(), plot.levels.end()),
              (std::vector<double>{-3.5, double(1e-7f), 0.25, 7.125, double(1e30f)}));
    EXPECT_EQ(std::vector<uint32_t>(plot.counts.begin(), plot.counts.end()), (std::vector<uint32_t>{1, 1, 2, 1, 1}));
    EXPECT_EQ(v->histogramWindow->windowTitle(), "Histogram test picture ");
}

TEST(HistogramWindowOfImages, EightBitPlots256BarsAndGreysTheViewCommands) {
    std::vector<uint16_t> wide(1000);
    for (int i = 0; i < 1000; ++i) wide[size_t(i)] = uint16_t(3 * i);
    auto v16 = OpenViewer(MakeImage<uint16_t>(3, 100, 10, wide));
    v16->OnCommand(kHistogram);
    ASSERT_TRUE(v16->histogramWindow);
    EXPECT_EQ(v16->histogramWindow->plot.N(), 512u);
    EXPECT_TRUE(v16->histogramWindow->plot.binned);
    EXPECT_EQ(v16->histogramWindow->plot.plottedCounts,
              EqualLengthOracle(v16->histogramWindow->plot.levels, std::vector<uint32_t>(1000, 1)));

    auto v = OpenViewer(MakeImage<uint8_t>(2, 4, 1, {0, 7, 7, 200}));
    v->OnCommand(kHistogram);
    ASSERT_TRUE(v->histogramWindow);
    for (int id : {OZO_Profl::kViewSampled, OZO_Profl::kViewEqualLength, OZO_Profl::kViewEqualLevelNumber}) {
        v->histogramWindow->OnCommand(id);
        EXPECT_EQ(v->histogramWindow->plot.N(), 256u) << id;
    }
    for (int id : {OZO_Profl::kViewSampled, OZO_Profl::kViewEqualLength, OZO_Profl::kViewEqualLevelNumber}) {
        EXPECT_FALSE(v->histogramWindow->Action(id)->isEnabled()) << id;
        EXPECT_TRUE(v16->histogramWindow->Action(id)->isEnabled()) << id;
    }
    // The level overlay is on while the window is open.
    EXPECT_FALSE(v->StateOf(kHistogram).enabled);
}

// The viewer picture of an 8-bit image after "Below" at bar b: the pixels up to level b highlighted.
TEST(HistogramLevelOverlay, BelowHighlightsExactlyThePixelsUpToTheBarsLevel) {
    std::mt19937 random(3);
    std::vector<uint8_t> pixels(40 * 30);
    for (auto& p : pixels) p = uint8_t(10 + random() % 60);
    auto v = OpenViewer(MakeImage<uint8_t>(2, 40, 30, pixels));
    const QImage before = v->viewport()->grab().toImage();
    v->OnCommand(kHistogram);
    OZO_Profl* w = v->histogramWindow;
    ASSERT_TRUE(w);
    w->OnCommand(OZO_Profl::kThresholdBelow);
    const int b = 40;
    // The first level message changes nothing.
    w->OnMouseMove(2 * b + 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(v->viewport()->grab().toImage(), before);
    w->OnMouseMove(2 * b + 1);
    QCoreApplication::processEvents();
    const QImage after = v->viewport()->grab().toImage();
    int highlighted = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const int value = pixels[size_t(y) * 40 + size_t(x)];
            const bool changed = Rgb(after.pixel(x, y)) != Rgb(before.pixel(x, y));
            EXPECT_EQ(changed, value <= b) << x << "," << y << " value " << value;
            highlighted += changed;
        }
    EXPECT_GT(highlighted, 0);
    // The bars 0..b grey in the plot.
    EXPECT_EQ(w->Bitmap()->StoredRow(0)[b], 127);
    EXPECT_EQ(w->Bitmap()->StoredRow(0)[b + 1], 0);
}

TEST(HistogramLevelOverlay, OnlyTheLatestOfABurstOfMovesIsBuilt) {
    auto v = OpenViewer(MakeImage<uint8_t>(2, 4, 1, {10, 20, 30, 40}));
    v->OnCommand(kHistogram);
    OZO_Profl* w = v->histogramWindow;
    w->OnCommand(OZO_Profl::kThresholdAt);
    w->OnMouseMove(0);  // skipped
    for (int x : {21, 41, 61}) w->OnMouseMove(x);
    EXPECT_TRUE(v->levelPending);
    QCoreApplication::processEvents();
    EXPECT_FALSE(v->levelPending);
    ASSERT_TRUE(v->levelOverlay->Ready());
    // Level 30 marked in the overlay's colour table, 10 and 20 not.
    const uint8_t* table = v->levelOverlay->ColourTable();
    const uint8_t* shown = v->Bitmap()->ColourTable();
    EXPECT_NE(std::memcmp(table + 4 * 30, shown + 4 * 30, 3), 0);
    EXPECT_EQ(std::memcmp(table + 4 * 10, shown + 4 * 10, 3), 0);
    EXPECT_EQ(std::memcmp(table + 4 * 20, shown + 4 * 20, 3), 0);
}

TEST(AnalysisWindows, ClosingTheViewerClosesEveryWindowThenTellsTheWorkbenchOnce) {
    std::vector<uint8_t> rgb(3 * 8 * 4, 90);
    auto v = OpenViewer(MakeImage<uint8_t>(4, 8, 4, rgb), 21);
    v->OnCommand(kHistogram);
    QPointer<OZO_Profl> histogram = v->histogramWindow;
    ASSERT_TRUE(histogram);
    v->OnHistogramHover(false);
    v->OnCommand(kHistogram2D);
    QPointer<OZO_2DHistoWnd> cells = v->histogram2dWindow;
    ASSERT_TRUE(cells);
    // Another window of another kind registers the same way.
    QPointer<QWidget> other = new QWidget;
    other->setAttribute(Qt::WA_DeleteOnClose);
    other->show();
    v->analysisWindows.Add(other);
    EXPECT_EQ(v->analysisWindows.Open().size(), 3u);
    v->close();
    v->close();
    ASSERT_EQ(v.posts().size(), 1u);
    EXPECT_EQ(v.posts()[0], (ozo::ChannelRecord{ozo::UM_VIEWER_CLOSED, 21, 0}));
    // Each was told to close (and told the viewer), before the workbench heard.
    EXPECT_FALSE(v->histogramWindow);
    EXPECT_FALSE(v->histogram2dWindow);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(histogram);
    EXPECT_FALSE(cells);
    EXPECT_FALSE(other);
    EXPECT_TRUE(v->analysisWindows.Open().empty());
}

TEST(AnalysisWindows, ADeletedWindowDropsOutAndAddingTwiceKeepsOne) {
    TestApplication();
    AnalysisWindows windows;
    auto* a = new QWidget;
    auto* b = new QWidget;
    windows.Add(a);
    windows.Add(a);
    windows.Add(b);
    EXPECT_EQ(windows.Open(), (std::vector<QWidget*>{a, b}));
    delete a;
    EXPECT_EQ(windows.Open(), std::vector<QWidget*>{b});
    EXPECT_EQ(windows.Find<QWidget>(), b);
    EXPECT_EQ(windows.CloseAll(), 1);
    delete b;
}

}  // namespace
