// The smooth doubling of planes and display bitmaps, against a double-precision oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "engine/core/status_codes.h"
#include "viewer/smooth_zoom.h"

namespace {

using namespace OZOengine::status_codes;

// The half-position value in double precision, clamped, before truncation.
double OracleHalf(const std::vector<double>& p, int a) {
    const int n = int(p.size());
    auto at = [&](int k) { return p[size_t(k < 0 ? -k - 1 : k >= n ? 2 * n - 1 - k : k)]; };
    const double v = 0.0295927 * (at(a - 2) + at(a + 3)) - 0.135766 * (at(a - 1) + at(a + 2)) +
                     0.606173 * (at(a) + at(a + 1));
    return std::clamp(v, 0.0, 255.0);
}

// A line doubled by the oracle: exact values (before truncation) of the 2n samples.
std::vector<double> OracleLine(const std::vector<double>& p) {
    std::vector<double> q(2 * p.size());
    for (size_t k = 0; k < p.size(); ++k) {
        q[2 * k] = p[k];
        q[2 * k + 1] = OracleHalf(p, int(k));
    }
    return q;
}

// Equal to the truncated oracle, or one apart where the oracle lies within 0.001 of a whole number
// (single and double precision may fall on either side of it).
void ExpectNear(int got, double exact, const std::string& where) {
    const int truncated = int(exact);
    if (got == truncated) return;
    const double nearest = std::floor(exact + 0.5);
    EXPECT_TRUE(std::abs(got - truncated) == 1 && std::abs(exact - nearest) < 0.001)
        << where << ": got " << got << ", exact " << exact;
}

// The oracle's doubled plane (rows, then columns, bytes between the passes), as exact values.
std::vector<double> OraclePlane(const std::vector<uint8_t>& in, int w, int h) {
    std::vector<double> middle(size_t(2 * w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        std::vector<double> line(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x) line[size_t(x)] = in[size_t(y * w + x)];
        const auto q = OracleLine(line);
        for (int x = 0; x < 2 * w; ++x) middle[size_t(y * 2 * w + x)] = std::trunc(q[size_t(x)]);
    }
    std::vector<double> out(size_t(4) * size_t(w) * size_t(h));
    for (int x = 0; x < 2 * w; ++x) {
        std::vector<double> column(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) column[size_t(y)] = middle[size_t(y * 2 * w + x)];
        const auto q = OracleLine(column);
        for (int y = 0; y < 2 * h; ++y) out[size_t(y * 2 * w + x)] = q[size_t(y)];
    }
    return out;
}

// The doubled coefficients sum to 0.9999994: truncated, every half position of a constant line of v
// reads v - 1 (0 stays 0).
TEST(SmoothZoom, AConstantLineKeepsItsSamplesAndTruncatesItsHalfPositionsOneBelow) {
    for (int v = 0; v < 256; ++v) {
        const std::vector<uint8_t> line(7, uint8_t(v));
        std::vector<uint8_t> out(14, 1);
        ASSERT_EQ(SmoothDoubleRows(line.data(), 1, 7, out.data()), 0);
        for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(int(out[k]), k % 2 == 0 || v == 0 ? v : v - 1) << v << " at " << k;
    }
}

TEST(SmoothZoom, TheStepLineGives127AtItsMiddleAndClampsBeside) {
    const std::vector<uint8_t> line = {0, 0, 0, 255, 255, 255};
    std::vector<uint8_t> out(12);
    ASSERT_EQ(SmoothDoubleRows(line.data(), 1, 6, out.data()), 0);
    // q[2k + 1] lies between p[k] and p[k + 1].
    EXPECT_EQ(out[5], 127);   // between p[2] and p[3]
    EXPECT_EQ(out[3], 0);     // -27.07 clamped
    EXPECT_EQ(out[7], 255);   // 282.07 clamped
    for (int k = 0; k < 6; ++k) EXPECT_EQ(out[size_t(2 * k)], line[size_t(k)]);
}

TEST(SmoothZoom, ShortLinesAndColumnsAreRefused) {
    const std::vector<uint8_t> in(9, 5);
    std::vector<uint8_t> out(36);
    EXPECT_EQ(SmoothDoubleRows(in.data(), 4, 2, out.data()), ST_ZOOM_WIDTH_TOO_SMALL);
    EXPECT_EQ(SmoothDoubleColumns(in.data(), 2, 4, out.data()), ST_ZOOM_HEIGHT_TOO_SMALL);
    EXPECT_EQ(SmoothDoublePlane(in.data(), 3, 2, out.data()), ST_ZOOM_WIDTH_TOO_SMALL);
    EXPECT_EQ(SmoothDoublePlane(in.data(), 2, 3, out.data()), ST_ZOOM_HEIGHT_TOO_SMALL);
    OZO_BMP narrow(2, 5, 8, false, 0);
    int status = 0;
    EXPECT_EQ(SmoothDoubleBitmap(narrow, &status), nullptr);
    EXPECT_EQ(status, ST_ZOOM_WIDTH_TOO_SMALL);
}

TEST(SmoothZoom, BitmapsOfWidthsThreeToFiveMatchTheOracle) {
    std::mt19937 random(51);
    for (int bits : {8, 24}) {
        for (int w : {3, 4, 5}) {
            for (int h : {3, 4, 5}) {
                SCOPED_TRACE(testing::Message() << bits << " bits " << w << "x" << h);
                OZO_BMP source(w, h, bits, false, 0);
                const int bytes = bits / 8;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w * bytes; ++x) source.StoredRow(y)[x] = uint8_t(random() & 0xFF);
                if (bits == 8) source.SetPalette(nullptr, 0);
                int status = -1;
                const auto doubled = SmoothDoubleBitmap(source, &status);
                ASSERT_NE(doubled, nullptr);
                EXPECT_EQ(status, 0);
                ASSERT_EQ(doubled->Width(), 2 * w);
                ASSERT_EQ(doubled->Height(), 2 * h);
                // Rows padded to 4 bytes, also for 24 bits and odd widths.
                EXPECT_EQ(doubled->Stride(), uint64_t((2 * w * bytes + 3) / 4 * 4));
                EXPECT_EQ(doubled->BlockSize(), OZO_BMP::LayoutFor(2 * w, 2 * h, bits).blockSize);
                for (int c = 0; c < bytes; ++c) {
                    // 8 bits: the stored order; 24 bits: top-down.
                    std::vector<uint8_t> plane(size_t(w * h));
                    for (int y = 0; y < h; ++y) {
                        const int stored = bits == 8 ? y : h - 1 - y;
                        for (int x = 0; x < w; ++x) plane[size_t(y * w + x)] = source.StoredRow(stored)[x * bytes + c];
                    }
                    const auto exact = OraclePlane(plane, w, h);
                    for (int y = 0; y < 2 * h; ++y) {
                        const int stored = bits == 8 ? y : 2 * h - 1 - y;
                        for (int x = 0; x < 2 * w; ++x)
                            ExpectNear(doubled->StoredRow(stored)[x * bytes + c], exact[size_t(y * 2 * w + x)],
                                       "channel " + std::to_string(c) + " at " + std::to_string(x) + "," +
                                           std::to_string(y));
                    }
                }
                if (bits == 8) {
                    ASSERT_NE(doubled->ColourTable(), nullptr);
                    EXPECT_EQ(0, std::memcmp(doubled->ColourTable(), source.ColourTable(), OZO_BMP::kTableBytes));
                }
            }
        }
    }
}

// Inside a line the products are multiplied out, at its ends looked up: both give the same bytes.
TEST(SmoothZoom, TheInnerAndTheEdgeSamplesAgree) {
    std::mt19937 random(3);
    for (int trial = 0; trial < 100000; ++trial) {
        uint8_t p[8];
        for (uint8_t& b : p) b = uint8_t(random() & 0xFF);
        uint8_t rows[16];
        ASSERT_EQ(SmoothDoubleRows(p, 1, 8, rows), 0);
        for (int k = 2; k <= 4; ++k)
            ASSERT_EQ(rows[2 * k + 1], HalfPositionValue(p[k - 2], p[k - 1], p[k], p[k + 1], p[k + 2], p[k + 3]));
        uint8_t columns[16];
        ASSERT_EQ(SmoothDoubleColumns(p, 8, 1, columns), 0);
        for (int k = 2; k <= 4; ++k)
            ASSERT_EQ(columns[2 * k + 1], HalfPositionValue(p[k - 2], p[k - 1], p[k], p[k + 1], p[k + 2], p[k + 3]));
    }
}

TEST(SmoothZoom, TwiceGivesFourTimesTheSides) {
    OZO_BMP source(5, 3, 24, false, 0);
    const auto once = SmoothDoubleBitmap(source);
    ASSERT_NE(once, nullptr);
    const auto twice = SmoothDoubleBitmap(*once);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->Width(), 20);
    EXPECT_EQ(twice->Height(), 12);
}

}  // namespace
