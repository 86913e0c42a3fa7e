// The line profile: the plot's rows and joins, the window opened by the right-button line, its
// read-out, the line dialog and the copy.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <cmath>
#include <limits>
#include <random>

#include "engine/image.h"
#include "platform/events/question_hook.h"
#include "tests/support/images.h"
#include "tests/viewer/view_window.h"
#include "viewer/bitmap_file.h"
#include "viewer/line_profile.h"

namespace {

using namespace OZOengine;
using ozotest::MakeImage;
using ozotest::OpenViewer;

// Tests the line profile at two levels. The plot, join and copy tests call the drawing and
// formatting functions directly and read painted pixels back by row, counted from the bottom. The
// window tests open a viewer on a small picture, send a right-button drag to its viewport and
// inspect the profile window it opens. Message boxes, the modal line dialog and the clipboard are
// replaced by hooks and a fake, so nothing waits for a person. Some effects, such as an adjusted
// line's new end, arrive as posted events, so those tests handle events before looking.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The plot pixel of column x and row r counted from the bottom.
uint8_t At(const OZO_BMP& bitmap, int x, int row) { return bitmap.StoredRow(row)[x]; }

// The painted (not white) rows of a column, bottom up.
std::vector<int> PaintedRows(const OZO_BMP& bitmap, int x) {
    // Index 255 is the white background, so sample points and the lighter runs between them both
    // count as painted.
    std::vector<int> rows;
    for (int r = 0; r < 256; ++r)
        if (At(bitmap, x, r) != 255) rows.push_back(r);
    return rows;
}

std::vector<PixelValue> Reals(const std::vector<double>& v) {
    std::vector<PixelValue> out;
    for (double d : v) out.push_back(PixelValue::Real(d));
    return out;
}

// One curve: each sample's row black in its column, each column one run, neighbouring columns'
// runs touching (8-connected).
void ExpectOneConnectedCurve(const OZO_BMP& bitmap, const std::vector<int>& rows, const std::string& what) {
    // Only the current and the previous column are needed, so their limits sit in two slots chosen
    // by the parity of x. At x = 5, slot 1 is written and slot 0 still holds column 4.
    const int n = int(rows.size());
    int low[2] = {0, 0}, high[2] = {0, 0};
    for (int x = 0; x < n; ++x) {
        SCOPED_TRACE(what + " column " + std::to_string(x));
        EXPECT_EQ(At(bitmap, x, rows[size_t(x)]), 0);
        const std::vector<int> painted = PaintedRows(bitmap, x);
        ASSERT_FALSE(painted.empty());
        // A gap makes the span longer than the number of painted rows: rows 4, 5, 6 give 3 and 3,
        // but rows 4 and 6 give 3 and 2.
        EXPECT_EQ(painted.back() - painted.front() + 1, int(painted.size())) << "not one run";
        low[x % 2] = painted.front();
        high[x % 2] = painted.back();
        if (x > 0) {
            const int p = (x - 1) % 2, q = x % 2;
            // The +1 lets runs meet diagonally. [10,20] and [21,30] touch, since 21 <= 20 + 1;
            // [10,20] and [22,30] do not.
            EXPECT_TRUE(low[q] <= high[p] + 1 && low[p] <= high[q] + 1)
                << "[" << low[p] << "," << high[p] << "] and [" << low[q] << "," << high[q] << "] do not touch";
        }
    }
}

TEST(LineProfilePlot, RandomSingleCurvesAreConnectedRunsThroughEverySample) {
    // A fixed seed, and mt19937 yields the same sequence everywhere, so a failing trial number can
    // be run again.
    std::mt19937 generator(52);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 3 + int(generator() % 60);
        // Smooth, steep and flat stretches alike.
        const int spread = trial % 3 == 0 ? 4 : trial % 3 == 1 ? 40 : 255;
        std::vector<double> v(static_cast<size_t>(n));
        // Odd trials move every sample up by 0.25, which makes the smallest sample fractional
        // without changing the differences the rows depend on.
        for (double& d : v) d = double(generator() % uint32_t(spread + 1)) + (trial % 2 ? 0.25 : 0.0);
        const std::vector<PixelValue> values = Reals(v);
        double scale = 0;
        auto bitmap = RenderProfileBitmap(values, 6, &scale);
        const double lo = *std::min_element(v.begin(), v.end()), hi = *std::max_element(v.begin(), v.end());
        std::vector<int> rows;
        // The expected rows are worked out independently of the renderer. With samples from 2 to
        // 12, a 5 gives 3 * 255 / 10 = 76.5 and so row 76. Equal samples would divide by zero and
        // are put on row 0.
        for (double d : v) rows.push_back(hi == lo ? 0 : int(std::floor((d - lo) * 255.0 / (hi - lo))));
        EXPECT_EQ(scale, hi == lo ? 1.0 : 255.0 / (hi - lo));
        ExpectOneConnectedCurve(*bitmap, rows, "trial " + std::to_string(trial));
        // An ASSERT inside the helper only leaves the helper, so the loop has to look for failures
        // itself; otherwise one fault could be reported for hundreds of trials.
        if (HasFailure()) return;
    }
}

