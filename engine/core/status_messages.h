#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace OZOengine {

// The message table of the status codes. Every failure in the system is a signed 32-bit code, 0 for
// success; the table gives each code the text the user reads. It is filled once at start-up, read
// without a lock afterwards, and emptied at exit.
class OZO_EReport {
public:
    // One row of the table.
    struct OZO_err_struct {
        int32_t code = 0;
        std::string text;  // UTF-8; empty until the row is given a text
    };
    // One entry of the fixed list the table is filled from.
    struct ListEntry {
        int32_t code;
        std::string_view text;
    };

    // The text of a code that has no row, also before the fill and after the release.
    static constexpr std::string_view kUnknownCodeText =
        "Error messaging subsytem failure. Unrecognisable error message!";
    // Shown through the report hook when the fill runs out of memory.
    static constexpr std::string_view kFillFailureText = "Cannot populate error message array!";

    // Fills the table from the fixed list, in list order. An append that runs out of memory is
    // reported and ends the fill; the rows appended before it stay. Filling again starts afresh.
    static void PopulateMessages();

    // The text of the first row holding the code, or kUnknownCodeText.
    static std::string GetMessageText(int32_t code);

    // The fixed list, in fill order.
    static std::span<const ListEntry> MessageList();

    // Rows in the table now.
    static size_t RowCount();

    // Frees every row and leaves the table empty; runs at exit by itself.
    static void ReleaseMessages();

    // Makes the append of the list entry at this index fail as if memory ran out (a negative index
    // turns this off). Lets the fill's failure path be exercised.
    static void SetAppendFailureForTesting(std::ptrdiff_t entryIndex);
};

}  // namespace OZOengine
