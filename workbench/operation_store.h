#pragma once
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "operands/operand.h"
#include "operands/project_text.h"
#include "operations/operation.h"
#include "workbench/band_index.h"

class QPainter;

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
    bool IsEmpty() const { return operations.empty(); }
    size_t Count() const { return operations.size(); }
    OZO_Oper* Last() const { return operations.empty() ? nullptr : operations.back().get(); }

    OZO_Oper* FindByOperand(const OZO_Operand* operand) const;
    OZO_Oper* FindByOperandId(int id) const;
    int GetSaveOperationCode(const OZO_Operand* operand) const;
    bool IsOperandSaved(const OZO_Operand* operand) const;
    // Draws the icons and links of the executed operations; with an area (project coordinates),
    // only those of the operations that reach into it, so a repaint costs what is visible.
    void DrawOperations(QPainter& painter, const QRect* area = nullptr) const;
    // What an operation paints: its links, its icons and, for a sub-image selection, its source.
    static QRect PaintedBounds(const OZO_Oper& op);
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

    std::list<std::unique_ptr<OZO_Oper>> operations;

private:
    // What each executed operation paints, kept while operations are only appended (a removal
    // starts it again), so that a repaint of a large project looks at rectangles, not operations.
    struct Painted {
        OZO_Oper* op = nullptr;
        QRect bounds;
        bool ready = false;
    };
    void SyncPainted() const;
    static void DrawOperation(QPainter& painter, OZO_Oper& op);
    mutable std::vector<Painted> painted_;
    mutable OZO_BandIndex paintedBands_;
    mutable std::vector<size_t> paintedNear_;
    mutable size_t firstUnready_ = 0;
    mutable uint64_t paintedRemovals_ = 0;

public:

private:
    uint64_t removals_ = 0;
};
