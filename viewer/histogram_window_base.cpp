/*
 * Gives the histogram windows their common behaviour: a menu bar over a layout, actions that end
 * in the derived OnCommand, and messages to the viewer. The viewer is held by a QPointer, so
 * nothing is sent once it has been deleted. The close event and the destructor both go through
 * SendClosed, whose flag lets one message out.
 */
#include "viewer/histogram_window_base.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "platform/events/message_receiver.h"
#include "platform/events/question_hook.h"
#include "platform/events/window_messages.h"
#include "viewer/bitmap_file.h"

HistogramWindowBase::HistogramWindowBase(QWidget* parent, QObject* viewer, const QString& title,
                                         uint32_t closedMessage)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      viewer_(viewer),
      closedMessage_(closedMessage) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Holds the window at its layout's size hint, so it follows its contents and the user cannot
    // resize it.
    layout_->setSizeConstraint(QLayout::SetFixedSize);
    menuBar_ = new QMenuBar(this);
    layout_->setMenuBar(menuBar_);
}

HistogramWindowBase::~HistogramWindowBase() { SendClosed(); }

void HistogramWindowBase::SendClosed() {
    if (!closedSent_ && viewer_) {
        // Set before sending, so a handler that closes this window again sends nothing more.
        closedSent_ = true;
        ozo::SendMessage(viewer_, closedMessage_, 0, 0);
    }
}

QAction* HistogramWindowBase::AddAction(QMenu* menu, int id, const char* text) {
    QAction* a = menu ? menu->addAction(text) : menuBar_->addAction(text);
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    actions_.emplace_back(id, a);
    return a;
}

QAction* HistogramWindowBase::Action(int id) const {
    for (const auto& [key, action] : actions_)
        if (key == id) return action;
    return nullptr;
}

void HistogramWindowBase::OnHover(bool inside) {
    // Repeated reports of the same state stop here; the viewer hears of changes only.
    if (inside == inside_) return;
    inside_ = inside;
    if (viewer_) ozo::SendMessage(viewer_, ozo::UM_HISTOGRAM_HOVER, inside ? 1 : 0, 0);
}

ViewerClipboard& HistogramWindowBase::Board() const { return clipboard ? *clipboard : SystemClipboard(); }

void HistogramWindowBase::Message(const QString& text) {
    OZO_Question q;
    q.text = text.toStdString();
    q.flags = OZO_Question::kOk;
    q.owner = this;
    Ask(q);
}

void HistogramWindowBase::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    destroyed = true;
    SendClosed();
}
