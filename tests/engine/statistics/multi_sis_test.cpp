// The multi-level SIS threshold: peak rules on hand-made histograms, the level merge, hand-worked
// images of every type, and a literal per-peak, per-class mask computation on patterned images.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/statistics/masked_statistics.h"
#include "engine/statistics/multi_sis.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;

namespace {

// Levels repeated by count.
std::vector<uint16_t> Levels(std::initializer_list<std::pair<uint16_t, int>> counts) {
    // The values come out in list order, not sorted: a list that names 21 before 15 puts 21 first,
    // so the histogram under test has to count them itself.
    std::vector<uint16_t> v;
    for (const auto& [level, count] : counts) v.insert(v.end(), size_t(count), level);
    return v;
}

// The expected peaks depend on how many distinct levels there are. With two, the lower level is
// the peak whatever the counts: 7 once and 8 nine times give 7. With three, the middle level wins
// unless its count is below the first one's, and the third count of 9 plays no part. With more,
// the levels are followed upwards through rises, falls and gaps.
TEST(MultiSisPeaksTest, SixteenBitPeakLevels) {
    struct Case {
        const char* what;
        std::vector<uint16_t> levels;
        std::vector<uint16_t> peaks;
    };
    // Level 10 occurs once, 15 to 20 three times each and 21 once, so the plateau has five steps
    // between equal counts and its peak is expected at 19, one short of its end. The other set
    // starts at 16, has four such steps, and its peak is expected at the end, 20. Level 10 is a
    // peak in both because the next level is empty.
    std::vector<uint16_t> six = Levels({{10, 1}, {21, 1}});
    for (uint16_t v = 15; v <= 20; ++v) six.insert(six.end(), 3, v);
    std::vector<uint16_t> five = Levels({{10, 1}, {21, 1}});
    for (uint16_t v = 16; v <= 20; ++v) five.insert(five.end(), 3, v);
    const Case cases[] = {
        {"one level", Levels({{7, 4}}), {7}},
        {"two levels", Levels({{7, 1}, {8, 9}}), {7}},
        {"three levels, middle not below", Levels({{7, 2}, {8, 2}, {9, 9}}), {8}},
        {"three levels, middle below", Levels({{7, 3}, {8, 2}, {9, 9}}), {7}},
        {"five equal steps", six, {10, 19}},
        {"four equal steps", five, {10, 20}},
        {"still rising at the end", Levels({{5, 1}, {6, 2}, {7, 3}, {8, 4}}), {8}},
        {"fall with the flag clear", Levels({{5, 4}, {6, 2}, {7, 1}, {8, 5}, {9, 1}}), {5, 8}},
        {"empty level after a peak", Levels({{5, 1}, {6, 4}, {8, 2}, {9, 1}}), {6, 8}},
    };
    for (const Case& c : cases) {
        const OZO_1dHist2 h(c.levels.data(), int64_t(c.levels.size()));
        EXPECT_EQ(h.FindPeakLevels(), c.peaks) << c.what;
    }
}

// A bin holds its smallest and largest value and the number of values in it, duplicates included.
// The values 6, 1, 5, 5 are only three distinct ones and become the single bin 1 to 6 with count
// 4. In 0, 1, 2, 10, 11, 12, 12 the gap of 8 after gaps of 1 splits the bins, while the gaps 1, 2,
// 4 of the last case widen too gradually to split.
TEST(MultiSisPeaksTest, GroupIntoBins) {
    struct Case {
        const char* what;
        std::vector<float> values;
        std::vector<ValueBin<float>> bins;
    };
    const Case cases[] = {
        {"three values or fewer", {6, 1, 5, 5}, {{1, 6, 4}}},
        {"equal gaps", {0, 2, 4, 6, 6}, {{0, 0, 1}, {2, 2, 1}, {4, 4, 1}, {6, 6, 2}}},
        {"split at the wide gap", {0, 1, 2, 10, 11, 12, 12}, {{0, 2, 3}, {10, 12, 4}}},
        {"a widening run stays one bin", {0, 1, 3, 7}, {{0, 7, 4}}},
    };
    for (const Case& c : cases) {
        const OZO_FltHst h(c.values.data(), int64_t(c.values.size()));
        const auto bins = h.GroupIntoBins();
        // The sizes must agree before the loop indexes both vectors. A failed ASSERT leaves the
        // whole test, so later cases do not run.
        ASSERT_EQ(bins.size(), c.bins.size()) << c.what;
        for (size_t i = 0; i < bins.size(); ++i) {
            EXPECT_EQ(bins[i].lower, c.bins[i].lower) << c.what << " bin " << i;
            EXPECT_EQ(bins[i].upper, c.bins[i].upper) << c.what << " bin " << i;
            EXPECT_EQ(bins[i].count, c.bins[i].count) << c.what << " bin " << i;
        }
    }
}

// Values 0, 1, 2, ... with the given counts: equal gaps, one bin per value.
std::vector<double> Counted(std::initializer_list<int> counts) {
    std::vector<double> v;
    double value = 0;
    // The old value is inserted and then raised by 1 once per count, so the counts 1, 3, 5 give 0,
    // 1, 1, 1, 2, 2, 2, 2, 2. A count of 0 would leave its value out and open a gap of 2.
    for (const int c : counts) v.insert(v.end(), size_t(c), value++);
    return v;
}

// A peak is the middle of a bin, not the mean of its values: 1, 3, 3 give 2, where the mean would
// be about 2.33. It therefore need not occur in the data. Of two bins the one with more values
// wins and a tie goes to the second. The plateau cases follow the 16-bit rule: five equal steps
// over the values 1 to 6 give 5, the last but one, and four over 1 to 5 give 5, the last.
TEST(MultiSisPeaksTest, FindPeakValues) {
    struct Case {
        const char* what;
        std::vector<double> values;
        std::vector<double> peaks;
    };
    const Case cases[] = {
        {"one bin", {1, 3, 3}, {2}},
        {"two bins, second on a tie", {0, 1, 2, 10, 11, 12}, {11}},
        {"two bins, first larger", {0, 0, 1, 2, 10, 11, 12}, {1}},
        {"rise and fall", Counted({1, 3, 5, 2, 1}), {2}},
        {"five equal steps", Counted({1, 2, 2, 2, 2, 2, 2, 1}), {5}},
        {"four equal steps", Counted({1, 2, 2, 2, 2, 2, 1}), {5}},
        {"rising at the end: the largest value", Counted({1, 2, 3, 4}), {3}},
        {"two peaks", Counted({5, 1, 5, 1, 2}), {0, 2, 4}},
    };
    for (const Case& c : cases) {
        const OZO_DblHst h(c.values.data(), int64_t(c.values.size()));
        EXPECT_EQ(h.FindPeakValues(), c.peaks) << c.what;
    }
}

// Records may come in any order and the levels come out ascending. Levels one apart form a run
// that keeps a single level. For equal levels the largest count is taken and not the sum: 50 with
// counts 5 and 7 loses to 49 with count 8, which a sum of 12 would have beaten.
TEST(MultiSisLevelsTest, RecordsMergeIntoLevels) {
    struct Case {
        const char* what;
        std::vector<LevelRecord<uint16_t>> records;
        std::vector<uint16_t> levels;
    };
    const Case cases[] = {
        {"a run of three keeps its largest count, the first of equal", {{40, 10}, {41, 30}, {42, 30}}, {41}},
        {"two apart stay two", {{42, 30}, {40, 10}}, {40, 42}},
        // Of equal levels the largest count stays, and takes part in the run.
        {"equal levels", {{49, 8}, {50, 5}, {50, 9}, {50, 9}}, {50}},
        {"equal levels, smaller counts", {{49, 8}, {50, 5}, {50, 7}}, {49}},
        {"runs and singles", {{3, 1}, {9, 2}, {4, 2}, {10, 1}, {20, 5}}, {4, 9, 20}},
    };
    for (const Case& c : cases) EXPECT_EQ(LevelsOfRecords(c.records), c.levels) << c.what;
}

// A 14-pixel ramp that steepens and flattens: slope 2 (gradient -4 on five pixels), one pixel of -3,
// slope 1 (-2 on five pixels), one pixel of -1, and 0 at both ends. Values offset + scale * ramp.
std::vector<double> RampRow(double offset, double scale, int rows) {
    // The two equal values at the end give the largest value two pixels per row. The rows are
    // identical, so more rows multiply every pixel count but leave the gradient values and the
    // group means as they are.
    const int ramp[14] = {0, 2, 4, 6, 8, 10, 12, 13, 14, 15, 16, 17, 18, 18};
    std::vector<double> v;
    for (int r = 0; r < rows; ++r)
        for (const int x : ramp) v.push_back(offset + scale * x);
    return v;
}

template <class T>
std::vector<T> As(const std::vector<double>& v) {
    // Each element is converted on its own, and a fraction would be cut off for an integer type.
    // The ramps and expected means used here are whole numbers, so they convert exactly.
    return std::vector<T>(v.begin(), v.end());
}

template <class T>
std::vector<T> Repeat(const std::vector<T>& row, int rows) {
    std::vector<T> v;
    for (int r = 0; r < rows; ++r) v.insert(v.end(), row.begin(), row.end());
    return v;
}

template <class T>
std::vector<T> Threshold(int type, int w, int h, const std::vector<T>& pixels, int* status) {
    // For colour and complex types the vector holds the planes one after another, so it has three
    // or two times w * h elements. The destination starts full of 7, which tells a result of zeros
    // that was written from pixels that were never touched.
    auto source = MakeImage<T>(type, w, h, pixels);
    auto destination = MakeImage<T>(type, w, h, std::vector<T>(pixels.size(), T(7)));
    *status = destination->ThresholdMultiSIS(source.get());
    return ElementsOf<T>(*destination);
}

// The group means follow from the ramp: the steep pixels 2, 4, 6, 8, 10 average 6 and the shallow
// ones 13 to 17 average 15, which at 10 + 10 x are the levels 70 and 160. The output is the mean
// of each class between neighbouring levels, for example 10, 30 and 50 in [10, 70) give 30.
TEST(MultiSisSlotTest, HandWorkedRampsOfEveryGreyType) {
    const int w = 14, h = 3;
    int status = -1;
    // 8-bit, 10 + 10 x: levels 10, 70, 160, 190 (two pixels, so of the two records of 190 the
    // maximum's count stays) and 130, the largest raised to 191.
    const std::vector<uint8_t> grey8 = {30, 30, 30, 90, 90, 90, 140, 140, 140, 178, 178, 178, 178, 178};
    EXPECT_EQ(Threshold<uint8_t>(IMG_GREY8, w, h, As<uint8_t>(RampRow(10, 10, h)), &status), Repeat(grey8, h));
    EXPECT_EQ(status, 0);
    // 100 + 50 x: levels 100, 400, 850, 1000; the integer types raise 1000 to 1001, so both pixels of
    // 1000 count in the last class's mean (940 instead of 900).
    const std::vector<double> raised = {200, 200, 200, 625, 625, 625, 625, 625, 625, 940, 940, 940, 940, 940};
    // Without the raised last level the class is [850, 1000) and holds 850, 900 and 950, mean 900.
    // The two pixels of 1000 still take that value.
    const std::vector<double> kept = {200, 200, 200, 625, 625, 625, 625, 625, 625, 900, 900, 900, 900, 900};
    const auto row = RampRow(100, 50, h);
    EXPECT_EQ(Threshold<uint16_t>(IMG_GREY16, w, h, As<uint16_t>(row), &status), As<uint16_t>(Repeat(raised, h)));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Threshold<uint32_t>(IMG_UINT32, w, h, As<uint32_t>(row), &status), As<uint32_t>(Repeat(raised, h)));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Threshold<float>(IMG_FLOAT, w, h, As<float>(row), &status), As<float>(Repeat(kept, h)));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Threshold<double>(IMG_DOUBLE, w, h, row, &status), Repeat(kept, h));
    EXPECT_EQ(status, 0);
}

