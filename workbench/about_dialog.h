#pragma once
#include <QDialog>

// Help > About: "About Vantrel", the version and the credits.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
