/*
 * Keeps an operation log as a flat run of tagged lines, where a block is an opening line, its
 * record's lines and a closing line, and finds, links and edits those blocks. Locate and the
 * searches built on it use an index that is good for one lines.Version(); after an edit the next
 * lookup rebuilds it, unless the edit carried it over as AppendBlock and OverwriteBlock try to do.
 * Block facts and the producer and consumer tables are added to that index on first need. Walks
 * pass positions, line numbers from which Locate looks forward, so a position need not be an
 * opening line. HoldLists folds long lists to one line and FileLines unfolds them.
 */
#include "project/operation_log.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/catalogue/project_vocabulary.h"
#include "operations/operation_families.h"
#include "operations/record_numbers.h"
#include "operations/operation_records.h"

using namespace OZOengine::status_codes;

namespace {

// LoadOperationParameters without a block to read; callers check for the block first.
constexpr int kNoBlockAtPosition = 534;

constexpr int kOpenFileCode = operation_code::OZO_ifopenOp;
constexpr int kCopyCode = operation_code::OZO_icopyOp;
constexpr int kSaveFileCode = operation_code::OZO_ifsaveOp;
constexpr int kSetValueCode = operation_code::OZO_vsetOp;
constexpr int kSaveValueCode = operation_code::OZO_vfsaveOp;
constexpr int kFileListCode = operation_code::OZO_ifListOp;

// Both tags are searched for anywhere in a line, so a line may carry one beside other text, or
// carry both.
const std::string kOpOpen = std::string(KeyTagOpen) + std::string(KeyOp) + std::string(KeyTagEnd);
const std::string kOpClose = std::string(KeyTagClose) + std::string(KeyOp) + std::string(KeyTagEnd);

// OverwriteBlock asks this of old and new lines alike: a tag that goes and a tag that comes both
// change where blocks begin or end.
bool HoldsTag(const std::string& line) {
    return line.find(kOpOpen) != std::string::npos || line.find(kOpClose) != std::string::npos;
}

// An index outside the log gives false, so callers can test a computed line such as openLine + n +
// 1 without a range check of their own.
bool LineHolds(const TextLines& lines, int i, const std::string& text) {
    return i >= 0 && i < static_cast<int>(lines.size()) && lines[i].find(text) != std::string::npos;
}

int CodeOf(const TextLines& record) { return OperationCodeOf(record); }

// Whether the line could hold what a block's facts are read from (any line holding "<OpCode>" and
// the like holds the bare name too).
bool MayHoldFact(const std::string& line) {
    for (const std::string_view key : {KeyOpCode, KeyOpdIdSrc, KeyOpdIdDest})
        if (line.find(key) != std::string::npos) return true;
    return false;
}

// Limits of what a block may ask the workbench to make.
constexpr int64_t kMaxOperandId = 100000;
// Width and height limit the difference between two edges, while the corner limit applies to each
// edge itself, on either side of zero.
constexpr int64_t kMaxCellWidth = 120;
constexpr int64_t kMaxCellHeight = 90;
constexpr int64_t kMaxCorner = 1000000;

// The bits of seen follow the order of kEdges: 1 for top, 2 for left, 4 for bottom and 8 for
// right, so 0xF means all four were given. Without them a missing edge would look like an edge at
// 0.
struct Corners {
    int64_t top = 0, left = 0, bottom = 0, right = 0;
    int seen = 0;  // bit per edge
};

bool IsInputCode(int code) { return code == kOpenFileCode || code == kFileListCode; }

// The next walk position after a block closing at close; always moves forward.
int Next(int position, int close) { return close > position ? close : position + 1; }

}  // namespace

// Keeps the order in which the texts were collected and drops no duplicates; KeepIndexOver
// compares such lists element by element, so a mere change of order counts as a change.
std::vector<int> ReadIdElements(const TextLines& record, const std::string& prefix) {
    TextLines texts;
    CollectElementTexts(record, prefix, texts);
    std::vector<int> ids;
    ids.reserve(texts.size());
    for (const std::string& t : texts) ids.push_back(static_cast<int>(ParseLongText(t)));
    return ids;
}

// Takes the first block opening at or after start, so a start inside one block yields the
// following one. The content is cleared even on failure, and close comes from the extraction
// rather than from Locate.
bool OZO_OperLog::BlockFrom(int start, TextLines& content, int& open, int& close) const {
    content.clear();
    if (!Locate(start, open, close)) return false;
    close = ExtractElementLines(lines, KeyOp, open, content);
    ozo::CountWork(ozo::Work().blocksRead);
    return true;
}

const OZO_OperLog::Index& OZO_OperLog::Indexed() const {
    if (index_.version == lines.Version()) return index_;
    // Replacing the whole index also drops the facts, walk tables and kept records, which are all
    // keyed by line numbers that an edit may have shifted.
    index_ = Index{};
    index_.version = lines.Version();
    for (int i = 0; i < int(lines.size()); ++i) IndexLine(i);
    ozo::CountWork(ozo::Work().linesIndexed, lines.size());
    return index_;
}

// Must be called with rising line numbers: the vectors are searched by bisection and stay sorted
// only because each new line is pushed at the end. A line with both tags enters opens and closes.
void OZO_OperLog::IndexLine(int i) const {
    const std::string& line = lines[size_t(i)];
    if (line.find(kOpOpen) != std::string::npos) index_.opens.push_back(i);
    if (line.find(kOpClose) != std::string::npos) index_.closes.push_back(i);
    if (IsHeldListLine(line)) index_.held.push_back(i);
}

