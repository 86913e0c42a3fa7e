#pragma once
#include <QImage>
#include <QRect>

class OZO_BMP;
class QPainter;

// The display bitmap as a QImage over its own rows, without copying pixels: 8-bit bitmaps as
// Format_Indexed8 with the block's colour table, 24-bit ones as Format_BGR888, bytes per line the
// block's stride. The rows are bottom-up, so the image shows upside down; DrawBitmap flips it. The
// image is valid while the bitmap lives and its block is not replaced. Null for a bitmap without a
// block.
QImage WrapBitmap(const OZO_BMP& bitmap);

// Draws the bitmap upright into the target rectangle.
void DrawBitmap(QPainter& painter, const QRect& target, const OZO_BMP& bitmap);
