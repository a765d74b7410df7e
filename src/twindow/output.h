// Text output inside a window, at its interior-relative output position.
#pragma once
#include <stdint.h>

#include "twindow/window.h"

// A tab moves the output to the next multiple of this column.
enum : int16_t { WINDOW_TAB_STOP = 4 };

void window_goto(Window* w, int16_t column, int16_t row);
void window_putc(Window* w, int16_t c);
void window_printf(Window* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
void window_center(Window* w, const char* text, int16_t row, int16_t span);
void window_scroll(Window* w);
