#pragma once
// Where the program's windows open: inside the available area of the screen (a 1366x768
// laptop included), centred on the main window, with pages that scroll where their editors
// do not fit. Every top-level window installs it once, after its controls are made.
class QWidget;

namespace window_fit {

// Wraps the pages of the window's page controls in scroll areas, lays out every line of a memo
// that does not wrap in the memo's own direction (so it opens at the start of its lines, its
// scroll bar's thumb at the start too), and places the window (`place`) the first time it is shown.
void install(QWidget* window);

// Shrinks the window, frame included, to the available area of the main window's screen and
// centres it on the main window (the main window itself and windows opened without one: on
// the screen), keeping it whole on that screen.
void place(QWidget* window);

} // namespace window_fit
