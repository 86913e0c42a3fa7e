#include "workbench/ozo_view.h"

#include <QPainter>

#include "workbench/operation_manager.h"
#include "workbench/ozo_doc.h"
#include "workbench/run_loop.h"

COzoView::COzoView(COzoDoc& document, OZO_RunFrame& frame, QWidget* parent)
    : OZO_View(parent), document_(document), frame_(frame) {
    runLoop_ = std::make_unique<OZO_RunLoop>(*document.opManager, *this, document, frame);
    document.AddView(this);
}

COzoView::~COzoView() {
    document_.opManager->CloseWorker();
    runLoop_.reset();
    document_.RemoveView(this);
}

void COzoView::OnInitialUpdate() {}
void COzoView::OnUpdate() {}
void COzoView::UpdateScrollSizes() {}
bool COzoView::OnScrollBy(QSize, bool) { return false; }
void COzoView::MoveOperationTips() {}
void COzoView::RebuildTips() {}
void COzoView::SetViewCursor(int) {}
QPoint COzoView::GetScrollPosition() const { return {}; }
void COzoView::ScrollTo(QPoint) {}
void COzoView::OnDraw(QPainter&) {}
void COzoView::OnEraseBkgnd(QPainter&, const QRect&) {}
bool COzoView::OnPreparePrinting(QPrinter&) { return false; }
void COzoView::OnBeginPrinting(QPainter&, QPrinter&) {}
void COzoView::OnPrepareDC(QPainter&, bool) {}
void COzoView::OnPrint(QPainter&, int) {}
void COzoView::PrintPageHeader(QPainter&) {}
int COzoView::BuildPrintPages(QPainter&) { return 0; }
void COzoView::OnEndPrinting() {}
void COzoView::OnFilePrint() {}
void COzoView::OnFilePrintPreview() {}
void COzoView::OnLButtonDblClk(QPoint) {}
void COzoView::OnRButtonUp(QPoint) {}
void COzoView::OnLButtonUp(QPoint) {}
void COzoView::OnDropFiles(const std::vector<std::string>&) {}
void COzoView::OnKeyUp(int, Qt::KeyboardModifiers) {}
QObject* COzoView::MessageTarget() { return runLoop_.get(); }
void COzoView::SetClassCursor(int) {}
void COzoView::SetWaitCursor(bool) {}
void COzoView::InvalidateView() {}
void COzoView::BeginModalState() {}
void COzoView::EndModalState() {}
void COzoView::Repaint() {}
intptr_t COzoView::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == ozo::WM_COMMAND) return OnCommand(int(wParam)) ? 1 : 0;
    return runLoop_->OnMessage(message, wParam, lParam);
}
void COzoView::paintEvent(QPaintEvent* event) { OZO_View::paintEvent(event); }
void COzoView::resizeEvent(QResizeEvent* event) { OZO_View::resizeEvent(event); }
void COzoView::scrollContentsBy(int dx, int dy) { OZO_View::scrollContentsBy(dx, dy); }
void COzoView::mouseDoubleClickEvent(QMouseEvent* event) { OZO_View::mouseDoubleClickEvent(event); }
void COzoView::mouseReleaseEvent(QMouseEvent* event) { OZO_View::mouseReleaseEvent(event); }
void COzoView::keyReleaseEvent(QKeyEvent* event) { OZO_View::keyReleaseEvent(event); }
void COzoView::dragEnterEvent(QDragEnterEvent* event) { OZO_View::dragEnterEvent(event); }
void COzoView::dropEvent(QDropEvent* event) { OZO_View::dropEvent(event); }
void COzoView::focusInEvent(QFocusEvent* event) { OZO_View::focusInEvent(event); }
bool COzoView::viewportEvent(QEvent* event) { return OZO_View::viewportEvent(event); }
