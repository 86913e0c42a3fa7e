/*
 * Compares a centred spectrum with its own conjugate mirrored through the centre, or rebuilds one
 * half from the other. The rows between 0 and the centre row, and the left halves of those two
 * rows, are the source for the mirrored positions. SymmetricSpectrumRow works out a single row of
 * that result from unchanged data, so its rules have to change together with those of
 * MakeSpectrumSymmetric.
 */
#include "io/spectrum_symmetry.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace OZOio {

namespace {

// Conjugation flips the sign bit, so zeros and NaNs change sign too.
inline double FlipSign(double v) {
    return std::bit_cast<double>(std::bit_cast<uint64_t>(v) ^ (uint64_t{1} << 63));
}

// s & (s - 1) clears the lowest set bit, leaving 0 for a power of two: 16 & 15 is 0, but 24 & 23
// is 16.
bool IsSpectrumSide(int s) { return s >= 16 && s <= (1 << 20) && (s & (s - 1)) == 0; }

class Planes {
public:
    Planes(const double* data, int height, int width)
        : re_(data), im_(data + static_cast<size_t>(height) * static_cast<size_t>(width)),
          width_(width) {}
    size_t At(int row, int col) const {
        return static_cast<size_t>(row) * static_cast<size_t>(width_) + static_cast<size_t>(col);
    }
    double Re(int row, int col) const { return re_[At(row, col)]; }
    double Im(int row, int col) const { return im_[At(row, col)]; }
    // a equals the conjugate of b.
    bool Conjugate(int ra, int ca, int rb, int cb) const {
        // Exact comparison: 0 and -0 count as equal, while a NaN on either side makes the pair
        // fail.
        return Re(ra, ca) == Re(rb, cb) && Im(ra, ca) == -Im(rb, cb);
    }

private:
    const double* re_;
    const double* im_;
    int width_;
};

// The % operator keeps the sign of v, hence the second step: Wrap(-1, 8) is (-1 + 8) % 8 = 7.
inline int Wrap(int v, int n) { return ((v % n) + n) % n; }

}  // namespace

bool IsCentredSpectrum(const double* data, int height, int width) {
    if (!data || !IsSpectrumSide(width) || !IsSpectrumSide(height)) return false;
    const Planes p(data, height, width);
    const int h2 = height / 2;
    const int w2 = width / 2;
    if (p.Im(0, 0) != 0 || p.Im(0, w2) != 0 || p.Im(h2, 0) != 0 || p.Im(h2, w2) != 0) return false;
    for (int i = 1; i < h2; ++i) {
        // With width 8, j = 4 pairs column 0 with itself and j = 5 pairs column 1 with column 7.
        // Column w2 would be j = 0 and is compared after the loop.
        for (int j = 1; j < width; ++j) {
            if (!p.Conjugate(h2 + i, Wrap(w2 + j, width), h2 - i, Wrap(w2 - j, width))) return false;
        }
        if (!p.Conjugate(h2 + i, w2, h2 - i, w2)) return false;
    }
    // Rows h2 and 0 are their own mirrors, so their right halves are compared with their left
    // halves.
    for (int j = 1; j < w2; ++j) {
        if (!p.Conjugate(h2, w2 + j, h2, w2 - j)) return false;
        if (!p.Conjugate(0, w2 + j, 0, w2 - j)) return false;
    }
    return true;
}

void MakeSpectrumSymmetric(double* data, int height, int width) {
    if (!data || height <= 0 || width <= 0) return;
    const size_t plane = static_cast<size_t>(height) * static_cast<size_t>(width);
    double* re = data;
    double* im = data + plane;
    auto at = [width](int row, int col) {
        return static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col);
    };
    const int h2 = height / 2;
    const int w2 = width / 2;
    im[at(h2, w2)] = 0;
    im[at(h2, 0)] = 0;
    im[at(0, 0)] = 0;
    for (int i = 1; i < h2; ++i) {
        // This loop writes below row h2 and reads above it, so no source is overwritten before
        // use.
        for (int j = 1; j < width; ++j) {
            const size_t to = at(h2 + i, Wrap(w2 + j, width));
            const size_t from = at(h2 - i, Wrap(w2 - j, width));
            re[to] = re[from];
            im[to] = FlipSign(im[from]);
        }
        re[at(h2 + i, w2)] = re[at(h2 - i, w2)];
        im[at(h2 + i, w2)] = FlipSign(im[at(h2 - i, w2)]);
    }
    for (int row : {h2, 0}) {
        for (int j = 1; j < w2; ++j) {
            re[at(row, w2 + j)] = re[at(row, w2 - j)];
            im[at(row, w2 + j)] = FlipSign(im[at(row, w2 - j)]);
        }
    }
}

void SymmetricSpectrumRow(const double* data, int height, int width, int row, double* real,
                          double* imaginary) {
    const size_t plane = static_cast<size_t>(height) * static_cast<size_t>(width);
    const double* re = data;
    const double* im = data + plane;
    const size_t w = static_cast<size_t>(width);
    const int h2 = height / 2;
    const int w2 = width / 2;
    // The bound is 2 * h2 rather than height because of odd heights: with height 7, rows 4 and 5
    // are mirrored and row 6 is copied as it is.
    if (row > h2 && row < 2 * h2) {
        // Mirror of row 2·h2 − row through the centre, conjugated.
        const size_t from = static_cast<size_t>(2 * h2 - row) * w;
        for (int c = 0; c < width; ++c) {
            const size_t sc = static_cast<size_t>(Wrap(2 * w2 - c, width));
            real[c] = re[from + sc];
            imaginary[c] = FlipSign(im[from + sc]);
        }
        return;
    }
    const size_t start = static_cast<size_t>(row) * w;
    std::memcpy(real, re + start, w * sizeof(double));
    std::memcpy(imaginary, im + start, w * sizeof(double));
    if (row != 0 && row != h2) return;
    imaginary[0] = 0;
    if (row == h2) imaginary[w2] = 0;
    // The left half of the copied row is still untouched here, so it can serve as the source for
    // the right half.
    for (int j = 1; j < w2; ++j) {
        real[w2 + j] = real[w2 - j];
        imaginary[w2 + j] = FlipSign(imaginary[w2 - j]);
    }
}

}  // namespace OZOio
