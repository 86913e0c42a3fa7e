/*
 * Checks the operations that turn planes of numbers or bytes into bitmaps, draw and mark on them,
 * and find the colour of a single value. Expected results come from a second route: a linear scan
 * of the level table, Qt's own BMP decoder, or the palettizer's mapping of a one-pixel image.
 * Source planes have their top row first while bitmaps store the bottom row first, so picture row
 * y of a bitmap of height h is read at StoredRow(h - 1 - y). The fills return a status, and a
 * refused size or depth is tested beside the accepted one.
 */
#include "viewer/display_ops.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/core/status_codes.h"

namespace {

using namespace OZOengine;

// The picture's pixel (x, y), y = 0 at the top, read as a file reader would: the block behind a
// file header, decoded by Qt.
QImage Decoded(const OZO_BMP& bitmap) {
    // The 14-byte header carries the signature, the total size at byte 2 and the pixel offset at
    // byte 10; the reserved bytes between them stay zero. The numbers are copied in host byte
    // order, which suits BMP only on a little-endian machine.
    QByteArray file(14, '\0');
    const uint32_t size = uint32_t(14 + bitmap.BlockSize());
    // Whatever lies between Block() and Pixels(), such as a colour table, is counted in the
    // offset, so the helper serves 8 and 24 bits alike.
    const uint32_t offset = uint32_t(14 + (bitmap.Pixels() - bitmap.Block()));
    file[0] = 'B';
    file[1] = 'M';
    std::memcpy(file.data() + 2, &size, 4);
    std::memcpy(file.data() + 10, &offset, 4);
    file.append(reinterpret_cast<const char*>(bitmap.Block()), qsizetype(bitmap.BlockSize()));
    return QImage::fromData(file, "BMP");
}

// Fills only the linear part of the map; a test that needs a table adds it afterwards. The lowest
// value lands on level 0 and the highest on levels - 1: for 0 to 20 and 256 levels the scale is
// 255 / 20 = 12.75.
LevelMap LinearMap(double minimum, double maximum, uint32_t levels = 256) {
    LevelMap map;
    map.minimum = minimum;
    map.range = maximum - minimum;
    map.levels = levels;
    // An empty range gets scale 0 in place of a division by zero.
    map.scale = map.range != 0 ? double(levels - 1) / map.range : 0;
    return map;
}

// The level by a linear scan of the table: the definition the bisection must meet.
int64_t ScanLevel(const LevelMap& map, double v) {
    // Entry 0 is never read, and at least two levels are needed for table[1] to exist. With four
    // levels and entries 10, 20, 30 from index 1 on, 9 gives 0, 20 gives 2, 30 still gives 2 and
    // 31 gives 3.
    const int64_t n = map.levels;
    if (v < map.table[1]) return 0;
    if (v > map.table[size_t(n - 1)]) return n - 1;
    int64_t level = 1;
    // The scan doesn't stop at the first match, so among repeated entries the last one wins. The
    // bisection has to land on that same one.
    for (int64_t k = 1; k <= n - 2; ++k)
        if (map.table[size_t(k)] <= v) level = k;
    return level;
}

TEST(LevelMapTest, UniformTablesFromBins) {
    std::vector<HistogramBin> bins(512);
    for (size_t i = 0; i < bins.size(); ++i) bins[i] = {double(i) * 10, double(i) * 10 + 7};
    LevelMap map;
    BuildUniformLookup(map, bins);
    EXPECT_TRUE(map.uniform);
    ASSERT_EQ(map.table.size(), 256u);
    // 512 bins over 256 entries make a step of 2, so the last entry takes bin 510 and bin 511 is
    // not used.
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(map.table[i], bins[2 * i].highest) << i;
    // 100 bins: a step of 100/256, exact in single precision, so entry i is bin floor(i x 100 / 256).
    bins.resize(100);
    // The same map is built a second time, so the new table must replace the old one. Entry 3
    // becomes bin floor(300 / 256) = 1, whose highest value is 17.
    BuildUniformLookup(map, bins);
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(map.table[i], bins[i * 100 / 256].highest) << i;
}

TEST(LevelMapTest, BisectionAgreesWithALinearScan) {
    std::mt19937_64 random(7);
    // The spread reaches below the first entries and above the last ones of both tables, so the
    // two end levels are tested as well as the search between them.
    std::uniform_real_distribution<double> spread(-50.0, 3000.0);
    std::vector<HistogramBin> bins(700);
    double level = 0;
    for (auto& bin : bins) {
        bin.lowest = level;
        level += std::uniform_real_distribution<double>(0.0, 5.0)(random);  // steps of 0 repeat entries
        bin.highest = level;
    }
    LevelMap uniform;
    BuildUniformLookup(uniform, bins);
    LevelMap gamma = LinearMap(0, 2500);
    gamma.gamma = 0.6;
    gamma.table.resize(256);
    // LinearMap leaves the table alone, so the gamma curve is entered by hand. It rises with i, as
    // a bisection requires.
    for (int i = 0; i < 256; ++i) gamma.table[size_t(i)] = 2500 * std::pow(i / 256.0, 0.6);
    for (const LevelMap* map : {&uniform, &gamma}) {
        // The table entries themselves come first: a value equal to an entry is where < and <=
        // part, and random doubles would hardly ever hit one.
        std::vector<double> values(map->table);
        for (int i = 0; i < 20000; ++i) values.push_back(spread(random));
        for (double v : values) ASSERT_EQ(LevelOf(*map, v), ScanLevel(*map, v)) << v;
        // The fill finds the same levels its own way.
        OZO_BMP row(int(values.size()), 1, 8, false, 0);
        ASSERT_EQ(FillFromDoubles(row, int(values.size()), 1, values.data(), *map), 0);
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(row.StoredRow(0)[i], uint8_t(ScanLevel(*map, values[i]))) << values[i];
    }
}

TEST(LevelMapTest, ValuesOutsideTheIntRangeAreDecidedBeforeAnyConversion) {
    const LevelMap map = LinearMap(0, 255);
    struct Case {
        double v;
        int64_t level;
    };
    // Converting NaN or a double beyond the int range to int is undefined in C++, hence the fixed
    // answers at the ends. The scale is 1 here, so 3e9, above 2147483647, gives the top level 255,
    // while 300 passes through unclamped. Conversion truncates toward zero: -1.5 gives -1, not -2.
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {-1e300, 0},
        {std::numeric_limits<double>::infinity(), 255},
        {1e300, 255},
        {3e9, 255},
        {300, 300},  // within the int range: as it is (the fills keep its low 8 bits)
        {-1.5, -1},
        {254.9, 254},
    };
    for (const Case& c : cases) EXPECT_EQ(LevelOf(map, c.v), c.level) << c.v;
    LevelMap uniform;
    // All 256 entries are 1. NaN compares false with each of them, so a plain search such as
    // ScanLevel would end at level 1, yet LevelOf must give 0.
    BuildUniformLookup(uniform, std::vector<HistogramBin>(256, HistogramBin{0, 1}));
    EXPECT_EQ(LevelOf(uniform, std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(FillFromDoublesTest, LevelsRowsAndChecks) {
    const double largest = std::numeric_limits<double>::max();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Top row first: min, largest, 300 (low byte 44), NaN; second row: -1 (low byte 255), +inf, 128, largest float.
    const std::vector<double> plane = {0,  largest, 300, nan,
                                       -1, std::numeric_limits<double>::infinity(), 128,
                                       double(std::numeric_limits<float>::max())};
    // With scale 1 a value is its own level, so the expected bytes can be read straight off the
    // plane.
    const LevelMap map = LinearMap(0, 255);
    for (int bits : {8, 24}) {
        SCOPED_TRACE(bits);
        OZO_BMP bitmap(4, 2, bits, false, 0);
        ASSERT_EQ(FillFromDoubles(bitmap, 4, 2, plane.data(), map), 0);
        const uint8_t top[4] = {0, 255, 44, 0};
        const uint8_t bottom[4] = {255, 255, 128, 255};
        const int bytes = bits / 8;
        for (int x = 0; x < 4; ++x) {
            // At 24 bits the level is repeated in the blue, green and red bytes, which makes the
            // pixel grey.
            for (int k = 0; k < bytes; ++k) {
                EXPECT_EQ(bitmap.StoredRow(1)[x * bytes + k], top[x]) << x;
                EXPECT_EQ(bitmap.StoredRow(0)[x * bytes + k], bottom[x]) << x;
            }
        }
        // Decoding with Qt checks the row order independently of StoredRow: (1, 0) is the largest
        // double in the top row and (0, 1) the -1 in the second.
        const QImage image = Decoded(bitmap);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(qGray(image.pixel(1, 0)), 255);
        EXPECT_EQ(qGray(image.pixel(0, 1)), 255);
        EXPECT_EQ(qGray(image.pixel(0, 0)), 0);
    }
    OZO_BMP bitmap(4, 2, 8, false, 0);
    // Bits per pixel x 256 levels at most: 2048 for 8 bits.
    EXPECT_EQ(FillFromDoubles(bitmap, 4, 2, plane.data(), LinearMap(0, 255, 2048)), 0);
    EXPECT_EQ(FillFromDoubles(bitmap, 4, 2, plane.data(), LinearMap(0, 255, 2049)), ST_BITMAP_BPP_DIFFERS);
    // The sizes must match exactly; a plane smaller than the bitmap is refused too, not drawn into
    // a corner.
    EXPECT_EQ(FillFromDoubles(bitmap, 3, 2, plane.data(), map), ST_BITMAP_WIDTH_DIFFERS);
    EXPECT_EQ(FillFromDoubles(bitmap, 4, 1, plane.data(), map), ST_BITMAP_HEIGHT_DIFFERS);
}

TEST(FillFromBytesTest, MapsEveryByteAndRefusesWideBitmaps) {
    const std::vector<uint8_t> plane = {0, 10, 20, 255};
    LevelMap map = LinearMap(0, 20, 256);  // scale 12.75
    OZO_BMP bitmap(2, 2, 8, false, 0);
    ASSERT_EQ(FillFromBytes(bitmap, 2, 2, plane.data(), map), 0);
    EXPECT_EQ(bitmap.StoredRow(1)[0], 0);
    EXPECT_EQ(bitmap.StoredRow(1)[1], 127);  // trunc(127.5)
    EXPECT_EQ(bitmap.StoredRow(0)[0], 255);
    // 255 x 12.75 = 3251.25 truncates to 3251, whose low byte is 179. Levels past the top wrap
    // here and are not clamped to 255.
    EXPECT_EQ(bitmap.StoredRow(0)[1], uint8_t(int64_t(255 * 12.75)));
    OZO_BMP wide(2, 2, 24, false, 0);
    EXPECT_EQ(FillFromBytes(wide, 2, 2, plane.data(), map), ST_NOT_FOR_TYPE);
}

TEST(ResamplePlanesTest, CopiesOrTakesEveryNthRowAndColumn) {
    const int W = 400, H = 300;
    std::vector<uint8_t> planes(size_t(W) * H * 3);
    // One column to the right changes the byte by 31, one row down by 113 and one plane on by 108,
    // all modulo 256, so a slip of one in any direction shows up.
    for (size_t i = 0; i < planes.size(); ++i) planes[i] = uint8_t(i * 31 + i / 400);
    // The planes follow one another whole, each W x H bytes with the top row first.
    auto at = [&](int plane, int x, int y) { return planes[size_t(plane) * W * H + size_t(y) * W + size_t(x)]; };

    // An 8-bit bitmap is filled from the first plane alone. At half size, pixel (j, i) comes from
    // (2j, 2i) with no averaging.
    OZO_BMP half(200, 150, 8, false, 0);
    ASSERT_EQ(ResamplePlanes(half, W, H, planes.data()), 0);
    for (int i = 0; i < 150; ++i)
        for (int j = 0; j < 200; ++j) ASSERT_EQ(half.StoredRow(149 - i)[j], at(0, 2 * j, 2 * i)) << i << "," << j;
    EXPECT_TRUE(half.Ready());

    OZO_BMP same(W, H, 8, false, 0);
    ASSERT_EQ(ResamplePlanes(same, W, H, planes.data()), 0);
    for (int i = 0; i < H; ++i) ASSERT_EQ(std::memcmp(same.StoredRow(H - 1 - i), &planes[size_t(i) * W], W), 0);

    // Enlarging is refused on either axis by itself, even by the single row of the 301-row bitmap
    // below.
    OZO_BMP wider(500, 300, 8, false, 0);
    EXPECT_EQ(ResamplePlanes(wider, W, H, planes.data()), ST_BITMAP_WIDTH_DIFFERS);
    OZO_BMP taller(400, 301, 8, false, 0);
    EXPECT_EQ(ResamplePlanes(taller, W, H, planes.data()), ST_BITMAP_HEIGHT_DIFFERS);

    // 24 bits: red, green and blue planes interleaved, shrunk or at the same size.
    for (int w : {200, W}) {
        const int h = w == W ? H : 150;
        const int step = W / w;
        OZO_BMP colour(w, h, 24, false, 0);
        ASSERT_EQ(ResamplePlanes(colour, W, H, planes.data()), 0);
        // The decoder returns red, green and blue by name, so the test needn't know the byte order
        // inside a stored pixel.
        const QImage image = Decoded(colour);
        ASSERT_FALSE(image.isNull());
        for (int i = 0; i < h; i += 7) {
            for (int j = 0; j < w; j += 13) {
                const QRgb p = image.pixel(j, i);
                ASSERT_EQ(qRed(p), at(0, step * j, step * i));
                ASSERT_EQ(qGreen(p), at(1, step * j, step * i));
                ASSERT_EQ(qBlue(p), at(2, step * j, step * i));
            }
        }
    }
}

TEST(CopyPlaneTest, RowsGoBottomUp) {
    const std::vector<uint8_t> plane = {1, 2, 3, 4, 5, 6};
    // Three 8-bit pixels fill a 4-byte row in a BMP, so the plane can't be copied as one block:
    // each row has to be placed by itself.
    OZO_BMP bitmap(3, 2, 8, false, 0);
    ASSERT_EQ(CopyPlane(bitmap, 3, 2, plane.data()), 0);
    EXPECT_EQ(bitmap.StoredRow(1)[0], 1);
    EXPECT_EQ(bitmap.StoredRow(0)[2], 6);
    EXPECT_EQ(qGray(Decoded(bitmap).pixel(0, 0)), 1);
    EXPECT_EQ(CopyPlane(bitmap, 2, 2, plane.data()), ST_BITMAP_WIDTH_DIFFERS);
    EXPECT_EQ(CopyPlane(bitmap, 3, 3, plane.data()), ST_BITMAP_HEIGHT_DIFFERS);
}

TEST(LinesTest, WhiteFillLinesAndSegments) {
    OZO_BMP bitmap(5, 4, 8, false, 0);
    // Clears all four rows with their padding, so that any non-zero byte found later was put there
    // by the drawing calls.
    std::memset(bitmap.Pixels(), 0, size_t(bitmap.Stride() * 4));
    // The line starts at stored row 0, the bottom of the picture, and covers `length` rows: 0, 1
    // and 2 here.
    ASSERT_EQ(DrawVerticalLine(bitmap, 2, 3, 9), 0);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(bitmap.StoredRow(y)[2], y < 3 ? 9 : 0) << y;
    // The end row is exclusive: from 1 to 3 draws stored rows 1 and 2.
    ASSERT_EQ(DrawVerticalSegment(bitmap, 4, 1, 3, 7), 0);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(bitmap.StoredRow(y)[4], y == 1 || y == 2 ? 7 : 0) << y;
    struct Case {
        int column, length, status;
    };
    // A length equal to the height, 4, is accepted and 5 is refused. Columns run from 0 to 4, so 5
    // is the first one outside.
    for (const Case& c : {Case{5, 1, ST_BMP_COLUMN_OUTSIDE}, Case{-1, 1, ST_BMP_COLUMN_OUTSIDE},
                          Case{0, 5, ST_BMP_ROW_OUTSIDE}, Case{0, -1, ST_BMP_ROW_OUTSIDE}, Case{4, 4, 0}})
        EXPECT_EQ(DrawVerticalLine(bitmap, c.column, c.length, 1), c.status) << c.column << " " << c.length;
    EXPECT_EQ(DrawVerticalSegment(bitmap, -1, 0, 1, 1), ST_BMP_COLUMN_OUTSIDE);
    EXPECT_EQ(DrawVerticalSegment(bitmap, 0, -1, 1, 1), ST_BMP_ROW_OUTSIDE);
    EXPECT_EQ(DrawVerticalSegment(bitmap, 0, 0, 5, 1), ST_BMP_ROW_OUTSIDE);
    EXPECT_EQ(DrawVerticalSegment(bitmap, 0, 0, -2, 1), ST_BMP_ROW_OUTSIDE);
    OZO_BMP colour(5, 4, 24, false, 0);
    EXPECT_EQ(DrawVerticalLine(colour, 0, 1, 1), ST_BPP_NOT_SUPPORTED);
    for (OZO_BMP* b : {&bitmap, &colour}) {
        ASSERT_EQ(FillWhite(*b), 0);
        // Stride() x 4 takes in the row padding, which must be white as well: five 24-bit pixels
        // use 15 of the 16 bytes in a row.
        for (uint64_t i = 0; i < b->Stride() * 4; ++i) ASSERT_EQ(b->Pixels()[i], 255);
    }
}

TEST(MarkTest, TableEntriesForEightBitsPixelsForTwentyFour) {
    OZO_BMP reference(2, 1, 8, false, 0);  // grey table: entry i = (i, i, i)
    // The reference is searched for the colour and the overlay receives the mark, so the overlay
    // starts out as a copy of it.
    OZO_BMP overlay(reference);
    // Dark grey 0x101010: the first (only) entry 16 turns yellow.
    ASSERT_EQ(MarkColour(overlay, 0x101010, 8, reference, false), 0);
    // Table entries are four bytes, blue first, so 0, 255, 255 is yellow. Entry 15 is read to show
    // that the neighbour keeps its grey.
    const uint8_t* t = overlay.ColourTable();
    EXPECT_EQ(t[16 * 4 + 0], 0);
    EXPECT_EQ(t[16 * 4 + 1], 255);
    EXPECT_EQ(t[16 * 4 + 2], 255);
    EXPECT_EQ(t[15 * 4 + 1], 15);
    // A range marks every entry inside it; a light range in dark blue.
    OZO_BMP ranged(reference);
    ASSERT_EQ(MarkColourRange(ranged, 0xC8C8C8, 0xD0D0D0, 8, reference, false), 0);
    for (int k = 0; k < 256; ++k) {
        const uint8_t* e = ranged.ColourTable() + 4 * k;
        // Both ends belong to the range: 0xC8 to 0xD0 marks the nine entries 200 to 208.
        const bool inside = k >= 0xC8 && k <= 0xD0;
        EXPECT_EQ(e[0], inside ? 127 : k) << k;
        EXPECT_EQ(e[2], inside ? 0 : k) << k;
    }
    // Only the first matching entry of a table with repeats.
    OZO_BMP twice(2, 1, 8, true, 256);
    // Every entry is black, so colour 0 matches all 256. Byte 1 is the green of entry 0, byte 5
    // that of entry 1.
    std::vector<uint8_t> table(256 * 4, 0);
    twice.SetPalette(table.data(), 256);
    OZO_BMP overlayTwice(twice);
    ASSERT_EQ(MarkColour(overlayTwice, 0x000000, 8, twice, false), 0);
    EXPECT_EQ(overlayTwice.ColourTable()[1], 255);
    EXPECT_EQ(overlayTwice.ColourTable()[5], 0);

    OZO_BMP colour(3, 1, 24, false, 0);
    const uint8_t pixels[9] = {10, 20, 30, 20, 20, 20, 30, 20, 10};  // blue, green, red
    std::memcpy(colour.StoredRow(0), pixels, 9);
    OZO_BMP marked(colour);
    // The colour argument holds red in its high byte and blue in its low byte, the reverse of the
    // order of the bytes in memory.
    ASSERT_EQ(MarkColour(marked, 0x1E140A, 24, colour, false), 0);  // red 30, green 20, blue 10
    EXPECT_EQ(marked.StoredRow(0)[2], 255);                        // first pixel yellow
    EXPECT_EQ(marked.StoredRow(0)[3], 20);
    OZO_BMP greyMarked(colour);
    // With the grey flag a pixel is compared by the mean of its channels, (10 + 20 + 30) / 3 = 20,
    // and the level sought, 0x14 = 20, stands in the top byte of the argument.
    ASSERT_EQ(MarkColour(greyMarked, 0x140000, 24, colour, true), 0);  // mean 20 everywhere
    for (int x = 0; x < 3; ++x) EXPECT_EQ(greyMarked.StoredRow(0)[3 * x + 1], 255) << x;
    OZO_BMP rangeMarked(colour);
    // Each channel is held against its own limits: red 10 to 30, green 10 to 20, blue 10 to 20.
    ASSERT_EQ(MarkColourRange(rangeMarked, 0x0A0A0A, 0x1E1414, 24, colour, false), 0);
    EXPECT_EQ(rangeMarked.StoredRow(0)[1], 255);  // (r30, g20, b10) lies inside
    EXPECT_EQ(rangeMarked.StoredRow(0)[4], 255);  // (20, 20, 20)
    EXPECT_EQ(rangeMarked.StoredRow(0)[7], 20);   // blue 30 lies outside
    EXPECT_EQ(MarkColour(marked, 0, 16, colour, false), ST_BITMAP_BPP_DIFFERS);
}

TEST(LevelColourTest, DistinctPaletteAndByteImages) {
    OZO_Palettizer distinct(16, 65536);
    ASSERT_EQ(distinct.ResizeTable(65536), 0);
    ASSERT_EQ(distinct.SetDistinctPalette(), 0);
    // Starts at a value other than the expected one, so a call that returns 0 without writing the
    // colour is noticed.
    uint32_t colour = 1;
    ASSERT_EQ(LevelColour(distinct, 0, 3, colour), 0);
    EXPECT_EQ(colour, 8366087u);
    EXPECT_EQ(colour & 0xFF, 0x07u);
    EXPECT_EQ((colour >> 8) & 0xFF, 0xA8u);
    EXPECT_EQ(colour >> 16, 0x7Fu);

    OZO_Palettizer grey(8, 256);
    ASSERT_EQ(LevelColour(grey, 300.7, 2, colour), 0);
    EXPECT_EQ(colour, 0x2C2C2Cu);  // low byte of 300
    ASSERT_EQ(LevelColour(grey, 77, 4, colour), 0);
    EXPECT_EQ(colour, 0x4D4D4Du);
    // Type 11 succeeds and yields black whatever the value, overwriting the colour left by the
    // call before.
    ASSERT_EQ(LevelColour(grey, 5, 11, colour), 0);
    EXPECT_EQ(colour, 0u);
}

TEST(LevelColourTest, TableRuleRefusesIndicesOutsideTheTable) {
    OZO_Palettizer p(64, 256);
    ASSERT_EQ(p.SetRange(PixelValue::Real(0.0), PixelValue::Real(255.0)), 0);
    uint32_t colour = 0;
    ASSERT_EQ(LevelColour(p, 128.0, 7, colour), 0);
    const uint8_t* e = p.RgbTable() + 3 * 128;
    EXPECT_EQ(colour, uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16);
    // The values one step outside either end and one far beyond the int range are refused, not
    // clamped to the nearest entry.
    for (double v : {-1.0, 256.0, 1e300})
        EXPECT_EQ(LevelColour(p, v, 7, colour), ST_COLOUR_INDEX_OUTSIDE_PALETTE) << v;
    // Values that are not finite take the colours the mapping gives them: NaN and -inf the first
    // entry, +inf the last, on float, double and complex images.
    const uint8_t* last = p.RgbTable() + 3 * 255;
    const uint32_t top = uint32_t(last[0]) | uint32_t(last[1]) << 8 | uint32_t(last[2]) << 16;
    const uint32_t bottom = uint32_t(p.RgbTable()[0]) | uint32_t(p.RgbTable()[1]) << 8 | uint32_t(p.RgbTable()[2]) << 16;
    const double inf = std::numeric_limits<double>::infinity();
    for (int type : {6, 7}) {
        ASSERT_EQ(LevelColour(p, std::numeric_limits<double>::quiet_NaN(), type, colour), 0) << type;
        EXPECT_EQ(colour, bottom) << type;
        ASSERT_EQ(LevelColour(p, -inf, type, colour), 0) << type;
        EXPECT_EQ(colour, bottom) << type;
        ASSERT_EQ(LevelColour(p, inf, type, colour), 0) << type;
        EXPECT_EQ(colour, top) << type;
    }
}

// Under the uniform, direct-index and range methods the colour is the one the palettizer itself
// gives a one-pixel image of the value.
TEST(LevelColourTest, OtherMethodsFollowThePalettizersOwnMapping) {
    OZO_BMP pixel(1, 1, 24, false, 0);
    for (int method : {2, 3, 4}) {
        for (int type : {3, 5, 6, 7, 8}) {
            const int bits = type == 3 ? 16 : type == 5 || type == 6 ? 32 : type == 7 ? 64 : 128;
            // 1000 entries over the range 0 to 999.
            OZO_Palettizer p(bits, 1000);
            const PixelValue low = type == 8 ? PixelValue::Complex(0, 0) : PixelValue::Real(0.0);
            const PixelValue high = type == 8 ? PixelValue::Complex(999, 999) : PixelValue::Real(999.0);
            ASSERT_EQ(p.SetRange(low, high), 0);
            p.SetLookUpMethod(method);
            for (double v : {0.0, 37.0, 500.0, 998.0}) {
                SCOPED_TRACE("method " + std::to_string(method) + " type " + std::to_string(type) + " value " +
                             std::to_string(v));
                // The mapping runs on a copy, so nothing it may change in the palettizer can reach
                // p before LevelColour uses it.
                OZO_Palettizer q(p);
                int expectedStatus;
                // The test values are whole numbers below 999, exact in each of these types, so
                // narrowing can't cause a difference between the two routes.
                const uint16_t v16 = uint16_t(v);
                const uint32_t v32 = uint32_t(v);
                const float vf = float(v);
                const double vc[2] = {v, 0.0};
                switch (type) {
                    case 3: expectedStatus = MapPixelsToBitmap(q, 1, 1, &v16, pixel); break;
                    case 5: expectedStatus = MapPixelsToBitmap(q, 1, 1, &v32, pixel); break;
                    case 6: expectedStatus = MapPixelsToBitmap(q, 1, 1, &vf, pixel); break;
                    case 7: expectedStatus = MapPixelsToBitmap(q, 1, 1, 64, &v, pixel); break;
                    default: expectedStatus = MapPixelsToBitmap(q, 1, 1, 128, vc, pixel); break;
                }
                // A colour fills only the low 24 bits, so this start value can't pass for a
                // result.
                uint32_t colour = 0xFFFFFFFF;
                // Failures must agree too: LevelColour has to return the very status of the
                // mapping, and after a failure there is no pixel to compare.
                ASSERT_EQ(LevelColour(p, v, type, colour), expectedStatus);
                if (expectedStatus != 0) continue;
                const uint8_t* b = pixel.StoredRow(0);
                EXPECT_EQ(colour, uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16);
            }
        }
    }
}

}  // namespace
