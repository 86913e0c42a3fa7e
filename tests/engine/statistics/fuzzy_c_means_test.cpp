// Fuzzy c-means through the 8-bit destination's slot: a hand-derived two-cluster case, a plain
// textbook FCM on small images of every kind, the checks and the centres kept on the source.
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/statistics/fuzzy_c_means.h"
#include "platform/memory_status.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;

namespace {

// What one run leaves behind: the returned status, the classes written to the destination and the
// centres kept in the source's cache. The status starts at -1, so a result that was not filled in
// cannot pass for success.
struct Clustered {
    int status = -1;
    std::vector<uint8_t> classes;
    // Centres lie cluster after cluster with a cluster's components side by side, so component c
    // of cluster k is at k * components + c.
    std::vector<double> centres;
    int count = 0;
};

// Elements are given plane after plane: an RGB image of P pixels holds P values of the first
// channel, then P of the second and P of the third, and a complex one holds its real parts before
// its imaginary parts.
template <class T>
Clustered Cluster(int type, int w, int h, const std::vector<T>& elements, unsigned n) {
    auto source = MakeImage<T>(type, w, h, elements);
    // The fill of 99 is no class that a run with few clusters can write, so a destination still
    // full of 99 shows that a refused call wrote nothing.
    auto destination = MakeImage<uint8_t>(IMG_GREY8, w, h, std::vector<uint8_t>(size_t(w) * h, 99));
    Clustered c;
    c.status = destination->ThresholdFCM(source.get(), n);
    c.classes = ElementsOf<uint8_t>(*destination);
    c.count = source->cache.clusterCount;
    // The cache counts clusters, not doubles. This factor gives the length of the centre array,
    // and too large a value would read past its end.
    const int components = type == IMG_RGB24 ? 3 : type == IMG_COMPLEX ? 2 : 1;
    // The centres are copied out here because the source image, and its cache with it, goes away
    // when the function returns. Without centres the vector stays empty, which the failure cases
    // check.
    if (source->cache.clusterCentres)
        c.centres.assign(source->cache.clusterCentres, source->cache.clusterCentres + c.count * components);
    return c;
}

// Memberships follow from squared distances. At the start a 10 is 100 from centre 0 and 25 from
// centre 5, which gives it 0.2 and 0.8. The first centre becomes 2 * 0.04 * 10 / (2 + 2 * 0.04) =
// 5/13, while the zeros, lying exactly on their centre, add nothing to the second, which becomes
// 10.
TEST(FuzzyCMeansTest, HandDerivedTwoClusters) {
    // 0, 0, 10, 10 with centres starting at 0 and 5 (tolerance 0.001): the first update gives 5/13
    // and 10, the second 0 and 10 / (1 + q^2), q = 1/677 being the pixels of 0's membership in
    // cluster 2 after the first; then nothing moves by more than the tolerance.
    const Clustered c = Cluster<uint8_t>(IMG_GREY8, 2, 2, {0, 0, 10, 10}, 2);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.classes, (std::vector<uint8_t>{1, 1, 2, 2}));
    ASSERT_EQ(c.count, 2);
    // The tens sit exactly on the second centre after the first update, so their weight in the
    // first cluster is exactly 0 and the mean of the zeros has no rounding.
    EXPECT_EQ(c.centres[0], 0.0);
    EXPECT_NEAR(c.centres[1], 10.0 * 677 * 677 / (677.0 * 677 + 1), 1e-12);
}

