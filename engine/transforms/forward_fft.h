#pragma once
// Forward FFT of an image plane into a centred spectrum.
//
// The source (w x h, row by row) is placed in a W x H work array a[x][y] at (tx, ty) = (W/2 - w/2,
// H/2 - h/2); the inner part of each margin gets the image mirrored about its edge row or column
// (without repeating it) and faded by T(N, k) = tanh((N - k + 1) * 2.71828183 / N), k counted outwards
// from the image in a band of N; the outer part stays 0. Band widths: left Lb = tx/2, right
// Rb = W - Lb - w - tx, top Tb = ty/2, bottom Bb = H - Tb - h - ty. Corners are weighted as
// column weight * (row weight * value). A source with fewer rows or columns than a band needs
// clamps the mirrored index into the image.
//
// The transform (RealDft2D, positive exponent) is unpacked into the destination's real and
// imaginary planes (W x H doubles each) with the zero frequency at (W/2, H/2): coefficient (k1, k2)
// at ((W/2 + k1) mod W, (H/2 + k2) mod H), both halves of the spectrum, each pixel written once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/transforms/real_dft_2d.h"
#include "platform/parallel.h"

namespace OZOengine {

// Square tiles in which the work array (x-major) and image-layout planes (y-major) meet.
constexpr int kFftTile = 32;

// Source rows ahead that the forward placement asks for before it needs them.
constexpr int kFftPrefetchRows = 48;

// Runs body(i) for i in [0, count), shared among threads only when each thread gets at least about
// 64K elements of work (work: elements per item), since small transforms lose more to starting threads.
template <class Body>
void ParallelFftItems(int64_t count, int64_t work, Body&& body) {
    const int64_t minimum = work > 0 ? (int64_t(1) << 16) / work : 1;
    ozo::ParallelRowsShared(count, minimum > 1 ? minimum : 1, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) body(i);
    });
}

// Weight of the k-th pixel (1 next to the image) of a taper band of n pixels.
inline double TaperWeight(int n, int k) { return std::tanh(double(n - k + 1) * 2.71828183 / double(n)); }

// Where each work-array index along one axis reads the source and with what weight: the image
// itself (weight 1), a band (mirrored, clamped index and its taper weight), or 0 (index -1).
struct FftAxisMap {
    std::vector<int> index;
    std::vector<double> weight;

    // size: spectrum side; length: image side; offset: placement; before, after: band widths.
    FftAxisMap(int size, int length, int offset, int before, int after)
        : index(size_t(size), -1), weight(size_t(size), 0.0) {
        for (int i = 0; i < length; ++i) {
            index[size_t(offset + i)] = i;
            weight[size_t(offset + i)] = 1.0;
        }
        for (int k = 1; k <= before; ++k) {
            index[size_t(offset - k)] = std::min(k, length - 1);
            weight[size_t(offset - k)] = TaperWeight(before, k);
        }
        for (int k = 1; k <= after; ++k) {
            index[size_t(offset + length - 1 + k)] = std::max(length - 1 - k, 0);
            weight[size_t(offset + length - 1 + k)] = TaperWeight(after, k);
        }
    }
};

// Fills a[x][y] for x in [x0, x1), y in [y0, y1) from the source through the two axis maps, in tiles.
template <class T>
void FillWorkRegion(const T* source, int w, double** a, const FftAxisMap& xs, const FftAxisMap& ys, int x0, int x1,
                    int y0, int y1) {
    if (x0 >= x1 || y0 >= y1) return;
    const int64_t tiles = (x1 - x0 + kFftTile - 1) / kFftTile;
    ParallelFftItems(tiles, int64_t(kFftTile) * (y1 - y0), [&](int64_t t) {
        const int xa = x0 + int(t) * kFftTile, xb = std::min(xa + kFftTile, x1);
        for (int ya = y0; ya < y1; ya += kFftTile) {
            const int yb = std::min(ya + kFftTile, y1);
            for (int x = xa; x < xb; ++x) {
                const int sx = xs.index[size_t(x)];
                const double cw = xs.weight[size_t(x)];
                double* column = a[x];
                for (int y = ya; y < yb; ++y) {
                    const int sy = ys.index[size_t(y)];
                    if (sx < 0 || sy < 0) {
                        column[y] = 0.0;
                        continue;
                    }
                    const double value = double(source[int64_t(sy) * w + sx]);
                    column[y] = cw * (ys.weight[size_t(y)] * value);
                }
            }
        }
    });
}

