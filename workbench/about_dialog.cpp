/*
 * Fills the dialog in its constructor: one vertical layout takes the enlarged logo text, the
 * version, the credits and an OK button, top to bottom in the order they are added.
 */
#include "workbench/about_dialog.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Vantrel");
    auto* layout = new QVBoxLayout(this);
    auto* logo = new QLabel("OZO", this);
    // font() gives a copy, so the changes show only once setFont hands it back.
    QFont big = logo->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    logo->setFont(big);
    layout->addWidget(logo);
    layout->addWidget(new QLabel("Vantrel Ver 2.1", this));
    layout->addWidget(new QLabel("Credits:", this));
    layout->addWidget(new QLabel("TIFF files: LibTIFF, Sam Leffler and Silicon Graphics, Inc.", this));
    layout->addWidget(new QLabel("JPEG files: libjpeg, the Independent JPEG Group", this));
    layout->addWidget(new QLabel("Compression: zlib, Jean-loup Gailly and Mark Adler", this));
    layout->addWidget(new QLabel("IsoData threshold: T. W. Ridler and S. Calvard, \"Picture thresholding using an "
                                 "iterative selection method\", IEEE Trans. SMC, 1978",
                                 this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // OK closes the dialog with the Accepted result; the labels and buttons are its children and
    // are deleted with it.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