// FCM as the textbook writes it, over pixels of C components: same start, stop and tie rules.
template <int C>
std::vector<uint8_t> TextbookFcm(const std::vector<std::array<double, C>>& x, int n, std::vector<double>& centres,
                                 double tolerance) {
    // The centres come in as the starting values and are overwritten with the final ones, so
    // callers compare the same vector afterwards. Row k of u holds the membership of every pixel
    // in cluster k.
    const size_t P = x.size();
    std::vector<std::vector<double>> u(static_cast<size_t>(n), std::vector<double>(P));
    // Recomputes one pixel's memberships from the current centres and tells whether any of them
    // moved by more than the tolerance.
    const auto update = [&](size_t i) {
        std::vector<double> D(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            D[size_t(k)] = 0;
            for (int c = 0; c < C; ++c) D[size_t(k)] += std::pow(x[i][size_t(c)] - centres[size_t(k * C + c)], 2);
        }
        // A pixel exactly on a centre belongs to it wholly, which also avoids dividing by a zero
        // distance below. If two centres coincide, the lower one takes the pixel.
        for (int k = 0; k < n; ++k)
            if (D[size_t(k)] == 0) {
                for (int j = 0; j < n; ++j) u[size_t(j)][i] = j == k;
                // An exact hit does not count as a change, however far the memberships moved. In
                // the two-cluster case the zeros go from 1/677, about 0.00148, to 0 in the second
                // cluster, more than the tolerance of 0.001. Counting that would allow another
                // pass and carry the second centre on to 10.
                return false;
            }
        bool changed = false;
        double S = 0;
        // S sums the inverse squared distances, so the memberships 1 / (D * S) of a pixel add up
        // to 1. With distances 100 and 25, S is 0.05 and the memberships are 0.2 and 0.8.
        for (int j = 0; j < n; ++j) S += 1 / D[size_t(j)];
        for (int k = 0; k < n; ++k) {
            const double v = 1 / (D[size_t(k)] * S);
            // The comparison needs the old membership, so it must come before the assignment.
            changed = changed || std::fabs(v - u[size_t(k)][i]) > tolerance;
            u[size_t(k)][i] = v;
        }
        return changed;
    };
    // The first round fills the table from the starting centres. Its result is ignored because
    // there are no earlier memberships to compare with.
    for (size_t i = 0; i < P; ++i) update(i);
    for (int pass = 0; pass < 1000; ++pass) {
        for (int k = 0; k < n; ++k) {
            double num[C] = {}, den = 0;
            for (size_t i = 0; i < P; ++i) {
                // The weight is the square of the membership, so a pixel that belongs half to a
                // cluster pulls its centre with only a quarter of the full weight.
                const double w = u[size_t(k)][i] * u[size_t(k)][i];
                den += w;
                for (int c = 0; c < C; ++c) num[c] += w * x[i][size_t(c)];
            }
            EXPECT_NE(den, 0);
            for (int c = 0; c < C; ++c) centres[size_t(k * C + c)] = num[c] / den;
        }
        bool changed = false;
        // The call must stand left of the ||. The other way round, the first changed pixel would
        // short-circuit the rest and leave their memberships stale.
        for (size_t i = 0; i < P; ++i) changed = update(i) || changed;
        if (!changed) break;
    }
    std::vector<uint8_t> classes(P);
    for (size_t i = 0; i < P; ++i) {
        int best = 0;
        // The strict comparison keeps the lowest cluster among equal memberships.
        for (int k = 1; k < n; ++k)
            if (u[size_t(k)][i] > u[size_t(best)][i]) best = k;
        // Classes count from 1, so cluster 0 is written as 1.
        classes[i] = uint8_t(best + 1);
    }
    return classes;
}

// Two or three loose groups of values with some spread.
double Spread(int i, int groups) { return 30.0 + 80.0 * (i % groups) + double((i * 37) % 17); }