// Pairs the first opening line at or after start with the first closing line at or after that
// opening. With opens 0 and 5 and closes 4 and 9, a start of 1 gives 5 and 9.
bool OZO_OperLog::Locate(int start, int& open, int& close) const {
    const int count = static_cast<int>(lines.size());
    if (start < 0 || start >= count) return false;
    const Index& index = Indexed();
    const auto o = std::lower_bound(index.opens.begin(), index.opens.end(), start);
    if (o == index.opens.end()) return false;
    open = *o;
    // A line holding both tags is a block of its own; a block never closed runs to the end.
    const auto c = std::lower_bound(index.closes.begin(), index.closes.end(), open);
    if (c != index.closes.end() && *c == open) close = open;
    else close = c == index.closes.end() ? count - 1 : *c;
    return true;
}

// The argument must be an opening line, since it is the cache key while BlockFrom would move on to
// the next block from any other line. The reference points into index_, so do not hold it across
// an edit.
const OZO_OperLog::BlockFacts& OZO_OperLog::FactsOf(int open) const {
    Indexed();
    const auto known = index_.facts.find(open);
    if (known != index_.facts.end()) return known->second;
    TextLines content;
    int blockOpen = 0;
    BlockFacts facts;
    BlockFrom(open, content, blockOpen, facts.close);
    facts.code = CodeOf(content);
    facts.sources = ReadIdElements(content, std::string(KeyOpdIdSrc));
    facts.destinations = ReadIdElements(content, std::string(KeyOpdIdDest));
    return index_.facts.emplace(open, std::move(facts)).first->second;
}

// Links ids to blocks in one pass. What it records is the walk position p, not the opening line:
// with blocks at 0 to 4 and 5 to 9, the second is recorded as 4, from which Locate finds 5 again.
const OZO_OperLog::Index& OZO_OperLog::Walked() const {
    Indexed();
    if (index_.walked) return index_;
    int open = 0, close = 0;
    for (int p = 0; p < LastIndex() && Locate(p, open, close); p = Next(p, close)) {
        const BlockFacts& facts = FactsOf(open);
        // An id already present is left alone, so the earliest block that makes it counts as its
        // producer.
        for (int id : facts.destinations) index_.producers.emplace(id, p);
        for (int id : facts.sources) {
            std::vector<int>& users = index_.consumers[id];
            // A block naming the same id in two sources is listed once; comparing with the last
            // entry is enough because p only grows.
            if (users.empty() || users.back() != p) users.push_back(p);
        }
    }
    index_.walked = true;
    return index_;
}

// Carries the index over an overwrite of count lines starting at from. The caller passes the
// version from before the edit and calls this after it, because the new lines are read here.
void OZO_OperLog::KeepIndexOver(uint64_t before, int from, int count, bool tagsMoved, bool factsMoved) {
    // Leaving the old version in place is what makes the next Indexed() rebuild everything, which
    // is needed if the index was already stale or a block boundary moved.
    if (index_.version != before || tagsMoved) return;
    index_.version = lines.Version();
    // The kept tables and checks of the blocks whose lines changed go.
    for (auto r = index_.records.begin(); r != index_.records.end();) {
        const int open = r->first, close = open + int(r->second.table.LineCount()) + 1;
        if (open < from + count && close >= from) r = index_.records.erase(r);
        else ++r;
    }
    // A rewritten record may gain or lose a held list's line.
    std::vector<int>& held = index_.held;
    // The held lines within the changed range are taken out and those now there are put back at
    // the same place, each after the last, which keeps the vector sorted for bisection.
    const auto first = std::lower_bound(held.begin(), held.end(), from);
    auto at = held.erase(first, std::lower_bound(first, held.end(), from + count));
    for (int i = from; i < from + count; ++i)
        if (IsHeldListLine(lines[size_t(i)])) at = held.insert(at, i) + 1;
    // The last opening line at or before the changed lines belongs to the block that contains
    // them.
    const auto o = std::upper_bound(index_.opens.begin(), index_.opens.end(), from);
    if (o == index_.opens.begin()) return;
    const int open = *(o - 1);
    const auto known = index_.facts.find(open);
    // With no earlier facts to compare, or a block that ended before the last changed line,
    // nothing shows that the producer and consumer tables still hold, so they are dropped.
    if (known == index_.facts.end() || known->second.close < from + count - 1) {
        ForgetWalk();
        if (known != index_.facts.end()) index_.facts.erase(known);
        return;
    }
    if (!factsMoved) return;
    // A copy, because the erase on the next line destroys the entry that known points to.
    const BlockFacts old = known->second;
    index_.facts.erase(known);
    // The version was already brought up to date above, so this reads one block again instead of
    // rebuilding the index.
    const BlockFacts& now = FactsOf(open);
    // A new path or corner leaves code and ids equal, and then the tables for the whole log
    // survive the edit.
    if (now.code != old.code || now.sources != old.sources || now.destinations != old.destinations) {
        ForgetWalk();
    }
}

// The tables must be emptied and not just marked: Walked adds to what is there, and its emplace
// would keep an outdated producer. Tag lines and block facts stay.
void OZO_OperLog::ForgetWalk() {
    index_.walked = false;
    index_.producers.clear();
    index_.consumers.clear();
}

// The first name containing a slash is kept for good; later names, and names without a slash, are
// refused with false.
bool OZO_OperLog::AdoptBaseName(const std::string& name) {
    if (!baseName_.empty() || name.find('/') == std::string::npos) return false;
    baseName_ = name;
    return true;
}

