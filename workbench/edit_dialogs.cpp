/*
 * Builds two dialogs. The first offers the titled projects in a sorted list and records which one
 * was selected on OK. The second shows the project's inputs in two lists, images and values, with
 * new and old side by side. A double-click there travels from the event filter through the row hit
 * test to a question for a file or value. The answer is written straight into the caller's
 * new-record vectors, which hold a record just for inputs that differ from the old ones, and the
 * row is then redrawn. Rows and old vectors share one index, so the order of the rows must not
 * change.
 */
#include "workbench/edit_dialogs.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>

#include "platform/events/question_hook.h"

namespace {

// Passes the length along, so the text need not end at a zero byte.
QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Icon 432, a green square with a tick (unchanged), and icon 431, a red circle with an exclamation
// mark (replaced), drawn at 16 x 16.
QIcon MarkIcon(bool replaced) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (replaced) {
        p.setBrush(QColor(200, 0, 0));
        // With no pen the shape is fill alone, without an outline; the white pen for the sign is
        // set after it.
        p.setPen(Qt::NoPen);
        p.drawEllipse(1, 1, 14, 14);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(8, 4, 8, 9);
        p.drawPoint(8, 12);
    } else {
        p.setBrush(QColor(0, 150, 0));
        p.setPen(Qt::NoPen);
        p.drawRect(1, 1, 14, 14);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(4, 8, 7, 11);
        p.drawLine(7, 11, 12, 4);
    }
    return QIcon(pixmap);
}

// The id becomes the object name, by which the list can be found among the dialog's children. The
// headers must be set before the widths, because they create the columns that the widths apply to.
QTreeWidget* ReportList(QWidget* parent, int id, const QStringList& headers, const std::vector<int>& widths) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::number(id));
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHeaderLabels(headers);
    list->setIconSize(QSize(16, 16));
    for (int c = 0; c < int(widths.size()); ++c) list->setColumnWidth(c, widths[size_t(c)]);
    return list;
}

QString ValueText(const OZOengine::PixelValue& value) { return FromUtf8(value.ToText(7)); }

// Every column at least as wide as its title and its widest text (the mark icon included), never
// narrower than it was laid out; the list's minimum width then shows all columns whole.
void FitColumns(QTreeWidget* list) {
    // Starts from the frame on both sides, because the minimum width set below covers the whole
    // widget and not just its columns.
    int total = 2 * list->frameWidth();
    for (int c = 0; c < list->columnCount(); ++c) {
        const int laidOut = list->columnWidth(c);
        // The wider of the title and the texts.
        list->resizeColumnToContents(c);
        // The width before the call acts as a floor, so over repeated calls a column can grow but
        // not shrink. Laid out at 55, a column whose contents need 48 goes back to 55, while one
        // that needs 90 stays at 90.
        if (list->columnWidth(c) < laidOut) list->setColumnWidth(c, laidOut);
        total += list->columnWidth(c);
    }
    // Room for the vertical scroll bar is counted even while it is hidden, so that its appearing
    // does not cover part of the last column.
    int room = total + list->verticalScrollBar()->sizeHint().width();
    // Beyond the screen the list scrolls sideways instead.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) room = std::min(room, screen->availableGeometry().width() - 80);
    list->setMinimumWidth(room);
}

}  // namespace

// Titles are counted first, so that the second pass knows about a duplicate already at its first
// row. With titles A, A and B, both A rows get their path appended and B stays plain.
OZO_DlgSelInsProj::OZO_DlgSelInsProj(const std::vector<ProjectChoice>& projects, QWidget* parent)
    : QDialog(parent), list_(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Select the project for insertion into the current project"));
    list_->setObjectName(QString::number(kList));
    std::map<QString, int> seen;
    for (const ProjectChoice& p : projects)
        if (!p.title.isEmpty()) ++seen[p.title];
    for (size_t i = 0; i < projects.size(); ++i) {
        const ProjectChoice& p = projects[i];
        if (p.title.isEmpty()) continue;
        // Equal titles would hide which project a row stands for.
        const QString text = seen[p.title] > 1 ? p.title + QStringLiteral("  (") + p.path + QStringLiteral(")") : p.title;
        auto* item = new QListWidgetItem(text, list_);
        // The index counts untitled projects too, although they get no row: it refers to the
        // caller's vector. Kept in the item, it survives the sorting below, after which a row
        // number says nothing about the project.
        item->setData(Qt::UserRole, int(i));
        // The bare title is kept apart because the row's text may have the path added.
        item->setData(Qt::UserRole + 1, p.title);
    }
    list_->sortItems();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    resize(500, 250);
}