TEST(LineProfilePlot, RangesByType) {
    // 8-bit from 0: 200 reaches the top row; a binary 1 likewise.
    std::vector<double> ramp;
    // Eleven samples, 0 to 200 in steps of 20: column 5 holds 100 and column 10 holds 200.
    for (int i = 0; i <= 200; i += 20) ramp.push_back(i);
    auto grey = RenderProfileBitmap(Reals(ramp), 2);
    EXPECT_EQ(At(*grey, 10, 255), 0);
    EXPECT_EQ(At(*grey, 0, 0), 0);
    EXPECT_EQ(At(*grey, 5, int(100 * 255.0 / 200)), 0);
    // 8-bit counts from 0, not from the smallest sample.
    auto high = RenderProfileBitmap(Reals({100, 150, 200}), 2);
    // 100 * 255 / 200 = 127.5, so row 127. Counted from the smallest sample, the 100 would be on
    // row 0.
    EXPECT_EQ(At(*high, 0, int(100 * 255.0 / 200)), 0);
    // Signed types from their smallest sample.
    auto signedFloat = RenderProfileBitmap(Reals({-10, 0, 10}), 6);
    EXPECT_EQ(At(*signedFloat, 0, 0), 0);
    // Zero lies halfway between -10 and 10: 10 * 255 / 20 = 127.5, cut to 127.
    EXPECT_EQ(At(*signedFloat, 1, 127), 0);
    EXPECT_EQ(At(*signedFloat, 2, 255), 0);
    // Equal samples: scale 1, all on the bottom row.
    double scale = 0;
    auto flat = RenderProfileBitmap(Reals({7, 7, 7}), 6, &scale);
    EXPECT_EQ(scale, 1.0);
    // The whole list is compared, so this also shows that no join is painted above the bottom row.
    for (int x = 0; x < 3; ++x) EXPECT_EQ(PaintedRows(*flat, x), std::vector<int>{0});
}

TEST(LineProfilePlot, NanAndInfinitiesStayOnThePlot) {
    // Left out of the range: the finite samples span the full height.
    auto bitmap = RenderProfileBitmap(Reals({0, kNaN, 10, kInf, 5, -kInf, 10}), 7);
    // NaN and minus infinity go to the bottom row, plus infinity to the top. The finite range
    // stays 0 to 10, so the 5 is on row 127 and each 10 on row 255.
    const int expected[7] = {0, 0, 255, 255, 127, 0, 255};
    for (int x = 0; x < 7; ++x) EXPECT_EQ(At(*bitmap, x, expected[x]), 0) << "column " << x;
    // Only non-finite samples: rows still inside the plot.
    auto none = RenderProfileBitmap(Reals({kNaN, kInf, -kInf}), 6);
    EXPECT_EQ(At(*none, 0, 0), 0);
    EXPECT_EQ(At(*none, 1, 255), 0);
    EXPECT_EQ(At(*none, 2, 0), 0);
    // The scaled values are far outside the range of an int, so they must be limited to 0..255
    // before any conversion.
    EXPECT_EQ(ProfileRow(1e300, 0, 1e-10), 255);
    EXPECT_EQ(ProfileRow(-1e300, 0, 1e-10), 0);
    EXPECT_EQ(ProfileRow(200, 0, 200), 255);
    // With no samples, the results are the extremes a search starts from: the maximum very low,
    // the minimum very high. The two are not mirror images (1e307 against 1e308 in size), and both
    // are pinned exactly. The null pointer comes with a count of 0.
    EXPECT_EQ(PixelValueArrayMax(nullptr, 0), -1.7976931348623158e307);
    EXPECT_EQ(PixelValueArrayMin(nullptr, 0), 1.7976931348623157e308);
}

