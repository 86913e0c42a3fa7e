#include "workbench/operation_store_painting.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <iterator>

#include "workbench/operation_icons.h"
#include "workbench/operation_painting.h"

QRect OZO_OperPainter::PaintedBounds(const OZO_Oper& op) {
    QRect bounds;
    for (const auto& line : op.links) {
        if (!line) continue;
        bounds |= QRect(QPoint(std::min(line->from.x, line->to.x), std::min(line->from.y, line->to.y)),
                        QPoint(std::max(line->from.x, line->to.x), std::max(line->from.y, line->to.y)));
    }
    const int icons = std::min(op.descriptor.iconCount, 4);
    for (int i = 0; i < icons; ++i) {
        const OZO_Point p = op.GetIconPosition(i);
        bounds |= QRect(p.x, p.y, kOperationIconSize, kOperationIconSize);
    }
    if (op.descriptor.category == CategorySelectSubimage)
        for (const OZO_Rect& r : op.sourceFrames) bounds |= QRect(r.left, r.top, r.Width(), r.Height());
    // A line's pen reaches a pixel beyond its ends.
    return bounds.adjusted(-2, -2, 2, 2);
}

void OZO_OperPainter::Sync(const OZO_OperStore& store) {
    const auto& operations = store.operations;
    if (store_ != &store || removals_ != store.Removals() || painted_.size() > operations.size()) {
        painted_.clear();
        bands_.Clear();
        firstUnready_ = 0;
        store_ = &store;
        removals_ = store.Removals();
    }
    auto it = operations.end();
    std::advance(it, -std::ptrdiff_t(operations.size() - painted_.size()));
    for (; it != operations.end(); ++it) painted_.push_back({it->get(), QRect(), false});
    // Only the newest operations can still be running; the links of an executed one are final.
    for (size_t i = firstUnready_; i < painted_.size(); ++i) {
        Painted& p = painted_[i];
        if (!p.ready && p.op->executed.load()) {
            p.bounds = PaintedBounds(*p.op);
            p.ready = true;
            bands_.Add(i, p.bounds);
        }
        if (p.ready && i == firstUnready_) ++firstUnready_;
    }
}

void OZO_OperPainter::DrawOperations(const OZO_OperStore& store, QPainter& painter, const QRect* area) {
    if (area) {
        Sync(store);
        if (!bands_.Query(*area, near_)) {
            for (const Painted& p : painted_)
                if (p.ready && p.bounds.intersects(*area)) DrawOperation(painter, *p.op);
            return;
        }
        for (const size_t i : near_) {
            const Painted& p = painted_[i];
            if (p.ready && p.bounds.intersects(*area)) DrawOperation(painter, *p.op);
        }
        return;
    }
    for (const auto& op : store.operations) {
        // Running operations, and failed ones not yet undone, are not drawn.
        if (op->executed.load()) DrawOperation(painter, *op);
    }
}

void OZO_OperPainter::DrawOperation(QPainter& painter, OZO_Oper& op) {
    const int icons = std::min(op.descriptor.iconCount, 4);
    if (icons > 0) {
        DrawOperationLinks(painter, op);
        for (int i = 0; i < icons; ++i) {
            const QImage icon = OperationIcon(op.descriptor.iconIds[i]);
            if (icon.isNull()) continue;
            const OZO_Point p = op.GetIconPosition(i);
            painter.drawImage(QPoint(p.x, p.y), icon);
        }
    }
    DrawOnSource(painter, op);
}