// Wraps the record in its two tags and returns the number of record lines, without the tags. Saved
// lines are discarded first, so RestoreSaved has nothing to bring back after an append.
int OZO_OperLog::AppendBlock(const TextLines& recordLines) {
    savedLines.clear();
    fileOrder_.clear();
    const int open = static_cast<int>(lines.size());
    TextLines block;
    block.reserve(recordLines.size() + 2);
    block.push_back(kOpOpen);
    block.insert(block.end(), recordLines.begin(), recordLines.end());
    block.push_back(kOpClose);
    // Taken before the append, since the test below must know whether the index matched the log as
    // it was.
    const uint64_t before = lines.Version();
    lines.Append(block.begin(), block.end());
    // The index grows by the new lines, unless a block left open before them changes its end.
    const bool leftOpen = !index_.opens.empty() && (index_.closes.empty() || index_.opens.back() > index_.closes.back());
    // With opens 0 and 5 and a single close at 4, the block at 5 ran to the end of the log. The
    // appended closing tag would now end it, so its facts cannot be kept and the index is left
    // stale.
    if (index_.version == before && !leftOpen) {
        for (int i = open; i < int(lines.size()); ++i) IndexLine(i);
        ozo::CountWork(ozo::Work().linesIndexed, block.size());
        // Facts of earlier blocks still hold, but the walk tables lack the new block, which may
        // use ids made before it.
        ForgetWalk();
        index_.version = lines.Version();
    }
    ozo::CountWork(ozo::Work().recordsWritten);
    // Comes last because folding a list removes lines again and so ends the index just extended.
    HoldLists(open);
    return static_cast<int>(recordLines.size());
}

// False means there was nothing saved, and the log is left as it stands.
bool OZO_OperLog::RestoreSaved() {
    if (savedLines.empty()) return false;
    lines.Assign(savedLines);
    return true;
}

// Adds the project's log element to whatever the log already holds. Returns start unchanged if
// there is no such element, and otherwise the line where it closed, from which the caller can read
// on.
int OZO_OperLog::ExtractFromProject(const TextLines& projectLines, int start) {
    if (!HasElementBlock(projectLines, KeyOpLog, start)) return start;
    const int first = static_cast<int>(lines.size());
    TextLines read;
    const int close = ExtractElementLines(projectLines, KeyOpLog, start, read);
    lines.Append(read.begin(), read.end());
    HoldLists(first);
    return close;
}

// Replaces the entries between a list's tags with the single line HoldList gives for them. The
// range ends before to, and a negative to means the end of the log.
void OZO_OperLog::HoldLists(int from, int to) {
    const std::string open = OpeningTag(op_record::kListDest1), close = ClosingTag(op_record::kListDest1);
    for (int i = std::max(from, 0); i < (to < 0 ? static_cast<int>(lines.size()) : std::min(to, int(lines.size())));
         ++i) {
        if (lines[size_t(i)].find(open) == std::string::npos) continue;
        int end = i + 1;
        // Stopping at a block's closing tag keeps a list without its own closing tag from
        // swallowing the blocks after it; such a list is then left as it is.
        while (end < int(lines.size()) && lines[size_t(end)].find(close) == std::string::npos &&
               lines[size_t(end)].find(kOpClose) == std::string::npos)
            ++end;
        if (end >= int(lines.size()) || lines[size_t(end)].find(close) == std::string::npos) continue;
        // A list whose single entry is already a held line has been folded before and must not be
        // folded again.
        if (end == i + 2 && IsHeldListLine(lines[size_t(i) + 1])) continue;
        const TextLines entries(lines.begin() + i + 1, lines.begin() + end);
        std::shared_ptr<const OZO_HeldList> holder;
        const std::string line = HoldList(entries, holder);
        // An empty answer means the entries were not taken over, so they stay in the log line by
        // line.
        if (line.empty()) continue;
        // Shares ownership of the list, so that the line standing for it can still be resolved by
        // FindHeldList while the log keeps the entry.
        held_.push_back(std::move(holder));
        lines.Erase(size_t(i) + 2, size_t(end));
        lines.Set(size_t(i) + 1, line);
        // The range end moves up by the lines removed, 99 in that example, or the scan would run
        // on into lines outside the caller's range.
        if (to >= 0) to -= end - i - 2;
        i += 2;
    }
}

int OZO_OperLog::FileLineOf(int line) const {
    // Asked at every step of a run: only the held lists' lines are looked at, not the lines between.
    const Index& index = Indexed();
    const int end = std::min(line, int(lines.size()));
    int extra = 0;
    auto i = index.held.begin();
    for (; i != index.held.end() && *i < end; ++i)
        if (const auto held = FindHeldList(lines[size_t(*i)])) extra += int(held->lines.size()) - 1;
    ozo::CountWork(ozo::Work().linesNumbered, uint64_t(i - index.held.begin()));
    return line + extra;
}

// Asks for the line one past the end, so that every held list is counted.
int OZO_OperLog::FileLineCount() const { return FileLineOf(int(lines.size())); }

void OZO_OperLog::TruncateAfter(int line) {
    if (line >= LastIndex()) return;
    fileOrder_.clear();
    lines.Truncate(static_cast<size_t>(std::max(line + 1, 0)));
}

// The two operand prefixes are answered from the cached facts; any other prefix makes the block be
// extracted and read afresh.
std::vector<int> OZO_OperLog::BlockIds(int position, const std::string& prefix) const {
    int open = 0, close = 0;
    if (!Locate(position, open, close)) return {};
    if (prefix == KeyOpdIdSrc) return FactsOf(open).sources;
    if (prefix == KeyOpdIdDest) return FactsOf(open).destinations;
    TextLines content;
    BlockFrom(position, content, open, close);
    return ReadIdElements(content, prefix);
}

// Reads the first block opening at or after position; 0 means that no block follows.
int OZO_OperLog::GetOpCode(int position) const {
    int open = 0, close = 0;
    if (!Locate(position, open, close)) return 0;
    return FactsOf(open).code;
}

