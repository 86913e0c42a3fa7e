// Segmentation of a colour image by a class table over a channel pair, into 8-bit ordinals with a
// palette or into the class colours.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;

namespace {

// Red is taken by value because the other two planes are appended to it. The pixels are planar: in
// a 3 x 2 image red fills bytes 0 to 5, green 6 to 11 and blue 12 to 17.
std::unique_ptr<OZO_Image> RgbImage(int w, int h, std::vector<uint8_t> r, const std::vector<uint8_t>& g,
                                    const std::vector<uint8_t>& b) {
    r.insert(r.end(), g.begin(), g.end());
    r.insert(r.end(), b.begin(), b.end());
    return MakeImage(IMG_RGB24, w, h, r);
}

// The first channel of the pair is the column x and the second the row y, so classOf(10, 20) lands
// in cell 20 * 256 + 10. The result is cast to T, so a class must fit the cell type to keep its
// number.
template <class T, class Class>
std::unique_ptr<OZO_Image> Table(int type, Class classOf) {
    std::vector<T> cells(65536);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) cells[size_t(y) * 256 + size_t(x)] = T(classOf(x, y));
    return MakeImage(type, 256, 256, cells);
}

// Red 10, 200, 20, 255, 127, 128; green 1..6; blue 7..12.
std::unique_ptr<OZO_Image> DarkAndBrightReds() {
    // The reds alternate between the halves below and above 127.5, with 127 and 128 right at the
    // border.
    return RgbImage(3, 2, {10, 200, 20, 255, 127, 128}, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12});
}

TEST(SegmentBy2dHistogram, RedGreenTableIntoOrdinalsAndPalette) {
    auto source = DarkAndBrightReds();
    // The classes 0 and 5 are not consecutive, so the expected ordinals 1 and 2 show that classes
    // are renumbered in rising order. Red 127 still falls in class 0.
    auto table = Table<uint8_t>(IMG_GREY8, [](int x, int) { return x > 127 ? 5 : 0; });
    for (int type : {IMG_GREY8, IMG_BINARY}) {
        auto out = ozotest::NewImage(3, 2, type);
        // One entry of three bytes for each of the two classes, plus entry 0, which no ordinal
        // uses.
        std::vector<uint8_t> palette(3 * 3, 0);
        ASSERT_EQ(out->SegmentBy2dHistogramRGB(source.get(), table.get(), 0, palette.data()), 0);
        // The dark reds 10, 20 and 127 sum to 157, a mean of 52.3; the bright ones 200, 255 and
        // 128 sum to 583, a mean of 194.3.
        EXPECT_EQ(ElementsOf<uint8_t>(*out), (std::vector<uint8_t>{1, 2, 1, 2, 1, 2})) << type;
        // Means: dark red 52.3, green 3, blue 9; bright red 194.3, green 4, blue 10; blue first.
        EXPECT_EQ(palette, (std::vector<uint8_t>{0, 0, 0, 9, 3, 52, 10, 4, 194})) << type;
    }
}

