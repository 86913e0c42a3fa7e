/*
 * Keeps the executed operations in a list that owns them and answers lookups by walking it from
 * the oldest on. The removal counter lets the manager tell whether the tips it built still fit the
 * list. The log writers produce new project text by copying the blocks in store order with ids or
 * frames changed; where they do, they alter the stored operation for a moment and RecordRestorer
 * puts it back.
 */
#include "project/operation_store.h"

#include <algorithm>

OZO_OperStore::~OZO_OperStore() { RemoveAll(); }

// The store deletes op later, so op must be neither null nor stored already: the lookups
// dereference it, and a second entry would delete it twice.
OZO_OperStore::Position OZO_OperStore::Add(OZO_Oper* op) {
    operations_.emplace_back(op);
    return op;
}

bool OZO_OperStore::Remove(Position position) {
    const auto it = std::find_if(operations_.begin(), operations_.end(),
                                 [position](const auto& stored) { return stored.get() == position; });
    if (it == operations_.end()) return false;
    operations_.erase(it);
    // The number of operations alone can hide a removal: three less one plus two make four, just
    // as one addition would. DescribeAddedOperation compares this counter for that reason.
    ++removals_;
    return true;
}

void OZO_OperStore::RemoveAll() {
    // Newest first, as the operations were made.
    if (!operations_.empty()) ++removals_;
    while (!operations_.empty()) operations_.pop_back();
}

bool OZO_OperStore::Contains(Position position) const {
    return position && std::any_of(operations_.begin(), operations_.end(),
                                   [position](const auto& stored) { return stored.get() == position; });
}

OZO_Oper* OZO_OperStore::FindByOperandId(int id) const {
    for (const auto& op : operations_) {
        if (std::find(op->destinationIds.begin(), op->destinationIds.end(), id) != op->destinationIds.end()) {
            return op.get();
        }
    }
    return nullptr;
}

OZO_Oper* OZO_OperStore::FindByOperand(const OZO_Operand* operand) const {
    return operand ? FindByOperandId(operand->Id()) : nullptr;
}

// Zero stands for not saved, and IsOperandSaved relies on that. If several operations save the
// operand, the one added first gives the code.
int OZO_OperStore::GetSaveOperationCode(const OZO_Operand* operand) const {
    if (!operand) return 0;
    for (const auto& op : operations_) {
        if (op->descriptor.category != CategorySaveFile) continue;
        if (std::find(op->sourceIds.begin(), op->sourceIds.end(), operand->Id()) != op->sourceIds.end())
            return op->descriptor.code;
    }
    return 0;
}

bool OZO_OperStore::IsOperandSaved(const OZO_Operand* operand) const { return GetSaveOperationCode(operand) != 0; }

namespace {
OZO_Rect IconRect(const OZO_Oper& op, int i) {
    const OZO_Point p = op.GetIconPosition(i);
    return {p.x, p.y, p.x + kOperationIconSize, p.y + kOperationIconSize};
}
}  // namespace

void OZO_OperStore::DescribeLinks(std::vector<TipInfo>& tips) const {
    tips.clear();
    for (const auto& op : operations_) DescribeOperation(*op, tips);
}

void OZO_OperStore::DescribeOperation(const OZO_Oper& op, std::vector<TipInfo>& tips) {
    const std::vector<int>& ids = op.sourceIds;
    size_t k = 0;
    // The manager counts the tips of an operation with the same limit of four, so the two have to
    // change together.
    const int icons = std::min(op.descriptor.iconCount, 4);
    for (int i = 0; i < icons; ++i) {
        TipInfo tip;
        tip.rect = IconRect(op, i);
        tip.text = op.GetSlotLabel(i);
        if (!ids.empty()) {
            // Icons take the source ids in turn, and an icon beyond the last id keeps its plain
            // label: sources 4 and 7 under three icons give (4), (7) and no number.
            if (k < ids.size()) tip.text += QStringLiteral(" (%1)").arg(ids[k++]);
            // One icon for several sources names them all.
            if (icons == 1)
                for (; k < ids.size(); ++k) tip.text += QStringLiteral("  and (%1)").arg(ids[k]);
        }
        tips.push_back(std::move(tip));
    }
}

// Appends without clearing, unlike DescribeLinks, but in the same order, so rectangle and tip
// match by index if rects starts empty.
void OZO_OperStore::GetOperationTipRect(std::vector<OZO_Rect>& rects) const {
    for (const auto& op : operations_) {
        const int icons = std::min(op->descriptor.iconCount, 4);
        for (int i = 0; i < icons; ++i) rects.push_back(IconRect(*op, i));
    }
}