// Returns 0, kNoBlockAtPosition, or the status of the failing read or check. If read is given, it
// receives the block's lines, and on failure it is left untouched.
int OZO_OperLog::LoadOperationParameters(int position, OZO_Oper* op, std::shared_ptr<const PackedLines>* read) const {
    if (lines.empty() || position < 0 || position >= static_cast<int>(lines.size())) return kNoBlockAtPosition;
    int open = 0, close = 0;
    TextLines copied;
    LineSpan content;
    if (Locate(position, open, close) && close != open) {
        // Read where it stands: the lines after its opening one up to its closing one, or to the end
        // of a block that does not close.
        const size_t end = LineHolds(lines, close, kOpClose) ? size_t(close) : lines.size();
        // The span looks straight into the log's lines, so nothing may edit the log until the
        // reading below is done.
        content = LineSpan(lines.Text()).subspan(size_t(open) + 1, end - size_t(open) - 1);
        ozo::CountWork(ozo::Work().blocksRead);
        ozo::CountWork(ozo::Work().linesRead, content.size());
    } else {
        // A block on one line is read from its value.
        BlockFrom(position, copied, open, close);
        content = copied;
    }
    // One-line and empty blocks bypass the kept records. KeepIndexOver takes a kept table's lines
    // to begin right after the opening line, which does not hold for a block on one line.
    if (!copied.empty() || content.empty()) {
        const RecordView record(content);
        if (int status = op->ReadRecord(record)) return status;
        if (int status = CheckBlockRecord(record)) return status;
        if (read) *read = std::make_shared<const PackedLines>(content);
    } else {
        // A block whose lines stand as they were when it was last read is read through the table and
        // check made then, and from its third read on takes the record an operation read at the
        // second: a batch's passes read the same steps' blocks again and again.
        Index::KeptRecord& kept = index_.records[open];
        // Comparing the count is enough: an entry whose lines were changed has gone, either with
        // the whole index or through KeepIndexOver, and a new entry's table does not match yet.
        const bool standing = kept.table.LineCount() == content.size();
        if (!standing) kept = {RecordTable(content), std::nullopt, nullptr, nullptr};
        // Taking over a record skips the check as well, which is sound because kept.read is filled
        // further down only after the same lines were read and checked without error.
        if (!kept.read || !op->TakeRecordOf(*kept.read)) {
            const RecordView record(content, kept.table);
            if (int status = op->ReadRecord(record)) return status;
            // A failing status is kept too, so asking again for a bad block returns the same
            // status without a second check.
            if (!kept.check) kept.check = CheckBlockRecord(record);
            if (*kept.check) return *kept.check;
            // On a block's first read standing is false, so no second operation is created for a
            // block that is read once.
            if (standing && !kept.read) {
                // A separate operation is kept because op belongs to the caller. If it cannot be
                // created or refuses the record, later reads go through the table instead.
                std::shared_ptr<OZO_Oper> taken(CreateOperation(op->descriptor.code));
                if (taken && taken->TakeRecordOf(*op)) kept.read = std::move(taken);
            }
        }
        if (read) {
            // Packed on the first request and then shared, so repeated callers get the same
            // object.
            if (!kept.lines) kept.lines = std::make_shared<const PackedLines>(content);
            *read = kept.lines;
        }
    }
    return 0;
}

bool OZO_OperLog::BlockHolds(int position, const PackedLines& content) const {
    const std::optional<LineSpan> held = HeldContent(position, content.size());
    return held && content.Same(*held);
}

// Gives the content of the next block if it has exactly count lines, found by looking at the lines
// themselves and not at the index. The span points into the log and ends with the next edit.
std::optional<LineSpan> OZO_OperLog::HeldContent(int position, size_t count) const {
    const int lineCount = static_cast<int>(lines.size());
    if (position < 0 || position >= lineCount) return std::nullopt;
    const int open = FindLineContaining(lines, kOpOpen, position, false);
    // The closing line follows from the expected count: an opening at 10 with 3 lines must close
    // at 14.
    const int close = open + static_cast<int>(count) + 1;
    if (open >= lineCount || LineHolds(lines, open, kOpClose) || !LineHolds(lines, close, kOpClose))
        return std::nullopt;
    const LineSpan held = LineSpan(lines.Text()).subspan(size_t(open) + 1, count);
    // A closing tag at the computed line may belong to a later block. With blocks at 10 to 14 and
    // 15 to 19, a count of 8 lands on 19, and the tag at 14 shows the mismatch.
    for (const std::string& line : held)
        if (line.find(kOpClose) != std::string::npos) return std::nullopt;
    return held;
}

// A start outside the log gives the line before it, and a start with no block after it gives the
// last line.
int OZO_OperLog::CloseOfBlockFrom(int start) const {
    if (start < 0 || start >= int(lines.size())) return start - 1;
    int open = 0, close = 0;
    return Locate(start, open, close) ? close : LastIndex();
}

// True if the first closing line from start on has an opening line between start and itself. With
// opens 0 and 5 and closes 4 and 9, a start of 5 gives true but 1 gives false, because the close
// at 4 ends a block begun earlier.
bool OZO_OperLog::HoldsBlockFrom(int start) const {
    const Index& index = Indexed();
    start = std::max(start, 0);
    const auto c = std::lower_bound(index.closes.begin(), index.closes.end(), start);
    if (c == index.closes.end()) return false;
    const auto o = std::lower_bound(index.opens.begin(), index.opens.end(), start);
    return o != index.opens.end() && *o <= *c;
}

int OZO_OperLog::FindLastOp() const {
    if (lines.empty()) return -1;
    // As a search back from the last line, which stops above line 0.
    const std::vector<int>& opens = Indexed().opens;
    return opens.empty() ? 0 : opens.back();
}

int OZO_OperLog::FindRedoEnd() const {
    if (currentLine == LastIndex()) return -1;
    TextLines content;
    int open = 0, close = 0;
    if (!BlockFrom(std::max(currentLine, 0), content, open, close)) return -1;
    int candidate = close;
    while (CodeOf(content) == kCopyCode) {
        // A log ending in copies runs to its end.
        if (!BlockFrom(candidate, content, open, close) || close <= candidate) return LastIndex() + 1;
        candidate = close;
    }
    return candidate;
}

// The result is a walk position as recorded by Walked, to be passed on to Locate or BlockFrom and
// not read as the opening line. No producer gives -1.
int OZO_OperLog::FindProducer(int operandId) const {
    if (lines.size() < 2) return -1;
    const Index& index = Walked();
    const auto it = index.producers.find(operandId);
    return it == index.producers.end() ? -1 : it->second;
}

