/*
 * Converts byte planes to 16-bit hue, saturation and intensity, turns float planes of those back
 * into bytes, and projects three colour planes onto their principal axes. The two colour
 * conversions stand alone and do not undo each other's scaling. The projection is a chain: channel
 * means and covariance feed an eigen solver, its sorted vectors weight the centred channels, and
 * the 16-bit variant shifts the first resulting plane to start at zero. The parallel loops write
 * only to slots picked by their own index, so they need no locks.
 */
#include "engine/statistics/colour_transforms.h"

#include <cmath>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/core/status_codes.h"
#include "engine/kernels/exact_sum.h"
#include "engine/kernels/jacobi_eigen.h"
#include "engine/kernels/sums.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace {
constexpr int64_t kPixelChunk = int64_t(1) << 15;
}

void RgbToHsi16(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int64_t count, uint16_t* intensity,
                uint16_t* saturation, uint16_t* hue) {
    ozo::ParallelRows(count, kPixelChunk, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            const int R = red[i], G = green[i], B = blue[i];
            // Grey leaves early because black would make m zero in the saturation division below.
            // Its intensity scale differs from the coloured one: white gives 255 x 255 = 65025,
            // while (255, 255, 254) gives 65449.
            if (R == G && G == B) {
                intensity[i] = uint16_t(R * 255);
                saturation[i] = 0;
                hue[i] = 0;
                continue;
            }
            const double r = R / 255.0, g = G / 255.0, b = B / 255.0;
            const double m = (r + g + b) / 3;
            const double least = r < g ? (r < b ? r : b) : (g < b ? g : b);
            intensity[i] = ConvertValue<uint16_t>(m * 65535);
            saturation[i] = ConvertValue<uint16_t>((1 - least / m) * 65535);
            // The sum under the root cannot go negative: (r - b)(g - b) is below zero only when b
            // lies between r and g, and then its size is at most a quarter of (r - g)^2.
            const double root = std::sqrt((r - g) * (r - g) + (r - b) * (g - b));
            double theta = 0.0;
            if (root != 0.0) {
                double c = ((r - g) + (r - b)) / 2 / root;
                c = c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c;
                theta = std::acos(c);
                // The arccos covers only half a turn, so b > g selects the other half. Pure blue
                // has c = -0.5 and theta = 2 pi / 3, which becomes 4 pi / 3, a hue of about 43690.
                if (b > g) theta = kTwoPi - theta;
            }
            hue[i] = ConvertValue<uint16_t>(theta / kTwoPi * 65535);
        }
    });
}

namespace {

constexpr float kTurn = 6.2831855f;
// Beyond this many turns the hue is brought near the range by a remainder first, so that the
// stepping stays short; nearer hues step exactly as always.
constexpr float kMaxSteppedHue = 256 * kTurn;

// The hue wrapped into [0, 2 pi); a non-finite hue is returned as it is.
inline float WrapHue(float h) {
    // Subtracting a turn from infinity leaves infinity, so the loops below would never end.
    if (!std::isfinite(h)) return h;
    // The remainder is also needed for the loops to end: near 1e9 neighbouring floats are 64
    // apart, and taking off one turn changes nothing. The order of the loops matters too: -1e-9
    // plus a turn rounds to kTurn itself, which the second loop brings back to 0.
    if (std::fabs(h) > kMaxSteppedHue) h = std::fmod(h, kTurn);
    while (h < 0.0f) h += kTurn;
    while (h >= kTurn) h -= kTurn;
    return h;
}

inline uint8_t ChannelByte(float x) {
    // Written as a negated comparison so that a NaN also becomes 1 and ends as 255.
    if (!(x < 1.0f)) x = 1.0f;
    return ConvertValue<uint8_t>(x * 255.0f);
}

}  // namespace

void HsiToRgb(const float* intensity, const float* saturation, float* hue, int64_t count, uint8_t* red,
              uint8_t* green, uint8_t* blue) {
    constexpr double kSector1 = 2.0943951023931957, kSector2 = 4.188790204786391, kThirdPi = 1.0471975511965979;
    ozo::ParallelRows(count, kPixelChunk, [&](int64_t first, int64_t last) {
        for (int64_t p = first; p < last; ++p) {
            float h = hue[p];
            if (std::isfinite(h)) {
                h = WrapHue(h);
                hue[p] = h;
            } else {
                // Both sector tests fail for a NaN, so either infinity lands in the last branch,
                // where red and blue become 255 and only green follows intensity and saturation.
                h = std::nanf("");
            }
            const float S = saturation[p];
            if (h == 0.0f && S == 0.0f) {
                const uint8_t v = ConvertValue<uint8_t>(intensity[p]);
                red[p] = green[p] = blue[p] = v;
                continue;
            }
            const float i = intensity[p] / 255.0f;
            // The angle counts from the start of its sector and stays below 2 pi / 3, which keeps
            // the divisor's cosine at about 0.5 or more. With i = 1/3, S = 1 and angle 0 the ratio
            // is 2 and the result 1: pure red, as the other two channels come out 0.
            auto rise = [&](float angle) {
                return i * (1.0f + S * float(std::cos(double(angle)) / std::cos(kThirdPi - double(angle))));
            };
            float R, G, B;
            if (double(h) < kSector1) {
                B = i * (1.0f - S);
                R = rise(h);
                // The three channels sum to 3i, so the last one is what the other two leave.
                G = 3.0f * i - (R + B);
            } else if (double(h) < kSector2) {
                const float a = float(double(h) - kSector1);
                R = i * (1.0f - S);
                G = rise(a);
                B = 3.0f * i - (R + G);
            } else {
                const float a = float(double(h) - kSector2);
                G = i * (1.0f - S);
                B = rise(a);
                R = 3.0f * i - (G + B);
            }
            red[p] = ChannelByte(R);
            green[p] = ChannelByte(G);
            blue[p] = ChannelByte(B);
        }
    });
}

