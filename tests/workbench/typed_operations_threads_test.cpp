// Type conversions, automatic thresholds and mask makers in hand-written projects replayed headless on
// the worker: TIFF fixtures written with libtiff, every result saved as TIFF and read back with
// libtiff, compared with the test's own computation; and the blocks they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "operands/image_operand.h"
#include "operands/memory_manager.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/workbench/run_fakes.h"

namespace {

using namespace ozotest;
using namespace OZOengine::status_codes;

// The numbers matter: the tests compare int(type) with the TypeCode() of the operands the replay
// makes, so BIN has to stay 1 and the order must follow the program's type codes up to CPX as 8.
enum Type { BIN = 1, G8, G16, RGB, U32, FLT, DBL, CPX };

// One pixel: a grey level, or red, green, blue, or real and imaginary parts.
struct Pixel {
    // Parts a type does not use stay 0 both in the expected and in the read-back pixel, so
    // comparing all three parts also works for grey levels.
    double a = 0, b = 0, c = 0;
};

// Pixels are stored row by row: pixel i lies at column i % width and row i / width, and there must
// be width * height of them.
struct Fixture {
    std::string name;
    Type type;
    int width, height;
    std::vector<Pixel> pixels;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// ---- the project's text, written by hand

std::string Element(const std::string& key, const std::string& text) { return "<" + key + ">" + text + "</" + key + ">"; }
std::string Element(const std::string& key, int v) { return Element(key, std::to_string(v)); }

// Ids start at 1 and are laid out eight to a line: id 8 gives Cell(7, 0) and id 9 gives Cell(0,
// 1), so two operands do not share a cell.
OZO_Rect FrameOf(int id) { return Cell((id - 1) % 8, (id - 1) / 8); }

// The slot completes the tag names, so "Dest1" gives OpdTopDest1 and "Src1" gives OpdTopSrc1. The
// frames recorded here come from FrameOf, which lets a later block name an operand with the same
// rectangle it was opened or made with.
void AppendRect(TextLines& log, const std::string& slot, const OZO_Rect& r) {
    log.push_back(Element("OpdTop" + slot, r.top));
    log.push_back(Element("OpdLeft" + slot, r.left));
    log.push_back(Element("OpdBot" + slot, r.bottom));
    log.push_back(Element("OpdRght" + slot, r.right));
}
// Block that loads a file as operand id. It has a destination and no source, and must precede the
// blocks that use the id as their source.
void AppendOpen(TextLines& log, int id, const std::string& path) {
    log.push_back("<Op>");
    log.push_back(Element("OpCode", 1));
    log.push_back(Element("OpdIdDest1", id));
    log.push_back(Element("OpdPathDest1", path));
    AppendRect(log, "Dest1", FrameOf(id));
    log.push_back("</Op>");
}
// Block for an operation with one source. The source id has to be made by an earlier block of the
// same log.
void AppendStep(TextLines& log, int code, int source, int destination) {
    log.push_back("<Op>");
    log.push_back(Element("OpCode", code));
    log.push_back(Element("OpdIdSrc1", source));
    log.push_back(Element("OpdIdDest1", destination));
    AppendRect(log, "Src1", FrameOf(source));
    AppendRect(log, "Dest1", FrameOf(destination));
    log.push_back("</Op>");
}
// The saved operand is the source here, and the path goes under the Src1 slot; no operand is made,
// so a save does not use up an id.
void AppendSave(TextLines& log, int source, const std::string& path) {
    log.push_back("<Op>");
    log.push_back(Element("OpCode", 2));
    log.push_back(Element("OpdIdSrc1", source));
    log.push_back(Element("OpdPathSrc1", path));
    AppendRect(log, "Src1", FrameOf(source));
    log.push_back(Element("FType", 1));
    log.push_back("</Op>");
}
// Makes operand id a plain number instead of an image, which is what the refusal test feeds to
// operations that need an image.
void AppendValue(TextLines& log, int id) {
    log.push_back("<Op>");
    log.push_back(Element("OpCode", 21));
    log.push_back(Element("OpdIdDest1", id));
    log.push_back(Element("OpdVal", "3"));
    AppendRect(log, "Dest1", FrameOf(id));
    log.push_back("</Op>");
}

// ---- TIFF files

template <class T>
void Put(std::vector<uint8_t>& out, T v) {
    // The argument's type sets how many bytes are appended, in the machine's own byte order:
    // uint16_t(p.a) adds two, a bare p.a adds the eight of a double. The casts in WriteFixture
    // therefore have to agree with the bits per sample set in the layout.
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// The fixture as a TIFF libtiff writes; an 8-bit image with a colour map when one is given.
void WriteFixture(const std::string& path, const Fixture& f, const std::vector<uint16_t>& colourMap = {}) {
    TiffLayout layout;
    layout.width = uint32_t(f.width);
    layout.height = uint32_t(f.height);
    std::vector<uint8_t> data;
    // Bytes in a row of a binary image, rounded up to a whole byte: 5 pixels take 1 byte, 40 take
    // 5.
    const int stride = (f.width + 7) / 8;
    switch (f.type) {
        // Binary rows are allocated as zeros up front because the pixel loop sets single bits in
        // place. The other types start from an empty buffer and append.
        case BIN: layout.bitsPerSample = 1; data.assign(size_t(stride) * f.height, 0); break;
        case G8: layout.bitsPerSample = 8; break;
        case G16: layout.bitsPerSample = 16; break;
        case RGB: layout.samples = 3; layout.photometric = PHOTOMETRIC_RGB; break;
        case U32: layout.bitsPerSample = 32; break;
        case FLT: layout.bitsPerSample = 32; layout.sampleFormat = SAMPLEFORMAT_IEEEFP; break;
        case DBL: layout.bitsPerSample = 64; layout.sampleFormat = SAMPLEFORMAT_IEEEFP; break;
        case CPX: layout.bitsPerSample = 64; layout.samples = 2; layout.sampleFormat = SAMPLEFORMAT_IEEEFP; break;
    }
    // Runs after the switch so that the palette interpretation replaces the one the type chose;
    // the samples remain 8-bit indices into the map.
    if (!colourMap.empty()) {
        layout.photometric = PHOTOMETRIC_PALETTE;
        layout.colorMap = colourMap;
    }
    for (size_t i = 0; i < f.pixels.size(); ++i) {
        const Pixel& p = f.pixels[i];
        switch (f.type) {
            case BIN:
                // The leftmost pixel is the highest bit of its byte. With width 5 and stride 1,
                // pixel 9 is row 1, column 4, so it sets 0x80 >> 4 = 0x08 in byte 1.
                if (p.a != 0) data[(i / f.width) * stride + (i % f.width) / 8] |= uint8_t(0x80 >> (i % f.width % 8));
                break;
            case G8: Put(data, uint8_t(p.a)); break;
            case G16: Put(data, uint16_t(p.a)); break;
            case RGB: Put(data, uint8_t(p.a)); Put(data, uint8_t(p.b)); Put(data, uint8_t(p.c)); break;
            case U32: Put(data, uint32_t(p.a)); break;
            case FLT: Put(data, float(p.a)); break;
            case DBL: Put(data, p.a); break;
            case CPX: Put(data, p.a); Put(data, p.b); break;
        }
    }
    WriteTiff(path, layout, data);
}

// Copies the bytes instead of casting the pointer, since a sample's address inside a row need not
// be aligned for T.
template <class T>
T Get(const uint8_t* at) {
    T v;
    std::memcpy(&v, at, sizeof(T));
    return v;
}

// When the file cannot be read, ok stays false and the rest stays empty, so callers check ok
// before the pixels.
struct Saved {
    bool ok = false;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0;
    std::vector<Pixel> pixels;
};

// What libtiff reads from a saved result of the type.
Saved ReadSaved(const std::string& path, Type type) {
    Saved s;
    const Read r = ReadWithLibtiff(path);
    if (!r.ok) return s;
    s.ok = true;
    s.width = r.width;
    s.height = r.height;
    s.bits = r.bitsPerSample;
    s.samples = r.samples;
    // The row length is taken from the bytes delivered, which also covers the padding bits at the
    // end of binary rows. The max keeps a height of 0 from dividing by zero.
    const size_t line = r.rows.size() / std::max<uint32_t>(1, r.height);
    for (uint32_t y = 0; y < r.height; ++y) {
        const uint8_t* row = r.rows.data() + y * line;
        for (uint32_t x = 0; x < r.width; ++x) {
            Pixel p;
            // The type passed in decides how the bytes are decoded; the bits and samples found in
            // the file are only reported. The caller must pass the type the result was really
            // saved with.
            switch (type) {
                case BIN: p.a = (row[x / 8] >> (7 - x % 8)) & 1; break;
                case G8: p.a = row[x]; break;
                case G16: p.a = Get<uint16_t>(row + 2 * x); break;
                case RGB: p = {double(row[3 * x]), double(row[3 * x + 1]), double(row[3 * x + 2])}; break;
                case U32: p.a = Get<uint32_t>(row + 4 * x); break;
                case FLT: p.a = Get<float>(row + 4 * x); break;
                case DBL: p.a = Get<double>(row + 8 * x); break;
                // Real and imaginary parts alternate as two doubles, so a pixel takes 16 bytes and
                // the imaginary part starts 8 bytes in.
                case CPX: p = {Get<double>(row + 16 * x), Get<double>(row + 16 * x + 8), 0}; break;
            }
            s.pixels.push_back(p);
        }
    }
    return s;
}

// ---- the conversions worked by hand

// A level in an integral type: NaN and everything not above 0 give 0, above the top the top, else
// the whole part.
double ToIntegral(double v, double top) {
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends up
    // here. For 8 bits, -0.5 gives 0, 2.7 gives 2, and 255.9 is above the top and gives 255.
    if (!(v > 0)) return 0;
    if (v > top) return top;
    return std::floor(v);
}

// A grey level as the type holds it.
double AsType(double v, Type type) {
    switch (type) {
        case G8: return ToIntegral(v, 255);
        case G16: return ToIntegral(v, 65535);
        case U32: return ToIntegral(v, 4294967295.0);
        case FLT: {
            const double largest = double(std::numeric_limits<float>::max());
            // Doubles beyond the float range are clamped before the cast, because casting them
            // directly is undefined: 1e300 becomes the largest float. NaN has to bypass the clamp,
            // as std::min(largest, NaN) would return largest.
            return double(float(std::isnan(v) ? v : std::max(-largest, std::min(largest, v))));
        }
        default: return v;
    }
}

// The pixel a conversion of the source type makes in the destination type.
Pixel Converted(const Pixel& p, Type from, Type to) {
    // Colour to grey is the mean rounded down, so 200, 100, 50 gives 116. Colour to 32 bits packs
    // red in the lowest byte: 10, 20, 30 gives 10 + 5120 + 1966080 = 1971210. Colour to 16 bits is
    // not worked out here, and its step carries no expected pixels.
    if (from == RGB) {
        if (to == G8) return {std::floor((p.a + p.b + p.c) / 3), 0, 0};
        if (to == U32) return {p.a + 256 * p.b + 65536 * p.c, 0, 0};
    }
    if (to == RGB) return {p.a * 255, p.a * 255, p.a * 255};  // binary: 0 black, 1 white
    if (to == CPX) return {p.a, 0, 0};
    // A complex source contributes just its real part here: 255.5 + 1i gives 255 in 8 bits, and
    // -0.5 + 4i gives 0.
    return {AsType(p.a, to), 0, 0};
}

// NaN differs from itself under ==, so two NaNs are matched explicitly. Other values, infinities
// included, must be exactly equal.
bool Same(double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; }

// ---- the replay

struct Replay {
    // The memory manager is told of 64 GiB in total and 32 GiB available, so the replay does not
    // depend on the memory of the machine running the test.
    explicit Replay(const std::string& folder)
        : memory(folder + "/swap", [](ozo::MemoryStatus& s) {
              s.totalPhysical = uint64_t(1) << 36;
              s.availablePhysical = uint64_t(1) << 35;
              return true;
          }) {
        p.operands.SetMemoryManager(&memory);
    }
    // Replays the log to its end or its first box; a long project under a sanitizer may take more
    // than one of the harness's waits.
    bool Run(const TextLines& log) {
        p.Logs().TakeOperationLines(log);
        // Counted before the replay starts, so a run that finishes at once is still noticed as one
        // more than this.
        const int ends = p.document.runsEnded;
        p.StartReplay();
        bool ended = false;
        for (int wait = 0; wait < 6 && !ended; ++wait) {
            // A finished run or an open box is not enough: the worker must also have stopped with
            // no execution current, otherwise the test could look at operands still being worked
            // on. If none of the waits gets there, Run returns false.
            ended = ProcessEventsUntil([&] {
                return (p.document.runsEnded > ends || !p.boxes.empty()) && !p.manager.IsWorkerRunning() &&
                       p.manager.Execution().Current() == nullptr;
            });
        }
        p.Flush();
        return ended;
    }
    // The cast gives null for an operand that is not an image, so a caller expecting an image has
    // to check the result.
    OZO_ImgOpd* Image(int id) { return dynamic_cast<OZO_ImgOpd*>(p.operands.Store().FindById(id)); }
    // Declared before the project so that it is built first and destroyed last: the project's
    // operands are handed a pointer to it.
    OZO_MemMng memory;
    Project p;
};

class TypedOperationsReplay : public testing::Test {
protected:
    // Fills the message table that the refusal test reads its expected texts from.
    void SetUp() override { OZOengine::OZO_EReport::PopulateMessages(); }
    // Drops the trailing separator from the folder's path, since Replay adds "/swap" itself.
    std::string Folder() const { return dir.File("").substr(0, dir.File("").size() - 1); }
    TempDir dir;
};

// The path a save block records: the source's file, "_", the operation's letter and the id (the
// save writes under the operand's output name, which the test reads back).
std::string SavedBase(const TempDir& dir, const std::string& sourceFile, int code, int destination) {
    // For operand 12 made from g8 this gives "g8_", the first letter of the operation's name and
    // "12". The id keeps paths apart when several steps share a source and a letter.
    return dir.File(sourceFile + "_" + LookupOperationDescriptor(code).name[0] + std::to_string(destination));
}

// A step of the project: its code, source and destination ids, the type the test expects and, for
// the steps whose values the test works out, the expected pixels.
struct Step {
    std::string file;  // the source's file, without extension
    int code;
    int source;
    int destination;
    Type type;
    std::vector<Pixel> expected;  // empty: size and type only
    // At 0 the three parts must match exactly; above 0 just the first part is compared, within
    // this absolute distance.
    double tolerance = 0;
};

std::vector<Pixel> Grey(const std::vector<double>& values) {
    std::vector<Pixel> out;
    for (double v : values) out.push_back({v, 0, 0});
    return out;
}

// Every conversion, channel and component of every source type, saved and read back.
TEST_F(TypedOperationsReplay, ConversionsOverThePairsTable) {
    // The levels sit around the limits of the destination types: 255 and 256, 65535 and 65536, and
    // values far outside both ends. 16777217 is 2^24 + 1, the first whole number a float cannot
    // hold, so its conversion to float must give 16777216.
    const std::vector<Fixture> fixtures = {
        {"bin", BIN, 5, 2, Grey({0, 1, 1, 0, 1, 1, 0, 0, 0, 1})},
        {"g8", G8, 4, 2, Grey({0, 1, 127, 128, 200, 254, 255, 3})},
        {"g16", G16, 4, 2, Grey({0, 255, 256, 1000, 32768, 65534, 65535, 7})},
        {"bayer", G16, 8, 6, Grey(std::vector<double>(48, 1000))},
        {"rgb", RGB, 3, 2, {{0, 0, 0}, {255, 255, 255}, {10, 20, 30}, {255, 0, 1}, {1, 1, 2}, {200, 100, 50}}},
        {"u32", U32, 4, 2, Grey({0, 255, 256, 65535, 65536, 70000, 16777217, 4294967295.0})},
        {"flt", FLT, 5, 2, Grey({-7.25, -0.5, 0.5, 2.7, 255.9, 256.0, 65535.99, 70000.5, 1e10, -3e38})},
        {"dbl", DBL, 5, 2, Grey({-7.25, -0.5, 0.999, 2.7, 255.9, 65535.5, 4294967295.5, 1e300, -1e300, kInf})},
        // NaN into the integral types only: a float or double image holding NaN cannot show itself.
        {"nan", DBL, 2, 1, Grey({kNaN, 1.5})},
        {"cpx", CPX, 3, 2, {{-0.5, 4, 0}, {3, -4, 0}, {255.5, 1, 0}, {300, 0, 0}, {-1e9, 0, 0}, {70000, -2, 0}}},
    };
    // For each source type, the operation codes and the type each one makes. Code 195 serves every
    // source listed with a complex result; RGB has no such entry, and the refusal test expects
    // that pair to be turned down.
    const std::map<Type, std::vector<std::pair<int, Type>>> conversions = {
        {BIN, {{27, G8}, {36, G16}, {37, RGB}, {38, U32}, {95, FLT}, {64, DBL}, {195, CPX}}},
        {G8, {{40, G16}, {42, U32}, {96, FLT}, {65, DBL}, {195, CPX}}},
        {G16, {{71, G8}, {72, U32}, {97, FLT}, {73, DBL}, {195, CPX}}},
        {RGB, {{44, G8}, {56, U32}, {58, G16}}},
        {U32, {{74, G8}, {75, G16}, {98, FLT}, {76, DBL}, {195, CPX}}},
        {FLT, {{100, G8}, {101, G16}, {102, U32}, {103, DBL}, {195, CPX}}},
        {DBL, {{67, G8}, {68, G16}, {69, U32}, {99, FLT}, {195, CPX}}},
        {CPX, {{196, G8}, {197, G16}, {198, U32}, {199, FLT}, {200, DBL}}},
    };
    TextLines log;
    std::vector<Step> steps;
    // One counter numbers sources and results alike, so its final value is also the number of
    // operands the store must hold. Operand 1 is bin, 2 to 8 are its conversions and 9 is g8.
    int id = 0;
    for (Fixture f : fixtures) {
        // The levels as the file holds them.
        if (f.type == FLT)
            for (Pixel& p : f.pixels) p.a = double(float(p.a));
        WriteFixture(dir.File(f.name + ".tif"), f);
        const int source = ++id;
        // Opens go straight into the log while the steps are collected for later, so the sources
        // are all loaded before the first conversion runs.
        AppendOpen(log, source, dir.File(f.name + ".tif"));
        if (f.name == "bayer") {  // a mosaic large enough for the interpolation's border
            for (int code : {220, 221, 222}) steps.push_back({f.name, code, source, ++id, G16, {}});
            continue;
        }
        for (const auto& [code, to] : conversions.at(f.type)) {
            if (f.name == "nan" && to != G8 && to != G16 && to != U32) continue;
            Step s{f.name, code, source, ++id, to, {}};
            if (code != 58) {  // 24 to 16 bits is the first principal component: type and size only
                for (const Pixel& p : f.pixels) s.expected.push_back(Converted(p, f.type, to));
            }
            steps.push_back(s);
        }
        // Kept out of the table because Converted scales by 255 for an RGB result, which is right
        // for binary levels but not for 8-bit ones.
        if (f.type == G8) {
            steps.push_back({f.name, 41, source, ++id, RGB, {}});  // grey, no palette: the level in all three
            for (const Pixel& p : f.pixels) steps.back().expected.push_back({p.a, p.a, p.a});
        }
        if (f.type == RGB) {
            Step red{f.name, 59, source, ++id, G8, {}}, green{f.name, 60, source, ++id, G8, {}}, blue{f.name, 61, source, ++id, G8, {}};
            for (const Pixel& p : f.pixels) {
                red.expected.push_back({p.a, 0, 0});
                green.expected.push_back({p.b, 0, 0});
                blue.expected.push_back({p.c, 0, 0});
            }
            steps.insert(steps.end(), {red, green, blue});
            // The values of these float results are not worked out; 85 to 87 have their palettes
            // checked at the end of the test.
            for (int code : {66, 85, 86, 87}) steps.push_back({f.name, code, source, ++id, FLT, {}});
        }
        if (f.type == CPX) {
            Step re{f.name, 201, source, ++id, DBL, {}}, im{f.name, 202, source, ++id, DBL, {}};
            // Square roots and arctangents may differ in the last bits, hence the tolerance. It is
            // absolute: near 1e9 neighbouring doubles are about 1e-7 apart, so the magnitude of
            // -1e9 must still match exactly.
            Step magnitude{f.name, 203, source, ++id, DBL, {}, 1e-12}, argument{f.name, 204, source, ++id, DBL, {}, 1e-12};
            for (const Pixel& p : f.pixels) {
                re.expected.push_back({p.a, 0, 0});
                im.expected.push_back({p.b, 0, 0});
                magnitude.expected.push_back({std::hypot(p.a, p.b), 0, 0});
                argument.expected.push_back({std::atan2(p.b, p.a), 0, 0});
            }
            steps.insert(steps.end(), {re, im, magnitude, argument});
        }
    }
    // A colour-mapped 8-bit image converts to the colours of its map.
    const Fixture mapped{"mapped", G8, 4, 1, Grey({0, 1, 2, 255})};
    std::vector<uint16_t> map(3 * 256);
    // The map holds 256 reds, then 256 greens, then 256 blues, in 16 bits. Multiplying by 257
    // spreads 0 to 255 over 0 to 65535, and dividing by 257 gets the level back. The channels
    // follow different rules, so swapped ones would show: index 2 is red 14, green 253, blue 31.
    for (int i = 0; i < 256; ++i) {
        map[i] = uint16_t(257 * ((i * 7) % 256));
        map[256 + i] = uint16_t(257 * (255 - i));
        map[512 + i] = uint16_t(257 * ((i * 13 + 5) % 256));
    }
    WriteFixture(dir.File("mapped.tif"), mapped, map);
    const int mappedId = ++id;
    AppendOpen(log, mappedId, dir.File("mapped.tif"));
    steps.push_back({mapped.name, 41, mappedId, ++id, RGB, {}});
    for (const Pixel& p : mapped.pixels) {
        const int i = int(p.a);
        steps.back().expected.push_back({double(map[i] / 257), double(map[256 + i] / 257), double(map[512 + i] / 257)});
    }

    // Each result is saved right after it is made, and the save's source is the step's
    // destination.
    for (const Step& s : steps) {
        AppendStep(log, s.code, s.source, s.destination);
        AppendSave(log, s.destination, SavedBase(dir, s.file, s.code, s.destination));
    }

    Replay r(Folder());
    ASSERT_TRUE(r.Run(log));
    // Run also returns true when it stopped at a box, so the absence of one is checked separately
    // and its text printed.
    ASSERT_TRUE(r.p.boxes.empty()) << r.p.boxes.front().text;
    ASSERT_EQ(r.p.operands.Store().Count(), size_t(id));

    for (const Step& s : steps) {
        SCOPED_TRACE("code " + std::to_string(s.code) + " from operand " + std::to_string(s.source));
        const OZO_ImgOpd* source = r.Image(s.source);
        const OZO_ImgOpd* made = r.Image(s.destination);
        ASSERT_NE(made, nullptr);
        ASSERT_NE(made->Image(), nullptr);
        EXPECT_EQ(made->Image()->TypeCode(), int(s.type));
        EXPECT_EQ(made->Name(), source->Name().Text() + LookupOperationDescriptor(s.code).name[0] + std::to_string(s.destination));
        const Saved saved = ReadSaved(made->OutputBaseName() + ".tif", s.type);
        ASSERT_TRUE(saved.ok);
        EXPECT_EQ(saved.width, uint32_t(source->Image()->width));
        EXPECT_EQ(saved.height, uint32_t(source->Image()->height));
        // Steps without worked-out pixels end here, after the type, name and size checks.
        if (s.expected.empty()) continue;
        ASSERT_EQ(saved.pixels.size(), s.expected.size());
        for (size_t i = 0; i < s.expected.size(); ++i) {
            const Pixel& want = s.expected[i];
            const Pixel& got = saved.pixels[i];
            if (s.tolerance > 0) {
                EXPECT_NEAR(got.a, want.a, s.tolerance) << "pixel " << i;
            } else {
                EXPECT_TRUE(Same(got.a, want.a) && Same(got.b, want.b) && Same(got.c, want.c))
                    << "pixel " << i << ": " << got.a << " " << got.b << " " << got.c << " for " << want.a << " "
                    << want.b << " " << want.c;
            }
        }
    }

    // Hue is shown with the circular palette of 768 entries, saturation and intensity grey.
    for (const Step& s : steps) {
        if (s.code < 85 || s.code > 87) continue;
        const OZO_Palettizer* palettizer = r.Image(s.destination)->Palettizer();
        ASSERT_NE(palettizer, nullptr);
        EXPECT_EQ(palettizer->Entries(), s.code == 85 ? 768u : 256u) << s.code;
        EXPECT_EQ(palettizer->PaletteCode(), s.code == 85 ? PALETTE_CIRCULAR : PALETTE_GREY) << s.code;
    }
}

// Binary masks: 1 where x is in [x0, x1) and y in [y0, y1).
std::vector<Pixel> Box(int w, int h, int x0, int x1, int y0, int y1) {
    // Built row by row, in the order ReadSaved returns pixels, so the two lists can be compared by
    // index.
    std::vector<Pixel> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back({double(x >= x0 && x < x1 && y >= y0 && y < y1), 0, 0});
    return out;
}

// SIS, BCV and IsoData of bimodal images, the border masks of a one-row and a 5 x 4 image, and the
// crop mask of a bright square inside a dark border.
TEST_F(TypedOperationsReplay, ThresholdsAndMasks) {
    // Two spread populations, dark on the left half and bright on the right.
    auto bimodal = [](const std::string& name, Type type, double dark, double bright, double step) {
        // Each half spreads over 40 levels. The 8-bit image has 30 to 69 on the left and 180 to
        // 219 on the right; the 16-bit one has 1000 to 12700 and 40000 to 51700. The wide gap
        // means any threshold inside it gives the same mask.
        Fixture f{name, type, 40, 20, {}};
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                f.pixels.push_back({x < 20 ? dark + step * ((x + 7 * y) % 40) : bright + step * ((3 * x + y) % 40), 0, 0});
        return f;
    };
    Fixture row{"row", G8, 7, 1, Grey({9, 8, 7, 6, 5, 4, 3})};
    Fixture small{"small", G16, 5, 4, Grey(std::vector<double>(20, 300))};
    Fixture framed{"framed", G8, 100, 100, {}};
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) framed.pixels.push_back({x >= 10 && x <= 89 && y >= 10 && y <= 89 ? 200.0 : 0.0, 0, 0});
    const std::vector<Fixture> fixtures = {bimodal("bi8", G8, 30, 180, 1), bimodal("bi16", G16, 1000, 40000, 300), row, small,
                                           framed};

    TextLines log;
    std::vector<Step> steps;
    int id = 0;
    for (const Fixture& f : fixtures) {
        WriteFixture(dir.File(f.name + ".tif"), f);
        const int source = ++id;
        AppendOpen(log, source, dir.File(f.name + ".tif"));
        const int w = f.width, h = f.height;
        if (f.name.rfind("bi", 0) == 0) {
            // Both thresholds are expected to fall in the gap between the populations, which makes
            // exactly the right half 1.
            for (int code : {23, 39}) steps.push_back({f.name, code, source, ++id, BIN, Box(w, h, 20, w, 0, h)});
            // IsoData takes the first occupied level above the midpoint of the two class means (about
            // 125 and 26350): the bright population's lowest level, which is not above itself.
            double lowestBright = kInf;
            for (int k = 0; k < w * h; ++k)
                if (k % w >= w / 2) lowestBright = std::min(lowestBright, f.pixels[size_t(k)].a);
            std::vector<Pixel> above;
            // The comparison is strict, so in the 8-bit image the pixels at 180 are 0 although
            // they belong to the bright half, and 181 and up are 1.
            for (const Pixel& p : f.pixels) above.push_back({double(p.a > lowestBright), 0, 0});
            steps.push_back({f.name, 180, source, ++id, BIN, above});
        } else if (f.name == "framed") {
            // The bright square covers 10 to 89 in both directions, while the mask is 1 from 11 to
            // 88: one pixel further in on each side, 78 by 78.
            steps.push_back({f.name, 138, source, ++id, BIN, Box(w, h, 11, 89, 11, 89)});
        } else {
            // Top row, bottom row, left column and right column, in that order. In the one-row
            // image the top and bottom masks are both entirely 1, as h - 1 is 0.
            steps.push_back({f.name, 146, source, ++id, BIN, Box(w, h, 0, w, 0, 1)});
            steps.push_back({f.name, 147, source, ++id, BIN, Box(w, h, 0, w, h - 1, h)});
            steps.push_back({f.name, 148, source, ++id, BIN, Box(w, h, 0, 1, 0, h)});
            steps.push_back({f.name, 149, source, ++id, BIN, Box(w, h, w - 1, w, 0, h)});
        }
    }
    for (const Step& s : steps) {
        AppendStep(log, s.code, s.source, s.destination);
        AppendSave(log, s.destination, SavedBase(dir, s.file, s.code, s.destination));
    }

    Replay r(Folder());
    ASSERT_TRUE(r.Run(log));
    ASSERT_TRUE(r.p.boxes.empty()) << r.p.boxes.front().text;
    ASSERT_EQ(r.p.operands.Store().Count(), size_t(id));
    for (const Step& s : steps) {
        SCOPED_TRACE("code " + std::to_string(s.code) + " from operand " + std::to_string(s.source));
        const OZO_ImgOpd* source = r.Image(s.source);
        const OZO_ImgOpd* made = r.Image(s.destination);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Image()->TypeCode(), int(BIN));
        EXPECT_EQ(made->Name(), source->Name().Text() + LookupOperationDescriptor(s.code).name[0] + std::to_string(s.destination));
        const Saved saved = ReadSaved(made->OutputBaseName() + ".tif", BIN);
        ASSERT_TRUE(saved.ok);
        EXPECT_EQ(saved.bits, 1);
        ASSERT_EQ(saved.pixels.size(), s.expected.size());
        // The masks are compared as strings of 0 and 1, so a mismatch shows the whole pattern in
        // one failure instead of one message per pixel.
        std::string got, want;
        for (size_t i = 0; i < s.expected.size(); ++i) {
            got += saved.pixels[i].a != 0 ? '1' : '0';
            want += s.expected[i].a != 0 ? '1' : '0';
        }
        EXPECT_EQ(got, want);
    }
}

// A refused block: its box, the run stopped there, the operands before it kept and none made.
TEST_F(TypedOperationsReplay, RefusedBlocksLeaveNoDestination) {
    const Fixture rgb{"rgb", RGB, 2, 1, {{1, 2, 3}, {4, 5, 6}}};
    WriteFixture(dir.File("rgb.tif"), rgb);
    struct Case {
        const char* name;
        std::function<void(TextLines&)> sources;  // operand 1
        int code;
        int status;
    };
    const auto value = [](TextLines& log) { AppendValue(log, 1); };
    const std::string rgbPath = dir.File("rgb.tif");
    const auto image = [&](TextLines& log) { AppendOpen(log, 1, rgbPath); };
    // Code 200 makes a double from a complex image in the pairs table, so an RGB source is the
    // wrong type for it. The value cases use codes that all need an image.
    const Case cases[] = {
        {"value to 16 bits", value, 40, ST_NO_IMAGE_OPERAND},
        {"value to complex", value, 195, ST_NO_IMAGE_OPERAND},
        {"value to RGB", value, 41, ST_NO_IMAGE_OPERAND},
        {"value's hue", value, 85, ST_NO_IMAGE_OPERAND},
        {"value's SIS threshold", value, 23, ST_NO_IMAGE_OPERAND},
        {"value's crop mask", value, 138, ST_NO_IMAGE_OPERAND},
        {"value's top border", value, 146, ST_NO_IMAGE_OPERAND},
        {"RGB to complex", image, 195, ST_CONVERSION_NOT_SUPPORTED},
        {"RGB to double", image, 200, ST_CONVERSION_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextLines log;
        c.sources(log);
        AppendStep(log, c.code, 1, 2);
        AppendStep(log, 5, 1, 3);  // never reached
        // Each case gets a new project, so the operand count at the end concerns this log alone.
        Replay r(Folder());
        ASSERT_TRUE(r.Run(log));
        ASSERT_EQ(r.p.boxes.size(), 1u);
        const std::string message = OZOengine::OZO_EReport::GetMessageText(c.status);
        const std::string& text = r.p.boxes[0].text;
        // The box may put other text before the message, so only the ending is compared. The size
        // test comes first because the unsigned subtraction would wrap around for a text shorter
        // than the message.
        EXPECT_TRUE(text.size() >= message.size() && text.compare(text.size() - message.size(), message.size(), message) == 0)
            << text;
        EXPECT_TRUE(r.p.HasOperand(1));
        EXPECT_FALSE(r.p.HasOperand(2));
        EXPECT_FALSE(r.p.HasOperand(3));
        // Only the source is left: neither the refused block nor the one after it added an
        // operand.
        EXPECT_EQ(r.p.operands.Store().Count(), 1u);
    }
}

}  // namespace
