// Hand-written projects of the value statistics, the three-source operations, the histogram images
// and the sub-image selection, replayed headless with the operations on the worker: the fixtures are
// written with libtiff, the results saved as TIFF or text and read back (libtiff for the images)
// and compared with the test's own computation.
#include <gtest/gtest.h>

#include <QDir>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "engine/image.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/project/log_blocks.h"
#include "tests/support/images.h"
#include "tests/workbench/run_fakes.h"

namespace {

using namespace ozotest;
using namespace OZOengine::status_codes;

std::string Element(const std::string& key, const std::string& text) { return "<" + key + ">" + text + "</" + key + ">"; }

void AppendRect(TextLines& out, const std::string& slot, const OZO_Rect& r) {
    out.push_back(Element("OpdTop" + slot, std::to_string(r.top)));
    out.push_back(Element("OpdLeft" + slot, std::to_string(r.left)));
    out.push_back(Element("OpdBot" + slot, std::to_string(r.bottom)));
    out.push_back(Element("OpdRght" + slot, std::to_string(r.right)));
}

// Where each operand of the hand-written projects stands: id k in column (k - 1) % 6, row (k - 1) / 6.
OZO_Rect At(int id) { return Cell((id - 1) % 6, (id - 1) / 6); }

void Open(TextLines& log, int id, const std::string& path) {
    log.insert(log.end(), {"<Op>", Element("OpCode", "1"), Element("OpdIdDest1", std::to_string(id)),
                           Element("OpdPathDest1", path)});
    AppendRect(log, "Dest1", At(id));
    log.push_back("</Op>");
}

// The record of an operation of n sources and one destination, extra lines last.
void Operation(TextLines& log, int code, const std::vector<int>& sources, int destination,
               const TextLines& extra = {}) {
    log.insert(log.end(), {"<Op>", Element("OpCode", std::to_string(code))});
    for (size_t k = 0; k < sources.size(); ++k)
        log.push_back(Element("OpdIdSrc" + std::to_string(k + 1), std::to_string(sources[k])));
    log.push_back(Element("OpdIdDest1", std::to_string(destination)));
    for (size_t k = 0; k < sources.size(); ++k) AppendRect(log, "Src" + std::to_string(k + 1), At(sources[k]));
    AppendRect(log, "Dest1", At(destination));
    log.insert(log.end(), extra.begin(), extra.end());
    log.push_back("</Op>");
}

// A save of an image (code 2, TIFF) or a value (code 43, text); saves name their own files.
void Save(TextLines& log, int source, bool value) {
    log.insert(log.end(), {"<Op>", Element("OpCode", value ? "43" : "2"), Element("OpdIdSrc1", std::to_string(source)),
                           Element("OpdPathSrc1", "ignored")});
    AppendRect(log, "Src1", At(source));
    log.push_back(Element("FType", value ? "10" : "1"));
    log.push_back("</Op>");
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A grey or RGB TIFF by libtiff: 8 bits per sample unless told, planes end to end for RGB.
void WriteImage(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint8_t>& data, uint16_t samples = 1,
                uint16_t bits = 8, uint16_t format = 0) {
    TiffLayout layout;
    layout.width = w;
    layout.height = h;
    layout.samples = samples;
    layout.bitsPerSample = bits;
    layout.sampleFormat = format;
    if (samples == 3) {
        layout.photometric = PHOTOMETRIC_RGB;
        layout.planar = PLANARCONFIG_SEPARATE;
    }
    WriteTiff(path, layout, data);
}

// A 1-bit TIFF of the 0/1 cells, rows packed most significant bit first.
void WriteBinary(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint8_t>& cells) {
    const uint32_t row = (w + 7) / 8;
    std::vector<uint8_t> packed(size_t(row) * h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (cells[size_t(y) * w + x]) packed[size_t(y) * row + x / 8] |= uint8_t(0x80 >> (x % 8));
    WriteImage(path, w, h, packed, 1, 1);
}

class Replayed : public ::testing::Test {
protected:
    void SetUp() override {
        OZOengine::OZO_EReport::PopulateMessages();
        previous = QDir::currentPath();
        // Saves write beside the working folder when the names carry no folder.
        QDir::setCurrent(QString::fromStdString(folder.File("")));
    }
    void TearDown() override {
        SetRegionSelectionOpener({});
        QDir::setCurrent(previous);
    }
    std::string File(const std::string& name) const { return folder.File(name); }

    // Replays the log to its end; false when the run did not end or showed a box.
    bool Replay(const TextLines& log) { return ReplayIn(p, log); }
    static bool ReplayIn(ozotest::Project& q, const TextLines& log) {
        q.Logs().TakeOperationLines(log);
        q.StartReplay();
        if (!q.RunToEnd()) return false;
        for (const OZO_Question& box : q.boxes) ADD_FAILURE() << "box: " << box.text;
        return q.boxes.empty();
    }
    OZO_Operand* Operand(int id) { return current->operands.Store().FindById(id); }
    // The value a value operand's save wrote, its one line's end checked and dropped.
    std::string SavedValue(int id) {
        OZO_Operand* o = Operand(id);
        if (!o) return "no operand";
        std::string text = ReadText(o->OutputBaseName() + ".txt");
        if (text.empty() || text.back() != '\n') ADD_FAILURE() << "no line end in the value file of " << id;
        else text.pop_back();
        return text;
    }
    // libtiff's reading of the TIFF an image operand's save wrote.
    Read SavedImage(int id) {
        OZO_Operand* o = Operand(id);
        return o ? ReadWithLibtiff(o->OutputBaseName() + ".tif") : Read{};
    }

    TempDir folder;
    QString previous;
    ozotest::Project p;
    ozotest::Project* current = &p;  // the project whose operands are read
};

TEST_F(Replayed, ValueStatisticsSavedAsText) {
    // 10s and 20s; a 640 x 480 image; objects of 10 and 30 pixels; one pixel at (5, 2) of 9 x 6;
    // an empty binary image; the value -4.5.
    std::vector<uint8_t> tens(24);
    for (size_t i = 0; i < tens.size(); ++i) tens[i] = i % 2 ? 20 : 10;
    WriteImage(File("tens.tif"), 6, 4, tens);
    WriteImage(File("wide.tif"), 640, 480, std::vector<uint8_t>(640 * 480, 1));
    std::vector<uint8_t> objects(20 * 10, 0);
    for (int x = 0; x < 10; ++x) objects[size_t(x)] = 1;                    // 10 in row 0
    for (int y = 3; y < 8; ++y)
        for (int x = 4; x < 10; ++x) objects[size_t(y) * 20 + size_t(x)] = 1;  // 30 in rows 3..7
    WriteBinary(File("objects.tif"), 20, 10, objects);
    std::vector<uint8_t> dot(9 * 6, 0);
    dot[2 * 9 + 5] = 1;
    WriteBinary(File("dot.tif"), 9, 6, dot);
    WriteBinary(File("empty.tif"), 9, 6, std::vector<uint8_t>(9 * 6, 0));

    TextLines log;
    Open(log, 1, File("tens.tif"));
    Open(log, 2, File("wide.tif"));
    Open(log, 3, File("objects.tif"));
    Open(log, 4, File("dot.tif"));
    Open(log, 5, File("empty.tif"));
    AppendValueBlock(log, 6, At(6), "-4.5");
    struct Step {
        int code, source;
        const char* saved;
    };
    const Step steps[] = {{10, 1, "15"},  {144, 2, "640"}, {145, 2, "480"}, {90, 3, "20"}, {127, 4, "3"},
                          {128, 4, "5"},  {129, 4, "2"},   {130, 4, "3"},   {127, 5, "-1"}, {130, 5, "-1"},
                          {152, 6, "4.5"}, {89, 3, "2"}};
    int id = 6;
    for (const Step& s : steps) {
        Operation(log, s.code, {s.source}, ++id);
        Save(log, id, true);
    }
    ASSERT_TRUE(Replay(log));
    id = 6;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.code);
        EXPECT_EQ(SavedValue(++id), s.saved);
    }
    // The area is calibratable as an area, a border distance as a length.
    auto* area = dynamic_cast<OZO_ValDoc*>(Operand(10));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->Calibratable(), 1);
    EXPECT_EQ(area->CalibrationUnit(), 1);
}

