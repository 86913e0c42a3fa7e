#pragma once
#include <QLine>
#include <QRect>
#include <vector>

#include "operands/operand.h"

class OZO_Oper;

// Where the diagram's boxes of the saves go. A save's box sits in the gap right of its source, where
// the next operation's box and the links leaving the source also go: the gap (60) is narrower than
// two boxes (64). So a save's box keeps its place only while nothing else is there, and otherwise
// moves up or down that gap to the nearest place that no other box and no link line touches. When
// links up and down leave no such place there, it goes under (else over) the source's right end.
namespace operation_boxes {

// A save: its box is placed beside its source rather than at the end of a link.
bool IsSave(const OZO_Oper& op);
// The rectangle within which a save of that source may be placed: a box wide each side of the
// source's right edge, from the row gap above it to the row gap below it.
QRect SearchArea(const OZO_Rect& source);
// The save's box, given the boxes and links already there (none of them the save's own).
QRect SaveBox(const OZO_Rect& source, const std::vector<QRect>& boxes, const std::vector<QLine>& links);
// Whether the line passes through the rectangle's inside (touching its edge is not crossing).
bool Crosses(const QLine& line, const QRect& box);

}  // namespace operation_boxes
