// Labelling in bands of rows on several threads: the labels and the count are those of one band on
// one thread, and those of a flood fill, whatever the bands, the threads, the mask and the width.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/statistics/label_components.h"
#include "platform/parallel.h"
#include "tests/support/binary_rows.h"
#include "tests/support/label_reference.h"

using namespace OZOengine;
using ozotest::FloodLabels;
using ozotest::RowsOfLabels;

namespace {

// Checks that cutting a mask into bands of rows and labelling them on several threads changes
// neither the count nor a single label. Drawn masks place the seams where objects meet, part or
// join late. Random and blob-like masks are labelled once in one band on one thread, checked
// against FloodLabels, and then compared with many combinations of bands and threads. The last
// tests call LabelComponents, which picks its own bands, on larger planes. ScopedThreadLimit sets
// the thread cap for each run.
std::vector<uint8_t> MaskOf(const std::vector<std::string>& rows) {
    std::vector<uint8_t> mask;
    for (const std::string& row : rows)
        for (char c : row) mask.push_back(c == '1' ? 1 : 0);
    return mask;
}

// The generator is passed by reference and moves on with each call, so the masks depend on the
// order of the calls as well as on the seed.
std::vector<uint8_t> RandomMask(int rows, int columns, double density, std::mt19937& random) {
    std::bernoulli_distribution pick(density);
    std::vector<uint8_t> mask(size_t(rows) * columns);
    for (uint8_t& m : mask) m = pick(random) ? uint8_t(1 + random() % 255) : 0;
    return mask;
}

// Noise blurred by a 9 x 9 box and cut at its middle: large blobs that cross many rows and seams.
std::vector<uint8_t> SmoothMask(int rows, int columns, std::mt19937& random) {
    // The noise keeps its own buffer, so that every box sums original values and not pixels
    // already cut to 0 or 1.
    std::vector<int> noise(size_t(rows) * columns);
    for (int& v : noise) v = int(random() % 256);
    std::vector<uint8_t> mask(noise.size());
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            int sum = 0, n = 0;
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx) {
                    const int ny = y + dy, nx = x + dx;
                    // At the border the box is cropped, and n counts the pixels that remain: 81
                    // inside, 25 in a corner of a large enough image.
                    if (ny < 0 || ny >= rows || nx < 0 || nx >= columns) continue;
                    sum += noise[size_t(ny) * columns + nx];
                    ++n;
                }
            // Compares the box mean with 128 without dividing: a full box needs a sum above 10368,
            // a corner one above 3200. The cropped border thus gets the same cut as the inside.
            mask[size_t(y) * columns + x] = sum > 128 * n ? 1 : 0;
        }
    return mask;
}

}  // namespace

// Fixtures cut into bands at chosen rows: the seams are where the classes of two bands must join.
TEST(LabelComponentsInBands, DrawnSeams) {
    struct Case {
        const char* what;
        std::vector<std::string> mask;
        int connectivity;
        int bands;
        uint32_t count;
        std::vector<std::string> labels;
    };
    // In the case of the lower band's object, the right column ends at the seam as object 1. The
    // left object starts in row 2 and gets 2, and the pixel at the lower right, with background
    // above it, gets 3. A band cannot know these numbers alone, as they depend on how many objects
    // start above it.
    const Case cases[] = {
        // Two bands of two rows: the seam lies between rows 1 and 2.
        {"object through a seam", {"0110", "0110", "0110", "0110"}, 1, 2, 1, {"0110", "0110", "0110", "0110"}},
        {"U whose arms join only below the seam",
         {"10001", "10001", "10001", "11111"}, 1, 2, 1, {"10001", "10001", "10001", "11111"}},
        {"U of three bands, two arms, left arm starting later",
         {"00001", "10001", "10001", "10001", "10001", "11111"}, 1, 3, 1,
         {"00001", "10001", "10001", "10001", "10001", "11111"}},
        {"the lower band's object numbers after the upper band's",
         {"0001", "0001", "1000", "1001"}, 1, 2, 3, {"0001", "0001", "2000", "2003"}},
        {"diagonal across the seam, 8-connected", {"100", "100", "010", "001"}, 0, 2, 1,
         {"100", "100", "010", "001"}},
        {"diagonal across the seam, 4-connected", {"100", "100", "010", "001"}, 1, 2, 3,
         {"100", "100", "020", "003"}},
        {"one-row bands, staircase", {"0011", "0100", "1000"}, 0, 3, 1, {"0011", "0100", "1000"}},
        {"one-row bands, comb joined at the bottom", {"10101", "10101", "11111"}, 1, 3, 1,
         {"10101", "10101", "11111"}},
        {"one-row bands, spiral",
         {"11111", "00001", "11101", "10001", "11111"}, 1, 5, 1,
         {"11111", "00001", "11101", "10001", "11111"}},
        {"one-row bands, separate objects keep raster order",
         {"10010", "00010", "01000", "01001"}, 1, 4, 4, {"10020", "00020", "03000", "03004"}},
        {"more bands than rows", {"11", "01"}, 1, 9, 1, {"11", "01"}},
    };
    for (const Case& c : cases) {
        const int rows = int(c.mask.size());
        const int columns = int(c.mask[0].size());
        const std::vector<uint8_t> mask = MaskOf(c.mask);
        // One thread has to work through all the bands by itself, four can overlap; the drawing
        // must be the same.
        for (int threads : {1, 4}) {
            ozo::ScopedThreadLimit limit(threads);
            std::vector<uint32_t> labels(mask.size(), 0xdeadbeef);
            EXPECT_EQ(LabelComponentsInBands(mask.data(), rows, columns, labels.data(), c.connectivity, c.bands), c.count)
                << c.what << ", " << threads << " threads";
            EXPECT_EQ(RowsOfLabels(labels.data(), columns, rows), c.labels) << c.what << ", " << threads << " threads";
        }
    }
}

