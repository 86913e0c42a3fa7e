#pragma once
#include <QDialog>
#include <QString>

class QLineEdit;

// The operand-id dialog (resource 389): one edit, 1137, taking an id in 1..100000.
class OZO_OpdIdDlg : public QDialog {
public:
    static constexpr int kResource = 389;
    static constexpr int kEdit = 1137;
    explicit OZO_OpdIdDlg(int initialId, QWidget* parent = nullptr);
    bool ExchangeData();
    void accept() override;
    QLineEdit* Edit() const { return edit_; }
    int id;

protected:
    virtual void ShowRefusal(const QString& text);

private:
    QLineEdit* edit_;
};