// The levels are 75, 135, 195, 225 and 255. One more than 255 does not fit in a byte and would
// wrap to 0, which would break the ascending order of the levels. The last class averages 225, 235
// and 245 to 235; with the pixels of 255 counted it would be 243.
TEST(MultiSisSlotTest, TopValueIsNotRaised) {
    // 8-bit 75 + 10 x reaches 255: the last level stays 255 and the pixels of 255 take the last
    // class's value although its mean [225, 255) leaves them out.
    const int w = 14, h = 2;
    int status = -1;
    const std::vector<uint8_t> row = {95, 95, 95, 155, 155, 155, 205, 205, 205, 235, 235, 235, 235, 235};
    EXPECT_EQ(Threshold<uint8_t>(IMG_GREY8, w, h, As<uint8_t>(RampRow(75, 10, h)), &status), Repeat(row, h));
    EXPECT_EQ(status, 0);
}

// Too few levels is a result and not an error: the status is 0 and every pixel is written as 0,
// replacing the 7 that the helper put there.
TEST(MultiSisSlotTest, TooFewGroupsGiveZeros) {
    int status = -1;
    // Constant: no gradient at all.
    EXPECT_EQ(Threshold<uint8_t>(IMG_GREY8, 8, 4, std::vector<uint8_t>(32, 90), &status), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Threshold<double>(IMG_DOUBLE, 8, 4, std::vector<double>(32, 0.5), &status), std::vector<double>(32, 0));
    EXPECT_EQ(status, 0);
    // One step: a single gradient group besides the flat one.
    const std::vector<uint8_t> step = {10, 10, 10, 10, 50, 50, 50, 50};
    EXPECT_EQ(Threshold<uint8_t>(IMG_GREY8, 8, 3, Repeat(step, 3), &status), std::vector<uint8_t>(24, 0));
    EXPECT_EQ(status, 0);
    // Binary: every level lies in one run.
    std::vector<uint8_t> bits(14 * 5);
    // The pattern varies along the row and from row to row, so there are gradients to group and
    // the zeros are not just those of a flat image.
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t((i * 7 + i / 14) % 3 == 0);
    EXPECT_EQ(Threshold<uint8_t>(IMG_BINARY, 14, 5, bits, &status), std::vector<uint8_t>(bits.size(), 0));
    EXPECT_EQ(status, 0);
    // Two values one apart: one run, one level.
    std::vector<uint8_t> two(14 * 3);
    // Columns 0 to 6 hold 100 and columns 7 to 13 hold 101.
    for (size_t i = 0; i < two.size(); ++i) two[i] = uint8_t(100 + (i % 14 > 6));
    EXPECT_EQ(Threshold<uint8_t>(IMG_GREY8, 14, 3, two, &status), std::vector<uint8_t>(two.size(), 0));
    EXPECT_EQ(status, 0);
}

