#include "operand_views/calibration_dialog.h"

#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <climits>
#include <cmath>
#include <string>

#include "engine/core/status_messages.h"
#include "operand_views/calibration_window.h"
#include "operand_views/item_edit.h"
#include "platform/events/question_hook.h"
#include "platform/numbers.h"
#include "platform/qt/screen_place.h"

using namespace calibration_ids;

namespace {

QString IdName(int id) { return QString::number(id); }

constexpr double kMaxLength = 1000000.0;
const char* const kImageFilter = "Bitmap(*.bmp) |*.bmp | Tif Files(*.tif) | *.tif | Jpeg Files(*.jpg) | *.jpg||";

// The box of a refused entry or a file that cannot be shown, owned by the dialog.
void Tell(QWidget* owner, const std::string& text, int flags) {
    OZO_Question q;
    q.text = text;
    q.flags = flags;
    q.owner = owner;
    Ask(q);
}

}  // namespace

// Units list

OZO_MPUList::OZO_MPUList(QWidget* parent) : QListWidget(parent) {
    setObjectName(IdName(kUnits));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setSortingEnabled(false);
    values_[0] = 0.0;
    for (int i = -10; i <= 10; ++i) values_[size_t(i + 11)] = std::pow(10.0, double(i));
    connect(this, &QListWidget::currentRowChanged, this, [this](int) { OnSelChange(); });
}

QString OZO_MPUList::EntryText(double value) { return QString::fromStdString(ozo::FormatC("%g", value)); }

void OZO_MPUList::FillList() {
    for (double v : values_) addItem(EntryText(v));
    filled_ = true;
    // Five whole entries in view.
    setFixedHeight(sizeHintForRow(0) * 5 + 2 * frameWidth());
}

void OZO_MPUList::PreSubclassWindow() {
    // Filling may move the list's current row, which would move the remembered index.
    const int chosen = index;
    if (!filled_) FillList();
    setCurrentRow(chosen);
}

int OZO_MPUList::SelectValue(double x) {
    index = 0;
    for (int i = 0; i < kEntries; ++i) {
        if (std::abs(values_[size_t(i)] - x) < 1e-22) {
            index = i;
            break;
        }
    }
    return index;
}

void OZO_MPUList::OnSelChange() {
    const QListWidgetItem* item = currentItem();
    if (!item) return;
    SelectValue(ozo::StrToD(item->text().toStdString().c_str()));
}

// Dialog

OZO_CalibDlg::OZO_CalibDlg(QWidget* parent) : ozo::MessageTarget<QDialog>(parent) {
    setObjectName(IdName(kDialog));
    setWindowTitle(QStringLiteral("Calibrate image"));
    auto label = [this](int id, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        if (id != 0) l->setObjectName(IdName(id));
        return l;
    };
    auto edit = [this](int id, int characters) {
        auto* e = new QLineEdit(this);
        e->setObjectName(IdName(id));
        e->setFixedWidth(fontMetrics().averageCharWidth() * characters + 12);
        // A length shows all the digits it reads back with.
        WidenToTexts(*e);
        return e;
    };
    auto* count = edit(kPixelCount, 11);
    auto* fromImage = new QPushButton(QStringLiteral("Pixel count from image"), this);
    fromImage->setObjectName(IdName(kFromImage));
    fromImage->setAutoDefault(false);
    auto* lengthEdit = edit(kLength, 11);
    units_ = new OZO_MPUList(this);
    units_->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("0.0001")) * 2 + 24);

    // One sentence: count "pixels" equals length "X" unit "metres"; the button under the count.
    auto* sentence = new QGridLayout;
    sentence->addWidget(count, 0, 0);
    sentence->addWidget(label(kPixelsLabel, "pixels"), 0, 1);
    sentence->addWidget(label(kEqualsLabel, "equals"), 0, 2);
    sentence->addWidget(lengthEdit, 0, 3);
    sentence->addWidget(label(0, "X"), 0, 4);
    sentence->addWidget(units_, 0, 5, 2, 1, Qt::AlignTop);
    sentence->addWidget(label(kMetresLabel, "metres"), 0, 6);
    sentence->addWidget(fromImage, 1, 0, 1, 3, Qt::AlignLeft | Qt::AlignTop);
    sentence->setRowStretch(1, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(IdName(kOk));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(IdName(kCancel));
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sentence);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(fromImage, &QPushButton::clicked, this, [this] { OnPixelCountFromImage(); });
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

OZO_CalibDlg::~OZO_CalibDlg() { DeleteCalibrationWindow(); }

