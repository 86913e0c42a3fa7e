#pragma once
#include <QColor>
#include <QLineEdit>

// An edit cell with its own colours that reads its text as a number and reports every key release
// to its parent window as UM_ITEM_EDITED (wParam its index), synchronously. A real cell whose text
// has more digits than "%g" keeps is rewritten as "%g" at the key release.
class OZO_DlgItemEdit : public QLineEdit {
public:
    static constexpr QRgb kText = 0x000000;
    static constexpr QRgb kEnabled = 0xFFFFFF;
    static constexpr QRgb kDisabled = 0xBEBEBE;
    // Dark enough on kDisabled to be read (about 7 : 1); the grey background tells the cell is read-only.
    static constexpr QRgb kReadOnlyText = 0x333333;

    explicit OZO_DlgItemEdit(QWidget* parent = nullptr);

    void SetBackground(QColor colour);
    void SetTextColour(QColor colour);
    // Editable (black on white) or read-only (dark grey on light grey, disabled).
    void SetEditable(bool editable);

    double value = 0;  // the text's leading number, 0 when none
    int kind = 0;      // 0 real, 1 integer
    int index = 0;
    // Whether the key release rewrites a real cell's text as "%g".
    bool normalising = true;
    // Whether getting the focus (by key or by a click) selects the whole text, so that typing
    // replaces it.
    bool selectOnFocus = false;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool justFocused_ = false;
};

// The width a line edit needs to show the text whole, frame and margins included.
int WholeTextWidth(const QLineEdit& edit, const QString& text);
// From now on the edit widens to each text it gets (set or typed) and never narrows.
void WidenToTexts(QLineEdit& edit);

// The number a text begins with (blanks skipped, C locale), 0 when none.
double LeadingDouble(const QString& text);
