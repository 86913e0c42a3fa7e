#pragma once
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace ozo {

// The frame rectangle moved up and left until its right and bottom edges lie in area, then down and
// right until its left and top edges do (so the title bar stays reachable); a frame larger than the
// area is cut to it.
QRect FitInto(QRect frame, const QRect& area);

// Where a frame of the given size goes in the area so that it covers none of the picture: right of
// it, left of it, below or above (each beginning at the picture's top-left and slid along that side
// onto the area), the first that is clear of it; when none is, the one that covers the least.
QPoint PlaceBeside(QSize frame, const QRect& picture, const QRect& area);

// A top-level window's frame around its client area; the one of other windows of the program
// (already decorated by the window manager) while it has none yet itself.
QMargins FrameMargins(const QWidget& window);

// The available area of the screen the widget is on (the primary screen's when it has none).
QRect AvailableArea(const QWidget& widget);

// Moves (and, when larger than the screen, resizes) a top-level window so that its frame lies
// wholly in the available area of its screen.
void KeepOnScreen(QWidget& window);

// KeepOnScreen once the window system has framed the shown window: as soon as its frame is known,
// else after timeoutMs. A window manager frames a window only after it is shown, so a size chosen
// before may leave the frame's title bar or edges off the screen.
void KeepOnScreenWhenFramed(QWidget& window, int timeoutMs = 3000);

// Every top-level window and dialog of the program, each time it is shown, is kept on the screen
// when framed (KeepOnScreenWhenFramed).
void KeepWindowsOnScreen();

// Places a top-level window beside the frame of the window that shows the picture, within the
// available area (see PlaceBeside).
void PlaceBesideWindow(QWidget& window, const QWidget& picture);

}  // namespace ozo
