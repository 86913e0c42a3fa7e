/*
 * Keeps guarded pointers to windows in the order added. Add prunes dead entries and skips
 * duplicates, Open filters out dead ones, and CloseAll empties the list before it closes anything.
 */
#include "viewer/analysis_windows.h"

#include <algorithm>

void AnalysisWindows::Add(QWidget* window) {
    if (!window) return;
    std::erase_if(windows_, [](const QPointer<QWidget>& w) { return w.isNull(); });
    if (std::none_of(windows_.begin(), windows_.end(), [window](const QPointer<QWidget>& w) { return w == window; }))
        windows_.emplace_back(window);
}

std::vector<QWidget*> AnalysisWindows::Open() const {
    std::vector<QWidget*> open;
    for (const QPointer<QWidget>& w : windows_)
        if (w) open.push_back(w.data());
    return open;
}

int AnalysisWindows::CloseAll() {
    // A window's close may open or close others: work on a snapshot.
    std::vector<QPointer<QWidget>> snapshot;
    snapshot.swap(windows_);
    int closed = 0;
    // The guarded pointer is read at each step, since an earlier close may have deleted this
    // window.
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        if (QWidget* w = it->data()) {
            w->close();
            ++closed;
        }
    return closed;
}
