#pragma once
#include <QPoint>
#include <QString>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "operands/operand.h"
#include "operands/project_text.h"
#include "operations/operation.h"

// The side of an operation icon on the project plane.
constexpr int kOperationIconSize = 32;

// The tooltip of one operation icon: its text and its rectangle in project coordinates.
struct TipInfo {
    QString text;
    OZO_Rect rect;
};

// The operations a project has executed, in the order they were added; owns them. Positions are the
// stored operations themselves: they stay valid until that operation is removed. GUI thread only,
// except that the worker sets an operation's `executed` flag.
class OZO_OperStore {
public:
    using Position = OZO_Oper*;

    OZO_OperStore() = default;
    virtual ~OZO_OperStore();
    OZO_OperStore(const OZO_OperStore&) = delete;
    OZO_OperStore& operator=(const OZO_OperStore&) = delete;

    // Appends op (taking it over); its position.
    Position Add(OZO_Oper* op);
    // Removes and deletes the operation at the position; false when it is not stored.
    bool Remove(Position position);
    // Removes and deletes every operation.
    void RemoveAll();
    bool Contains(Position position) const;
    bool IsEmpty() const { return operations_.empty(); }
    size_t Count() const { return operations_.size(); }
    OZO_Oper* Last() const { return operations_.empty() ? nullptr : operations_.back().get(); }

    OZO_Oper* FindByOperand(const OZO_Operand* operand) const;
    OZO_Oper* FindByOperandId(int id) const;
    int GetSaveOperationCode(const OZO_Operand* operand) const;
    bool IsOperandSaved(const OZO_Operand* operand) const;
    // The tips of every operation's icons (workbench/operation_painting.h draws the icons).
    void DescribeLinks(std::vector<TipInfo>& tips) const;
    // Appends the tips of one operation's icons, as DescribeLinks gives them.
    static void DescribeOperation(const OZO_Oper& op, std::vector<TipInfo>& tips);
    // Counts the removals of operations; appending leaves it.
    uint64_t Removals() const { return removals_; }
    void GetOperationTipRect(std::vector<OZO_Rect>& rects) const;
    void WriteShiftedBlock(int fromId, OZO_Oper* op, int shift, TextLines& out) const;
    void WriteOperationLogShifted(int shift, QPoint offset, TextLines& out) const;
    void WriteOperationLogWithProject(int id, int shift, const TextLines& inserted, TextLines& out) const;
    void WriteOperationLogWithInputBefore(int id, OZO_Oper* input, TextLines& out) const;
    void WriteOperationLogWithOperationAfter(int id, OZO_Oper* op, const TextLines& copyLines, int copyCount,
                                             TextLines& out) const;
    void WriteOperationLogReplacing(OZO_Oper* old, OZO_Oper* replacement, const TextLines& copyLines, int shift,
                                    TextLines& out) const;

    // The stored operations in the order they were added; changed only by Add and the removals.
    const std::list<std::unique_ptr<OZO_Oper>>& Operations() const { return operations_; }

private:
    std::list<std::unique_ptr<OZO_Oper>> operations_;
    uint64_t removals_ = 0;
};
