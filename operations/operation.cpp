/*
 * Carries the work that operations share: keeping operand ids and frames in parallel arrays,
 * turning them into keyed record lines and back, and building the diagram links. The arrays are
 * filled from live sources, from a record, from another operation that has already read the same
 * lines, or directly by a caller. Record writing then works from the arrays alone, while link
 * building reads the frames of the live operands. Writing raises a status when an entry is
 * missing, whereas reading returns the status of the first line it cannot find.
 */
#include "operations/operation.h"
#include "operations/record_numbers.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <random>
#include <typeinfo>

#include "engine/core/status_codes.h"
#include "operations/catalogue/project_vocabulary.h"
#include "platform/events/utf8_text.h"

using namespace OZOengine::status_codes;

OZO_Oper::OZO_Oper(int code) : descriptor(LookupOperationDescriptor(code)) {
    // The names are filled by the inputs and the saves alone: left to them, not reserved for every
    // operation a batch's passes make.
    if (descriptor.sourceCount > 0) {
        sourceIds.reserve(descriptor.sourceCount);
        sourceFrames.reserve(descriptor.sourceCount);
    }
    if (descriptor.destinationCount > 0) {
        destinationIds.reserve(descriptor.destinationCount);
        destinationFrames.reserve(descriptor.destinationCount);
    }
    // These slots are null, not links, so GetIconPosition falls back to a frame corner until real
    // links are built.
    links.resize(std::max(descriptor.sourceCount, descriptor.destinationCount));
}

// Destinations are not freed here; while the operation still owns them, DeleteDestinations does
// that.
OZO_Oper::~OZO_Oper() { DeleteLinks(); }

std::string OZO_Oper::GetDescription() {
    std::string text = "Undefined operation ";
    char buffer[64];
    if (!destinations.empty() && destinations[0]) {
        std::snprintf(buffer, sizeof buffer, "Operation with output operand %d ", destinations[0]->Id());
        text += buffer;
    } else if (!sources.empty() && sources[0]) {
        std::snprintf(buffer, sizeof buffer, "Operation with input operand %d ", sources[0]->Id());
        text += buffer;
    }
    return text;
}

bool OZO_Oper::GetCarriedValue(OZOengine::PixelValue&) { return false; }

OZO_Point OZO_Oper::GetIconPosition(int i) const {
    OZO_Point p;
    if (!destinationFrames.empty()) p = {destinationFrames[0].left, destinationFrames[0].top};
    else if (!sourceFrames.empty()) p = {sourceFrames[0].left, sourceFrames[0].top};
    // A built link overrides the frame corner: one ending at (168, 22) gives the position (168,
    // 6). The null check is needed because the constructor's slots hold no link yet.
    if (descriptor.iconCount > 0 && i >= 0 && static_cast<size_t>(i) < links.size() && links[i])
        p = {links[i]->to.x, links[i]->to.y - 16};
    return p;
}

// Valid only while the operation still owns its destinations. Each pointer is removed right after
// its delete, so a second call finds nothing to free.
void OZO_Oper::DeleteDestinations() {
    while (!destinations.empty()) {
        delete destinations.back();
        destinations.pop_back();
    }
}

void OZO_Oper::RecordSources() {
    // Not the names: along a chain they grow with every step, and only a save reads them.
    for (OZO_Operand* s : sources) {
        // A null source leaves no gap: with the second of three missing, the third one's id and
        // frame land at index 1. Ids and frames are pushed together, so they keep matching
        // indices.
        if (!s) continue;
        sourceIds.push_back(s->Id());
        sourceFrames.push_back(s->Frame());
    }
}

void OZO_Oper::DeleteLinks() { links.clear(); }

void OZO_Oper::AddLink(OZO_Point from, OZO_Point to) {
    // A generator of its own, seeded with the time in seconds: links made within a second share a
    // colour, and nothing else's random sequence is disturbed.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    std::minstd_rand generator(static_cast<uint32_t>(seconds));
    uint32_t r, g, b;
    // Draws again until the colour is dark enough. The division drops the remainder, so a sum of
    // 422 averages 140 and passes, while 423 gives 141 and is rejected.
    do {
        r = generator() & 0xFF;
        g = generator() & 0xFF;
        b = generator() & 0xFF;
    } while ((r + g + b) / 3 > 140);
    auto line = std::make_unique<OZO_Line>();
    line->from = from;
    line->to = to;
    line->colour = r | g << 8 | b << 16;
    // Appends without clearing, so DeleteLinks has to come first if the links are to start at
    // index 0 and not behind the constructor's null slots.
    links.push_back(std::move(line));
}

