// Hand-written projects replayed headless with the worker thread: labels, areas, distances,
// histogram runs and watersheds; turns and resizing; shapes from values; the crop; both FFTs. Each
// opens TIFF files written here with libtiff, and every saved result is read back with libtiff and
// compared with this file's own computation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "engine/core/pixel_format.h"
#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "engine/image.h"
#include "operands/image_operand.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/workbench/run_fakes.h"

namespace {

using namespace ozotest;
using namespace OZOengine::status_codes;

// The refusal test searches a box's text for this message as a substring, so the box may carry
// other words around it.
std::string Message(int code) { return OZOengine::OZO_EReport::GetMessageText(code); }

// Ids fill the grid eight to a line: id 1 gives Cell(0, 0), id 8 gives Cell(7, 0) and id 9 gives
// Cell(0, 1), so no two ids share a cell.
OZO_Rect CellOf(int id) { return Cell((id - 1) % 8, (id - 1) / 8); }

// A project log written block by block by the operations themselves; ids count from 1.
class ProjectLog {
public:
    // Nothing is opened here: the block is only written to the log, and the file is read during
    // the replay. The returned id is what later blocks name as their source.
    int Open(const std::string& path) {
        const int id = next_++;
        OZO_ifopenOp(id, path, CellOf(id)).AppendRecordTo(lines);
        return id;
    }
    int Value(const std::string& text) {
        const int id = next_++;
        OZO_vsetOp(id, text, CellOf(id)).AppendRecordTo(lines);
        return id;
    }
    // The numeric code picks the operation class; the object lives just long enough to write its
    // block. The source must be an id returned by an earlier call, because its block has to come
    // first in the log.
    int Apply(int code, int source) {
        const int id = next_++;
        std::unique_ptr<OZO_Oper> op(CreateOperation(code));
        op->SetOperandIds(source, CellOf(source), id, CellOf(id));
        op->AppendRecordTo(lines);
        return id;
    }
    // A save makes no operand, so it takes no id and the numbering of later blocks does not shift.
    // Each save is given the same base path; a test finds its file through the operand's own
    // output name, in SizedReplay::Saved.
    void Save(int source, const std::string& folder) {
        OZO_ifsaveOp(source, folder + "/saved", CellOf(source), 1).AppendRecordTo(lines);
    }
    TextLines lines;

private:
    // The id for the next block that makes an operand; Open, Value and Apply each use one up, and
    // Save leaves it alone.
    int next_ = 1;
};

// Each test gets a fresh folder and project. The order within a test is fixed: write the source
// files, build the log, replay it, check that no message box came up, and only then read the saved
// files or the operands.
class SizedReplay : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        OZOengine::OZO_EReport::PopulateMessages();
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on without
        // its folder.
        ASSERT_FALSE(dir.File("").empty());
    }

    // Replays the log to its end; true when the run ended.
    bool Replay(const TextLines& lines) {
        // The lines must be in the log before the replay starts, as the replay takes its blocks
        // from there.
        p.Logs().TakeOperationLines(lines);
        p.StartReplay();
        // True says only that the run came to its end, not that its steps worked: a run with a
        // refused step also returns true. That is why the tests look at p.boxes as well.
        return p.RunToEnd();
    }

    // Gives null both for an id that is not in the store and for an operand that is not an image,
    // so a caller that is not sure of the operand checks the result first.
    OZO_ImgOpd* ImageOperand(int id) { return dynamic_cast<OZO_ImgOpd*>(p.operands.Store().FindById(id)); }

    // libtiff's reading of the file the save of operand id wrote.
    Read Saved(int id) {
        // The checks here are EXPECT with an early return, because ASSERT needs a void function. A
        // missing operand gives an empty Read, and the caller's own comparisons then fail too.
        OZO_Operand* operand = p.operands.Store().FindById(id);
        EXPECT_NE(operand, nullptr) << id;
        if (!operand) return {};
        const Read r = ReadWithLibtiff(operand->OutputBaseName() + ".tif");
        EXPECT_TRUE(r.ok) << operand->OutputBaseName();
        return r;
    }

    // Cuts the two characters of "/x" off the path of a file named x, which leaves the folder
    // without a closing slash; Save puts its own slash before "saved".
    std::string Folder() const { return dir.File("x").substr(0, dir.File("x").size() - 2); }

    // Declared before the project, so it is destroyed after it: the folder outlasts everything in
    // p that may still refer to its files.
    TempDir dir;
    Project p;
};

