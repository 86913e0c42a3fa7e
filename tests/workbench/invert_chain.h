#pragma once
// For replays in the workbench's own window (its tests and its benchmark): a project that opens a
// 64 x 48 image and inverts it again and again, and a count of the paints the replay makes.
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

#include "operands/image_operand.h"
#include "operations/operation_families.h"
#include "workbench/ozo_view.h"
#include "workbench/status_bar.h"

// Rows of `columns` cells, each invert right of its source.
inline OZO_Rect ChainCell(int id, int columns) {
    const int c = (id - 1) % columns, r = (id - 1) / columns;
    return {60 + 180 * c, 45 + 135 * r, 180 + 180 * c, 135 + 135 * r};
}

// The image and "chain.ozj" of `steps` inverts in the folder; the project's path, empty when a
// file cannot be written.
inline QString WriteInvertChain(const QString& folder, int steps, int columns) {
    OZO_ImgDoc image(ChainCell(1, columns), 64, 48, 2, false);
    uint8_t* pixels = image.Image()->store->Pin();
    for (int i = 0; i < 64 * 48; ++i) pixels[i] = uint8_t(i * 7);
    image.Image()->store->Unpin();
    const std::string base = QDir(folder).filePath("cells").toStdString();
    if (image.SaveToFile(1, base) != 0) return {};
    TextLines log = {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>"};
    OZO_ifopenOp open(1, base + ".tif", ChainCell(1, columns));
    open.AppendRecordTo(log);
    for (int id = 2; id <= steps + 1; ++id) {
        OZO_iinvrtOp invert;
        invert.SetOperandIds(id - 1, ChainCell(id - 1, columns), id, ChainCell(id, columns));
        invert.AppendRecordTo(log);
    }
    for (const char* line : {"</OpLog>", "<OpdLog>", "</OpdLog>", "</Proj>"}) log.push_back(line);
    const QString path = QDir(folder).filePath("chain.ozj");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    for (const std::string& line : log) {
        file.write(line.data(), qint64(line.size()));
        file.write("\r\n");
    }
    return path;
}

// Paints of any widget, of the project views' drawing areas and of the status bar, however many
// views come.
class ReplayPaintCounter : public QObject {
public:
    ReplayPaintCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~ReplayPaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    ReplayPaintCounter(const ReplayPaintCounter&) = delete;
    ReplayPaintCounter& operator=(const ReplayPaintCounter&) = delete;
    int all = 0;
    int view = 0;
    int statusBar = 0;

protected:
    // The receiver is checked before the event is read: messages the worker thread posts (to a
    // run loop, never a widget) pass here too, and only their receiver may read them.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && event->type() == QEvent::Paint) {
            ++all;
            auto* owner = dynamic_cast<COzoView*>(widget->parentWidget());
            if (owner && owner->viewport() == widget) ++view;
            if (dynamic_cast<OZO_PrgStatBar*>(widget)) ++statusBar;
        }
        return QObject::eventFilter(watched, event);
    }
};
