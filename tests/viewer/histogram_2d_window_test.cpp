// The 2-D histogram window: the canvas layout of the three panels, the read-out, the cell overlay
// in the viewer picture, HSI and copy.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "engine/image.h"
#include "platform/events/window_messages.h"
#include "tests/platform/message_recorder.h"
#include "tests/support/images.h"
#include "tests/viewer/view_window.h"
#include "viewer/bitmap_file.h"
#include "viewer/histogram_2d_window.h"

namespace {

using namespace OZOengine;
using namespace viewer_ids;
using ozotest::MakeImage;
using ozotest::OpenViewer;

// The alpha byte is dropped, so pixels of the canvas and of a grabbed widget compare by colour
// alone.
QRgb Rgb(QRgb c) { return c & 0xFFFFFFu; }
QRgb Grey(uint32_t g) { return qRgb(int(g), int(g), int(g)) & 0xFFFFFFu; }

// An RGB image of w x h from per-pixel (r, g, b).
std::unique_ptr<OZO_Image> RgbImage(int w, int h, const std::vector<std::array<uint8_t, 3>>& pixels) {
    const size_t n = size_t(w) * size_t(h);
    std::vector<uint8_t> planes(3 * n);
    // The planes follow one another: pixels (1, 2, 3) and (200, 100, 50) become 1, 200, 2, 100, 3,
    // 50.
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) planes[size_t(c) * n + i] = pixels[i][size_t(c)];
    return MakeImage<uint8_t>(4, w, h, planes);
}

// Stands in for the system clipboard: each step reports success, and both forms of the picture are
// kept for the test to inspect.
struct FakeClipboard : ViewerClipboard {
    QByteArray bytes;
    QImage image;
    bool Open() override { return true; }
    bool Empty() override { return true; }
    bool SetBitmap(const QByteArray& b, const QImage& i) override {
        bytes = b;
        image = i;
        return true;
    }
    void Close() override {}
};

// Canvas positions of the cells of the three RGB panels, in the order they are laid (a later panel
// wins a shared position).
QPoint RedGreen(int r, int g) { return QPoint(256 + r, 256 - r + g); }
// Two panels share positions only where a channel is 0: GreenBlue(g, 0) is RedGreen(0, g),
// BlueRed(0, r) is RedGreen(r, 0), and BlueRed(b, 0) is GreenBlue(0, b).
QPoint GreenBlue(int g, int b) { return QPoint(256 - b, 256 + g); }
QPoint BlueRed(int b, int r) { return QPoint(256 + r - b, 256 - r); }

TEST(Histogram2d, GreyKFillsCellKKOfEveryPanelAndHoveringItHighlightsEveryPixel) {
    const int k = 90;
    auto v = OpenViewer(RgbImage(6, 5, std::vector<std::array<uint8_t, 3>>(30, {k, k, k})));
    // Taken before the histogram opens, as the baseline for both the highlighted and the cleared
    // picture.
    const QImage before = v->viewport()->grab().toImage();
    ASSERT_TRUE(v->StateOf(kHistogram2D).enabled);
    v->OnCommand(kHistogram2D);
    OZO_2DHistoWnd* w = v->histogram2dWindow;
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "2DHistogram test picture");
    EXPECT_FALSE(v->StateOf(kHistogram2D).enabled);
    // With k = 90 the three cells lie at (346, 256), (166, 346) and (256, 166), each holding all
    // 30 pixels.
    for (const QPoint p : {RedGreen(k, k), GreenBlue(k, k), BlueRed(k, k)}) {
        EXPECT_EQ(w->CountAt(p.x(), p.y()), 30u) << p.x() << "," << p.y();
        EXPECT_EQ(Rgb(w->Canvas().pixel(p)), Grey(30));
        w->OnMouseMove(p.x(), p.y());
        EXPECT_EQ(w->LabelText(3), "count=30");
        // Pending events run before the grab, so that anything the mouse move left in the queue
        // has taken effect.
        QCoreApplication::processEvents();
        const QImage after = v->viewport()->grab().toImage();
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_NE(Rgb(after.pixel(x, y)), Rgb(before.pixel(x, y))) << x << "," << y;
    }
    // An empty cell clears the overlay.
    w->OnMouseMove(RedGreen(k + 1, k).x(), RedGreen(k + 1, k).y());
    // No events are processed here: the flag has to be down as soon as the mouse move returns.
    EXPECT_FALSE(v->cellOverlayOn);
    EXPECT_EQ(v->viewport()->grab().toImage(), before);
}