TEST_F(Replayed, ThreePlanesComposeAndTheLocalMeanIsTheMirroredDiscMean) {
    const uint32_t w = 12, h = 9;
    std::vector<uint8_t> planes[3];
    for (int k = 0; k < 3; ++k) {
        planes[k].resize(size_t(w) * h);
        for (size_t i = 0; i < planes[k].size(); ++i) planes[k][i] = uint8_t((i * (31 + 10 * k) + 7 * k) % 256);
        WriteImage(File("plane" + std::to_string(k) + ".tif"), w, h, planes[k]);
    }
    // Spread 12, below the range of 20.
    std::vector<uint8_t> grey(size_t(w) * h);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(100 + (i * 5) % 13);
    WriteImage(File("grey.tif"), w, h, grey);

    TextLines log;
    for (int k = 0; k < 3; ++k) Open(log, k + 1, File("plane" + std::to_string(k) + ".tif"));
    Open(log, 4, File("grey.tif"));
    AppendValueBlock(log, 5, At(5), "7");
    AppendValueBlock(log, 6, At(6), "20");
    AppendValueBlock(log, 7, At(7), "-20");
    Operation(log, 62, {1, 2, 3}, 8);
    Save(log, 8, false);
    Operation(log, 125, {4, 5, 6}, 9);
    Save(log, 9, false);
    Operation(log, 125, {4, 5, 7}, 10);
    Save(log, 10, false);
    ASSERT_TRUE(Replay(log));

    const Read rgb = SavedImage(8);
    ASSERT_TRUE(rgb.ok);
    EXPECT_EQ(rgb.samples, 3);
    EXPECT_EQ(rgb.bitsPerSample, 8);
    ASSERT_EQ(rgb.width, w);
    std::vector<uint8_t> interleaved;
    if (rgb.planar == PLANARCONFIG_SEPARATE) {
        ADD_FAILURE() << "separate planes";
    } else {
        for (size_t i = 0; i < size_t(w) * h; ++i)
            for (int k = 0; k < 3; ++k) interleaved.push_back(planes[k][i]);
        EXPECT_EQ(rgb.rows, interleaved);
    }
    EXPECT_EQ(Operand(8)->Name(), Operand(1)->Name().Text() + "b2c8");

    auto reflect = [](int i, int n) { return i < 0 ? -i : i >= n ? 2 * (n - 1) - i : i; };
    std::vector<uint8_t> mean(grey.size());
    for (int y = 0; y < int(h); ++y)
        for (int x = 0; x < int(w); ++x) {
            int64_t sum = 0, count = 0;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    if (dx * dx + dy * dy <= 9) {
                        sum += grey[size_t(reflect(y + dy, int(h))) * w + size_t(reflect(x + dx, int(w)))];
                        ++count;
                    }
            mean[size_t(y) * w + size_t(x)] = uint8_t(sum / count);
        }
    for (int id : {9, 10}) {
        SCOPED_TRACE(id);
        const Read got = SavedImage(id);
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.rows, mean);
    }
}