QString OZO_Oper::GetSlotLabel(int i) const {
    // An index outside the icons, or beyond the first four labels, falls back to label 0.
    const char* label = (i >= 0 && i < descriptor.iconCount && i < 4) ? descriptor.iconLabels[i] : descriptor.iconLabels[0];
    QString out;
    FromUtf8String(label, out);
    return out;
}

OZO_Rect OZO_Oper::GetRightmostSourceRect() const {
    OZO_Rect best = ElementAt(sourceFrames, 0);
    // The strict comparison keeps the earliest frame when several share the same right edge.
    for (const OZO_Rect& r : sourceFrames)
        if (r.right > best.right) best = r;
    return best;
}

void OZO_Oper::AppendRecordTo(TextLines& log) {
    // Rebuilds the lines before anything is added to the log, so a status thrown here leaves the
    // log without a half-written block.
    WriteRecord();
    log.push_back(std::string(KeyTagOpen) + std::string(KeyOp) + std::string(KeyTagEnd));
    log.insert(log.end(), recordLines.begin(), recordLines.end());
    log.push_back(std::string(KeyTagClose) + std::string(KeyOp) + std::string(KeyTagEnd));
}

void OZO_Oper::SetOperandIds(int sourceId, const OZO_Rect& sourceFrame, int destinationId,
                             const OZO_Rect& destinationFrame) {
    // Appends and does not replace, so this suits an operation whose arrays are still empty:
    // WriteSourcesRecord takes its entries from index 0 upwards.
    sourceIds.push_back(sourceId);
    sourceFrames.push_back(sourceFrame);
    destinationIds.push_back(destinationId);
    destinationFrames.push_back(destinationFrame);
    // Has to come last, since the record is made from the arrays filled above.
    WriteRecord();
}

void OZO_Oper::AppendDestination(int id, const OZO_Rect& frame) {
    destinationIds.push_back(id);
    destinationFrames.push_back(frame);
}

// The name completes each key, so these four must match the ones ReadOperandRect looks up, or a
// saved rectangle cannot be read back.
void OZO_Oper::WriteOperandRect(const std::string& name, const OZO_Rect& r) {
    recordLines.push_back(MakeIntElement(std::string(KeyOpdTop) + name, r.top));
    recordLines.push_back(MakeIntElement(std::string(KeyOpdLeft) + name, r.left));
    recordLines.push_back(MakeIntElement(std::string(KeyOpdBot) + name, r.bottom));
    recordLines.push_back(MakeIntElement(std::string(KeyOpdRght) + name, r.right));
}

void OZO_Oper::WriteSourceRect(int k, const OZO_Rect& r) { WriteOperandRect("Src" + std::to_string(k), r); }

void OZO_Oper::WriteDestinationRect(const OZO_Rect& r) { WriteOperandRect("Dest1", r); }

// Keys count operands from 1 and the arrays from 0. Two sources give 16 entries: the code, two
// source ids, one destination id and three rectangles of four. A missing id or frame raises 700
// and leaves the lines incomplete.
void OZO_Oper::WriteSourcesRecord(int n) {
    recordLines.clear();
    recordLines.push_back(MakeIntElement(KeyOpCode, descriptor.code));
    for (int k = 1; k <= n; ++k)
        recordLines.push_back(MakeIntElement(std::string(KeyOpdIdSrc) + std::to_string(k), ElementAt(sourceIds, k - 1)));
    recordLines.push_back(MakeIntElement(std::string(KeyOpdIdDest) + "1", ElementAt(destinationIds, 0)));
    for (int k = 1; k <= n; ++k) WriteSourceRect(k, ElementAt(sourceFrames, k - 1));
    WriteDestinationRect(ElementAt(destinationFrames, 0));
}

int OZO_Oper::ReadSourcesRecord(const RecordView& lines, int n) {
    int value = 0;
    for (int k = 1; k <= n; ++k) {
        if (!ReadRecordNumber(lines, std::string(KeyOpdIdSrc) + std::to_string(k), value)) return ST_PROJECT_NO_SOURCE_ID;
        // StoreAt overwrites an existing entry, so reading again does not grow the arrays. It can
        // only append at the end, which is why k has to rise from 1.
        StoreAt(sourceIds, k - 1, value);
    }
    if (!ReadRecordNumber(lines, std::string(KeyOpdIdDest) + "1", value)) return ST_PROJECT_NO_DESTINATION_ID;
    StoreAt(destinationIds, 0, value);
    OZO_Rect r;
    for (int k = 1; k <= n; ++k) {
        // The rectangle is stored only once all four sides are read. Entries stored before a
        // failure stay, so after a non-zero status the arrays may be partly filled.
        if (int status = ReadSourceRect(lines, k, r)) return status;
        StoreAt(sourceFrames, k - 1, r);
    }
    if (int status = ReadDestinationRect(lines, r)) return status;
    StoreAt(destinationFrames, 0, r);
    return 0;
}

