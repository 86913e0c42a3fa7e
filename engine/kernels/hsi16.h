#pragma once
// Colour from 16-bit intensity, saturation and hue, the inverse of RgbToHsi16.
#include <cmath>
#include <cstdint>

#include "platform/parallel.h"

namespace OZOengine {

// Per pixel: hue and saturation 0 give grey I / 255 (at most 255); otherwise the colour of the
// hue's sector, each channel times I x 3 / 255, clamped to 0..255 and truncated.
inline void HsiToRgb16(const uint16_t* intensity, const uint16_t* saturation, const uint16_t* hue, int64_t count,
                       uint8_t* red, uint8_t* green, uint8_t* blue) {
    constexpr double kPi = 3.14159265358979323846;
    auto toByte = [](double v) -> uint8_t {
        if (!(v > 0)) return 0;
        if (v >= 255) return 255;
        return uint8_t(v);
    };
    ozo::ParallelRows(count, 1 << 14, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            const uint32_t I = intensity[i], S = saturation[i], H = hue[i];
            if (H == 0 && S == 0) {
                const uint32_t grey = I / 255 > 255 ? 255 : I / 255;
                red[i] = green[i] = blue[i] = uint8_t(grey);
                continue;
            }
            const double s = S / 65535.0;
            const double h = H * 2 * kPi / 65535.0;
            const double f = I * 3.0 / 255.0;
            const double e = (1 - s) / 3;
            auto g = [&](double a) { return (1 + s * std::cos(a) / std::cos(kPi / 3 - a)) / 3; };
            double r, gr, b;
            if (H <= 21844) {
                b = e;
                r = g(h);
                gr = 1 - r - b;
            } else if (H <= 43689) {
                r = e;
                gr = g(h - 2 * kPi / 3);
                b = 1 - r - gr;
            } else {
                gr = e;
                b = g(h - 4 * kPi / 3);
                r = 1 - gr - b;
            }
            red[i] = toByte(r * f);
            green[i] = toByte(gr * f);
            blue[i] = toByte(b * f);
        }
    });
}

}  // namespace OZOengine
