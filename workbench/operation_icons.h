#pragma once
#include <QImage>
#include <QString>

#include "project/operation_store.h"

// The diagram icons of the operations, drawn by the program itself: a rounded tile of
// kOperationIconSize (32 x 32) in a colour taken from the icon id, with a short glyph from the label
// of the first operation code that shows that id. Thread-safe; the pictures are made once per id.

// The picture of an icon id; a null image for an id no operation shows (it draws nothing).
QImage OperationIcon(int iconId);

// The glyph written on the icon; empty for an id no operation shows.
QString OperationIconGlyph(int iconId);