TEST(LineProfilePlot, RgbCurvesInTheirColours) {
    const std::vector<PixelValue> values = {PixelValue::Rgb(0, 100, 255), PixelValue::Rgb(300, 50, 10.7),
                                            PixelValue::Rgb(20, 60, 200)};
    auto bitmap = RenderProfileBitmap(values, 4);
    // Channels clamped and truncated, on 0..255; red 0, green 1, blue 2.
    const int rows[3][3] = {{0, 100, 255}, {255, 50, 10}, {20, 60, 200}};
    // The pixel holds the palette index, which equals the channel number. In column 0 red's light
    // run on its way from 0 up to 255 passes green's sample on row 100, and the sample must still
    // show there: points win over runs.
    for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(At(*bitmap, x, rows[x][c]), c) << x << " " << c;
    const QImage picture = BitmapToImage(*bitmap);
    // QImage counts rows from the top, so plot row r is at y = 255 - r. The mask drops the alpha
    // byte.
    EXPECT_EQ(picture.pixel(0, 255) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(picture.pixel(1, 255 - 50) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(picture.pixel(0, 0) & 0xFFFFFF, 0x0000FFu);
    // The runs between points are the light colours.
    const int between = At(*bitmap, 1, 200);
    EXPECT_EQ(between, 3);
    EXPECT_EQ(picture.pixel(1, 255 - 200) & 0xFFFFFF, 0xFFC0C0u);
}

// A column's painted run [first, end) of the colour, or {0, 0} when none.
std::pair<int, int> RunOf(const OZO_BMP& bitmap, int x, uint8_t colour) {
    // The end is one past the last row of the colour, so rows 50 to 74 read as {50, 75}. A gap
    // inside would not show, as only the first and the last row are kept.
    int first = -1, end = -1;
    for (int r = 0; r < 256; ++r)
        if (At(bitmap, x, r) == colour) {
            if (first < 0) first = r;
            end = r + 1;
        }
    return first < 0 ? std::pair{0, 0} : std::pair{first, end};
}

TEST(LineProfileJoin, FirstInnerPointSplitsAtTheMidpoints) {
    struct Case {
        // The rows of three neighbouring samples; the join is drawn at the middle one, b. The runs
        // are half-open, and in directions 1 means rising and 2 falling.
        int a, b, c;
        std::pair<int, int> column0, column1;
        int end;
        uint8_t directions[3];
        bool crossing;
    };
    // For 100, 50, 60 the midpoints are 75 and 55. The valley takes the lower one, so column 0 is
    // painted from 55 to 100 and column 1 from 50 to 55. For 100, 50, 10 the line goes on falling
    // and the split stays at 75, the midpoint of a and b. The entry before the first step is the
    // opposite of that step's direction.
    const Case cases[] = {
        {100, 50, 10, {75, 100}, {50, 75}, 75, {1, 2, 2}, false},    // falling, falling
        {100, 50, 60, {55, 100}, {50, 55}, 55, {1, 2, 1}, false},    // falling, rising: the lower midpoint
        {100, 50, 20, {75, 100}, {50, 75}, 75, {1, 2, 2}, false},
        {100, 50, 52, {51, 100}, {50, 51}, 51, {1, 2, 1}, false},
        {100, 90, 30, {95, 100}, {90, 95}, 95, {1, 2, 2}, false},
        {10, 50, 40, {10, 45}, {45, 50}, 45, {2, 1, 2}, false},      // rising, falling: the higher midpoint
        {10, 50, 100, {10, 30}, {30, 50}, 30, {2, 1, 1}, false},     // rising, rising
        {10, 10, 10, {0, 0}, {0, 0}, 10, {2, 1, 1}, false},          // flat: empty runs
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(std::to_string(t.a) + "," + std::to_string(t.b) + "," + std::to_string(t.c));
        // The third column is there to show that joining at index 1 paints only columns 0 and 1.
        OZO_BMP bitmap(3, 256, 8, false, 0);
        // RunOf looks for colour 9, so the background must hold something else; white also matches
        // what the renderer draws on.
        FillWhite(bitmap);
        ProfileJoins joins(3);
        DrawJoin(bitmap, joins, 1, t.a, t.b, t.c, 9);
        EXPECT_EQ(RunOf(bitmap, 0, 9), t.column0);
        EXPECT_EQ(RunOf(bitmap, 1, 9), t.column1);
        EXPECT_EQ(RunOf(bitmap, 2, 9), (std::pair{0, 0}));
        EXPECT_EQ(joins.end[1], t.end);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(joins.direction[size_t(k)], t.directions[k]) << k;
        EXPECT_EQ(joins.crossing[2] != 0, t.crossing);
    }
}

TEST(LineProfileJoin, LaterPointsFollowTheDirectionTable) {
    // Column 2 with the directions of columns 1 and 2, the crossings of columns 1 and 2 and the run
    // end of column 1 given.
    struct Case {
        const char* name;
        // p is the direction of the step into column 1, d that of the step into column 2. Together
        // they select the group of rules, and the crossing flags, the previous end and c then
        // decide within it.
        uint8_t p, d;
        bool crossedBefore, crossedHere;
        int previousEnd, a, b, c;
        std::pair<int, int> run;
        int end;
        bool crossing;
    };
    // Trace of "valley under the last end": the line falls from 50 to 20 and rises to 30, and
    // column 1's run ended at 40. Column 2 is painted from 20 up to 40; since 30 is below 40, the
    // new end is 30 and the next column is marked as crossed. With a previous end of 25 the run
    // stops at 25, that end is kept and no mark is set. A column already marked as crossed paints
    // nothing, and its end becomes b itself.
    const Case cases[] = {
        {"rising on", 1, 1, false, false, 0, 10, 20, 30, {10, 20}, 20, false},
        {"rising to a peak above a", 1, 1, false, false, 0, 10, 20, 15, {10, 20}, 15, true},
        {"rising to a peak below a", 1, 1, false, false, 0, 10, 20, 5, {10, 20}, 10, false},
        {"turning down", 1, 2, false, false, 40, 50, 20, 10, {20, 40}, 40, false},
        {"valley after a crossing", 1, 2, true, false, 40, 50, 20, 30, {20, 50}, 30, true},
        {"valley under the last end", 1, 2, false, false, 40, 50, 20, 30, {20, 40}, 30, true},
        {"valley over the last end", 1, 2, false, false, 25, 50, 20, 30, {20, 25}, 25, false},
        {"valley crossed here", 1, 2, false, true, 40, 50, 20, 30, {0, 0}, 20, false},
        {"turning up", 2, 1, false, false, 15, 10, 40, 50, {15, 40}, 15, false},
        {"peak after a crossing", 2, 1, true, false, 15, 10, 40, 20, {10, 40}, 20, true},
        {"peak over the last end", 2, 1, false, false, 15, 10, 40, 20, {15, 40}, 20, true},
        {"peak under the last end", 2, 1, false, false, 25, 10, 40, 20, {25, 40}, 25, false},
        {"peak crossed here", 2, 1, false, true, 15, 10, 40, 20, {0, 0}, 40, false},
        {"falling to a valley under a", 2, 2, false, false, 0, 50, 30, 40, {30, 50}, 40, true},
        {"falling to a valley over a", 2, 2, false, false, 0, 50, 30, 60, {30, 50}, 50, false},
        {"falling on", 2, 2, false, false, 0, 50, 30, 10, {30, 50}, 50, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        OZO_BMP bitmap(4, 256, 8, false, 0);
        FillWhite(bitmap);
        // Four entries, because the join at index 2 also writes the direction and crossing of
        // index 3 for the next point.
        ProfileJoins joins(4);
        // These five assignments stand for what earlier joins would have left behind, so each row
        // of the table can be tested without drawing a curve that leads up to it.
        joins.direction[1] = t.p;
        joins.direction[2] = t.d;
        joins.crossing[1] = t.crossedBefore;
        joins.crossing[2] = t.crossedHere;
        joins.end[1] = t.previousEnd;
        DrawJoin(bitmap, joins, 2, t.a, t.b, t.c, 9);
        EXPECT_EQ(RunOf(bitmap, 2, 9), t.run);
        EXPECT_EQ(joins.end[2], t.end);
        EXPECT_EQ(joins.crossing[3] != 0, t.crossing);
        // The next step's direction depends only on b and c. No case here has them equal, so this
        // line says nothing about level steps.
        EXPECT_EQ(joins.direction[3], t.b < t.c ? 1 : 2);
    }
}

TEST(LineProfileCopy, LinesForRgbComplexAndRealValues) {
    const std::vector<uint32_t> xs = {3, 4}, ys = {7, 8};
    // Channels are limited to 0..255 and truncated: 300 becomes 255, -4 becomes 0 and 1.9 becomes
    // 1.
    EXPECT_EQ(ProfileCopyText({PixelValue::Rgb(10, 300, -4), PixelValue::Rgb(1.9, 2, 3)}, xs, ys),
              "3 \t 7 \t 10 \t 255 \t 0 \r\n4 \t 8 \t 1 \t 2 \t 3 \r\n");
    // A triple is written like a colour; NaN becomes 0, 256 becomes 255 and 0.5 becomes 0.
    EXPECT_EQ(ProfileCopyText({PixelValue::Triple(kNaN, 256, 0.5)}, {1}, {2}), "1 \t 2 \t 0 \t 255 \t 0 \r\n");
    EXPECT_EQ(ProfileCopyText({PixelValue::Complex(1.5, -2), PixelValue::Complex(0, 1e20)}, xs, ys),
              "3 \t 7 \t 1.5 \t -2 \r\n4 \t 8 \t 0 \t 1e+20 \r\n");
    // A real sample is written with a second value of 0, so its lines have the same four columns
    // as complex ones.
    EXPECT_EQ(ProfileCopyText(Reals({0.25, 65535}), xs, ys), "3 \t 7 \t 0.25 \t 0 \r\n4 \t 8 \t 65535 \t 0 \r\n");
}

// ---- the window through the viewer ----------------------------------------------------------------

struct Questions {
    // Answers each question with OK at once and keeps its text, so a test neither blocks on a box
    // nor misses one. The hook captures this object, so the destructor has to take it out again.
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

// A clipboard in memory whose steps can be made to fail one at a time. Data is kept only by a step
// that succeeds, so an empty text afterwards shows that the copy never got as far as setting it.
struct TextClipboard : ViewerClipboard {
    bool failOpen = false, failEmpty = false, failBitmap = false, failText = false;
    QByteArray bytes;
    QString text;
    bool Open() override { return !failOpen; }
    bool Empty() override { return !failEmpty; }
    bool SetBitmap(const QByteArray& b, const QImage&) override {
        if (failBitmap) return false;
        bytes = b;
        return true;
    }
    bool SetText(const QString& t) override {
        if (failText) return false;
        text = t;
        return true;
    }
    void Close() override {}
};

// The viewport point that shows the image point at zoom 1.
QPoint ViewportPointOf(OZO_ImgView& v, QPoint image) {
    // Goes from image to client coordinates by adding the status bar's height, then to viewport
    // coordinates by subtracting the client position of the viewport's corner. Taking that corner
    // from the viewer keeps the tests independent of the bar's actual height.
    return image + QPoint(0, v.StatusBarHeight()) - v.ViewportToClient(QPoint(0, 0));
}

void Mouse(OZO_ImgView& v, QEvent::Type type, QPoint image, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPoint at = ViewportPointOf(v, image);
    // Local and global positions come from the same point, so a handler reading either one sees
    // the same place.
    QMouseEvent event(type, QPointF(at), QPointF(v.viewport()->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(v.viewport(), &event);
}

// Draws a right-button line from a to b.
void DrawLine(OZO_ImgView& v, QPoint a, QPoint b) {
    // As in Qt's own events, the move names no button of its own but lists the right one as held,
    // and the release no longer lists it.
    Mouse(v, QEvent::MouseButtonPress, a, Qt::RightButton, Qt::RightButton);
    Mouse(v, QEvent::MouseMove, b, Qt::NoButton, Qt::RightButton);
    Mouse(v, QEvent::MouseButtonRelease, b, Qt::RightButton, Qt::NoButton);
}

std::unique_ptr<OZO_Image> Ramp8(int width, int height) {
    // The value at (x, y) is x + 3y modulo 256, so neighbours on a row differ by 1 and expected
    // samples can be worked out by hand: (10, 5) holds 25.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t((x + 3 * y) % 256);
    return MakeImage<uint8_t>(2, width, height, pixels);
}

TEST(LineProfileWindow, TheRightButtonLineOpensAProfileOfItsPoints) {
    auto v = OpenViewer(Ramp8(40, 30));
    DrawLine(*v, QPoint(10, 5), QPoint(20, 5));
    OZO_LProf* profile = v->ProfileWindow();
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(v->profileWindowOpen);
    // Both ends count: columns 10 to 20 are 11 points.
    EXPECT_EQ(profile->count, 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(profile->xs[size_t(i)], uint32_t(10 + i));
        EXPECT_EQ(profile->ys[size_t(i)], 5u);
        EXPECT_EQ(profile->values[size_t(i)].d1, double((10 + i + 15) % 256));
    }
    // A line with few points is stretched to a plot 512 pixels wide.
    EXPECT_EQ(profile->Plot()->size(), QSize(512, 256));
    EXPECT_EQ(profile->windowTitle(), QStringLiteral("Line Profile test picture "));
    // The point under the mouse: 11 points over 512 pixels.
    EXPECT_EQ(profile->PointAt(0), 0);
    EXPECT_EQ(profile->PointAt(511), 10);
    // Each point covers 512 / 11, about 46.5 pixels, so pixel 47 is the first that belongs to
    // point 1; pixel 511 gives 511 * 11 / 512 = 10.98 and so point 10.
    EXPECT_EQ(profile->PointAt(47), 1);
    // Closing the window removes the line.
    profile->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(v->ProfileWindow(), nullptr);
    EXPECT_FALSE(v->profileWindowOpen);
    // Equal ends are how the viewer says there is no line.
    EXPECT_EQ(v->lineEnd, v->lineStart);
}

TEST(LineProfileWindow, SixHundredPointsGetAPixelEach) {
    auto v = OpenViewer(Ramp8(640, 8));
    DrawLine(*v, QPoint(0, 2), QPoint(599, 2));
    OZO_LProf* profile = v->ProfileWindow();
    ASSERT_NE(profile, nullptr);
    ASSERT_EQ(profile->count, 600);
    EXPECT_EQ(profile->Plot()->size(), QSize(600, 256));
    EXPECT_EQ(profile->PointAt(0), 0);
    EXPECT_EQ(profile->PointAt(345), 345);
    // A position beyond the plot is held at the last point, so it cannot index past the samples.
    EXPECT_EQ(profile->PointAt(10000), 599);
    // As seen: the grab is the bitmap, pixel for pixel.
    const QImage grab = profile->Plot()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage bitmap = BitmapToImage(*profile->Bitmap()).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(grab.size(), bitmap.size());
    EXPECT_EQ(grab, bitmap);
    // Each sample black in its column, counted from the bottom: the values rise 0..255 and wrap.
    for (int x : {0, 100, 255, 256, 599}) {
        // On row 2 the samples are x + 6 modulo 256: column 100 holds 106 and column 255 holds 5.
        // The largest is 255, so the scale is 1 and each value is its own row.
        const int value = (x + 6) % 256;
        const int row = int(std::trunc(value * 255.0 / 255.0));
        EXPECT_EQ(grab.pixel(x, 255 - row) & 0xFFFFFF, 0u) << x;
    }
    profile->close();
}

TEST(LineProfileWindow, AClickDrawsNothingAndOpensNothing) {
    auto v = OpenViewer(Ramp8(40, 30));
    // Grabbed before the press, to show at the end that the click left no trace of a line in the
    // picture.
    const QImage before = v->viewport()->grab().toImage();
    Mouse(*v, QEvent::MouseButtonPress, QPoint(12, 9), Qt::RightButton, Qt::RightButton);
    Mouse(*v, QEvent::MouseButtonRelease, QPoint(12, 9), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(v->ProfileWindow(), nullptr);
    EXPECT_EQ(v->lineStart, v->lineEnd);
    EXPECT_EQ(v->viewport()->grab().toImage(), before);
}

TEST(LineProfileWindow, TheReadOutInMetresAndTheMarker) {
    auto v = OpenViewer(Ramp8(60, 60));
    v->metresPerPixel = 0.001;
    DrawLine(*v, QPoint(30, 40), QPoint(50, 40));
    OZO_LProf* profile = v->ProfileWindow();
    ASSERT_NE(profile, nullptr);
    // Pixel 0 is the first point, (30, 40). Its value is 30 + 3 * 40 = 150, its place 30 and 40
    // times 0.001 m, and the length 20 steps of 0.001 m.
    profile->OnMouseMove(0);
    EXPECT_EQ(profile->StatusText(0), QStringLiteral(" x=0.03 m"));
    EXPECT_EQ(profile->StatusText(1), QStringLiteral(" y=0.04 m"));
    EXPECT_EQ(profile->StatusText(2), QStringLiteral(" i=150"));
    EXPECT_EQ(profile->StatusText(3), QStringLiteral("length=0.02 m"));
    EXPECT_EQ(v->marker, QPoint(30, 40));
    profile->OnHover(true);
    EXPECT_TRUE(v->markerShown);
    profile->OnHover(false);
    EXPECT_FALSE(v->markerShown);
    // Uncalibrated: pixels.
    v->metresPerPixel = 0;
    DrawLine(*v, QPoint(3, 4), QPoint(6, 8));
    // The first profile was still open when the second line was drawn, so the window is asked for
    // again and the old pointer is not used any more.
    profile = v->ProfileWindow();
    ASSERT_NE(profile, nullptr);
    // The last pixel is the end point, (6, 8). The steps of 3 and 4 from the start give a length
    // of 5.
    profile->OnMouseMove(511);
    EXPECT_EQ(profile->StatusText(0), QStringLiteral(" x=6"));
    EXPECT_EQ(profile->StatusText(1), QStringLiteral(" y=8"));
    EXPECT_EQ(profile->StatusText(3), QStringLiteral("length=5 pix"));
    EXPECT_EQ(v->marker, QPoint(6, 8));
    profile->close();
}

TEST(LineProfileWindow, ValueReadOutsByType) {
    struct Case {
        std::unique_ptr<OZO_Image> image;
        const char* text;
    };
    // Not const, because each image is moved out into its viewer. Images with several values per
    // pixel are given plane by plane: at x = 2 the colour planes hold 3, 30 and 9, and the complex
    // ones 1.5 and -2.
    Case cases[] = {
        {MakeImage<uint16_t>(3, 4, 1, {1, 2, 65535, 4}), " i=65535"},
        {MakeImage<uint32_t>(5, 4, 1, {1, 2, 4000000000u, 4}), " i=4000000000"},
        {MakeImage<float>(6, 4, 1, {1, 2, 2.5f, 4}), " i=2.5"},
        {MakeImage<uint8_t>(4, 4, 1, {1, 2, 3, 4, 10, 20, 30, 40, 7, 8, 9, 10}), "r=3; g=30; b=9"},
        {MakeImage<double>(8, 4, 1, {1, 2, 1.5, 4, 0, 0, -2, 0}), " Re=1.5, Im=-2"},
    };
    for (Case& t : cases) {
        SCOPED_TRACE(t.text);
        auto v = OpenViewer(std::move(t.image));
        DrawLine(*v, QPoint(0, 0), QPoint(3, 0));
        OZO_LProf* profile = v->ProfileWindow();
        ASSERT_NE(profile, nullptr);
        // Pixel 256 of 512 with four points: 256 * 4 / 512 = 2, the third sample, which is the one
        // each text names.
        profile->OnMouseMove(2 * 512 / 4);
        EXPECT_EQ(profile->StatusText(2), QString::fromLatin1(t.text));
        profile->close();
    }
}

TEST(LineProfileWindow, AdjustingTheLine) {
    Questions questions;
    auto v = OpenViewer(Ramp8(100, 100));
    DrawLine(*v, QPoint(10, 10), QPoint(30, 20));
    // A QPointer turns null when its window is deleted, which is how the test later sees that the
    // old profile is gone.
    QPointer<OZO_LProf> profile = v->ProfileWindow();
    ASSERT_NE(profile, nullptr);
    // Builds a replacement for running the dialog: it fills in the four fields, accepts and
    // returns the result, as a person pressing OK would. The texts are captured by value because
    // the function is called after answer has returned.
    auto answer = [](std::vector<QString> texts) {
        return [texts](OZO_LAdustDlg& d) {
            const int ids[4] = {profile_ids::kStartX, profile_ids::kStartY, profile_ids::kEndX, profile_ids::kEndY};
            for (int i = 0; i < 4; ++i) d.Edit(ids[i])->setText(texts[size_t(i)]);
            d.accept();
            return d.result();
        };
    };
    // The dialog opens with the line's ends.
    profile->runAdjustDialog = [](OZO_LAdustDlg& d) {
        EXPECT_EQ(d.Edit(profile_ids::kStartX)->text(), QStringLiteral("10"));
        EXPECT_EQ(d.Edit(profile_ids::kEndY)->text(), QStringLiteral("20"));
        // Rejecting leaves the line as it was, so this first run only looks at the initial fields.
        return int(QDialog::Rejected);
    };
    profile->OnAdjustLine();
    // An end equal to the start keeps the line and its window.
    profile->runAdjustDialog = answer({"40", "40", "40", "40"});
    profile->OnAdjustLine();
    // Handles anything that may have been posted, so the checks below would notice a late change
    // to the line.
    QCoreApplication::processEvents();
    EXPECT_EQ(v->ProfileWindow(), profile.data());
    EXPECT_EQ(v->lineStart, QPoint(10, 10));
    EXPECT_EQ(v->lineEnd, QPoint(30, 20));
    // Not an integer: the message, the dialog stays open.
    profile->runAdjustDialog = [&](OZO_LAdustDlg& d) {
        d.Edit(profile_ids::kStartX)->setText(QStringLiteral("1.5"));
        // Accepting with a field that is no integer must not close the dialog, so the result is
        // still Rejected. The exchange called next fails as well, which is why the test looks at
        // the first message and not at their number.
        d.accept();
        EXPECT_EQ(d.result(), int(QDialog::Rejected));
        EXPECT_FALSE(d.DoDataExchange());
        return int(QDialog::Rejected);
    };
    questions.asked.clear();
    profile->OnAdjustLine();
    ASSERT_FALSE(questions.asked.empty());
    EXPECT_EQ(questions.asked[0], "Please enter an integer.");
    // A start outside the image is clamped; the end is posted and opens a new profile.
    profile->runAdjustDialog = answer({"-5", "7", "30", "200"});
    profile->OnAdjustLine();
    // The start is changed at once, with -5 raised to 0. The end follows only when its posted
    // event is handled, and lineAdjusting stays set between the two.
    EXPECT_EQ(v->lineStart, QPoint(0, 7));
    EXPECT_TRUE(v->lineAdjusting);
    QCoreApplication::processEvents();
    EXPECT_FALSE(v->lineAdjusting);
    // The picture is 100 rows high, so 200 is brought down to the last row, 99.
    EXPECT_EQ(v->lineEnd, QPoint(30, 99));
    // processEvents does not carry out deferred deletions, so they are sent explicitly before the
    // old window is expected to be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(profile.isNull());
    OZO_LProf* adjusted = v->ProfileWindow();
    ASSERT_NE(adjusted, nullptr);
    EXPECT_EQ(adjusted->xs.front(), 0u);
    EXPECT_EQ(adjusted->ys.front(), 7u);
    EXPECT_EQ(adjusted->xs.back(), 30u);
    EXPECT_EQ(adjusted->ys.back(), 99u);
    adjusted->close();
}

TEST(LineProfileWindow, CopyPutsTheBitmapAndTheLines) {
    Questions questions;
    auto v = OpenViewer(MakeImage<float>(6, 3, 1, {0.5f, -1.0f, 2.0f}));
    TextClipboard board;
    v->clipboard = &board;
    DrawLine(*v, QPoint(0, 0), QPoint(2, 0));
    OZO_LProf* profile = v->ProfileWindow();
    ASSERT_NE(profile, nullptr);
    profile->OnCopy();
    EXPECT_TRUE(questions.asked.empty());
    // One line per point with x, y, the sample and a 0, printed in short form: -1.0f appears as
    // -1.
    EXPECT_EQ(board.text, QStringLiteral("0 \t 0 \t 0.5 \t 0 \r\n1 \t 0 \t -1 \t 0 \r\n2 \t 0 \t 2 \t 0 \r\n"));
    EXPECT_EQ(board.bytes, BitmapFileBytes(*profile->Bitmap()));
    // Each failing step ends the copy with its message.
    struct Case {
        // A pointer to one of the fake's flags, so each row of the table can name the step that is
        // to fail.
        bool TextClipboard::*step;
        const char* message;
    };
    const Case cases[] = {
        {&TextClipboard::failOpen, "Cannot open the Clipboard"},
        {&TextClipboard::failEmpty, "Cannot empty the Clipboard"},
        {&TextClipboard::failBitmap, "Unable to set bitmap  on Clipboard"},
        {&TextClipboard::failText, "Unable to set text on Clipboard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TextClipboard failing;
        failing.*(c.step) = true;
        v->clipboard = &failing;
        questions.asked.clear();
        profile->OnCopy();
        // The whole list is compared: exactly one message, so no later step runs and complains
        // too. The text is empty in all four cases, even when the bitmap was accepted.
        EXPECT_EQ(questions.asked, std::vector<std::string>{c.message});
        EXPECT_TRUE(failing.text.isEmpty());
    }
    // The last fake died with its loop pass, and board is destroyed before the viewer, so the
    // viewer must not keep a pointer to either.
    v->clipboard = nullptr;
    profile->close();
}

}  // namespace
