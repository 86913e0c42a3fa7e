#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QVBoxLayout;
class ViewerClipboard;

// What the histogram and 2-D histogram windows share: a top-level window of fixed size with its
// menu bar over the contents, the menu items found by id, the copy's clipboard and messages, and
// what the viewer window is told: the mouse entering or leaving the plot, and the window closing
// (once, whether closed or deleted).
class HistogramWindowBase : public QWidget {
public:
    // viewer: where the window's messages go; closedMessage: the one telling it the window closed.
    HistogramWindowBase(QWidget* parent, QObject* viewer, const QString& title, uint32_t closedMessage);
    ~HistogramWindowBase() override;

    // Both histogram windows' Copy item.
    static constexpr int kCopy = 32871;

    virtual bool OnCommand(int id) = 0;
    QAction* Action(int id) const;
    // Entering (true) or leaving the plot.
    void OnHover(bool inside);

    bool destroyed = false;
    // Where copies go; null: the system clipboard.
    ViewerClipboard* clipboard = nullptr;

protected:
    // The window's contents go into this layout, below the menu bar.
    QVBoxLayout* Layout() const { return layout_; }
    // An item of the menu (of the menu bar itself when null) that runs OnCommand(id).
    QAction* AddAction(QMenu* menu, int id, const char* text);
    ViewerClipboard& Board() const;
    void Message(const QString& text);
    void closeEvent(class QCloseEvent* event) override;

    QPointer<QObject> viewer_;
    QMenuBar* menuBar_ = nullptr;

private:
    void SendClosed();

    QVBoxLayout* layout_ = nullptr;
    std::vector<std::pair<int, QAction*>> actions_;
    uint32_t closedMessage_ = 0;
    bool inside_ = false;
    bool closedSent_ = false;
};
