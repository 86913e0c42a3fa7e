#pragma once
// The project view's arithmetic, apart from any widget: the grid of operand cells, the scroll
// targets of the keys, the printed page extent, the tooltip under a point and the background colour.
#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>
#include <Qt>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "operands/operand.h"
#include "operands/operand_store.h"
#include "project/operation_store.h"
#include "workbench/app_defaults.h"

namespace project_grid {

// Display defaults: the thumbnail cell, and the gap of half a cell around it.
constexpr int kCellWidth = app_defaults::ThumbnailHorizontalDimension;
constexpr int kCellHeight = app_defaults::ThumbnailVerticalDimension;
constexpr QSize kCell{kCellWidth, kCellHeight};
constexpr QSize kGap{kCellWidth / 2, kCellHeight / 2};

// Background of the view (COLORREF 0x00BBGGRR).
constexpr uint32_t kProjectBackgroundColour = app_defaults::ProjectBackgroundColour;
constexpr uint32_t kCalibratedProjectBackgroundColour = app_defaults::CalibratedProjectBackgroundColour;

// Printed page header origin and the origin of the operands below it.
constexpr QPoint kPrintHeaderOrigin{app_defaults::PrinterLeftMargin, app_defaults::PrinterTopMargin};
constexpr QPoint kPrintOperandsOrigin{app_defaults::PrinterLeftMargin,
                                      app_defaults::PrinterOffsetBetweenChainsOfOperations};
constexpr int kPrintIconSize = 32;

// More dropped files than this ask first.
constexpr int kMaxQuietDrop = 20;

inline QColor ColourRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

inline QColor BackgroundColour(bool calibrated) {
    return ColourRef(calibrated ? kCalibratedProjectBackgroundColour : kProjectBackgroundColour);
}

inline QSize Pitch(QSize cell, QSize gap) { return {cell.width() + gap.width(), cell.height() + gap.height()}; }

// The top-left corner of the cell holding p; division truncates toward zero, as the grid always did.
inline QPoint SnapToCell(QPoint p, QSize cell, QSize gap) {
    const QSize pitch = Pitch(cell, gap);
    if (pitch.width() <= 0 || pitch.height() <= 0) return p;
    return {gap.width() + pitch.width() * ((p.x() - gap.width()) / pitch.width()),
            gap.height() + pitch.height() * ((p.y() - gap.height()) / pitch.height())};
}

inline OZO_Rect CellAt(QPoint topLeft, QSize cell) {
    return {topLeft.x(), topLeft.y(), topLeft.x() + cell.width(), topLeft.y() + cell.height()};
}

// The cell an operand made in an empty project takes, wherever the user clicked.
inline OZO_Rect FirstCell(QSize cell, QSize gap) { return CellAt({gap.width(), gap.height()}, cell); }

// The union of (0, 0, 1, 1) with the operand frames, as width and height; (0, 0) with no operands.
inline QSize GridExtent(const std::vector<OZO_Rect>& frames) {
    if (frames.empty()) return {0, 0};
    int left = 0, top = 0, right = 1, bottom = 1;
    for (const OZO_Rect& f : frames) {
        left = std::min(left, f.left);
        top = std::min(top, f.top);
        right = std::max(right, f.right);
        bottom = std::max(bottom, f.bottom);
    }
    return {right - left, bottom - top};
}

// What a released key does to the scroll position.
struct KeyScroll {
    enum Kind { None, Target, OperandDialog };
    Kind kind = None;
    QPoint target;
};

// Arrows move one cell and a half, Page Up/Down five times that, Home to the origin, End to the
// operation manager's scroll target; Ctrl+G asks for an operand number. p is the scroll position.
inline KeyScroll KeyScrollFor(int key, Qt::KeyboardModifiers modifiers, QPoint p, QSize cell, QPoint endTarget) {
    const int a = cell.width() + cell.width() / 2;
    const int b = cell.height() + cell.height() / 2;
    auto to = [](QPoint t) { return KeyScroll{KeyScroll::Target, t}; };
    switch (key) {
        case Qt::Key_Left: return to({p.x() - a, p.y()});
        case Qt::Key_Right: return to({p.x() + a, p.y()});
        case Qt::Key_Up: return to({p.x(), p.y() - b});
        case Qt::Key_Down: return to({p.x(), p.y() + b});
        case Qt::Key_PageUp: return to({p.x(), p.y() - 5 * b});
        case Qt::Key_PageDown: return to({p.x(), p.y() + 5 * b});
        case Qt::Key_Home: return to({0, 0});
        case Qt::Key_End: return to(endTarget);
        case Qt::Key_G:
            if (modifiers & Qt::ControlModifier) return {KeyScroll::OperandDialog, {}};
            return {};
        default: return {};
    }
}

// The printable extent rounded down to whole cells of the pitch; a side shorter than one cell
// counts as one cell, so that every page holds at least one and the page grid never divides by 0.
inline QSize PrintPageExtent(QSize printable, QSize pitch) {
    auto whole = [](int extent, int step) {
        if (step <= 0) return extent > 0 ? extent : 1;
        const int cells = std::abs(extent) / step;
        return (cells < 1 ? 1 : cells) * step;
    };
    return {whole(printable.width(), pitch.width()), whole(printable.height(), pitch.height())};
}

// The page grid that covers the grid extent: one more column and row than fit whole.
inline QSize PrintPageGrid(QSize extent, QSize page) {
    if (page.width() <= 0 || page.height() <= 0) return {1, 1};
    return {extent.width() / page.width() + 1, extent.height() / page.height() + 1};
}

// The question before more than kMaxQuietDrop files are opened; the number touches the word.
inline std::string LargeDropText(size_t count) {
    return "Are you sure you want to open all" + std::to_string(count) + " files in this project";
}
inline const char* LargeDropCaption() { return "Large number of simultaneously open files"; }

// The tooltip under a point of the client area: an operand's comment first, else an operation's
// text; empty where there is none.
inline QString TipTextAt(const std::vector<OperandTip>& operandTips, const std::vector<TipInfo>& operationTips,
                         QPoint p) {
    for (const OperandTip& t : operandTips)
        if (t.rect.Contains(p) && !t.text.isEmpty()) return t.text;
    for (const TipInfo& t : operationTips)
        if (t.rect.Contains(p) && !t.text.isEmpty()) return t.text;
    return {};
}

}  // namespace project_grid
