#pragma once
#include <QRect>
#include <cstdint>
#include <vector>

#include "project/operation_store.h"
#include "workbench/band_index.h"

class QPainter;

// Draws a project's executed operations: their links, icons and, for a sub-image selection, its
// source. Keeps what each operation paints while the store is only appended to (a removal starts it
// again), so that a repaint of a large project looks at rectangles, not operations. GUI thread only.
class OZO_OperPainter {
public:
    // With an area (project coordinates), only the operations that reach into it are drawn, so a
    // repaint costs what is visible.
    void DrawOperations(const OZO_OperStore& store, QPainter& painter, const QRect* area = nullptr);
    // The rectangle of icon i as drawn: a save's box where the layout put it, other icons where the
    // operation places them.
    QRect IconRect(const OZO_OperStore& store, const OZO_Oper& op, int i);
    // The save whose box, as drawn, holds the point; null when none.
    const OZO_Oper* SaveAt(const OZO_OperStore& store, QPoint point);
    // What an operation may paint (for a save, anywhere its box may be placed).
    static QRect PaintedBounds(const OZO_Oper& op);

private:
    struct Painted {
        OZO_Oper* op = nullptr;
        QRect bounds;
        bool ready = false;
        QRect box;  // a save's box
    };
    void Sync(const OZO_OperStore& store);
    // Places the boxes of the saves that the operations made ready since the last layout may touch.
    void LayoutSaves(std::vector<QRect> changed);
    QRect PlaceSave(size_t index);
    void DrawPainted(QPainter& painter, const Painted& p);
    const Painted* Find(const OZO_Oper& op) const;
    const OZO_OperStore* store_ = nullptr;
    std::vector<Painted> painted_;
    OZO_BandIndex bands_;
    std::vector<size_t> near_;
    std::vector<size_t> around_;
    size_t firstUnready_ = 0;
    uint64_t removals_ = 0;
};