// Each refused source differs from its destination in one property, so each code is tied to one
// check: 700 no source, 702 width, 712 height, 728 type. The order of the checks is not covered.
// The 3001 cases use matching pairs 5 pixels wide, whereas other tests here accept images 8 pixels
// wide. A destination still full of 7 shows that each refusal comes before any write.
TEST(MultiSisSlotTest, ChecksLeaveTheDestinationUntouched) {
    auto destination = MakeImage<uint8_t>(IMG_GREY8, 14, 3, std::vector<uint8_t>(42, 7));
    auto narrow = MakeImage<uint8_t>(IMG_GREY8, 5, 3, std::vector<uint8_t>(15, 1));
    auto narrowDestination = MakeImage<uint8_t>(IMG_GREY8, 5, 3, std::vector<uint8_t>(15, 7));
    auto wide = MakeImage<uint8_t>(IMG_GREY8, 15, 3, std::vector<uint8_t>(45, 1));
    auto tall = MakeImage<uint8_t>(IMG_GREY8, 14, 4, std::vector<uint8_t>(56, 1));
    auto wider = MakeImage<uint16_t>(IMG_GREY16, 14, 3, std::vector<uint16_t>(42, 1));
    EXPECT_EQ(destination->ThresholdMultiSIS(nullptr), 700);
    EXPECT_EQ(destination->ThresholdMultiSIS(wide.get()), 702);
    EXPECT_EQ(destination->ThresholdMultiSIS(tall.get()), 712);
    EXPECT_EQ(destination->ThresholdMultiSIS(wider.get()), 728);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), std::vector<uint8_t>(42, 7));
    EXPECT_EQ(narrowDestination->ThresholdMultiSIS(narrow.get()), 3001);
    EXPECT_EQ(ElementsOf<uint8_t>(*narrowDestination), std::vector<uint8_t>(15, 7));
    // RGB and complex too.
    auto rgb = MakeImage<uint8_t>(IMG_RGB24, 5, 2, std::vector<uint8_t>(30, 3));
    auto rgbDestination = MakeImage<uint8_t>(IMG_RGB24, 5, 2, std::vector<uint8_t>(30, 7));
    EXPECT_EQ(rgbDestination->ThresholdMultiSIS(rgb.get()), 3001);
    EXPECT_EQ(ElementsOf<uint8_t>(*rgbDestination), std::vector<uint8_t>(30, 7));
    auto complex = MakeImage<double>(IMG_COMPLEX, 5, 2, std::vector<double>(20, 3));
    auto complexDestination = MakeImage<double>(IMG_COMPLEX, 5, 2, std::vector<double>(20, 7));
    EXPECT_EQ(complexDestination->ThresholdMultiSIS(complex.get()), 3001);
    EXPECT_EQ(ElementsOf<double>(*complexDestination), std::vector<double>(20, 7));
}

