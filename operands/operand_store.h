#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "operands/operand.h"

class OZO_MemMng;

// What placement reads of an operation and what it gives back: the number of destinations, the
// source ids and frames, and one id and frame appended per destination.
class OZO_PlacedOperation {
public:
    virtual ~OZO_PlacedOperation() = default;
    virtual int DestinationCount() const = 0;
    virtual std::vector<int> SourceIds() const = 0;
    virtual std::vector<OZO_Rect> SourceRects() const = 0;
    virtual void AppendDestination(int id, const OZO_Rect& frame) = 0;
};

// The grid operands are laid out in: a thumbnail's size and the gaps between cells.
struct OZO_GridLayout {
    int thumbWidth = 0;
    int thumbHeight = 0;
    int hSpacing = 0;
    int vSpacing = 0;
};

// The operands on one printed page.
struct prnPageOpdList {
    OZO_Rect rectangle;
    std::vector<std::weak_ptr<OZO_Operand>> operands;
};

// All operands of a project, ordered by their frames' left edges, with the grid they are laid out in.
// An operand's id and frame stay as they were added while it is stored: the store indexes both, so
// that adding, finding and removing one does not walk the list.
class OZO_OpdStore {
public:
    using Handle = std::weak_ptr<OZO_Operand>;

    OZO_OpdStore() = default;
    virtual ~OZO_OpdStore();
    OZO_OpdStore(const OZO_OpdStore&) = delete;
    OZO_OpdStore& operator=(const OZO_OpdStore&) = delete;

    // Inserted before the first operand whose left edge is at or right of its own; its handle.
    Handle AddOperand(std::unique_ptr<OZO_Operand> operand);
    // Removes (and deletes) the operand behind the handle; false when it is gone already.
    bool RemoveOperand(const Handle& handle);
    void RemoveAll();
    void TrackOperand(OZO_Operand& operand);
    bool IsTopLeftTaken(QPoint p) const;
    // The union of all frames; raises 700 on an empty store, which callers never ask of.
    OZO_Rect GetBounds() const;
    void WriteOperandLog(TextLines& out) const;
    // The records as they read with every id above fromId (or id) moved by shift, for an edit that
    // inserts operands; the operands keep their ids, and their records are brought up to date on
    // the way. Replacing writes insert after the record of the operand with that id.
    void WriteOperandLogShifted(int fromId, int shift, TextLines& out) const;
    void WriteOperandLogReplacing(int id, int shift, const TextLines& insert, TextLines& out) const;
    OZO_Operand* FindOperandAt(QPoint p) const;
    // The first operand in the list with that id.
    OZO_Operand* FindById(int id) const;
    // Clears every operand's mark.
    void ClearMarks();
    OZO_Rect PlaceNext() const;
    OZO_Rect MoveDownToFree(OZO_Rect r, const std::vector<OZO_Rect>& frames) const;
    OZO_Rect PlaceRightOf(const OZO_Rect& s) const;
    OZO_Rect FindFreePlace(int y, int x, const std::vector<int>& extraTops) const;
    int PlanColumnCopies(const std::vector<int>& sourceIds, std::vector<OZO_Rect>& out) const;
    // toDevice maps logical to device coordinates (the printer's mapping).
    int BuildPrintPages(std::vector<prnPageOpdList>& pages, int columns, int rows, QSize page,
                        const std::function<QPoint(QPoint)>& toDevice) const;

    std::vector<OZO_Rect> Frames() const;
    size_t Count() const { return operands_.size(); }

    using List = std::list<std::shared_ptr<OZO_Operand>>;
    // The operands in list order. An operand's own state may be changed through it; which operands
    // there are and their order only by the commands above.
    const List& Operands() const { return operands_; }

    // Told of every image operand the store tracks and removes; none when null.
    OZO_MemMng* MemoryManager() const { return memoryManager_; }
    void SetMemoryManager(OZO_MemMng* memory) { memoryManager_ = memory; }

    // The grid that placement lays frames out on.
    const OZO_GridLayout& Layout() const { return layout_; }
    void SetLayout(const OZO_GridLayout& layout) { layout_ = layout; }

private:
    using Node = List::iterator;
    // Where an operand is in the list, and the id and left edge it was indexed under.
    struct Entry {
        Node node;
        int id;
        int left;
    };
    static void AppendBlock(OZO_Operand& op, TextLines& out);
    void Unindex(Node node);

    List operands_;
    OZO_MemMng* memoryManager_ = nullptr;
    OZO_GridLayout layout_;

    std::unordered_map<const OZO_Operand*, Entry> entries_;
    // The operands of each id in no particular order; several only in a project that repeats an id.
    std::unordered_map<int, std::vector<OZO_Operand*>> byId_;
    // The first operand in the list of each left edge.
    std::map<int, Node> firstAtLeft_;
    size_t marks_ = 0;
};

