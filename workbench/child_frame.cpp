/*
 * Ties a view and its document to the life of an MDI window. Closing first asks the document, then
 * deletes the view, then the document if no view is left; the destructor runs the same clean-up,
 * which does nothing the second time because both pointers are cleared.
 */
#include "workbench/child_frame.h"

#include <QCloseEvent>

#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"

CChildFrame::CChildFrame(COzoDoc& document, QWidget* parent) : QMdiSubWindow(parent), document_(&document) {
    setAttribute(Qt::WA_DeleteOnClose);
}

CChildFrame::~CChildFrame() { DeleteViewAndDocument(); }

void CChildFrame::SetView(COzoView* view) {
    view_ = view;
    setWidget(view);
}

COzoView* CChildFrame::GetView() const { return view_; }

bool CChildFrame::CanClose() {
    if (!document_) return true;
    // With other views open, only this view's closing is in question, so saving is not raised
    // here.
    if (document_->Views().size() > 1) return document_->CanCloseView();
    if (!document_->OnCloseDocument()) return false;
    return document_->SaveModified();
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    if (!CanClose()) {
        event->ignore();
        return;
    }
    // The view goes first: it aborts a running operation of the document it still refers to.
    DeleteViewAndDocument();
    QMdiSubWindow::closeEvent(event);
    emit Closed();
}

void CChildFrame::DeleteViewAndDocument() {
    if (view_) {
        COzoView* view = view_;
        view_ = nullptr;
        delete view;
    }
    // Views() must be read after the view is deleted, so that only remaining views keep the
    // document alive.
    if (document_ && document_->Views().empty()) delete document_;
    document_ = nullptr;
}
