// The error box: a small titled box in the lower right corner, with a bell;
// it stays up until error_box_close.
#pragma once

#include "twindow/window.h"

extern Window* error_window;
// error_window back to its value at load.
void msgbox_reset();

void error_box(const char* message);
void error_box_close();
