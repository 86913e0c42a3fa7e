// Every form of the byte table lookup against the table read entry by entry: lengths around the
// 64-byte step leave tails of every size, and the table's four quarters (the top bit and bit 6 of
// a byte pick them in the vector form) must each be reached.
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/statistics/byte_lookup.h"

using namespace OZOengine;

namespace {

using MapForm = void (*)(const uint8_t*, int64_t, const uint8_t*, uint8_t*);

struct Form {
    const char* name;
    MapForm run;
    bool available;
};

std::vector<Form> Forms() {
    std::vector<Form> forms = {{"chosen", byte_lookup::Map, true}, {"plain", byte_lookup::Plain, true}};
#ifdef OZO_BYTE_LOOKUP_VBMI
    forms.push_back({"vbmi", byte_lookup::Vbmi, byte_lookup::HasVbmi()});
#endif
    return forms;
}

TEST(ByteLookup, EveryFormReadsEachByteThroughItsEntry) {
    std::mt19937 rng(43);
    std::vector<uint8_t> table(256);
    for (uint8_t& t : table) t = uint8_t(rng());
    // Every byte value in order, then random bytes; n cuts it at lengths around the steps.
    std::vector<uint8_t> in(256 + 200);
    std::iota(in.begin(), in.begin() + 256, 0);
    for (size_t i = 256; i < in.size(); ++i) in[i] = uint8_t(rng());
    const int64_t lengths[] = {0, 1, 63, 64, 65, 127, 128, 256, 257, 319, int64_t(in.size())};
    for (const Form& form : Forms()) {
        if (!form.available) continue;
        for (int64_t n : lengths) {
            SCOPED_TRACE(std::string(form.name) + " n " + std::to_string(n));
            std::vector<uint8_t> out(size_t(n) + 1, 0xa5);
            form.run(in.data(), n, table.data(), out.data());
            for (int64_t i = 0; i < n; ++i) ASSERT_EQ(out[size_t(i)], table[in[size_t(i)]]) << "at " << i;
            EXPECT_EQ(out[size_t(n)], 0xa5);
        }
    }
}

}  // namespace
