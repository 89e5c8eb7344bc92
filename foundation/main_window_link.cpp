/*
 * Holds the global main-window pointer, null until the main window sets it.
 */
#include "foundation/main_window_link.h"

MainWindowLink* main_window_link = nullptr;
