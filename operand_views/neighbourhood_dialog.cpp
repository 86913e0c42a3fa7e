/*
 * Shows a 5 x 5 block of pixels twice, as editable text cells and as a small picture built from an
 * in-memory bitmap block. EnableCellsAround opens the cells that lie inside the image and starts
 * an edit; Store or Cancel ends it. Store parses the cells into the two value arrays and then asks
 * the editor, which may refuse and leave the cells open. Closing the dialog during an edit takes
 * the Cancel path first. Cells are numbered row by row from 0 to 24 throughout, with 12 the
 * centre.
 */
#include "operand_views/neighbourhood_dialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/status_codes.h"
#include "operands/display_bitmap.h"
#include "platform/events/message_receiver.h"
#include "platform/qt/screen_place.h"

using namespace neighbourhood_ids;

// "12,5" gives 12 and 5, and "7" gives 7 and the no-value marker. For ",5" the whole text counts
// as the first part, which starts with no number and so gives 0.
std::pair<double, double> ParseCellText(const QString& text) {
    const double none = std::numeric_limits<double>::min();
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    const QString first = comma > 0 ? text.left(comma) : text;
    const QString second = comma > 0 ? text.mid(comma + 1) : QString();
    return {first.isEmpty() ? none : LeadingDouble(first), second.isEmpty() ? none : LeadingDouble(second)};
}

// Picture

OZO_NeighbBMP::OZO_NeighbBMP(QWidget* parent) : QFrame(parent) {
    setObjectName(QString::number(kPicture));
    setFrameStyle(QFrame::Box | QFrame::Sunken);
    setFixedSize(102, 102);
}

// Rows are padded to a multiple of four bytes: five 24-bit pixels take 15 bytes and are stored in
// 16, five 8-bit pixels are stored in 8. That makes bitsSize 80 or 40, and Bits() tells the depth
// from that number alone, so the two must change together. Pixels start behind the 40-byte header,
// and for 8 bits also behind 256 table entries of 4 bytes.
bool OZO_NeighbBMP::CreateBitmap(int bits) {
    const bool colour = bits > 8;
    rowLength = colour ? 16 : 8;
    bitsSize = 5 * rowLength;
    bitsOffset = colour ? 40 : 40 + 1024;
    block.assign(size_t(bitsOffset + bitsSize), 0);
    const int32_t header[3] = {40, 5, 5};
    std::memcpy(block.data(), header, sizeof header);
    const uint16_t planes = 1, count = uint16_t(colour ? 24 : 8);
    std::memcpy(block.data() + 12, &planes, 2);
    std::memcpy(block.data() + 14, &count, 2);
    const int32_t imageSize = bitsSize;
    std::memcpy(block.data() + 20, &imageSize, 4);
    FillPixels(127);
    return true;
}

void OZO_NeighbBMP::FillPixels(uint8_t level) {
    if (!block.empty()) std::memset(block.data() + bitsOffset, level, size_t(bitsSize));
}

// Only the 8-bit layout (bitsSize 40) has room for a table; in a 24-bit block offset 40 is already
// the first pixel.
void OZO_NeighbBMP::SetColourTable(const OZO_BMP& display) {
    if (block.empty() || bitsSize != 40 || !display.ColourTable()) return;
    // An 8-bit display bitmap always carries a table of 256 entries.
    if (display.Bits() != 8) return;
    std::memcpy(block.data() + 40, display.ColourTable(), 1024);
}

// Pixels outside the image are skipped, not cleared, so they keep what the block held before;
// FillPixels beforehand gives them a uniform level. With y = 10, g = 0 takes image row 12 and g =
// 4 takes image row 8.
int OZO_NeighbBMP::CopyNeighbourhood(const OZO_BMP& display, int x, int y) {
    if (block.empty()) return 0;
    if (display.Bits() != Bits()) return OZOengine::ST_BITMAP_BPP_DIFFERS;
    const int n = Bits() == 24 ? 3 : 1;
    for (int g = 0; g < 5; ++g) {
        // Both are stored bottom-up: picture row g from the bottom shows image row y + 2 - g.
        const int row = y + 2 - g;
        if (row < 0 || row >= display.Height()) continue;
        // The display bitmap's stored row 0 is the bottom of the image, so the row number is
        // turned round: in an image 100 high, image row 12 is stored row 87.
        const uint8_t* source = display.StoredRow(display.Height() - 1 - row);
        uint8_t* target = block.data() + bitsOffset + g * rowLength;
        for (int c = 0; c < 5; ++c) {
            const int column = x - 2 + c;
            if (column < 0 || column >= display.Width()) continue;
            std::memcpy(target + c * n, source + int64_t(column) * n, size_t(n));
        }
    }
    return 0;
}

