/*
 * The state half works out parts, spans and texts without a widget; the widget half compares that
 * state before and after a change and repaints only when something differs. Most repaints go
 * through Invalidate and the single-shot pause_, whose end flushes what has gathered in waiting_
 * and waitingProgress_. Painting also changes state: paintEvent calls DrawItem, which moves the
 * busy mark on, so the busy timer animates the mark merely by asking for repaints.
 */
#include "workbench/status_bar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>

#include "platform/events/message_receiver.h"

// ---- state ----

void OZO_StatusBarState::Resize(int newWidth) {
    width = newWidth;
    const QString prompt = texts.empty() ? QString() : texts[0];
    // Only part 0's text survives. The status text is gone until SetStatusText is called again,
    // which then finds one part instead of two or three and lays them out for the new width.
    rightEdges.assign(1, -1);
    texts.assign(1, prompt);
    statusPart = -1;
    ownerDrawn = false;
}

void OZO_StatusBarState::SetStatusText(const QString& text) {
    // busy is read here, not set: it must be changed before this call, and the part count then
    // tells whether the layout has to be rebuilt.
    const int n = busy ? 3 : 2;
    if (PartCount() != n) {
        // At width 1000 the idle edges are 400 and -1, so the status text runs from 400 to 1000;
        // the busy ones are 400, 420 and -1, which leaves 20 pixels for the mark.
        rightEdges = busy ? std::vector<int>{width - 600, width - 580, -1} : std::vector<int>{width - 600, -1};
        texts.resize(size_t(n));
    }
    texts[0].clear();
    if (busy) {
        ownerDrawn = true;
        texts[1].clear();
        texts[2] = text;
        statusPart = 2;
    } else {
        ownerDrawn = false;
        texts[1] = text;
        statusPart = 1;
    }
}

bool OZO_StatusBarState::SetProgress(int position) {
    const bool visible = position != 0;
    if (visible != progressVisible) {
        // The text goes both when the progress takes part 0 over and when it gives it back, so no
        // old prompt reappears.
        texts[0].clear();
        progressVisible = visible;
    }
    progress = position;
    return position == 0;
}

QString OZO_StatusBarState::BusyMark(int counter) {
    static const char* const marks[5] = {"|    ", " |   ", "  |  ", "   | ", "    |"};
    // The second modulo keeps the index within 0 to 4 for a negative counter too: -1 % 5 is -1,
    // plus 5 gives 4, the last mark.
    return QString::fromLatin1(marks[((counter % 5) + 5) % 5]);
}

QString OZO_StatusBarState::DrawItem(int part) {
    if (!busy || part != 1 || !ownerDrawn) return {};
    lastMark = BusyMark(counter);
    // The mark is taken before the step: counter 4 draws the last mark and leaves 0 for the next
    // call.
    counter = (counter + 1) % 5;
    return lastMark;
}

std::pair<int, int> OZO_StatusBarState::PartSpan(int part) const {
    if (part < 0 || part >= PartCount()) return {0, 0};
    const auto edge = [&](int i) { return rightEdges[size_t(i)] < 0 ? width : rightEdges[size_t(i)]; };
    const int left = part == 0 ? 0 : edge(part - 1);
    return {std::clamp(left, 0, width), std::clamp(edge(part), 0, width)};
}

// ---- widget ----

OZO_PrgStatBar::OZO_PrgStatBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setTextVisible(true);
    progress_->hide();
    state_.Resize(width());
    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    pause_->setInterval(40);
    connect(pause_, &QTimer::timeout, this, [this] { EndPause(); });
    // The class library's prompts (menu help, "Ready") go into part 0; an ended prompt is "Ready".
    connect(this, &QStatusBar::messageChanged, this,
            [this](const QString& text) { ShowPrompt(text.isEmpty() ? QString::fromLatin1(kReadyText) : text); });
}

OZO_PrgStatBar::~OZO_PrgStatBar() { KillBusyTimer(timerId_); }

void OZO_PrgStatBar::SetStatusText(const QString& text) {
    const std::vector<int> edges = state_.rightEdges;
    const std::vector<QString> texts = state_.texts;
    const int statusPart = state_.statusPart;
    const bool ownerDrawn = state_.ownerDrawn;
    state_.SetStatusText(text);
    // A replay sets the same text every step; repainting the bar each time would also repaint the
    // progress control, whose drawing grows with the part done.
    if (edges == state_.rightEdges && texts == state_.texts && statusPart == state_.statusPart &&
        ownerDrawn == state_.ownerDrawn)
        return;
    // The number of parts may have changed: after a resize part 0 filled the whole bar, and the
    // control has to shrink to its new span.
    PlaceProgress();
    Invalidate(rect());
}

