/*
 * Formats printf-style text under the C locale by switching only the calling thread for the
 * duration of one call. A stack buffer serves short results, and a second pass into a heap buffer
 * of exact size serves longer ones.
 */
#include "engine/c_format.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <vector>

namespace OZOengine {

namespace {

locale_t ClassicLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

// Switches the calling thread to the C locale for its lifetime; other threads are not affected.
class ThreadCLocale {
public:
    // Stays null if the C locale could not be created; the destructor then has nothing to restore.
    ThreadCLocale() : previous_(ClassicLocale() ? uselocale(ClassicLocale()) : locale_t(nullptr)) {}
    ~ThreadCLocale() {
        if (previous_) uselocale(previous_);
    }
    ThreadCLocale(const ThreadCLocale&) = delete;
    ThreadCLocale& operator=(const ThreadCLocale&) = delete;

private:
    locale_t previous_;
};

}  // namespace

std::string FormatC(const char* format, ...) {
    ThreadCLocale cLocale;
    char small[256];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so the second pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (length < 0) {
        text.clear();
    } else if (static_cast<size_t>(length) < sizeof small) {
        // The terminator needs a byte: 255 characters fit here, 256 take the second pass.
        text.assign(small, static_cast<size_t>(length));
    } else {
        std::vector<char> large(static_cast<size_t>(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        text.assign(large.data(), static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

}  // namespace OZOengine
