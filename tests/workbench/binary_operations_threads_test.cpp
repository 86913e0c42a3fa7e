// Hand-written projects of two-source and conditional operations, replayed headless by the run loop
// on TIFF files written with libtiff and on set values; the results saved as TIFF or text are read
// back (with libtiff for the images) and compared with what the test computes itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/status_messages.h"
#include "operands/image_operand.h"
#include "operands/memory_manager.h"
#include "operations/catalogue/operation_catalogue.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/workbench/run_fakes.h"

namespace {

using namespace ozotest;

constexpr int W = 16;
constexpr int H = 12;

// The grey fixtures: A reaches 0, 1, 127, 128, 254 and 255; B is another spread; F holds whole floats.
std::vector<uint8_t> PixelsA() {
    std::vector<uint8_t> p(W * H);
    for (int i = 0; i < W * H; ++i) p[size_t(i)] = uint8_t((i * 37 + 11) % 256);
    p[0] = 0, p[1] = 1, p[2] = 127, p[3] = 128, p[4] = 254, p[5] = 255;
    return p;
}
std::vector<uint8_t> PixelsB() {
    std::vector<uint8_t> p(W * H);
    for (int i = 0; i < W * H; ++i) p[size_t(i)] = uint8_t((i * 91 + 200) % 256);
    p[6] = 0;
    return p;
}
std::vector<float> PixelsF() {
    std::vector<float> p(W * H);
    for (int i = 0; i < W * H; ++i) p[size_t(i)] = float((i * 53) % 256);
    return p;
}

void WriteGrey8(const std::string& path, int w, int h, const std::vector<uint8_t>& pixels) {
    TiffLayout layout;
    layout.width = uint32_t(w);
    layout.height = uint32_t(h);
    WriteTiff(path, layout, pixels);
}

void WriteFloat(const std::string& path, int w, int h, const std::vector<float>& pixels) {
    TiffLayout layout;
    layout.width = uint32_t(w);
    layout.height = uint32_t(h);
    layout.bitsPerSample = 32;
    layout.sampleFormat = SAMPLEFORMAT_IEEEFP;
    WriteTiff(path, layout, Bytes(pixels));
}

// A 1-bit TIFF of 0/1 pixels, packed most significant bit first.
void WriteBinary(const std::string& path, int w, int h, const std::vector<uint8_t>& pixels) {
    TiffLayout layout;
    layout.width = uint32_t(w);
    layout.height = uint32_t(h);
    layout.bitsPerSample = 1;
    const size_t row = size_t(w + 7) / 8;
    std::vector<uint8_t> packed(row * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (pixels[size_t(y * w + x)]) packed[size_t(y) * row + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    WriteTiff(path, layout, packed);
}

// A project built step by step, replayed at the end; ids count up from 1.
class ProjectReplay : public ::testing::Test {
protected:
    void SetUp() override {
        OZOengine::OZO_EReport::PopulateMessages();
        previous = std::filesystem::current_path();
        // Results of two fresh values have no source name and are saved in the current folder.
        std::filesystem::current_path(dir.File(""));
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    OZO_Rect NextCell() {
        const int k = int(frames.size());
        return Cell(k % 10, k / 10);
    }
    int Open(const std::string& name) {
        const int id = next++;
        frames[id] = NextCell();
        OZO_ifopenOp op(id, dir.File(name), frames[id]);
        op.AppendRecordTo(log);
        return id;
    }
    int Value(const std::string& text) {
        const int id = next++;
        frames[id] = NextCell();
        AppendValueBlock(log, id, frames[id], text);
        return id;
    }
    int Op(int code, const std::vector<int>& sources) {
        std::unique_ptr<OZO_Oper> op(CreateOperation(code));
        for (int s : sources) {
            op->AddSourceId(s);
            op->sourceFrames.push_back(frames.at(s));
        }
        const int id = next++;
        frames[id] = NextCell();
        op->AppendDestination(id, frames[id]);
        op->AppendRecordTo(log);
        return id;
    }
    void Save(int id, int fileType) {
        std::unique_ptr<OZO_Oper> op(CreateSaveOperation(id, dir.File("out"), frames.at(id), fileType));
        op->AppendRecordTo(log);
        saved.push_back(id);
    }
    // Replays the whole log; every step must succeed.
    void Replay() {
        project.reset();
        project = std::make_unique<Project>();
        project->operands.SetMemoryManager(&memory);
        project->Logs().TakeOperationLines(log);
        project->StartReplay();
        ASSERT_TRUE(project->RunToEnd());
        for (const OZO_Question& q : project->boxes) ADD_FAILURE() << "box: " << q.text;
    }
    OZO_Operand* Get(int id) { return project->operands.Store().FindById(id); }
    std::string SavedPath(int id, const char* extension) {
        OZO_Operand* operand = Get(id);
        return operand ? operand->OutputBaseName() + extension : std::string();
    }
    // The saved image read back by libtiff, as elements of T (bits unpacked for a binary image).
    template <class T>
    std::vector<T> SavedImage(int id, int* width = nullptr, int* height = nullptr) {
        const Read r = ReadWithLibtiff(SavedPath(id, ".tif"));
        EXPECT_TRUE(r.ok) << "image " << id << " at " << SavedPath(id, ".tif");
        if (width) *width = int(r.width);
        if (height) *height = int(r.height);
        std::vector<T> out;
        if (r.bitsPerSample == 1) {
            const size_t row = (r.width + 7) / 8;
            for (uint32_t y = 0; y < r.height; ++y)
                for (uint32_t x = 0; x < r.width; ++x) out.push_back(T((r.rows[y * row + x / 8] >> (7 - x % 8)) & 1));
            return out;
        }
        out.resize(r.rows.size() / sizeof(T));
        std::memcpy(out.data(), r.rows.data(), out.size() * sizeof(T));
        return out;
    }
    // The value a value file holds, its one line's end checked and dropped.
    std::string SavedText(int id) {
        std::ifstream in(SavedPath(id, ".txt"), std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
        if (text.empty() || text.back() != '\n') ADD_FAILURE() << "no line end in the value file of " << id;
        else text.pop_back();
        return text;
    }
    // The data image of an operand, elements of T.
    template <class T>
    std::vector<T> Elements(int id) {
        auto* image = dynamic_cast<OZO_ImgOpd*>(Get(id));
        if (!image || !image->Image()) {
            ADD_FAILURE() << "no image " << id;
            return {};
        }
        const uint8_t* pixels = image->Image()->store->Pin();
        const auto* first = reinterpret_cast<const T*>(pixels);
        std::vector<T> out(first, first + image->Image()->store->byteSize / int64_t(sizeof(T)));
        image->Image()->store->Unpin();
        return out;
    }

    TempDir dir;
    std::filesystem::path previous;
    OZO_MemMng memory{dir.File("swap"), [](ozo::MemoryStatus& s) {
                          s.totalPhysical = uint64_t(1) << 36;
                          s.availablePhysical = uint64_t(1) << 35;
                          return true;
                      }};
    TextLines log;
    std::map<int, OZO_Rect> frames;
    std::vector<int> saved;
    int next = 1;
    std::unique_ptr<Project> project;
};

template <class T, class F>
std::vector<T> Map2(const std::vector<uint8_t>& a, const std::vector<T>& b, F f) {
    std::vector<T> out(a.size());
    for (size_t i = 0; i < a.size(); ++i) out[i] = f(a[i], b[i]);
    return out;
}

uint8_t Sat(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// The six arithmetic members over the four combinations, on 8-bit and float images at the edges
// of the 8-bit range, and on two values saved as text.
TEST_F(ProjectReplay, ArithmeticOverTheFourCombinations) {
    const auto a = PixelsA(), b = PixelsB();
    const auto f = PixelsF();
    WriteGrey8(dir.File("a.tif"), W, H, a);
    WriteGrey8(dir.File("b.tif"), W, H, b);
    WriteFloat(dir.File("f.tif"), W, H, f);
    const int A = Open("a.tif"), B = Open("b.tif"), F = Open("f.tif");
    const int v100 = Value("100"), v7 = Value("7");
    struct Step {
        int code;
        int first, second;
        std::vector<uint8_t> want;
    };
    std::vector<uint8_t> zero(a.size(), 0);
    auto each = [&](auto g) {
        std::vector<uint8_t> out(a.size());
        for (size_t i = 0; i < a.size(); ++i) out[i] = g(a[i], b[i], f[i]);
        return out;
    };
    const std::vector<Step> steps = {
        {11, A, v100, each([](int p, int, float) { return Sat(p + 100); })},
        {11, v100, A, each([](int p, int, float) { return Sat(p + 100); })},
        {11, A, B, each([](int p, int q, float) { return Sat(p + q); })},
        {11, A, F, each([](int p, int, float x) { return Sat(p + int(x)); })},
        {12, A, v100, each([](int p, int, float) { return Sat(p - 100); })},
        {12, v100, A, each([](int p, int, float) { return Sat(p - 100); })},  // value - image = image - value
        {12, A, B, each([](int p, int q, float) { return Sat(p - q); })},
        {13, A, v7, each([](int p, int, float) { return uint8_t((p * 7) & 0xFF); })},
        {13, v7, A, each([](int p, int, float) { return uint8_t((p * 7) & 0xFF); })},
        {13, A, B, each([](int p, int q, float) { return uint8_t((p * q) & 0xFF); })},
        {14, A, v7, each([](int p, int, float) { return uint8_t(p / 7); })},
        {14, v100, A, each([](int p, int, float) { return p == 0 ? uint8_t(255) : uint8_t(100 / p); })},
        {14, A, B, each([](int p, int q, float) { return q == 0 ? uint8_t(255) : uint8_t(p / q); })},
        {81, A, v100, each([](int p, int, float) { return uint8_t(std::min(p, 100)); })},
        {81, v100, A, each([](int p, int, float) { return uint8_t(std::min(p, 100)); })},
        {81, A, B, each([](int p, int q, float) { return uint8_t(std::min(p, q)); })},
        {82, A, v100, each([](int p, int, float) { return uint8_t(std::max(p, 100)); })},
        {82, v100, A, each([](int p, int, float) { return uint8_t(std::max(p, 100)); })},
        {82, A, B, each([](int p, int q, float) { return uint8_t(std::max(p, q)); })},
    };
    std::vector<int> made;
    for (const Step& s : steps) {
        made.push_back(Op(s.code, {s.first, s.second}));
        Save(made.back(), 1);
    }
    // Float first: a float result, exact for whole numbers.
    const int fPlusA = Op(11, {F, A});
    Save(fPlusA, 1);
    const int fMinusV = Op(12, {F, v100});
    Save(fMinusV, 1);
    const int fOverV = Op(14, {v100, F});
    Save(fOverV, 1);
    // Two values give values, saved as "%.7g".
    const std::vector<std::pair<int, std::string>> values = {
        {Op(11, {v100, v7}), "107"}, {Op(12, {v100, v7}), "93"},  {Op(13, {v100, v7}), "700"},
        {Op(14, {v100, v7}), "14.28571"}, {Op(81, {v100, v7}), "7"}, {Op(82, {v100, v7}), "100"}};
    for (const auto& [id, text] : values) Save(id, 10);
    Replay();

    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE("code " + std::to_string(steps[k].code) + ", step " + std::to_string(k));
        EXPECT_EQ(SavedImage<uint8_t>(made[k]), steps[k].want);
    }
    std::vector<float> sum(f.size()), difference(f.size()), quotient(f.size());
    for (size_t i = 0; i < f.size(); ++i) {
        sum[i] = f[i] + float(a[i]);
        difference[i] = f[i] - 100.0f;
        quotient[i] = f[i] == 0.0f ? std::numeric_limits<float>::max() : float(100.0 / double(f[i]));
    }
    EXPECT_EQ(SavedImage<float>(fPlusA), sum);
    EXPECT_EQ(SavedImage<float>(fMinusV), difference);
    EXPECT_EQ(SavedImage<float>(fOverV), quotient);
    for (const auto& [id, text] : values) EXPECT_EQ(SavedText(id), text) << id;
    EXPECT_EQ(Get(values[0].first)->Name(), Get(v100)->Name().Text() + "b" + std::to_string(v7) + "a" + std::to_string(values[0].first));
}

// Power reads both numbers as moduli; AND with 15 in both orders; a binary second image acts as its
// 8-bit copy of 0 and 1.
TEST_F(ProjectReplay, PowerLogicAndABinarySecondImage) {
    const auto a = PixelsA();
    std::vector<uint8_t> bits(a.size());
    for (size_t i = 0; i < a.size(); ++i) bits[i] = uint8_t((i * 7) % 3 == 0);
    WriteGrey8(dir.File("a.tif"), W, H, a);
    WriteBinary(dir.File("bits.tif"), W, H, bits);
    WriteGrey8(dir.File("bits8.tif"), W, H, bits);
    const int A = Open("a.tif"), bin = Open("bits.tif"), bin8 = Open("bits8.tif");
    const int two = Value("2"), ten = Value("10"), minusTwo = Value("-2"), three = Value("3"), fifteen = Value("15");
    const int p1024 = Op(158, {two, ten}), p8 = Op(158, {minusTwo, three});
    Save(p1024, 10);
    Save(p8, 10);
    const int and1 = Op(16, {A, fifteen}), and2 = Op(16, {fifteen, A});
    Save(and1, 1);
    Save(and2, 1);
    const int withBinary = Op(11, {A, bin}), withCopy = Op(11, {A, bin8});
    Save(withBinary, 1);
    Save(withCopy, 1);
    Replay();

    EXPECT_EQ(SavedText(p1024), "1024");
    EXPECT_EQ(SavedText(p8), "8");
    std::vector<uint8_t> masked(a.size()), plusBits(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        masked[i] = uint8_t(a[i] & 15);
        plusBits[i] = Sat(a[i] + bits[i]);
    }
    EXPECT_EQ(SavedImage<uint8_t>(and1), masked);
    EXPECT_EQ(SavedImage<uint8_t>(and2), masked);
    EXPECT_EQ(SavedImage<uint8_t>(withBinary), plusBits);
    EXPECT_EQ(SavedImage<uint8_t>(withCopy), plusBits);
}

// A parameter in either order; mirror augmentation by 2.7 and the crop back; a Gaussian kernel.
TEST_F(ProjectReplay, ParameterFilters) {
    const auto a = PixelsA();
    WriteGrey8(dir.File("a.tif"), W, H, a);
    const int A = Open("a.tif");
    const int three = Value("3"), border = Value("2.7"), seven = Value("7"), sigma = Value("1.5");
    const int median1 = Op(33, {A, three}), median2 = Op(33, {three, A});
    const int augmented = Op(211, {A, border});
    const int croppedBack = Op(212, {augmented, border});
    const int gauss = Op(179, {seven, sigma});
    for (int id : {median1, median2, augmented, croppedBack, gauss}) Save(id, 1);
    Replay();

    // The median of each interior 3 x 3 window, by sorting.
    const std::vector<uint8_t> m1 = SavedImage<uint8_t>(median1);
    ASSERT_EQ(m1.size(), a.size());
    for (int y = 1; y + 1 < H; ++y)
        for (int x = 1; x + 1 < W; ++x) {
            std::vector<uint8_t> window;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) window.push_back(a[size_t((y + dy) * W + x + dx)]);
            std::sort(window.begin(), window.end());
            EXPECT_EQ(m1[size_t(y * W + x)], window[4]) << x << ", " << y;
        }
    EXPECT_EQ(SavedImage<uint8_t>(median2), m1);

    // The border of 2 reflects the image about its first and last rows and columns.
    int w = 0, h = 0;
    const std::vector<uint8_t> big = SavedImage<uint8_t>(augmented, &w, &h);
    ASSERT_EQ(w, W + 4);
    ASSERT_EQ(h, H + 4);
    auto reflect = [](int i, int n) { return i < 0 ? -i : i >= n ? 2 * (n - 1) - i : i; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(big[size_t(y * w + x)], a[size_t(reflect(y - 2, H) * W + reflect(x - 2, W))]) << x << ", " << y;
    EXPECT_EQ(SavedImage<uint8_t>(croppedBack, &w, &h), a);
    EXPECT_EQ(w, W);

    const std::vector<float> kernel = SavedImage<float>(gauss, &w, &h);
    ASSERT_EQ(w, 7);
    ASSERT_EQ(h, 7);
    std::vector<double> g;
    double total = 0;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            g.push_back(double(float(std::exp(-((x - 3.0) * (x - 3.0) + (y - 3.0) * (y - 3.0)) / (2 * 1.5 * 1.5)))));
            total += g.back();
        }
    for (size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(kernel[i], g[i] / total, 1e-7) << i;
}

// Thresholds by a value in either order and at a level, a blob filter by -50, and fuzzy c-means.
TEST_F(ProjectReplay, ThresholdsAndClustering) {
    const auto a = PixelsA();
    WriteGrey8(dir.File("a.tif"), W, H, a);
    // Two blobs: 5 x 6 = 30 pixels and 6 x 10 = 60 pixels.
    std::vector<uint8_t> blobs(W * H, 0);
    for (int y = 1; y < 7; ++y)
        for (int x = 1; x < 6; ++x) blobs[size_t(y * W + x)] = 1;
    for (int y = 1; y < 11; ++y)
        for (int x = 8; x < 14; ++x) blobs[size_t(y * W + x)] = 1;
    WriteBinary(dir.File("blobs.tif"), W, H, blobs);
    // Three grey levels for three classes.
    std::vector<uint8_t> levels(W * H);
    for (int i = 0; i < W * H; ++i) levels[size_t(i)] = uint8_t(i % 3 == 0 ? 40 : i % 3 == 1 ? 120 : 220);
    WriteGrey8(dir.File("levels.tif"), W, H, levels);
    const int A = Open("a.tif"), blobImage = Open("blobs.tif"), L = Open("levels.tif");
    const int hundred = Value("100"), level = Value("37"), minus50 = Value("-50"), three = Value("3");
    const int above1 = Op(15, {A, hundred}), above2 = Op(15, {hundred, A});
    const int atLevel = Op(31, {A, level});
    const int kept = Op(83, {blobImage, minus50});
    const int classes = Op(63, {L, three});
    for (int id : {above1, above2, atLevel, kept, classes}) Save(id, 1);
    Replay();

    std::vector<uint8_t> above(a.size()), equal(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        above[i] = a[i] > 100;
        equal[i] = a[i] == 37;
    }
    EXPECT_EQ(SavedImage<uint8_t>(above1), above);
    EXPECT_EQ(SavedImage<uint8_t>(above2), above);
    EXPECT_EQ(SavedImage<uint8_t>(atLevel), equal);
    std::vector<uint8_t> large(blobs.size(), 0);
    for (size_t i = 0; i < blobs.size(); ++i) large[i] = blobs[i] && int(i % W) >= 8;
    EXPECT_EQ(SavedImage<uint8_t>(kept), large);

    // The class image is saved with its colour map: black, then one grey per class centre.
    const Read r = ReadWithLibtiff(SavedPath(classes, ".tif"));
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.hasColorMap);
    EXPECT_EQ(r.red[0], 0);
    EXPECT_EQ(r.green[0], 0);
    EXPECT_EQ(r.blue[0], 0);
    // The fuzzy centres lie near the levels, pulled a little toward each other.
    std::map<int, int> classOfLevel;
    for (size_t i = 0; i < levels.size(); ++i) {
        const int k = r.rows[i];
        ASSERT_GE(k, 1);
        ASSERT_LE(k, 3);
        EXPECT_EQ(r.red[size_t(k)], r.green[size_t(k)]);
        EXPECT_EQ(r.red[size_t(k)], r.blue[size_t(k)]);
        EXPECT_NEAR(r.red[size_t(k)] >> 8, levels[i], 3) << i;
        if (!classOfLevel.count(levels[i])) classOfLevel[levels[i]] = k;
        EXPECT_EQ(classOfLevel[levels[i]], k) << i;
    }
    EXPECT_EQ(classOfLevel.size(), 3u);
}

// Kernels, masks, complex planes and level counts.
TEST_F(ProjectReplay, KernelsMasksPlanesAndCounts) {
    const auto a = PixelsA(), b = PixelsB();
    const auto f = PixelsF();
    WriteGrey8(dir.File("a.tif"), W, H, a);
    WriteGrey8(dir.File("b.tif"), W, H, b);
    WriteFloat(dir.File("f.tif"), W, H, f);
    WriteGrey8(dir.File("zero.tif"), 3, 3, std::vector<uint8_t>(9, 0));
    // A convolution kernel in sixteenths, not symmetric, so that its mirroring shows.
    const std::vector<float> k = {0, 1, 2, 3, 4, 1, 2, 2, 1};
    std::vector<float> sixteenths(k.size());
    for (size_t i = 0; i < k.size(); ++i) sixteenths[i] = k[i] / 16.0f;
    WriteFloat(dir.File("kernel.tif"), 3, 3, sixteenths);
    std::vector<uint8_t> block(W * H, 0);
    for (int y = 3; y < 7; ++y)
        for (int x = 4; x < 14; ++x) block[size_t(y * W + x)] = 1;
    WriteBinary(dir.File("block.tif"), W, H, block);
    const int A = Open("a.tif"), B = Open("b.tif"), F = Open("f.tif"), zero = Open("zero.tif"),
              kernel = Open("kernel.tif"), mask = Open("block.tif");
    const int dilated = Op(19, {A, zero});
    const int convolved = Op(92, {F, kernel});
    const int cropped = Op(143, {A, mask});
    const int planes = Op(218, {A, B});
    const int interpolated = Op(176, {A, mask});
    const int v128 = Value("128"), minusOne = Value("-1");
    const int count1 = Op(77, {A, v128}), count2 = Op(77, {v128, A}), countNone = Op(77, {A, minusOne});
    for (int id : {dilated, convolved, cropped, interpolated}) Save(id, 1);
    for (int id : {count1, count2, countNone}) Save(id, 10);
    Replay();

    const std::vector<uint8_t> d = SavedImage<uint8_t>(dilated);
    const std::vector<float> c = SavedImage<float>(convolved);
    ASSERT_EQ(d.size(), a.size());
    ASSERT_EQ(c.size(), f.size());
    for (int y = 1; y + 1 < H; ++y)
        for (int x = 1; x + 1 < W; ++x) {
            uint8_t largest = 0;
            double sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    largest = std::max(largest, a[size_t((y + dy) * W + x + dx)]);
                    sum += double(sixteenths[size_t((1 - dy) * 3 + (1 - dx))]) * f[size_t((y + dy) * W + x + dx)];
                }
            EXPECT_EQ(d[size_t(y * W + x)], largest) << x << ", " << y;
            EXPECT_NEAR(c[size_t(y * W + x)], sum, 1e-3) << x << ", " << y;
        }

    int w = 0, h = 0;
    const std::vector<uint8_t> crop = SavedImage<uint8_t>(cropped, &w, &h);
    ASSERT_EQ(w, 10);
    ASSERT_EQ(h, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(crop[size_t(y * 10 + x)], a[size_t((y + 3) * W + x + 4)]);

    const std::vector<double> both = Elements<double>(planes);
    ASSERT_EQ(both.size(), 2 * a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(both[i], double(a[i]));
        EXPECT_EQ(both[a.size() + i], double(b[i]));
    }

    const std::vector<uint8_t> filled = SavedImage<uint8_t>(interpolated);
    ASSERT_EQ(filled.size(), a.size());
    int changed = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!block[i]) EXPECT_EQ(filled[i], a[i]) << i;
        else changed += filled[i] != a[i];
    }
    EXPECT_GT(changed, 0);

    const auto at128 = std::count(a.begin(), a.end(), uint8_t(128));
    EXPECT_EQ(SavedText(count1), std::to_string(at128));
    EXPECT_EQ(SavedText(count2), std::to_string(at128));
    EXPECT_EQ(SavedText(countNone), "0");
}

// A step whose Execute throws (reconstruction with a value as its marker) is reported and undone;
// the steps before it stay.
// A value picked where the operation needs an image: the pick is taken (the pick rules look at ids
// only) and the step fails when it runs; the box names the operation as its menu shows it, and the
// log line. The failed step is undone and the earlier steps stay.
TEST_F(ProjectReplay, AValuePickedForAnImageFailsNamingTheOperation) {
    struct Case {
        int command;
        const char* name;
    };
    const Case cases[] = {{32800, "Dilate sym. kernel"}, {32847, "Reconstruct"}};
    WriteGrey8(dir.File("a.tif"), W, H, PixelsA());
    const int A = Open("a.tif");
    const int five = Value("5");
    const int sum = Op(11, {A, five});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Replay();
        Project& p = *project;
        const int code = CatalogueCodeForCommand(c.command);
        p.operands.SetCurrentOperand(Get(A));
        ASSERT_TRUE(p.manager.ArmOperation(code));
        p.operands.SetCurrentOperand(Get(five));
        EXPECT_EQ(p.manager.PickOperand(), -1);
        ASSERT_TRUE(p.RunToEnd());
        ASSERT_EQ(p.boxes.size(), 1u);
        // The line is where the run stands once the step (and the copy made to bring its sources
        // into one column) is undone, counted from the file's first line, five before the log's.
        // The first image, left of the value, was copied beside it: named as the copy is drawn.
        EXPECT_EQ(p.boxes[0].text, " Operation \"" + std::string(c.name) + "\" on operand " +
                                       std::to_string(sum + 1) + "=" + std::to_string(A) + " failed. The step is at line " +
                                       std::to_string(p.CurrentLine() + 5) + " of the project file. " +
                                       "This binary operation requires 2 images as operands");
        // The step, and a copy made to bring its sources into one column, are undone.
        EXPECT_EQ(Get(sum + 1), nullptr);
        EXPECT_EQ(Get(sum + 2), nullptr);
        EXPECT_NE(Get(sum), nullptr);
        EXPECT_NE(Get(A), nullptr);
    }
}

// The conditionals pick source 3 or 4 at creation; a replay after editing source 1 picks again.
TEST_F(ProjectReplay, ConditionalsPickAndPickAgainOnReplay) {
    const auto a = PixelsA();
    WriteGrey8(dir.File("a.tif"), W, H, a);
    std::vector<uint16_t> wide(a.begin(), a.end());
    TiffLayout layout;
    layout.width = W;
    layout.height = H;
    layout.bitsPerSample = 16;
    WriteTiff(dir.File("a16.tif"), layout, Bytes(wide));
    const int A = Open("a.tif"), A16 = Open("a16.tif");
    const int five = Value("5"), three = Value("3"), seven = Value("7"), four = Value("4"), fourToo = Value("4");
    const int fiveAndAHalf = Value("5.5");
    const int larger = Op(173, {fiveAndAHalf, three, A, seven});
    const int smaller = Op(173, {three, five, A, seven});
    const int tieLarger = Op(173, {four, fourToo, A, seven});
    const int tieEqual = Op(174, {four, fourToo, A, seven});
    const int types = Op(174, {A, A16, A, seven});
    const size_t saveOfLarger = log.size();
    Save(larger, 1);
    for (int id : {smaller, tieLarger, types}) Save(id, 10);
    Replay();

    auto* wideImage = dynamic_cast<OZO_ImgOpd*>(Get(A16));
    ASSERT_NE(wideImage, nullptr);
    EXPECT_EQ(wideImage->Image()->TypeCode(), OZOengine::IMG_GREY16);
    EXPECT_EQ(SavedImage<uint8_t>(larger), a);
    auto* copy = dynamic_cast<OZO_ImgOpd*>(Get(larger));
    auto* original = dynamic_cast<OZO_ImgOpd*>(Get(A));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(original, nullptr);
    EXPECT_NE(copy->Image(), original->Image());
    ASSERT_NE(copy->Palettizer(), nullptr);
    EXPECT_EQ(copy->Palettizer()->PaletteCode(), original->Palettizer()->PaletteCode());
    EXPECT_EQ(copy->Name(), Get(A)->Name().Text() + "c" + std::to_string(A) + "If " + std::to_string(larger));
    EXPECT_EQ(SavedText(smaller), "7");
    EXPECT_EQ(SavedText(tieLarger), "7");
    EXPECT_EQ(Get(tieEqual)->Kind(), OPERAND_IMAGE);
    EXPECT_EQ(SavedText(types), "7");

    // Source 1 of the first conditional edited to 1: the replay now gives the value 7 (its image
    // save dropped).
    log.erase(log.begin() + long(saveOfLarger),
              std::find(log.begin() + long(saveOfLarger), log.end(), std::string("</Op>")) + 1);
    for (std::string& line : log)
        if (line == "<OpdVal>5.5</OpdVal>") line = "<OpdVal>1</OpdVal>";
    Replay();
    EXPECT_EQ(Get(larger)->Kind(), OPERAND_VALUE);
}

// Element by element: equal, or both NaN (whatever their signs); the first differing index, or -1.
int FirstDifference(const std::vector<float>& got, const std::vector<float>& want, const std::vector<bool>& compared) {
    if (got.size() != want.size()) return 0;
    for (size_t i = 0; i < got.size(); ++i) {
        if (!compared[i]) continue;
        const bool same = std::isnan(want[i]) ? std::isnan(got[i]) : got[i] == want[i];
        if (!same) return int(i);
    }
    return -1;
}

// The greys of a thumbnail (24 bits a pixel): every pixel's blue, green and red alike, each grey once.
std::set<int> ThumbnailGreys(const OZO_BMP& bitmap) {
    std::set<int> greys;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const uint8_t* p = bitmap.StoredRow(y) + 3 * x;
            greys.insert(p[0] == p[1] && p[1] == p[2] ? p[0] : -1);
        }
    return greys;
}