void OZO_PrgStatBar::SetProgress(int position) {
    const bool wasVisible = state_.progressVisible;
    const bool ready = state_.SetProgress(position);
    // A run's steps change the value more often than it is worth showing: a change waits for the
    // pause's end. The bar repaints when part 0 changes hands, at once.
    const int value = std::clamp(position, 0, 100);
    if (wasVisible != state_.progressVisible) {
        // A value still waiting belongs to the time before the change; left in place, EndPause
        // could put it over the newer one.
        waitingProgress_ = -1;
        ShowProgressValue(value);
    } else if (pause_->isActive()) {
        // Only the newest value waits: 41, 42 and 43 within one pause show just 43 at its end, and
        // a return to the value already on show cancels the wait.
        waitingProgress_ = value == progress_->value() ? -1 : value;
    } else if (value != progress_->value()) {
        ShowProgressValue(value);
        pause_->start();
    }
    progress_->setVisible(state_.progressVisible);
    if (wasVisible != state_.progressVisible) update();
    // True for every position 0, even when the progress was hidden already; without a parent
    // nobody is asked.
    if (ready) {
        if (QObject* frame = parent()) ozo::PostMessage(frame, kSetMessageString, uint64_t(kIdleMessageId), 0);
    }
}

int OZO_PrgStatBar::StartBusyTimer() {
    // A second start while the timer runs gives the same id, so starts are not counted and one
    // KillBusyTimer ends it.
    if (timerId_ == 0) timerId_ = startTimer(50);
    return timerId_;
}

void OZO_PrgStatBar::KillBusyTimer(int timerId) {
    if (timerId == 0 || timerId != timerId_) return;
    killTimer(timerId_);
    timerId_ = 0;
}

void OZO_PrgStatBar::ShowPrompt(const QString& text) {
    if (state_.texts.empty()) return;
    if (state_.texts[0] == text) return;
    // The prompt lasts until the next SetStatusText, which empties part 0. Under a visible
    // progress control it is stored but not painted.
    state_.texts[0] = text;
    Invalidate(rect());
}

void OZO_PrgStatBar::ShowProgressValue(int value) {
    if (progress_->value() == value) return;
    // The control would repaint itself at once, apart from the bar's own repaint: queued, the two
    // are one.
    progress_->setUpdatesEnabled(false);
    progress_->setValue(value);
    progress_->setUpdatesEnabled(true);
}

void OZO_PrgStatBar::Invalidate(const QRect& area) {
    if (pause_->isActive()) {
        waiting_ += area;
        return;
    }
    update(area);
    pause_->start();
}

void OZO_PrgStatBar::EndPause() {
    bool changed = false;
    if (waitingProgress_ >= 0) {
        if (state_.progressVisible) ShowProgressValue(waitingProgress_);
        waitingProgress_ = -1;
        changed = true;
    }
    if (!waiting_.isEmpty()) {
        update(waiting_);
        waiting_ = QRegion();
        changed = true;
    }
    // A change during the next pause waits again; without one the next change is shown at once.
    if (changed) pause_->start();
}

void OZO_PrgStatBar::PlaceProgress() {
    const auto [left, right] = state_.PartSpan(0);
    // Leaves a pixel free above and below and two at the right: a part 0 of 400 in a bar 24 high
    // gives a control of 398 by 22.
    progress_->setGeometry(left, 1, std::max(0, right - left - 2), std::max(0, height() - 2));
}

void OZO_PrgStatBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    // The state needs the new width before the control is placed from it. Resized comes last, so a
    // listener that sets the status text again starts from the finished one-part layout.
    state_.Resize(width());
    PlaceProgress();
    emit Resized();
}

void OZO_PrgStatBar::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timerId_) {
        // Only the busy mark moves; the progress control over part 0 stays as it is.
        if (state_.ownerDrawn && state_.PartCount() > 1) {
            const auto [left, right] = state_.PartSpan(1);
            Invalidate(QRect(left, 0, std::max(0, right - left), height()));
        } else {
            Invalidate(rect());
        }
        return;
    }
    QStatusBar::timerEvent(event);
}

void OZO_PrgStatBar::paintEvent(QPaintEvent*) {
    // The base class's painting is not called, so its temporary messages appear only as the part 0
    // text that ShowPrompt stores.
    QPainter painter(this);
    const QRect all = rect();
    painter.fillRect(all, palette().window());
    for (int part = 0; part < state_.PartCount(); ++part) {
        const auto [left, right] = state_.PartSpan(part);
        if (right <= left) continue;
        const QRect box(left, 1, right - left - 1, all.height() - 2);
        if (part == state_.statusPart) {
            QStyleOptionFrame frame;
            frame.initFrom(this);
            frame.rect = box;
            frame.lineWidth = 1;
            frame.state |= QStyle::State_Raised;
            style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
        }
        if (part == 1 && state_.ownerDrawn) {
            QString mark = state_.DrawItem(1);
            // DrawItem answers empty once busy is off, although the part stays owner-drawn until
            // the next SetStatusText; the last mark then stands still instead of vanishing.
            if (mark.isEmpty()) mark = state_.lastMark;
            if (!mark.isEmpty()) {
                painter.fillRect(box, kBusyMarkBackground);
                painter.setPen(kBusyMarkText);
                painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, mark);
            }
            continue;
        }
        if (part == 0 && state_.progressVisible) continue;
        painter.setPen(palette().windowText().color());
        painter.drawText(box.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, state_.texts[size_t(part)]);
    }
}