TEST(Histogram2d, EveryOccupiedCellOfARandomImageSitsAtItsPlaceWithItsCountAsGrey) {
    // The seed is fixed and the generator's sequence is set by the standard, so a failure repeats
    // with the same picture.
    std::mt19937 random(17);
    std::vector<std::array<uint8_t, 3>> pixels(64 * 48);
    // Few distinct values, so that cells reach counts above 255.
    for (auto& p : pixels)
        for (auto& c : p) c = uint8_t((random() % 3) * 100);
    // Forty pixels of arbitrary colour add sparse cells, away from the 9 crowded ones that three
    // values per channel give each panel.
    for (int i = 0; i < 40; ++i) pixels[size_t(i)] = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
    auto v = OpenViewer(RgbImage(64, 48, pixels));
    v->OnCommand(kHistogram2D);
    OZO_2DHistoWnd* w = v->histogram2dWindow;
    ASSERT_TRUE(w);
    // Counts made here, laid blue/red, then red/green, then green/blue.
    std::map<std::pair<int, int>, uint32_t> at;
    std::map<std::array<int, 2>, uint32_t> rg, gb, br;
    for (const auto& p : pixels) {
        ++rg[{p[0], p[1]}];
        ++gb[{p[1], p[2]}];
        ++br[{p[2], p[0]}];
    }
    // Every cell of a panel is laid, empty ones too: an empty cell of a later panel hides an
    // occupied one of an earlier panel at the same place.
    auto lay = [&](std::map<std::array<int, 2>, uint32_t>& panel, QPoint (*place)(int, int)) {
        // Assignment, not addition, lets the later panel win. A pixel (0, 100, 200) fills
        // red/green cell (0, 100) at (256, 356), but green/blue cell (100, 0) lies there too and
        // replaces its count, even with 0.
        for (int u = 0; u < 256; ++u)
            for (int w2 = 0; w2 < 256; ++w2) {
                const auto it = panel.find({u, w2});
                const QPoint p = place(u, w2);
                at[{p.x(), p.y()}] = it == panel.end() ? 0u : it->second;
            }
    };
    lay(br, BlueRed);
    lay(rg, RedGreen);
    lay(gb, GreenBlue);
    // Zeros may go only after all three panels are laid, since until then they hide earlier
    // counts. From here on a missing position means an empty one, and the map's size is the number
    // of occupied positions.
    std::erase_if(at, [](const auto& e) { return e.second == 0; });
    size_t occupied = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const auto it = at.find({x, y});
            const uint32_t n = it == at.end() ? 0u : it->second;
            ASSERT_EQ(w->CountAt(x, y), n) << x << "," << y;
            if (n) {
                ++occupied;
                ASSERT_EQ(Rgb(w->Canvas().pixel(x, y)), Grey(std::min<uint32_t>(n, 255))) << x << "," << y;
            } else {
                // A position without a count, inside a panel or outside, keeps its tint. TintAt
                // has to return it with the alpha byte clear, because the canvas side is masked.
                ASSERT_EQ(Rgb(w->Canvas().pixel(x, y)), w->TintAt(x, y)) << x << "," << y;
            }
        }
    // Equal numbers also prove that no expected position falls outside the 512 x 512 positions
    // scanned.
    EXPECT_EQ(occupied, at.size());
    // Guards the test itself: without a count above 255 the cap on the grey value would go
    // untried.
    EXPECT_TRUE(std::any_of(at.begin(), at.end(), [](const auto& e) { return e.second > 255; }));
}

