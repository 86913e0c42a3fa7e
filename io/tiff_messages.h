#pragma once

namespace OZOio {

// Where the TIFF library's warnings and errors go: to report, which gets each one's text (nullptr:
// nowhere; a failure still reaches its reader as a status). Until this is called the library prints
// them bare on the standard error.
void SetTiffWarningReport(void (*report)(const char* text));

}  // namespace OZOio