// The elements of a saved file as T (the file's own sample size must be T's).
template <class T>
std::vector<T> Elements(const Read& r) {
    // This does not stop the function. With a wrong sample size the bytes are still regrouped as
    // T, so the caller's comparison fails as well.
    EXPECT_EQ(r.bitsPerSample, 8 * sizeof(T));
    std::vector<T> out(r.rows.size() / sizeof(T));
    // Copying the bytes avoids reading them through a pointer of another type, which could break
    // alignment and aliasing rules.
    std::memcpy(out.data(), r.rows.data(), out.size() * sizeof(T));
    return out;
}

// Labels, areas and distances of every saved file, whatever its width, as 64-bit numbers.
std::vector<int64_t> Numbers(const Read& r) {
    // The samples are read as unsigned, so results of different widths can be compared with one
    // expected vector. An unlisted width records a failure and returns an empty vector.
    std::vector<int64_t> out;
    if (r.bitsPerSample == 8)
        for (uint8_t v : Elements<uint8_t>(r)) out.push_back(v);
    else if (r.bitsPerSample == 16)
        for (uint16_t v : Elements<uint16_t>(r)) out.push_back(v);
    else if (r.bitsPerSample == 32)
        for (uint32_t v : Elements<uint32_t>(r)) out.push_back(v);
    else
        ADD_FAILURE() << "bits " << r.bitsPerSample;
    return out;
}

// Fixtures written with libtiff.
void WriteBinary(const std::string& path, int w, int h, const std::vector<uint8_t>& bits) {
    TiffLayout layout;
    layout.width = uint32_t(w);
    layout.height = uint32_t(h);
    layout.bitsPerSample = 1;
    // Each row starts on a whole byte: 23 pixels take (23 + 7) / 8 = 3 bytes, the last bit being
    // unused. The leftmost pixel is the highest bit of its byte, so x = 10 sets 0x20 in byte 1.
    const size_t row = size_t(w + 7) / 8;
    std::vector<uint8_t> packed(row * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (bits[size_t(y) * w + x]) packed[size_t(y) * row + x / 8] |= uint8_t(0x80 >> (x % 8));
    WriteTiff(path, layout, packed);
}

template <class T>
void WriteGrey(const std::string& path, int w, int h, const std::vector<T>& pixels) {
    TiffLayout layout;
    layout.width = uint32_t(w);
    layout.height = uint32_t(h);
    layout.bitsPerSample = uint16_t(8 * sizeof(T));
    // Set for float and double only; integer pixels keep the layout's default sample format.
    if (std::is_floating_point_v<T>) layout.sampleFormat = SAMPLEFORMAT_IEEEFP;
    WriteTiff(path, layout, Bytes(pixels));
}

// A spectrum file of w x h recording the original size in its description.
void WriteSpectrum(const std::string& path, int w, int h, int originalWidth, int originalHeight) {
    // The size in the description is independent of the real size, so a test can make a file in
    // which the two disagree. Each pixel is two doubles, hence w * h * 2 elements, of which just
    // the first is not zero.
    TiffLayout layout;
    layout.width = uint32_t(w);
    layout.height = uint32_t(h);
    layout.bitsPerSample = 64;
    layout.samples = 2;
    layout.sampleFormat = SAMPLEFORMAT_IEEEFP;
    layout.description = "FFT image. Original width: " + std::to_string(originalWidth) +
                         "; original height: " + std::to_string(originalHeight) + "\n";
    std::vector<double> pairs(size_t(w) * h * 2, 0.0);
    pairs[0] = 1.0;
    WriteTiff(path, layout, Bytes(pairs));
}

// The objects numbered in raster order of their first pixel by a flood fill.
std::vector<int64_t> FloodLabels(const std::vector<uint8_t>& bits, int w, int h, bool eight) {
    std::vector<int64_t> labels(bits.size(), 0);
    int64_t next = 0;
    for (int start = 0; start < w * h; ++start) {
        // Skips background and pixels that an earlier fill has reached, so a new number is given
        // only at an object's first pixel in raster order.
        if (!bits[size_t(start)] || labels[size_t(start)]) continue;
        labels[size_t(start)] = ++next;
        std::deque<int> todo{start};
        while (!todo.empty()) {
            const int at = todo.front();
            todo.pop_front();
            const int x = at % w, y = at / w;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Leaves out the pixel itself and, for 4-connected objects, the four diagonal
                    // neighbours.
                    if ((dx == 0 && dy == 0) || (!eight && dx != 0 && dy != 0)) continue;
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const size_t n = size_t(ny) * w + nx;
                    if (bits[n] && !labels[n]) {
                        // The label is written when the pixel is queued, not when it is taken out;
                        // otherwise several neighbours could queue the same pixel.
                        labels[n] = next;
                        todo.push_back(int(n));
                    }
                }
        }
    }
    return labels;
}

