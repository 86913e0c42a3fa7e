// Broken files, built byte by byte: each must end in a status, none may crash or overrun a buffer
// (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "io/image_file.h"
#include "io/tiff_file.h"
#include "tiff_fixtures.h"

using namespace OZOio;
using namespace OZOengine::status_codes;
using ozotest::TempDir;

namespace {

constexpr uint16_t kAscii = 2;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

struct Field {
    // The type sets the size of a value in the file: 2 bytes for kShort, 4 for kLong. A kAscii
    // field uses text instead of values and gets a closing zero byte.
    uint16_t type = kShort;
    std::vector<uint32_t> values;
    std::string text;
};

// A little-endian classic TIFF: header, one directory at offset 8, the values that do not fit in
// their entries, then the strips. StripOffsets (or TileOffsets) given without values point at the
// chunks as they are laid out, whatever the byte counts claim.
struct TinyTiff {
    // Keyed by tag number, so the entries come out in ascending order, as TIFF requires, whatever
    // order a test sets them in.
    std::map<uint16_t, Field> fields;
    // Strips or tiles in file order. Their real sizes place them, so a test can make the byte
    // count tag disagree with them.
    std::vector<std::vector<uint8_t>> chunks;
    // Offset of the following directory, 0 for none. The value 8 points the directory back at
    // itself.
    uint32_t nextDirectory = 0;