// OK with nothing selected still closes the dialog as accepted, with chosen_ left at -1, so a
// caller has to check the index as well as the result. The current item may be unselected, hence
// the second test.
void OZO_DlgSelInsProj::accept() {
    const QListWidgetItem* item = list_->currentItem();
    if (item && item->isSelected()) {
        chosen_ = item->data(Qt::UserRole).toInt();
        chosenTitle_ = item->data(Qt::UserRole + 1).toString();
    }
    QDialog::accept();
}

// The four vectors are held by reference and must outlive the dialog. The new ones may already
// hold records from an earlier choice, and the rows then open with those replacements shown.
OZO_DlgSlctRplc::OZO_DlgSlctRplc(std::vector<InputFileInfo>& oldFiles, std::vector<InputFileInfo>& newFiles,
                                 std::vector<InputValInfo>& oldValues, std::vector<InputValInfo>& newValues,
                                 const QIcon& icon, QWidget* parent)
    : QDialog(parent), oldFiles_(oldFiles), newFiles_(newFiles), oldValues_(oldValues), newValues_(newValues) {
    setWindowTitle(QStringLiteral("Replace operands"));
    if (!icon.isNull()) setWindowIcon(icon);
    // SetRow picks its icon from this array, so both marks must exist before the first row is
    // filled.
    marks_[0] = MarkIcon(false);
    marks_[1] = MarkIcon(true);
    images_ = ReportList(this, kImageList, {QStringLiteral("New image"), QStringLiteral("#"), QStringLiteral("Old image")},
                         {200, 40, 200});
    values_ = ReportList(this, kValueList, {QStringLiteral("New value"), QStringLiteral("#"), QStringLiteral("Old value")},
                         {55, 40, 55});
    for (size_t i = 0; i < oldFiles_.size(); ++i) {
        const InputFileInfo& old = oldFiles_[i];
        // An input without a record in the new list is unchanged and shows its old path in both
        // columns.
        const auto chosen = std::find_if(newFiles_.begin(), newFiles_.end(), [&](const auto& n) { return n.id == old.id; });
        const std::string& shown = chosen != newFiles_.end() ? chosen->path : old.path;
        // Appends an empty row at index i, which SetRow then finds and fills; without it SetRow
        // would return with nothing done.
        new QTreeWidgetItem(images_);
        SetRow(images_, int(i), FromUtf8(shown), old.id, FromUtf8(old.path), shown != old.path ? 1 : 0);
    }
    for (size_t i = 0; i < oldValues_.size(); ++i) {
        const InputValInfo& old = oldValues_[i];
        const auto chosen =
            std::find_if(newValues_.begin(), newValues_.end(), [&](const auto& n) { return n.id == old.id; });
        const OZOengine::PixelValue& shown = chosen != newValues_.end() ? chosen->value : old.value;
        new QTreeWidgetItem(values_);
        SetRow(values_, int(i), ValueText(shown), old.id, ValueText(old.value), SameValue(shown, old.value) ? 0 : 1);
    }
    // SetRow fits the columns after filling a row, so these two calls matter for a list that has
    // no rows.
    FitColumns(images_);
    FitColumns(values_);
    // Mouse events of an item view arrive at its viewport, so a filter on the list itself would
    // miss the double-clicks.
    images_->viewport()->installEventFilter(this);
    values_->viewport()->installEventFilter(this);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Finish replacement"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(images_, 3);
    layout->addWidget(values_, 2);
    layout->addWidget(buttons);
    resize(560, 420);
}

// Rewrites a whole row in place, for the first filling as well as after a choice. The mark indexes
// marks_ and must be 0 or 1; it is also stored as data, from which RowMark reads it back, since an
// icon cannot be asked which one it is.
void OZO_DlgSlctRplc::SetRow(QTreeWidget* list, int row, const QString& text, int id, const QString& old, int mark) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (!item) return;
    item->setText(0, text);
    item->setIcon(0, marks_[mark]);
    item->setData(0, Qt::UserRole, mark);
    item->setText(1, QString::asprintf("%d", id));
    item->setText(2, old);
    FitColumns(list);
}

