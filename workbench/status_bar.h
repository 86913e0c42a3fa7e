#pragma once
#include <QColor>
#include <QRegion>
#include <QStatusBar>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

class QProgressBar;
class QTimer;

// The status bar's texts.
inline constexpr const char* kIdlePrompt =
    "Double-click on empty space to open new image or right click on image to apply operation";
inline constexpr const char* kBusyText = "Press Esc to interrupt processing";
inline constexpr const char* kReadyText = "Ready";
// Asks the frame for the class library's idle prompt in part 0 (wParam 57345, "Ready").
inline constexpr uint32_t kSetMessageString = 0x0362;
inline constexpr int kIdleMessageId = 57345;

// The busy mark's colours: text 0x200000 on 0x00F0FF (0x00BBGGRR).
inline const QColor kBusyMarkText{0, 0, 32};
inline const QColor kBusyMarkBackground{255, 240, 0};

// What the progress status bar shows, kept apart from the widget: parts, texts, progress, busy mark.
struct OZO_StatusBarState {
    int width = 0;                   // client width W
    std::vector<int> rightEdges{-1};  // right edge of each part; -1 runs to the end
    std::vector<QString> texts{QString()};
    int statusPart = -1;             // the part with the pop-out border; -1 before the first layout
    bool ownerDrawn = false;         // part 1 is the busy mark
    bool busy = false;
    int progress = 0;
    bool progressVisible = false;
    int counter = 0;                 // the animation counter, kept modulo 5: position of the busy mark
    QString lastMark;                // the mark drawn last; stays when the bar stops moving

    int PartCount() const { return int(rightEdges.size()); }
    // The class library's sizing: one part over the new width.
    void Resize(int newWidth);
    // Lays out the parts when their number changes with the busy state and sets the status text.
    void SetStatusText(const QString& text);
    // Shows (non-zero) or hides (0) the progress; true when the frame is to be asked for "Ready".
    bool SetProgress(int position);
    // The owner drawing of a part: the mark to draw now, advancing the counter; empty when the part
    // is not the busy mark or the bar is not busy.
    QString DrawItem(int part);
    // The left and right edge of a part for the current width (the last part runs to W).
    std::pair<int, int> PartSpan(int part) const;

    static QString BusyMark(int counter);
};

// The progress status bar of the main frame: a progress control over part 0, the busy mark
// (owner-drawn, 50 ms timer) and the status text. A run changes it every step, faster than the
// screen shows: a change repaints at once, and those that follow within the next 40 ms wait for its
// end and repaint together, so a run costs as many repaints per second at its end as at its start.
class OZO_PrgStatBar : public QStatusBar {
    Q_OBJECT
public:
    explicit OZO_PrgStatBar(QWidget* parent = nullptr);
    ~OZO_PrgStatBar() override;

    void SetStatusText(const QString& text);
    void SetProgress(int position);
    // The busy timer (50 ms); StartBusyTimer answers its id, KillBusyTimer ignores a timer not running.
    int StartBusyTimer();
    void KillBusyTimer(int timerId);
    bool TimerRunning() const { return timerId_ != 0; }
    // The prompt of status part 0 (menu help, "Ready").
    void ShowPrompt(const QString& text);

    OZO_StatusBarState& State() { return state_; }
    const OZO_StatusBarState& State() const { return state_; }
    QProgressBar* Progress() const { return progress_; }

signals:
    // The bar has its new size: the frame lays the parts out again.
    void Resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void PlaceProgress();
    // Repaints the area now, or at the end of the pause after the last repaint.
    void Invalidate(const QRect& area);
    void EndPause();
    void ShowProgressValue(int value);

    OZO_StatusBarState state_;
    QProgressBar* progress_ = nullptr;
    int timerId_ = 0;
    QTimer* pause_ = nullptr;
    QRegion waiting_;
    // The progress control's value that waits for the pause's end; -1 none.
    int waitingProgress_ = -1;
};
