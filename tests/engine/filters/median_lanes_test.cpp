// Short running medians of 16-bit and float images, many lines at a time, checked bit for bit
// against a sort of every clamped window (-0.0 just below +0.0), on shapes that leave partial blocks
// of lines, in place, and on every vector form the processor runs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/filters/median_rows.h"

using namespace OZOengine;

namespace {

template <class T>
bool Before(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        if (a == b) return std::signbit(a) && !std::signbit(b);
    }
    return a < b;
}

// Median of s clamped pixels around each pixel of every line (lines along rows or down columns); an
// even s takes the smaller of the two neighbouring windows, the first on a tie of values.
template <class T>
std::vector<T> Oracle(const std::vector<T>& src, int h, int w, int s, bool columns) {
    std::vector<T> out(src.size());
    const int lines = columns ? w : h, length = columns ? h : w;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) {
            i = std::clamp(i, 0, length - 1);
            return src[columns ? size_t(i) * w + line : size_t(line) * w + i];
        };
        auto window = [&](int start) {
            std::vector<T> v;
            for (int t = 0; t < s; ++t) v.push_back(at(start + t));
            std::sort(v.begin(), v.end(), Before<T>);
            return v[size_t(s / 2)];
        };
        for (int i = 0; i < length; ++i) {
            const T a = window(i - s / 2);
            T m = a;
            if (s % 2 == 0) {
                const T b = window(i - s / 2 + 1);
                m = b < a ? b : a;
            }
            out[columns ? size_t(i) * w + line : size_t(line) * w + i] = m;
        }
    }
    return out;
}

template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(T) * a.size()) == 0;
}

enum class Fill { Wide, Ties, Zeros };

template <class T>
std::vector<T> Make(size_t n, Fill fill, std::mt19937& rng) {
    std::vector<T> v(n);
    for (T& x : v) {
        const uint32_t r = uint32_t(rng());
        if constexpr (std::is_floating_point_v<T>) {
            if (fill == Fill::Wide) x = T(int32_t(r)) / T(1 << 12);
            if (fill == Fill::Ties) x = T(int(r % 4));
            if (fill == Fill::Zeros) x = (r & 1) ? -T(0) : T(int(r % 3)) - T(1);
            if (fill == Fill::Wide && r % 97 == 0) x = -std::numeric_limits<T>::infinity();
        } else {
            x = fill == Fill::Wide ? T(r) : T(r % 4);
        }
    }
    return v;
}

template <class T>
void CheckLanes(unsigned seed) {
    std::mt19937 rng(seed);
    // Lines in partial and in several whole blocks; column strips cut short.
    const struct {
        int h, w;
    } shapes[] = {{70, 300}, {33, 257}, {100, 17}, {3, 1030}};
    const int windows[] = {2, 3, 5, 8, 15, 31, 32};
    std::vector<Fill> fills = {Fill::Wide, Fill::Ties};
    if (std::is_floating_point_v<T>) fills.push_back(Fill::Zeros);
    for (const auto& shape : shapes) {
        for (Fill fill : fills) {
            const auto src = Make<T>(size_t(shape.h) * shape.w, fill, rng);
            for (int s : windows) {
                for (bool columns : {false, true}) {
                    SCOPED_TRACE(std::to_string(shape.h) + "x" + std::to_string(shape.w) + " s " + std::to_string(s) +
                                 " fill " + std::to_string(int(fill)) + (columns ? " columns" : " rows"));
                    if (s > (columns ? shape.h : shape.w)) continue;
                    const auto expected = Oracle(src, shape.h, shape.w, s, columns);
                    auto run = [&](const T* in, T* out) {
                        return columns ? MedianColumnsKernel(in, shape.h, shape.w, out, s)
                                       : MedianRowsKernel(in, shape.h, shape.w, out, s);
                    };
                    std::vector<T> dst(src.size());
                    ASSERT_EQ(run(src.data(), dst.data()), 0);
                    EXPECT_TRUE(SameBits(dst, expected));
                    auto inPlace = src;
                    ASSERT_EQ(run(inPlace.data(), inPlace.data()), 0);
                    EXPECT_TRUE(SameBits(inPlace, expected));
                    // Every vector form this processor has, not only the widest.
                    for (int level = 0; level <= median_lanes::VectorLevel(); ++level) {
                        SCOPED_TRACE("vector level " + std::to_string(level));
                        std::vector<T> forced(src.size());
                        ASSERT_EQ(median_lanes::Run(columns, src.data(), shape.h, shape.w, forced.data(), s, level), 0);
                        EXPECT_TRUE(SameBits(forced, expected));
                    }
                }
            }
        }
    }
}

// Columns tall enough that each strip is cut into bands of rows, each priming its own window: the
// bands meet without a seam, odd and even windows alike (in place there are no bands).
template <class T>
void CheckBands(unsigned seed) {
    std::mt19937 rng(seed);
    const int h = 1100, w = 40;
    const auto src = Make<T>(size_t(h) * w, Fill::Wide, rng);
    for (int s : {2, 3, 8, 15}) {
        SCOPED_TRACE("s " + std::to_string(s));
        const auto expected = Oracle(src, h, w, s, true);
        for (int level = 0; level <= median_lanes::VectorLevel(); ++level) {
            std::vector<T> dst(src.size());
            ASSERT_EQ(median_lanes::Run(true, src.data(), h, w, dst.data(), s, level), 0);
            EXPECT_TRUE(SameBits(dst, expected)) << "vector level " << level;
        }
        auto inPlace = src;
        ASSERT_EQ(MedianColumnsKernel(inPlace.data(), h, w, inPlace.data(), s), 0);
        EXPECT_TRUE(SameBits(inPlace, expected));
    }
}

}  // namespace

TEST(MedianLanes, TallColumnsInBands16Bit) { CheckBands<uint16_t>(23); }
TEST(MedianLanes, TallColumnsInBandsFloat) { CheckBands<float>(24); }

TEST(MedianLanes, MatchesSortedWindows16Bit) { CheckLanes<uint16_t>(21); }
TEST(MedianLanes, MatchesSortedWindowsFloat) { CheckLanes<float>(22); }

// A NaN anywhere is refused before anything is written, on either pass.
TEST(MedianLanes, NaNRefusedUntouched) {
    std::vector<float> src(40 * 50, 1.0f);
    src[size_t(39 * 50 + 49)] = std::nanf("");
    for (bool columns : {false, true}) {
        std::vector<float> dst(src.size(), 7.0f);
        const int status = columns ? MedianColumnsKernel(src.data(), 40, 50, dst.data(), 5)
                                   : MedianRowsKernel(src.data(), 40, 50, dst.data(), 5);
        EXPECT_EQ(status, ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED) << columns;
        EXPECT_EQ(dst, std::vector<float>(src.size(), 7.0f)) << columns;
    }
}