TEST_F(Replayed, HueSaturationAndIntensityComposeBackWithinOneLevel) {
    const int w = 8, h = 5;
    std::vector<uint8_t> planes(size_t(3) * w * h);
    for (size_t i = 0; i < planes.size(); ++i) planes[i] = uint8_t((i * 53 + 11) % 256);
    auto rgb = MakeImage<uint8_t>(OZOengine::IMG_RGB24, w, h, planes);
    // Hue, saturation and intensity as float TIFFs, from the engine's own decomposition.
    for (int k = 0; k < 3; ++k) {
        std::unique_ptr<OZOengine::OZO_Image> part(OZOengine::CreateImageOfType(w, h, OZOengine::IMG_FLOAT));
        const int status = k == 0 ? part->ExtractHue(rgb.get())
                           : k == 1 ? part->ExtractSaturation(rgb.get())
                                    : part->ExtractIntensity(rgb.get());
        ASSERT_EQ(status, 0);
        WriteImage(File("hsi" + std::to_string(k) + ".tif"), w, h, Bytes(ElementsOf<float>(*part)), 1, 32,
                   SAMPLEFORMAT_IEEEFP);
    }
    TextLines log;
    for (int k = 0; k < 3; ++k) Open(log, k + 1, File("hsi" + std::to_string(k) + ".tif"));
    Operation(log, 88, {1, 2, 3}, 4);
    Save(log, 4, false);
    ASSERT_TRUE(Replay(log));
    const Read got = SavedImage(4);
    ASSERT_TRUE(got.ok);
    ASSERT_EQ(got.rows.size(), planes.size());
    for (size_t i = 0; i < size_t(w) * h; ++i)
        for (size_t k = 0; k < 3; ++k)
            EXPECT_LE(std::abs(int(got.rows[3 * i + k]) - int(planes[k * size_t(w * h) + i])), 1) << i << " " << k;
}

