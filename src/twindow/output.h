// Text output inside a window, at its interior-relative output position.
#pragma once
#include <stdint.h>

#include "twindow/window.h"

// A tab moves the output to the next multiple of this column.
enum { WINDOW_TAB_STOP = 4 };

void window_goto(Window* w, int16_t column, int16_t row);
void window_putc(Window* w, int16_t c);
void window_printf(Window* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
void window_center(Window* w, const char* text, int16_t row, int16_t span);
void window_scroll(Window* w);
// Moves the interior rows from first_row (counted from the frame's top
// edge) to the last, with one BIOS call: how is SCROLL_UP or SCROLL_DOWN
// with the number of lines (at most the rows'), the new lines blank in
// text_attr. Only a shown window on top of all others can be scrolled so:
// for any other, false and nothing moved.
enum { SCROLL_UP = 0x0600, SCROLL_DOWN = 0x0700 };
bool window_bios_scroll(const Window* w, int16_t first_row, uint16_t how);