int OZO_OperLog::FindConsumerByCode(int operandId, int opCode) const {
    if (lines.size() < 2) return -1;
    const Index& index = Walked();
    const auto it = index.consumers.find(operandId);
    if (it == index.consumers.end()) return -1;
    int open = 0, close = 0;
    // Positions were collected in log order, so the first match is the earliest such consumer.
    for (int p : it->second)
        if (Locate(p, open, close) && FactsOf(open).code == opCode) return p;
    return -1;
}

int OZO_OperLog::FindPrecedingBlock(int line) const {
    if (line == LastIndex()) return -1;
    const std::vector<int>& opens = Indexed().opens;
    // As a search back from p, which stops above line 0 and gives 0 when it finds nothing.
    auto openAtOrBefore = [&](int p) {
        if (p < 0) return 0;
        const auto it = std::upper_bound(opens.begin(), opens.end(), std::min(p, LastIndex()));
        return it == opens.begin() || *(it - 1) < 1 ? 0 : *(it - 1);
    };
    int p = line;
    while (true) {
        const int open = openAtOrBefore(p);
        const int code = GetOpCode(open);
        p = open - 1;
        // The test on p ends the search at the top of the log even if the first block is a copy.
        if (code != kCopyCode || p < 1) return p;
    }
}

// Rewrites a block with the same number of lines. Both tags are checked where that number puts
// them, and a mismatch returns a status before anything is changed.
int OZO_OperLog::OverwriteBlock(const TextLines& newLines, int openLine) {
    const int n = static_cast<int>(newLines.size());
    if (!LineHolds(lines, openLine, kOpOpen)) return ST_PROJECT_NO_START_TAG;
    if (!LineHolds(lines, openLine + n + 1, kOpClose)) return ST_PROJECT_NO_END_TAG;
    // Only a changed line can move a tag or a fact: a pass's new file changes its path's line alone,
    // so neither the index nor the block's facts need be read again.
    bool tagsMoved = false, factsMoved = false;
    // Once a tag has moved the whole index will be rebuilt, so looking for moved facts any further
    // would serve nothing.
    for (int k = 0; k < n && !tagsMoved; ++k) {
        const std::string& was = lines[size_t(openLine + 1 + k)];
        const std::string& now = newLines[size_t(k)];
        if (was == now) continue;
        tagsMoved = HoldsTag(was) || HoldsTag(now);
        factsMoved = factsMoved || MayHoldFact(was) || MayHoldFact(now);
    }
    const uint64_t before = lines.Version();
    lines.Overwrite(size_t(openLine) + 1, newLines.begin(), newLines.end());
    KeepIndexOver(before, openLine + 1, n, tagsMoved, factsMoved);
    ozo::CountWork(ozo::Work().recordsWritten);
    return 0;
}

// Allows the number of lines to change, given the old count, which must lead exactly to the
// closing tag. Later blocks may shift, so the index is left to be rebuilt.
int OZO_OperLog::ReplaceBlock(const TextLines& newLines, int oldCount, int openLine) {
    if (!LineHolds(lines, openLine, kOpOpen)) return ST_PROJECT_NO_START_TAG;
    if (oldCount < 0 || !LineHolds(lines, openLine + oldCount + 1, kOpClose)) return ST_PROJECT_NO_END_TAG;
    lines.Erase(size_t(openLine) + 1, size_t(openLine) + 1 + size_t(oldCount));
    lines.Insert(size_t(openLine) + 1, newLines.begin(), newLines.end());
    ozo::CountWork(ozo::Work().recordsWritten);
    return 0;
}

// Removes the first block opening at or after position together with its tags. A block that lacks
// a closing line, or sits on one line, is refused.
bool OZO_OperLog::DeleteBlock(int position) {
    TextLines content;
    int open = 0, close = 0;
    if (!BlockFrom(position, content, open, close) || !LineHolds(lines, close, kOpClose) || close <= open) return false;
    lines.Erase(size_t(open), size_t(close) + 1);
    // The order names blocks by number, and those numbers no longer fit once a block is gone.
    fileOrder_.clear();
    return true;
}

void OZO_OperLog::GetOperationInputs(std::vector<InputFileInfo>& files, std::vector<InputValInfo>& values) const {
    files.clear();
    values.clear();
    if (lines.size() < 2) return;
    TextLines content;
    int open = 0, close = 0;
    // Passing close + 1 puts the next position on the line after the closing tag, unlike the walks
    // that stop on the closing line itself.
    for (int p = 0; p < LastIndex(); p = Next(p, close + 1)) {
        if (!BlockFrom(p, content, open, close)) break;
        const int code = CodeOf(content);
        if (!IsInputCode(code) && code != kSetValueCode) continue;
        std::unique_ptr<OZO_Oper> op(CreateOperation(code));
        if (!op) continue;
        op->ReadRecord(content);
        if (IsInputCode(code)) {
            if (!op->destinationIds.empty() && !op->destinationNames.empty())
                files.push_back({op->destinationIds[0], op->destinationNames[0]});
        } else {
            InputValInfo value;
            // A value is reported only if the operation has a destination and can give the value
            // it carries.
            if (!op->destinationIds.empty() && op->GetCarriedValue(value.value)) {
                value.id = op->destinationIds[0];
                values.push_back(value);
            }
        }
    }
}