QImage OZO_NeighbBMP::Picture() const {
    QImage image(5, 5, QImage::Format_RGB32);
    image.fill(Qt::black);
    if (block.empty()) return image;
    for (int g = 0; g < 5; ++g) {
        const uint8_t* row = block.data() + bitsOffset + g * rowLength;
        for (int c = 0; c < 5; ++c) {
            QRgb rgb;
            if (Bits() == 24) {
                rgb = qRgb(row[c * 3 + 2], row[c * 3 + 1], row[c * 3]);
            } else {
                // Table entries and 24-bit pixels both hold blue first, then green and red, hence
                // the reversed indices.
                const uint8_t* entry = block.data() + 40 + row[c] * 4;
                rgb = qRgb(entry[2], entry[1], entry[0]);
            }
            // Stored row 0 is the bottom one, so it goes to image row 4.
            image.setPixel(c, 4 - g, rgb);
        }
    }
    return image;
}

void OZO_NeighbBMP::paintEvent(QPaintEvent* event) {
    {
        // This painter must be gone before QFrame::paintEvent opens its own on the same widget,
        // hence the inner scope. The frame is drawn last, around the stretched picture.
        QPainter painter(this);
        if (!block.empty()) painter.drawImage(contentsRect(), Picture());
    }
    QFrame::paintEvent(event);
}

// Dialog

OZO_NeigWrDlg::OZO_NeigWrDlg(QWidget* editor) : QDialog(editor, Qt::Tool), editor_(editor) {
    setObjectName(QString::number(kDialog));
    setWindowTitle(QStringLiteral("Neighbourhood View"));
    setFont(QFont(QStringLiteral("Times New Roman"), 8));
    // The ids have to be in place before the cells are created, since each cell takes its object
    // name from them.
    SetCellIds();
    auto* grid = new QGridLayout(this);
    const char* columnTexts[5] = {"hcentre-2", "hcentre-1", "hcentre", "hcentre+1", "hcentre+2"};
    const char* rowTexts[5] = {"vcntr-2", "vcntr-1", "vcentre", "vcntr+1", "vcntr+2"};
    // These label texts are placeholders until ShowCentre replaces them with real coordinates.
    for (int i = 0; i < 5; ++i) {
        auto* column = new QLabel(QString::fromLatin1(columnTexts[i]), this);
        column->setObjectName(QString::number(kColumnLabels[i]));
        column->setAlignment(Qt::AlignCenter);
        grid->addWidget(column, 0, i + 1);
        auto* row = new QLabel(QString::fromLatin1(rowTexts[i]), this);
        row->setObjectName(QString::number(kRowLabels[i]));
        grid->addWidget(row, i + 1, 0);
    }
    for (int i = 0; i < 25; ++i) {
        auto* cell = new OZO_DlgItemEdit(this);
        cell->setObjectName(QString::number(cellIds[size_t(i)]));
        if (i == 12) cell->setAlignment(Qt::AlignCenter);
        // A cell shows its pixel exactly and keeps what is typed as typed.
        cell->normalising = false;
        cell->selectOnFocus = true;
        cells_[size_t(i)] = cell;
        grid->addWidget(cell, i / 5 + 1, i % 5 + 1);
    }
    picture_ = new OZO_NeighbBMP(this);
    grid->addWidget(picture_, 1, 6, 5, 1);
    auto* store = new QPushButton(QStringLiteral("Store"), this);
    store->setObjectName(QString::number(kStore));
    store->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::number(kCancel));
    auto* hint = new QLabel(
        QStringLiteral("Point on the area inside kernel view window and click to start editing 5x5 block"), this);
    hint->setObjectName(QString::number(kHint));
    hint->setWordWrap(true);
    grid->addWidget(store, 6, 1, 1, 2);
    grid->addWidget(cancel, 6, 3, 1, 2);
    grid->addWidget(hint, 7, 0, 1, 7);
    connect(store, &QPushButton::clicked, this, [this] { OnStore(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancelButton(); });
    // Runs once all 25 cells exist, because it goes through every pointer in cells_.
    DisableAllCells();
}