TEST_F(Replayed, HistogramImagesTakeTheNarrowestTypeOfTheirLargestCount) {
    // One colour (R 40, G 200) on 100 x 100; then 255, 256 and 65536 pixels of one colour.
    auto oneColour = [&](const std::string& name, uint32_t w, uint32_t h) {
        std::vector<uint8_t> p(size_t(3) * w * h, 9);
        std::fill(p.begin(), p.begin() + long(w * h), uint8_t(40));
        std::fill(p.begin() + long(w * h), p.begin() + long(2 * w * h), uint8_t(200));
        WriteImage(File(name), w, h, p, 3);
    };
    oneColour("square.tif", 100, 100);
    oneColour("c255.tif", 255, 1);
    oneColour("c256.tif", 256, 1);
    oneColour("c65536.tif", 256, 256);
    TextLines log;
    const char* files[] = {"square.tif", "c255.tif", "c256.tif", "c65536.tif"};
    for (int k = 0; k < 4; ++k) Open(log, k + 1, File(files[k]));
    for (int k = 0; k < 4; ++k) {
        Operation(log, 105, {k + 1}, k + 5);
        Save(log, k + 5, false);
    }
    ASSERT_TRUE(Replay(log));
    const uint16_t bits[] = {16, 8, 16, 32};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(files[k]);
        const Read got = SavedImage(k + 5);
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.width, 256u);
        EXPECT_EQ(got.height, 256u);
        EXPECT_EQ(got.bitsPerSample, bits[k]);
    }
    const Read square = SavedImage(5);
    ASSERT_TRUE(square.ok);
    std::vector<uint16_t> cells(square.rows.size() / 2);
    std::memcpy(cells.data(), square.rows.data(), cells.size() * 2);
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i == size_t(200) * 256 + 40) EXPECT_EQ(cells[i], 10000);
        else if (cells[i]) ADD_FAILURE() << "cell " << i << " holds " << cells[i];
    }
}

TEST_F(Replayed, MaskedStatisticsSavedAsText) {
    WriteImage(File("four.tif"), 4, 1, {10, 20, 30, 40});
    WriteBinary(File("three.tif"), 4, 1, {1, 1, 1, 0});
    WriteBinary(File("none.tif"), 4, 1, {0, 0, 0, 0});
    TextLines log;
    Open(log, 1, File("four.tif"));
    Open(log, 2, File("three.tif"));
    Open(log, 3, File("none.tif"));
    struct Step {
        int code, mask;
        const char* saved;
    };
    const Step steps[] = {{139, 2, "20"}, {141, 2, "10"}, {142, 2, "30"}, {140, 2, "8.164966"}, {168, 3, "10"}};
    int id = 3;
    for (const Step& s : steps) {
        Operation(log, s.code, {1, s.mask}, ++id);
        Save(log, id, true);
    }
    ASSERT_TRUE(Replay(log));
    id = 3;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.code);
        EXPECT_EQ(SavedValue(++id), s.saved);
    }
}

