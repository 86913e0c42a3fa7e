#include "operand_views/image_edit.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "engine/core/pixel_format.h"
#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "engine/image_pins.h"
#include "engine/pixel_access.h"
#include "io/image_file.h"
#include "operand_views/gamma_dialog.h"
#include "operand_views/neighbourhood_dialog.h"
#include "operands/image_operand.h"
#include "operands/palettizer.h"
#include "platform/numbers.h"
#include "platform/qt/question_dialogs.h"
#include "platform/qt/screen_place.h"

using OZOengine::OZO_Image;
using OZOengine::PixelValue;

namespace pixel_editor {

namespace {

// The shortest decimal text that reads back as the same number.
template <class T>
std::string Shortest(T value) {
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string CellValueText(const OZO_Image& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return std::string();
    const PixelValue v = image.GetPixelValue(x, y);
    switch (image.TypeCode()) {
        case OZOengine::IMG_RGB24:
            return std::to_string(int(v.d1)) + ";" + std::to_string(int(v.d2)) + ";" + std::to_string(int(v.d3));
        case OZOengine::IMG_FLOAT: return Shortest(float(v.d1));
        default:
            // The neighbourhood cells read "first,second": a complex pixel shows both parts.
            if (v.kind == OZOengine::VALUE_COMPLEX) return Shortest(v.d1) + "," + Shortest(v.d2);
            return Shortest(v.d1);
    }
}

std::string WidestCellText(int typeCode) {
    switch (typeCode) {
        case OZOengine::IMG_BINARY:
        case OZOengine::IMG_GREY8: return "255";
        case OZOengine::IMG_GREY16: return "65535";
        case OZOengine::IMG_RGB24: return "255;255;255";
        case OZOengine::IMG_UINT32: return "4294967295";
        case OZOengine::IMG_FLOAT: return "-1.17549435e-38";
        default: return "-2.2250738585072014e-308";
    }
}

bool IsCellNumber(const std::string& text) {
    auto isNumber = [](std::string_view part) {
        const size_t first = part.find_first_not_of(" \t");
        if (first == std::string_view::npos) return false;
        part = part.substr(first, part.find_last_not_of(" \t") + 1 - first);
        if (part.front() == '+') part.remove_prefix(1);
        double value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        return ec == std::errc() && end == part.data() + part.size() && value == value;
    };
    auto isColourOrNumber = [&](std::string_view part) {
        const size_t a = part.find(';');
        if (a == std::string_view::npos) return isNumber(part);
        const size_t b = part.find(';', a + 1);
        return b != std::string_view::npos && part.find(';', b + 1) == std::string_view::npos &&
               isNumber(part.substr(0, a)) && isNumber(part.substr(a + 1, b - a - 1)) && isNumber(part.substr(b + 1));
    };
    const std::string_view all(text);
    const size_t comma = all.find(',');
    if (comma == std::string_view::npos) return isColourOrNumber(all);
    return all.find(',', comma + 1) == std::string_view::npos && isNumber(all.substr(0, comma)) &&
           isNumber(all.substr(comma + 1));
}

std::string TifBasePath(const std::string& chosen) {
    std::string path = chosen;
    if (EndsWith(path, ".tif")) path.resize(path.size() - 4);
    if (EndsWith(path, ".tiff")) path.resize(path.size() - 5);
    return path;
}

bool GammaApplies(int paletteCode, int bitsPerPixel) {
    return paletteCode == PALETTE_GREY || paletteCode == PALETTE_ELEVATION || bitsPerPixel == 24;
}

int CellSide(int width, int height) {
    if (width <= 0 || height <= 0) return 1;
    return std::clamp(std::min(kFitSide / width, kFitSide / height), 1, kMaxCellSide);
}

QPoint PixelAt(QPoint displayed, int cellSide) {
    const int side = std::max(1, cellSide);
    // Rounded down, so that the pixel left of the picture is -1 however wide its cells.
    auto down = [side](int v) { return v >= 0 ? v / side : -((-v + side - 1) / side); };
    return {down(displayed.x()), down(displayed.y())};
}

}  // namespace pixel_editor

using namespace pixel_editor_ids;

namespace {

// Buttons and icon of the save question, as the platform's message box flags.
constexpr int kIconStop = 0x10;

void ShowMessage(const std::string& text, QWidget* owner) {
    OZO_Question q;
    q.text = text;
    q.flags = OZO_Question::kOk | OZO_Question::kExclamation;
    q.owner = owner;
    Ask(q);
}

// The values a changed colour cell gives: "r;g;b", or one number for all three.
std::array<double, 3> ColourCellValues(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(';'));
    if (parts.size() != 3) {
        const double v = LeadingDouble(text);
        return {v, v, v};
    }
    return {LeadingDouble(parts[0]), LeadingDouble(parts[1]), LeadingDouble(parts[2])};
}

}  // namespace

OZO_ImgEdit::OZO_ImgEdit(OZO_BMP* bitmap, OZO_ImgDoc* operand, QWidget* owner)
    : OZO_ImgFSV(bitmap, operand, nullptr), document_(operand) {
    ownerWindow = owner;
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    menuBar_ = new QMenuBar(this);
    QMenu* file = menuBar_->addMenu(QStringLiteral("&File"));
    const std::pair<int, const char*> saves[] = {{kSaveTifDouble, "Save TIF as 64-bit Double"},
                                                 {kSaveTifFloat, "Save TIF as 32 bit Float"}};
    for (const auto& [id, text] : saves) {
        QAction* action = file->addAction(QString::fromLatin1(text));
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    QAction* gamma = menuBar_->addAction(QStringLiteral("&Gamma"));
    gamma->setData(kGamma);
    connect(gamma, &QAction::triggered, this, [this] { OnCommand(kGamma); });
    PlaceMenuBar();
    viewport()->setCursor(Qt::CrossCursor);
    OpenNeighbourhoodDialog();
    UpdateGammaMenu();
}

OZO_ImgEdit::~OZO_ImgEdit() { delete dialog_.data(); }

void OZO_ImgEdit::DetachOperand() {
    operand_ = nullptr;
    document_ = nullptr;
}

QAction* OZO_ImgEdit::Action(int id) const {
    for (QAction* top : menuBar_->actions()) {
        if (top->data().toInt() == id) return top;
        if (top->menu())
            for (QAction* item : top->menu()->actions())
                if (item->data().toInt() == id) return item;
    }
    return nullptr;
}

void OZO_ImgEdit::PlaceMenuBar() {
    // The menu sits above the client area, as a frame's menu does.
    const int menuHeight = menuBar_->sizeHint().height();
    SetMenuBarHeight(menuHeight);
    menuBar_->setGeometry(QRect(0, 0, std::max(1, width()), menuHeight));
}

bool OZO_ImgEdit::event(QEvent* event) {
    // The menu bar spans the window's width and takes the height its style gives it. (A deferred
    // delete ends the object inside the base's handler: nothing may be touched after it.)
    const QEvent::Type type = event->type();
    const bool place = type == QEvent::Polish || type == QEvent::StyleChange || type == QEvent::Resize ||
                       type == QEvent::Show;
    const bool activate = type == QEvent::WindowActivate;
    const bool handled = OZO_ImgFSV::event(event);
    if (place && menuBar_) PlaceMenuBar();
    if (activate) OnActivate();
    return handled;
}

void OZO_ImgEdit::OnSize() {
    OZO_ImgFSV::OnSize();
    // A kernel is a few pixels wide: the read-out takes the window's width.
    if (statusBar_) statusBar_->resize(std::max(statusBar_->width(), viewport()->width()), statusBar_->height());
}

void OZO_ImgEdit::OnActivate() {
    if (cursorMove_) MoveCursorToImage();
    if (dialog_ && !dialog_->WindowClosed()) PlaceNeighbourhoodDialog();
}

void OZO_ImgEdit::PlaceNeighbourhoodDialog() {
    // Below and right of the editor where the screen holds it whole there; else beside the editor.
    const QRect area = ozo::AvailableArea(*this);
    const QRect corner(frameGeometry().bottomRight(), dialog_->size().grownBy(ozo::FrameMargins(*dialog_)));
    if (area.isEmpty() || area.contains(corner))
        dialog_->move(corner.topLeft());
    else
        ozo::PlaceBesideWindow(*dialog_, *this);
    // The editor's companion comes to the front with it.
    dialog_->raise();
}

void OZO_ImgEdit::OpenNeighbourhoodDialog() {
    delete dialog_.data();
    auto* dialog = new OZO_NeigWrDlg(this);
    dialog_ = dialog;
    OZO_NeighbBMP* picture = dialog->PictureControl();
    const int bits = bitmap_ ? bitmap_->Bits() : 8;
    picture->CreateBitmap(bits);
    if (bits == 8 && bitmap_) picture->SetColourTable(*bitmap_);
    if (const OZO_Image* image = operand_ ? operand_->Image() : nullptr)
        dialog->FitCellsTo(QString::fromStdString(pixel_editor::WidestCellText(image->TypeCode())));
    dialog->show();
}

void OZO_ImgEdit::UpdateGammaMenu() {
    QAction* gamma = Action(kGamma);
    if (!gamma) return;
    const OZO_Palettizer* palettizer = operand_ ? operand_->Palettizer() : nullptr;
    const OZO_Image* image = operand_ ? operand_->Image() : nullptr;
    gamma->setEnabled(palettizer && image && pixel_editor::GammaApplies(palettizer->PaletteCode(), image->format.bpp));
}

std::string OZO_ImgEdit::CellValueText(int x, int y) const {
    const OZO_Image* image = operand_ ? operand_->Image() : nullptr;
    if (!image || x >= displayedWidth_ || y >= displayedHeight_) return std::string();
    return pixel_editor::CellValueText(*image, x, y);
}

void OZO_ImgEdit::UpdateNeighbourhoodGrid(int x, int y) {
    if (!dialog_) return;
    dialog_->ShowCentre(x, y);
    for (int i = 0; i < 25; ++i) {
        OZO_DlgItemEdit* cell = dialog_->Cell(i);
        cell->setText(QString::fromStdString(CellValueText(x + i % 5 - 2, y + i / 5 - 2)));
        // Should a screen too narrow have cut the cells, the leading digits show.
        cell->setCursorPosition(0);
    }
    dialog_->FitCellsToTexts();
}

void OZO_ImgEdit::RefreshNeighbourhoodBitmap(int x, int y) {
    if (!dialog_ || !bitmap_) return;
    OZO_NeighbBMP* picture = dialog_->PictureControl();
    picture->FillPixels(127);
    picture->CopyNeighbourhood(*bitmap_, x, y);
    picture->update();
}

void OZO_ImgEdit::MoveCursorToImage() {
    QCursor::setPos(viewport()->mapToGlobal(QPoint(2, 2)));
    cursorMove_ = false;
}

void OZO_ImgEdit::MoveCursorToBlock() {
    // Over the block's centre pixel (inside the image), so that the read-out and the cells that
    // follow the mouse go on showing the block just edited.
    const int w = bitmap_ ? bitmap_->Width() : 1, h = bitmap_ ? bitmap_->Height() : 1;
    const QPoint pixel(std::clamp(current_.x(), 0, std::max(w - 1, 0)), std::clamp(current_.y(), 0, std::max(h - 1, 0)));
    QCursor::setPos(viewport()->mapToGlobal(ViewportPointOf(pixel.x(), pixel.y())));
}

int OZO_ImgEdit::CellSide() const {
    const int w = bitmap_ ? bitmap_->Width() : 0;
    return w > 0 ? std::max(1, displayedWidth_ / w) : 1;
}

QPoint OZO_ImgEdit::ImagePoint(QPoint clientPoint) const {
    return pixel_editor::PixelAt(clientPoint + GetDeviceScrollPosition() - QPoint(0, StatusBarHeight()), CellSide());
}

QPoint OZO_ImgEdit::ViewportPointOf(int x, int y) const {
    const int side = CellSide();
    return QPoint(x * side + side / 2, y * side + side / 2) - GetDeviceScrollPosition();
}

void OZO_ImgEdit::OnEditorMouseMove(QPoint clientPoint) {
    if (editing_) return;
    OnMouseMove(clientPoint);
    if (!statusBar_) return;
    const QPoint p = ImagePoint(clientPoint);
    if (dialog_ && dialog_->isVisible()) {
        UpdateNeighbourhoodGrid(p.x(), p.y());
        RefreshNeighbourhoodBitmap(p.x(), p.y());
        current_ = p;
    }
}

void OZO_ImgEdit::OnEditorLButtonUp(QPoint clientPoint) {
    if (editing_) return;
    // A dialog closed by the user is gone for the editor: its cells can no longer be edited.
    if (!dialog_ || dialog_->WindowClosed() || !statusBar_) return;
    const QPoint p = ImagePoint(clientPoint);
    const OZO_Image* image = operand_ ? operand_->Image() : nullptr;
    const int w = image ? image->width : 0, h = image ? image->height : 0;
    if (p.x() >= -1 && p.x() <= w && p.y() >= -1 && p.y() <= h) {
        // Store writes about the current point: it must be the block the cells show and open.
        if (p != current_) {
            UpdateNeighbourhoodGrid(p.x(), p.y());
            RefreshNeighbourhoodBitmap(p.x(), p.y());
            current_ = p;
        }
        editing_ = true;
        dialog_->activateWindow();
        const int id = dialog_->EnableCellsAround(p.x(), p.y(), w, h);
        if (auto* cell = dialog_->findChild<QWidget*>(QString::number(id))) cell->setFocus();
    }
}

void OZO_ImgEdit::StoreCells() {
    OZO_Image* image = operand_ ? operand_->Image() : nullptr;
    if (!image || !dialog_) return;
    std::array<double, 25> first = dialog_->firstValues;
    std::array<double, 25> second = dialog_->secondValues;
    const int cx = current_.x(), cy = current_.y();
    const int type = image->TypeCode();
    const bool direct = type == OZOengine::IMG_RGB24 || type == OZOengine::IMG_BINARY;
    std::array<bool, 25> changed{};
    for (int i = 0; i < 25; ++i) {
        const int x = cx + i % 5 - 2, y = cy + i / 5 - 2;
        if (x < 0 || y < 0 || x >= image->width || y >= image->height) continue;
        // A cell left as shown keeps the pixel's own value, never its text's reading.
        changed[size_t(i)] = dialog_->Cell(i)->text().toStdString() != pixel_editor::CellValueText(*image, x, y);
        if (changed[size_t(i)] || direct) continue;
        const PixelValue own = image->GetPixelValue(x, y);
        first[size_t(i)] = own.d1;
        second[size_t(i)] = own.kind == OZOengine::VALUE_COMPLEX ? own.d2 : 0.0;
    }
    if (!direct) {
        image->SetBlock5x5(first.data(), second.data(), cx, cy);
    } else {
        // A colour pixel has three values in one cell and a binary one has no exact reading: only
        // the cells typed into are written.
        OZOengine::PinnedImages pin{image};
        if (uint8_t* pixels = pin.Pixels<uint8_t>(0)) {
            const int planes = type == OZOengine::IMG_RGB24 ? 3 : 1;
            for (int i = 0; i < 25; ++i) {
                if (!changed[size_t(i)]) continue;
                const int64_t at = int64_t(cy + i / 5 - 2) * image->width + (cx + i % 5 - 2);
                const std::array<double, 3> v =
                    planes == 3 ? ColourCellValues(dialog_->Cell(i)->text()) : std::array<double, 3>{first[size_t(i)]};
                for (int p = 0; p < planes; ++p)
                    pixels[p * image->PixelCount() + at] = OZOengine::ElementFromDouble<uint8_t>(v[size_t(p)]);
            }
        }
    }
    image->PixelsChanged();
}

bool OZO_ImgEdit::OnNeighbourhoodStore() {
    if (const OZO_Image* image = operand_ ? operand_->Image() : nullptr; image && dialog_) {
        for (int i = 0; i < 25; ++i) {
            const int x = current_.x() + i % 5 - 2, y = current_.y() + i / 5 - 2;
            if (x < 0 || y < 0 || x >= image->width || y >= image->height) continue;
            OZO_DlgItemEdit* cell = dialog_->Cell(i);
            const std::string text = cell->text().toStdString();
            if (text == pixel_editor::CellValueText(*image, x, y) || pixel_editor::IsCellNumber(text)) continue;
            ShowMessage(ozo::FormatC("The cell of pixel x=%d, y=%d holds \"%s\", which is not a number: nothing was stored.",
                                     x, y, text.c_str()),
                        this);
            dialog_->activateWindow();
            cell->setFocus();
            cell->selectAll();
            return false;
        }
    }
    StoreCells();
    if (operand_) {
        operand_->ResetPaletteRange();
        operand_->RefreshEditorBitmap();
    }
    UpdateNeighbourhoodGrid(current_.x(), current_.y());
    RefreshNeighbourhoodBitmap(current_.x(), current_.y());
    MoveCursorToBlock();
    editing_ = false;
    // The read-out shows the stored value of the pixel it names.
    RefreshReadout();
    viewport()->update();
    return true;
}

void OZO_ImgEdit::OnNeighbourhoodCancel() {
    // The cells show the image's values again, not the edits given up.
    UpdateNeighbourhoodGrid(current_.x(), current_.y());
    MoveCursorToBlock();
    editing_ = false;
    viewport()->update();
}

void OZO_ImgEdit::OnGamma() {
    const OZO_Palettizer* palettizer = operand_ ? operand_->Palettizer() : nullptr;
    if (!palettizer) return;
    OZO_GammaDlg dialog(this, this);
    dialog.gamma = gamma_rules::ClampGamma(palettizer->Gamma());
    RunModalDialog(dialog);
}

void OZO_ImgEdit::OnGammaChanged(float gamma) {
    // Palette, thumbnail, the project view's repaint and the operand's record.
    if (operand_) operand_->SetGamma(double(gamma));
    viewport()->update();
}

std::optional<std::string> OZO_ImgEdit::AskTifPath() {
    OZO_Question q;
    q.kind = OZO_Question::SaveFile;
    q.defaultExtension = "tif";
    q.filter = "Tif Files (*.tif)";
    q.path = windowTitle().toStdString();
    // The dialog would ask about the name chosen, not about the file the save writes.
    q.confirmOverwrite = false;
    q.owner = this;
    const OZO_Answer answer = Ask(q);
    if (answer.button != OZO_Answer::kIdOk || answer.path.empty()) return std::nullopt;
    std::string path = pixel_editor::TifBasePath(answer.path);
    const std::string written = path + ".tif";
    std::error_code error;
    if (std::filesystem::exists(written, error)) {
        OZO_Question replace;
        replace.text = written + " already exists.\nDo you want to replace it?";
        replace.flags = OZO_Question::kYesNo | OZO_Question::kExclamation;
        replace.owner = this;
        if (Ask(replace).button != OZO_Answer::kIdYes) return std::nullopt;
    }
    return path;
}

int OZO_ImgEdit::SaveAs(OZO_ImgOpd& source, const std::string& path) {
    std::string reason;
    const int status = source.SaveToFile(OZOio::FILE_TIFF, path, &reason);
    saved_ = status == 0;
    if (status != 0) ShowMessage(path + "- cannot save file!" + (reason.empty() ? std::string() : "\n" + reason), this);
    return status;
}

int OZO_ImgEdit::Save(bool asFloat) {
    const OZO_Image* image = operand_ ? operand_->Image() : nullptr;
    if (!image) return OZOengine::ST_NO_SOURCE;
    const std::optional<std::string> path = AskTifPath();
    // Cancelled: nothing is written, the saved flag stays as it was.
    if (!path) return 1;
    if (!asFloat) return SaveAs(*operand_, *path);
    // A failed write reports itself; only a failed conversion, or a write that raised, is reported here.
    bool written = false;
    const int status = OZOengine::GuardedStatus(
        [&] {
            OZO_ImgOpd temporary(operand_->Frame(), image->width, image->height, OZOengine::IMG_FLOAT, false);
            temporary.RebuildPalettizer(*temporary.Image());
            if (const int converted = temporary.Image()->ConvertDoubleToFloat(image); converted != 0) return converted;
            const int saved = SaveAs(temporary, *path);
            written = true;
            return saved;
        },
        OZOengine::ST_NO_MEMORY);
    if (written) return status;
    saved_ = false;
    ShowMessage(*path + "- cannot save file!", this);
    return status;
}

int OZO_ImgEdit::OnSaveTifDouble() { return Save(false); }
int OZO_ImgEdit::OnSaveTifFloat() { return Save(true); }

bool OZO_ImgEdit::OnCommand(int id) {
    switch (id) {
        case kSaveTifDouble: OnSaveTifDouble(); return true;
        case kSaveTifFloat: OnSaveTifFloat(); return true;
        case kGamma: OnGamma(); return true;
        default: return OZO_ImgFSV::OnCommand(id);
    }
}

intptr_t OZO_ImgEdit::OnMessage(uint32_t message, uint64_t wParam, int64_t) {
    switch (message) {
        case ozo::UM_NEIGHBOURHOOD_STORE: return OnNeighbourhoodStore() ? 0 : 1;
        case ozo::UM_NEIGHBOURHOOD_CANCEL: OnNeighbourhoodCancel(); return 0;
        case ozo::UM_GAMMA_CHANGED: OnGammaChanged(std::bit_cast<float>(uint32_t(wParam))); return 0;
        default: return 0;
    }
}

void OZO_ImgEdit::customEvent(QEvent* event) {
    if (!ozo::DeliverMessage(this, event)) OZO_ImgFSV::customEvent(event);
}

QPoint OZO_ImgEdit::ClientPointOf(const QMouseEvent& event) const {
    // The viewport's events and the frame's (a pixel outside the picture) alike.
    return ViewportToClient(viewport()->mapFromGlobal(event.globalPosition().toPoint()));
}

void OZO_ImgEdit::mouseMoveEvent(QMouseEvent* event) {
    if (editing_) return;
    OnEditorMouseMove(ClientPointOf(*event));
    CScrollWind::mouseMoveEvent(event);
}

void OZO_ImgEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (editing_) return;
    if (event->button() == Qt::LeftButton) OnEditorLButtonUp(ClientPointOf(*event));
    OZO_ImgFSV::mouseReleaseEvent(event);
}

void OZO_ImgEdit::closeEvent(QCloseEvent* event) {
    if (!saved_ && operand_) {
        OZO_Question q;
        q.text = "Do you want to save the resulting image?";
        q.flags = OZO_Question::kYesNo | kIconStop;
        q.owner = this;
        // Closing deletes the image: a save that was cancelled or failed keeps the editor open.
        if (Ask(q).button == OZO_Answer::kIdYes && OnSaveTifDouble() != 0) {
            event->ignore();
            return;
        }
    }
    delete dialog_.data();
    if (document_) {
        document_->DetachEditor();
    }
    if (ownerWindow) ozo::PostMessage(ownerWindow, ozo::UM_PIXEL_EDITOR_CLOSED, 0, 0);
    OZO_ImgFSV::closeEvent(event);
    if (event->isAccepted()) deleteLater();
}

// ---- the operand's side

OZO_ImgEdit* PixelEditorOf(const OZO_ImgDoc& document) { return static_cast<OZO_ImgEdit*>(document.EditorWindow()); }

namespace {

void PlaceEditorWindow(OZO_ImgDoc& document) {
    OZO_ImgEdit* editor = PixelEditorOf(document);
    const OZO_Image* image = document.Image();
    if (!editor || !image) return;
    OZO_ImgEdit& window = *editor;
    // Measured as the window will show them: styled, with the fonts it will have.
    window.ensurePolished();
    if (QMenuBar* bar = window.MenuBar()) bar->ensurePolished();
    const int y = std::rand() % 400;
    const int x = std::rand() % 600;
    // The picture below the menu and the status bar, never narrower than the menu bar.
    const QSize menu = window.MenuBar() ? window.MenuBar()->sizeHint() : window.GetMenuBarExtent();
    const int border = 2 * window.frameWidth();
    // Room for the read-out of a pixel, however narrow the image, and for a picture of a few pixels
    // (a kernel) at least its thumbnail's room, so the window opens at a size that can be pointed into.
    const int readOut = window.fontMetrics().averageCharWidth() * 28;
    const QSize picture(std::max(window.DisplayedWidth(), document.Frame().Width()),
                        std::max(window.DisplayedHeight(), document.Frame().Height()));
    QRect place(x, y, std::max({picture.width(), menu.width(), readOut}) + border,
                menu.height() + window.StatusBarHeight() + picture.height() + border);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        place.setSize(place.size().boundedTo(available.size()));
        place.moveTopLeft(QPoint(std::min(place.left(), available.right() - place.width()),
                                 std::min(place.top(), available.bottom() - place.height())));
    }
    window.setGeometry(place);
}

// After the editor has shown: grows it until its picture and its menu bar show whole.
void FitEditorWindow(OZO_ImgDoc& document) {
    OZO_ImgEdit* editor = PixelEditorOf(document);
    if (!editor) return;
    OZO_ImgEdit& window = *editor;
    // A style or a menu that settles only when shown may leave less room than planned: the window
    // grows until the whole picture and the whole menu bar show (a kernel is a few pixels).
    const QSize picture(window.DisplayedWidth(), window.DisplayedHeight());
    const QSize shown = window.viewport()->size();
    int wider = std::max(0, picture.width() - shown.width());
    const int taller = std::max(0, picture.height() - shown.height());
    if (const QMenuBar* bar = window.MenuBar()) wider = std::max(wider, bar->sizeHint().width() - window.width());
    if (wider == 0 && taller == 0) return;
    QSize size = window.size() + QSize(wider, taller);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) size = size.boundedTo(screen->availableGeometry().size());
    window.resize(size);
}

}  // namespace