// The grey method as written: one mask per peak, per-class masks and MaskedMean.
template <class T>
std::vector<T> LiteralMultiSis(const std::vector<T>& pixels, int w, int h) {
    using G = multisis::GradientOf<T>;
    using In = std::conditional_t<(sizeof(T) <= 2), float, double>;
    // One factor is widened first so that the product is formed in 64 bits. The gradient input is
    // float for 8 and 16-bit pixels, whose values float holds exactly, and double for the wider
    // types, as 32-bit integers can need more than the 24 significant bits of a float.
    const int64_t n = int64_t(w) * h;
    std::vector<In> in(pixels.begin(), pixels.end()), out(static_cast<size_t>(n));
    EXPECT_EQ(AxisGradient(in.data(), h, w, out.data(), uint8_t(1)), 0);
    const std::vector<G> g(out.begin(), out.end());
    std::vector<LevelRecord<T>> records;
    std::vector<uint8_t> mask(static_cast<size_t>(n));
    // The mask holds 0 or 1, so its sum is the pixel count. The count test also covers a peak that
    // no pixel has, which is possible because a peak can be the middle of a bin: its mask is
    // empty, and the group is dropped before a mean of nothing is asked for. The mean is cut to
    // the pixel type, so integer levels lose their fraction.
    const auto addGroup = [&](uint32_t smallest) {
        int64_t count = 0;
        for (const uint8_t m : mask) count += m;
        if (count >= smallest) records.push_back({T(MaskedMean(pixels.data(), n, mask.data())), uint32_t(count)});
    };
    if constexpr (sizeof(T) == 1) {
        std::vector<uint16_t> p(static_cast<size_t>(n));
        // The gradient of a byte image lies within -255 to 255. It goes through int16_t because
        // converting a negative floating-point value straight to an unsigned type is undefined.
        // Negative gradients then wrap to the top of the range, -40 becoming 65496, and so sort
        // after the positive ones.
        for (int64_t i = 0; i < n; ++i) p[size_t(i)] = uint16_t(int16_t(g[size_t(i)]));
        auto peaks = OZO_1dHist2(p.data(), n).FindPeakLevels();
        // The flat pixels must not give a level. In the 8-bit ramp they are the two row ends, 10
        // and 190, whose mean of 100 is not among the hand-worked levels.
        multisis::RemoveFirstZero(peaks);
        for (const uint16_t peak : peaks) {
            for (int64_t i = 0; i < n; ++i) mask[size_t(i)] = p[size_t(i)] == peak;
            addGroup(1);
        }
    } else {
        std::vector<G> peaks;
        if constexpr (std::is_same_v<G, float>) peaks = OZO_FltHst(g.data(), n).FindPeakValues();
        else peaks = OZO_DblHst(g.data(), n).FindPeakValues();
        multisis::RemoveFirstZero(peaks);
        for (const G peak : peaks) {
            // The comparison is exact, so only pixels whose gradient equals the peak count, not
            // those elsewhere in the peak's bin.
            for (int64_t i = 0; i < n; ++i) mask[size_t(i)] = g[size_t(i)] == peak;
            // A 16-bit image needs at least two pixels in a group; the other types accept one.
            addGroup(sizeof(T) == 2 ? 2 : 1);
        }
    }
    std::vector<T> result(size_t(n), T(0));
    // This comes before the minimum and maximum are added, so those two cannot stand in for
    // missing gradient groups.
    if (records.size() < 2) return result;
    const T lo = *std::min_element(pixels.begin(), pixels.end());
    const T hi = *std::max_element(pixels.begin(), pixels.end());
    // The extremes carry their own pixel counts into the merge. In the three-row 8-bit ramp the
    // gradient group at 190 has 3 pixels and the maximum 6, so level 190 enters its run with 6.
    records.push_back({lo, uint32_t(std::count(pixels.begin(), pixels.end(), lo))});
    records.push_back({hi, uint32_t(std::count(pixels.begin(), pixels.end(), hi))});
    std::vector<T> L = LevelsOfRecords(records);
    // Classes are half open, so a last level equal to the maximum would leave the largest pixels
    // out of the last mean. Raising it by one takes them in. Nothing is raised if merging kept
    // another level than the maximum, for floating-point types, or where the addition would
    // overflow.
    if (std::numeric_limits<T>::is_integer && L.back() == hi && hi != std::numeric_limits<T>::max()) L.back() = T(hi + 1);
    // The merge can reduce several records to one level. The code below needs two, since it reads
    // L[1] and subtracts 2 from the size.
    if (L.size() < 2) return result;
    std::vector<T> value;
    for (size_t k = 0; k + 1 < L.size(); ++k) {
        // Including the lower bound and excluding the upper puts a pixel on a level into exactly
        // one class, the one that starts there. A list of n levels gives n - 1 classes.
        for (int64_t i = 0; i < n; ++i) mask[size_t(i)] = pixels[size_t(i)] >= L[k] && pixels[size_t(i)] < L[k + 1];
        value.push_back(T(MaskedMean(pixels.data(), n, mask.data())));
    }
    for (int64_t i = 0; i < n; ++i) {
        const T v = pixels[size_t(i)];
        // Pixels below L[1], even those under the first level, stay in class 0, and pixels above
        // the last level take the last class. The loop bound does the same for a pixel equal to
        // the last level: with levels 75, 135, 195, 225, 255 the value 255 stops at k = 3 and not
        // at 4, which would be past the end of the class values.
        size_t k = 0;
        if (v > L.back()) k = L.size() - 2;
        else if (v >= L[1])
            while (k + 1 < L.size() - 1 && L[k + 1] <= v) ++k;
        result[size_t(i)] = value[k];
    }
    return result;
}

