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
    // What an operation paints.
    static QRect PaintedBounds(const OZO_Oper& op);

private:
    struct Painted {
        OZO_Oper* op = nullptr;
        QRect bounds;
        bool ready = false;
    };
    void Sync(const OZO_OperStore& store);
    static void DrawOperation(QPainter& painter, OZO_Oper& op);
    const OZO_OperStore* store_ = nullptr;
    std::vector<Painted> painted_;
    OZO_BandIndex bands_;
    std::vector<size_t> near_;
    size_t firstUnready_ = 0;
    uint64_t removals_ = 0;
};
