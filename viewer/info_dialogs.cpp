/*
 * Reduces a pixel's probe text to its bare numbers, adapts an image's information text for the
 * viewer, and builds the two dialogs that show such texts. The neighbourhood dialog owns only
 * labels, read-only cells and a picture, which the viewer fills through the accessors. Its ways of
 * closing meet in OnClose, which reports to the viewer once. The information dialog merely hides
 * on OK, so it can be shown again. Its check box posts a message, and the viewer answers by
 * recounting the objects and calling SetText.
 */
#include "viewer/info_dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <QRegularExpression>
#include <algorithm>

#include "engine/image.h"
#include "operand_views/neighbourhood_dialog.h"
#include "platform/events/message_receiver.h"

using namespace info_ids;

namespace {

// The leading run of characters out of the set.
std::string LeadingRun(const std::string& text, const char* set) {
    const size_t end = text.find_first_not_of(set);
    return text.substr(0, end == std::string::npos ? text.size() : end);
}

// substr throws when its start lies past the end, so a text of n characters or fewer gives an
// empty string here.
std::string DropFront(const std::string& text, size_t n) { return n >= text.size() ? std::string() : text.substr(n); }

}  // namespace

// Cuts the labels out one after another. " Re=1.5, Im=2" loses four characters, the run "1.5,"
// keeps its comma, and "2" follows after " Im=", giving "1.5,2". " r=10; g=20; b=30" gives "10;",
// then "20;", then whatever follows the next equals sign, "30". A single value such as " i=123"
// ends after the first run.
QString DigitsOfPixelText(const std::string& text) {
    std::string rest = text.rfind(" Re=", 0) == 0 ? DropFront(text, 4) : DropFront(text, 3);
    // The letters of "nan" and "inf": a value that is no finite number shows as the read-out shows
    // it, not as an empty cell like one outside the image.
    std::string digits = LeadingRun(rest, "0123456789;,.-e+nafi");
    rest = DropFront(rest, digits.size());
    if (!rest.empty()) {
        if (rest.rfind(" Im=", 0) == 0) {
            digits += LeadingRun(DropFront(rest, 4), "0123456789;.-e+nafi");
        } else {
            rest = DropFront(rest, 3);
            const std::string more = LeadingRun(rest, "0123456789;");
            digits += more;
            rest = DropFront(rest, more.size());
            const size_t equals = rest.find('=');
            if (equals != std::string::npos) digits += rest.substr(equals + 1);
        }
    }
    return QString::fromStdString(digits);
}

QString ViewerInfoText(OZOengine::OZO_Image& image, bool fourConnected) {
    QString text = QString::fromStdString(image.GetInfoText());
    if (image.TypeCode() == OZOengine::IMG_BINARY && fourConnected) text.replace("(8-conn)", "(4-conn)");
    if (image.TypeCode() != OZOengine::IMG_RGB24 || !image.store || image.PixelCount() <= 0) return text;
    const int64_t n = image.PixelCount();
    const uint8_t* red = image.store->Pin();
    // Without pinned pixels the image's own luminance figures stay in the text.
    if (!red) return text;
    // The opposite extremes as starting values let the first pixel set both; the pixel count is
    // known to be positive here.
    unsigned lowest = 255, highest = 0;
    for (int64_t i = 0; i < n; ++i) {
        // The channels lie in three planes of n bytes each, so pixel i is at i, n + i and 2n + i.
        // The division drops the remainder: 10, 20 and 31 give 61 / 3 = 20.
        const unsigned mean = (unsigned(red[i]) + unsigned(red[n + i]) + unsigned(red[2 * n + i])) / 3u;
        lowest = std::min(lowest, mean);
        highest = std::max(highest, mean);
    }
    image.store->Unpin();
    static const QRegularExpression low("min\\. luminance: \\d+"), high("max\\. luminance: \\d+");
    // A text without such a line is left unchanged, since replace acts only on a match.
    text.replace(low, QString("min. luminance: %1").arg(lowest));
    text.replace(high, QString("max. luminance: %1").arg(highest));
    return text;
}

// ---- neighbourhood view ---------------------------------------------------------------------------

