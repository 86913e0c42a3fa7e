// The vector doublings rewrite the rule (truncation before the shift, the unit-bias sum, the kept
// pixels as a zero ratio, the saturating packs, the product as a fused (2^52 + pair)k - 2^52 k): the
// blocks of the 256-bit and of the 512-bit form against the rule on every pixel and neighbourhood sums that can occur, every byte of the
// pixel with every pair of sums left + above and right + below, both with all neighbours above 0 and
// with a neighbour of 0 (the shifted ratio).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/upsample_bytes.h"
#include "tests/engine/filters/doubled_bytes.h"

using namespace OZOengine;

namespace {

#ifdef OZO_UPSAMPLE_BYTES_AVX2
// The blocks of sixteen lanes of neighbourhoods by one vector form.
using BlocksForm = void (*)(const int32_t* c, const int32_t* u, const int32_t* d, const int32_t* l, const int32_t* r,
                      uint8_t* top, uint8_t* bottom);

void TwoSteps8(const int32_t* c, const int32_t* u, const int32_t* d, const int32_t* l, const int32_t* r, uint8_t* top,
               uint8_t* bottom) {
    upsample_bytes::Blocks8(c, u, d, l, r, top, bottom);
    upsample_bytes::Blocks8(c + 8, u + 8, d + 8, l + 8, r + 8, top + 16, bottom + 16);
}

void Step16(const int32_t* c, const int32_t* u, const int32_t* d, const int32_t* l, const int32_t* r, uint8_t* top,
            uint8_t* bottom) {
    upsample_bytes::Blocks16(c, u, d, l, r, top, bottom);
}

// A form and what it got wrong.
struct Checked {
    const char* name;
    BlocksForm form;
    int64_t wrong = 0;
    std::string first;
};

// Sixteen lanes of neighbourhoods, worked by the rule once and by each form.
struct Lanes {
    std::vector<Checked> forms;
    int32_t c[16], u[16], d[16], l[16], r[16];
    int n = 0;

    void Add(int cv, int uv, int dv, int lv, int rv) {
        c[n] = cv, u[n] = uv, d[n] = dv, l[n] = lv, r[n] = rv;
        if (++n == 16) Flush();
    }
    void Flush() {
        if (n == 0) return;
        for (int q = n; q < 16; ++q) c[q] = u[q] = d[q] = l[q] = r[q] = 0;
        uint8_t want[16][4];
        for (int q = 0; q < n; ++q) filtertest::Block(c[q], u[q], d[q], l[q], r[q], want[q]);
        for (Checked& f : forms) {
            uint8_t top[32], bottom[32];
            f.form(c, u, d, l, r, top, bottom);
            for (int q = 0; q < n; ++q) {
                const uint8_t got[4] = {top[2 * q], top[2 * q + 1], bottom[2 * q], bottom[2 * q + 1]};
                if (std::equal(got, got + 4, want[q])) continue;
                if (f.wrong++ == 0)
                    f.first = "c " + std::to_string(c[q]) + " u " + std::to_string(u[q]) + " d " +
                              std::to_string(d[q]) + " l " + std::to_string(l[q]) + " r " + std::to_string(r[q]);
            }
        }
        n = 0;
    }
};
#endif

TEST(UpsampleBytes, TheVectorFormsGiveTheRuleOnEveryInputThatCanOccur) {
#ifdef OZO_UPSAMPLE_BYTES_AVX2
    if (!upsample_bytes::HasAvx2()) GTEST_SKIP() << "no 256-bit vectors here";
    Lanes lanes;
    lanes.forms.push_back({"256-bit", TwoSteps8, 0, {}});
    if (upsample_bytes::HasAvx512()) lanes.forms.push_back({"512-bit", Step16, 0, {}});
    for (int c = 0; c < 256; ++c)
        for (int p = 0; p <= 510; ++p)      // left + above
            for (int t = 0; t <= 510; ++t) {  // right + below
                // All neighbours above 0 where the sums allow.
                if (p >= 2 && t >= 2) {
                    const int l = p > 256 ? p - 255 : 1, r = t > 256 ? t - 255 : 1;
                    lanes.Add(c, p - l, t - r, l, r);
                }
                // A neighbour of 0.
                if (p <= 255) lanes.Add(c, p, t - t / 2, 0, t / 2);
                else if (t <= 255) lanes.Add(c, p - p / 2, t, p / 2, 0);
            }
    lanes.Flush();
    for (const Checked& f : lanes.forms) EXPECT_EQ(f.wrong, 0) << f.name << ", first: " << f.first;
#else
    GTEST_SKIP() << "no vector forms in this build";
#endif
}

}  // namespace
