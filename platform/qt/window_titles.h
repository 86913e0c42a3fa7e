#pragma once

class QWidget;

namespace ozo {

// The width a top-level window needs for the window manager to show its title whole: the title in
// the bold font title bars commonly use, and the icon and buttons beside it.
int TitleBarWidth(const QWidget& window);

// Every dialog of the program, each time it is shown, is widened (where it may be) to TitleBarWidth,
// so that a narrow dialog with a long title does not have its title cut.
void WidenDialogsToTheirTitles();

}  // namespace ozo
