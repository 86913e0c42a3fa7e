#pragma once
// Drawings that replace every element of a plane: the inscribed ellipse and the Gaussian bell, and
// the steps that bring a convolution kernel to odd size and centre it for a Fourier convolution.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/kernels/number_rules.h"

namespace OZOengine {

namespace generators {

// The terms of the ellipse test along one dimension of n pixels (n >= 2): x^2 / a^2 for the integer
// offsets of an odd n, x^2 / A^2 for the half-integer offsets of an even n, and whether the offset
// is 0.
inline void EllipseTerms(int n, std::vector<double>& terms, std::vector<bool>& centre) {
    terms.resize(size_t(n));
    centre.resize(size_t(n));
    const int64_t half = n / 2;
    if (n % 2 != 0) {
        const int64_t half2 = half * half;
        for (int64_t k = 0; k < n; ++k) {
            const int64_t x = k - half;
            terms[size_t(k)] = x == 0 ? 0.0 : double(x * x) / double(half2);
            centre[size_t(k)] = x == 0;
        }
    } else {
        // The semi-axis of an even side, formed as written: sqrt((n-1)^2 + 1) * (n-1) * 0.5 / (n-1).
        const int64_t m = int64_t(n) - 1;
        const double semi = std::sqrt(double(m * m + 1)) * double(m) * 0.5 / double(m);
        const double a2 = semi * semi;
        for (int64_t k = 0; k < n; ++k) {
            const double x = double(k - half) + 0.5;
            terms[size_t(k)] = x * x / a2;
            centre[size_t(k)] = false;
        }
    }
}

}  // namespace generators

// Writes the ellipse inscribed in a width x height plane, row by row: inside elements get inside,
// the others outside. 750 for a zero width, 752 for a zero height, nothing written.
template <class T>
int EllipseFillKernel(T* elements, int width, int height, T inside, T outside = T(0)) {
    if (width == 0) return ST_ELLIPSE_ZERO_X_AXIS;
    if (height == 0) return ST_ELLIPSE_ZERO_Y_AXIS;
    const int64_t w = width;
    if (width == 1 || height == 1) {
        for (int64_t i = 0; i < w * height; ++i) elements[i] = inside;
        return 0;
    }
    std::vector<double> columnTerms, rowTerms;
    std::vector<bool> columnCentre, rowCentre;
    generators::EllipseTerms(width, columnTerms, columnCentre);
    generators::EllipseTerms(height, rowTerms, rowCentre);
    const bool oddW = width % 2 != 0;
    const bool oddH = height % 2 != 0;
    constexpr double tolerance = 0.000001;
    for (int64_t y = 0; y < height; ++y) {
        T* row = elements + y * w;
        for (int64_t x = 0; x < w; ++x) {
            const double t = columnTerms[size_t(x)] + rowTerms[size_t(y)];
            const bool rowOffset = !rowCentre[size_t(y)];
            const bool columnOffset = !columnCentre[size_t(x)];
            bool outsideIt;
            if (oddW && oddH) outsideIt = t > 1.0 || (t == 1.0 && rowOffset && columnOffset);
            else if (!oddW && !oddH) outsideIt = t - tolerance > 1.0;
            else if (!oddW) outsideIt = t - tolerance > 1.0 || (t == 1.0 && rowOffset);
            else outsideIt = t - tolerance > 1.0 || (t == 1.0 && columnOffset);
            row[x] = outsideIt ? outside : inside;
        }
    }
    return 0;
}

// The amplitude as an element type takes it: integral types its truncated low bits, float rounded.
template <class T>
double GaussianAmplitude(double amplitude) {
    return double(StoreTruncated<T>(amplitude));
}

// A * exp(-((j - cx)^2 + (i - cy)^2) / (sigma * 2 * sigma)) for column j and row i, centre
// ((W - 1) / 2, (H - 1) / 2), in storage order; with normalise every element is then divided by
// the sum of the stored elements, accumulated while writing.
template <class T>
int GaussianFillKernel(double amplitude, double sigma, int height, int width, T* elements, bool normalise) {
    const double a = GaussianAmplitude<T>(amplitude);
    const double cx = double(width - 1) / 2.0;
    const double cy = double(height - 1) / 2.0;
    const double twoSigma2 = sigma * 2.0 * sigma;
    const int64_t w = width;
    const int64_t n = w * int64_t(height);
    double sum = 0.0;
    for (int64_t i = 0; i < height; ++i) {
        const double dy = double(i) - cy;
        for (int64_t j = 0; j < w; ++j) {
            const double dx = double(j) - cx;
            const T g = StoreTruncated<T>(a * std::exp(-((dx * dx + dy * dy) / twoSigma2)));
            elements[i * w + j] = g;
            sum += double(g);
        }
    }
    if (normalise)
        for (int64_t k = 0; k < n; ++k) elements[k] = StoreTruncated<T>(double(elements[k]) / sum);
    return 0;
}

// Copies a rows x columns block into a target of targetRows x targetColumns at the offsets
// ((targetRows - rows) / 2, (targetColumns - columns) / 2).
template <class T>
void CentreBlock(const T* block, int rows, int columns, T* target, int targetRows, int targetColumns) {
    const int64_t top = (int64_t(targetRows) - rows) / 2;
    const int64_t left = (int64_t(targetColumns) - columns) / 2;
    for (int64_t r = 0; r < rows; ++r)
        std::memcpy(target + (r + top) * targetColumns + left, block + r * columns, size_t(columns) * sizeof(T));
}

// The odd-sized copy of a rows x columns kernel into `out` (odd sizes, zeroed by the caller): an odd
// side is copied unchanged, an even one widened by one with a half-pixel shift, each new element the
// mean of two neighbours; the kernel's sum is kept. 408 when the work arrays cannot be had.
template <class T>
int MakeOddSizedCopy(const T* kernel, int rows, int columns, T* out) {
    static_assert(std::is_floating_point_v<T>);
    const int64_t h = rows, w = columns;
    const int64_t oddH = 2 * (h / 2) + 1, oddW = 2 * (w / 2) + 1;
    // U: every element as a 2 x 2 block; T: U centred in twice the odd size.
    std::vector<T> up, centred;
    try {
        up.assign(size_t(4 * h * w), T(0));
        centred.assign(size_t(4 * oddH * oddW), T(0));
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    } catch (const std::length_error&) {
        return ST_NO_MEMORY;
    }
    for (int64_t y = 0; y < 2 * h; ++y)
        for (int64_t x = 0; x < 2 * w; ++x) up[size_t(y * 2 * w + x)] = kernel[(y / 2) * w + x / 2];
    CentreBlock(up.data(), int(2 * h), int(2 * w), centred.data(), int(2 * oddH), int(2 * oddW));
    const T quarter = T(0.25);
    T newSum = 0;
    for (int64_t y = 0; y < oddH; ++y) {
        for (int64_t x = 0; x < oddW; ++x) {
            const T* t = centred.data() + (2 * y) * (2 * oddW) + 2 * x;
            const T* u = t + 2 * oddW;
            T mean = 0;
            for (T e : {t[0], t[1], u[0], u[1]})
                if (e != 0) mean += quarter * e;
            if (mean != 0 && mean == mean) {
                out[y * oddW + x] = mean;
                newSum += mean;
            }
        }
    }
    T sum = 0;
    for (int64_t i = 0; i < h * w; ++i) sum += kernel[i];
    if (newSum != 0 && newSum != sum) {
        const T factor = sum / newSum;
        for (int64_t i = 0; i < oddH * oddW; ++i) out[i] *= factor;
    }
    return 0;
}

// Fills target (targetRows x targetColumns doubles) with fill, then copies the odd-sized kernel
// into it, converted to double, its centre row on row targetRows / 2 and its centre column on
// column targetColumns / 2 (the kernel is not larger than the target).
template <class T>
void PlaceCentred(const T* kernel, int rows, int columns, double* target, int targetRows, int targetColumns,
                  double fill) {
    const int64_t n = int64_t(targetRows) * targetColumns;
    for (int64_t i = 0; i < n; ++i) target[i] = fill;
    const int64_t top = targetRows / 2 - rows / 2;
    const int64_t left = targetColumns / 2 - columns / 2;
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < columns; ++c) target[(r + top) * targetColumns + c + left] = double(kernel[r * columns + c]);
}

}  // namespace OZOengine
