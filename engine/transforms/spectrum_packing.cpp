// The centred spectrum and the packed transform of RealDft2D, in both directions, and the inverse.
#include <algorithm>
#include <cstdint>

#include "engine/core/status_codes.h"
#include "engine/transforms/double_pair.h"
#include "engine/transforms/forward_fft.h"
#include "engine/transforms/inverse_fft.h"
#include "engine/transforms/real_dft_2d.h"
#include "engine/transforms/streaming_store.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace {

// Column frequencies (k1) a slice of the writer holds: the lanes' values, transposed so that each
// lane's run is contiguous, fit the first-level cache.
constexpr int kTakeSlice = 256;

}  // namespace

// Rows H/2 + c and H/2 - c for the lanes of column pairs c in [first, last), c > 0, slice by slice
// of k1: coefficient k1 of lane b is at (W/2 + k1) mod W below the centre row and its conjugate at
// (W/2 - k1) mod W above. A slice of k1 in [k0, k0 + n] fills the runs [W/2 + k0, W/2 + k0 + n)
// below and, reversed, [W/2 - k0 - n, W/2 - k0) above (mod W; n divides W/2, so neither wraps).
void CentredSpectrumWriter::TakeInSlices(int first, int last, const double* re, const double* im,
                                         bool streamed) const {
    constexpr int stride = RealDftLanes;
    const int W = W_, hw = W / 2, hh = H_ / 2;
    const int n = std::min(kTakeSlice, hw);
    // Lane b's values of k1 = k0 + j at [b][j], j <= n (one more pair read, to keep pairs whole).
    alignas(16) double sliceRe[RealDftLanes][kTakeSlice + 2];
    alignas(16) double sliceIm[RealDftLanes][kTakeSlice + 2];
    const int lanes = last - first;
    auto put = [streamed](double* to, Pair v) { streamed ? v.Stream(to) : v.Store(to); };
    for (int k0 = 0; k0 < W; k0 += n) {
        for (int j = 0; j <= n; j += 2) {
            const int k = (k0 + j) & (W - 1);
            const double* r0 = re + int64_t(k) * stride;
            const double* i0 = im + int64_t(k) * stride;
            for (int b = 0; b < lanes; b += 2) {
                const Pair ra = Pair::Load(r0 + b), rb = Pair::Load(r0 + stride + b);
                const Pair ia = Pair::Load(i0 + b), ib = Pair::Load(i0 + stride + b);
                Pair::Firsts(ra, rb).Store(&sliceRe[b][j]);
                Pair::Seconds(ra, rb).Store(&sliceRe[b + 1][j]);
                Pair::Firsts(ia, ib).Store(&sliceIm[b][j]);
                Pair::Seconds(ia, ib).Store(&sliceIm[b + 1][j]);
            }
        }
        const int below = (hw + k0) & (W - 1), above = (hw - k0 - n) & (W - 1);
        for (int b = 0; b < lanes; ++b) {
            const int c = first + b;
            if (c == 0) continue;
            double* reBelow = real_ + int64_t(hh + c) * W + below;
            double* imBelow = imaginary_ + int64_t(hh + c) * W + below;
            double* reAbove = real_ + int64_t(hh - c) * W + above;
            double* imAbove = imaginary_ + int64_t(hh - c) * W + above;
            const double* sr = sliceRe[b];
            const double* si = sliceIm[b];
            // One run after the other: streams interleaved pair by pair fill the write-combining
            // buffers at a quarter of the speed.
            for (int t = 0; t < n; t += 2) put(reBelow + t, Pair::Load(sr + t));
            for (int t = 0; t < n; t += 2) put(imBelow + t, Pair::Load(si + t));
            // Position above + t holds k1 = k0 + n - t.
            for (int t = 0; t < n; t += 2) put(reAbove + t, Pair::FirstSecond(Pair::Load(sr + n - t), Pair::Load(sr + n - t - 2)));
            for (int t = 0; t < n; t += 2)
                put(imAbove + t, Pair::FirstSecond(Pair::Load(si + n - t), Pair::Load(si + n - t - 2)).Negated());
        }
    }
}

void CentredSpectrumWriter::Take(int first, int last, const double* re, const double* im) const {
    constexpr int64_t stride = RealDftLanes;
    const int W = W_, hw = W / 2, hh = H_ / 2;
    double* real = real_;
    double* imaginary = imaginary_;
    // Large planes go straight to memory: nothing reads them before the transform ends.
    const bool streamed = int64_t(W) * H_ >= kStreamedDoubles;
    if (W >= 16 && PairAligned(real) && PairAligned(imaginary)) {
        TakeInSlices(first, last, re, im, streamed);
    } else {
        for (int c = first; c < last; ++c) {
            const double* r = re + (c - first);
            const double* i = im + (c - first);
            if (c == 0) continue;
            // Coefficient (k1, c) below the centre row, its conjugate above.
            double* reBelow = real + int64_t(hh + c) * W;
            double* imBelow = imaginary + int64_t(hh + c) * W;
            double* reAbove = real + int64_t(hh - c) * W;
            double* imAbove = imaginary + int64_t(hh - c) * W;
            for (int k1 = 0; k1 < W; ++k1) {
                const double rv = r[int64_t(k1) * stride], iv = i[int64_t(k1) * stride];
                const int below = (hw + k1) & (W - 1), above = (hw - k1) & (W - 1);  // W is a power of two
                reBelow[below] = rv;
                imBelow[below] = iv;
                reAbove[above] = rv;
                imAbove[above] = -iv;
            }
        }
    }
    StreamFence();
    if (first != 0) return;
    // Pair 0: row H/2 holds k2 = 0, row 0 holds k2 = H/2; the four real coefficients have no
    // imaginary part.
    auto a0 = [&](int k1) { return re[int64_t(k1) * stride]; };
    auto a1 = [&](int k1) { return im[int64_t(k1) * stride]; };
    double* reC = real + int64_t(hh) * W;
    double* imC = imaginary + int64_t(hh) * W;
    reC[hw] = a0(0);
    imC[hw] = 0.0;
    reC[0] = a0(hw);
    imC[0] = 0.0;
    real[hw] = a1(0);
    imaginary[hw] = 0.0;
    real[0] = a1(hw);
    imaginary[0] = 0.0;
    for (int k1 = 1; k1 < hw; ++k1) {
        reC[hw + k1] = a0(k1);
        imC[hw + k1] = a1(k1);
        reC[hw - k1] = a0(k1);
        imC[hw - k1] = -a1(k1);
        const double r = a1(W - k1), i = -a0(W - k1);
        real[hw + k1] = r;
        imaginary[hw + k1] = i;
        real[hw - k1] = r;
        imaginary[hw - k1] = -i;
    }
}