bool OZO_Oper::ReadsAlike(const OZO_Oper& read) const {
    // An operation of another class, or another code of this one, may read other lines.
    return typeid(read) == typeid(*this) && read.descriptor.code == descriptor.code;
}

bool OZO_Oper::TakeSourcesRecordOf(const OZO_Oper& read) {
    // What ReadSourcesRecord fills.
    if (!ReadsAlike(read)) return false;
    // Replaces whole arrays, where ReadSourcesRecord overwrites entry by entry; the two agree for
    // an operation that has not been filled yet.
    sourceIds = read.sourceIds;
    destinationIds = read.destinationIds;
    sourceFrames = read.sourceFrames;
    destinationFrames = read.destinationFrames;
    return true;
}

void OZO_Oper::BuildSourceLinks(const std::vector<int>& offsets) {
    // Drops the null slots or an earlier set, so that link k belongs to source k.
    DeleteLinks();
    for (size_t k = 0; k < offsets.size(); ++k) {
        OZO_Operand* source = k < sources.size() ? sources[k] : nullptr;
        OZO_Operand* destination = destinations.empty() ? nullptr : destinations[0];
        if (!source || !destination) OZOengine::RaiseStatus(ST_NO_SOURCE);
        const OZO_Rect& s = source->Frame();
        const OZO_Rect& d = destination->Frame();
        // Runs from the middle of the source's right edge to 32 left of the destination. A source
        // with right 100, top 0 and bottom 40 starts at (100, 20); a destination with left 200,
        // top 10, bottom 50 and offset -8 ends it at (168, 22).
        AddLink({s.right, (s.top + s.bottom) / 2}, {d.left - 32, (d.top + d.bottom) / 2 + offsets[k]});
    }
}

// Accepts blanks, one optional sign and then digits, and ignores what follows: " -12px" gives -12.
// Text without leading digits gives 0 and still counts as read; only empty text returns false.
bool ReadLeadingInteger(std::string_view text, int64_t& out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    // Digits far beyond the int range saturate instead of wrapping.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), INT64_C(1) << 40);
    out = negative ? -v : v;
    return !text.empty();
}

bool ReadRecordNumber(const RecordView& record, const std::string& key, int& out) {
    int64_t v = 0;
    if (!ReadLeadingInteger(record.Text(key), v)) return false;
    // Out-of-range numbers are clamped, so 99999999999 becomes INT_MAX. On failure above, out
    // keeps its old value.
    out = static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
    return true;
}

int OperationCodeIn(const std::string& codeText) {
    int64_t v = 0;
    // Unlike ReadRecordNumber, a number outside the int range is not clamped here, as that would
    // turn it into a different code; it gives 0, for which CreateOperation makes nothing.
    if (!ReadLeadingInteger(codeText, v) || v < INT_MIN || v > INT_MAX) return 0;
    return static_cast<int>(v);
}

int OperationCodeOf(const TextLines& record) { return OperationCodeIn(GetElementText(record, KeyOpCode)); }

// Sides read before a missing one are already written to out, so use it only when the result is 0.
int ReadOperandRect(const RecordView& lines, const std::string& name, OZO_Rect& out) {
    if (!ReadRecordNumber(lines, std::string(KeyOpdTop) + name, out.top)) return ST_PROJECT_NO_RECT_TOP;
    if (!ReadRecordNumber(lines, std::string(KeyOpdLeft) + name, out.left)) return ST_PROJECT_NO_RECT_LEFT;
    if (!ReadRecordNumber(lines, std::string(KeyOpdBot) + name, out.bottom)) return ST_PROJECT_NO_RECT_BOTTOM;
    if (!ReadRecordNumber(lines, std::string(KeyOpdRght) + name, out.right)) return ST_PROJECT_NO_RECT_RIGHT;
    return 0;
}

int ReadSourceRect(const RecordView& lines, int k, OZO_Rect& out) {
    return ReadOperandRect(lines, "Src" + std::to_string(k), out);
}

int ReadDestinationRect(const RecordView& lines, OZO_Rect& out) { return ReadOperandRect(lines, "Dest1", out); }

void ToUtf8String(const QString& text, std::string& out) {
    out = ozo::Utf8(text);
    if (const size_t end = out.find('\0'); end != std::string::npos) out.resize(end);  // a NUL ends the text
}

void FromUtf8String(const std::string& text, QString& out) {
    // The length stops at the first NUL, matching the cut in ToUtf8String.
    out = QString::fromUtf8(text.c_str(), static_cast<qsizetype>(qstrnlen(text.c_str(), text.size())));
}