namespace {
// Puts an operation's ids and frames back after it wrote a changed record, and rewrites its record
// from them, also when writing threw.
class RecordRestorer {
public:
    explicit RecordRestorer(OZO_Oper& op)
        : op_(op), sources_(op.sourceIds), destinations_(op.destinationIds), sourceFrames_(op.sourceFrames),
          destinationFrames_(op.destinationFrames) {}
    ~RecordRestorer() {
        op_.sourceIds = sources_;
        op_.destinationIds = destinations_;
        op_.sourceFrames = sourceFrames_;
        op_.destinationFrames = destinationFrames_;
        // Destructors are noexcept by default, so an exception leaving this one would end the
        // program.
        try {
            op_.WriteRecord();
        } catch (...) {
            // The failure was already reported by the write that changed the record.
        }
    }
    RecordRestorer(const RecordRestorer&) = delete;
    RecordRestorer& operator=(const RecordRestorer&) = delete;

private:
    OZO_Oper& op_;
    std::vector<int> sources_, destinations_;
    std::vector<OZO_Rect> sourceFrames_, destinationFrames_;
};

// From id 4 with shift 2, the ids 3, 4 and 7 become 3, 6 and 9.
void RaiseIds(std::vector<int>& ids, int fromId, int shift) {
    for (int& id : ids)
        if (id >= fromId) id += shift;
}
}  // namespace

void OZO_OperStore::WriteShiftedBlock(int fromId, OZO_Oper* op, int shift, TextLines& out) const {
    if (!op) return;
    if (shift <= 0) {
        op->AppendRecordTo(out);
        return;
    }
    // Has to be made before the ids are raised, since it copies what it later puts back. The lines
    // already in out keep the raised ids.
    RecordRestorer restore(*op);
    RaiseIds(op->sourceIds, fromId, shift);
    RaiseIds(op->destinationIds, fromId, shift);
    op->AppendRecordTo(out);
}

void OZO_OperStore::WriteOperationLogShifted(int shift, QPoint offset, TextLines& out) const {
    out.clear();
    for (const auto& op : operations_) {
        RecordRestorer restore(*op);
        for (int& id : op->sourceIds) id += shift;
        for (int& id : op->destinationIds) id += shift;
        for (OZO_Rect& r : op->sourceFrames) r = r.Moved(offset.x(), offset.y());
        for (OZO_Rect& r : op->destinationFrames) r = r.Moved(offset.x(), offset.y());
        op->AppendRecordTo(out);
    }
}

void OZO_OperStore::WriteOperationLogWithProject(int id, int shift, const TextLines& inserted, TextLines& out) const {
    const OZO_Oper* producer = nullptr;
    for (const auto& op : operations_) {
        if (producer) {
            // The producer's own operands keep their numbers: with id 4, a producer of two
            // operands and shift 3, operand 5 stays and 6 becomes 9.
            WriteShiftedBlock(id + producer->DestinationCount(), op.get(), shift, out);
            continue;
        }
        op->AppendRecordTo(out);
        if (std::find(op->destinationIds.begin(), op->destinationIds.end(), id) != op->destinationIds.end()) {
            producer = op.get();
            out.insert(out.end(), inserted.begin(), inserted.end());
        }
    }
}

void OZO_OperStore::WriteOperationLogWithInputBefore(int id, OZO_Oper* input, TextLines& out) const {
    bool found = false;
    for (const auto& op : operations_) {
        if (!found && std::find(op->destinationIds.begin(), op->destinationIds.end(), id) != op->destinationIds.end()) {
            found = true;
            if (input) input->AppendRecordTo(out);
        }
        // The producer of id is shifted too, which frees its number: for id 3 the old operand 3
        // becomes 4, also where later blocks read it.
        if (found) WriteShiftedBlock(id, op.get(), 1, out);
        else op->AppendRecordTo(out);
    }
}

void OZO_OperStore::WriteOperationLogWithOperationAfter(int id, OZO_Oper* op, const TextLines& copyLines,
                                                        int copyCount, TextLines& out) const {
    const int made = op ? op->DestinationCount() : 0;
    bool found = false;
    for (const auto& stored : operations_) {
        if (found) {
            // Room is made for the new operands and the copies together: with id 4, one operand
            // made and two copies, operand 5 becomes 8.
            WriteShiftedBlock(id + made, stored.get(), made + copyCount, out);
            continue;
        }
        stored->AppendRecordTo(out);
        if (std::find(stored->destinationIds.begin(), stored->destinationIds.end(), id) !=
            stored->destinationIds.end()) {
            found = true;
            out.insert(out.end(), copyLines.begin(), copyLines.end());
            if (op) op->AppendRecordTo(out);
        }
    }
}

void OZO_OperStore::WriteOperationLogReplacing(OZO_Oper* old, OZO_Oper* replacement, const TextLines& copyLines,
                                               int shift, TextLines& out) const {
    auto it = operations_.begin();
    for (; it != operations_.end() && it->get() != old; ++it) (*it)->AppendRecordTo(out);
    out.insert(out.end(), copyLines.begin(), copyLines.end());
    if (replacement) replacement->AppendRecordTo(out);
    // If old is not stored, the new blocks have gone to the end, and old, which may then be null,
    // is not dereferenced.
    if (it == operations_.end()) return;
    const int fromId = ElementAt(old->destinationIds, 0);
    // The block of old itself is left out. If its first operand is 6 and shift is 2, later blocks
    // that read 6 now read 8.
    for (++it; it != operations_.end(); ++it) WriteShiftedBlock(fromId, it->get(), shift, out);
}
