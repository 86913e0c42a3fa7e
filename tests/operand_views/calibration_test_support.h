#pragma once
// Drives the calibration dialog and its window as a user does: answers the file question with a
// fixture, drags with the right button, types the length and chooses the unit.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <string>
#include <vector>

#include "operand_views/calibration_dialog.h"
#include "operand_views/calibration_window.h"
#include "platform/events/question_hook.h"
#include "tests/io/tiff_fixtures.h"

namespace calibration_test {

// An 8- or 16-bit grey TIFF of one value, by libtiff.
inline void WriteFlatTiff(const std::string& path, uint32_t w, uint32_t h, uint16_t bits, uint16_t value) {
    ozotest::TiffLayout layout;
    layout.width = w;
    layout.height = h;
    layout.bitsPerSample = bits;
    std::vector<uint8_t> data;
    for (uint64_t i = 0; i < uint64_t(w) * h; ++i) {
        if (bits == 8) {
            data.push_back(uint8_t(value));
        } else {
            data.push_back(uint8_t(value & 0xFF));
            data.push_back(uint8_t(value >> 8));
        }
    }
    ozotest::WriteTiff(path, layout, data);
}

// A mouse event straight to the window's viewport, at a viewport point.
inline void Mouse(OZO_CalibImg& window, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QWidget* v = window.viewport();
    QMouseEvent event(type, QPointF(at), v->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(v, &event);
}

// A right-button drag from one viewport point to another, through the middle; the posted messages
// are handled.
inline void RightDrag(OZO_CalibImg& window, QPoint from, QPoint to) {
    Mouse(window, QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
    Mouse(window, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::RightButton);
    Mouse(window, QEvent::MouseMove, to, Qt::NoButton, Qt::RightButton);
    Mouse(window, QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton);
    QApplication::processEvents();
}

inline QPushButton* Button(const QDialog& dialog, int id) { return dialog.findChild<QPushButton*>(QString::number(id)); }

// The row of a unit text in the list, -1 when missing.
inline int UnitRow(const OZO_MPUList& list, const QString& text) {
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->text() == text) return i;
    return -1;
}

}  // namespace calibration_test