QLineEdit* OZO_CalibDlg::Edit(int id) const { return findChild<QLineEdit*>(IdName(id)); }

OZO_CalibImg* OZO_CalibDlg::CalibrationWindow() const { return window_.data(); }

void OZO_CalibDlg::showEvent(QShowEvent* event) {
    if (!initialised_) OnInitDialog();
    QDialog::showEvent(event);
}

bool OZO_CalibDlg::OnInitDialog() {
    if (initialised_) return true;
    initialised_ = true;
    DoDataExchange(false);
    units_->PreSubclassWindow();
    units_->setFocus();
    return true;
}

bool OZO_CalibDlg::DoDataExchange(bool save) {
    QLineEdit* lengthEdit = Edit(kLength);
    QLineEdit* countEdit = Edit(kPixelCount);
    if (!save) {
        lengthEdit->setText(QString::fromStdString(ozo::FormatDouble(length)));
        countEdit->setText(QString::asprintf("%d", pixelCount));
        return true;
    }
    auto refuse = [this](QLineEdit* edit, const char* text) {
        Tell(this, text, OZO_Question::kOk | OZO_Question::kExclamation);
        edit->setFocus();
        edit->selectAll();
        return false;
    };
    double newLength = 0.0;
    if (!ozo::ParseDouble(lengthEdit->text().toStdString(), newLength) || !std::isfinite(newLength) ||
        newLength < 0.0 || newLength > kMaxLength)
        return refuse(lengthEdit, "Please enter a number between 0 and 1000000.");
    length = newLength;
    const QListWidgetItem* chosen = units_->currentItem();
    unitText = chosen && chosen->isSelected() ? chosen->text() : QString();
    bool ok = false;
    const qlonglong count = countEdit->text().trimmed().toLongLong(&ok, 10);
    if (!ok || count < 1 || count > INT_MAX)
        return refuse(countEdit, "Please enter an integer between 1 and 2147483647.");
    pixelCount = int(count);
    return true;
}

void OZO_CalibDlg::DeleteCalibrationWindow() {
    // Deleted without its close message: the dialog forgets it itself.
    delete window_.data();
    window_ = nullptr;
}

void OZO_CalibDlg::OnPixelCountFromImage() {
    DeleteCalibrationWindow();
    OZO_Question q;
    q.kind = OZO_Question::OpenFile;
    q.text = kImageFilter;
    q.owner = this;
    const OZO_Answer answer = Ask(q);
    if (answer.button != OZO_Answer::kIdOk || answer.path.empty()) return;
    // A child of the dialog, so that it takes the mouse while the dialog runs modally.
    auto* window = new OZO_CalibImg(QString::fromStdString(answer.path), this, this);
    window_ = window;
    window->setGeometry(0, 0, 640, 480);
    const int status = window->LoadImage();
    if (status != 0) {
        // The window stays hidden until the dialog deletes it; the user learns why nothing opened.
        Tell(this, OZOengine::OZO_EReport::GetMessageText(status), OZO_Question::kOk | OZO_Question::kExclamation);
        return;
    }
    // The whole picture in the client area; the window system adds its frame around it.
    calibration_window::PlaceOnScreen(*window, QRect(calibration_window::kLeft, calibration_window::kTop,
                                                      window->ImageWidth(), window->ImageHeight()));
    window->showNormal();
    // The dialog stays in sight above the picture, beside it where there is room, so that neither
    // hides the other's fields or lines.
    // Through the platform window: changing the widget's flags would hide the dialog, which ends
    // its modal run.
    winId();
    if (QWindow* handle = windowHandle()) handle->setFlags(handle->flags() | Qt::WindowStaysOnTopHint);
    ozo::PlaceBesideWindow(*this, *window);
}

void OZO_CalibDlg::accept() {
    DeleteCalibrationWindow();
    if (!DoDataExchange(true)) return;
    QDialog::accept();
}

void OZO_CalibDlg::reject() {
    DeleteCalibrationWindow();
    QDialog::reject();
}

intptr_t OZO_CalibDlg::OnMessage(uint32_t message, uint64_t wParam, int64_t) {
    switch (message) {
        case ozo::UM_CALIB_LINE_LENGTH:
            if (wParam != 0) {
                pixelCount = int(wParam);
                Edit(kPixelCount)->setText(QString::asprintf("%d", pixelCount));
            }
            return 0;
        case ozo::UM_CALIB_WINDOW_CLOSED:
            // A window closed just before another opened must not make the dialog forget the new one.
            if (window_ && !window_->isVisible()) window_ = nullptr;
            return 0;
        default: return 0;
    }
}