// Float results that overflow or have no value are kept, saved and shown: the saved files hold NaN
// and the infinities exactly where IEEE arithmetic puts them; images of nothing but NaN or
// infinities open and show, NaN and -inf black, +inf white.
TEST_F(ProjectReplay, ResultsHoldingNaNAndInfinitiesAreKeptSavedAndShown) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Finite pixels whose products, differences and quotients are exact (powers of two below).
    std::vector<float> a(W * H), b(W * H);
    for (int i = 0; i < W * H; ++i) {
        a[size_t(i)] = float((i * 13) % 41) - 20.0f;
        b[size_t(i)] = std::ldexp(1.0f, i % 5 - 1);
    }
    const float specials[][2] = {
        {1e30f, 1e30f},   // product past the float range: +inf
        {-1e30f, 1e30f},  // -inf
        {inf, 0.0f},      // inf x 0: NaN
        {inf, inf},       // inf - inf, inf / inf: NaN
        {-inf, -inf},
        {nan, 2.0f},      // NaN stays NaN
        {3e38f, 1e-3f},   // quotient past the float range: +inf
        {-inf, 4.0f},
    };
    for (size_t k = 0; k < std::size(specials); ++k) a[k] = specials[k][0], b[k] = specials[k][1];
    WriteFloat(dir.File("a.tif"), W, H, a);
    WriteFloat(dir.File("b.tif"), W, H, b);
    WriteFloat(dir.File("nan.tif"), W, H, std::vector<float>(W * H, nan));
    WriteFloat(dir.File("inf.tif"), W, H, std::vector<float>(W * H, inf));
    WriteFloat(dir.File("minf.tif"), W, H, std::vector<float>(W * H, -inf));
    const int A = Open("a.tif"), B = Open("b.tif");
    const int product = Op(13, {A, B}), difference = Op(12, {A, B}), quotient = Op(14, {A, B});
    const int inverse = Op(5, {A});
    const int allNaN = Open("nan.tif"), allInf = Open("inf.tif"), allMinusInf = Open("minf.tif");
    const int invertedInf = Op(5, {allInf});
    for (int id : {product, difference, quotient, inverse, invertedInf}) Save(id, 1);
    Replay();
    if (HasFatalFailure()) return;

    std::vector<float> times(a.size()), minus(a.size()), over(a.size()), negated(a.size());
    std::vector<bool> every(a.size(), true), nonZeroDivisor(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        times[i] = a[i] * b[i];
        minus[i] = a[i] - b[i];
        over[i] = a[i] / b[i];
        negated[i] = -a[i];
        // A zero divisor gives the largest finite value, not IEEE's answer.
        nonZeroDivisor[i] = b[i] != 0.0f;
    }
    // Where IEEE puts them, by hand.
    EXPECT_EQ(times[0], inf);
    EXPECT_EQ(times[1], -inf);
    EXPECT_TRUE(std::isnan(times[2]) && std::isnan(minus[3]) && std::isnan(over[3]) && std::isnan(minus[4]));
    EXPECT_EQ(over[6], inf);
    EXPECT_EQ(FirstDifference(SavedImage<float>(product), times, every), -1);
    EXPECT_EQ(FirstDifference(SavedImage<float>(difference), minus, every), -1);
    EXPECT_EQ(FirstDifference(SavedImage<float>(quotient), over, nonZeroDivisor), -1);
    EXPECT_EQ(FirstDifference(SavedImage<float>(inverse), negated, every), -1);
    EXPECT_EQ(SavedImage<float>(invertedInf), std::vector<float>(W * H, -inf));

    struct Shown {
        int id;
        std::set<int> greys;
    };
    const Shown shown[] = {{allNaN, {0}}, {allInf, {255}}, {allMinusInf, {0}}, {invertedInf, {0}}};
    for (const Shown& s : shown) {
        auto* image = dynamic_cast<OZO_ImgOpd*>(Get(s.id));
        ASSERT_NE(image, nullptr) << s.id;
        ASSERT_NE(image->DisplayBitmap(), nullptr) << s.id;
        EXPECT_EQ(ThumbnailGreys(*image->DisplayBitmap()), s.greys) << s.id;
    }
    for (int id : {A, product, difference, quotient, inverse}) {
        auto* image = dynamic_cast<OZO_ImgOpd*>(Get(id));
        ASSERT_NE(image, nullptr) << id;
        ASSERT_NE(image->DisplayBitmap(), nullptr) << id;
        EXPECT_FALSE(ThumbnailGreys(*image->DisplayBitmap()).count(-1)) << id;
    }
}

}  // namespace

