// Fuzzy c-means: the source clusters its own pixels into the caller's class bytes and keeps the
// final centres; the 8-bit destination's slot hands it its pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/images.h"
#include "engine/slot_body.h"
#include "engine/statistics/fuzzy_c_means.h"

namespace OZOengine {

namespace {

// The value range of the pixels, per component: lowest and highest (NaNs left out).
template <class T>
void Extremes(const T* pixels, int64_t n, double& lo, double& hi) {
    bool any = false;
    T a{}, b{};
    for (int64_t i = 0; i < n; ++i) {
        const T v = pixels[i];
        if (v != v) continue;
        if (!any) a = b = v, any = true;
        else if (v < a) a = v;
        else if (v > b) b = v;
    }
    lo = double(a);
    hi = double(b);
}

// Lowest and highest level of a byte plane as the channel histograms find them: the highest from
// 255 down to 1 (0 when none), the lowest from 0 up to 254 (255 when none).
void ChannelExtremes(const uint8_t* plane, int64_t n, int& lo, int& hi) {
    uint64_t counts[256] = {};
    for (int64_t i = 0; i < n; ++i) ++counts[plane[i]];
    hi = 0;
    for (int v = 255; v >= 1; --v)
        if (counts[v]) {
            hi = v;
            break;
        }
    lo = 255;
    for (int v = 0; v <= 254; ++v)
        if (counts[v]) {
            lo = v;
            break;
        }
}

// Publishes the outcome on the image: the centres after success, none after a failure.
void KeepCentres(OZO_BasicImage& image, int status, int n, const std::vector<double>& centres) {
    auto hold = image.cache.Hold();
    delete[] image.cache.clusterCentres;
    image.cache.clusterCentres = nullptr;
    image.cache.clusterCount = 0;
    if (status != 0 || centres.empty()) return;
    image.cache.clusterCentres = new double[centres.size()];
    std::copy(centres.begin(), centres.end(), image.cache.clusterCentres);
    image.cache.clusterCount = n;
}

template <class P>
int ClusterOf(OZO_BasicImage& self, const OZO_BasicImage* image, int n, uint8_t* classes) {
    using T = typename P::element_type;
    if (const int status = CheckSize(self, image)) return status;
    if (n < 2) return ST_FCM_CLUSTERS_BELOW_2;
    if (n > 254) return ST_FCM_CLUSTERS_ABOVE_255;
    const int64_t count = self.PixelCount();
    if (count == 0) return 0;
    std::vector<double> centres;
    // The centres that cannot be had are a shortage of doubles, as the membership table's.
    const auto orDoubles = [](int status) { return status == ST_NO_MEMORY_OBJECT ? int(ST_NO_MEMORY_DOUBLES) : status; };
    int status = orDoubles(RunKernel([&] {
        PinnedImages pin{&self};
        const T* pixels = pin.Pixels<T>(0);
        if (!pixels) return 0;
        double range = 0.0;
        centres.assign(size_t(n) * (P::visit == PlaneVisit::EachPlane ? 3 : P::visit == PlaneVisit::ComplexPair ? 2 : 1),
                       0.0);
        if constexpr (P::visit == PlaneVisit::EachPlane) {
            int lo[3], hi[3];
            int64_t product = 1;
            for (int c = 0; c < 3; ++c) {
                ChannelExtremes(pixels + c * count, count, lo[c], hi[c]);
                product *= hi[c] - lo[c];
                range = std::max(range, double(hi[c] - lo[c]));
            }
            if (int64_t(n) >= product) return int(ST_CLUSTERS_ABOVE_GREY_LEVELS);
            for (int k = 0; k < n; ++k)
                for (int c = 0; c < 3; ++c)
                    centres[size_t(3 * k + c)] = lo[c] + k * double(hi[c] - lo[c]) / n;
            const int s = FuzzyCMeans(pixels, pixels + count, pixels + 2 * count, count, n, centres.data(),
                                      0.01 / range, classes);
            return s;
        } else if constexpr (P::visit == PlaneVisit::ComplexPair) {
            double lo[2], hi[2];
            for (int c = 0; c < 2; ++c) Extremes(pixels + c * count, count, lo[c], hi[c]);
            range = std::max(hi[0] - lo[0], hi[1] - lo[1]);
            for (int k = 0; k < n; ++k)
                for (int c = 0; c < 2; ++c) centres[size_t(2 * k + c)] = lo[c] + k * (hi[c] - lo[c]) / n;
            return FuzzyCMeans(pixels, pixels + count, count, n, centres.data(), 0.01 / range, classes);
        } else {
            double lo = 0, hi = 0;
            Extremes(pixels, count, lo, hi);
            if constexpr (std::is_same_v<T, float>) {
                const float flo = float(lo), frange = float(hi) - float(lo);
                range = double(frange);
                for (int k = 0; k < n; ++k) centres[size_t(k)] = double(flo + float(k) * frange / float(n));
            } else {
                range = hi - lo;
                if constexpr (std::numeric_limits<T>::is_integer) {
                    if (double(n) >= range) return int(ST_CLUSTERS_ABOVE_GREY_LEVELS);
                }
                for (int k = 0; k < n; ++k) centres[size_t(k)] = lo + k * range / n;
            }
            return FuzzyCMeans(pixels, count, n, centres.data(), 0.01 / range, classes);
        }
    }));
    // Range failures come before any centres were set: what the image kept stays.
    if (status == ST_CLUSTERS_ABOVE_GREY_LEVELS) return status;
    KeepCentres(self, status, n, centres);
    return status;
}

}  // namespace

int OZO_Image::ClusterFCM(OZO_Image* image, int classCount, uint8_t* classes) {
    return DispatchSlot<slot::ClusterFCM>(
        *this, [&](auto type) { return ClusterOf<decltype(type)>(*this, image, classCount, classes); });
}

int OZO_Image::ThresholdFCM(OZO_Image* source, unsigned classCount) {
    return DispatchSlot<slot::ThresholdFCM>(*this, [&](auto) {
        // The classes fill this image's bytes: the source must have its size.
        if (const int status = CheckSize(*this, source)) return status;
        const int n = int(std::min(classCount, 255u));
        return RunPinnedWork(
            *this, ST_NO_MEMORY_DOUBLES,
            [&](const PinnedImages& pins) { return source->ClusterFCM(source, n, pins.Pixels<uint8_t>(0)); },
            {this});
    });
}

}  // namespace OZOengine
