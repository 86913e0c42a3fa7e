#pragma once
#include <string>

namespace OZOengine {

// printf into a string in the C locale, whatever locale the program or the thread runs in, so that
// %g never writes a decimal comma. Engine texts are built with it.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace OZOengine
