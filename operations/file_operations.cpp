/*
 * Carries out the saving of an operand to a file, the opening of an image file and the file list
 * that feeds a batch. An operation lives in two forms: vectors of ids, names and frames, whose
 * slot 0 is the one used here, and record lines for the project. ReadRecord fills the vectors from
 * lines and WriteRecord rebuilds the lines from the vectors, so the vectors must be set before the
 * lines are written. The opening operations do their file work in CreateDestinations and report
 * failure by raising, while the saves do theirs in Execute and return a status.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "io/image_file.h"
#include "io/image_path.h"
#include "operands/image_operand.h"
#include "operations/catalogue/project_vocabulary.h"
#include "operations/operation_families.h"
#include "operations/operation_records.h"

using namespace OZOengine::status_codes;
using namespace op_record;

namespace {

// Shared by the single open and the file list: builds the document from slot 0 of the names,
// frames and ids, then appends it to the operation. The one id serves both as the document's own
// id and as its owner id.
OZO_ImgDoc* OpenDestinationImage(OZO_Oper& op) {
    const std::string& path = ElementAt(op.destinationNames, 0);
    const OZO_Rect& frame = ElementAt(op.destinationFrames, 0);
    int id = ElementAt(op.destinationIds, 0);
    // Refused before any reader opens it; a missing file is left to the loader, which asks for another.
    OZOengine::RaiseIfFailed(OZOio::CheckImagePath(path));
    auto* doc = new OZO_ImgDoc(frame, path);
    doc->SetId(id);
    doc->SetOwnerId(id);
    // The loader may have ended up with another file than the one asked for; the recorded name
    // then follows the file really opened. An empty FilePath leaves the recorded name as it was.
    if (!doc->FilePath().empty() && doc->FilePath() != path) op.destinationNames[0] = doc->FilePath();
    op.AddDestination(doc);
    return doc;
}

}  // namespace

// Saves.
OZO_fsaveOp::OZO_fsaveOp(int code, int sourceId, const std::string& path, const OZO_Rect& frame, int fileType)
    : OZO_Oper(code), fileType(fileType) {
    AddSourceId(sourceId);
    AddSourceName(path);
    sourceFrames.push_back(frame);
    // Comes last because the lines are made from the id, name and frame stored just above.
    WriteRecord();
}

// Stops at the first element that is missing, with a status naming it. Slots filled before that
// point keep their new values, so after a failure the operation holds a mixture of old and new.
// The file type is stored unchecked; the Execute methods that depend on it test it.
int OZO_fsaveOp::ReadRecord(const RecordView& lines) {
    int value = 0;
    if (!ReadRecordNumber(lines, kSrc1, value)) return ST_PROJECT_NO_SOURCE_ID;
    StoreAt(sourceIds, 0, value);
    std::string path = UnescapeElementText(lines.Text(kPathSrc1));
    if (path.empty()) return ST_PROJECT_NO_SOURCE_PATH;
    StoreAt(sourceNames, 0, path);
    OZO_Rect r;
    // The record numbers its sources from 1 while the vectors count from 0, hence the 1 here
    // beside slot 0 below.
    if (int status = ReadSourceRect(lines, 1, r)) return status;
    StoreAt(sourceFrames, 0, r);
    if (!ReadRecordNumber(lines, std::string(KeyFType), value)) return ST_PROJECT_NO_FILE_TYPE;
    fileType = value;
    return 0;
}

// Copies the parsed fields of an operation that has already been read instead of parsing the lines
// again. The static_cast relies on ReadsAlike accepting nothing but an operation of this class, so
// that test must stay first. The record lines themselves are not copied.
bool OZO_fsaveOp::TakeRecordOf(const OZO_Oper& read) {
    if (!ReadsAlike(read)) return false;
    const auto& save = static_cast<const OZO_fsaveOp&>(read);
    sourceIds = save.sourceIds;
    sourceNames = save.sourceNames;
    sourceFrames = save.sourceFrames;
    fileType = save.fileType;
    return true;
}

// Starts from an empty list, so calling it again replaces the record rather than doubling it. The
// path is escaped here and unescaped in ReadRecord; the two must change together.
void OZO_fsaveOp::WriteRecord() {
    recordLines.clear();
    recordLines.push_back(MakeIntElement(KeyOpCode, descriptor.code));
    recordLines.push_back(MakeIntElement(kSrc1, ElementAt(sourceIds, 0)));
    recordLines.push_back(MakeTextElement(kPathSrc1, EscapeElementText(ElementAt(sourceNames, 0))));
    WriteSourceRect(1, ElementAt(sourceFrames, 0));
    recordLines.push_back(MakeIntElement(KeyFType, fileType));
}

// The base class records its part first, then the names are appended in source order. A null
// source adds no name, so a name's index need not match its source's index.
void OZO_fsaveOp::RecordSources() {
    OZO_Oper::RecordSources();
    for (OZO_Operand* s : sources)
        if (s) sourceNames.push_back(s->Name());
}

// Places the icon at the right edge of the source frame, 16 above its vertical middle: a frame
// with top 100 and bottom 300 gives y = 200 - 16 = 184. The index argument is ignored.
OZO_Point OZO_fsaveOp::GetIconPosition(int) const {
    const OZO_Rect& s = ElementAt(sourceFrames, 0);
    return {s.right, (s.top + s.bottom) / 2 - 16};
}

// The saves name their files from the source's output base name when they write, never from
// the recorded path, and refuse a source of the wrong kind before writing anything.
int OZO_ifsaveOp::Execute() {
    // Cleared before the first early return, so a refused save does not show the reason of a
    // previous run.
    failureReason.clear();
    OZO_Operand* source = sources.empty() ? nullptr : sources[0];
    if (!source) return ST_SAVE_NO_SOURCE;
    auto* image = dynamic_cast<OZO_ImgOpd*>(source);
    if (!image) return ST_NO_IMAGE_OPERAND;
    // The type may come straight from a project record, so it is tested here. The range test needs
    // the supported formats to stay numbered without gaps from FILE_TIFF to FILE_TEXT.
    if (fileType < OZOio::FILE_TIFF || fileType > OZOio::FILE_TEXT) return ST_FILE_FORMAT_NOT_SUPPORTED;
    return image->SaveToFile(fileType, std::string(), &failureReason);
}

int OZO_vfsaveOp::Execute() {
    failureReason.clear();
    OZO_Operand* source = sources.empty() ? nullptr : sources[0];
    if (!source) return ST_SAVE_NO_SOURCE;
    auto* value = dynamic_cast<OZO_ValDoc*>(source);
    if (!value) return ST_VALUE_OPERAND_EXPECTED;
    // Values have a single output format. The test follows the operand check, so a source of the
    // wrong kind is reported before a wrong format.
    if (fileType != SAVE_VALUE_TEXT) return ST_OUTPUT_FORMAT_NOT_SUPPORTED;
    return value->SaveAsText(&failureReason);
}

// Works like the image save, but the output is fixed as CSV and the recorded file type is not
// consulted.
int OZO_iSaveHistoTxtOp::Execute() {
    failureReason.clear();
    OZO_Operand* source = sources.empty() ? nullptr : sources[0];
    if (!source) return ST_SAVE_NO_SOURCE;
    auto* image = dynamic_cast<OZO_ImgOpd*>(source);
    if (!image) return ST_NO_IMAGE_OPERAND;
    return image->ExportHistogramCsv(std::string(), &failureReason);
}

// Open file.
OZO_ifopenOp::OZO_ifopenOp(int destinationId, const std::string& path, const OZO_Rect& frame)
    : OZO_Oper(operation_code::OZO_ifopenOp) {
    // The mirror of the save constructor: id, path and frame go to the destination side, and the
    // record is written once they are in place.
    AddDestinationId(destinationId);
    AddDestinationName(path);
    destinationFrames.push_back(frame);
    WriteRecord();
}

std::string OZO_ifopenOp::GetDescription() {
    return OZO_Oper::GetDescription() + (destinationNames.empty() ? std::string() : destinationNames[0]);
}

OZO_Point OZO_ifopenOp::GetIconPosition(int) const { return LeftOfDestination(*this); }

// Reads id, path and frame in that order and returns the first failure. Whether the file exists is
// not asked here; that waits for CreateDestinations.
int OZO_ifopenOp::ReadRecord(const RecordView& lines) {
    if (int status = ReadDestinationId(*this, lines)) return status;
    std::string path = UnescapeElementText(lines.Text(kPathDest1));
    if (path.empty()) return ST_PROJECT_NO_DESTINATION_PATH;
    StoreAt(destinationNames, 0, path);
    return ReadDestinationFrame(*this, lines);
}

void OZO_ifopenOp::WriteRecord() {
    recordLines.clear();
    recordLines.push_back(MakeIntElement(KeyOpCode, descriptor.code));
    recordLines.push_back(MakeIntElement(kDest1, ElementAt(destinationIds, 0)));
    recordLines.push_back(MakeTextElement(kPathDest1, EscapeElementText(ElementAt(destinationNames, 0))));
    WriteDestinationRect(ElementAt(destinationFrames, 0));
}

void OZO_ifopenOp::CreateDestinations() { OpenDestinationImage(*this); }

// File list.
std::string OZO_ifListOp::GetDescription() {
    return OZO_Oper::GetDescription() + (destinationNames.empty() ? std::string() : destinationNames[0]);
}

OZO_Point OZO_ifListOp::GetIconPosition(int) const { return LeftOfDestination(*this); }

// Reads the list in one of two forms: a single line naming a held list, or the paths themselves
// between the list tags. The id, chosen path and frame are read the same way for both.
int OZO_ifListOp::ReadRecord(const RecordView& record) {
    const LineSpan lines = record.Lines();
    const std::string open = OpeningTag(kListDest1), close = ClosingTag(kListDest1);
    size_t first = 0;
    while (first < lines.size() && lines[first].find(open) == std::string::npos) ++first;
    // Without an opening tag, first equals the number of lines and last is one more: 5 lines give
    // 5 and 6. Without a closing tag, last equals the number of lines. Either way the tests of
    // last < lines.size() below fail and no iterator passes the end.
    size_t last = first + 1;
    while (last < lines.size() && lines[last].find(close) == std::string::npos) ++last;
    // Read at every pass: where the table cannot answer, the record's other elements are looked for
    // around its list, whose entries hold no tag when none holds a '<', rather than through every path.
    TextLines around;
    // Declared outside the block below because elements may point at this view until the method
    // returns.
    std::optional<RecordView> aroundView;
    const RecordView* elements = &record;
    if (!record.Tabled() && last < lines.size() &&
        std::none_of(lines.begin() + std::ptrdiff_t(first) + 1, lines.begin() + std::ptrdiff_t(last),
                     [](const std::string& line) { return line.find('<') != std::string::npos; })) {
        around.assign(lines.begin(), lines.begin() + std::ptrdiff_t(first) + 1);
        around.insert(around.end(), lines.begin() + std::ptrdiff_t(last), lines.end());
        elements = &aroundView.emplace(around);
    }
    if (int status = ReadDestinationId(*this, *elements)) return status;
    std::string path = UnescapeElementText(elements->Text(kPathDest1));
    if (path.empty()) return ST_PROJECT_NO_DESTINATION_PATH;
    StoreAt(destinationNames, 0, path);
    // Forgotten before the form is known; otherwise plain entries read now would be written back
    // by WriteRecord as the old held line.
    held_.reset();
    heldLine_.clear();
    if (last == first + 2 && last < lines.size() && IsHeldListLine(lines[first + 1])) {
        // Held lists were checked when they were held.
        held_ = FindHeldList(lines[first + 1]);
        // The line is no path, so once its list is gone there is nothing to fall back on and the
        // record is refused.
        if (!held_) return ST_PROJECT_NO_DESTINATION_PATH;
        heldLine_ = lines[first + 1];
        // Shares the held list's storage, so no path is copied however long the list is.
        files_ = HeldPaths(held_);
        return ReadDestinationFrame(*this, *elements);
    }
    auto files = std::make_shared<std::vector<std::string>>();
    ExtractBlockLines(lines, kListDest1, *files);
    for (std::string& file : *files)
        if (file.find('&') != std::string::npos) file = UnescapeElementText(file);
    files_ = files;
    if (files->empty()) return ST_PROJECT_NO_DESTINATION_PATH;
    // Lists hold the full paths chosen in the file dialogs; a pass would open anything else from
    // wherever the program happens to run.
    for (const std::string& file : *files)
        if (file.empty() || file.front() != '/') return ST_PROJECT_INVALID;
    return ReadDestinationFrame(*this, *elements);
}

// A held list goes back as its single line, other lists as one escaped line per file. An empty
// list is refused only after the lines have been built, so recordLines is already replaced when
// the status is raised.
void OZO_ifListOp::WriteRecord() {
    recordLines.clear();
    recordLines.push_back(MakeIntElement(KeyOpCode, descriptor.code));
    recordLines.push_back(MakeIntElement(kDest1, ElementAt(destinationIds, 0)));
    recordLines.push_back(MakeTextElement(kPathDest1, EscapeElementText(ElementAt(destinationNames, 0))));
    TextLines block;
    if (!heldLine_.empty()) {
        WrapBlock(kListDest1, TextLines{heldLine_}, block);
    } else {
        TextLines escaped;
        escaped.reserve(Files().size());
        for (const std::string& file : Files()) escaped.push_back(EscapeElementText(file));
        WrapBlock(kListDest1, escaped, block);
    }
    recordLines.insert(recordLines.end(), block.begin(), block.end());
    WriteDestinationRect(ElementAt(destinationFrames, 0));
    if (Files().empty()) OZOengine::RaiseStatus(ST_PROJECT_NO_BATCH_LIST);
}

// Takes its own copy of the files and lets go of a held list, so the next WriteRecord writes the
// new entries. The first file becomes the chosen one; an empty list leaves the chosen name alone.
// The record lines are not rewritten here.
void OZO_ifListOp::SetFileList(const std::vector<std::string>& files) {
    files_ = std::make_shared<const std::vector<std::string>>(files);
    held_.reset();
    heldLine_.clear();
    if (!files.empty()) StoreAt(destinationNames, 0, files[0]);
}

// Before a list is set, this refers to a static empty vector, so callers need no null test. The
// reference should not be kept across a call that replaces the list.
const std::vector<std::string>& OZO_ifListOp::Files() const {
    static const std::vector<std::string> kNone;
    return files_ ? *files_ : kNone;
}

void OZO_ifListOp::CreateDestinations() { OpenDestinationImage(*this); }

