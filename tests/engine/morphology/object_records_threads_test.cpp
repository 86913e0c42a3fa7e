// The object records of a labelled image, set up on several threads in image memory that may come
// back from an earlier measuring: fresh records whatever the block held, the same on one thread and
// on eight, and equal to a raster pass kept apart from the image.
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_memory.h"
#include "engine/core/status_codes.h"
#include "engine/image_b.h"
#include "engine/morphology/object_measures.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// Every field of two records, the shape included, bit for bit.
void ExpectSameRecord(const ObjectRecord& e, const ObjectRecord& a) {
    const double sums[] = {e.area, e.boundary, e.sumX, e.sumY, e.sumXSquared, e.sumYSquared, e.sumXY,
                           e.semiMajorAxis, e.semiMinorAxis};
    const double got[] = {a.area, a.boundary, a.sumX, a.sumY, a.sumXSquared, a.sumYSquared, a.sumXY,
                          a.semiMajorAxis, a.semiMinorAxis};
    ASSERT_EQ(std::memcmp(sums, got, sizeof sums), 0);
    ASSERT_EQ((std::vector<int32_t>{e.minX, e.maxX, e.minY, e.maxY, e.rotations}),
              (std::vector<int32_t>{a.minX, a.maxX, a.minY, a.maxY, a.rotations}));
    ASSERT_EQ(std::memcmp(e.eigenvectors, a.eigenvectors, sizeof e.eigenvectors), 0);
    ASSERT_EQ(std::memcmp(e.moments, a.moments, sizeof e.moments), 0);
    ASSERT_EQ(std::memcmp(e.eigenvalues, a.eigenvalues, sizeof e.eigenvalues), 0);
    ASSERT_EQ(e.shapeDone, a.shapeDone);
}

// Every field a value no fresh record holds.
void Spoil(ObjectRecord& r) {
    std::memset(static_cast<void*>(&r), 0x5a, sizeof r);
    r.shapeDone = true;
}

// A width x height image of random foreground at `density`: many small objects.
std::unique_ptr<OZO_ImageB> Noise(int width, int height, double density, uint64_t seed) {
    auto image = std::make_unique<OZO_ImageB>(width, height);
    std::mt19937_64 random(seed);
    std::bernoulli_distribution pick(density);
    for (int64_t i = 0; i < int64_t(width) * height; ++i) image->store->buffer[i] = pick(random) ? 1 : 0;
    return image;
}

}  // namespace

TEST(ObjectRecordsThreads, FreshWhateverTheBlockHeld) {
    // Counts around the setting up's smallest share of a thread (16384 records) and one of many
    // shares; each block is first filled with another value and freed, so that the records may be
    // set up in a block that comes back from the reuse cache.
    for (size_t n : {size_t(0), size_t(1), size_t(16383), size_t(32768), size_t(32769), size_t(100003)}) {
        for (int threads : {1, 2, 8}) {
            SCOPED_TRACE(::testing::Message() << n << " records, " << threads << " threads");
            ozo::ScopedThreadLimit limit(threads);
            {
                ObjectRecords spoilt(n);
                for (ObjectRecord& r : spoilt) Spoil(r);
            }
            ObjectRecords records(n);
            ASSERT_EQ(records.size(), n);
            ASSERT_EQ(records.empty(), n == 0);
            for (const ObjectRecord& r : records) ExpectSameRecord(ObjectRecord{}, r);
            ObjectRecords moved(std::move(records));
            EXPECT_EQ(moved.size(), n);
            EXPECT_TRUE(records.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
            if (n > 0) {
                EXPECT_THROW(moved.at(n), std::out_of_range);
                EXPECT_NO_THROW(moved.at(n - 1));
            }
        }
    }
}

TEST(ObjectRecordsThreads, MeasuringAgainEqualsOneThreadAndTheRasterPass) {
    // 5 % noise: some 40,000 objects, so the records span blocks of several threads and megabytes.
    auto image = Noise(1024, 1024, 0.05, 43);
    std::vector<ObjectRecord> serial;
    {
        ozo::ScopedThreadLimit limit(1);
        ASSERT_EQ(image->MeasureObjects(), 0);
        serial.assign(image->cache.objects.begin(), image->cache.objects.end());
    }
    ASSERT_GT(serial.size(), 32768u);
    // An independent pass over the same labels.
    std::vector<ObjectRecord> byPixels(serial.size());
    MeasureObjectRecordsByPixels(reinterpret_cast<const uint32_t*>(image->store->LabelPlane()), image->height,
                                 image->width, byPixels.data(), uint32_t(byPixels.size()));
    for (size_t k = 0; k < serial.size(); ++k) {
        SCOPED_TRACE("object " + std::to_string(k + 1));
        ExpectSameRecord(byPixels[k], serial[k]);
    }
    for (int threads : {2, 8}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        ozo::ScopedThreadLimit limit(threads);
        // Records left spoilt by the last measuring: relabelling frees them and measuring again may
        // get their block back.
        for (ObjectRecord& r : image->cache.objects) Spoil(r);
        ASSERT_EQ(image->LabelObjects(0), serial.size());
        ASSERT_TRUE(image->cache.objects.empty());
        ASSERT_EQ(image->MeasureObjects(), 0);
        ASSERT_EQ(image->cache.objects.size(), serial.size());
        for (size_t k = 0; k < serial.size(); ++k) {
            SCOPED_TRACE("object " + std::to_string(k + 1));
            ExpectSameRecord(serial[k], image->cache.objects[k]);
        }
    }
}

#ifndef NDEBUG
TEST(ObjectRecordsThreads, NoMemoryForTheRecordsIsReportedAndLeavesNone) {
    // Records of over 2 MB, so that they are a block of their own; the failure must read as no
    // memory for the objects, leave no half-set records that a later call would take as measured,
    // and a later call must measure them.
    auto image = Noise(1024, 512, 0.05, 7);
    const unsigned count = image->LabelObjects(0);
    ASSERT_GT(count * sizeof(ObjectRecord), kHugeBlock);
    {
        ozo::ScopedThreadLimit limit(4);
        ScopedImageMemoryFailure failure(ScopedImageMemoryFailure::kNever, kHugeBlock);
        EXPECT_EQ(image->MeasureObjects(), ST_NO_MEMORY_OBJECT);
        EXPECT_GE(ScopedImageMemoryFailure::Failures(), 1);
    }
    EXPECT_TRUE(image->cache.objects.empty());
    ASSERT_EQ(image->MeasureObjects(), 0);
    EXPECT_EQ(image->cache.objects.size(), count);
}
#endif
