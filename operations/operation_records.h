#pragma once
// Record pieces shared by the operations whose records are not those of a source family: the file
// operations and the set value.
#include <string>

#include "operands/project_text.h"
#include "operations/operation.h"

namespace op_record {

// The numbered keys of operand 1.
extern const std::string kSrc1;
extern const std::string kDest1;
extern const std::string kPathSrc1;
extern const std::string kPathDest1;
extern const std::string kListDest1;

// The icon's place left of destination 1's frame.
OZO_Point LeftOfDestination(const OZO_Oper& op);
// Reads destination id 1 into the operation; 0, or 516 when it is missing.
int ReadDestinationId(OZO_Oper& op, const RecordView& record);
// Reads rectangle "Dest1" into the operation; 0 or the status of the first missing line.
int ReadDestinationFrame(OZO_Oper& op, const RecordView& record);

}  // namespace op_record