    std::vector<uint8_t> Build() const {
        std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
        auto put16 = [&](size_t at, uint32_t v) {
            out[at] = static_cast<uint8_t>(v);
            out[at + 1] = static_cast<uint8_t>(v >> 8);
        };
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        const size_t n = fields.size();
        // Header of 8 bytes, entry count of 2, 12 bytes an entry, and 4 for the next directory's
        // offset. Grey8 has 9 fields, so its out-of-line values start at 8 + 2 + 108 + 4 = 122.
        const size_t extraStart = 8 + 2 + 12 * n + 4;
        out.resize(extraStart, 0);
        put16(8, static_cast<uint32_t>(n));
        put32(8 + 2 + 12 * n, nextDirectory);
        // Sizes of the out-of-line values first, so that the chunk offsets are known.
        size_t extra = 0;
        auto bytesOf = [](const Field& f, size_t count) {
            return f.type == kAscii ? f.text.size() + 1 : count * (f.type == kShort ? 2 : 4);
        };
        for (const auto& [tag, f] : fields) {
            // A field without values will receive one offset per chunk, so it is sized by the
            // number of chunks. This pass must reach the same sizes as the writing pass below, or
            // the offsets would miss the chunks.
            const size_t count = f.type == kAscii ? 0 : (f.values.empty() ? chunks.size() : f.values.size());
            const size_t b = bytesOf(f, count);
            // Values of up to 4 bytes sit in the entry itself. Longer ones are rounded up to an
            // even length, 5 bytes to 6, because TIFF wants value offsets on even positions.
            if (b > 4) extra += (b + 1) & ~size_t{1};
        }
        // For Grey8 the offsets and the counts take 16 bytes each, so the strips start at 122 + 32
        // = 154 and follow at 186, 218 and 250.
        size_t chunkAt = extraStart + extra;
        std::vector<uint32_t> offsets;
        for (const auto& c : chunks) {
            offsets.push_back(static_cast<uint32_t>(chunkAt));
            chunkAt += c.size();
        }
        size_t entry = 10;
        size_t extraAt = extraStart;
        for (const auto& [tag, f] : fields) {
            std::vector<uint32_t> values = f.values;
            if (values.empty() && f.type != kAscii) values = offsets;
            const size_t count = f.type == kAscii ? f.text.size() + 1 : values.size();
            const size_t b = bytesOf(f, values.size());
            put16(entry, tag);
            put16(entry + 2, f.type);
            put32(entry + 4, static_cast<uint32_t>(count));
            // Short values are written from the start of the entry's last 4 bytes, and the rest
            // stays zero. Longer ones leave their position there and move the writing to extraAt.
            size_t at = entry + 8;
            if (b > 4) {
                put32(entry + 8, static_cast<uint32_t>(extraAt));
                out.resize(std::max(out.size(), extraAt + ((b + 1) & ~size_t{1})), 0);
                at = extraAt;
                extraAt += (b + 1) & ~size_t{1};
            }
            if (f.type == kAscii) {
                // The closing zero byte is not copied: it is counted in the size and already there
                // from the zero fill.
                std::copy(f.text.begin(), f.text.end(), out.begin() + at);
            } else {
                for (uint32_t v : values) {
                    if (f.type == kShort) {
                        put16(at, v);
                        at += 2;
                    } else {
                        put32(at, v);
                        at += 4;
                    }
                }
            }
            entry += 12;
        }
        // By now out ends exactly at the first chunk's offset, so appending the chunks in order
        // puts each one where its offset says.
        for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
        return out;
    }
};

// 16 x 8 grey pixels of 8 bits in four strips of two rows.
TinyTiff Grey8() {
    TinyTiff t;
    t.fields[256] = {kShort, {16}, {}};
    t.fields[257] = {kShort, {8}, {}};
    t.fields[258] = {kShort, {8}, {}};
    t.fields[259] = {kShort, {1}, {}};
    t.fields[262] = {kShort, {1}, {}};
    // StripOffsets, left empty so that Build fills it in. Cases that change the number of chunks
    // thereby get matching offsets without further work.
    t.fields[273] = {kLong, {}, {}};
    t.fields[277] = {kShort, {1}, {}};
    t.fields[278] = {kShort, {2}, {}};
    // Two rows of 16 one-byte pixels make 32 bytes a strip.
    t.fields[279] = {kLong, {32, 32, 32, 32}, {}};
    for (int s = 0; s < 4; ++s) {
        std::vector<uint8_t> strip(32);
        // Each pixel holds its own position, 0 to 127 over the four strips, so a misplaced row
        // shows up at once.
        for (int i = 0; i < 32; ++i) strip[i] = static_cast<uint8_t>(s * 32 + i);
        t.chunks.push_back(strip);
    }
    return t;
}

// 16 x 8 RGB pixels, 36 bits a pixel, in two strips of four rows.
TinyTiff Rgb12() {
    TinyTiff t = Grey8();
    t.fields[258] = {kShort, {12, 12, 12}, {}};
    t.fields[262] = {kShort, {2}, {}};
    t.fields[277] = {kShort, {3}, {}};
    t.fields[278] = {kShort, {4}, {}};
    // A row takes 16 x 36 / 8 = 72 bytes, and four rows make 288.
    t.fields[279] = {kLong, {288, 288}, {}};
    t.chunks = {std::vector<uint8_t>(288, 0x5A), std::vector<uint8_t>(288, 0xA5)};
    return t;
}

// 32 x 32 grey pixels of 16 bits in four tiles of 16 x 16.
TinyTiff Tiled16() {
    TinyTiff t = Grey8();
    // The strip tags must go before the tile tags come in, so that the file describes one layout
    // only.
    t.fields.erase(273);
    t.fields.erase(278);
    t.fields.erase(279);
    t.fields[256] = {kShort, {32}, {}};
    t.fields[257] = {kShort, {32}, {}};
    t.fields[258] = {kShort, {16}, {}};
    t.fields[322] = {kShort, {16}, {}};
    t.fields[323] = {kShort, {16}, {}};
    t.fields[324] = {kLong, {}, {}};
    // A tile of 16 x 16 pixels of 2 bytes takes 512 bytes, and 32 x 32 pixels need four of them.
    t.fields[325] = {kLong, {512, 512, 512, 512}, {}};
    t.chunks.assign(4, std::vector<uint8_t>(512, 0x11));
    return t;
}

struct Case {
    const char* what;
    // Builds the file anew at each call, so a case cannot alter the bytes of another.
    std::function<std::vector<uint8_t>()> make;
    int header;  // status of ReadHeader; -1: any refusal
    // Not looked at when the header is refused, so the 0 in such rows has no meaning.
    int pixels;  // status of ReadPixels after a header that read; -1: any refusal
};

std::vector<uint8_t> Cut(std::vector<uint8_t> b, size_t n) {
    // The minimum keeps a cut beyond the end from lengthening the file with zeros.
    b.resize(std::min(b.size(), n));
    return b;
}

template <typename F>
std::function<std::vector<uint8_t>()> Mutate(TinyTiff (*base)(), F change) {
    // The base and the change are captured and run only when the test asks for the bytes. The
    // change sees the fields before Build lays them out, so offsets left empty follow any change
    // to the chunks.
    return [base, change] {
        TinyTiff t = base();
        change(t);
        return t.Build();
    };
}

// The first three rows are sound and show that a refusal further down comes from the change and
// not from the fixture. Each later row alters one of these fixtures.
const Case kCases[] = {
    {"sound grey", [] { return Grey8().Build(); }, 0, 0},
    {"sound 36-bit RGB", [] { return Rgb12().Build(); }, 0, 0},
    {"sound tiles", [] { return Tiled16().Build(); }, 0, 0},
    {"empty file", [] { return std::vector<uint8_t>(); }, ST_TIFF_CANNOT_OPEN, 0},
    // A few hundred bytes must not make the reader buffer gigabytes.
    {"tiles far beyond the image",
     Mutate(Tiled16,
            [](TinyTiff& t) {
                // One tile would decode to 65536 x 65536 x 2 bytes, which is 8 GiB, for an image
                // of 2048 bytes. The type changes to kLong because 65536 does not fit in 16 bits.
                t.fields[322] = {kLong, {65536}, {}};
                t.fields[323] = {kLong, {65536}, {}};
                t.fields[325].values = {512};
                t.chunks.resize(1);
            }),
     ST_TIFF_READ_ERROR, 0},
    {"codec this library cannot decode",
     Mutate(Grey8, [](TinyTiff& t) { t.fields[259] = {kShort, {34712}, {}}; }), ST_TIFF_READ_ERROR, 0},
    {"header only", [] { return Cut(Grey8().Build(), 8); }, ST_TIFF_CANNOT_OPEN, 0},
    {"directory cut", [] { return Cut(Grey8().Build(), 40); }, ST_TIFF_CANNOT_OPEN, 0},
    {"last strip cut short", [] { auto b = Grey8().Build(); return Cut(b, b.size() - 5); },
     ST_TIFF_READ_ERROR, 0},
    {"strips cut off", [] { auto b = Grey8().Build(); return Cut(b, b.size() - 100); },
     ST_TIFF_READ_ERROR, 0},
    {"tiles cut off", [] { auto b = Tiled16().Build(); return Cut(b, b.size() - 600); },
     ST_TIFF_READ_ERROR, 0},
    {"36-bit strip cut", [] { auto b = Rgb12().Build(); return Cut(b, b.size() - 1); },
     ST_TIFF_READ_ERROR, 0},
    {"directory past the end",
     [] {
         auto b = Grey8().Build();
         // With the middle bytes still zero, the directory offset becomes 0x7F0000F0, far beyond
         // the 282 bytes of the file.
         b[4] = 0xF0;
         b[7] = 0x7F;
         return b;
     },
     ST_TIFF_CANNOT_OPEN, 0},
    {"too few byte counts", Mutate(Grey8, [](TinyTiff& t) { t.fields[279].values = {32, 32}; }),
     ST_TIFF_READ_ERROR, 0},
    {"too many byte counts",  // libtiff takes the first four
     Mutate(Grey8, [](TinyTiff& t) { t.fields[279].values = {32, 32, 32, 32, 32, 32}; }), 0, 0},
    {"too few strip offsets", Mutate(Grey8, [](TinyTiff& t) { t.chunks.resize(2); }),
     ST_TIFF_READ_ERROR, 0},
    {"last strip shorter than its rows",
     Mutate(Grey8, [](TinyTiff& t) { t.fields[279].values = {32, 32, 32, 10}; }),
     ST_TIFF_READ_ERROR, 0},
    {"first counts differ",  // libtiff recounts uncompressed strips from the rows
     Mutate(Grey8, [](TinyTiff& t) { t.fields[279].values = {32, 10, 32, 32}; }), 0, 0},
    {"strip longer than the file",
     Mutate(Grey8, [](TinyTiff& t) { t.fields[279].values = {32, 32, 32, 100000}; }),
     ST_TIFF_READ_ERROR, 0},
    {"zero byte count",
     Mutate(Grey8, [](TinyTiff& t) { t.fields[279].values = {32, 0, 32, 32}; }),
     ST_TIFF_READ_ERROR, 0},
    {"strip offset past the end",
     Mutate(Grey8, [](TinyTiff& t) { t.fields[273].values = {300, 332, 364, 0x7FFFFFF0}; }),
     ST_TIFF_READ_ERROR, 0},
    {"longer strips than rows",  // padded strips are fine: each fills its own rows
     Mutate(Grey8,
            [](TinyTiff& t) {
                // Each strip has 32 bytes of rows and 8 of padding, and the counts match the real
                // sizes, so this file must load.
                t.fields[279].values = {40, 40, 40, 40};
                for (auto& c : t.chunks) c.resize(40, 0xEE);
            }),
     0, 0},
    {"huge width and height",
     Mutate(Grey8,
            [](TinyTiff& t) {
                // Both sides fit in an int but their product is about 4.6 x 10^18 pixels, so the
                // size has to be refused at the header, before a caller allocates anything.
                t.fields[256] = {kLong, {0x7FFFFFFF}, {}};
                t.fields[257] = {kLong, {0x7FFFFFFF}, {}};
                t.fields[278] = {kLong, {0x7FFFFFFF}, {}};
                t.fields[279].values = {32};
                t.chunks.resize(1);
            }),
     ST_TIFF_NO_MEMORY, 0},
    {"width beyond int",
     Mutate(Grey8,
            [](TinyTiff& t) {
                // This width fits the tag's 32 bits but not an int. The height of 1 leaves the
                // width as the only cause.
                t.fields[256] = {kLong, {0xFFFFFFFF}, {}};
                t.fields[257] = {kLong, {1}, {}};
                t.fields[279].values = {32};
                t.chunks.resize(1);
            }),
     ST_TIFF_NO_MEMORY, 0},
    {"large image, tiny strip",
     Mutate(Grey8,
            [](TinyTiff& t) {
                // At one byte a pixel the single strip should hold 3.6 GB, but it has 32 bytes. As
                // the data is uncompressed, the byte count alone proves the shortage.
                t.fields[256] = {kLong, {60000}, {}};
                t.fields[257] = {kLong, {60000}, {}};
                t.fields[278] = {kLong, {60000}, {}};
                t.fields[279].values = {32};
                t.chunks.resize(1);
            }),
     ST_TIFF_READ_ERROR, 0},
    {"large LZW image from a few bytes",
     Mutate(Grey8,
            [](TinyTiff& t) {
                // The rows would decode to 30000 x 30000 x 2 bytes, 1.8 GB. With LZW the stored
                // size may rightly be smaller than the rows, so comparing it with the row size is
                // not enough here.
                t.fields[256] = {kLong, {30000}, {}};
                t.fields[257] = {kLong, {30000}, {}};
                t.fields[258] = {kShort, {16}, {}};
                t.fields[259] = {kShort, {5}, {}};
                t.fields[278] = {kLong, {30000}, {}};
                t.fields[279].values = {32};
                t.chunks.resize(1);
            }),
     ST_TIFF_READ_ERROR, 0},
    {"large deflate tiles",
     Mutate(Tiled16,
            [](TinyTiff& t) {
                // Image and tile are the same size, so the tile is not oversized for its image as
                // in the earlier tile case. It would still inflate to 512 MiB from 512 bytes.
                t.fields[259] = {kShort, {8}, {}};
                t.fields[322] = {kLong, {16384}, {}};
                t.fields[323] = {kLong, {16384}, {}};
                t.fields[256] = {kLong, {16384}, {}};
                t.fields[257] = {kLong, {16384}, {}};
                t.fields[325].values = {512};
                t.chunks.resize(1);
            }),
     ST_TIFF_READ_ERROR, 0},
    // Without the tag the file is bilevel: its 8-bit strips hold more than the 1-bit rows need...
    {"no bits per sample", Mutate(Grey8, [](TinyTiff& t) { t.fields.erase(258); }), 0, 0},
    // ...unless a strip is too short even for those.
    {"no bits per sample, strips short for one bit", Mutate(Grey8, [](TinyTiff& t) {
         // A row of 16 one-bit pixels takes 2 bytes, so a strip of two rows needs 4 and the last
         // one claims 3.
         t.fields.erase(258);
         t.fields[279].values = {32, 32, 32, 3};
     }),
     ST_TIFF_READ_ERROR, 0},
    {"no width", Mutate(Grey8, [](TinyTiff& t) { t.fields.erase(256); }), -1, 0},
    {"no length", Mutate(Grey8, [](TinyTiff& t) { t.fields.erase(257); }), -1, 0},
    {"no strip offsets", Mutate(Grey8, [](TinyTiff& t) { t.fields.erase(273); }), -1, 0},
    {"no byte counts", Mutate(Grey8, [](TinyTiff& t) { t.fields.erase(279); }),
     ST_TIFF_CANNOT_OPEN, 0},
    {"no rows per strip, four strips",  // one strip whose count libtiff recomputes
     Mutate(Grey8, [](TinyTiff& t) { t.fields.erase(278); }), 0, 0},
    {"zero rows per strip", Mutate(Grey8, [](TinyTiff& t) { t.fields[278].values = {0}; }), -1,
     0},
    {"zero width", Mutate(Grey8, [](TinyTiff& t) { t.fields[256].values = {0}; }), -1, 0},
    {"zero samples", Mutate(Grey8, [](TinyTiff& t) { t.fields[277].values = {0}; }), -1, -1},
    {"three samples, data for one", Mutate(Grey8, [](TinyTiff& t) {
         // Three samples make a row 48 bytes and a strip 96, while the counts still say 32.
         t.fields[277].values = {3};
         t.fields[258].values = {8, 8, 8};
     }),
     ST_TIFF_READ_ERROR, 0},
    {"sample count of 60000",  // no known pixel type
     Mutate(Grey8, [](TinyTiff& t) { t.fields[277].values = {60000}; }), 0,
     ST_TIFF_SAMPLES_NOT_SUPPORTED},
    {"1-bit palette with a short colour map", Mutate(Grey8, [](TinyTiff& t) {
         // One-bit indices need 2 entries for each of three colours, 6 values in all, and the map
         // has 3.
         t.fields[258].values = {1};
         t.fields[262].values = {3};
         t.fields[320] = {kShort, {1, 2, 3}, {}};
     }),
     -1, 0},
    {"36-bit strip not a whole row", Mutate(Rgb12, [](TinyTiff& t) {
         // 100 bytes are one row of 72 and 28 bytes of the next. All 288 bytes are in the file, so
         // only the count is wrong.
         t.fields[279].values = {288, 100};
     }),
     ST_TIFF_READ_ERROR, 0},
    {"tile width zero", Mutate(Tiled16, [](TinyTiff& t) { t.fields[322].values = {0}; }), -1, -1},
    {"tile width not a multiple of 16",
     Mutate(Tiled16, [](TinyTiff& t) { t.fields[322].values = {10}; }), ST_TIFF_READ_ERROR, 0},
    {"too few tiles", Mutate(Tiled16, [](TinyTiff& t) {
         // The image needs four tiles. Counts and offsets agree on two, so only a check against
         // the image size can tell.
         t.fields[325].values = {512, 512};
         t.chunks.resize(2);
     }),
     ST_TIFF_READ_ERROR, 0},
    {"directory loop", Mutate(Grey8, [](TinyTiff& t) { t.nextDirectory = 8; }), 0, 0},
    {"next directory past the end",
     Mutate(Grey8, [](TinyTiff& t) { t.nextDirectory = 0x7FFFFFF0; }), 0, 0},
    {"FFT description with absurd sizes", Mutate(Grey8, [](TinyTiff& t) {
         // Two 64-bit samples make a row 256 bytes and a strip 512, so the strips of 32 bytes are
         // too short whatever the description says. The first number in the text overflows 64 bits
         // and the second is negative.
         t.fields[258].values = {64, 64};
         t.fields[277].values = {2};
         t.fields[339] = {kShort, {3, 3}, {}};
         t.fields[270] = {kAscii, {}, "FFT Original width: 99999999999999999999999; original height: -4"};
         t.fields[279].values = {32, 32, 32, 32};
     }),
     ST_TIFF_READ_ERROR, 0},
};

TEST(TiffMalformed, EveryBrokenFileEndsInAStatus) {
    ozotest::QuietTiff quiet;
    TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("m.tif");
        ozotest::WriteFile(path, c.make());
        OZO_TIFF header;
        const int h = header.ReadHeader(path, 0);
        if (c.header == -1) {
            EXPECT_NE(h, 0);
        } else {
            EXPECT_EQ(h, c.header);
        }
        // The quick check has to agree with the full header read for every case.
        EXPECT_EQ(IsReadableTiff(path), h == 0);
        // The count itself is not compared; the call only has to come back, even from a directory
        // loop or a broken chain.
        header.CountPages(path);
        // Whatever the header said, the pixel read must refuse or fill exactly the buffer.
        OZO_TIFF fresh;
        // Reads with no header and no pixel buffer set beforehand. The status is free, as only
        // surviving the call matters.
        fresh.ReadPixels(path, 0);
        // After a refusal the sizes in header cannot be relied on to allocate a buffer.
        if (h != 0) continue;
        // Pixels of fewer than 8 bits are given a whole byte each: the bilevel case needs 16 x 8 =
        // 128 bytes. The buffer has no slack, so AddressSanitizer reports a single byte written
        // past it.
        const int bpp = header.format.bpp <= 8 ? 8 : header.format.bpp;
        std::vector<uint8_t> pixels(static_cast<size_t>(header.width) * header.height * bpp / 8);
        // 256 entries cover every value an 8-bit index can take.
        std::vector<RgbQuad> palette(256);
        header.SetPixelBuffer(pixels.data());
        header.palette = palette.data();
        const int p = header.ReadPixels(path, 0);
        if (c.pixels == -1) {
            EXPECT_NE(p, 0);
        } else {
            EXPECT_EQ(p, c.pixels);
        }
    }
}

