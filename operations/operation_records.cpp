/*
 * Builds the numbered record keys of operand 1 and moves its destination id and frame from a
 * record into slot 0 of the operation. Both readers return a status and store only after a
 * successful read, so a failed read leaves the slot untouched.
 */
#include "operations/operation_records.h"

#include "engine/core/status_codes.h"
#include "operations/catalogue/project_vocabulary.h"

using namespace OZOengine::status_codes;

namespace op_record {

const std::string kSrc1 = std::string(KeyOpdIdSrc) + "1";
const std::string kDest1 = std::string(KeyOpdIdDest) + "1";
const std::string kPathSrc1 = std::string(KeyOpdPathSrc) + "1";
const std::string kPathDest1 = std::string(KeyOpdPathDest) + "1";
const std::string kListDest1 = std::string(KeyOpdListDest) + "1";

OZO_Point LeftOfDestination(const OZO_Oper& op) {
    // Frame 0 must be filled first; left 100, top 40, bottom 80 give (68, 44).
    const OZO_Rect& d = ElementAt(op.destinationFrames, 0);
    return {d.left - 32, (d.top + d.bottom) / 2 - 16};
}

int ReadDestinationId(OZO_Oper& op, const RecordView& lines) {
    int id = 0;
    if (!ReadRecordNumber(lines, kDest1, id)) return ST_PROJECT_NO_DESTINATION_ID;
    StoreAt(op.destinationIds, 0, id);
    return 0;
}

int ReadDestinationFrame(OZO_Oper& op, const RecordView& lines) {
    OZO_Rect r;
    if (int status = ReadDestinationRect(lines, r)) return status;
    StoreAt(op.destinationFrames, 0, r);
    return 0;
}

}  // namespace op_record