// Replaces each label by the number of pixels that carry it: labels 1, 1, 0, 2 become 2, 2, 0, 1.
// Background is counted too but written as 0. There can be no more labels than pixels, so size + 1
// counters are enough.
std::vector<int64_t> Areas(const std::vector<int64_t>& labels) {
    std::vector<int64_t> count(labels.size() + 1, 0);
    for (int64_t l : labels) ++count[size_t(l)];
    std::vector<int64_t> out;
    for (int64_t l : labels) out.push_back(l ? count[size_t(l)] : 0);
    return out;
}

// Shortest paths from the background over steps of 5 (edge), 7 (corner) and 11 (knight's move),
// from a one-pixel frame round the image as well when it is background.
std::vector<int64_t> ChamferDistances(const std::vector<uint8_t>& bits, int w, int h, bool frameIsBackground) {
    // The image sits inside a frame one pixel wide, so image pixel (x, y) is cell (x + 1, y + 1)
    // here.
    const int W = w + 2, H = h + 2;
    // Marks a cell that no path has reached yet. It stays in the result if there is no background
    // at all to start from.
    constexpr int64_t kFar = std::numeric_limits<int64_t>::max() / 4;
    std::vector<int64_t> d(size_t(W) * H, kFar);
    using Entry = std::pair<int64_t, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // All background cells start at distance 0 together, so each pixel gets the distance
            // to its nearest one. A frame that is not background starts at kFar, though paths may
            // still cross it.
            const bool frame = x == 0 || y == 0 || x == W - 1 || y == H - 1;
            const bool background = frame ? frameIsBackground : !bits[size_t(y - 1) * w + (x - 1)];
            if (background) {
                d[size_t(y) * W + x] = 0;
                queue.push({0, y * W + x});
            }
        }
    // The first four steps go to edge neighbours, the next four to corners and the last eight are
    // knight's moves. The offset (2, 1) costs 11 as a knight's move, against 5 + 7 = 12 by an edge
    // and a corner step.
    const int steps[16][3] = {{1, 0, 5},  {-1, 0, 5},  {0, 1, 5},   {0, -1, 5},  {1, 1, 7},   {1, -1, 7},
                              {-1, 1, 7}, {-1, -1, 7}, {1, 2, 11},  {2, 1, 11},  {-1, 2, 11}, {-2, 1, 11},
                              {1, -2, 11}, {2, -1, 11}, {-1, -2, 11}, {-2, -1, 11}};
    while (!queue.empty()) {
        const auto [dist, at] = queue.top();
        queue.pop();
        // A cell is queued again whenever a shorter path to it turns up, and the older entry stays
        // in the queue. Such an entry has a distance above the stored one and is dropped here.
        if (dist > d[size_t(at)]) continue;
        for (const auto& s : steps) {
            const int x = at % W + s[0], y = at / W + s[1];
            if (x < 0 || y < 0 || x >= W || y >= H) continue;
            const size_t n = size_t(y) * W + x;
            if (dist + s[2] < d[n]) {
                d[n] = dist + s[2];
                queue.push({d[n], int(n)});
            }
        }
    }
    // Only cells 1 to w and 1 to h are copied, which takes the frame off again.
    std::vector<int64_t> out;
    for (int y = 1; y <= h; ++y)
        for (int x = 1; x <= w; ++x) out.push_back(d[size_t(y) * W + x]);
    return out;
}

// A binary pattern of blobs, lines and corner-touching pairs.
std::vector<uint8_t> BlobPattern(int w, int h) {
    std::vector<uint8_t> bits(size_t(w) * h, 0);
    // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same pattern on each
    // run. The upper bits are used because the low bits of such a generator repeat quickly;
    // roughly 38 pixels in 100 are set.
    uint32_t state = 12345;
    for (auto& b : bits) {
        state = state * 1103515245u + 12345u;
        b = ((state >> 16) % 100) < 38 ? 1 : 0;
    }
    // Two blocks touching only at a corner: one object 8-connected, two 4-connected.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            bits[size_t(y) * w + x] = 1;
            bits[size_t(y + 3) * w + x + 3] = 1;
        }
    // Row 3 below the first block and column 3 to its right are cleared, so random pixels cannot
    // join it to anything by an edge. Its nine pixels then touch the second block just from (2, 2)
    // to (3, 3). The image must be at least 6 x 6.
    bits[size_t(3) * w + 0] = bits[size_t(0) * w + 3] = 0;
    bits[size_t(3) * w + 1] = bits[size_t(1) * w + 3] = 0;
    bits[size_t(3) * w + 2] = bits[size_t(2) * w + 3] = 0;
    return bits;
}

