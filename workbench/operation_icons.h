#pragma once
#include <QImage>
#include <QString>

// The diagram icons of the operations, drawn by the program itself: a 32 x 32 rounded tile in a
// colour taken from the icon id, with a short glyph from the label of the first operation code that
// shows that id. Thread-safe; the pictures are made once per id.
constexpr int kOperationIconSize = 32;

// The picture of an icon id; a null image for an id no operation shows (it draws nothing).
QImage OperationIcon(int iconId);

// The glyph written on the icon; empty for an id no operation shows.
QString OperationIconGlyph(int iconId);
