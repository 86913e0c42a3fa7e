#pragma once
#include <QDialog>
#include <QString>

class QPlainTextEdit;

// The comment dialog (resource 237): one free text, of an operand or of the project. "Close" keeps
// the edited text; Esc brings back the text it was given. The opener reads the text afterwards
// whatever the result.
class OZO_CommntDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 237;
    static constexpr int kEdit = 1007;
    static constexpr int kCloseButton = 1008;
    static constexpr int kMaxLength = 512;

    // The operand form: the template's caption "Enter/edit operand comment".
    explicit OZO_CommntDlg(QWidget* ownerView);
    // The project form: the given caption.
    OZO_CommntDlg(const QString& title, QWidget* owner);

    // Takes the text into the box (false) or stores the box's text (true).
    bool DoDataExchange(bool save);
    void OnCloseButton();
    QPlainTextEdit* Edit() const { return edit_; }

    // The text the box starts with; after the dialog, the text "Close" stored or the one given.
    const QString& Comment() const { return comment; }
    void SetComment(const QString& text) { comment = text; }
    // The dialog opens at the owner's top-left corner moved by the offset.
    void PlaceAt(int x, int y) {
        offsetX = x;
        offsetY = y;
    }
    int OffsetX() const { return offsetX; }
    int OffsetY() const { return offsetY; }

protected:
    // OnInitDialog: the text into the box, the caption, the place over the owner.
    void showEvent(QShowEvent* event) override;

private:
    QString comment;
    QString title;
    int offsetX = 0;
    int offsetY = 0;
    QPlainTextEdit* edit_ = nullptr;
    // The box's length after the last change: typing may not grow it past kMaxLength.
    qsizetype shownLength_ = 0;
    QWidget* owner_ = nullptr;
};