// Ramps of three slopes on four bases with a sprinkle of noise: several gradient peaks, several
// levels.
template <class T>
std::vector<T> Blocks(int w, int h, double scale, int seed) {
    std::vector<T> v;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Tiles are 6 pixels wide and 5 high. For seed 0 the pixel (8, 6) lies in tile (1, 1):
            // slope 3, base 90, offset 2 in the tile and no noise, so 10 + 90 + 6 = 106 before
            // scaling. The largest possible value is 10 + 90 + 15 + 1 = 116, which fits a byte at
            // scale 1.
            const int slope = 1 + ((x / 6 + y / 5 + seed) % 3);
            const int base = ((x / 6 + 2 * (y / 5) + seed) % 4) * 30;
            v.push_back(T(scale * (10 + base + slope * (x % 6) + ((x * 7 + y * 3 + seed) % 11 == 0))));
        }
    return v;
}

template <class T>
void ExpectLiteral(int type, double scale) {
    for (int seed = 0; seed < 4; ++seed) {
        // The width grows with the seed from 23 to 26, so the last column of tiles is cut at a
        // different place or filled differently each time.
        const int w = 23 + seed, h = 17;
        const auto pixels = Blocks<T>(w, h, scale, seed);
        int status = -1;
        const auto literal = LiteralMultiSis(pixels, w, h);
        // The blocks give several levels: the comparison is not one of two zero images.
        EXPECT_NE(literal, std::vector<T>(pixels.size(), T(0))) << "seed " << seed;
        // Equality is exact for float and double too. A change to the order of summation or to the
        // precision of the engine's means can fail here without being wrong by more than rounding.
        EXPECT_EQ(Threshold<T>(type, w, h, pixels, &status), literal) << "seed " << seed;
        EXPECT_EQ(status, 0);
    }
}

