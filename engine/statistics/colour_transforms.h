#pragma once
// Hue, saturation and intensity, and the principal components of the three colour channels, over
// plain planes. Pure functions; the per-pixel loops are split over threads by index range, and
// each pixel depends on its own inputs only, so any thread count gives the same bytes.
#include <cmath>
#include <cstdint>

#include "engine/kernels/convert_pixels.h"

namespace OZOengine {

constexpr double kTwoPi = 6.283185307179586;

// Hue in radians in [0, 2 pi) of integer channels: arccos of ((R-G)+(R-B))/2 over the root of
// (R-G)^2 + (R-B)(G-B), 0 when the root is 0, 2 pi minus that when B > G. Real is the precision of
// the root (float or double); the arccos is taken in double. The cosine is kept within [-1, 1]
// so that rounding cannot make a NaN.
template <class Real>
inline double HueOf(int R, int G, int B) {
    const Real root = std::sqrt(Real(R - G) * Real(R - G) + Real(R - B) * Real(G - B));
    if (root == Real(0)) return 0.0;
    double c = double(Real((R - G) + (R - B)) / Real(2) / root);
    c = c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c;
    const double theta = std::acos(c);
    return B > G ? kTwoPi - theta : theta;
}

// 1 - min(R, G, B) / ((R + G + B) / 3) in the precision Real; 0 for black.
template <class Real>
inline Real SaturationOf(int R, int G, int B) {
    const int sum = R + G + B;
    if (sum == 0) return Real(0);
    const int least = R < G ? (R < B ? R : B) : (G < B ? G : B);
    return Real(1) - Real(least) / (Real(sum) / Real(3));
}

// Per pixel: intensity, saturation and hue on a 16-bit scale. Grey pixels (black and white
// included) give intensity value x 255, saturation and hue 0; others intensity trunc(m x 65535),
// saturation trunc((1 - min / m) x 65535), hue trunc(theta / 2 pi x 65535) on channels / 255.
void RgbToHsi16(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int64_t count, uint16_t* intensity,
                uint16_t* saturation, uint16_t* hue);

// Per pixel, in single precision: the hue is wrapped into [0, 2 pi) and written back (a non-finite
// hue is left as it is and coloured as a NaN); then the colour of the sector, each channel cut at
// 1 and scaled to a byte. Hue and saturation both 0 give grey of the intensity.
void HsiToRgb(const float* intensity, const float* saturation, float* hue, int64_t count, uint8_t* red,
              uint8_t* green, uint8_t* blue);

// Means (exact sums / N) and the population covariance of three byte planes; products are summed
// exactly in 64-bit integers within a row, rows accumulated in double in row order.
void ChannelCovariance(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int height, int width,
                       double covariance[3][3], double means[3]);

// The principal components of three byte planes as float planes, first = largest eigenvalue.
// second and third may be null to skip them. Throws 7500 when the eigenvectors do not converge.
void PrincipalComponents3(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int height, int width,
                          float* first, float* second, float* third);

// The first principal component shifted by its minimum's magnitude and truncated to 16 bits.
// 436 when its float work plane cannot be had.
int FirstComponentTo16Bit(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int height, int width,
                          uint16_t* destination);

}  // namespace OZOengine