// Classes must match exactly, while centres may differ by 1e-9, which leaves room for sums taken
// in another order. Each block repeats the starting centres and the tolerance that the slot has to
// derive from the image itself.
TEST(FuzzyCMeansTest, EqualsTextbookOnEveryKind) {
    const int w = 7, h = 5, P = w * h;
    for (const int n : {2, 3, 4}) {
        // 8-bit and float: one component.
        std::vector<uint8_t> bytes(P);
        std::vector<float> floats(P);
        std::vector<std::array<double, 1>> grey(P), greyF(P);
        for (int i = 0; i < P; ++i) {
            // Spread stays between 30 and 206 for three groups, so the conversion to a byte loses
            // only the fraction.
            bytes[size_t(i)] = uint8_t(Spread(i, 3));
            floats[size_t(i)] = float(Spread(i, 3) * 0.01 + 0.003 * i);
            grey[size_t(i)] = {double(bytes[size_t(i)])};
            greyF[size_t(i)] = {double(floats[size_t(i)])};
        }
        {
            const double lo = *std::min_element(bytes.begin(), bytes.end());
            const double range = *std::max_element(bytes.begin(), bytes.end()) - lo;
            std::vector<double> centres;
            // The centres start at equal steps from the least value, and the greatest is not among
            // them: values from 0 to 10 with two clusters start at 0 and 5.
            for (int k = 0; k < n; ++k) centres.push_back(lo + k * range / n);
            const auto expected = TextbookFcm<1>(grey, n, centres, 0.01 / range);
            const Clustered c = Cluster<uint8_t>(IMG_GREY8, w, h, bytes, unsigned(n));
            ASSERT_EQ(c.status, 0) << n;
            EXPECT_EQ(c.classes, expected) << "8-bit " << n;
            for (int k = 0; k < n; ++k) EXPECT_NEAR(c.centres[size_t(k)], centres[size_t(k)], 1e-9) << n;
        }
        {
            const float lo = *std::min_element(floats.begin(), floats.end());
            const float range = *std::max_element(floats.begin(), floats.end()) - lo;
            std::vector<double> centres;
            // The start is worked out in float and only then widened. Doing it in double would
            // round differently and begin from slightly different centres.
            for (int k = 0; k < n; ++k) centres.push_back(double(lo + float(k) * range / float(n)));
            const auto expected = TextbookFcm<1>(greyF, n, centres, 0.01 / double(range));
            const Clustered c = Cluster<float>(IMG_FLOAT, w, h, floats, unsigned(n));
            ASSERT_EQ(c.status, 0) << n;
            EXPECT_EQ(c.classes, expected) << "float " << n;
            for (int k = 0; k < n; ++k) EXPECT_NEAR(c.centres[size_t(k)], centres[size_t(k)], 1e-9) << n;
        }
        {
            // RGB: channel ranges differ; the largest sets the tolerance.
            std::vector<uint8_t> planes(static_cast<size_t>(3 * P));
            std::vector<std::array<double, 3>> rgb(P);
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (int i = 0; i < P; ++i)
                for (int c = 0; c < 3; ++c) {
                    // Dividing by the channel number plus one shrinks the later channels, so the
                    // three ranges differ.
                    const uint8_t v = uint8_t(Spread(i + 5 * c, 2) / (c + 1));
                    planes[size_t(c * P + i)] = v;
                    rgb[size_t(i)][size_t(c)] = v;
                    lo[c] = std::min(lo[c], int(v));
                    hi[c] = std::max(hi[c], int(v));
                }
            std::vector<double> centres;
            double range = 0;
            // Each channel starts from its own least value and range, and the channels of one
            // cluster are pushed together, in the order that TextbookFcm and the cache use.
            for (int k = 0; k < n; ++k)
                for (int c = 0; c < 3; ++c) centres.push_back(lo[c] + k * double(hi[c] - lo[c]) / n);
            for (int c = 0; c < 3; ++c) range = std::max(range, double(hi[c] - lo[c]));
            const auto expected = TextbookFcm<3>(rgb, n, centres, 0.01 / range);
            const Clustered c = Cluster<uint8_t>(IMG_RGB24, w, h, planes, unsigned(n));
            ASSERT_EQ(c.status, 0) << n;
            EXPECT_EQ(c.classes, expected) << "RGB " << n;
            for (size_t k = 0; k < centres.size(); ++k) EXPECT_NEAR(c.centres[k], centres[k], 1e-9) << n;
        }
        {
            std::vector<double> planes(static_cast<size_t>(2 * P));
            std::vector<std::array<double, 2>> z(P);
            for (int i = 0; i < P; ++i) {
                // The real parts run from negative to positive and the imaginary parts are all
                // negative, so the minimum and the starting centres are tested below zero too.
                planes[size_t(i)] = Spread(i, 2) * 0.5 - 20;
                planes[size_t(P + i)] = -Spread(i + 3, 3) * 0.25;
                z[size_t(i)] = {planes[size_t(i)], planes[size_t(P + i)]};
            }
            const double loR = *std::min_element(planes.begin(), planes.begin() + P);
            const double hiR = *std::max_element(planes.begin(), planes.begin() + P);
            const double loI = *std::min_element(planes.begin() + P, planes.end());
            const double hiI = *std::max_element(planes.begin() + P, planes.end());
            std::vector<double> centres;
            for (int k = 0; k < n; ++k) {
                centres.push_back(loR + k * (hiR - loR) / n);
                centres.push_back(loI + k * (hiI - loI) / n);
            }
            // One tolerance serves both components, set by the wider of the two ranges.
            const auto expected = TextbookFcm<2>(z, n, centres, 0.01 / std::max(hiR - loR, hiI - loI));
            const Clustered c = Cluster<double>(IMG_COMPLEX, w, h, planes, unsigned(n));
            ASSERT_EQ(c.status, 0) << n;
            EXPECT_EQ(c.classes, expected) << "complex " << n;
            for (size_t k = 0; k < centres.size(); ++k) EXPECT_NEAR(c.centres[k], centres[k], 1e-9) << n;
        }
    }
}