// Returns the parsed input operation at an opening line, reading it again only if its lines
// changed. The pointer goes into a vector that a later call may clear or grow, so use it before
// asking for another block.
OZO_OperLog::KeptInput* OZO_OperLog::KeptInputAt(int open) const {
    if (open < 0 || open >= int(lines.size()) || !LineHolds(lines, open, kOpOpen)) return nullptr;
    const int code = FactsOf(open).code;
    if (!IsInputCode(code)) return nullptr;
    std::vector<KeptInput>& kept = inputs_.kept;
    auto it = std::find_if(kept.begin(), kept.end(), [open](const KeptInput& k) { return k.open == open; });
    // An equal version settles it at once. After edits elsewhere the block's lines are compared
    // instead, and the new version is noted so that the next call is quick again.
    if (it != kept.end() && it->op && it->op->descriptor.code == code &&
        (it->version == lines.Version() || BlockHolds(open, it->content))) {
        it->version = lines.Version();
        return &*it;
    }
    if (it == kept.end()) {
        // Lines shift with the log's edits: entries left behind are dropped now and then.
        if (kept.size() >= 16) kept.clear();
        it = kept.insert(kept.end(), KeptInput{});
    }
    // Built apart and moved in whole, so an early return cannot leave an entry that is half old
    // and half new.
    KeptInput fresh;
    TextLines content;
    int close = 0;
    if (!BlockFrom(open, content, open, close)) return nullptr;
    fresh.op.reset(CreateOperation(code));
    if (!fresh.op) return nullptr;
    // A failing status is stored with the operation, for InputOperationAt to report and
    // FindInputBlock to pass over.
    fresh.status = fresh.op->ReadRecord(content);
    fresh.content = PackedLines(content);
    fresh.open = open;
    fresh.version = lines.Version();
    *it = std::move(fresh);
    return &*it;
}

// A null result with status 0 means there is no usable input block at that line; a block that
// failed to read gives its operation along with the failing status.
const OZO_Oper* OZO_OperLog::InputOperationAt(int open, int* status) const {
    const KeptInput* kept = KeptInputAt(open);
    if (status) *status = kept ? kept->status : 0;
    return kept ? kept->op.get() : nullptr;
}

// Finds the input block whose first destination is operandId. Without a match, end is the last
// line or beyond, or 0 in a log of fewer than two lines, and the two callers return it in place of
// an opening line.
OZO_OperLog::InputBlock OZO_OperLog::FindInputBlock(int operandId, int& end) const {
    end = 0;
    if (lines.size() < 2) return {};
    int open = 0, close = 0;
    int p = 0;
    for (; p < LastIndex(); p = Next(p, close + 1)) {
        if (!Locate(p, open, close)) break;
        const BlockFacts& facts = FactsOf(open);
        close = facts.close;
        if (!IsInputCode(facts.code)) continue;
        KeptInput* kept = KeptInputAt(open);
        // A block that does not read cannot be written back.
        if (kept && kept->status == 0 && kept->op->destinationIds.at(0) == operandId) return {kept, open, close};
    }
    end = std::max(p, LastIndex());
    return {};
}

int OZO_OperLog::SetInputFilePath(int operandId, const std::string& path) {
    int end = 0;
    const InputBlock block = FindInputBlock(operandId, end);
    if (block.open < 0) return end;
    KeptInput& kept = *block.kept;
    // Unkept until the block holds what it writes.
    kept.open = -1;
    StoreAt(kept.op->destinationNames, 0, path);
    kept.op->WriteRecord();
    if (OverwriteBlock(kept.op->recordLines, block.open) == 0) {
        // Noting the written lines and the new version lets the next KeptInputAt return this
        // operation without reading the block again.
        kept.content = PackedLines(kept.op->recordLines);
        kept.open = block.open;
        kept.version = lines.Version();
    }
    return block.open;
}

// Puts a file-list operation in place of the input block, keeping the operand id and the first
// destination frame so that later blocks still find their source. Unlike a missing block, a failed
// replacement raises.
int OZO_OperLog::ConvertToFileList(int operandId, const std::vector<std::string>& files) {
    int end = 0;
    const InputBlock block = FindInputBlock(operandId, end);
    if (block.open < 0) return end;
    std::unique_ptr<OZO_Oper> list(CreateOperation(kFileListCode));
    list->destinationIds = {operandId};
    list->destinationFrames = {ElementAt(block.kept->op->destinationFrames, 0)};
    list->SetFileList(files);
    list->WriteRecord();
    // The old content lies strictly between the tags: an opening at 10 and a close at 14 make 3
    // lines.
    OZOengine::RaiseIfFailed(ReplaceBlock(list->recordLines, block.close - block.open - 1, block.open));
    // The count plus 2 reaches one past the new closing tag, so only this block is searched for a
    // list to fold.
    HoldLists(block.open, block.open + int(list->recordLines.size()) + 2);
    return block.open;
}

void OZO_OperLog::FindConsumersAfter(int operandId, std::vector<int>& positions, int after) const {
    int open = 0, close = 0;
    for (int p = std::max(after, 0); p < LastIndex() && Locate(p, open, close); p = Next(p, close)) {
        const std::vector<int>& ids = FactsOf(open).sources;
        if (std::find(ids.begin(), ids.end(), operandId) != ids.end()) positions.push_back(p);
    }
}

