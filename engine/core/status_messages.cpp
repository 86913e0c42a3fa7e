#include "engine/core/status_messages.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "platform/report.h"

namespace OZOengine {

namespace {

using Row = OZO_EReport::OZO_err_struct;

// The rows live behind a pointer that is never deleted, so a look-up made by another object's
// destructor after the exit-time release still finds an empty table instead of a destroyed one.
std::vector<Row>& Table() {
    static std::vector<Row>* const table = new std::vector<Row>();
    return *table;
}

std::ptrdiff_t g_failingAppend = -1;

void ReleaseAtExit() {
    OZO_EReport::ReleaseMessages();
}

// Registered during static initialisation, so it runs after every later-registered exit action.
const bool g_releaseRegistered = [] {
    Table();
    return std::atexit(ReleaseAtExit) == 0;
}();

}  // namespace

void OZO_EReport::PopulateMessages() {
    ReleaseMessages();
    std::vector<Row>& table = Table();
    const std::span<const ListEntry> list = MessageList();
    for (size_t i = 0; i < list.size(); ++i) {
        try {
            if (static_cast<std::ptrdiff_t>(i) == g_failingAppend) {
                throw std::bad_alloc();
            }
            table.push_back(Row{list[i].code, std::string(list[i].text)});
        } catch (const std::bad_alloc&) {
            ozo::Report(std::string(kFillFailureText));
            return;
        }
    }
}

std::string OZO_EReport::GetMessageText(int32_t code) {
    for (const Row& row : Table()) {
        if (row.code == code) {
            return row.text;
        }
    }
    return std::string(kUnknownCodeText);
}

size_t OZO_EReport::RowCount() {
    return Table().size();
}

void OZO_EReport::ReleaseMessages() {
    std::vector<Row>().swap(Table());
}

void OZO_EReport::SetAppendFailureForTesting(std::ptrdiff_t entryIndex) {
    g_failingAppend = entryIndex;
}

}  // namespace OZOengine
