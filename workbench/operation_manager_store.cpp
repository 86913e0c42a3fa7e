/*
 * Takes an executed operation into the project's store, notes its position in the newest
 * transaction when there is one, and has the view repaint.
 */
#include "workbench/operation_manager.h"
#include "workbench/run_host.h"

bool OZO_OpMangr::AddToExecutedStore(OZO_Oper* op) {
    // Null is refused before the store or a transaction is touched.
    if (!op) return false;
    lastAdded = store.Add(op);
    if (!transactions.empty()) transactions.back()->positions.push_back(lastAdded);
    if (view) view->InvalidateView();
    RebuildOperationTips(QPoint(0, 0));
    return true;
}

// Placeholders until the diagram and the log rebuild land.
void OZO_OpMangr::BuildOperationLog() {}
void OZO_OpMangr::RebuildOperationTips(QPoint) {}
void OZO_OpMangr::DeleteOperationTips() { operationTips.clear(); }
void OZO_OpMangr::MoveOperationTips(QPoint) {}
void OZO_OpMangr::ComputeScrollTarget(OZO_Oper*) {}
QPoint OZO_OpMangr::GetOperandPosition(int) const { return scrollTarget; }
