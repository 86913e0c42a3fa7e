#pragma once
// How the project view paints the operations of the diagram: the records know where their links and
// rectangles lie, the view knows how they look.
class QPainter;
class OZO_Oper;

// The operation's links from its sources to its icons, each a one-pixel line in the link's colour;
// the painter's pen is left as it was.
void DrawOperationLinks(QPainter& painter, const OZO_Oper& op);

// What the operation shows on its first source's thumbnail, by its kind: the sub-image selection
// frames its rectangle; the others show nothing.
void DrawOnSource(QPainter& painter, const OZO_Oper& op);