TEST(FuzzyCMeansTest, FailuresAndTheirEffects) {
    struct Case {
        const char* what;
        int type;
        std::vector<double> values;  // converted to the type's elements
        unsigned n;
        int status;
    };
    const std::vector<double> ramp = {10, 11, 12, 13};
    // The cluster count is judged before the range: 1 is too few and 255 too many, whatever the
    // pixels hold. For integer images the range must then exceed the number of clusters, so a
    // range of 3 refuses three clusters but runs with two. The count of 4000000000 does not fit a
    // signed 32-bit integer.
    const Case cases[] = {
        {"one cluster", IMG_GREY8, ramp, 1, 12000},
        {"255 clusters", IMG_GREY8, ramp, 255, 12001},
        {"far too many", IMG_GREY8, ramp, 4000000000u, 12001},
        {"range 3, three clusters", IMG_GREY8, ramp, 3, 12002},
        {"binary", IMG_BINARY, {0, 1, 0, 1}, 2, 12002},
        {"16-bit range 3", IMG_GREY16, ramp, 3, 12002},
        {"zeros", IMG_FLOAT, {0, 0, 0, 0}, 2, 12004},
        {"one value, not 0", IMG_DOUBLE, {7, 7, 7, 7}, 2, 12005},
    };
    for (const Case& c : cases) {
        Clustered r;
        if (c.type == IMG_GREY8 || c.type == IMG_BINARY) r = Cluster<uint8_t>(c.type, 2, 2, std::vector<uint8_t>(c.values.begin(), c.values.end()), c.n);
        else if (c.type == IMG_GREY16) r = Cluster<uint16_t>(c.type, 2, 2, std::vector<uint16_t>(c.values.begin(), c.values.end()), c.n);
        else if (c.type == IMG_FLOAT) r = Cluster<float>(c.type, 2, 2, std::vector<float>(c.values.begin(), c.values.end()), c.n);
        else r = Cluster<double>(c.type, 2, 2, c.values, c.n);
        // Every refusal leaves the destination's bytes as they were and no centres on the source,
        // which is a new image in each case.
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.classes, std::vector<uint8_t>(4, 99)) << c.what;
        EXPECT_EQ(r.count, 0) << c.what;
        EXPECT_TRUE(r.centres.empty()) << c.what;
    }
    // An RGB image with one constant channel: the product of the ranges is 0.
    std::vector<uint8_t> rgb = {0, 50, 100, 150, 9, 9, 9, 9, 0, 80, 160, 240};
    EXPECT_EQ(Cluster<uint8_t>(IMG_RGB24, 2, 2, rgb, 2).status, 12002);
    // Range 3, two clusters: centres 10 and 11.5 to start; one non-zero pixel runs too.
    EXPECT_EQ(Cluster<uint8_t>(IMG_GREY8, 2, 2, {10, 11, 12, 13}, 2).classes, (std::vector<uint8_t>{1, 1, 2, 2}));
    EXPECT_EQ(Cluster<float>(IMG_FLOAT, 2, 2, {0, 0, 0, 5}, 2).classes, (std::vector<uint8_t>{1, 1, 1, 2}));
    // 254 clusters pass the count check.
    std::vector<uint8_t> full(256);
    // Each value from 0 to 255 occurs once, a range of 255 and so just above the 254 clusters
    // asked for.
    for (int i = 0; i < 256; ++i) full[size_t(i)] = uint8_t(i);
    const Clustered many = Cluster<uint8_t>(IMG_GREY8, 16, 16, full, 254);
    EXPECT_EQ(many.status, 0);
    EXPECT_EQ(many.count, 254);
    // The destination must have the source's size: the classes fill its bytes.
    auto source = MakeImage<uint8_t>(IMG_GREY8, 2, 2, {10, 11, 12, 13});
    // Only the width differs from the source's, and the status is the one for widths.
    auto small = MakeImage<uint8_t>(IMG_GREY8, 1, 2, {99, 99});
    EXPECT_EQ(small->ThresholdFCM(source.get(), 2), 702);
    EXPECT_EQ(small->ThresholdFCM(nullptr, 2), 700);
    EXPECT_EQ(ElementsOf<uint8_t>(*small), (std::vector<uint8_t>{99, 99}));
}

