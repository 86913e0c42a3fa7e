// Watershed segmentation: the flooding keeps its labels on the source image; a destination of an
// integral type takes them over.
#include <limits>
#include <memory>
#include <new>

#include "engine/core/raise_status.h"
#include "engine/image_pins.h"
#include "engine/images.h"
#include "engine/kernels/order_keys.h"
#include "engine/segmentation/watershed.h"
#include "engine/slot_body.h"
#include "engine/statistics/colour_transforms.h"
#include "engine/statistics/hist_sorted.h"

namespace OZOengine {

namespace {

// The place of every value among the distinct values, ordered by OrderKey as the sorted
// histograms order them, from a radix sort of (key, index) pairs; returns the number of distinct
// values. n below 2^32.
template <class T>
int64_t LevelsByRank(const T* values, int64_t n, int32_t* levels) {
    using Key = typename OrderKeyType<T>::type;
    struct Entry {
        Key key;
        uint32_t index;
    };
    const SortChunks chunks(size_t(n > 0 ? n : 0));
    const ImageMemory<Entry> data = MakeImageMemory<Entry>(size_t(n));
    const ImageMemory<Entry> scratch = MakeImageMemory<Entry>(size_t(n));
    std::vector<RadixCounts<Key>> digits(chunks.Count());
    chunks.ForEach([&](size_t c, size_t begin, size_t end) {
        RadixCounts<Key>& own = digits[c];
        Entry* out = data.get();
        for (size_t i = begin; i < end; ++i) {
            const Key k = OrderKey(values[i]);
            out[i] = Entry{k, uint32_t(i)};
            own.Add(k);
        }
    });
    for (size_t c = 1; c < digits.size(); ++c) digits[0].Merge(digits[c]);
    const Entry* sorted = RadixSort(data.get(), scratch.get(), size_t(n), digits[0], [](const Entry& e) { return e.key; });
    const auto starts = [sorted](size_t i) { return i == 0 || sorted[i - 1].key != sorted[i].key; };
    std::vector<int64_t> firstLevel(chunks.Count() + 1, 0);
    chunks.ForEach([&](size_t c, size_t begin, size_t end) {
        int64_t count = 0;
        for (size_t i = begin; i < end; ++i) count += starts(i);
        firstLevel[c + 1] = count;
    });
    for (size_t c = 0; c < chunks.Count(); ++c) firstLevel[c + 1] += firstLevel[c];
    chunks.ForEach([&](size_t c, size_t begin, size_t end) {
        int64_t level = firstLevel[c] - 1;
        for (size_t i = begin; i < end; ++i) {
            level += starts(i);
            levels[sorted[i].index] = int32_t(level);
        }
    });
    return firstLevel.back();
}

// Values with no direct index (32-bit, real, magnitudes) are ordered by their place among the
// distinct values. The levels are the keys of the completion pass unless keys are given.
template <class Hist, class T, class Key>
int WatershedOfValues(const T* values, const Key* keys, int height, int width, int32_t* labels) {
    const int64_t n = int64_t(height) * width;
    std::fill(labels, labels + n, watershed_detail::kUnvisited);
    if (n == 0) return 0;
    const ImageMemory<int32_t> levels = MakeImageMemory<int32_t>(size_t(n));
    std::unique_ptr<int64_t[]> order;
    std::vector<uint64_t> cumulative;
    int64_t levelCount = 0;
    // The flooding by descent needs only the levels, and a code per level below the int range;
    // fewer pixels than that have fewer levels.
    constexpr int64_t kDescentLevels = int64_t(std::numeric_limits<int32_t>::max()) - 4;
    bool descent = n <= kDescentLevels, ranked = false;
    if (descent) {
        // The sort takes twice the histogram's memory; without it the histogram still may do.
        try {
            levelCount = LevelsByRank(values, n, levels.get());
            ranked = true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (!ranked) {
        const Hist histogram(values, n);
        levelCount = int64_t(histogram.GetBinCount());
        descent = levelCount <= kDescentLevels;
        int status = 0;
        if (descent) {
            status = histogram.LevelsOfPixels(values, height, width, levels.get());
        } else {
            order.reset(new int64_t[size_t(n)]);
            cumulative.resize(size_t(levelCount));
            status = histogram.SortPixelsByValue(values, height, width, levels.get(), cumulative.data(), order.get(),
                                                 int64_t(width) + 2, int64_t(width) + 3);
        }
        if (status) RaiseStatus(status);
    }
    if constexpr (std::is_same_v<Key, int32_t>) keys = levels.get();
    if (descent) {
        const int64_t padded = (int64_t(height) + 2) * (int64_t(width) + 2);
        if (padded <= int64_t(std::numeric_limits<uint32_t>::max()))
            return watershed_detail::WatershedByDescent<uint32_t>(levels.get(), keys, height, width, labels);
        return watershed_detail::WatershedByDescent<uint64_t>(levels.get(), keys, height, width, labels);
    }
    return WatershedFlood(keys, height, width, order.get(), cumulative.data(), levelCount, labels);
}

template <class P>
int WatershedOfImage(OZO_Image& image, int32_t* labels) {
    using T = typename P::element_type;
    const int h = image.height, w = image.width;
    if constexpr (P::visit == PlaneVisit::ComplexPair) {
        // The magnitude plane is refreshed from the pixels and read under the image's cache lock.
        image.RefreshLuminanceCache();
        const auto* magnitudes = static_cast<const double*>(image.cache.derivedPlane);
        return WatershedOfValues<OZO_DblHst, double, int32_t>(magnitudes, nullptr, h, w, labels);
    } else {
        PinnedImages pin{&image};
        const T* pixels = pin.Pixels<T>(0);
        if constexpr (P::visit == PlaneVisit::EachPlane) {
            const int64_t n = image.PixelCount();
            std::unique_ptr<uint16_t[]> key(new uint16_t[size_t(n > 0 ? n : 1)]);
            if (const int status = FirstComponentTo16Bit(pixels, pixels + n, pixels + 2 * n, h, w, key.get())) RaiseStatus(status);
            return WatershedOrder(key.get(), h, w, labels);
        } else if constexpr (sizeof(T) <= 2) {
            return WatershedOrder(pixels, h, w, labels);
        } else if constexpr (std::is_same_v<T, uint32_t>) {
            return WatershedOfValues<OZO_UIntHst, T, T>(pixels, pixels, h, w, labels);
        } else if constexpr (std::is_same_v<T, float>) {
            return WatershedOfValues<OZO_FltHst, T, int32_t>(pixels, nullptr, h, w, labels);
        } else {
            return WatershedOfValues<OZO_DblHst, T, int32_t>(pixels, nullptr, h, w, labels);
        }
    }
}

}  // namespace

int OZO_Image::ComputeWatershed() {
    return DispatchSlot<slot::ComputeWatershed>(*this, [&](auto type) -> int {
        auto hold = cache.Hold();
        // A new run replaces the labels; a failed one leaves none.
        FreeImageMemory(cache.watershedLabels);
        cache.watershedLabels = nullptr;
        try {
            ImageMemory<int32_t> labels = MakeImageMemory<int32_t>(size_t(PixelCount() > 0 ? PixelCount() : 1));
            const int basins = WatershedOfImage<decltype(type)>(*this, labels.get());
            cache.watershedLabels = labels.release();
            return basins;
        } catch (const std::bad_alloc&) {
            RaiseStatus(ST_NO_MEMORY_32BIT);
        }
    });
}

int OZO_Image::TakeWatershedLabels(const OZO_Image* source) {
    return DispatchSlot<slot::TakeWatershedLabels>(*this, [&](auto type) -> int {
        using T = typename decltype(type)::element_type;
        if (const int status = CheckSize(*this, source)) return status;
        int status = 0;
        {
            // The source is not flooded again while its labels are read.
            auto hold = source->cache.Hold();
            const int32_t* labels = source->cache.watershedLabels;
            if (!labels) return ST_NO_WATERSHED;
            status = RunKernel([&] {
                PinnedImages pins{this};
                T* out = pins.Pixels<T>(0);
                const int64_t n = PixelCount();
                for (int64_t i = 0; i < n; ++i) out[i] = T(uint32_t(labels[i]));
                return 0;
            });
        }
        if (status == 0) PixelsChanged();
        return status;
    });
}

}  // namespace OZOengine
