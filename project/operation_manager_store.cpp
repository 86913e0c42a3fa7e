#include <QRect>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <list>
#include <map>
#include <optional>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "platform/events/question_hook.h"
#include "project/operation_manager.h"
#include "project/run_host.h"

using namespace OZOengine::status_codes;

bool OZO_OpMangr::AddToExecutedStore(OZO_Oper* op) {
    if (!op) return false;
    lastAdded = store.Add(op);
    if (!editing_.transactions_.empty()) editing_.transactions_.back()->positions.push_back(lastAdded);
    if (view) view->InvalidateView();
    if (view && !view->ShowsTips()) return true;
    // Describing every stored operation after each step made a replay slow with the square of its
    // steps; the tips come out the same either way.
    if (!DescribeAddedOperation(*op)) RebuildOperationTips(QPoint(0, 0));
    return true;
}

bool OZO_OpMangr::DescribeAddedOperation(const OZO_Oper& op) {
    const TipsBasis& basis = tipsBasis_;
    if (!basis.valid || store.Removals() != basis.removals || store.Count() != basis.operations + 1) return false;
    const OZO_Oper* before = store.Count() > 1 ? std::prev(store.Operations().end(), 2)->get() : nullptr;
    if (before != basis.last || store.Last() != &op || basis.lastStart > operationTips.size()) return false;
    if (!basis.offset.isNull()) {
        for (size_t t = 0; t < basis.lastStart; ++t)
            operationTips[t].rect = operationTips[t].rect.Moved(-basis.offset.x(), -basis.offset.y());
    }
    operationTips.resize(basis.lastStart);
    if (before) OZO_OperStore::DescribeOperation(*before, operationTips);
    const size_t start = operationTips.size();
    OZO_OperStore::DescribeOperation(op, operationTips);
    tipsBasis_ = {true, store.Count(), store.Removals(), &op, start, QPoint()};
    return true;
}

void OZO_OpMangr::NoteTipsBasis(QPoint offset) {
    const OZO_Oper* last = store.Last();
    size_t lastIcons = 0;
    if (last) lastIcons = size_t(std::max(std::min(last->descriptor.iconCount, 4), 0));
    tipsBasis_ = {true, store.Count(), store.Removals(), last, operationTips.size() - lastIcons, offset};
}

