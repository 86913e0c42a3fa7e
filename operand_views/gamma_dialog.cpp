/*
 * Lets the user choose a gamma by slider or typed number, draws its transfer curve and reports
 * each choice to an owner object. The functions in gamma_rules convert between slider positions,
 * gammas, texts and curve points, and the widgets rely on them for their arithmetic. Enter in the
 * number box is posted to the dialog and arrives through OnMessage at OnEditEnter, while releasing
 * the slider leads to OnSliderReleased. Both end in ShowGamma, which rewrites the box and posts to
 * the owner. A caller sets gamma before the first show, because OnInitDialog reads it once at that
 * moment.
 */
#include "operand_views/gamma_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <string>

namespace gamma_rules {

// Logarithmic, 50 positions to a factor of ten: 0 gives 10, 50 gives 1, 100 gives 0.1.
double GammaFromSlider(int position) { return std::pow(10.0, double(50 - position) / 50.0); }

int SliderFromGamma(double gamma) {
    // The two limits also keep zero and negative gammas away from the logarithm.
    if (gamma < 0.1) return 100;
    if (gamma > 10) return 0;
    // The cast drops the fraction, so the round trip is not exact: gamma 2 gives 65.05, cut to 65,
    // so position 35, which converts back to about 1.995.
    return 100 - int(std::log10(gamma) * 50 + 50);
}

// Wider than the slider's range: a typed 50 stays 50 while the slider rests at its top end.
double ClampGamma(double gamma) { return std::clamp(gamma, 0.0001, 10000.0); }

std::vector<QPoint> CurvePoints(int n, double gamma) {
    std::vector<QPoint> points;
    if (n <= 0) return points;
    points.reserve(size_t(n));
    const float step = 1.0f / float(n);
    points.emplace_back(0, n);
    // Heights count downwards from the top, as in widget coordinates. With n = 4 and gamma 2 the
    // points are (0,4), (1,2), (2,2) and (3,1).
    for (int k = 1; k < n; ++k) {
        const double x = double(float(k) * step);
        points.emplace_back(k, n - int(double(n) * std::pow(x, 1.0 / gamma)));
    }
    return points;
}

namespace {

// The text after leading blanks and a plus sign, which from_chars does not take.
std::string NumberPart(const QString& text) {
    std::string s = text.toStdString();
    size_t i = s.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string::npos) return {};
    s.erase(0, i);
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    return s;
}

}  // namespace

bool IsNumberText(const QString& text, int kind) {
    if (text.isEmpty()) return true;
    const std::string s = NumberPart(text);
    // Blanks alone are refused here, although an empty text was accepted above. NumberPart removes
    // one plus only, so "++5" still starts with a sign and fails.
    if (s.empty() || s[0] == '+' || (s[0] == '-' && s.size() > 1 && s[1] == '+')) return false;
    const char* end = s.data() + s.size();
    if (kind == 0) {
        long value = 0;
        const auto [ptr, ec] = std::from_chars(s.data(), end, value, 10);
        return ec == std::errc() && ptr == end;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), end, value);
    // The whole text must be consumed: "12x" stops at the x and is refused. from_chars also reads
    // "inf" and "nan", hence the finite test.
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

double LeadingNumber(const QString& text) {
    const std::string s = NumberPart(text);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The end pointer is ignored, so "2.5abc" gives 2.5; a number outside the range of a double
    // gives 0.
    return ec == std::errc() ? value : 0.0;
}

}  // namespace gamma_rules

// Edit box

OZO_EditBox::OZO_EditBox(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { OnTextChanged(text); });
}

bool OZO_EditBox::event(QEvent* event) {
    // The box wants every key, Tab included.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // The base class would use Tab to move the focus before keyPressEvent saw it.
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void OZO_EditBox::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const float typed = float(gamma_rules::LeadingNumber(text()));
            if (parentWidget()) ozo::PostMessage(parentWidget(), ozo::UM_EDIT_ENTER, std::bit_cast<uint32_t>(typed), 0);
            // Accepting Enter keeps it from reaching the dialog, where it would press the default
            // OK button.
            event->accept();
            return;
        }
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            event->accept();
            return;
        case Qt::Key_Backspace:
            break;
        default:
            // Recorded before the key acts, because textChanged arrives after the edit, when the
            // old selection and cursor are gone.
            savedStart_ = hasSelectedText() ? selectionStart() : cursorPosition();
            savedLength_ = int(selectedText().size());
            savedCursor_ = cursorPosition();
            lastValid_ = text();
            break;
    }
    QLineEdit::keyPressEvent(event);
}

void OZO_EditBox::OnTextChanged(const QString& text) {
    if (guard_) return;
    if (gamma_rules::IsNumberText(text, kind)) {
        lastValid_ = text;
        return;
    }
    // setText emits textChanged again before it returns; the flag makes that nested call do
    // nothing.
    guard_ = true;
    setText(lastValid_);
    if (savedLength_ > 0)
        setSelection(savedStart_, savedLength_);
    else
        setCursorPosition(savedCursor_);
    guard_ = false;
}

// Curve

OZO_gCurve::OZO_gCurve(QWidget* parent) : QFrame(parent) {
    setObjectName(QString::number(gamma_ids::kCurve));
    setFrameStyle(QFrame::Box | QFrame::Sunken);
    setFixedSize(220, 218);
}

