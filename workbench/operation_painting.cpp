/*
 * Paints what an operation shows in the diagram besides its icons: its link lines and, for a
 * sub-image selection, a frame on the thumbnail of its first source.
 */
#include "workbench/operation_painting.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include "operand_views/system_colours.h"
#include "operands/image_operand.h"
#include "operations/catalogue/operation_descriptor.h"
#include "operations/operation.h"
#include "operations/selection_operation.h"

namespace {

// The selection's rectangle scaled from the image to its thumbnail, a one-pixel frame inside it, as
// a framed rectangle is drawn with a brush.
void DrawSelectionFrame(QPainter& painter, const OZO_iselctOp& op) {
    auto* source = op.sources.empty() ? nullptr : dynamic_cast<const OZO_ImgOpd*>(op.sources[0]);
    // The image width divides below, so a source without an image or a width draws nothing.
    if (!source || !source->Image() || source->Image()->width <= 0) return;
    const OZO_Rect& r = source->ImageRect();
    const OZO_Rect& selection = op.selection;
    // The horizontal ratio serves both axes. An 800-pixel-wide image shown 100 wide from x = 20
    // gives 0.125, so a selection from 160 to 400 is framed from 40 to 70.
    const float scale = float(r.right - r.left) / float(source->Image()->width);
    const int left = int(float(selection.left) * scale + float(r.left));
    const int right = int(float(selection.right) * scale + float(r.left));
    const int top = int(float(selection.top) * scale + float(r.top));
    const int bottom = int(float(selection.bottom) * scale + float(r.top));
    if (right <= left || bottom <= top) return;
    const QColor colour = SystemColourOf(COLOR_INFOBK);
    // Right and bottom are exclusive, so the last column and row painted are right - 1 and bottom
    // - 1.
    painter.fillRect(left, top, right - left, 1, colour);
    painter.fillRect(left, bottom - 1, right - left, 1, colour);
    painter.fillRect(left, top, 1, bottom - top, colour);
    painter.fillRect(right - 1, top, 1, bottom - top, colour);
}

}  // namespace

void DrawOperationLinks(QPainter& painter, const OZO_Oper& op) {
    for (const auto& line : op.links) {
        if (!line) continue;
        QPen previous = painter.pen();
        // Red is in the lowest byte, then green, then blue: 0x336699 gives red 0x99, green 0x66,
        // blue 0x33.
        QPen pen(QColor(line->colour & 0xFF, line->colour >> 8 & 0xFF, line->colour >> 16 & 0xFF));
        pen.setWidth(1);
        painter.setPen(pen);
        painter.drawLine(line->from.x, line->from.y, line->to.x, line->to.y);
        painter.setPen(previous);
    }
}

void DrawOnSource(QPainter& painter, const OZO_Oper& op) {
    if (op.descriptor.category != CategorySelectSubimage) return;
    if (auto* selection = dynamic_cast<const OZO_iselctOp*>(&op)) DrawSelectionFrame(painter, *selection);
}