TEST(MultiSisSlotTest, OnePassEqualsOneMaskPerPeak) {
    ExpectLiteral<uint8_t>(IMG_GREY8, 1.0);
    ExpectLiteral<uint16_t>(IMG_GREY16, 50.0);
    ExpectLiteral<uint32_t>(IMG_UINT32, 1e6);
    ExpectLiteral<float>(IMG_FLOAT, 0.37);
    ExpectLiteral<double>(IMG_DOUBLE, 0.013);
}

TEST(MultiSisColourTest, GroupColoursAndNearest) {
    // Touching colours form one group, which gives its colour of largest count; black never.
    struct Case {
        const char* what;
        std::vector<ColourCount> records;
        std::vector<int32_t> colours;
    };
    // Colours touch when no channel differs by more than 1, so (10, 10, 10) and (11, 9, 10) touch
    // although two channels change. Touching carries on through a third colour, however small its
    // count. Black gives no colour even with 900 pixels, and it does not take over its neighbour
    // (1, 1, 1), which still stands for itself.
    const Case cases[] = {
        {"touching", {{PackColour(10, 10, 10), 50}, {PackColour(11, 9, 10), 80}}, {PackColour(11, 9, 10)}},
        {"two apart", {{PackColour(10, 10, 10), 50}, {PackColour(12, 10, 10), 80}},
         {PackColour(10, 10, 10), PackColour(12, 10, 10)}},
        {"joined through a third",
         {{PackColour(10, 10, 10), 50}, {PackColour(12, 10, 10), 80}, {PackColour(11, 10, 10), 10}},
         {PackColour(12, 10, 10)}},
        {"equal counts: the smaller key", {{PackColour(11, 9, 10), 5}, {PackColour(10, 10, 10), 5}}, {PackColour(11, 9, 10)}},
        {"black", {{PackColour(0, 0, 0), 900}, {PackColour(1, 1, 1), 2}, {PackColour(9, 9, 9), 1}},
         {PackColour(1, 1, 1), PackColour(9, 9, 9)}},
    };
    for (const Case& c : cases) {
        OZO_3CHist h(c.records);
        // The groups are labelled first, since picking takes one colour from each labelled group.
        h.LabelColourGroups();
        std::vector<int32_t> picked;
        h.PickGroupColours(picked);
        EXPECT_EQ(picked, c.colours) << c.what;
    }
    // Nearest by the sum of channel differences, the smaller key on ties.
    const uint8_t r[] = {100, 20, 7, 0}, g[] = {100, 20, 7, 0}, b[] = {100, 20, 7, 0};
    const OZO_3CHist source(r, g, b, 4);
    const OZO_3CHist levels(std::vector<ColourCount>{{PackColour(70, 70, 70), 1}, {PackColour(130, 130, 130), 1},
                                                     {PackColour(10, 10, 30), 1}});
    NearestColourTable table;
    ASSERT_EQ(table.Build(source, levels), 0);
    // 70 and 130 are both 90 away in total, so the tie rule decides.
    EXPECT_EQ(table.Lookup(100, 100, 100), uint32_t(PackColour(70, 70, 70)));
    EXPECT_EQ(table.Lookup(20, 20, 20), uint32_t(PackColour(10, 10, 30)));
    // The distance to (10, 10, 30) is 3 + 3 + 23 = 29 against 189 to (70, 70, 70).
    EXPECT_EQ(table.Lookup(7, 7, 7), uint32_t(PackColour(10, 10, 30)));
    // A colour that the source does not contain has no entry. The answer is one above the largest
    // 24-bit value.
    EXPECT_EQ(table.Lookup(1, 2, 3), 0x1000000u);
}