void OZO_gCurve::ComputePoints() {
    // Nothing is drawn until the first call. Set gamma beforehand and call update() afterwards, as
    // no repaint is requested here.
    hidden = false;
    const QRect client = contentsRect();
    // A gamma out of the box's range (0 included) draws as its clamped value: 0 then lies flat, and
    // a number too large for a float (infinite once converted) is the largest gamma, as displayed.
    points_ = gamma_rules::CurvePoints(std::min(client.width(), client.height()),
                                       std::isnan(gamma) ? 1.0 : gamma_rules::ClampGamma(gamma));
}

void OZO_gCurve::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before the base class opens its own on the same
        // widget.
        QPainter painter(this);
        painter.fillRect(contentsRect(), QColor(31, 63, 127));
        if (!hidden && !points_.empty()) {
            painter.translate(contentsRect().topLeft());
            painter.setPen(Qt::white);
            painter.drawPolyline(points_.data(), int(points_.size()));
        }
    }
    QFrame::paintEvent(event);
}

// Dialog

OZO_GammaDlg::OZO_GammaDlg(QObject* owner, QWidget* parent) : MessageTarget<QDialog>(parent), owner_(owner) {
    using namespace gamma_ids;
    setObjectName(QString::number(kDialog));
    setWindowTitle(QStringLiteral("Set Gamma"));
    auto* grid = new QGridLayout(this);
    // The dialog must be the box's parent, since Enter is posted to parentWidget().
    edit_ = new OZO_EditBox(this);
    edit_->setObjectName(QString::number(kEdit));
    edit_->setAlignment(Qt::AlignCenter);
    edit_->kind = 1;
    slider_ = new QSlider(Qt::Vertical, this);
    slider_->setObjectName(QString::number(kSlider));
    slider_->setAccessibleName(QStringLiteral("Slider1"));
    slider_->setInvertedAppearance(true);  // 0 at the top
    slider_->setTickPosition(QSlider::TicksBothSides);
    auto label = [this](int id, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QString::number(id));
        return l;
    };
    curve_ = new OZO_gCurve(this);
    grid->addWidget(edit_, 0, 0, 1, 2);
    grid->addWidget(slider_, 1, 0, 3, 1);
    grid->addWidget(label(kLabelTop, "10.0"), 1, 1, Qt::AlignTop);
    grid->addWidget(label(kLabelMiddle, "1.0"), 2, 1, Qt::AlignVCenter);
    grid->addWidget(label(kLabelBottom, "0.1"), 3, 1, Qt::AlignBottom);
    grid->addWidget(curve_, 0, 2, 4, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QString::number(kOk));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QString::number(kCancel));
    grid->addWidget(buttons, 4, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        sliderPosition = slider_->value();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
    // Setting the slider from code does not emit this signal, so a typed 50 is not turned into the
    // slider's limit of 10.
    connect(slider_, &QSlider::sliderReleased, this, [this] { OnSliderReleased(); });
}

void OZO_GammaDlg::showEvent(QShowEvent* event) {
    // A later show keeps the current values and the gamma that Cancel restores.
    if (!initialised_) OnInitDialog();
    QDialog::showEvent(event);
}

void OZO_GammaDlg::OnInitDialog() {
    initialised_ = true;
    // The range comes first because a QSlider otherwise stops at 99.
    slider_->setRange(0, 100);
    slider_->setTickInterval(10);
    slider_->setValue(sliderPosition);
    SetSliderFromGamma(gamma);
    curve_->gamma = gamma;
    curve_->ComputePoints();
    curve_->update();
    initialGamma = gamma;
    ShowGamma(gamma);
    edit_->setFocus();
    edit_->selectAll();
}

void OZO_GammaDlg::SetSliderFromGamma(double g) { slider_->setValue(gamma_rules::SliderFromGamma(g)); }

void OZO_GammaDlg::ShowGamma(double g) {
    g = gamma_rules::ClampGamma(g);
    // Padding to seven characters gives "  1.000", which the box accepts because leading blanks
    // are skipped.
    edit_->setText(QString::asprintf("%7.3f", g));
    // The owner gets the clamped gamma, not the rounded text: 0.0001 shows as 0.000 but is posted
    // as 0.0001. The QPointer is null once the owner is destroyed.
    if (owner_) ozo::PostMessage(owner_, ozo::UM_GAMMA_CHANGED, std::bit_cast<uint32_t>(float(g)), 0);
}

void OZO_GammaDlg::OnSliderReleased() {
    sliderPosition = slider_->value();
    gamma = gamma_rules::GammaFromSlider(sliderPosition);
    ShowGamma(gamma);
    curve_->gamma = gamma;
    curve_->ComputePoints();
    curve_->update();
}

void OZO_GammaDlg::OnEditEnter(float typed) {
    // The member keeps the number as typed; ShowGamma and the curve clamp their own copies.
    gamma = double(typed);
    ShowGamma(gamma);
    SetSliderFromGamma(gamma);
    curve_->gamma = gamma;
    curve_->ComputePoints();
    curve_->update();
    slider_->setFocus();
}

void OZO_GammaDlg::reject() {
    // Changes were already sent to the owner, so cancelling must post the starting gamma to undo
    // them.
    ShowGamma(initialGamma);
    QDialog::reject();
}

intptr_t OZO_GammaDlg::OnMessage(uint32_t message, uint64_t wParam, int64_t) {
    // Reverses the bit_cast in OZO_EditBox::keyPressEvent; the float occupies the low 32 bits.
    if (message == ozo::UM_EDIT_ENTER) OnEditEnter(std::bit_cast<float>(uint32_t(wParam)));
    return 0;
}
