// Every documented out-of-memory answer, forced by failing the image memory allocator's nth request:
// the slot answers its code, leaves its destination as it was or wholly written, its sources as they
// were, and no pin, cache lock or stale cache behind; the same call then succeeds. Threads: the lock
// check takes the cache locks from another thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine_buffers.h"
#include "engine/core/image_memory.h"
#include "engine/core/status_codes.h"
#include "engine/image_factory.h"
#include "engine/images.h"

using namespace OZOengine;

namespace {

#ifndef NDEBUG

// The default edge of the test images. The Prune drawing writes out a row of exactly 16 characters
// and the mask square is placed for this size, so a change here needs both redrawn.
constexpr int kSide = 16;

// A call on its images; images[0] is the destination.
struct Scene {
    // Held by pointer, so a reference returned by Add stays good when a later Add makes the vector
    // grow.
    std::vector<std::unique_ptr<OZO_Image>> images;
    // Gets the scene as an argument instead of capturing it: makers return scenes by value, and a
    // captured reference to the maker's local would dangle.
    std::function<int(Scene&)> call;
    OZO_Image& Destination() { return *images[0]; }
    int Run() { return call(*this); }
};

// The order of Add calls gives the images their roles: the first is the destination, later ones
// are the sources that the calls pick by index.
OZO_Image& Add(Scene& scene, int type, int width = kSide, int height = kSide) {
    scene.images.emplace_back(CreateImageOfType(width, height, type));
    return *scene.images.back();
}

// Bytes from a seed; binary images 0 or 1.
void Fill(OZO_Image& image, uint32_t seed) {
    uint8_t* pixels = image.store->Pin();
    for (int64_t i = 0; i < image.store->byteSize; ++i) {
        // A linear congruential step in wrapping 32-bit arithmetic. Seed 1 becomes 1103527590,
        // whose bits 16 to 23 give 198 as the first byte. Equal seeds give equal images, which
        // lets results from separately made scenes be compared byte for byte.
        seed = seed * 1103515245u + 12345u;
        pixels[i] = uint8_t(seed >> 16);
    }
    if (image.TypeCode() == IMG_BINARY)
        for (int64_t i = 0; i < image.store->byteSize; ++i) pixels[i] &= 1;
    image.store->Unpin();
    image.PixelsChanged();
}

// Finite values from -2.5 to 3.5, repeating every seven elements. Random bytes from Fill could
// read as NaN or infinity when taken as floats.
void FillFloats(OZO_Image& image) {
    float* pixels = reinterpret_cast<float*>(image.store->Pin());
    for (int64_t i = 0; i < image.store->byteSize / 4; ++i) pixels[i] = float(i % 7) - 2.5f;
    image.store->Unpin();
}

// A copy of the whole store, so it survives later writes to the image. Comparing bytes also lets
// NaN patterns in floating images compare equal to themselves.
std::vector<uint8_t> Bytes(const OZO_Image& image) {
    const uint8_t* pixels = image.store->Pin();
    std::vector<uint8_t> out(pixels, pixels + image.store->byteSize);
    image.store->Unpin();
    return out;
}

// A binary image from rows of '#' and '.'.
void Draw(OZO_Image& image, const std::vector<std::string>& rows) {
    // The rows are indexed without a check: there must be at least height strings of at least
    // width characters. A pixel takes one byte, with no gap between rows.
    uint8_t* pixels = image.store->Pin();
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) pixels[y * image.width + x] = rows[size_t(y)][size_t(x)] == '#';
    image.store->Unpin();
}

// One failure scenario. The code has to come back for at least one failed request, not for all of
// them, and make is called again for each attempt so that no attempt sees the leftovers of
// another.
struct Row {
    int code;
    const char* where;
    std::function<Scene()> make;
};