// The ids do not follow the cell order: cell 4 is 1018, cell 5 is 1020 and 1019 belongs to cell
// 15. Look an id up here instead of computing it from the index.
void OZO_NeigWrDlg::SetCellIds() {
    const int ids[25] = {1014, 1015, 1016, 1017, 1018, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027,
                         1028, 1029, 1019, 1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038};
    std::copy(std::begin(ids), std::end(ids), cellIds.begin());
}

void OZO_NeigWrDlg::DoDataExchange() {
    for (int i = 0; i < 25; ++i) {
        const auto [first, second] = ParseCellText(cells_[size_t(i)]->text());
        firstValues[size_t(i)] = first;
        secondValues[size_t(i)] = second;
    }
}

// Opens the cells whose pixel lies inside the image and returns the id of the last one opened, or
// the first cell's id when none is. Around (0, 0) in a large image only columns and rows 2 to 4
// open, nine cells, and the result is 1038, the id of cell 24.
int OZO_NeigWrDlg::EnableCellsAround(int x, int y, int width, int height) {
    DisableAllCells();
    int last = cellIds[0];
    for (int i = 0; i < 25; ++i) {
        // Cell 12 falls on (x, y) itself, cell 0 on (x - 2, y - 2).
        const int px = x + i % 5 - 2, py = y + i / 5 - 2;
        if (px < 0 || px >= width || py < 0 || py >= height) continue;
        cells_[size_t(i)]->SetEditable(true);
        last = cellIds[size_t(i)];
    }
    editing_ = true;
    return last;
}

void OZO_NeigWrDlg::FitCellsTo(const QString& sample) {
    const int width = WholeTextWidth(*cells_[0], sample);
    // Cell 0 stands for all of them, because this method always gives the 25 cells the same
    // minimum width.
    if (width <= cells_[0]->minimumWidth()) return;
    for (OZO_DlgItemEdit* cell : cells_) cell->setMinimumWidth(width);
    if (!isVisible()) return;
    // The layout's larger minimum grows the window only once it is activated.
    layout()->activate();
    ozo::KeepOnScreen(*this);
}

void OZO_NeigWrDlg::FitCellsToTexts() {
    // Comparing plain text advances is enough to find the widest cell; FitCellsTo then adds frame
    // and margins.
    const OZO_DlgItemEdit* widest = *std::max_element(cells_.begin(), cells_.end(), [](auto* a, auto* b) {
        return a->fontMetrics().horizontalAdvance(a->text()) < b->fontMetrics().horizontalAdvance(b->text());
    });
    FitCellsTo(widest->text());
}

void OZO_NeigWrDlg::DisableAllCells() {
    for (OZO_DlgItemEdit* cell : cells_) cell->SetEditable(false);
    editing_ = false;
}

void OZO_NeigWrDlg::ShowCentre(int x, int y) {
    for (int i = 0; i < 5; ++i) {
        if (auto* l = findChild<QLabel*>(QString::number(kColumnLabels[i]))) l->setText(QString::number(x + i - 2));
        if (auto* l = findChild<QLabel*>(QString::number(kRowLabels[i]))) l->setText(QString::number(y + i - 2));
    }
}

void OZO_NeigWrDlg::OnStore() {
    // The value arrays must be filled before the store message goes out, since the answer is
    // needed before the cells may close.
    DoDataExchange();
    // The editor refuses a block with a cell that holds no number: the cells stay open.
    if (editor_ && ozo::SendMessage(editor_, ozo::UM_NEIGHBOURHOOD_STORE, 0, 0) != 0) return;
    DisableAllCells();
    // Tested again because editor_ is a QPointer and turns null if the editor was destroyed while
    // handling the message.
    if (editor_) {
        editor_->show();
        editor_->setFocus();
    }
}

void OZO_NeigWrDlg::OnCancelButton() {
    if (editor_) editor_->show();
    // The cells close before the editor hears of the cancel, so Editing() is already false while
    // it handles the message. In OnStore they stay open until the editor has agreed.
    DisableAllCells();
    if (editor_) {
        ozo::SendMessage(editor_, ozo::UM_NEIGHBOURHOOD_CANCEL, 0, 0);
        editor_->setFocus();
    }
}

void OZO_NeigWrDlg::reject() {
    // Esc and the close box end here. Closing mid-edit gives the edit up.
    if (editing_) OnCancelButton();
    // Nothing in this class resets the flag: once closed by the user, WindowClosed() stays true
    // for the life of the object.
    closed_ = true;
    QDialog::reject();
}