OZO_NeighbDlg::OZO_NeighbDlg(QWidget* viewer) : QDialog(viewer, Qt::Tool), viewer_(viewer) {
    setObjectName(QString::number(kNeighbourDialog));
    setWindowTitle(QStringLiteral("Neighbourhood View"));
    auto* grid = new QGridLayout(this);
    const char* columnTexts[5] = {"hcentre-2", "hcentre-1", "hcentre", "hcentre+1", "hcentre+2"};
    const char* rowTexts[5] = {"vcntr-2", "vcntr-1", "vcentre", "vcntr+1", "vcntr+2"};
    // Row 0 and column 0 of the grid hold the headers, so the value cells start at row 1, column
    // 1. The header texts are placeholders until the viewer writes coordinates into them.
    for (int i = 0; i < 5; ++i) {
        columns_[size_t(i)] = new QLabel(QString::fromLatin1(columnTexts[i]), this);
        columns_[size_t(i)]->setObjectName(QString::number(kColumnHeaders[i]));
        columns_[size_t(i)]->setAlignment(Qt::AlignCenter);
        grid->addWidget(columns_[size_t(i)], 0, i + 1);
        rows_[size_t(i)] = new QLabel(QString::fromLatin1(rowTexts[i]), this);
        rows_[size_t(i)]->setObjectName(QString::number(kRowHeaders[i]));
        grid->addWidget(rows_[size_t(i)], i + 1, 0);
    }
    for (int i = 0; i < 25; ++i) {
        auto* cell = new QLineEdit(this);
        // The ids do not run in step with the index (cell 15 has 1019), so they must come from the
        // table.
        cell->setObjectName(QString::number(kValueEdits[i]));
        cell->setReadOnly(true);
        cell->setMinimumWidth(fontMetrics().averageCharWidth() * 12);
        // Cell 12 is the middle one, 12 / 5 = 2 and 12 % 5 = 2: the pixel under the mouse.
        if (i == 12) cell->setAlignment(Qt::AlignCenter);
        cells_[size_t(i)] = cell;
        grid->addWidget(cell, i / 5 + 1, i % 5 + 1);
    }
    picture_ = new OZO_NeighbBMP(this);
    grid->addWidget(picture_, 1, 6, 5, 1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QString::number(kClose));
    grid->addWidget(close, 6, 6);
    connect(close, &QPushButton::clicked, this, [this] { OnClose(); });
    // Kept from the shared template, never shown here.
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::number(kHiddenCancel));
    // Neither this button nor the hint below joins the grid, and a child hidden explicitly stays
    // hidden when its dialog is shown.
    cancel->hide();
    auto* hint = new QLabel(
        QStringLiteral("Point on the area inside kernel view window and click to start editing 5x5 block"), this);
    hint->setObjectName(QString::number(kHiddenHint));
    hint->hide();
}

void OZO_NeighbDlg::OnClose() {
    if (gone_) return;
    // Set before the message goes out, so that a second close, or one arriving while the viewer
    // handles the message, reports nothing. viewer_ turns null by itself if the viewer is
    // destroyed first.
    gone_ = true;
    if (viewer_) ozo::SendMessage(viewer_, ozo::UM_NEIGHBOURS_CLOSED, 0, 0);
    hide();
}

void OZO_NeighbDlg::reject() {
    // Esc goes the way of Close, so the viewer's cursor is put back.
    OnClose();
}

void OZO_NeighbDlg::closeEvent(QCloseEvent* event) {
    OnClose();
    event->accept();
}

// ---- image information ----------------------------------------------------------------------------

OZO_InfoDlg::OZO_InfoDlg(QWidget* parent) : QDialog(parent, Qt::Dialog) {
    setObjectName(QString::number(kInfoDialog));
    setWindowTitle(QStringLiteral("Image Info"));
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(QStringLiteral("info goes here"), this);
    text_->setObjectName(QString::number(kInfoText));
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text_);
    check_ = new QCheckBox(QStringLiteral("Use 4-connected neighbours"), this);
    check_->setObjectName(QString::number(kUse4Connected));
    // Stays hidden until the viewer finds that its image is binary.
    check_->hide();
    layout->addWidget(check_);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    connect(ok, &QPushButton::clicked, this, [this] { hide(); });
    // clicked follows user action only; setting the box from code with setChecked starts no
    // recount.
    connect(check_, &QCheckBox::clicked, this, [this] { OnUse4Connected(); });
}

void OZO_InfoDlg::SetText(const QString& text) { text_->setText(text); }

QString OZO_InfoDlg::Text() const { return text_->text(); }

void OZO_InfoDlg::OnUse4Connected() {
    if (QWidget* parent = parentWidget())
        ozo::PostMessage(parent, check_->isChecked() ? ozo::UM_CONNECTIVITY_4 : ozo::UM_CONNECTIVITY_8, 0, 0);
}