// Any of these is accepted for a single failed request, because one call can make several kinds of
// request, each with its own answer.
const std::set<int> kMemoryCodes = {ST_NO_MEMORY,           ST_NO_MEMORY_BYTES,        ST_NO_MEMORY_BYTE_POINTERS,
                                    ST_NO_MEMORY_16BIT,     ST_NO_MEMORY_32BIT,        ST_NO_MEMORY_DOUBLES,
                                    ST_NO_MEMORY_FLOATS,    ST_NO_MEMORY_RECONSTRUCTION, ST_NO_MEMORY_OBJECT};

// A fill under a mask (which: 0 interpolation, 1 along the tangent, 2 neighbours, 3 bright
// background) of an 8-bit image under a square of 8 x 8 pixels, four layers deep.
Scene MaskFill(int which) {
    Scene s;
    Fill(Add(s, IMG_GREY8), 17);
    Fill(Add(s, IMG_GREY8), 18);
    std::vector<std::string> rows(kSide, std::string(kSide, '.'));
    // Columns and rows 4 to 11, which leaves a margin of four pixels on each side. Peeled ring by
    // ring the square shrinks from 8 to 6, 4 and 2 pixels wide.
    for (int y = 4; y < 12; ++y) rows[size_t(y)].replace(4, 8, 8, '#');
    Draw(Add(s, IMG_BINARY), rows);
    // The selector is captured by value because the call outlives this function. The inner s hides
    // the outer one, so the images come from the scene being run.
    s.call = [which](Scene& s) {
        OZO_Image* in = s.images[1].get();
        OZO_Image* mask = s.images[2].get();
        switch (which) {
            case 0: return s.Destination().InterpolateUnderMask(in, mask);
            case 1: return s.Destination().InterpolateUnderMaskDirectional(in, mask);
            case 2: return s.Destination().FillMaskWithNeighbours(in, mask);
            default: return s.Destination().FillMaskBrightBackground(in, mask, 1.0);
        }
    };
    return s;
}