// Follows results forward from the block at start: each block's destinations are looked up as
// sources further down. Both vectors are added to, and entries already in positions are walked as
// well.
void OZO_OperLog::CollectDependentChain(int start, std::vector<int>& positions, std::vector<int>& ids) const {
    if (start < 0 || start >= LastIndex()) return;
    positions.push_back(start);
    TextLines content;
    int open = 0, close = 0;
    // The vector is also the list of work still to do and grows inside the loop, hence an index,
    // which survives reallocation where an iterator would not.
    for (size_t k = 0; k < positions.size(); ++k) {
        if (!BlockFrom(positions[k], content, open, close)) continue;
        for (int e : ReadIdElements(content, std::string(KeyOpdIdDest))) {
            ids.push_back(e);
            std::vector<int> found;
            FindConsumersAfter(e, found, close);
            // A block reached twice (a diamond) is walked once; the collected sets stay the same.
            for (int f : found)
                if (std::find(positions.begin(), positions.end(), f) == positions.end()) positions.push_back(f);
        }
    }
    // Drops only repeats that stand next to each other; the ids stay in the order they were found.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// Adds the open, copy and value blocks that serve the chain alone, together with the blocks that
// save their results. If operand 3 feeds blocks making 7 and 9, its block is added only if
// chainIds holds both.
void OZO_OperLog::CollectChainInputs(const std::vector<int>& chainIds, std::vector<int>& positions) const {
    TextLines content;
    int open = 0, close = 0;
    for (int p = 0; p < LastIndex(); p = Next(p, close)) {
        if (!BlockFrom(p, content, open, close)) break;
        const int code = CodeOf(content);
        if (code != kOpenFileCode && code != kCopyCode && code != kSetValueCode) continue;
        const int f = static_cast<int>(ParseLongText(GetElementText(content, std::string(KeyOpdIdDest) + "1")));
        std::vector<int> consumers;
        FindConsumersAfter(f, consumers, close);
        const std::vector<int> made = DestinationIdsOfBlocks(consumers);
        // An operand without consumers, or whose consumers make nothing, does not count as
        // belonging to the chain.
        if (made.empty()) continue;
        const bool chainOnly = std::all_of(made.begin(), made.end(), [&](int id) {
            return std::find(chainIds.begin(), chainIds.end(), id) != chainIds.end();
        });
        if (!chainOnly) continue;
        positions.push_back(p);
        for (int c : consumers) {
            const int consumerCode = GetOpCode(c);
            if (consumerCode == kSaveFileCode || consumerCode == kSaveValueCode) positions.push_back(c);
        }
    }
    // A save block can be reached through more than one input, so the sorting is needed for unique
    // to remove all repeats.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
}

std::vector<int> OZO_OperLog::DestinationIdsOfBlocks(const std::vector<int>& positions) const {
    std::vector<int> ids;
    TextLines content;
    int open = 0, close = 0;
    for (int p : positions) {
        if (!BlockFrom(p, content, open, close)) continue;
        // The range is sized to cover one block from either kind of position. For a block at 5 to
        // 9 with 3 lines, position 4 gives the range 4 to 9 and position 5 gives 5 to 10; both
        // walks stop after that block.
        const std::vector<int> one = DestinationIdsBetween(p, p + static_cast<int>(content.size()) + 2);
        ids.insert(ids.end(), one.begin(), one.end());
    }
    return ids;
}

std::vector<int> OZO_OperLog::DestinationIdsBetween(int a, int b) const {
    std::vector<int> ids;
    // Ending one line early keeps a walk that has arrived on the block's closing line from going
    // on into the next block.
    const int end = std::min(b, LastIndex()) - 1;
    int open = 0, close = 0;
    for (a = std::max(a, 0); a < end && Locate(a, open, close); a = Next(a, close)) {
        const std::vector<int>& one = FactsOf(open).destinations;
        ids.insert(ids.end(), one.begin(), one.end());
    }
    return ids;
}

// Changes oldId to newId in the next block's elements with the given prefix. It moves position to
// that block's closing line, or to the log's end if no block is left, so a caller's loop moves on.
int OZO_OperLog::RenumberOperand(int& position, const std::string& prefix, int oldId, int newId) {
    TextLines content;
    int open = 0, close = 0;
    if (!BlockFrom(position, content, open, close)) {
        position = std::max(LastIndex(), position + 1);
        return 0;
    }
    position = close;
    const std::vector<int> ids = ReadIdElements(content, prefix);
    if (std::find(ids.begin(), ids.end(), oldId) == ids.end()) return 0;
    // The id is matched together with the tag marks on both sides, so looking for 12 does not hit
    // 112 or 120.
    const std::string value = std::string(KeyTagEnd) + std::to_string(oldId) + std::string(KeyTagOpen);
    const std::string tag = std::string(KeyTagOpen) + prefix;
    bool rewritten = false;
    for (std::string& line : content) {
        if (line.find(value) == std::string::npos || line.find(tag) == std::string::npos) continue;
        line = MakeIntElement(GetTagName(line), newId);
        rewritten = true;
    }
    return rewritten ? OverwriteBlock(content, open) : 0;
}

void OZO_OperLog::RenumberSourcesAfter(int line, int oldId, int newId) {
    for (int p = std::max(line, 0); p < LastIndex();) {
        const int before = p;
        RenumberOperand(p, std::string(KeyOpdIdSrc), oldId, newId);
        // Next takes one step forward if the block closed on the line the walk stood on, which
        // would otherwise repeat without end.
        p = Next(before, p);
    }
}

// Numbers destinations upwards from base + 1 in log order and records old id to new. With base 4,
// destinations 9 and 7 become 5 and 6. A failing status stops the walk, and what was renumbered
// before it stays.
int OZO_OperLog::RenumberDestinationsFrom(int start, int base, std::map<int, int>& renumbered) {
    TextLines content;
    int open = 0, close = 0;
    for (int p = std::max(start, 0); p < LastIndex(); p = Next(p, close)) {
        if (!BlockFrom(p, content, open, close)) break;
        for (int e : ReadIdElements(content, std::string(KeyOpdIdDest))) {
            ++base;
            renumbered[e] = base;
            // RenumberOperand moves its argument, and p must stay put for the block's remaining
            // destinations.
            int q = p;
            if (int status = RenumberOperand(q, std::string(KeyOpdIdDest), e, base)) return status;
            // Starts at the closing line, so the new number reaches the sources of later blocks
            // and not those of this one.
            RenumberSourcesAfter(close, e, base);
        }
    }
    return 0;
}

int OZO_OperLog::BlocksThrough(int line) const {
    const std::vector<int>& closes = Indexed().closes;
    return int(std::upper_bound(closes.begin(), closes.end(), std::min(line, LastIndex())) - closes.begin());
}

// The reverse of BlocksThrough, with k counted from 1: of closes 4, 9 and 14, k = 2 gives 9. A k
// outside the log's blocks gives -1.
int OZO_OperLog::CloseOfBlock(int k) const {
    const std::vector<int>& closes = Indexed().closes;
    return k < 1 || size_t(k) > closes.size() ? -1 : closes[size_t(k) - 1];
}

namespace {

// Works on its own copy, so the log keeps its folded lines. A held line whose list cannot be found
// stays in the text as it is.
TextLines WithListEntries(TextLines text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsHeldListLine(text[i])) continue;
        const auto held = FindHeldList(text[i]);
        if (!held) continue;
        text.erase(text.begin() + std::ptrdiff_t(i));
        text.insert(text.begin() + std::ptrdiff_t(i), held->lines.begin(), held->lines.end());
        // Steps over the inserted entries. For an empty list the unsigned sum wraps to one below
        // i, and the loop's increment brings it back to the line that moved up.
        i += held->lines.size() - 1;
    }
    return text;
}

}  // namespace