// A colour image whose red is below 128 in pixels 0..3 and above in 4..7, and region tables over
// the red-green pair: left of column 128 one label, from it another.
TEST_F(Replayed, SegmentationsByRegionTables) {
    const std::vector<uint8_t> planes = {10,  12,  14,  16,  200, 202, 204, 206, 20, 20, 22, 22,
                                         100, 100, 100, 100, 30,  32,  34,  36,  0,  2,  4,  6};
    WriteImage(File("leaf.tif"), 4, 2, planes, 3);
    std::vector<uint8_t> bytes(256 * 256);
    std::vector<uint16_t> words(256 * 256);
    std::vector<uint8_t> many(256 * 256);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = i % 256 < 128 ? 3 : 7;
        words[i] = i % 256 < 128 ? 5 : 60000;
        many[i] = uint8_t((i % 256) % 255);
    }
    WriteImage(File("bytes.tif"), 256, 256, bytes);
    WriteImage(File("words.tif"), 256, 256, Bytes(words), 1, 16);
    WriteImage(File("many.tif"), 256, 256, many);
    TextLines log;
    const char* names[] = {"leaf.tif", "bytes.tif", "words.tif", "many.tif"};
    for (int k = 0; k < 4; ++k) Open(log, k + 1, File(names[k]));
    Operation(log, 111, {1, 2}, 5);
    Save(log, 5, false);
    Operation(log, 111, {1, 3}, 6);
    Save(log, 6, false);
    Operation(log, 111, {1, 4}, 7);
    Save(log, 7, false);
    ASSERT_TRUE(Replay(log));
    for (int id : {5, 6}) {
        SCOPED_TRACE(id);
        const Read got = SavedImage(id);
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.bitsPerSample, 8);
        EXPECT_EQ(got.samples, 1);
        EXPECT_EQ(got.rows, (std::vector<uint8_t>{1, 1, 1, 1, 2, 2, 2, 2}));
        // The colour map holds the classes' mean colours.
        ASSERT_TRUE(got.hasColorMap);
        EXPECT_EQ(got.red[1] >> 8, 13);
        EXPECT_EQ(got.green[1] >> 8, 21);
        EXPECT_EQ(got.blue[1] >> 8, 33);
        EXPECT_EQ(got.red[2] >> 8, 203);
        EXPECT_EQ(got.green[2] >> 8, 100);
        EXPECT_EQ(got.blue[2] >> 8, 3);
    }
    // 255 labels: every pixel in its class's mean colour; here each class holds one colour group's
    // pixels of one red, so pixel i keeps its own colour.
    const Read rgb = SavedImage(7);
    ASSERT_TRUE(rgb.ok);
    EXPECT_EQ(rgb.samples, 3);
    std::vector<uint8_t> interleaved;
    for (size_t i = 0; i < 8; ++i)
        for (size_t k = 0; k < 3; ++k) interleaved.push_back(planes[k * 8 + i]);
    EXPECT_EQ(rgb.rows, interleaved);
}

// The selection replayed with a stand-in window that writes its rectangle and posts the message
// the window posts.
class SubImageReplay : public Replayed {
protected:
    static constexpr uint32_t kW = 60, kH = 40;
    void SetUp() override {
        Replayed::SetUp();
        pixels.resize(size_t(kW) * kH);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 13) % 251);
        WriteImage(File("plate.tif"), kW, kH, pixels);
        SetRegionSelectionOpener([this](OZO_ImgDoc&, OZO_Rect* r, QObject*) {
            shown.push_back(*r);
            if (answer) return answer;
            if (chosen) *r = *chosen;
            ozo::PostMessage(current->loop.get(), ozo::UM_REGION_SELECTED);
            return 0;
        });
    }
    TextLines SelectionProject(const OZO_Rect& recorded) {
        TextLines log;
        Open(log, 1, File("plate.tif"));
        Operation(log, 47, {1}, 2,
                  {Element("OpdTopSelect", std::to_string(recorded.top)), Element("OpdLeftSelect", std::to_string(recorded.left)),
                   Element("OpdBotSelect", std::to_string(recorded.bottom)),
                   Element("OpdRghtSelect", std::to_string(recorded.right))});
        Save(log, 2, false);
        return log;
    }
    // The block of code 47 as the log holds it after the run.
    TextLines SelectBlock() {
        for (const TextLines& b : BlockContents(current->Log().Lines()))
            if (GetElementText(b, "OpCode") == "47") return b;
        return {};
    }
    std::vector<uint8_t> Block(const OZO_Rect& r) const {
        std::vector<uint8_t> out;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) out.push_back(pixels[size_t(y) * kW + size_t(x)]);
        return out;
    }

    std::vector<uint8_t> pixels;
    std::vector<OZO_Rect> shown;
    const OZO_Rect* chosen = nullptr;
    int answer = 0;
};

