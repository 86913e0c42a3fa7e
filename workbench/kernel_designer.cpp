/*
 * Builds a dialog that makes a convolution kernel from a size and an intensity distribution, or
 * reads one from an image file, and opens it in a pixel editor. The numbers live twice, as cell
 * text and as members: DoDataExchange moves them between the two, and SyncSize keeps width and
 * height equal while the box is checked. Creating and loading both put the image in kernel_, then
 * go through PrepareDisplay and OpenKernelEditor. The dialog stays disabled until the editor's
 * closing message arrives, which drops kernel_. Controls are found by object name, so the
 * constructor must make them before it calls DoDataExchange or OnFlat.
 */
#include "workbench/kernel_designer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <charconv>
#include <cmath>
#include <optional>

#include "engine/core/pixel_format.h"
#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "engine/image.h"
#include "operand_views/item_edit.h"
#include "operands/image_operand.h"
#include "platform/events/question_hook.h"
#include "platform/numbers.h"

using namespace kernel_designer_ids;
using OZOengine::OZO_EReport;

namespace {

// The decimal id is the object name both when a control is made and when findChild looks for it,
// so both sides must go through here.
QString IdName(int id) { return QString::number(id); }

// The whole text (blanks around it allowed) as a finite double.
bool ParseReal(const QString& text, double& value) {
    std::string s = text.trimmed().toStdString();
    // from_chars takes a minus sign but no plus, so a leading plus is cut first: "+1.5e3" gives
    // 1500.
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops quietly at the first character it cannot use, so the end is compared too:
    // "1e" parses as 1 but leaves the "e" and is refused. On failure value keeps what it held.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

const OZO_Rect kThumbnailFrame{0, 0, 120, 90};

}  // namespace

OZO_DlgKerDsgn::OZO_DlgKerDsgn(QWidget* parent) : MessageTarget<QDialog>(parent) {
    setObjectName(IdName(kDialog));
    setWindowTitle(QStringLiteral("Convolution Kernel Designer"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    auto* grid = new QGridLayout(this);
    auto label = [this](int id, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(IdName(id));
        return l;
    };
    // Kind 1 is a whole-number cell, kind 0 a real one. The validator only limits the characters:
    // blank text and "1e" still pass it, so DoDataExchange has to parse the text again.
    auto cell = [this](int id, int kind) {
        auto* c = new OZO_DlgItemEdit(this);
        c->setObjectName(IdName(id));
        c->kind = kind;
        c->setMaximumWidth(fontMetrics().averageCharWidth() * 14);
        // A real shows with 15 digits.
        if (kind == 0) WidenToTexts(*c);
        // Digits only for the sizes; a real cell takes the characters of a number.
        c->setValidator(new QRegularExpressionValidator(
            QRegularExpression(kind == 1 ? QStringLiteral("[0-9]*") : QStringLiteral("[-+0-9.eE]*")), c));
        return c;
    };
    auto check = [this](int id, const char* text) {
        auto* c = new QCheckBox(QString::fromLatin1(text), this);
        c->setObjectName(IdName(id));
        return c;
    };
    // The group box first, so that the controls drawn over it lie above it.
    auto* group = new QGroupBox(QStringLiteral("Initial intensity distribution function"), this);
    group->setObjectName(IdName(kGroup));

    auto* load = new QPushButton(QStringLiteral("Load existing kernel from file"), this);
    load->setObjectName(IdName(kLoad));
    // With autoDefault off here and on Create and Cancel, Enter typed in a cell does not press one
    // of them.
    load->setAutoDefault(false);
    auto* createText = label(kCreateText, " or   Create new kernel file with:");
    createText->setAlignment(Qt::AlignCenter);

    OZO_DlgItemEdit* widthCell = cell(kWidth, 1);
    widthCell->index = kWidth;
    OZO_DlgItemEdit* heightCell = cell(kHeight, 1);
    heightCell->index = kHeight;
    QCheckBox* equal = check(kEqual, "Equal width and height");
    equal->setLayoutDirection(Qt::RightToLeft);  // the text left of the box

    auto* flat = new QRadioButton(QStringLiteral("Flat"), this);
    flat->setObjectName(IdName(kFlat));
    auto* gaussian = new QRadioButton(QStringLiteral("Gaussian"), this);
    gaussian->setObjectName(IdName(kGaussian));
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(flat);
    kinds->addButton(gaussian);

    auto* create = new QPushButton(QStringLiteral("Create"), this);
    create->setObjectName(IdName(kCreate));
    create->setAutoDefault(false);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(IdName(kOk));
    ok->setDefault(true);
    ok->hide();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(IdName(kCancel));
    cancel->setAutoDefault(false);

    // Columns 0 and 5 are the group box's inner margins.
    grid->setColumnMinimumWidth(0, 8);
    grid->setColumnMinimumWidth(5, 8);
    grid->addWidget(load, 0, 1, 1, 4);
    grid->addWidget(createText, 1, 1, 1, 4);
    grid->addWidget(label(kWidthLabel, "Kernel width"), 2, 1);
    grid->addWidget(widthCell, 2, 2);
    grid->addWidget(label(kHeightLabel, "Kernel height"), 2, 3);
    grid->addWidget(heightCell, 2, 4);
    grid->addWidget(equal, 3, 1, 1, 2, Qt::AlignLeft);
    // The box spans rows 4 to 9 and all six columns, the same grid cells as the distribution
    // controls. Those are its siblings, not its children; row 4 is left free for the title.
    grid->addWidget(group, 4, 0, 6, 6);
    grid->setRowMinimumHeight(4, fontMetrics().height());
    grid->addWidget(flat, 5, 1);
    grid->addWidget(label(kIntensityLabel, "Intensity"), 5, 2, Qt::AlignRight);
    grid->addWidget(cell(kIntensity, 0), 5, 3);
    grid->addWidget(check(kElliptic, "Elliptic/round kenel"), 6, 2, 1, 3);
    grid->addWidget(gaussian, 7, 1);
    grid->addWidget(label(kMaximumLabel, "Max."), 7, 2, Qt::AlignRight);
    grid->addWidget(cell(kMaximum, 0), 7, 3);
    grid->addWidget(label(kDeviationLabel, "STDEV"), 8, 2, Qt::AlignRight);
    grid->addWidget(cell(kDeviation, 0), 8, 3);
    grid->addWidget(check(kNormalised, "Normalised"), 9, 1, 1, 2);
    grid->setRowMinimumHeight(10, 4);
    grid->addWidget(create, 11, 1, 1, 2);
    grid->addWidget(cancel, 11, 3, 1, 2);
    grid->addWidget(ok, 12, 1);

    connect(load, &QPushButton::clicked, this, [this] { OnLoadKernel(); });
    connect(create, &QPushButton::clicked, this, [this] { OnCreateKernel(); });
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(flat, &QRadioButton::clicked, this, [this] { OnFlat(); });
    connect(gaussian, &QRadioButton::clicked, this, [this] { OnGaussian(); });
    // clicked comes only from the user, not from setChecked. Checking the box copies the width
    // into the height.
    connect(equal, &QCheckBox::clicked, this, [this, widthCell] { SyncSize(widthCell); });
    connect(widthCell, &QLineEdit::textChanged, this, [this, widthCell] { SyncSize(widthCell); });
    connect(heightCell, &QLineEdit::textChanged, this, [this, heightCell] { SyncSize(heightCell); });

    // What the dialog's initialisation does: the defaults shown, Flat, equal sides.
    DoDataExchange(false);
    OnFlat();
    // setChecked emits no clicked signal, so SyncSize does not run here and the default sizes stay
    // as shown.
    equal->setChecked(true);
    widthCell->setFocus();
    widthCell->selectAll();
}

OZO_DlgKerDsgn::~OZO_DlgKerDsgn() = default;

// Gives null for an id that no cell carries; the callers use the result unchecked.
OZO_DlgItemEdit* OZO_DlgKerDsgn::Cell(int id) const { return findChild<OZO_DlgItemEdit*>(IdName(id)); }
QCheckBox* OZO_DlgKerDsgn::Check(int id) const { return findChild<QCheckBox*>(IdName(id)); }
QRadioButton* OZO_DlgKerDsgn::Radio(int id) const { return findChild<QRadioButton*>(IdName(id)); }

void OZO_DlgKerDsgn::ShowMessage(const std::string& text) {
    OZO_Question q;
    q.text = text;
    q.flags = OZO_Question::kOk | OZO_Question::kExclamation;
    q.owner = this;
    Ask(q);
}

// With save false the members are written to the cells, with save true the cells are read into the
// members. Reading stops at the first bad cell, and what was read before it stays stored: with
// height 5 and a blank width, height becomes 5 while width and the reals keep their old values.
bool OZO_DlgKerDsgn::DoDataExchange(bool save) {
    struct IntStep {
        int id;
        int* member;
    };
    struct RealStep {
        int id;
        double* member;
    };
    const IntStep sizes[] = {{kHeight, &height}, {kWidth, &width}};
    const RealStep reals[] = {{kMaximum, &maximum}, {kDeviation, &deviation}, {kIntensity, &intensity}};
    if (!save) {
        // setText fires textChanged, which calls SyncSize. Without this flag that would read the
        // cells back while some are still blank, and complain about them.
        loading_ = true;
        for (const IntStep& s : sizes) Cell(s.id)->setText(QString::asprintf("%d", *s.member));
        // Fifteen digits show 0.1 as 0.1; seventeen would show 0.10000000000000001.
        for (const RealStep& s : reals) Cell(s.id)->setText(QString::fromStdString(ozo::FormatC("%.15g", *s.member)));
        loading_ = false;
        return true;
    }
    auto refuse = [this](OZO_DlgItemEdit* cell, const std::string& text) {
        ShowMessage(text);
        cell->setFocus();
        cell->selectAll();
        return false;
    };
    for (const IntStep& s : sizes) {
        OZO_DlgItemEdit* cell = Cell(s.id);
        bool ok = false;
        const int v = cell->text().trimmed().toInt(&ok, 10);
        const std::string range = "Please enter an integer between " + std::to_string(kMinSide) + " and " +
                                  std::to_string(kMaxSide) + ".";
        // Blank text or a number too large for an int ends here with the member unchanged, unlike
        // a number that is merely out of range.
        if (!ok) return refuse(cell, range);
        // Stored before the range check: Create refuses a stored size outside the range.
        *s.member = v;
        if (v < kMinSide || v > kMaxSide) return refuse(cell, range);
    }
    // All three reals are checked whichever distribution is chosen, so a bad entry in a disabled
    // cell is refused too.
    for (const RealStep& s : reals) {
        OZO_DlgItemEdit* cell = Cell(s.id);
        double v = 0;
        if (!ParseReal(cell->text(), v)) return refuse(cell, "Please enter a number.");
        *s.member = v;
    }
    return true;
}

// OnFlat and OnGaussian start from this state and enable only their own controls, so neither needs
// to know what the other enabled. The check mark of the elliptic box is kept.
void OZO_DlgKerDsgn::DisableDistributionControls() {
    for (int id : {kIntensityLabel, kMaximumLabel, kDeviationLabel})
        if (auto* l = findChild<QLabel*>(IdName(id))) l->setEnabled(false);
    Check(kElliptic)->setEnabled(false);
    for (int id : {kIntensity, kMaximum, kDeviation}) Cell(id)->SetEditable(false);
}

void OZO_DlgKerDsgn::OnFlat() {
    DisableDistributionControls();
    findChild<QLabel*>(IdName(kIntensityLabel))->setEnabled(true);
    Check(kElliptic)->setEnabled(true);
    Cell(kIntensity)->SetEditable(true);
    Radio(kFlat)->setChecked(true);
}

void OZO_DlgKerDsgn::OnGaussian() {
    DisableDistributionControls();
    findChild<QLabel*>(IdName(kMaximumLabel))->setEnabled(true);
    findChild<QLabel*>(IdName(kDeviationLabel))->setEnabled(true);
    Cell(kMaximum)->SetEditable(true);
    Cell(kDeviation)->SetEditable(true);
    Radio(kGaussian)->setChecked(true);
}

// Runs on each text change of a size cell, on a click of the equal box, and from OnMessage after
// an edit.
void OZO_DlgKerDsgn::SyncSize(OZO_DlgItemEdit* changed) {
    // Setting the other cell's text fires its own textChanged; without guard_ that nested call
    // would copy the size back.
    if (guard_ || loading_) return;
    guard_ = true;
    if (Check(kEqual)->isChecked()) {
        const bool widthChanged = changed == Cell(kWidth);
        OZO_DlgItemEdit* other = Cell(widthChanged ? kHeight : kWidth);
        // The stored member is copied, not the new text. With both sides 3 and the width changed
        // to 5, the textChanged call writes 3 into the height and then stores width 5. OnMessage
        // stores first and calls afterwards, so its call writes 5.
        other->setText(QString::asprintf("%d", widthChanged ? width : height));
        other->update();
    }
    // Runs with the box unchecked as well, so both sizes are stored after any change. A refusal
    // has already been shown, so the result is not needed.
    DoDataExchange(true);
    guard_ = false;
}

// Needs kernel_ to hold an image. A failure skips the thumbnail and is not reported; the callers
// open the editor all the same.
void OZO_DlgKerDsgn::PrepareDisplay() {
    kernel_->RebuildPalettizer(*kernel_->Image());
    OZO_Palettizer* palettizer = kernel_->Palettizer();
    if (!palettizer || palettizer->ResizeTable(256) != 0 || palettizer->ResizeTable(256) != 0 ||
        palettizer->SetGreyPalette() != 0)
        return;
    kernel_->RefreshThumbnail();
}

// Works from the members, not the cell texts, so a real cell with a refused entry counts with its
// last accepted value.
void OZO_DlgKerDsgn::OnCreateKernel() {
    // A refused size stays stored; the image is made only of sizes in the range.
    if (width < kMinSide || width > kMaxSide || height < kMinSide || height > kMaxSide) return;
    const bool gaussian = Radio(kGaussian)->isChecked();
    // A deviation of 0 would normalise 0 / 0 into a kernel of NaNs.
    if (gaussian && (deviation == 0.0 || !std::isfinite(deviation))) {
        ShowMessage(OZO_EReport::GetMessageText(OZOengine::ST_DEVIATION_NOT_POSITIVE));
        return;
    }
    const int status = OZOengine::GuardedStatus(
        [&] {
            kernel_ = std::make_unique<OZO_ImgDoc>(kThumbnailFrame, width, height, OZOengine::IMG_DOUBLE, false);
            OZOengine::OZO_Image& image = *kernel_->Image();
            const bool normalised = Check(kNormalised)->isChecked();
            // Gaussian is tested first, so a check mark left in the disabled elliptic box has no
            // effect.
            if (gaussian) return image.MakeGaussian(maximum, deviation, normalised);
            if (Check(kElliptic)->isChecked()) return image.MakeEllipse(intensity, normalised);
            // Normalised, the elements add up to the intensity: 1 over 5 by 5 gives 0.04 each.
            return image.Fill(normalised ? intensity / (double(width) * double(height)) : intensity);
        },
        OZOengine::ST_NO_MEMORY);
    // kernel_ may already hold a document whose filling failed, so it is dropped before the
    // message.
    if (status != 0) {
        kernel_.reset();
        ShowMessage(OZO_EReport::GetMessageText(status));
        return;
    }
    PrepareDisplay();
    OpenKernelEditor(QStringLiteral("Kernel"));
}

void OZO_DlgKerDsgn::OnLoadKernel() {
    OZO_Question q;
    q.kind = OZO_Question::OpenFile;
    q.defaultExtension = "tif";
    q.owner = this;
    const OZO_Answer answer = Ask(q);
    // A cancelled choice leaves before kernel_ is touched.
    if (answer.button != OZO_Answer::kIdOk || answer.path.empty()) return;
    // A kernel of another type than float or double is refused by its bits.
    std::optional<int> refusedBits;
    const int status = OZOengine::GuardedStatus(
        [&] {
            kernel_ = std::make_unique<OZO_ImgDoc>(kThumbnailFrame, answer.path);
            OZOengine::OZO_Image& image = *kernel_->Image();
            // The editor is given doubles only, so a float image is converted into a second
            // document of the same size.
            if (image.TypeCode() == OZOengine::IMG_FLOAT) {
                width = image.width;
                height = image.height;
                auto converted =
                    std::make_unique<OZO_ImgDoc>(kThumbnailFrame, width, height, OZOengine::IMG_DOUBLE, true);
                const int convertStatus = converted->Image()->ConvertFloatToDouble(&image);
                converted->RebuildDisplayImage();
                // image refers into the document kernel_ still owns, so the conversion must be
                // finished before this assignment destroys it.
                kernel_ = std::move(converted);
                return convertStatus;
            }
            // The refusal leaves the lambda with status 0, since its message needs the bit count.
            // That is why refusedBits is tested before status.
            if (image.TypeCode() != OZOengine::IMG_DOUBLE) refusedBits = image.format.bpp;
            return 0;
        },
        OZOengine::ST_NO_MEMORY);
    if (refusedBits) {
        kernel_.reset();
        ShowMessage(ozo::FormatC("This is a %d bit image. Only images of type double(64-bit) or float(32-bit) can "
                                 "be used as convolution kernels",
                                 *refusedBits));
        return;
    }
    if (status != 0) {
        kernel_.reset();
        ShowMessage(OZO_EReport::GetMessageText(status));
        return;
    }
    PrepareDisplay();
    OpenKernelEditor(QString::fromStdString(answer.path));
}

// Takes over with kernel_ filled. The dialog is disabled first, so no second Load or Create can
// replace the kernel under the open editor.
void OZO_DlgKerDsgn::OpenKernelEditor(const QString& title) {
    setEnabled(false);
    const int status = kernel_->OpenPixelEditor(this, title);
    if (status == 0) return;
    // Without an editor nothing would enable the designer again.
    kernel_.reset();
    setEnabled(true);
    ShowMessage(OZO_EReport::GetMessageText(status));
}

// The kernel is not kept for another round: the next Load or Create makes a new one.
void OZO_DlgKerDsgn::OnEditorClosed() {
    kernel_.reset();
    setEnabled(true);
}

void OZO_DlgKerDsgn::accept() {
    // Enter does not close the designer.
}

// Escape and the window's close button come here as well as Cancel, and they can reach a disabled
// dialog's window. Returning early keeps the dialog open.
void OZO_DlgKerDsgn::reject() {
    // Only from idle: the editor's kernel is the designer's.
    if (kernel_ && kernel_->EditorOpen()) return;
    kernel_.reset();
    QDialog::reject();
}

intptr_t OZO_DlgKerDsgn::OnMessage(uint32_t message, uint64_t wParam, int64_t) {
    switch (message) {
        case ozo::UM_PIXEL_EDITOR_CLOSED: OnEditorClosed(); return 0;
        case ozo::UM_ITEM_EDITED:
            // Every key release runs the whole check.
            if (!DoDataExchange(true)) return 0;
            // Reached only when every cell was accepted, so a refused size is not copied to the
            // other side from here. Edits of the real cells need no more than the exchange above.
            if (wParam == uint64_t(kWidth)) SyncSize(Cell(kWidth));
            if (wParam == uint64_t(kHeight)) SyncSize(Cell(kHeight));
            return 0;
        default: return 0;
    }
}