TEST_F(SizedReplay, LabelsAreasAndDistancesEqualFloodFillsAndShortestPaths) {
    const int w = 23, h = 17;
    const std::vector<uint8_t> bits = BlobPattern(w, h);
    WriteBinary(dir.File("blobs.tif"), w, h, bits);
    ProjectLog log;
    const int source = log.Open(dir.File("blobs.tif"));
    // The order matches that of the expected results below: labels 8- and 4-connected, areas 8-
    // and 4-connected, then distances with the frame as background and without it.
    const int codes[] = {30, 186, 175, 187, 32, 219};
    std::vector<int> made;
    for (int code : codes) {
        made.push_back(log.Apply(code, source));
        log.Save(made.back(), Folder());
    }
    ASSERT_TRUE(Replay(log.lines));
    ASSERT_TRUE(p.boxes.empty()) << p.boxes.front().text;

    const std::vector<int64_t> eight = FloodLabels(bits, w, h, true), four = FloodLabels(bits, w, h, false);
    const std::vector<std::vector<int64_t>> expected = {eight,
                                                        four,
                                                        Areas(eight),
                                                        Areas(four),
                                                        ChamferDistances(bits, w, h, true),
                                                        ChamferDistances(bits, w, h, false)};
    // If both labelings were equal, a mix-up of the 8- and 4-connected operations would go
    // unnoticed.
    ASSERT_NE(eight, four);
    for (size_t k = 0; k < made.size(); ++k) {
        SCOPED_TRACE(codes[k]);
        const Read r = Saved(made[k]);
        EXPECT_EQ(r.width, uint32_t(w));
        EXPECT_EQ(r.height, uint32_t(h));
        // The largest expected number decides the width of the file: 255 still fits in 8 bits, 256
        // needs 16. The image has 23 * 17 = 391 pixels, so no area can need more.
        const int64_t largest = *std::max_element(expected[k].begin(), expected[k].end());
        EXPECT_EQ(r.bitsPerSample, largest < 256 ? 8 : 16);
        EXPECT_EQ(Numbers(r), expected[k]);
    }
    // Labels show with the label palette over the data's range.
    ASSERT_NE(ImageOperand(made[0])->Palettizer(), nullptr);
}

// n single pixels two apart, in raster order, on a w x h image.
std::vector<uint8_t> Dots(int n, int w, int h) {
    std::vector<uint8_t> bits(size_t(w) * h, 0);
    // Each used row holds w / 2 dots, and every second row is used. With w = 32, dot 17 lands on x
    // = 2, y = 2. At most (w / 2) * (h / 2) dots fit, which is just 256 for 32 x 32 and 65536 for
    // 512 x 512.
    for (int k = 0; k < n; ++k) bits[size_t(2 * (k / (w / 2))) * w + 2 * (k % (w / 2))] = 1;
    return bits;
}

TEST_F(SizedReplay, TheCountOrTheLargestAreaChoosesTheDestinationWidth) {
    // An objects count of 0 selects the drawing with the large block instead of dots; bits is the
    // sample size expected in the saved file.
    struct Case {
        const char* file;
        int w, h, objects, code, bits;
    };
    // The dot counts sit at the limits: 255 labels fit in 8 bits, 256 need 16 and 65536 need 32.
    // The last image has four objects only, but its block covers 20 * 15 = 300 pixels, so for code
    // 175 the area must choose 16 bits.
    const Case cases[] = {
        {"d255.tif", 32, 32, 255, 30, 8},
        {"d256.tif", 32, 32, 256, 30, 16},
        {"d65536.tif", 512, 512, 65536, 30, 32},
        {"area300.tif", 40, 40, 0, 175, 16},
    };
    ProjectLog log;
    std::vector<int> made;
    std::vector<std::vector<uint8_t>> images;
    for (const Case& c : cases) {
        std::vector<uint8_t> bits = Dots(c.objects, c.w, c.h);
        if (c.objects == 0) {
            // A 20 x 15 block and three single pixels.
            for (int y = 2; y < 17; ++y)
                for (int x = 2; x < 22; ++x) bits[size_t(y) * c.w + x] = 1;
            bits[size_t(39) * c.w + 39] = bits[size_t(39) * c.w + 30] = bits[size_t(30) * c.w + 39] = 1;
        }
        WriteBinary(dir.File(c.file), c.w, c.h, bits);
        images.push_back(bits);
        // The inner Open runs before the body of Apply, so the file takes the lower id and its
        // block comes first in the log.
        made.push_back(log.Apply(c.code, log.Open(dir.File(c.file))));
        log.Save(made.back(), Folder());
    }
    ASSERT_TRUE(Replay(log.lines));
    ASSERT_TRUE(p.boxes.empty()) << p.boxes.front().text;
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].file);
        const Read r = Saved(made[k]);
        EXPECT_EQ(r.bitsPerSample, cases[k].bits);
        const std::vector<int64_t> labels = FloodLabels(images[k], cases[k].w, cases[k].h, true);
        EXPECT_EQ(Numbers(r), cases[k].code == 30 ? labels : Areas(labels));
    }
}