TEST_F(SubImageReplay, TheCopyEqualsTheSourceBlockAndTheRecordHoldsTheRectangleCopied) {
    struct Case {
        OZO_Rect recorded, shownFirst, copied;
    };
    const Case cases[] = {
        {{10, 5, 50, 25}, {10, 5, 50, 25}, {10, 5, 50, 25}},
        {{-5, -5, 20, 20}, {0, 0, 20, 20}, {0, 0, 20, 20}},
        {{0, 0, 0, 0}, {0, 0, int(kW), int(kH)}, {0, 0, int(kW), int(kH)}},
        // Made on a larger image: opened clipped, or whole when none of it is inside.
        {{50, 30, 90, 70}, {50, 30, int(kW), int(kH)}, {50, 30, int(kW), int(kH)}},
        {{70, 5, 90, 25}, {0, 0, int(kW), int(kH)}, {0, 0, int(kW), int(kH)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded.left);
        shown.clear();
        ozotest::Project q;
        current = &q;
        ASSERT_TRUE(ReplayIn(q, SelectionProject(c.recorded)));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], c.shownFirst);
        OZO_Operand* copy = Operand(2);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->SubImageFlag(), 1);
        const Read got = SavedImage(2);
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(int(got.width), c.copied.Width());
        EXPECT_EQ(int(got.height), c.copied.Height());
        EXPECT_EQ(got.rows, Block(c.copied));
        const TextLines block = SelectBlock();
        EXPECT_EQ(GetElementText(block, "OpdLeftSelect"), std::to_string(c.copied.left));
        EXPECT_EQ(GetElementText(block, "OpdTopSelect"), std::to_string(c.copied.top));
        EXPECT_EQ(GetElementText(block, "OpdRghtSelect"), std::to_string(c.copied.right));
        EXPECT_EQ(GetElementText(block, "OpdBotSelect"), std::to_string(c.copied.bottom));
        // The project changed only where the rectangle recorded is not the one copied.
        EXPECT_EQ(q.document.forcedModified, c.copied == c.recorded ? 0 : 1);
        current = &p;
    }
}

TEST_F(SubImageReplay, TheWindowsChoiceIsRecorded) {
    const OZO_Rect choice{3, 4, 13, 9};
    chosen = &choice;
    ASSERT_TRUE(Replay(SelectionProject({10, 5, 50, 25})));
    const Read got = SavedImage(2);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.rows, Block(choice));
    EXPECT_EQ(GetElementText(SelectBlock(), "OpdRghtSelect"), "13");
    EXPECT_EQ(p.document.forcedModified, 1);
}

// A rectangle with no pixel in the image (a press on its right edge) is refused with 2556 and
// reported when the window has chosen it; a window that cannot open refuses the step with its code.
// Nothing is appended either way.
TEST_F(SubImageReplay, RefusalsAppendNothing) {
    shown.clear();
    p.Logs().TakeOperationLines(SelectionProject({10, 5, 50, 25}));
    // The window's message is taken synchronously here, to read its result.
    SetRegionSelectionOpener([this](OZO_ImgDoc&, OZO_Rect* r, QObject*) {
        shown.push_back(*r);
        *r = {int(kW), 5, int(kW), 25};
        return 0;
    });
    p.StartReplay();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(ozo::SendMessage(p.loop.get(), ozo::UM_REGION_SELECTED, 0, 0), ST_SUBIMAGE_TOO_WIDE);
    EXPECT_EQ(p.operands.Store().Count(), 1u);
    EXPECT_EQ(Operand(2), nullptr);
    p.Flush();
    ASSERT_EQ(p.boxes.size(), 1u);
    EXPECT_NE(p.boxes[0].text.find(OZOengine::OZO_EReport::GetMessageText(ST_SUBIMAGE_TOO_WIDE)), std::string::npos);
    EXPECT_FALSE(p.manager.Execution().Replaying());

    ozotest::Project refusing;
    refusing.Logs().TakeOperationLines(SelectionProject({10, 5, 50, 25}));
    SetRegionSelectionOpener([](OZO_ImgDoc&, OZO_Rect*, QObject*) { return int(ST_NOT_FOR_TYPE); });
    refusing.StartReplay();
    ASSERT_TRUE(refusing.RunToEnd());
    ASSERT_EQ(refusing.boxes.size(), 1u);
    EXPECT_NE(refusing.boxes[0].text.find(OZOengine::OZO_EReport::GetMessageText(ST_NOT_FOR_TYPE)), std::string::npos);
    EXPECT_EQ(refusing.operands.Store().Count(), 1u);
    EXPECT_EQ(refusing.operands.Store().FindById(2), nullptr);
}

}  // namespace