TEST(MultiSisColourTest, RgbRampTakesNearestLevelColour) {
    // Every plane the 8-bit ramp: level colours are the grey means 70, 130, 160, 190 (no minimum or
    // maximum added), each pixel the nearest of them (ties to the smaller key).
    const int w = 14, h = 3;
    const auto grey = As<uint8_t>(RampRow(10, 10, h));
    std::vector<uint8_t> planes;
    for (int p = 0; p < 3; ++p) planes.insert(planes.end(), grey.begin(), grey.end());
    int status = -1;
    // Unlike the grey method, the output is the level colour itself and not a class mean. A pixel
    // of 90 is 20 from 70 and 40 from 130 in each channel and becomes 70, while 110 lies the other
    // way round and becomes 130.
    const std::vector<uint8_t> row = {70, 70, 70, 70, 70, 130, 130, 130, 160, 160, 160, 190, 190, 190};
    const auto plane = Repeat(row, h);
    std::vector<uint8_t> expected;
    for (int p = 0; p < 3; ++p) expected.insert(expected.end(), plane.begin(), plane.end());
    EXPECT_EQ(Threshold<uint8_t>(IMG_RGB24, w, h, planes, &status), expected);
    EXPECT_EQ(status, 0);
    // Constant: all 0.
    EXPECT_EQ(Threshold<uint8_t>(IMG_RGB24, 8, 2, std::vector<uint8_t>(48, 40), &status), std::vector<uint8_t>(48, 0));
    EXPECT_EQ(status, 0);
}