TEST_F(SizedReplay, HistogramRunsAndTheWatershedNumberTheirRegions) {
    const std::vector<uint8_t> levels{0, 10, 11, 12, 50, 200, 201, 0, 12, 50, 11, 201};
    WriteGrey<uint8_t>(dir.File("runs.tif"), 6, 2, levels);
    // Two low pixels with a higher one between them make two basins, numbered 1 and 2, and the
    // dividing pixel gets 0.
    WriteGrey<uint8_t>(dir.File("ridge.tif"), 3, 1, {0, 5, 0});
    WriteGrey<uint8_t>(dir.File("zeros.tif"), 3, 1, {0, 0, 0});
    WriteGrey<float>(dir.File("flat.tif"), 3, 1, {2.5f, 2.5f, 2.5f});
    ProjectLog log;
    const int runs = log.Apply(57, log.Open(dir.File("runs.tif")));
    log.Save(runs, Folder());
    const int basins = log.Apply(54, log.Open(dir.File("ridge.tif")));
    log.Save(basins, Folder());
    // One level, the first: no basins, every label -1, which the 8-bit destination reads as 255.
    const int none = log.Apply(54, log.Open(dir.File("zeros.tif")));
    log.Save(none, Folder());
    const int flat = log.Apply(54, log.Open(dir.File("flat.tif")));
    log.Save(flat, Folder());
    ASSERT_TRUE(Replay(log.lines));
    ASSERT_TRUE(p.boxes.empty()) << p.boxes.front().text;
    // Level 0 and the empty levels are no run; the runs 10-12, 50 and 200-201 are 1, 2 and 3.
    EXPECT_EQ(Elements<uint8_t>(Saved(runs)), (std::vector<uint8_t>{0, 1, 1, 1, 2, 3, 3, 0, 1, 2, 1, 3}));
    EXPECT_EQ(Elements<uint8_t>(Saved(basins)), (std::vector<uint8_t>{1, 0, 2}));
    EXPECT_EQ(Elements<uint8_t>(Saved(none)), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(Elements<uint8_t>(Saved(flat)), (std::vector<uint8_t>{255, 255, 255}));
}

TEST_F(SizedReplay, TurnsAndResizingMoveEachPixelToItsIndex) {
    const int w = 7, h = 5;
    // Each pixel has its own value that shows where it came from: 24 is row 2, column 3. The
    // values run from 1 to 47, so a stray 0 can match none of them.
    auto at = [](int x, int y) { return uint8_t(10 * y + x + 1); };
    std::vector<uint8_t> grey;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) grey.push_back(at(x, y));
    WriteGrey<uint8_t>(dir.File("grid.tif"), w, h, grey);
    std::vector<double> real;
    // The i % 3 term keeps the values from being an even ramp, on which some wrong pixel choices
    // would be harder to tell apart.
    for (int i = 0; i < w * h; ++i) real.push_back(1.0 + 0.37 * i + 0.01 * (i % 3));
    WriteGrey<double>(dir.File("real.tif"), w, h, real);

    ProjectLog log;
    const int source = log.Open(dir.File("grid.tif"));
    const int left = log.Apply(136, source), right = log.Apply(137, source);
    const int expanded = log.Apply(159, source);
    // Contracts the image expanded one line above, so the expected result is the source grid
    // itself.
    const int contracted = log.Apply(160, expanded);
    const int doubled = log.Apply(209, source), halved = log.Apply(208, source), averaged = log.Apply(210, source);
    const int realSource = log.Open(dir.File("real.tif"));
    const int upsampled = log.Apply(207, realSource), realAveraged = log.Apply(210, realSource);
    for (int id : {left, right, expanded, contracted, doubled, halved, averaged, upsampled, realAveraged})
        log.Save(id, Folder());
    ASSERT_TRUE(Replay(log.lines));
    ASSERT_TRUE(p.boxes.empty()) << p.boxes.front().text;

    struct Expected {
        int id, w, h;
        std::function<uint8_t(int, int)> pixel;
    };
    // The expanded image has a border of 3 columns and 2 rows on each side, 7 + 6 = 13 by 5 + 4 =
    // 9, filled with the nearest edge pixel. Column 0 reads source column clamp(-3) = 0, and
    // column 12 reads clamp(9) = 6.
    auto clamp = [](int v, int hi) { return std::min(std::max(v, 0), hi); };
    // Halving 7 x 5 gives 3 x 2 and takes the even columns and rows; the odd column and row left
    // over at the end are not used.
    const int halfColumns[] = {0, 2, 4}, halfRows[] = {0, 2};
    const Expected cases[] = {
        {left, h, w, [&](int x, int y) { return at(w - 1 - y, x); }},
        {right, h, w, [&](int x, int y) { return at(y, h - 1 - x); }},
        {expanded, 13, 9, [&](int x, int y) { return at(clamp(x - 3, w - 1), clamp(y - 2, h - 1)); }},
        {contracted, w, h, at},
        {doubled, 14, 10, [&](int x, int y) { return at(x / 2, y / 2); }},
        {halved, 3, 2, [&](int x, int y) { return at(halfColumns[x], halfRows[y]); }},
        {averaged, 3, 2,
         [&](int x, int y) {
             // The whole-number division drops the fraction: pixel (0, 0) averages 1, 2, 11 and
             // 12, and 26 / 4 gives 6.
             return uint8_t((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) / 4);
         }},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.id);
        const Read r = Saved(c.id);
        ASSERT_EQ(r.width, uint32_t(c.w));
        ASSERT_EQ(r.height, uint32_t(c.h));
        std::vector<uint8_t> want;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) want.push_back(c.pixel(x, y));
        EXPECT_EQ(Elements<uint8_t>(r), want);
    }
    // A turn exchanges the original size too.
    EXPECT_EQ(ImageOperand(left)->Image()->originalWidth, h);
    EXPECT_EQ(ImageOperand(left)->Image()->originalHeight, w);
    // Unlike a turn, doubling leaves the recorded original width at 7, though the image itself is
    // 14 wide.
    EXPECT_EQ(ImageOperand(doubled)->Image()->originalWidth, w);

    // Doubling keeps each pixel as the mean of its block; halving averages each block.
    const std::vector<double> up = Elements<double>(Saved(upsampled));
    ASSERT_EQ(up.size(), size_t(4 * w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Indexes the left pixels of the 2 x 2 block made from (x, y), in rows 14 wide: for
            // (1, 1) the top one is 2 * 14 + 2 = 30 and the one below is 44.
            const size_t top = size_t(2 * y) * (2 * w) + 2 * x, bottom = top + 2 * w;
            const double mean = (up[top] + up[top + 1] + up[bottom] + up[bottom + 1]) / 4;
            EXPECT_NEAR(mean, real[size_t(y) * w + x], 1e-9) << x << "," << y;
        }
    const std::vector<double> down = Elements<double>(Saved(realAveraged));
    ASSERT_EQ(down.size(), 6u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            auto v = [&](int i, int j) { return real[size_t(j) * w + i]; };
            // Rounding depends on the order of the additions, so the four are summed left to
            // right, top row first, before the quarter is taken.
            const double want = (((v(2 * x, 2 * y) + v(2 * x + 1, 2 * y)) + v(2 * x, 2 * y + 1)) + v(2 * x + 1, 2 * y + 1)) * 0.25;
            EXPECT_DOUBLE_EQ(down[size_t(y) * 3 + x], want);
        }
}

