#pragma once
#include <QPointer>
#include <QWidget>
#include <vector>

// The analysis windows a viewer window has open (histograms, profile, neighbourhood, information,
// grain size). Each window registers itself once, when the viewer opens it:
//     viewer->analysisWindows.Add(window);
// When the viewer window closes it closes every window still open (each gets its own close event and
// so tells the viewer it closed), and only then tells the workbench that the viewer closed.
// Entries are guarded pointers: a window deleted meanwhile drops out by itself.
class AnalysisWindows {
public:
    // Adding a window already held keeps one entry.
    void Add(QWidget* window);
    // The windows still alive, in the order added.
    std::vector<QWidget*> Open() const;
    // The first live window of type T, or null.
    template <class T>
    T* Find() const {
        for (const QPointer<QWidget>& w : windows_)
            if (T* t = dynamic_cast<T*>(w.data())) return t;
        return nullptr;
    }
    // Closes every window still alive, last added first; returns how many were closed.
    int CloseAll();

private:
    std::vector<QPointer<QWidget>> windows_;
};
