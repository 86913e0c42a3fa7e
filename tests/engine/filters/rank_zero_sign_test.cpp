// The sign of a zero maximum or minimum of the rank filter, against a brute-force scan of every window
// of the edge-replicated image that ranks -0 below +0: the maximum is +0 when the window holds a +0,
// the minimum -0 when it holds a -0.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/rank_filter.h"
#include "engine/kernels/window.h"

using namespace OZOengine;

namespace {

template <class T>
bool Below(T a, T b) {
    return a < b || (a == b && std::signbit(a) && !std::signbit(b));
}

// Extreme of the window at rank position (p, q): cell (i, j) covers pixel (p - mh / 2 + i, q - mw / 2 + j),
// coordinates clamped.
template <class T>
T WindowExtreme(const std::vector<T>& src, int h, int w, const std::vector<uint8_t>& mask, int mh, int mw, int mode,
                int p, int q) {
    bool any = false;
    T best = T(0);
    for (int i = 0; i < mh; ++i)
        for (int j = 0; j < mw; ++j) {
            if (mask[size_t(i * mw + j)] != 1) continue;
            const T v = src[size_t(std::clamp(p - mh / 2 + i, 0, h - 1) * w + std::clamp(q - mw / 2 + j, 0, w - 1))];
            if (!any || (mode == 0 ? Below(best, v) : Below(v, best))) best = v;
            any = true;
        }
    return best;
}

struct Expected {
    double value;
    bool signKnown;  // false where an even window's half-pixel positions give zeros of both signs
    bool negative;
};

template <class T>
Expected ExpectedAt(const std::vector<T>& src, int h, int w, const std::vector<uint8_t>& mask, int mh, int mw,
                    int mode, int r, int c) {
    std::vector<T> candidates = {WindowExtreme(src, h, w, mask, mh, mw, mode, r, c)};
    if (mw % 2 == 0) candidates.push_back(WindowExtreme(src, h, w, mask, mh, mw, mode, r, c + 1));
    if (mh % 2 == 0) candidates.push_back(WindowExtreme(src, h, w, mask, mh, mw, mode, r + 1, c));
    if (mw % 2 == 0 && mh % 2 == 0) candidates.push_back(WindowExtreme(src, h, w, mask, mh, mw, mode, r + 1, c + 1));
    T v = candidates[0];
    for (const T x : candidates) v = mode == 0 ? std::max(v, x) : std::min(v, x);
    bool negative = false, positive = false;
    for (const T x : candidates)
        if (x == v) (std::signbit(x) ? negative : positive) = true;
    return {double(v), !(negative && positive), negative};
}

std::vector<uint8_t> Square(int mh, int mw) { return std::vector<uint8_t>(size_t(mh * mw), 1); }

std::vector<uint8_t> Ellipse(int mh, int mw) {
    std::vector<uint8_t> m(size_t(mh * mw));
    EllipticWindowMask(m.data(), mh, mw, 1, 0);
    return m;
}

std::vector<uint8_t> Ring(int k) {
    auto m = Square(k, k);
    for (int i = 1; i < k - 1; ++i)
        for (int j = 1; j < k - 1; ++j) m[size_t(i * k + j)] = 0;
    return m;
}

struct MaskCase {
    std::string name;
    std::vector<uint8_t> mask;
    int mh, mw;
};

// Planes of zeros of both signs among -1 and 1: zeros scattered, zeros nearly everywhere, zeros of one
// sign per band of rows (windows that hold one sign only), and zeros only in two rows, so that most
// rows of results hold no zero and the rows of windows after them pick up where the zeros are.
enum class Plane { kScattered, kMostlyZero, kOneSignBands, kTwoZeroRows };

template <class T>
std::vector<T> MakePlane(Plane kind, int h, int w, std::mt19937& rng) {
    std::vector<T> v(size_t(h * w));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned r = rng() % 10;
            const T one = rng() % 2 ? T(1) : T(-1);
            const T zero = rng() % 2 ? -T(0) : T(0);
            T& out = v[size_t(y * w + x)];
            switch (kind) {
                case Plane::kScattered: out = r < 3 ? zero : one; break;
                case Plane::kMostlyZero: out = r < 9 ? zero : one; break;
                case Plane::kOneSignBands: out = r < 7 ? ((y / 4) % 2 ? -T(0) : T(0)) : one; break;
                case Plane::kTwoZeroRows: out = (y == 3 || y == h - 5) && r < 6 ? zero : one; break;
            }
        }
    return v;
}

template <class T>
void CheckZeroSigns() {
    std::mt19937 rng(53);
    std::vector<uint8_t> scattered(30);
    for (uint8_t& c : scattered) c = rng() % 3 == 0;
    scattered[0] = 1;
    const MaskCase masks[] = {
        {"square 3", Square(3, 3), 3, 3},    {"square 4", Square(4, 4), 4, 4},     {"circle 5", Ellipse(5, 5), 5, 5},
        {"circle 6", Ellipse(6, 6), 6, 6},   {"ellipse 3 x 7", Ellipse(3, 7), 3, 7}, {"ring 5", Ring(5), 5, 5},
        {"scattered 5 x 6", scattered, 5, 6}, {"1 x 9", Square(1, 9), 1, 9},        {"9 x 1", Square(9, 1), 9, 1},
        {"1 x 1", Square(1, 1), 1, 1},       {"2 x 3", Square(2, 3), 2, 3},
    };
    const int sizes[][2] = {{41, 29}, {6, 5}};
    for (const MaskCase& m : masks)
        for (const auto& size : sizes)
            for (const Plane kind : {Plane::kScattered, Plane::kMostlyZero, Plane::kOneSignBands, Plane::kTwoZeroRows})
                for (int mode = 0; mode < 2; ++mode) {
                    const int h = size[0], w = size[1];
                    const std::vector<T> src = MakePlane<T>(kind, h, w, rng);
                    std::vector<T> dst(src.size());
                    SCOPED_TRACE(m.name + ", " + std::to_string(h) + " x " + std::to_string(w) + ", plane " +
                                 std::to_string(int(kind)) + ", mode " + std::to_string(mode));
                    ASSERT_EQ(RankFilterKernel(src.data(), h, w, dst.data(), m.mask.data(), m.mh, m.mw, mode), 0);
                    for (int r = 0; r < h; ++r)
                        for (int c = 0; c < w; ++c) {
                            const Expected e = ExpectedAt(src, h, w, m.mask, m.mh, m.mw, mode, r, c);
                            const T got = dst[size_t(r * w + c)];
                            ASSERT_EQ(double(got), e.value) << "at " << r << ", " << c;
                            if (e.signKnown) {
                                ASSERT_EQ(std::signbit(got), e.negative) << "at " << r << ", " << c;
                            }
                        }
                }
}

TEST(RankZeroSign, FloatExtremesTakeTheirZeroSignFromTheWindow) { CheckZeroSigns<float>(); }

TEST(RankZeroSign, DoubleExtremesTakeTheirZeroSignFromTheWindow) { CheckZeroSigns<double>(); }

}  // namespace