TEST(SegmentBy2dHistogram, SixteenBitTableOnAnEightBitDestination) {
    // Four classes whose numbers are not bytes, by red half and blue half (selector red/blue).
    auto source = RgbImage(4, 1, {10, 200, 10, 200}, {0, 0, 0, 0}, {10, 10, 250, 250});
    // Red 200 with blue 250 gives 1000 + 60000 + 300 = 61300, which still fits 16 bits. Cut to
    // their low bytes the four classes would be 44, 20, 140 and 116, and the ordinals would come
    // out as 2, 1, 4, 3 instead of 1, 2, 3, 4.
    auto table = Table<uint16_t>(IMG_GREY16, [](int x, int y) { return 1000 * (x / 128) + 60000 * (y / 128) + 300; });
    auto out = ozotest::NewImage(4, 1, IMG_GREY8);
    std::vector<uint8_t> palette(5 * 3, 0);
    ASSERT_EQ(out->SegmentBy2dHistogramRGB(source.get(), table.get(), 1, palette.data()), 0);
    // Classes 300, 1300, 60300, 61300 in pixel order.
    EXPECT_EQ(ElementsOf<uint8_t>(*out), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(palette, (std::vector<uint8_t>{0, 0, 0, 10, 0, 10, 10, 0, 200, 250, 0, 10, 250, 0, 200}));
}

TEST(SegmentBy2dHistogram, ByteTableOf255ClassesOnAColourDestination) {
    // Class min(red, 254): red 254 and 255 share the last class.
    std::vector<uint8_t> r(256), g(256), b(256);
    // Blue runs against red and green, so a mix-up of planes or of the palette's byte order shows
    // in the result.
    for (int k = 0; k < 256; ++k) {
        r[size_t(k)] = uint8_t(k);
        g[size_t(k)] = uint8_t(k);
        b[size_t(k)] = uint8_t(255 - k);
    }
    auto source = RgbImage(16, 16, r, g, b);
    // Classes 0 to 254 take the ordinals 1 to 255, and with entry 0 the palette needs 256 entries.
    auto table = Table<uint8_t>(IMG_GREY8, [](int x, int) { return x < 254 ? x : 254; });
    auto out = ozotest::NewImage(16, 16, IMG_RGB24);
    std::vector<uint8_t> palette(256 * 3, 0);
    ASSERT_EQ(out->SegmentBy2dHistogramRGB(source.get(), table.get(), 0, palette.data()), 0);
    std::vector<uint8_t> want = ElementsOf<uint8_t>(*source);
    // Pixels 254 and 255 are the only ones that share a class, so they alone change. Their blues
    // are 1 and 0, and the half is dropped from each mean.
    want[254] = want[255] = 254;                       // red 254.5
    want[256 + 254] = want[256 + 255] = 254;           // green
    want[512 + 254] = want[512 + 255] = 0;             // blue 0.5
    EXPECT_EQ(ElementsOf<uint8_t>(*out), want);
    // Class 254 has ordinal 255, and red is the third byte of an entry.
    EXPECT_EQ(palette[3 * 255 + 2], 254);
    EXPECT_EQ(palette[3 * 1 + 0], 255);  // class 0: blue 255
}

TEST(SegmentBy2dHistogram, SixteenAndThirtyTwoBitTablesOnAColourDestination) {
    auto source = DarkAndBrightReds();
    // The class 70000 needs the 32-bit table, since 16 bits would turn it into 4464. Both tables
    // split the pixels alike and so share one expected picture.
    std::unique_ptr<OZO_Image> tables[] = {
        Table<uint16_t>(IMG_GREY16, [](int x, int) { return x > 127 ? 9 : 4; }),
        Table<uint32_t>(IMG_UINT32, [](int x, int) { return x > 127 ? 70000u : 4u; }),
    };
    // Dark pixels (52, 3, 9), bright ones (194, 4, 10).
    const std::vector<uint8_t> want = {52, 194, 52, 194, 52, 194, 3, 4, 3, 4, 3, 4, 9, 10, 9, 10, 9, 10};
    for (auto& table : tables) {
        auto out = ozotest::NewImage(3, 2, IMG_RGB24);
        std::vector<uint8_t> palette(3 * 3, 0);
        ASSERT_EQ(out->SegmentBy2dHistogramRGB(source.get(), table.get(), 0, palette.data()), 0);
        EXPECT_EQ(ElementsOf<uint8_t>(*out), want) << table->TypeCode();
    }
}

// Black, red, grey 128, white.
std::unique_ptr<OZO_Image> HsiPixels() { return RgbImage(4, 1, {0, 255, 128, 255}, {0, 0, 128, 255}, {0, 0, 128, 255}); }

TEST(SegmentBy2dHistogram, HsiBytesOfBlackRedGreyAndWhite) {
    // Every hue/intensity cell its own class (y * 256 + x): the ordinals follow intensity, and without
    // a conversion (count 0) the palette keeps the HSI bytes: intensity, saturation, hue.
    auto source = HsiPixels();
    // The largest class is 255 * 256 + 255 = 65535, the last value 16 bits hold. Here black is
    // class 0, red 85 * 256 = 21760, grey 32768 and white 65280.
    auto table = Table<uint16_t>(IMG_GREY16, [](int x, int y) { return y * 256 + x; });
    auto out = ozotest::NewImage(4, 1, IMG_GREY8);
    std::vector<uint8_t> palette(5 * 3, 0);
    // The last argument is the number of palette entries to convert back to colours, counted with
    // entry 0.
    ASSERT_EQ(out->SegmentBy2dHistogramHSI(source.get(), table.get(), 3, palette.data(), 0), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*out), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(palette, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 85, 255, 0, 128, 0, 0, 255, 0, 0}));

    // Converted back: black, red, grey and white again.
    ASSERT_EQ(out->SegmentBy2dHistogramHSI(source.get(), table.get(), 3, palette.data(), 5), 0);
    // Entry 1 starts at byte 3. The greys have to come back exactly, while red may be off by one
    // in each channel.
    EXPECT_EQ(palette[3], 0);
    EXPECT_EQ(palette[4], 0);
    EXPECT_EQ(palette[5], 0);
    EXPECT_LE(palette[6], 1);
    EXPECT_LE(palette[7], 1);
    EXPECT_GE(palette[8], 254);
    EXPECT_EQ(palette[9], 128);
    EXPECT_EQ(palette[10], 128);
    EXPECT_EQ(palette[11], 128);
    EXPECT_EQ(palette[12], 255);
    EXPECT_EQ(palette[13], 255);
    EXPECT_EQ(palette[14], 255);
}

