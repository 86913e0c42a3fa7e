// Every form of the 8-bit halving row against the block sums worked here: lengths around the
// vector widths (16 and 32 outputs) leave tails of every size, and sums at the top (all 255) must
// not wrap in the 16-bit lanes.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/halve_bytes.h"

using namespace OZOengine;

namespace {

using RowForm = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int64_t);

struct Form {
    const char* name;
    RowForm run;
    bool available;
};

std::vector<Form> Forms() {
    std::vector<Form> forms = {{"chosen", halve_bytes::Row, true}};
#if defined(__SSE2__)
    forms.push_back({"sse2", halve_bytes::Sse2, true});
#endif
#ifdef OZO_HALVE_BYTES_AVX2
    forms.push_back({"avx2", halve_bytes::Avx2, halve_bytes::HasAvx2()});
#endif
    return forms;
}

TEST(HalveBytes, EveryFormGivesTheTruncatedMeanOfEachPair) {
    std::mt19937 rng(7);
    const int64_t lengths[] = {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100};
    for (const Form& form : Forms()) {
        if (!form.available) continue;
        for (int64_t w : lengths)
            for (int kind = 0; kind < 3; ++kind) {
                SCOPED_TRACE(std::string(form.name) + " w " + std::to_string(w) + " kind " + std::to_string(kind));
                std::vector<uint8_t> a(size_t(2 * w)), b(size_t(2 * w));
                for (size_t i = 0; i < a.size(); ++i) {
                    a[i] = kind == 0 ? uint8_t(rng()) : kind == 1 ? 255 : uint8_t(i % 4 == 3 ? 254 : 255);
                    b[i] = kind == 0 ? uint8_t(rng()) : 255;
                }
                std::vector<uint8_t> want(static_cast<size_t>(w));
                for (int64_t j = 0; j < w; ++j) {
                    const int s = a[size_t(2 * j)] + a[size_t(2 * j + 1)] + b[size_t(2 * j)] + b[size_t(2 * j + 1)];
                    want[size_t(j)] = uint8_t(s / 4);
                }
                // One byte past the row must stay as it was.
                std::vector<uint8_t> out(size_t(w) + 1, 0x5a);
                form.run(a.data(), b.data(), out.data(), w);
                EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), want);
                EXPECT_EQ(out.back(), 0x5a);
            }
    }
}

}  // namespace