// Gives -1 for a null list or a row that does not exist, which keeps it apart from mark 0.
int OZO_DlgSlctRplc::RowMark(QTreeWidget* list, int row) {
    const QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

// The kind decides how many components count: two real values with equal d1 are the same whatever
// d2 and d3 hold. A kind not listed here compares unequal even to itself, so such a value is shown
// as replaced.
bool OZO_DlgSlctRplc::SameValue(const OZOengine::PixelValue& a, const OZOengine::PixelValue& b) {
    if (a.kind != b.kind) return false;
    int used = 0;
    switch (a.kind) {
        case OZOengine::VALUE_REAL: used = 1; break;
        case OZOengine::VALUE_COMPLEX: used = 2; break;
        case OZOengine::VALUE_RGB:
        case OZOengine::VALUE_TRIPLE: used = 3; break;
        default: return false;
    }
    const double x[3] = {a.d1, a.d2, a.d3};
    const double y[3] = {b.d1, b.d2, b.d3};
    for (int i = 0; i < used; ++i)
        if (!(x[i] == y[i])) return false;  // NaN compares unequal
    return true;
}

// The point must be in viewport coordinates, as itemAt expects.
int OZO_DlgSlctRplc::HitTestRow(QTreeWidget* list, QPoint point) {
    QTreeWidgetItem* item = list ? list->itemAt(point) : nullptr;
    if (!item) return -1;
    list->setCurrentItem(item);
    item->setSelected(true);
    return list->indexOfTopLevelItem(item);
}

bool OZO_DlgSlctRplc::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        // The position is relative to the watched viewport, so it can go to the hit test
        // unconverted.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (watched == images_->viewport()) {
            OnImageDoubleClick(HitTestRow(images_, at));
            // The event ends here, so the list does not also react to the double-click with its
            // own handling.
            return true;
        }
        if (watched == values_->viewport()) {
            OnValueDoubleClick(HitTestRow(values_, at));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Keeps at most one record for the operand. If input 3 was a.bmp, choosing b.bmp adds {3, b.bmp},
// choosing c.bmp then changes that record, and choosing a.bmp again erases it and brings back the
// green tick.
void OZO_DlgSlctRplc::OnImageDoubleClick(int row) {
    // No row could take the choice: nothing is asked.
    if (row < 0 || row >= int(oldFiles_.size())) return;
    OZO_Question q;
    q.kind = OZO_Question::OpenFile;
    q.defaultExtension = "*.bmp;*.tif;*.jpg;*.txt";
    q.owner = this;
    const OZO_Answer answer = Ask(q);
    if (answer.button != OZO_Answer::kIdOk) return;
    const InputFileInfo& old = oldFiles_[size_t(row)];
    const auto record = std::find_if(newFiles_.begin(), newFiles_.end(), [&](const auto& n) { return n.id == old.id; });
    // Paths are compared as text, so another spelling of the same file counts as a replacement.
    const bool same = answer.path == old.path;
    if (record != newFiles_.end()) {
        if (same) newFiles_.erase(record);
        else record->path = answer.path;
    } else if (!same) {
        newFiles_.push_back({old.id, answer.path});
    }
    SetRow(images_, row, FromUtf8(same ? old.path : answer.path), old.id, FromUtf8(old.path), same ? 0 : 1);
}

// Follows the same add, change or erase scheme as the images, with SameValue deciding whether the
// answer equals the old value.
void OZO_DlgSlctRplc::OnValueDoubleClick(int row) {
    if (row < 0 || row >= int(oldValues_.size())) return;
    const InputValInfo& old = oldValues_[size_t(row)];
    const auto chosen =
        std::find_if(newValues_.begin(), newValues_.end(), [&](const auto& n) { return n.id == old.id; });
    OZO_Question q;
    q.kind = OZO_Question::Value;
    q.position = QPoint(0, 0);  // the owner's top-left corner
    q.owner = this;
    // The dialog starts from the value the row shows, as the value's own Edit does.
    q.value = chosen != newValues_.end() ? chosen->value : old.value;
    q.valueGiven = true;
    const OZO_Answer answer = Ask(q);
    if (answer.button != OZO_Answer::kIdOk) return;
    // The record found before the question is used again, which relies on newValues_ not changing
    // while the question is open.
    const auto record = chosen;
    const bool same = SameValue(answer.value, old.value);
    if (record != newValues_.end()) {
        if (same) newValues_.erase(record);
        else record->value = answer.value;
    } else if (!same) {
        newValues_.push_back({old.id, answer.value});
    }
    SetRow(values_, row, ValueText(answer.value), old.id, ValueText(old.value), same ? 0 : 1);
}