// The four bands and four corners around an image placed at (tx, ty); 0, or 2011 for a negative
// band width (nothing written then).
template <class T>
int MirrorTaperMargins(const T* source, int h, int w, double** a, int H, int W, int ty, int tx) {
    const int lb = tx / 2, rb = W - lb - w - tx;
    const int tb = ty / 2, bb = H - tb - h - ty;
    if (lb < 0 || rb < 0 || tb < 0 || bb < 0 || tx < 0 || ty < 0) return ST_MIRROR_BORDER_TOO_WIDE;
    const FftAxisMap xs(W, w, tx, lb, rb);
    const FftAxisMap ys(H, h, ty, tb, bb);
    const int left = tx - lb, right = tx + w + rb;
    FillWorkRegion(source, w, a, xs, ys, left, right, ty - tb, ty);          // top band and corners
    FillWorkRegion(source, w, a, xs, ys, left, right, ty + h, ty + h + bb);  // bottom band and corners
    FillWorkRegion(source, w, a, xs, ys, left, tx, ty, ty + h);              // left band
    FillWorkRegion(source, w, a, xs, ys, tx + w, right, ty, ty + h);         // right band
    return 0;
}

// The work array column by column: a[x][y] for every y, from the source through the two axis maps
// (zero where either map has no source index), as the margins and the image are defined above.
template <class T>
struct FftPlacement {
    const T* source;
    int w;
    FftAxisMap xs, ys;

    // Columns [first, last) of a, at most 8 (a batch of the transform), row of the source by row.
    void FillColumns(int first, int last, double** a) const {
        const int H = int(ys.index.size());
        int live[8], count = 0;
        for (int x = first; x < last; ++x) {
            if (xs.index[size_t(x)] < 0) std::memset(a[x], 0, sizeof(double) * size_t(H));
            else live[count++] = x;
        }
        if (count == 0) return;
        for (int y = 0; y < H; ++y) {
            const int sy = ys.index[size_t(y)];
            if (sy < 0) {
                for (int k = 0; k < count; ++k) a[live[k]][y] = 0.0;
                continue;
            }
            const double rowWeight = ys.weight[size_t(y)];
            const T* row = source + int64_t(sy) * w;
            // Inside the image both weights are 1 and the product is the value itself.
            for (int k = 0; k < count; ++k) {
                const int x = live[k];
                a[x][y] = xs.weight[size_t(x)] * (rowWeight * double(row[xs.index[size_t(x)]]));
            }
        }
    }

    // Rows [first, last) of the transform's input (columns of the work array, at most twice
    // RealDftLanes), as RealDftForwardStreams::FillRows places them.
    void FillLanes(int first, int last, double* const* re, double* const* im, const int64_t* at) const {
        constexpr int kMost = 2 * RealDftLanes;
        const int H = int(ys.index.size()), count = last - first;
        int sx[kMost];
        double cw[kMost];
        bool plain = count == kMost;
        for (int b = 0; b < count; ++b) {
            sx[b] = xs.index[size_t(first + b)];
            cw[b] = xs.weight[size_t(first + b)];
            plain = plain && sx[b] == sx[0] + b && cw[b] == 1.0;
        }
        for (int y = 0; y < H; ++y) {
            double* out[2] = {(y & 1 ? im[0] : re[0]) + at[y >> 1], (y & 1 ? im[1] : re[1]) + at[y >> 1]};
            const int sy = ys.index[size_t(y)];
            if (sy < 0) {
                for (int b = 0; b < count; ++b) out[b / RealDftLanes][b % RealDftLanes] = 0.0;
                continue;
            }
            const double rowWeight = ys.weight[size_t(y)];
            const T* row = source + int64_t(sy) * w;
            // Source rows lie far apart, where the processor's own prefetching does not follow.
            if (y + kFftPrefetchRows < H) {
                const int ahead = ys.index[size_t(y + kFftPrefetchRows)];
                if (ahead >= 0) __builtin_prefetch(source + int64_t(ahead) * w + (sx[0] >= 0 ? sx[0] : 0));
            }
            if (plain && rowWeight == 1.0) {
                // Both weights 1: the product is the value itself.
                for (int b = 0; b < RealDftLanes; ++b) out[0][b] = double(row[sx[0] + b]);
                for (int b = 0; b < RealDftLanes; ++b) out[1][b] = double(row[sx[0] + RealDftLanes + b]);
                continue;
            }
            for (int b = 0; b < count; ++b)
                out[b / RealDftLanes][b % RealDftLanes] = sx[b] < 0 ? 0.0 : cw[b] * (rowWeight * double(row[sx[b]]));
        }
    }
};