void ChannelCovariance(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int height, int width,
                       double covariance[3][3], double means[3]) {
    const int64_t n = int64_t(width) * height;
    const uint8_t* planes[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) means[c] = ExactSum(planes[c], n) / double(n);
    // Row sums of the six products, each exact in 64 bits (255^2 x 2^31 columns stays below 2^47).
    std::vector<int64_t> rows(size_t(height) * 6);
    // The index counts rows here, hence 16 instead of kPixelChunk. Each row fills its own six
    // slots.
    ozo::ParallelRows(height, 16, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            const int64_t base = y * width;
            int64_t s[6] = {};
            for (int64_t x = 0; x < width; ++x) {
                const int64_t r = red[base + x], g = green[base + x], b = blue[base + x];
                s[0] += r * r;
                s[1] += r * g;
                s[2] += r * b;
                s[3] += g * g;
                s[4] += g * b;
                s[5] += b * b;
            }
            for (int k = 0; k < 6; ++k) rows[size_t(y) * 6 + size_t(k)] = s[k];
        }
    });
    double sums[6] = {};
    // Added on one thread in a fixed order, because rounding in double depends on the order of the
    // additions.
    for (int64_t y = 0; y < height; ++y)
        for (int k = 0; k < 6; ++k) sums[k] += double(rows[size_t(y) * 6 + size_t(k)]);
    // k walks the upper triangle in the order s was filled: rr, rg, rb, gg, gb, bb. Change both
    // together. Red values 0 and 10 give 100 / 2 - 5 x 5 = 25.
    int k = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j, ++k) covariance[i][j] = covariance[j][i] = sums[k] / double(n) - means[i] * means[j];
}

void PrincipalComponents3(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int height, int width,
                          float* first, float* second, float* third) {
    double covariance[3][3], means[3];
    ChannelCovariance(red, green, blue, height, width, covariance, means);
    // One-based rows for the eigen solver.
    float a[4][4] = {}, v[4][4] = {}, values[4] = {}, work1[4] = {}, work2[4] = {};
    float* aRows[4] = {a[0], a[1], a[2], a[3]};
    float* vRows[4] = {v[0], v[1], v[2], v[3]};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i + 1][j + 1] = float(covariance[i][j]);
    int rotations = 0;
    JacobiEigen(aRows, 3, values, vRows, rotations, work1, work2);
    // Must run before v is read: the loop below takes column 1 as the largest eigenvalue's vector.
    SortEigen(values, vRows, 3);
    float* outputs[3] = {first, second, third};
    const int64_t n = int64_t(width) * height;
    ozo::ParallelRows(n, kPixelChunk, [&](int64_t p0, int64_t p1) {
        for (int k = 0; k < 3; ++k) {
            float* out = outputs[k];
            if (!out) continue;
            // Eigenvectors are the columns of v, so component k reads column k + 1 down the red,
            // green and blue rows.
            const double vr = v[1][k + 1], vg = v[2][k + 1], vb = v[3][k + 1];
            for (int64_t p = p0; p < p1; ++p)
                out[p] = float(vr * (red[p] - means[0]) + vg * (green[p] - means[1]) + vb * (blue[p] - means[2]));
        }
    });
}

int FirstComponentTo16Bit(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int height, int width,
                          uint16_t* destination) {
    const int64_t n = int64_t(width) * height;
    // Only the first component is kept, so only its plane is made.
    float* component = static_cast<float*>(TryAllocateImageMemory(sizeof(float) * size_t(n > 0 ? n : 1)));
    if (!component) return ST_NO_MEMORY_FLOATS;
    // Owns the plane from here on, so it is released even when the eigen solver throws.
    ImageMemory<float> owner(component);
    PrincipalComponents3(red, green, blue, height, width, component, nullptr, nullptr);
    if (n <= 0) return 0;
    // The components are centred on the means, so the minimum is normally negative and its
    // magnitude lifts it to 0. With a minimum of -120.5, a value of 30.75 is stored as 151. Unit
    // eigenvectors keep the spread below 442, far inside 16 bits.
    const float shift = std::fabs(MinOfArray(component, n));
    ozo::ParallelRows(n, kPixelChunk, [&](int64_t p0, int64_t p1) {
        for (int64_t p = p0; p < p1; ++p) destination[p] = ConvertValue<uint16_t>(component[p] + shift);
    });
    return 0;
}

}  // namespace OZOengine
