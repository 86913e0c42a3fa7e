/*
 * Turns doubles into text and back without consulting the process locale. Printf-style formatting
 * switches the calling thread to one shared C locale object and back, while the strtod-based
 * parsers pass that object straight to the library. Shortest-form output and the prefix scan go
 * through charconv, which has no locale, and the scan falls back to a stream with the classic
 * locale. Only the last function changes process-wide state, and the others do not depend on it.
 */
#include "platform/numbers.h"

#include <locale.h>

#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <vector>

namespace ozo {
namespace {

locale_t CLocale() {
    // Created on first use and kept for the life of the process, since threads may still have it
    // installed.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches the calling thread to the C locale for the lifetime of the object.
class ThreadCLocale {
public:
    ThreadCLocale() : previous_(uselocale(CLocale())) {}
    ~ThreadCLocale() { uselocale(previous_); }
    ThreadCLocale(const ThreadCLocale&) = delete;
    ThreadCLocale& operator=(const ThreadCLocale&) = delete;

private:
    locale_t previous_;
};

}  // namespace

std::string FormatDouble(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminator, so the length comes from result.ptr; the shortest form of a
    // double takes at most 24 characters.
    return std::string(buffer, result.ptr);
}

std::string FormatC(const char* format, ...) {
    ThreadCLocale cLocale;
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(copy, args);
    char small[128];
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (length < 0) {
        va_end(copy);
        return text;
    }
    // The length excludes the terminator: 127 characters fit in small, 128 need the second pass
    // with 129 bytes.
    if (size_t(length) < sizeof small) {
        text.assign(small, size_t(length));
    } else {
        std::vector<char> large(size_t(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, copy);
        text.assign(large.data(), size_t(length));
    }
    va_end(copy);
    return text;
}

double StrToD(const char* text, char** end) {
    return strtod_l(text, end, CLocale());
}

bool ParseDouble(std::string_view text, double& value) {
    // A string_view need not end in a null, which strtod_l relies on.
    const std::string copy(text);
    const char* begin = copy.c_str();
    char* end = nullptr;
    const double parsed = strtod_l(begin, &end, CLocale());
    if (end == begin) {
        return false;
    }
    // The end comes from the size, so a null character inside the text fails the parse.
    const char* stop = begin + copy.size();
    while (end < stop && std::isspace(static_cast<unsigned char>(*end))) {
        ++end;
    }
    if (end != stop) {
        return false;
    }
    value = parsed;
    return true;
}

double NumberAt(const std::string& text, size_t from) {
    if (from >= text.size()) return 0.0;
    const char* start = text.c_str() + from;
    size_t i = 0;
    while (start[i] == ' ' || start[i] == '\t') ++i;
    size_t j = i;
    if (start[j] == '+' || start[j] == '-') ++j;
    size_t digits = 0;
    while (std::isdigit(static_cast<unsigned char>(start[j]))) ++j, ++digits;
    if (start[j] == '.') {
        ++j;
        while (std::isdigit(static_cast<unsigned char>(start[j]))) ++j, ++digits;
    }
    if (digits == 0) return 0.0;
    // The exponent counts only when a digit follows: "2e+x" stops at "2", "2e+3x" at "2e+3".
    if (start[j] == 'e' || start[j] == 'E') {
        size_t k = j + 1;
        if (start[k] == '+' || start[k] == '-') ++k;
        if (std::isdigit(static_cast<unsigned char>(start[k]))) {
            while (std::isdigit(static_cast<unsigned char>(start[k]))) ++k;
            j = k;
        }
    }
    // The common case without a stream: from_chars rounds as the stream does and knows no locale. It
    // takes no '+'; a number out of range goes the stream's way below.
    const char* first = start + i + (start[i] == '+' ? 1 : 0);
    double quick = 0.0;
    const auto [stop, error] = std::from_chars(first, start + j, quick);
    if (error == std::errc() && stop == start + j) return quick;
    // Parsed from a copy so the locale's decimal point plays no part; a number out of range reads 0.
    std::string number(start + i, start + j);
    std::istringstream in(number);
    in.imbue(std::locale::classic());
    double v = 0.0;
    in >> v;
    return in.fail() ? 0.0 : v;
}

void UseCNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace ozo