// The value 4 is nearer to 5 than to 0, and 2 is nearer to 0. 2.5 is equally far from both and
// goes to (1, 0), the pair listed first.
TEST(MultiSisComplexTest, NearestPairs) {
    const std::vector<std::pair<double, double>> pairs = {{1, 0}, {1, 5}};
    const double re[] = {1, 1, 1}, im[] = {4, 2, 2.5};
    double outRe[3], outIm[3];
    AssignNearestPairs(re, im, 3, pairs, outRe, outIm);
    EXPECT_EQ(std::vector<double>(outIm, outIm + 3), (std::vector<double>{5, 0, 0}));
    EXPECT_EQ(std::vector<double>(outRe, outRe + 3), (std::vector<double>{1, 1, 1}));
}

TEST(MultiSisComplexTest, FallingRampTakesNearestLevelPair) {
    // The real plane the falling ramp 1000 .. 100, the imaginary plane 0: the gradient peaks 100 and
    // 200 give the pairs (850, 0) and (400, 0).
    const int w = 14, h = 2;
    auto rising = RampRow(100, 50, h);
    std::vector<double> planes;
    for (int y = 0; y < h; ++y)
        for (int x = w - 1; x >= 0; --x) planes.push_back(rising[size_t(y * w + x)]);
    // The zeros appended here are the imaginary plane, which follows the real one.
    planes.resize(size_t(2 * w * h), 0.0);
    // The border between the two pairs is at 625: 700 is 150 from 850 and 300 from 400, while 600
    // is 250 from 850 and 200 from 400.
    const std::vector<double> row = {850, 850, 850, 850, 850, 850, 850, 850, 400, 400, 400, 400, 400, 400};
    std::vector<double> expected = Repeat(row, h);
    expected.resize(size_t(2 * w * h), 0.0);
    int status = -1;
    EXPECT_EQ(Threshold<double>(IMG_COMPLEX, w, h, planes, &status), expected);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Threshold<double>(IMG_COMPLEX, 8, 2, std::vector<double>(32, 2.0), &status), std::vector<double>(32, 0));
    EXPECT_EQ(status, 0);
}

}  // namespace