std::vector<Row> Rows() {
    return {
        {ST_NO_MEMORY, "ForwardFft of an 8-bit image: the transform's work array",
         [] {
             Scene s;
             Fill(Add(s, IMG_SPECTRUM), 1);
             // Smaller than the 16 x 16 destination in both directions. The undisturbed run
             // demands status 0, so the call has to accept the difference.
             Fill(Add(s, IMG_GREY8, 13, 11), 2);
             s.call = [](Scene& s) { return s.Destination().ForwardFft(s.images[1].get()); };
             return s;
         }},
        {ST_NO_MEMORY_BYTES, "ForwardFft of an RGB image: its grey plane",
         [] {
             Scene s;
             Fill(Add(s, IMG_SPECTRUM), 3);
             Fill(Add(s, IMG_RGB24, 13, 11), 4);
             s.call = [](Scene& s) { return s.Destination().ForwardFft(s.images[1].get()); };
             return s;
         }},
        {ST_NO_MEMORY_BYTE_POINTERS, "Prune: the end-point work list",
         [] {
             Scene s;
             Fill(Add(s, IMG_BINARY), 5);
             OZO_Image& source = Add(s, IMG_BINARY);
             std::vector<std::string> rows(kSide, std::string(kSide, '.'));
             rows[8] = "..############..";
             // A stem in column 7 standing on the bar of row 8. The thin shape has three free
             // ends, the bar's two and the stem's top, so there are end points to list.
             for (int y = 2; y < 8; ++y) rows[size_t(y)][7] = '#';
             Draw(source, rows);
             s.call = [](Scene& s) { return s.Destination().Prune(s.images[1].get()); };
             return s;
         }},
        {ST_NO_MEMORY_16BIT, "ExtractHue into an 8-bit image: the 16-bit HSI planes",
         [] {
             Scene s;
             Fill(Add(s, IMG_GREY8), 6);
             Fill(Add(s, IMG_RGB24), 7);
             s.call = [](Scene& s) { return s.Destination().ExtractHue(s.images[1].get()); };
             return s;
         }},
        {ST_NO_MEMORY_32BIT, "KeepBlobsAreaAtLeast: the source's label plane",
         [] {
             Scene s;
             Fill(Add(s, IMG_BINARY), 8);
             Fill(Add(s, IMG_BINARY), 9);
             s.call = [](Scene& s) { return s.Destination().KeepBlobsAreaAtLeast(s.images[1].get(), 2.0); };
             return s;
         }},
        {ST_NO_MEMORY_DOUBLES, "KernelFft: the kernel placed at the spectrum's size",
         [] {
             Scene s;
             Fill(Add(s, IMG_SPECTRUM), 10);
             FillFloats(Add(s, IMG_FLOAT, 3, 5));
             Fill(Add(s, IMG_SPECTRUM), 11);
             s.call = [](Scene& s) { return s.Destination().KernelFft(s.images[1].get(), s.images[2].get()); };
             return s;
         }},
        {ST_NO_MEMORY_FLOATS, "FirstPrincipalComponent into a double image: the float plane",
         [] {
             Scene s;
             Fill(Add(s, IMG_DOUBLE), 12);
             Fill(Add(s, IMG_RGB24), 13);
             s.call = [](Scene& s) { return s.Destination().FirstPrincipalComponent(s.images[1].get()); };
             return s;
         }},
        {ST_NO_MEMORY_RECONSTRUCTION, "Reconstruct of 16-bit images: the work list",
         [] {
             Scene s;
             Fill(Add(s, IMG_GREY16), 14);
             Fill(Add(s, IMG_GREY16), 15);
             Fill(Add(s, IMG_GREY16), 16);
             s.call = [](Scene& s) { return s.Destination().Reconstruct(s.images[1].get(), s.images[2].get()); };
             return s;
         }},
        {ST_NO_MEMORY_OBJECT, "InterpolateUnderMask: the mask's layers and padded copies", [] { return MaskFill(0); }},
        {ST_NO_MEMORY_OBJECT, "InterpolateUnderMaskDirectional: the padded copies, the line and flag planes",
         [] { return MaskFill(1); }},
        {ST_NO_MEMORY_OBJECT, "FillMaskWithNeighbours: the padded copies", [] { return MaskFill(2); }},
        {ST_NO_MEMORY_OBJECT, "FillMaskBrightBackground: the window work planes", [] { return MaskFill(3); }},
        {ST_NO_MEMORY_BYTES, "ThresholdMultiSIS of an 8-bit image: the gradient planes",
         [] {
             Scene s;
             Fill(Add(s, IMG_GREY8), 19);
             Fill(Add(s, IMG_GREY8), 20);
             s.call = [](Scene& s) { return s.Destination().ThresholdMultiSIS(s.images[1].get()); };
             return s;
         }},
    };
}

// No pin is left and every cache lock can be taken by another thread.
void ExpectNothingHeld(Scene& s) {
    for (const auto& image : s.images) EXPECT_EQ(image->store->PinCount(), 0);
    // Another thread must try the locks, since a thread that already holds a lock cannot reliably
    // learn that by locking it again. Each hold ends with its loop step.
    std::thread other([&] {
        for (const auto& image : s.images) auto hold = image->cache.Hold();
    });
    // A lock left behind would keep the other thread waiting, so that failure shows as a test that
    // does not finish here.
    other.join();
}