// A tooltip over an operand's frame.
struct OperandTip {
    int id;
    OZO_Rect rect;
    QString text;
};

// Numbers, places and registers a project's operands, keeps the undo records of each step and
// the tooltips showing the comments.
class OZO_OpdMangr {
public:
    struct opdTrans {
        int number;
        std::vector<OZO_OpdStore::Handle> added;
    };

    OZO_OpdMangr(int thumbWidth = 120, int thumbHeight = 90);
    virtual ~OZO_OpdMangr();

    // Raises 700 when no undo record was begun (every step pushes one first).
    OZO_Operand* RegisterOperand(std::unique_ptr<OZO_Operand> operand);
    void PlaceDestinations(OZO_PlacedOperation& operation);
    void AssignDestinationIds(OZO_PlacedOperation& operation, int first, int offset);
    bool FindSourcesLeftOfLastColumn(const std::vector<const OZO_Operand*>& picked, std::vector<int>& out) const;
    void BeginTransaction();
    void UndoTransaction();
    void ClearTransactions();
    void AddTip(const OZO_Operand& operand);
    void DeleteAllTips();
    void ScrollTips(int dx, int dy);
    bool ApplyOperandLog(const TextLines& lines);
    int OnViewerUniform(int id);
    void OnViewerClosed(int id);

    // The project's operands, read only: which operands there are and their order change by the
    // manager's commands alone (a step registers, its undo removes).
    const OZO_OpdStore& Store() const { return store_; }
    // A step's destination that owns its pixels is tracked by the memory manager, a share counted.
    void TrackOperand(OZO_Operand& operand) { store_.TrackOperand(operand); }
    void ClearMarks() { store_.ClearMarks(); }
    void SetMemoryManager(OZO_MemMng* memory) { store_.SetMemoryManager(memory); }
    void SetLayout(const OZO_GridLayout& layout) { store_.SetLayout(layout); }
    // For the tests that lay out a project without the steps that made it: no undo record, no tip.
    OZO_OpdStore::Handle AddOperandForTesting(std::unique_ptr<OZO_Operand> operand) {
        return store_.AddOperand(std::move(operand));
    }
    bool RemoveOperandForTesting(const OZO_OpdStore::Handle& handle) { return store_.RemoveOperand(handle); }
    void RemoveAllOperandsForTesting() { store_.RemoveAll(); }

    // The tips of the operands, one per operand, as AddTip and ScrollTips made them.
    const std::vector<OperandTip>& Tips() const { return tips_; }
    // The undo records, oldest first: the operands each step added.
    const std::vector<opdTrans>& Transactions() const { return transactions_; }

    // The project's calibration, given to every registered operand. A change reaches the stored
    // operands too and closes their viewers, whose scale it changes.
    double MetresPerPixel() const { return metresPerPixel_; }
    void ChangeProjectCalibrated(int calibrated);
    void ChangeMetresPerPixel(double metresPerPixel);

    // The project view (operand_views/project_view.h), handed to every registered operand: the view
    // that claimed it, else the first offered, then the next one when it closes.
    QObject* OwnerView() const { return ownerView_.data(); }
    void ClaimOwnerView(QObject* view) { ownerView_ = view; }
    void OfferOwnerView(QObject* view) {
        if (!ownerView_) ownerView_ = view;
    }
    void HandOverOwnerView(QObject* closing, QObject* next) {
        if (ownerView_ == closing) ownerView_ = next;
    }

    // The operand the user clicked last (right, double or in an edit mode): the source an armed
    // operation takes first and the one the operand commands act on. Null when none was hit.
    OZO_Operand* CurrentOperand() const { return currentOperand_; }
    void SetCurrentOperand(OZO_Operand* operand) { currentOperand_ = operand; }

    // Where destinations go and which operand menu shows: the operation manager's edit mode, set
    // with it.
    OZO_EditKind PlacementMode() const { return placementMode_; }
    // For the tests of placement that have no operation manager.
    void SetPlacementModeForTesting(OZO_EditKind kind) { placementMode_ = kind; }

private:
    friend class OZO_OpMangr;
    void SetPlacementMode(OZO_EditKind kind) { placementMode_ = kind; }
    OZO_OpdStore store_;
    OZO_EditKind placementMode_ = OZO_EditKind::None;
    OZO_Operand* currentOperand_ = nullptr;
    std::vector<OperandTip> tips_;
    int projectCalibrated_ = 0;
    double metresPerPixel_ = 0.0;
    QPointer<QObject> ownerView_;
    std::vector<opdTrans> transactions_;
};