TEST(TiffMalformed, DirectoryLoopCountsOnePage) {
    ozotest::QuietTiff quiet;
    TempDir dir;
    const std::string path = dir.File("loop.tif");
    TinyTiff t = Grey8();
    // The only directory lies at 8 and names itself as the next one, so following the chain
    // without a check would never end.
    t.nextDirectory = 8;
    ozotest::WriteFile(path, t.Build());
    OZO_TIFF file;
    EXPECT_EQ(file.CountPages(path), 1);
    // Pages count from 0, so page 1 would be the same directory met again, and it has to be
    // refused.
    EXPECT_EQ(file.ReadHeader(path, 1), ST_TIFF_CANNOT_READ);
}

TEST(TiffMalformed, SoundFixturesHoldTheirPixels) {
    TempDir dir;
    const std::string path = dir.File("g.tif");
    ozotest::WriteFile(path, Grey8().Build());
    // The size and format are given here rather than read with ReadHeader, so the file must match
    // them: 16 x 8 bytes make the 128 of the buffer.
    OZO_TIFF file(16, 8, OZOengine::IMG_GREY8);
    std::vector<uint8_t> pixels(128);
    file.SetPixelBuffer(pixels.data());
    ASSERT_EQ(file.ReadPixels(path, 0), 0);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(pixels[i], i);
    // libtiff agrees.
    const auto r = ozotest::ReadWithLibtiff(path);
    ASSERT_TRUE(r.ok);
    // Rows are 16 bytes in both, without padding, so the two buffers compare directly.
    EXPECT_EQ(r.rows, pixels);

    // Strips padded past their rows still place every row where it belongs.
    TinyTiff padded = Grey8();
    padded.fields[279].values = {40, 40, 40, 40};
    for (auto& c : padded.chunks) c.resize(40, 0xEE);
    ozotest::WriteFile(path, padded.Build());
    // Without clearing, the values of the first read would still be there and hide a read that
    // wrote nothing.
    std::fill(pixels.begin(), pixels.end(), 0);
    ASSERT_EQ(file.ReadPixels(path, 0), 0);
    // Pixel 32 starts the second strip, at byte 40 of the strip data. A reader that took the
    // strips as one unbroken run would find 0xEE there.
    for (int i = 0; i < 128; ++i) EXPECT_EQ(pixels[i], i);
}

}  // namespace