SpectrumLayout LayoutFromValues(const double* spectrum, int H, int W) {
    const int64_t plane = int64_t(W) * H;
    const int64_t centre = int64_t(H / 2) * W + W / 2;
    const double rc = spectrum[centre], ic = spectrum[plane + centre];
    const double r0 = spectrum[0], i0 = spectrum[plane];
    if (rc != 0.0 && ic == 0.0 && rc > r0) return SpectrumLayout::Centred;
    if (r0 != 0.0 && i0 == 0.0 && r0 > rc) return SpectrumLayout::Corner;
    return SpectrumLayout::Unmarked;
}

void RepackSpectrum(const double* real, const double* imaginary, int H, int W, SpectrumLayout layout, double** a) {
    const int hw = W / 2, hh = H / 2;
    const int ox = layout == SpectrumLayout::Centred ? hw : 0;
    const int oy = layout == SpectrumLayout::Centred ? hh : 0;
    auto at = [&](int k1, int k2) { return int64_t((oy + k2) & (H - 1)) * W + ((ox + k1) & (W - 1)); };  // powers of two
    const int64_t tiles = (W + kFftTile - 1) / kFftTile;
    ParallelFftItems(tiles, int64_t(kFftTile) * H, [&](int64_t t) {
        const int x0 = int(t) * kFftTile, x1 = std::min(x0 + kFftTile, W);
        for (int y0 = 1; y0 < hh; y0 += kFftTile) {
            const int y1 = std::min(y0 + kFftTile, hh);
            for (int k1 = x0; k1 < x1; ++k1) {
                double* row = a[k1];
                for (int k2 = y0; k2 < y1; ++k2) {
                    const int64_t p = at(k1, k2);
                    row[2 * k2] = real[p];
                    row[2 * k2 + 1] = imaginary[p];
                }
            }
        }
    });
    a[0][0] = real[at(0, 0)];
    a[0][1] = real[at(0, hh)];
    a[hw][0] = real[at(hw, 0)];
    a[hw][1] = real[at(hw, hh)];
    for (int k1 = 1; k1 < hw; ++k1) {
        a[k1][0] = real[at(k1, 0)];
        a[k1][1] = imaginary[at(k1, 0)];
        a[W - k1][1] = real[at(k1, hh)];
        a[W - k1][0] = -imaginary[at(k1, hh)];
    }
}

int InverseFftKernel(const double* spectrum, int h, int w, int H, int W, double* destination, InverseFftReading reading) {
    double** a = AllocDouble2D(W, H);
    if (!a) return ST_NO_MEMORY;
    struct Release {
        double** a;
        ~Release() { FreeDouble2D(a); }
    } release{a};
    const SpectrumLayout layout =
        reading.layout != SpectrumLayout::Unmarked ? reading.layout : LayoutFromValues(spectrum, H, W);
    if (layout == SpectrumLayout::Unmarked) return ST_NOT_FFT_IMAGE;
    RepackSpectrum(spectrum, spectrum + int64_t(W) * H, H, W, layout, a);
    RealDft2D(W, H, -1, a);
    // A kernel transformed from the origin comes back in the corners: exchanging the quadrants
    // diagonally brings it to the middle.
    const bool swap = reading.source == SpectrumSource::Kernel ||
                      (reading.source == SpectrumSource::Unmarked && w < W / 2 && h < H / 2);
    const int sx = (W / 2 - w / 2 + (swap ? W / 2 : 0)) % W;
    const int sy = (H / 2 - h / 2 + (swap ? H / 2 : 0)) % H;
    const double scale = 2.0 / double(int64_t(W) * H);
    const int64_t bands = (h + kFftTile - 1) / kFftTile;
    ParallelFftItems(bands, int64_t(kFftTile) * w, [&](int64_t band) {
        const int y0 = int(band) * kFftTile, y1 = std::min(y0 + kFftTile, h);
        for (int x0 = 0; x0 < w; x0 += kFftTile) {
            const int x1 = std::min(x0 + kFftTile, w);
            for (int y = y0; y < y1; ++y) {
                double* out = destination + int64_t(y) * w;
                const int ay = (sy + y) & (H - 1);
                for (int x = x0; x < x1; ++x) out[x] = scale * a[(sx + x) & (W - 1)][ay];
            }
        }
    });
    return 0;
}

}  // namespace OZOengine
