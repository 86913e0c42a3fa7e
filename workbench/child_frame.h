#pragma once
#include <QMdiSubWindow>
#include <QPointer>

class COzoDoc;
class COzoView;

// The frame of one project window inside the main frame: it holds one project view of a document.
// The document lives as long as its last child frame.
class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit CChildFrame(COzoDoc& document, QWidget* parent = nullptr);
    // Deletes the view, then the document when no other view shows it.
    ~CChildFrame() override;

    // Takes the view as the frame's widget.
    void SetView(COzoView* view);
    COzoDoc& GetDocument() const { return *document_; }
    // Null once the frame has closed (it may wait a moment for its deletion).
    COzoDoc* Document() const { return document_; }
    COzoView* GetView() const;

    // Whether the frame may close: a window that is not the document's last closes at once; the
    // last one asks the document (refused while an operation runs, then the question to save).
    bool CanClose();

signals:
    // The frame has closed; its view and, with the last view, its document are gone.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void DeleteViewAndDocument();

    COzoDoc* document_;
    QPointer<COzoView> view_;
};