namespace {
bool MakesOperand(const OZO_Oper& op, int id) {
    return std::find(op.destinationIds.begin(), op.destinationIds.end(), id) != op.destinationIds.end();
}

// An icon's corner less 200 per axis; what is 200 or less becomes 0.
QPoint ScrollPositionOf(const OZO_Oper& op) {
    const OZO_Point p = op.GetIconPosition(0);
    return QPoint(p.x > 200 ? p.x - 200 : 0, p.y > 200 ? p.y - 200 : 0);
}

QRect RectOf(const OZO_Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// The operation's icon with the frames it made, or for one that makes none its first source's.
QRect FocusOf(const OZO_Oper& op) {
    const OZO_Point icon = op.GetIconPosition(0);
    QRect focus(icon.x, icon.y, kOperationIconSize, kOperationIconSize);
    const auto add = [&focus](const OZO_Rect& r) { focus |= RectOf(r); };
    if (!op.destinationFrames.empty()) {
        for (const OZO_Rect& r : op.destinationFrames) add(r);
    } else if (!op.sourceFrames.empty()) {
        add(op.sourceFrames.front());
    }
    return focus;
}
}  // namespace

void OZO_OpMangr::BuildOperationLog() {
    if (logManager) logManager->ForgetFileOrder();
    if (store.IsEmpty() || !logManager) return;
    const OZO_OperLog& log = logManager->OperationLog();
    // Built aside and put in place only when every block was written: a failure leaves the project's
    // log as it was, so the run, undo and a later save still find their blocks. Nothing is truncated
    // at currentLine as an interactive append does: a file list longer than the one logged would
    // push blocks past that line and lose them with their operand records.
    std::list<OZO_Oper*> work;
    for (const auto& op : store.Operations()) work.push_back(op.get());
    std::vector<OZO_Oper*> fileOrder;

    for (int next = 1;; ++next) {
        auto it = std::find_if(work.begin(), work.end(), [next](const OZO_Oper* op) { return MakesOperand(*op, next); });
        if (it == work.end()) break;
        OZO_Oper* op = *it;
        const auto list = logManager->FileLists().find(next);
        op->SetFileList(list != logManager->FileLists().end() ? list->second : std::vector<std::string>());
        try {
            op->WriteRecord();
        } catch (const OZOengine::RaisedStatus& raised) {
            if (raised.Status() == ST_PROJECT_NO_BATCH_LIST) {
                char head[96];
                std::snprintf(head, sizeof head, "Creation of operation log for operand %d failed. ", next);
                OZO_Question q;
                q.kind = OZO_Question::MessageBox;
                q.text = head + OZOengine::OZO_EReport::GetMessageText(raised.Status());
                q.caption = "Operation log creation error";
                q.flags = OZO_Question::kOk | OZO_Question::kExclamation;
                q.owner = OwnerWindow(view);
                Ask(q);
                throw;
            }
            // Any other code leaves the lines the record has and the block is written.
        }
        fileOrder.push_back(op);
        work.erase(it);
    }
    // Operations that make no operand (the saves) and those after a gap in the ids, in store order.
    for (OZO_Oper* op : work) {
        op->WriteRecord();
        fileOrder.push_back(op);
    }

    // The log keeps the order the operations ran in, so that every undo record still reaches the
    // step it was pushed for; the file gets the order above.
    OZO_OperLog rebuilt;
    std::map<const OZO_Oper*, int> ranOrder;
    for (const auto& op : store.Operations()) {
        ranOrder.emplace(op.get(), int(ranOrder.size()));
        rebuilt.AppendBlock(op->recordLines);
    }
    std::vector<int> storeIndex;
    for (const OZO_Oper* op : fileOrder) storeIndex.push_back(ranOrder.at(op));
    // A line after k blocks of the old log lies after the same k steps in the new one.
    auto moved = [&](int line) {
        const int blocks = log.BlocksThrough(line);
        if (line < 0 || blocks == 0) return line;
        const int close = rebuilt.CloseOfBlock(blocks);
        return close >= 0 ? close : int(rebuilt.Lines().size()) - 1;
    };
    for (const auto& record : editing_.transactions_) record->line = moved(record->line);
    if (const std::optional<int> pause = logManager->PausedAt(); pause && *pause >= 0)
        logManager->PauseAt(moved(*pause));
    execution_.replaying_ = false;
    logManager->TakeRebuiltLog(rebuilt, moved(log.CurrentLine()), std::move(storeIndex));
}

void OZO_OpMangr::RebuildOperationTips(QPoint scrollOffset) {
    DeleteOperationTips();
    std::vector<TipInfo> tips;
    store.DescribeLinks(tips);
    for (TipInfo& tip : tips) {
        tip.rect = tip.rect.Moved(scrollOffset.x(), scrollOffset.y());
        operationTips.push_back(std::move(tip));
    }
    NoteTipsBasis(scrollOffset);
}

void OZO_OpMangr::DeleteOperationTips() {
    operationTips.clear();
    tipsBasis_.valid = false;
}

void OZO_OpMangr::MoveOperationTips(QPoint scrollOffset) {
    // As GetOperationTipRect, walked here so that the operation on the worker can be passed over: its
    // Execute makes the links its icon positions are read from. Its tips wait for the step's end,
    // when they are rebuilt.
    const OZO_Oper* running = execution_.currentOperation_.load();
    // Only the newest operation may be running; its tips are described again when the next is added.
    if (running && running != tipsBasis_.last) tipsBasis_.valid = false;
    tipsBasis_.offset = scrollOffset;
    size_t tool = 0;
    for (const auto& op : store.Operations()) {
        const int icons = std::min(op->descriptor.iconCount, 4);
        const bool busy = op.get() == running && !op->Executed();
        for (int i = 0; i < icons && tool < operationTips.size(); ++i, ++tool) {
            if (busy) continue;
            const OZO_Point p = op->GetIconPosition(i);
            operationTips[tool].rect =
                OZO_Rect{p.x, p.y, p.x + 32, p.y + 32}.Moved(scrollOffset.x(), scrollOffset.y());
        }
    }
}

void OZO_OpMangr::ComputeScrollTarget(OZO_Oper* op) {
    if (focusKept_) return;
    if (!op) {
        const OZO_Operand* newest =
            operandManager ? operandManager->Store().FindById(static_cast<int>(operandManager->Store().Count())) : nullptr;
        op = store.FindByOperand(newest);
        // The operation on the worker is still making the links its icon position comes from.
        if (op && op == execution_.currentOperation_.load() && !op->Executed()) return;
        if (!op) {
            scrollTarget = QPoint(0, 0);
            scrollFocus_ = QRect();
            return;
        }
    }
    scrollTarget = ScrollPositionOf(*op);
    scrollFocus_ = FocusOf(*op);
}

bool OZO_OpMangr::FocusOperand(int id) {
    const OZO_Operand* operand = operandManager ? operandManager->Store().FindById(id) : nullptr;
    if (!operand) {
        scrollFocus_ = QRect();
        return false;
    }
    scrollFocus_ = RectOf(operand->Frame());
    scrollTarget = GetOperandPosition(id);
    return true;
}

QPoint OZO_OpMangr::GetOperandPosition(int operandId) const {
    if (!operandManager || !operandManager->Store().FindById(operandId)) return scrollTarget;
    const OZO_Oper* op = store.FindByOperandId(operandId);
    if (op && op == execution_.currentOperation_.load() && !op->Executed()) return scrollTarget;
    return op ? ScrollPositionOf(*op) : scrollTarget;
}