TEST(Histogram2d, ACountOf1000ShowsGrey255AndOf3Grey3) {
    // 1003 pixels less the 3 overwritten below leave exactly 1000 in red/green cell (200, 10).
    std::vector<std::array<uint8_t, 3>> pixels(1003, {200, 10, 0});
    for (int i = 0; i < 3; ++i) pixels[size_t(i)] = {40, 50, 0};
    auto v = OpenViewer(RgbImage(1003, 1, pixels));
    v->OnCommand(kHistogram2D);
    OZO_2DHistoWnd* w = v->histogram2dWindow;
    EXPECT_EQ(Rgb(w->Canvas().pixel(RedGreen(200, 10))), Grey(255));
    EXPECT_EQ(Rgb(w->Canvas().pixel(RedGreen(40, 50))), Grey(3));
}

TEST(Histogram2d, TheReadOutNamesTheCellAndTheBackgroundChangesNothing) {
    // A recorder takes the viewer's place, so the messages the window sends can be counted. No
    // viewer command prepares the window here, hence the explicit calls to fill, lay out and
    // render, in that order.
    ozotest::Recorder viewer;
    TestApplication();
    OZO_2DHistoWnd w(&viewer, "2DHistogram x");
    auto image = RgbImage(4, 1, {{30, 60, 0}, {30, 60, 0}, {0, 60, 7}, {30, 0, 7}});
    ASSERT_EQ(w.Fill(*image), 0);
    w.LayOutRgbCounts();
    w.RenderCanvas();
    const QPoint cell = RedGreen(30, 60);
    w.OnMouseMove(cell.x(), cell.y());
    EXPECT_EQ(w.LabelText(0), "r=30");
    EXPECT_EQ(w.LabelText(1), "g=60");
    // Blue is not an axis of the red/green panel, so its label stays empty.
    EXPECT_EQ(w.LabelText(2), "");
    EXPECT_EQ(w.LabelText(3), "count=2");
    EXPECT_EQ(w.cellPanel, 0);
    EXPECT_EQ(w.cellFirst, 30);
    EXPECT_EQ(w.cellSecond, 60);
    ASSERT_EQ(viewer.received.size(), 1u);
    EXPECT_EQ(viewer.received[0].message, ozo::UM_2DHIST_CELL);
    // The grey background of the canvas: nothing.
    w.OnMouseMove(5, 5);
    // The labels keep the last cell and no second message goes out.
    EXPECT_EQ(w.LabelText(0), "r=30");
    EXPECT_EQ(viewer.received.size(), 1u);
    // The other panels store their cells by the channel that is 0.
    struct Case {
        QPoint at;
        int panel, first, second;
    };
    // GreenBlue(60, 0) is (256, 316), the same place as RedGreen(0, 60), and is expected as panel
    // 0 with r = 0, g = 60. With blue 7 the position moves to (249, 316), which belongs to
    // green/blue alone.
    for (const Case& c : {Case{GreenBlue(60, 0), 0, 0, 60}, Case{GreenBlue(60, 7), 1, 60, 7}, Case{BlueRed(7, 30), 2, 7, 30}}) {
        w.OnMouseMove(c.at.x(), c.at.y());
        EXPECT_EQ(w.cellPanel, c.panel) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(w.cellFirst, c.first);
        EXPECT_EQ(w.cellSecond, c.second);
    }
}

