#pragma once
#include <cstdint>
#include <string>

#include "operands/project_text.h"

// The leading decimal integer of an element's text, kept wide (saturating far past the int range) so
// that a caller can refuse a value out of range rather than see it clamped; false for an empty text.
// ReadRecordNumber reads a record's numbers with it.
bool ReadLeadingInteger(std::string_view text, int64_t& out);
// A block's operation code from its record lines; 0 when the record has none or it is no int.
int OperationCodeOf(const TextLines& record);
// The same from the text of the code's element.
int OperationCodeIn(const std::string& codeText);