// Each row is run once undisturbed to count its requests and record the right result. Then the
// scene is rebuilt for every request number, that one request is failed, the state is inspected,
// and the call is repeated without the hook.
TEST(MemoryFailure, EveryDocumentedCodeLeavesNothingHalfDone) {
    const PixelValue marker = PixelValue::Real(-12345.0);
    for (const Row& row : Rows()) {
        SCOPED_TRACE(std::to_string(row.code) + ": " + row.where);
        // The result and the number of requests of an undisturbed call.
        Scene clean = row.make();
        int64_t requests = 0;
        {
            // Counts without failing anything. The scene is made before this hook opens, as in the
            // loop below, so the numbering covers only requests made by the call itself.
            ScopedImageMemoryFailure counting(ScopedImageMemoryFailure::kNever);
            ASSERT_EQ(clean.Run(), 0);
            requests = ScopedImageMemoryFailure::Requests();
        }
        // With no requests the loop below would have nothing to fail.
        ASSERT_GT(requests, 0);
        const std::vector<uint8_t> written = Bytes(clean.Destination());

        std::set<int> answers;
        for (int64_t nth = 1; nth <= requests; ++nth) {
            SCOPED_TRACE("request " + std::to_string(nth) + " of " + std::to_string(requests) + " fails");
            Scene s = row.make();
            std::vector<std::vector<uint8_t>> before;
            for (const auto& image : s.images) before.push_back(Bytes(*image));
            // Planted after the scene is built and after its bytes are saved, so a cached value is
            // certainly present when the call starts.
            s.Destination().cache.cachedMax = marker;
            int status;
            {
                ScopedImageMemoryFailure failing(nth);
                status = s.Run();
                // One failure proves that the call got as far as request nth, and that the hook
                // let any later request through.
                EXPECT_EQ(ScopedImageMemoryFailure::Failures(), 1);
            }
            EXPECT_TRUE(kMemoryCodes.count(status)) << status;
            answers.insert(status);

            const std::vector<uint8_t> after = Bytes(s.Destination());
            // A failure may strike before or after the pixels are written. Unchanged bytes pass as
            // they are; changed bytes must be the complete result, and the planted maximum must be
            // gone.
            if (after != before[0]) {
                EXPECT_EQ(after, written) << "destination half written";
                EXPECT_TRUE(s.Destination().cache.cachedMax.IsUnset()) << "old maximum kept over new pixels";
            }
            // Starts at 1 because index 0 is the destination, judged above.
            for (size_t i = 1; i < s.images.size(); ++i) EXPECT_EQ(Bytes(*s.images[i]), before[i]) << "source " << i;
            ExpectNothingHeld(s);

            // Nothing the failure left makes the same call fail or differ afterwards.
            EXPECT_EQ(s.Run(), 0);
            EXPECT_EQ(Bytes(s.Destination()), written);
        }
        EXPECT_TRUE(answers.count(row.code)) << "the documented code never came back";
        std::string seen;
        for (const int a : answers) seen += " " + std::to_string(a);
        // Goes into the test report only and has no say in whether the test passes.
        RecordProperty("code_" + std::to_string(row.code),
                       std::to_string(requests) + " requests, answers" + seen);
    }
}

// The size threshold fails only the requests above it, and the hook is off once its scope ends.
TEST(MemoryFailure, SizeThresholdAndScope) {
    {
        // With kNever as the request number, only the size decides which requests fail.
        ScopedImageMemoryFailure large(ScopedImageMemoryFailure::kNever, 4096);
        void* small = TryAllocateImageMemory(4096);
        EXPECT_NE(small, nullptr);
        FreeImageMemory(small);
        // One byte more than the request that passed, which fixes the limit as the largest size
        // still allowed.
        EXPECT_EQ(TryAllocateImageMemory(4097), nullptr);
        EXPECT_THROW((void)MakeImageMemory<uint8_t>(size_t(kHugeBlock)), std::bad_alloc);
        int status = 0;
        // With four-byte integers this asks for 8000 bytes, above the limit. The failure comes
        // back as null plus a status, where MakeImageMemory throws.
        EXPECT_EQ(AllocateIntBuffer(2000, status), nullptr);
        EXPECT_EQ(status, ST_NO_MEMORY_OBJECT);
        // The requests are 4096 bytes, 4097 bytes, the huge block and the integer buffer. Only the
        // first passes, and freeing it does not count as a request.
        EXPECT_EQ(ScopedImageMemoryFailure::Requests(), 4);
        EXPECT_EQ(ScopedImageMemoryFailure::Failures(), 3);
    }
    // The same size that threw inside the scope. The block is requested and released but never
    // written.
    void* block = TryAllocateImageMemory(size_t(kHugeBlock));
    EXPECT_NE(block, nullptr);
    FreeImageMemory(block);
}

#else

TEST(MemoryFailure, NeedsATestBuild) { GTEST_SKIP() << "the allocation hook exists only without NDEBUG"; }

#endif

}  // namespace
