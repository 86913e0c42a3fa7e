/*
 * Draws a store's executed operations from a cached list of rectangles, one entry per operation in
 * store order. Sync comes first in each public call that takes a store: it appends entries for new
 * operations, measures those that have been executed and enters their bounds in the band index
 * under their list position. The new bounds go on to LayoutSaves, which has PlaceSave choose the
 * boxes of the saves they touch. Drawing and hit tests take their candidates from the index, or go
 * through the whole list when its query returns false.
 */
#include "workbench/operation_store_painting.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <iterator>

#include "workbench/operation_boxes.h"
#include "workbench/operation_icons.h"
#include "workbench/operation_painting.h"

QRect OZO_OperPainter::PaintedBounds(const OZO_Oper& op) {
    // The layout chooses a save's box later, so the bounds cover the whole search area. A box can
    // then move without its entry in the band index changing.
    if (operation_boxes::IsSave(op) && !op.sourceFrames.empty())
        return operation_boxes::SearchArea(op.sourceFrames[0]).adjusted(-2, -2, 2, 2);
    QRect bounds;
    for (const auto& line : op.links) {
        if (!line) continue;
        // A link may run up or to the left, so its ends are sorted into corners. QRect counts both
        // corners as inside, so a horizontal link still has a height of one pixel.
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
    const auto& operations = store.Operations();
    // The entries hold plain pointers into the store, so another store, a removal or a shorter
    // list makes them useless and the cache starts from nothing.
    if (store_ != &store || removals_ != store.Removals() || painted_.size() > operations.size()) {
        painted_.clear();
        bands_.Clear();
        firstUnready_ = 0;
        store_ = &store;
        removals_ = store.Removals();
    }
    auto it = operations.end();
    // Steps back over the operations that have no entry yet: with 10 stored and 7 cached, the
    // iterator stops at the eighth.
    std::advance(it, -std::ptrdiff_t(operations.size() - painted_.size()));
    for (; it != operations.end(); ++it) painted_.push_back({it->get(), QRect(), false, QRect()});
    // Only the newest operations can still be running; the links of an executed one are final.
    std::vector<QRect> readied;
    // Entries before firstUnready_ are all ready. If entry 5 is still running and 6 is done, the
    // mark stays at 5 and the next call looks from there again.
    for (size_t i = firstUnready_; i < painted_.size(); ++i) {
        Painted& p = painted_[i];
        if (!p.ready && p.op->Executed()) {
            p.bounds = PaintedBounds(*p.op);
            p.ready = true;
            bands_.Add(i, p.bounds);
            readied.push_back(p.bounds);
        }
        if (p.ready && i == firstUnready_) ++firstUnready_;
    }
    if (!readied.empty()) LayoutSaves(std::move(readied));
}

void OZO_OperPainter::LayoutSaves(std::vector<QRect> changed) {
    // In store order: a save avoids the saves placed before it, and a box that moves may move the
    // saves after it.
    for (size_t i = 0; i < painted_.size(); ++i) {
        Painted& p = painted_[i];
        if (!p.ready || !operation_boxes::IsSave(*p.op) || p.op->sourceFrames.empty()) continue;
        // A save without a box has to be placed; one with a box is looked at again when a changed
        // rectangle reaches its bounds.
        const bool touched = p.box.isNull() || std::any_of(changed.begin(), changed.end(),
                                                           [&](const QRect& r) { return r.intersects(p.bounds); });
        if (!touched) continue;
        const QRect box = PlaceSave(i);
        if (box == p.box) continue;
        // Both the place left and the place taken count as changed: a later save may move into the
        // first and has to avoid the second.
        if (!p.box.isNull()) changed.push_back(p.box);
        changed.push_back(box);
        p.box = box;
    }
}

// Icons and links of nearby operations are obstacles, but of the other saves just those earlier in
// the store. A box thus does not depend on later saves, and one pass in store order settles the
// layout.
QRect OZO_OperPainter::PlaceSave(size_t index) {
    const Painted& save = painted_[index];
    std::vector<QRect> boxes;
    std::vector<QLine> links;
    auto take = [&](size_t j) {
        const Painted& other = painted_[j];
        if (j == index || !other.ready || !other.bounds.intersects(save.bounds)) return;
        if (operation_boxes::IsSave(*other.op)) {
            if (j < index && !other.box.isNull()) boxes.push_back(other.box);
            return;
        }
        const int icons = std::min(other.op->descriptor.iconCount, 4);
        for (int i = 0; i < icons; ++i) {
            const OZO_Point at = other.op->GetIconPosition(i);
            boxes.emplace_back(at.x, at.y, kOperationIconSize, kOperationIconSize);
        }
        for (const auto& line : other.op->links)
            if (line) links.emplace_back(line->from.x, line->from.y, line->to.x, line->to.y);
    };
    if (bands_.Query(save.bounds, around_)) {
        for (const size_t j : around_) take(j);
    } else {
        for (size_t j = 0; j < painted_.size(); ++j) take(j);
    }
    return operation_boxes::SaveBox(save.op->sourceFrames[0], boxes, links);
}

const OZO_OperPainter::Painted* OZO_OperPainter::Find(const OZO_Oper& op) const {
    for (const Painted& p : painted_)
        if (p.op == &op) return &p;
    return nullptr;
}

QRect OZO_OperPainter::IconRect(const OZO_OperStore& store, const OZO_Oper& op, int i) {
    Sync(store);
    if (operation_boxes::IsSave(op))
        if (const Painted* p = Find(op); p && !p->box.isNull()) return p->box;
    // Other operations, and a save that has no box yet, use the position the operation itself
    // gives.
    const OZO_Point at = op.GetIconPosition(i);
    return QRect(at.x, at.y, kOperationIconSize, kOperationIconSize);
}

const OZO_Oper* OZO_OperPainter::SaveAt(const OZO_OperStore& store, QPoint point) {
    Sync(store);
    const QRect at(point, QSize(1, 1));
    if (!bands_.Query(at, near_)) {
        // Without an answer from the index, all entries become candidates.
        near_.resize(painted_.size());
        for (size_t i = 0; i < near_.size(); ++i) near_[i] = i;
    }
    for (const size_t i : near_) {
        const Painted& p = painted_[i];
        if (p.ready && !p.box.isNull() && p.box.contains(point)) return p.op;
    }
    return nullptr;
}

void OZO_OperPainter::DrawOperations(const OZO_OperStore& store, QPainter& painter, const QRect* area) {
    Sync(store);
    if (area && bands_.Query(*area, near_)) {
        for (const size_t i : near_) {
            const Painted& p = painted_[i];
            if (p.ready && p.bounds.intersects(*area)) DrawPainted(painter, p);
        }
        return;
    }
    // Running operations, and failed ones not yet undone, are not drawn.
    for (const Painted& p : painted_)
        if (p.ready && (!area || p.bounds.intersects(*area))) DrawPainted(painter, p);
}

void OZO_OperPainter::DrawPainted(QPainter& painter, const Painted& p) {
    OZO_Oper& op = *p.op;
    const int icons = std::min(op.descriptor.iconCount, 4);
    // An operation without icons draws no links, but what it shows on its source is still painted.
    if (icons > 0) {
        DrawOperationLinks(painter, op);
        for (int i = 0; i < icons; ++i) {
            const QImage icon = OperationIcon(op.descriptor.iconIds[i]);
            if (icon.isNull()) continue;
            const OZO_Point at = op.GetIconPosition(i);
            painter.drawImage(!p.box.isNull() ? p.box.topLeft() : QPoint(at.x, at.y), icon);
        }
    }
    DrawOnSource(painter, op);
}