TEST(Histogram2d, InHsiTheMouseSendsNothingAndReadsHueSaturationIntensity) {
    ozotest::Recorder viewer;
    TestApplication();
    OZO_2DHistoWnd w(&viewer, "2DHistogram x");
    std::mt19937 random(2);
    std::vector<std::array<uint8_t, 3>> pixels(200);
    for (auto& p : pixels) p = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
    auto image = RgbImage(20, 10, pixels);
    ASSERT_EQ(w.Fill(*image), 0);
    w.OnCommand(OZO_2DHistoWnd::kHsi);
    EXPECT_EQ(w.colourSpace, 1);
    // A coarse sweep of the whole canvas, over panels and background alike; none of its moves may
    // reach the viewer.
    for (int y = 0; y < 512; y += 5)
        for (int x = 0; x < 512; x += 5) w.OnMouseMove(x, y);
    EXPECT_TRUE(viewer.received.empty());
    w.OnMouseMove(300, 100);  // hue/intensity: h = 156, i = 144
    // h = 256 - 100 = 156 and i = 300 - 156 = 144. Intensity runs against the direction of blue in
    // the RGB layout, where the same point would give 256 + 156 - 300 = 112.
    EXPECT_EQ(w.LabelText(0), "h=156");
    EXPECT_EQ(w.LabelText(1), "");
    EXPECT_EQ(w.LabelText(2), "i=144");
    w.OnMouseMove(100, 400);  // intensity/saturation: s = 111, i = 100
    // Saturation runs upwards, 511 - 400 = 111, while intensity equals x here.
    EXPECT_EQ(w.LabelText(1), "s=111");
    EXPECT_EQ(w.LabelText(2), "i=100");
    // Back to RGB: no HSI count stays on the canvas.
    w.OnCommand(OZO_2DHistoWnd::kRgb);
    // Only the set of positions matters, not the counts: a position listed here may still be
    // hidden by a later panel, so the loop below checks just the positions that are not listed.
    std::map<std::pair<int, int>, int> expected;
    for (const auto& p : pixels) {
        expected[{RedGreen(p[0], p[1]).x(), RedGreen(p[0], p[1]).y()}] = 1;
        expected[{GreenBlue(p[1], p[2]).x(), GreenBlue(p[1], p[2]).y()}] = 1;
        expected[{BlueRed(p[2], p[0]).x(), BlueRed(p[2], p[0]).y()}] = 1;
    }
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            if (!expected.count({x, y})) {
                ASSERT_EQ(w.CountAt(x, y), 0u) << x << "," << y;
            }
}

TEST(Histogram2d, CopyIsA512Square32BitTopDownBitmap) {
    auto v = OpenViewer(RgbImage(2, 1, {{1, 2, 3}, {200, 100, 50}}));
    FakeClipboard board;
    // Has to be set before the copy command, which hands its bitmap to the viewer's clipboard.
    v->clipboard = &board;
    v->OnCommand(kHistogram2D);
    v->histogram2dWindow->OnCommand(OZO_2DHistoWnd::kCopy);
    auto u32 = [&](int at) {
        uint32_t x;
        // Copied bytewise because header fields such as the one at 18 are not aligned for a 32-bit
        // read.
        std::memcpy(&x, board.bytes.constData() + at, 4);
        return x;
    };
    // File header, info header and pixels; rows of 32-bit pixels need no padding.
    ASSERT_EQ(board.bytes.size(), 14 + 40 + 512 * 512 * 4);
    EXPECT_TRUE(board.bytes.startsWith("BM"));
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(int32_t(u32(18)), 512);
    // A negative height marks a bitmap whose rows run from the top down.
    EXPECT_EQ(int32_t(u32(22)), -512);
    // The bit count takes only 16 bits; the cast drops the start of the next field.
    EXPECT_EQ(uint16_t(u32(28)), 32);
    EXPECT_EQ(u32(34), 512u * 512u * 4u);
    EXPECT_EQ(board.image.size(), QSize(512, 512));
    // Top-down: the first row in the file is the canvas' top row.
    const QPoint cell = RedGreen(1, 2);
    // The cell is at (257, 257), so its pixel starts at byte 54 + 4 * (257 * 512 + 257) = 527418.
    // Stored bottom-up, that place would hold canvas row 254 instead. Grey has equal channels, so
    // their order does not matter.
    EXPECT_EQ(u32(54 + 4 * (cell.y() * 512 + cell.x())) & 0xFFFFFFu, Grey(1));
}

}  // namespace
