#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace ozo {

// Every number that the system writes or reads as text uses the C locale ('.' as decimal point, no
// grouping), whatever the user's locale; these helpers do not depend on the process locale.

// Shortest text that reads back as exactly the same double ("0.1", "1e-300", "inf", "nan").
std::string FormatDouble(double value);

// printf formatting in the C locale, e.g. FormatC("%f", gamma) gives "2.200000".
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads a whole text as a double as strtod does in the C locale; blanks around the number are
// allowed, anything else makes it fail (value left unchanged).
bool ParseDouble(std::string_view text, double& value);

// The C library's leading-number conversion in the C locale: skips leading blanks, converts as much
// as forms a number, 0 when none; *end (when given) points behind what was used.
double StrToD(const char* text, char** end = nullptr);

// The longest prefix of text[from..] that is a decimal number (blanks and tabs, a sign, digits with
// at most one point, an exponent when digits follow it); 0 when there is none or from lies past the
// end or the number is out of range. Unlike StrToD it takes no "inf", "nan" or hexadecimal forms.
double NumberAt(const std::string& text, size_t from);

// Sets LC_NUMERIC of the process to "C". The programs call it after constructing their
// QApplication, which adopts the user's locale; printf and strtod elsewhere then use '.' too.
void UseCNumericLocale();

}  // namespace ozo
