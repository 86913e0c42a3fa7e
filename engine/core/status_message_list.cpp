// The fixed list of status codes and their messages, in fill order, made from the status table's
// rows that have a text.
#include <array>

#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"

namespace OZOengine {

namespace {

constexpr size_t CountTexts() {
    size_t n = 0;
    for (const StatusRow& row : kStatusRows) n += row.text != nullptr;
    return n;
}

constexpr auto kMessageList = [] {
    std::array<OZO_EReport::ListEntry, CountTexts()> list{};
    size_t k = 0;
    for (const StatusRow& row : kStatusRows) {
        if (row.text != nullptr) list[k++] = {row.code, std::string_view(row.text)};
    }
    return list;
}();

}  // namespace

std::span<const OZO_EReport::ListEntry> OZO_EReport::MessageList() {
    return kMessageList;
}

}  // namespace OZOengine