TEST_F(SizedReplay, ShapesTakeTheirSizeFromTheValuesModulus) {
    struct Case {
        const char* value;
        int code, w, h;
    };
    // The sign is dropped, so -7 gives 7, and the complex value gives the square root of 9 + 16,
    // which is 5. The colour value expects 20, equal to the mean of its parts. Code 169 makes a
    // column and 170 a row.
    const Case cases[] = {
        {"5", 164, 5, 5},           {"-7", 164, 7, 7},  {"Re 3 Im 4", 164, 5, 5},
        {"R 10 G 20 B 30", 164, 20, 20}, {"12", 169, 1, 12}, {"12", 170, 12, 1},
    };
    ProjectLog log;
    std::vector<int> made;
    for (const Case& c : cases) made.push_back(log.Apply(c.code, log.Value(c.value)));
    ASSERT_TRUE(Replay(log.lines));
    ASSERT_TRUE(p.boxes.empty()) << p.boxes.front().text;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.value);
        OZO_ImgOpd* shape = ImageOperand(made[k]);
        // Nothing is saved in this test; the bits are read from the operand's image in memory.
        ASSERT_NE(shape, nullptr);
        const OZOengine::OZO_Image& image = *shape->Image();
        ASSERT_EQ(image.TypeCode(), OZOengine::IMG_BINARY);
        ASSERT_EQ(image.width, c.w);
        ASSERT_EQ(image.height, c.h);
        auto bit = [&](int x, int y) { return image.GetPixelValue(x, y).ToDouble(); };
        // Columns and rows are filled completely, so the checks for a disc do not apply to them.
        if (c.code != 164) {
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) EXPECT_EQ(bit(x, y), 1.0) << x << "," << y;
            continue;
        }
        // A disc: the centre set, the corners clear, symmetric about both axes and the diagonal.
        const int n = c.w;
        // For an even size this is one of four middle pixels, (10, 10) when n is 20; the mirror
        // checks below carry the result to the other three, and likewise to the two corners not
        // named here.
        EXPECT_EQ(bit(n / 2, n / 2), 1.0);
        EXPECT_EQ(bit(0, 0), 0.0);
        EXPECT_EQ(bit(n - 1, n - 1), 0.0);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                EXPECT_EQ(bit(x, y), bit(n - 1 - x, y));
                EXPECT_EQ(bit(x, y), bit(x, n - 1 - y));
                EXPECT_EQ(bit(x, y), bit(y, x));
            }
    }
}