TEST(SegmentBy2dHistogram, HsiClassesPaintAColourDestination) {
    auto source = HsiPixels();
    // Intensity/saturation, byte table: the greys by intensity half, red alone.
    auto table = Table<uint8_t>(IMG_GREY8, [](int x, int y) { return y > 0 ? 7 : x > 127 ? 2 : 1; });
    auto out = ozotest::NewImage(4, 1, IMG_RGB24);
    std::vector<uint8_t> palette(4 * 3, 0);
    // Classes 1, 2 and 7 become ordinals 1 to 3, so four entries are converted. The destination
    // takes its pixels from the class colours after that conversion.
    ASSERT_EQ(out->SegmentBy2dHistogramHSI(source.get(), table.get(), 5, palette.data(), 4), 0);
    // Class 1 black, class 2 grey and white (intensity 191.5, hue and saturation 0), class 7 red.
    const std::vector<uint8_t> pixels = ElementsOf<uint8_t>(*out);
    const std::vector<uint8_t> r(pixels.begin(), pixels.begin() + 4), g(pixels.begin() + 4, pixels.begin() + 8),
        b(pixels.begin() + 8, pixels.end());
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(g[0], 0);
    EXPECT_EQ(b[0], 0);
    EXPECT_GE(r[1], 254);
    EXPECT_LE(g[1], 1);
    EXPECT_LE(b[1], 1);
    // Grey 128 and white share class 2: (128 + 255) / 2 = 191.5, and the fraction is dropped.
    for (int k : {2, 3}) {
        EXPECT_EQ(r[size_t(k)], 191) << k;
        EXPECT_EQ(g[size_t(k)], 191) << k;
        EXPECT_EQ(b[size_t(k)], 191) << k;
    }
}

TEST(SegmentBy2dHistogram, ChecksLeaveTheDestinationUntouched) {
    auto source = DarkAndBrightReds();
    auto grey = ozotest::NewImage(3, 2, IMG_GREY8);
    auto wide = ozotest::NewImage(4, 2, IMG_RGB24);
    auto low = ozotest::NewImage(3, 1, IMG_RGB24);
    auto table = Table<uint8_t>(IMG_GREY8, [](int, int) { return 0; });
    auto narrowTable = ozotest::NewImage(255, 256, IMG_GREY8);
    auto lowTable = ozotest::NewImage(256, 255, IMG_GREY8);
    auto floatTable = ozotest::NewImage(256, 256, IMG_FLOAT);
    auto rgbTable = ozotest::NewImage(256, 256, IMG_RGB24);
    // Each case breaks a single condition, so its status names the check that refused it. The wide
    // and low images are RGB with one wrong side, and the grey one has the right size but the
    // wrong type.
    const struct {
        const OZO_Image* source;
        const OZO_Image* table;
        int selector;
        int status;
    } cases[] = {
        {nullptr, table.get(), 0, ST_NO_SOURCE},
        {wide.get(), table.get(), 0, ST_WIDTH_DIFFERS},
        {low.get(), table.get(), 0, ST_HEIGHT_DIFFERS},
        {grey.get(), table.get(), 0, ST_RGB_ONLY},
        {source.get(), nullptr, 0, ST_NO_SOURCE},
        {source.get(), narrowTable.get(), 0, ST_NO_OPERAND_WIDTH_256},
        {source.get(), lowTable.get(), 0, ST_NO_OPERAND_HEIGHT_256},
        {source.get(), floatTable.get(), 0, ST_HIST2D_WRONG_TYPE},
        {source.get(), rgbTable.get(), 0, ST_HIST2D_WRONG_TYPE},
        {source.get(), table.get(), 6, ST_NOT_FOR_TYPE},
        {source.get(), table.get(), -1, ST_NOT_FOR_TYPE},
    };
    for (int type : {IMG_GREY8, IMG_RGB24}) {
        auto out = ozotest::NewImage(3, 2, type);
        if (type == IMG_RGB24) ozotest::FillPattern<PixelType<IMG_RGB24>>(*out, 1);
        else ozotest::FillPattern<PixelType<IMG_GREY8>>(*out, 1);
        // The copy is taken after the fill, so it holds the pattern that a refused call has to
        // leave in place.
        const std::vector<uint8_t> before = ElementsOf<uint8_t>(*out);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << type << " status " << c.status);
            // Two entries preset to 9 show a stray write to the palette, even one that stores
            // zeros.
            std::vector<uint8_t> palette(6, 9);
            EXPECT_EQ(out->SegmentBy2dHistogramRGB(c.source, c.table, c.selector, palette.data()), c.status);
            // The HSI call must answer with the same status as the RGB call in each case. Its
            // count of 2 matches the two palette entries.
            EXPECT_EQ(out->SegmentBy2dHistogramHSI(c.source, c.table, c.selector, palette.data(), 2), c.status);
            EXPECT_EQ(ElementsOf<uint8_t>(*out), before);
            EXPECT_EQ(palette, std::vector<uint8_t>(6, 9));
        }
    }
}

}  // namespace
