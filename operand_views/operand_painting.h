#pragma once
#include <functional>

class OZO_Operand;
class QPainter;

// Draws the operand in its frame, in the project view's logical coordinates: a value operand its
// value lines, an image operand its display bitmap; both their caption. Marked operands draw
// darkened (an image's bitmap inverted).
void DrawOperand(QPainter& painter, OZO_Operand& operand);

// Called with each operand DrawOperand draws; for tests that count what a paint draws. Empty: none.
void SetOperandDrawObserver(std::function<void(const OZO_Operand&)> observer);