TEST_F(SizedReplay, TheCropKeepsTheBrightBlockOneShortOfItsBounds) {
    const int n = 100;
    // The bright block covers 10 to 89, 80 pixels each way. The crop is expected to be 77 each way
    // and to hold nothing but 200, so no dark margin may be left in it.
    std::vector<uint8_t> pixels(size_t(n) * n, 0);
    for (int y = 10; y < 90; ++y)
        for (int x = 10; x < 90; ++x) pixels[size_t(y) * n + x] = 200;
    WriteGrey<uint8_t>(dir.File("plate.tif"), n, n, pixels);
    ProjectLog log;
    const int crop = log.Apply(132, log.Open(dir.File("plate.tif")));
    log.Save(crop, Folder());
    ASSERT_TRUE(Replay(log.lines));
    ASSERT_TRUE(p.boxes.empty()) << p.boxes.front().text;
    const Read r = Saved(crop);
    EXPECT_EQ(r.width, 77u);
    EXPECT_EQ(r.height, 77u);
    EXPECT_EQ(Elements<uint8_t>(r), std::vector<uint8_t>(77 * 77, 200));
    // The crop keeps the source's original width of 100 although the image is now smaller.
    EXPECT_EQ(ImageOperand(crop)->Image()->originalWidth, n);
}

TEST_F(SizedReplay, ForwardFftPadsAndRecordsTheSizeAndTheReverseGivesTheImageBack) {
    // The width is not a power of two and is padded to 128, while the height of 64 already is one
    // and stays. The 8 x 8 image below shows the smallest size, as it comes out 32 x 32.
    const int w = 100, h = 64;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back(uint8_t((x * 7 + y * 13 + x * y) % 251));
    WriteGrey<uint8_t>(dir.File("wave.tif"), w, h, pixels);
    WriteGrey<uint8_t>(dir.File("small.tif"), 8, 8, std::vector<uint8_t>(64, 9));
    ProjectLog log;
    const int spectrum = log.Apply(193, log.Open(dir.File("wave.tif")));
    const int back = log.Apply(194, spectrum);
    const int small = log.Apply(193, log.Open(dir.File("small.tif")));
    log.Save(spectrum, Folder());
    log.Save(back, Folder());
    ASSERT_TRUE(Replay(log.lines));
    ASSERT_TRUE(p.boxes.empty()) << p.boxes.front().text;

    const OZOengine::OZO_Image& s = *ImageOperand(spectrum)->Image();
    EXPECT_EQ(s.TypeCode(), OZOengine::IMG_SPECTRUM);
    EXPECT_EQ(s.width, 128);
    EXPECT_EQ(s.height, 64);
    EXPECT_EQ(s.originalWidth, w);
    EXPECT_EQ(s.originalHeight, h);
    ASSERT_NE(ImageOperand(spectrum)->Palettizer(), nullptr);
    EXPECT_EQ(ImageOperand(spectrum)->Palettizer()->LookUpMethod(), LOOKUP_UNIFORM);
    const Read savedSpectrum = Saved(spectrum);
    EXPECT_EQ(savedSpectrum.width, 128u);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the description and lets more text follow.
    EXPECT_EQ(savedSpectrum.description.rfind("FFT image. Original width: 100; original height: 64", 0), 0u)
        << savedSpectrum.description;

    const OZOengine::OZO_Image& b = *ImageOperand(back)->Image();
    // The operand of the reverse transform records the spectrum's size, 128 x 64, as its original
    // size, while the saved image is back at 100 x 64.
    EXPECT_EQ(b.originalWidth, 128);
    EXPECT_EQ(b.originalHeight, 64);
    const Read r = Saved(back);
    ASSERT_EQ(r.width, uint32_t(w));
    ASSERT_EQ(r.height, uint32_t(h));
    const std::vector<double> got = Elements<double>(r);
    const double largest = *std::max_element(pixels.begin(), pixels.end());
    ASSERT_EQ(got.size(), pixels.size());
    // The tolerance grows with the brightest pixel: pixels are at most 250, so it is at most
    // 2.5e-7. ASSERT stops at the first pixel that is off instead of reporting thousands.
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], pixels[i], 1e-9 * largest) << i;

    EXPECT_EQ(ImageOperand(small)->Image()->width, 32);
    EXPECT_EQ(ImageOperand(small)->Image()->height, 32);
}