int OpenPixelEditorWindow(OZO_ImgDoc& document, QObject* ownerDialog, const QString& title) {
    OZO_Image* image = document.Image();
    if (!image || !document.Palettizer()) return OZOengine::ST_NOT_FOR_TYPE;
    if (document.EditorWindow()) return 0;
    // Makes a new palettizer.
    document.RebuildPalettizerRange(*image);
    OZO_Palettizer* palettizer = document.Palettizer();
    std::unique_ptr<OZO_BMP> bitmap;
    try {
        bitmap.reset(CreateDisplayBitmap(image->width, image->height, image->format.bpp, int(palettizer->Entries())));
    } catch (const std::bad_alloc&) {
        return OZOengine::ST_NO_MEMORY;
    }
    if (palettizer->TableKind() == TABLE_FOUR_BYTE)
        bitmap->SetPalette(palettizer->Palette(), int64_t(palettizer->Entries()));
    if (const int status = document.RenderToBitmap(*bitmap, *image); status != 0) return status;
    OZO_BMP* drawn = bitmap.get();
    auto* window = new OZO_ImgEdit(bitmap.release(), &document, qobject_cast<QWidget*>(ownerDialog));
    document.AttachEditor(window, drawn);
    window->setWindowTitle(title);
    if (const int side = pixel_editor::CellSide(image->width, image->height); side > 1) window->Zoom(side);
    window->move(90, 120);
    PlaceEditorWindow(document);
    window->show();
    FitEditorWindow(document);
    window->activateWindow();
    return 0;
}

void RepaintPixelEditor(OZO_ImgDoc& document) {
    if (OZO_ImgEdit* editor = PixelEditorOf(document)) editor->viewport()->update();
}

void ClosePixelEditor(OZO_ImgDoc& document) {
    OZO_ImgEdit* editor = PixelEditorOf(document);
    if (!editor) return;
    editor->DetachOperand();
    delete editor;
}
