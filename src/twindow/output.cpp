/*
 * Writes text straight into a window's cells on the screen. window_printf and window_center end in
 * window_putc, which draws at out_col and out_row and has window_scroll make room when a line end
 * comes on the last row. The window record keeps no copy of the text, so scrolling moves the
 * screen's own cells.
 */
#include "twindow/output.h"

#include <stdarg.h>

#include "machine/machine.h"
#include "platform/interrupt.h"
#include "platform/screen.h"
#include "rt/format.h"
#include "rt/text.h"

namespace {

enum { PRINTF_BUFFER = 100 };
enum { TAB_STOP = WINDOW_TAB_STOP };

// Cell at window column c, window row r, counted from the frame's top-left
// corner; cells off the screen are skipped.
void put_window_cell(const Window* w, int16_t c, int16_t r, uint16_t cell) {
    int16_t column = static_cast<int16_t>(w->left + c);
    int16_t row = static_cast<int16_t>(w->top + r);
    if (on_screen(column, row))
        put_cell(video_segment, cell_offset(static_cast<uint16_t>(column), static_cast<uint16_t>(row)), cell);
}

uint16_t get_window_cell(const Window* w, int16_t c, int16_t r) {
    int16_t column = static_cast<int16_t>(w->left + c);
    int16_t row = static_cast<int16_t>(w->top + r);
    // Off the screen there is nothing to read: copy_scroll gets a blank to move instead.
    if (!on_screen(column, row)) return make_cell(' ', static_cast<uint8_t>(w->text_attr));
    return get_cell(video_segment, cell_offset(static_cast<uint16_t>(column), static_cast<uint16_t>(row)));
}

// Character at the output position (interior-relative).
void put_output_cell(const Window* w, uint8_t ch) {
    put_window_cell(w, static_cast<int16_t>(w->out_col + 1), static_cast<int16_t>(w->out_row + 1),
                    make_cell(ch, static_cast<uint8_t>(w->text_attr)));
}

void copy_scroll(const Window* w) {
    // Rows go from the top down, so each is read before it is overwritten. At height 10, rows 2 to
    // 8 move to 1 to 7 and row 8 is blanked.
    for (int16_t r = 2; r <= w->height - 2; ++r)
        for (int16_t c = 1; c <= w->width - 2; ++c)
            put_window_cell(w, c, static_cast<int16_t>(r - 1), get_window_cell(w, c, r));
    uint16_t blank = make_cell(' ', static_cast<uint8_t>(w->text_attr));
    for (int16_t c = 1; c <= w->width - 2; ++c) put_window_cell(w, c, static_cast<int16_t>(w->height - 2), blank);
}

}  // namespace

void window_goto(Window* w, int16_t column, int16_t row) {
    w = window_resolve(w);
    if (w == nullptr) return;
    if (column >= w->width - 1 || row >= w->height - 1) return;
    w->out_col = column;
    w->out_row = row;
    set_cursor_pos(static_cast<uint16_t>(w->left + column + 1), static_cast<uint16_t>(w->top + row + 1));
}

void window_putc(Window* w, int16_t c) {
    w = window_resolve(w);
    if (w == nullptr) return;
    switch (c) {
    case '\t':
        // A tab passes at least one column: from 4 it goes to 8, and from 5 to 8 too, unless the
        // right edge stops it.
        do {
            if (w->out_col < w->width - WINDOW_FRAME_CELLS) put_output_cell(w, ' ');
            ++w->out_col;
        } while (w->out_col % TAB_STOP != 0 && w->out_col + 1 < w->width - 1);
        break;
    case '\n':
        // Rows count from 0 inside the frame: at height 10 the last is 7, where the text scrolls
        // and out_row stays.
        if (w->out_row == w->height - 3) window_scroll(w);
        else ++w->out_row;
        w->out_col = 0;
        break;
    default:
        // Text past the right edge is dropped, not wrapped.
        if (w->out_col < w->width - WINDOW_FRAME_CELLS) {
            put_output_cell(w, static_cast<uint8_t>(c));
            ++w->out_col;
        }
        break;
    }
}

void window_printf(Window* w, const char* format, ...) {
    w = window_resolve(w);
    if (w == nullptr) return;
    char text[PRINTF_BUFFER];
    va_list args;
    va_start(args, format);
    format_v(text, sizeof text, format, args);
    va_end(args);
    for (const char* p = text; *p != '\0'; ++p) window_putc(w, static_cast<uint8_t>(*p));
}

void window_center(Window* w, const char* text, int16_t row, int16_t span) {
    w = window_resolve(w);
    if (w == nullptr || text == nullptr) return;
    int16_t n = static_cast<int16_t>(text_length(text));
    if (n > span) return;
    // span counts the frame too: span 50 and 10 characters give interior column 19, which leaves
    // 20 cells on either side.
    window_goto(w, static_cast<int16_t>(span / 2 - n / 2 - 1), row);
    window_printf(w, "%s", text);
}

void window_scroll(Window* w) {
    w = window_resolve(w);
    if (w == nullptr) return;
    if (!window_bios_scroll(w, 1, SCROLL_UP | 1)) copy_scroll(w);
}

bool window_bios_scroll(const Window* w, int16_t first_row, uint16_t how) {
    // The BIOS moves whatever the screen shows in the rectangle, a newer window's cells included.
    // With one interior row there is nothing to move, and copy_scroll just blanks it.
    if (!w->visible || w->newer != nullptr || w->height <= 3) return false;
    // INT 10h: AH 06h scrolls up, 07h down, AL lines; BH the new line's attribute.
    int_issue(0x10, how, make_word(static_cast<uint8_t>(w->text_attr), 0),
              make_word(static_cast<uint8_t>(w->top + first_row), static_cast<uint8_t>(w->left + 1)),
              make_word(static_cast<uint8_t>(w->top + w->height - 2), static_cast<uint8_t>(w->left + w->width - 2)));
    return true;
}