// Refused steps: the block, the code reported, and the operands the run leaves.
TEST_F(SizedReplay, RefusedStepsReportTheirCodeAndMakeNothing) {
    WriteGrey<uint8_t>(dir.File("grey.tif"), 10, 10, std::vector<uint8_t>(100, 3));
    WriteGrey<float>(dir.File("float.tif"), 4, 3, std::vector<float>(12, 1.5f));
    WriteGrey<uint8_t>(dir.File("column.tif"), 1, 5, std::vector<uint8_t>{0, 200, 200, 200, 0});
    // This file and the next claim an original size larger than the spectrum itself: 300 against a
    // width of 256, and 20 against a height of 16.
    WriteSpectrum(dir.File("width300.tif"), 256, 16, 300, 16);
    WriteSpectrum(dir.File("height20.tif"), 256, 16, 256, 20);
    struct Case {
        const char* source;  // a file name, or a value text after "="
        int code;
        int status;
    };
    // The cases cover a value where an image is needed, a grey image where a binary one is needed,
    // an image where a value is needed, values that give no usable size, and images whose
    // dimensions do not suit the operation.
    const Case cases[] = {
        {"=4", 30, ST_NO_IMAGE_OPERAND},          {"=4", 136, ST_NO_IMAGE_OPERAND},
        {"=4", 193, ST_NO_IMAGE_OPERAND},         {"=4", 194, ST_NO_IMAGE_OPERAND},
        {"=4", 132, ST_NO_IMAGE_OPERAND},         {"grey.tif", 30, ST_BINARY_ONLY},
        {"grey.tif", 32, ST_BINARY_ONLY},         {"grey.tif", 175, ST_BINARY_SOURCE_ONLY},
        {"float.tif", 57, ST_NOT_FOR_TYPE},       {"grey.tif", 164, ST_VALUE_OPERAND_EXPECTED},
        {"=1e300", 169, ST_KERNEL_SIZE_TOO_LARGE},
        {"=0.5", 164, ST_KERNEL_REFUSED_3014},    {"=1", 170, ST_KERNEL_REFUSED_3005},    {"=5.5", 164, ST_SET_WIDTH_FAILED},
        {"grey.tif", 160, ST_CONTRACTION_WIDTH_WRONG}, {"width300.tif", 194, ST_FFT_WIDTH_DIFFERS},
        {"height20.tif", 194, ST_FFT_HEIGHT_DIFFERS},
        {"column.tif", 132, ST_CROP_SIZE_WRONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " code " + std::to_string(c.code));
        // A project and log of its own for each case keep the boxes and operands of one case out
        // of the next, and ids start again at 1. The source files in the fixture's folder are
        // shared.
        Project q;
        ProjectLog log;
        const std::string source = c.source;
        // The text "=4" becomes a value block of "4"; a name without the equals sign is opened as
        // a file.
        const int first = source[0] == '=' ? log.Value(source.substr(1)) : log.Open(dir.File(source));
        const int made = log.Apply(c.code, first);
        q.Logs().TakeOperationLines(log.lines);
        q.StartReplay();
        ASSERT_TRUE(q.RunToEnd());
        // Exactly one box is required before its text is read, so the index below is valid and a
        // second message would fail the case.
        ASSERT_EQ(q.boxes.size(), 1u);
        EXPECT_NE(q.boxes[0].text.find(Message(c.status)), std::string::npos) << q.boxes[0].text;
        EXPECT_TRUE(q.HasOperand(first));
        EXPECT_FALSE(q.HasOperand(made));
        // The source alone remains: the refused step must not leave a half-made operand behind
        // under its id or any other.
        EXPECT_EQ(q.operands.Store().Count(), 1u);
    }
}

}  // namespace