TEST(LabelComponentsInBands, EqualsOneBandOnOneThreadAndAFloodFill) {
    std::mt19937 random(777);
    struct Size { int rows, columns; };
    // Widths 63, 64 and 65 lie about a 64-bit word, and 4097 just past many of them. The 37 rows
    // divide evenly into neither 2, 3 nor 8 bands, so band heights must differ.
    const Size sizes[] = {{40, 63}, {37, 64}, {33, 65}, {16, 4097}};
    for (const Size& size : sizes) {
        // Elements of a braced list are evaluated from left to right, so the three calls draw from
        // the shared generator in a fixed order.
        const std::vector<uint8_t> masks[] = {RandomMask(size.rows, size.columns, 0.05, random),
                                              RandomMask(size.rows, size.columns, 0.5, random),
                                              SmoothMask(size.rows, size.columns, random)};
        const char* names[] = {"5 %", "50 %", "smooth"};
        for (int m = 0; m < 3; ++m) {
            const std::vector<uint8_t>& mask = masks[m];
            for (int connectivity : {0, 1}) {
                const std::string what = std::to_string(size.rows) + "x" + std::to_string(size.columns) + " " +
                                         names[m] + " conn " + std::to_string(connectivity);
                std::vector<uint32_t> flood;
                const uint32_t n = FloodLabels(mask, size.rows, size.columns, connectivity != 1, flood);
                std::vector<uint32_t> serial(mask.size(), 0xffffffff);
                {
                    // This limit ends with the inner block, before the loop below sets its own.
                    ozo::ScopedThreadLimit one(1);
                    ASSERT_EQ(LabelComponentsInBands(mask.data(), size.rows, size.columns, serial.data(),
                                                     connectivity, 1), n) << what;
                }
                // Asserted, not just expected: serial is the reference for all runs below, and
                // comparing them with a wrong one would tell nothing.
                ASSERT_TRUE(serial == flood) << what;
                for (int threads : {1, 2, 8}) {
                    ozo::ScopedThreadLimit limit(threads);
                    // As many bands as rows makes every row boundary a seam, so each vertical or
                    // diagonal link has to be joined across bands.
                    for (int bands : {2, 3, 8, size.rows}) {
                        // A thread a band, and bands shared by two threads taking the next free one.
                        for (int team : {0, 2}) {
                            const std::string how = what + ", " + std::to_string(bands) + " bands on " +
                                                    std::to_string(team) + " of " + std::to_string(threads) + " threads";
                            std::vector<uint32_t> labels(mask.size(), 0xffffffff);
                            EXPECT_EQ(LabelComponentsInBands(mask.data(), size.rows, size.columns, labels.data(),
                                                             connectivity, bands, team), n) << how;
                            // Comparing whole vectors inside EXPECT_TRUE keeps a failure to one
                            // line instead of printing thousands of labels.
                            EXPECT_TRUE(labels == serial) << how;
                        }
                    }
                }
            }
        }
    }
}

// The bands LabelComponents chooses by itself, on an image large enough for several large ones but
// not for one a thread on many threads, where smaller bands are shared by all threads.
TEST(LabelComponents, SameLabelsOnOneTwoAndAllThreads) {
    std::mt19937 random(99);
    const int rows = 3000, columns = 533;
    // Guards the premise of the test: with fewer bands there would be hardly a seam to check, and
    // the comparisons could pass without exercising the joins.
    ASSERT_GE(LabelBandCount(rows, columns, 1 << 20), 3);
    const std::vector<uint8_t> masks[] = {RandomMask(rows, columns, 0.5, random), SmoothMask(rows, columns, random)};
    for (const std::vector<uint8_t>& mask : masks) {
        for (int connectivity : {0, 1}) {
            // The flood fill does not depend on the thread limit, so one result per mask and
            // connectivity serves all three runs.
            std::vector<uint32_t> flood;
            const uint32_t n = FloodLabels(mask, rows, columns, connectivity != 1, flood);
            for (int threads : {1, 2, 1 << 20}) {
                ozo::ScopedThreadLimit limit(threads);
                // With 1599000 pixels no label can reach 0xffffffff, so an entry left unwritten
                // cannot pass for a real label.
                std::vector<uint32_t> labels(mask.size(), 0xffffffff);
                EXPECT_EQ(LabelComponents(mask.data(), rows, columns, labels.data(), connectivity), n) << threads;
                EXPECT_TRUE(labels == flood) << threads << " threads, conn " << connectivity;
            }
        }
    }
}

// A plane large enough to be stored past the caches, with rows that start off the stores' alignment.
TEST(LabelComponents, LargePlaneOfOddWidth) {
    std::mt19937 random(5);
    // The labels take 2050 * 2047 * 4 bytes, just over 16 MiB. A row is 8188 bytes, 4 short of
    // 8192, so each row starts 4 bytes further back against any wider alignment than the one
    // before.
    const int rows = 2050, columns = 2047;
    const std::vector<uint8_t> mask = RandomMask(rows, columns, 0.5, random);
    std::vector<uint32_t> flood;
    // The true here and the 0 passed to LabelComponents below both mean 8-connected and must be
    // changed together.
    const uint32_t n = FloodLabels(mask, rows, columns, true, flood);
    for (int threads : {1, 1 << 20}) {
        ozo::ScopedThreadLimit limit(threads);
        std::vector<uint32_t> labels(mask.size(), 0xffffffff);
        EXPECT_EQ(LabelComponents(mask.data(), rows, columns, labels.data(), 0), n) << threads;
        EXPECT_TRUE(labels == flood) << threads << " threads";
    }
}