// The placement of a source in a W x H spectrum, or 2011 when a band would be negative.
template <class T>
int MakeFftPlacement(const T* source, int h, int w, int H, int W, std::unique_ptr<FftPlacement<T>>& placement) {
    const int tx = W / 2 - w / 2, ty = H / 2 - h / 2;
    if (tx < 0 || ty < 0 || w > W || h > H) return ST_MIRROR_BORDER_TOO_WIDE;
    const int lb = tx / 2, rb = W - lb - w - tx;
    const int tb = ty / 2, bb = H - tb - h - ty;
    if (lb < 0 || rb < 0 || tb < 0 || bb < 0) return ST_MIRROR_BORDER_TOO_WIDE;
    placement.reset(new FftPlacement<T>{source, w, FftAxisMap(W, w, tx, lb, rb), FftAxisMap(H, h, ty, tb, bb)});
    return 0;
}

// Places the source in the middle of the work array, fills its margins and zeroes the rest.
template <class T>
int FftCopyCentred(const T* source, int h, int w, int H, int W, double** a) {
    std::unique_ptr<FftPlacement<T>> placement;
    if (const int status = MakeFftPlacement(source, h, w, H, W, placement)) return status;
    ParallelFftItems((W + 7) / 8, int64_t(8) * H, [&](int64_t t) {
        const int first = int(t) * 8;
        placement->FillColumns(first, std::min(first + 8, W), a);
    });
    return 0;
}

// Writes the packed transform's column pairs, as the forward transform hands them over, into the
// centred real and imaginary planes (W x H each).
class CentredSpectrumWriter {
public:
    CentredSpectrumWriter(int H, int W, double* real, double* imaginary)
        : H_(H), W_(W), real_(real), imaginary_(imaginary) {}
    void Take(int first, int last, const double* re, const double* im) const;

private:
    void TakeInSlices(int first, int last, const double* re, const double* im, bool streamed) const;

    int H_, W_;
    double* real_;
    double* imaginary_;
};

// The whole forward transform: 0, 408 when the work array cannot be had, or the placement's
// status. H and W are powers of two at least as large as h and w. The placement fills the work
// array batch by batch as the first pass reads it, and the last pass writes the centred planes.
template <class T>
int ForwardFftKernel(const T* source, int h, int w, int H, int W, double* destination) {
    std::unique_ptr<FftPlacement<T>> placement;
    if (const int status = MakeFftPlacement(source, h, w, H, W, placement)) return status;
    double** a = AllocDouble2D(W, H);
    if (!a) return ST_NO_MEMORY;
    struct Release {
        double** a;
        ~Release() { FreeDouble2D(a); }
    } release{a};
    struct Streams final : RealDftForwardStreams {
        const FftPlacement<T>& placement;
        CentredSpectrumWriter writer;
        Streams(const FftPlacement<T>& p, CentredSpectrumWriter w) : placement(p), writer(w) {}
        void FillRows(int first, int last, double* const* re, double* const* im, const int64_t* at) const override {
            placement.FillLanes(first, last, re, im, at);
        }
        void TakeColumns(int first, int last, const double* re, const double* im) const override {
            writer.Take(first, last, re, im);
        }
    } streams(*placement, CentredSpectrumWriter(H, W, destination, destination + int64_t(W) * H));
    RealDft2DForward(W, H, a, streams);
    return 0;
}

}  // namespace OZOengine
