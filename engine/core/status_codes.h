#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "engine/core/status_table.h"

namespace OZOengine {

// One named constant per status code, e.g. ST_NO_SOURCE (700), all from the status table. The inner
// namespace lets other layers take in the names alone (using namespace OZOengine::status_codes).
inline namespace status_codes {
#define OZO_STATUS_CONSTANT(code, name, text) inline constexpr int name = code;
OZO_STATUS_TABLE(OZO_STATUS_CONSTANT)
#undef OZO_STATUS_CONSTANT
}  // namespace status_codes

// A row of the status table as data; text is null for a code that has no message.
struct StatusRow {
    int32_t code;
    std::string_view name;
    const char* text;
};

inline constexpr StatusRow kStatusRows[] = {
#define OZO_STATUS_ROW(code, name, text) StatusRow{code, #name, text},
    OZO_STATUS_TABLE(OZO_STATUS_ROW)
#undef OZO_STATUS_ROW
};

namespace status_table_detail {

// True when no two rows share a code and no two share a name; the compiler checks the table with it.
constexpr bool RowsAreDistinct() {
    constexpr size_t n = std::size(kStatusRows);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            if (kStatusRows[i].code == kStatusRows[j].code) return false;
            if (kStatusRows[i].name == kStatusRows[j].name) return false;
        }
    }
    return true;
}

}  // namespace status_table_detail

static_assert(status_table_detail::RowsAreDistinct(), "two status table rows share a code or a name");

// Object counts and distances not made yet; not a status.
constexpr int NOT_COUNTED = 0x7fffffff;

}  // namespace OZOengine