TEST(FuzzyCMeansTest, KeptCentresAndTies) {
    // A failure after a success drops the centres; a range refusal keeps them.
    auto source = MakeImage<uint8_t>(IMG_GREY8, 2, 2, {0, 0, 10, 10});
    auto destination = MakeImage<uint8_t>(IMG_GREY8, 2, 2, {0, 0, 0, 0});
    ASSERT_EQ(destination->ThresholdFCM(source.get(), 2), 0);
    EXPECT_EQ(source->cache.clusterCount, 2);
    // The range is 10 and so are the clusters asked for, which is refused. The count of 2 read
    // next is still that of the successful call.
    EXPECT_EQ(destination->ThresholdFCM(source.get(), 10), 12002);
    EXPECT_EQ(source->cache.clusterCount, 2);
    // A tie between clusters goes to the lower: one update moves the centres to 1 and 9 exactly (the
    // tolerance stops there), and 5 lies halfway.
    const double pixels[] = {0, 10, 5};
    double centres[] = {0, 10};
    uint8_t classes[3] = {};
    // At the start 5 belongs half to each cluster and weighs 0.25 in both. The centres become 1.25
    // / 1.25 = 1 and (10 + 1.25) / 1.25 = 9, which leaves 5 at a distance of 4 from either.
    EXPECT_EQ(FuzzyCMeans(pixels, 3, 2, centres, 1e300, classes), 0);
    EXPECT_EQ(centres[0], 1.0);
    EXPECT_EQ(centres[1], 9.0);
    EXPECT_EQ(classes[0], 1);
    EXPECT_EQ(classes[1], 2);
    EXPECT_EQ(classes[2], 1);
    // RGB and complex kernels need their centres.
    const uint8_t plane[2] = {1, 2};
    EXPECT_EQ(FuzzyCMeans(plane, plane, plane, 2, 2, nullptr, 0.1, classes), 12006);
    const double re[2] = {1, 2};
    EXPECT_EQ(FuzzyCMeans(re, re, 2, 2, nullptr, 0.1, classes), 12006);
}

TEST(FuzzyCMeansTest, TinyToleranceStopsAfterTheLastPass) {
    // A range near 1e15 sets a tolerance below the spacing of doubles near 1: the passes end.
    std::vector<double> values(16);
    // Even positions lie near 0 and odd ones near 1e15. The offsets within a group reach only
    // 1.5e10, so the classes simply alternate.
    for (int i = 0; i < 16; ++i) values[size_t(i)] = (i % 2) * 1e15 + i * 1e9;
    const Clustered c = Cluster<double>(IMG_DOUBLE, 4, 4, values, 2);
    EXPECT_EQ(c.status, 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c.classes[size_t(i)], uint8_t(1 + i % 2)) << i;
}

TEST(FuzzyCMeansTest, TableBeyondAvailableMemoryIsRefused) {
    // 254 rows of doubles over more pixels than the available memory holds in those rows: 433 before
    // anything is allocated or written, rather than a table the system grants and then cannot back.
    ozo::MemoryStatus memory;
    // With no figure for the available memory, P below would come to 1 and the table would be
    // small enough to be granted.
    if (!ozo::GetMemoryStatus(memory) || memory.availablePhysical == 0) GTEST_SKIP() << "no memory status";
    // One pixel needs 254 * 8 = 2032 bytes of table, and P is about twice the number of pixels
    // that fit. With 8 GiB available that is 8454661 pixels: about 8 MB for the image itself, but
    // 16 GiB for the table.
    const int64_t P = int64_t(memory.availablePhysical / (254 * sizeof(double))) * 2 + 1;
    std::vector<uint8_t> pixels(static_cast<size_t>(P), 7);
    std::vector<double> centres(254);
    for (int k = 0; k < 254; ++k) centres[size_t(k)] = k;
    // A single byte suffices only because the refusal comes before any class is written. A run
    // that went ahead would write P of them.
    uint8_t classes[1] = {99};
    EXPECT_EQ(FuzzyCMeans(pixels.data(), P, 254, centres.data(), 0.01, classes), 433);
    EXPECT_EQ(classes[0], 99);
}

}  // namespace
