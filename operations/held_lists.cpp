/*
 * Keeps long file lists in a process-wide registry and hands out a short line that stands for
 * each. HoldList checks the entries, stores them under a new number and gives the caller the
 * owning pointer; FindHeldList turns the line back into the list. The registry itself keeps only
 * weak pointers, so a list lives as long as somebody outside holds it.
 */
#include "operations/held_lists.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

namespace {

// A control character: no path of a list begins with one, since every entry begins with '/'.
constexpr char kMark = '\x01';
const std::string kPrefix = std::string(1, kMark) + "held list ";

// The mutex guards both the map and the counter.
struct Registry {
    std::mutex mutex;
    std::map<uint64_t, std::weak_ptr<const OZO_HeldList>> lists;
    uint64_t next = 1;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

// Needs at least one character after the prefix; whether that is a number is left to FindHeldList.
bool IsHeldListLine(const std::string& line) { return line.size() > kPrefix.size() && line.starts_with(kPrefix); }

std::string HoldList(const TextLines& entries, std::shared_ptr<const OZO_HeldList>& holder) {
    if (entries.empty()) return {};
    bool escaped = false;
    for (const std::string& entry : entries) {
        if (entry.empty() || entry.front() != '/' || entry.find('<') != std::string::npos) return {};
        escaped = escaped || entry.find('&') != std::string::npos;
    }
    auto list = std::make_shared<OZO_HeldList>();
    list->lines = entries;
    // Filled only when some entry holds an '&'; otherwise it stays empty and HeldPaths serves the
    // lines themselves.
    if (escaped) {
        list->decoded = entries;
        for (std::string& path : list->decoded)
            if (path.find('&') != std::string::npos) path = UnescapeElementText(path);
        // A decoded entry that is no longer an absolute path is the record reader's to refuse.
        if (std::any_of(list->decoded.begin(), list->decoded.end(),
                        [](const std::string& p) { return p.empty() || p.front() != '/'; }))
            return {};
    }
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Lists no log holds any more are forgotten as new ones come.
    for (auto it = registry.lists.begin(); it != registry.lists.end();)
        it = it->second.expired() ? registry.lists.erase(it) : std::next(it);
    // Numbers are not given out again after a list is dropped, so an old line cannot resolve to a
    // newer list.
    const uint64_t key = registry.next++;
    registry.lists[key] = list;
    holder = list;
    return kPrefix + std::to_string(key);
}

std::shared_ptr<const std::vector<std::string>> HeldPaths(const std::shared_ptr<const OZO_HeldList>& list) {
    if (!list) return nullptr;
    // The pointer refers to one vector but shares ownership of the whole list.
    return {list, list->decoded.empty() ? &list->lines : &list->decoded};
}

std::shared_ptr<const OZO_HeldList> FindHeldList(const std::string& line) {
    if (!IsHeldListLine(line)) return nullptr;
    uint64_t key = 0;
    for (size_t i = kPrefix.size(); i < line.size(); ++i) {
        if (line[i] < '0' || line[i] > '9') return nullptr;
        // Builds the number digit by digit, "12" giving 1 * 10 + 2; another character makes the
        // line resolve to nothing.
        key = key * 10 + uint64_t(line[i] - '0');
    }
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.lists.find(key);
    // An entry may still be in the map after its list has died; lock then gives null.
    return it == registry.lists.end() ? nullptr : it->second.lock();
}