TextLines OZO_OperLog::FileLines() const { return WithListEntries(OrderedLines()); }

// Arranges the blocks by fileOrder_, which holds block numbers from 0: an order of 2, 0, 1 writes
// the third block first. Lines before the first block and after the last one keep their places.
TextLines OZO_OperLog::OrderedLines() const {
    if (fileOrder_.empty()) return lines.Text();
    std::vector<std::pair<int, int>> blocks;  // opening and closing line
    for (int i = 0; i <= LastIndex() && blocks.size() < fileOrder_.size(); ++i) {
        if (lines[size_t(i)].find(kOpOpen) == std::string::npos) continue;
        const int close = FindLineContaining(lines, kOpClose, i, false);
        if (close > LastIndex()) break;
        blocks.emplace_back(i, close);
        i = close;
    }
    std::vector<bool> seen(blocks.size(), false);
    for (int b : fileOrder_) {
        // The order must name each block exactly once. A wrong count, a number out of range or a
        // repeat falls back to the log's own order, so no block is lost or doubled.
        if (blocks.size() != fileOrder_.size() || b < 0 || size_t(b) >= blocks.size() || seen[size_t(b)]) return lines.Text();
        seen[size_t(b)] = true;
    }
    // There is at least one block here, since the order is not empty and has passed the comparison
    // of sizes, so front and back exist.
    TextLines out(lines.begin(), lines.begin() + blocks.front().first);
    for (int b : fileOrder_)
        out.insert(out.end(), lines.begin() + blocks[size_t(b)].first, lines.begin() + blocks[size_t(b)].second + 1);
    out.insert(out.end(), lines.begin() + blocks.back().second + 1, lines.end());
    return out;
}

namespace {

// The order matters: CheckElement uses the index both to pick the field of Corners and as the bit
// in seen.
constexpr std::string_view kEdges[] = {KeyOpdTop, KeyOpdLeft, KeyOpdBot, KeyOpdRght};

// The frames' corners by the name after the edge ("Src1", "Dest1", "Select").
class FrameCorners {
public:
    // The reference lasts until the next call, which may add a frame and move the others.
    Corners& Of(std::string_view name) {
        for (auto& [n, c] : frames_)
            if (n == name) return c;
        return frames_.emplace_back(std::string(name), Corners{}).second;
    }
    // 0, or 500 for a frame of four edges that no cell could hold.
    int Check() const {
        for (const auto& [name, c] : frames_) {
            if (c.seen != 0xF) continue;  // a missing edge is the record reader's to report
            if (name == KeySelect) {
                // Image coordinates; an empty or zero-wide selection is recorded as it was made.
                if (c.right < c.left || c.bottom < c.top) return ST_PROJECT_INVALID;
                continue;
            }
            if (c.right <= c.left || c.bottom <= c.top) return ST_PROJECT_INVALID;
            // The limits themselves are allowed: left 10 with right 130 is 120 wide and passes,
            // while right 131 fails.
            if (c.right - c.left > kMaxCellWidth || c.bottom - c.top > kMaxCellHeight) return ST_PROJECT_INVALID;
        }
        return 0;
    }

private:
    std::vector<std::pair<std::string, Corners>> frames_;
};

// One element of the record, its tag beginning its line and its value there: 0, or 500 for an id or
// a corner out of bounds.
int CheckElement(std::string_view tag, std::string_view value, FrameCorners& frames) {
    int64_t number = 0;
    if (tag.starts_with(KeyOpdIdSrc) || tag.starts_with(KeyOpdIdDest)) {
        // A value that does not start with a number is not judged here and passes.
        if (!ReadLeadingInteger(value, number)) return 0;
        return number < 1 || number > kMaxOperandId ? ST_PROJECT_INVALID : 0;
    }
    for (int edge = 0; edge < 4; ++edge) {
        if (!tag.starts_with(kEdges[edge])) continue;
        if (!ReadLeadingInteger(value, number)) return 0;
        if (number < -kMaxCorner || number > kMaxCorner) return ST_PROJECT_INVALID;
        // What follows the edge in the tag names the frame, which gathers edges from separate
        // lines into one entry. An edge given twice keeps the later value.
        Corners& c = frames.Of(tag.substr(kEdges[edge].size()));
        int64_t* fields[] = {&c.top, &c.left, &c.bottom, &c.right};
        *fields[edge] = number;
        c.seen |= 1 << edge;
        return 0;
    }
    return 0;
}

}  // namespace

// Elements are checked one by one and the frames at the end, because a frame's size is known only
// after its edges were seen on their several lines. Tabled and plain records go through the same
// CheckElement; they differ in where tag and value come from.
int CheckBlockRecord(const RecordView& record) {
    FrameCorners frames;
    if (record.Tabled()) {
        // The lines the table leaves out begin with no tag, or with a closing one, which names no id
        // or edge.
        for (const RecordView::Element& e : record.Elements())
            if (int status = CheckElement(e.name, e.value, frames)) return status;
        return frames.Check();
    }
    for (const std::string& line : record.Lines()) {
        const std::string tag = GetTagName(line);
        if (tag.empty()) continue;
        if (int status = CheckElement(tag, GetElementTextInLine(line, tag), frames)) return status;
    }
    return frames.Check();
}
