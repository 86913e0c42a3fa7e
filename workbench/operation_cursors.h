#pragma once
#include <QCursor>
#include <map>

// The cursors the project view shows by resource id: the system's arrow (0x7F00) and wait cursor
// (0x7F02), and the operation cursors drawn by resources/cursors/draw_cursors.py, each with the
// number of the source it awaits. An id without a picture shows a cross. GUI thread.
QCursor ViewCursor(int cursorId);
// The operation cursors the program has pictures of: id -> the source number its picture shows.
const std::map<int, int>& OperationCursorSources();
