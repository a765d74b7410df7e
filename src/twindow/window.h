// Text windows: overlapping framed windows drawn straight into video
// memory, each saving the cells beneath it while it is shown. A null
// window argument means the newest window.
#pragma once
#include <stdint.h>

#include "platform/screen.h"
#include "rt/heap.h"

struct FormField;

struct Window {
    int16_t visible;     // 1 while shown
    int16_t hidden;      // set when window_hide takes a shown window off
    uint16_t* save_buf;  // width x height cells beneath, row by row
    const char* title;   // not owned; null for none
    int16_t left;
    int16_t top;
    int16_t width;       // frame included
    int16_t height;      // frame included
    int16_t out_row;     // output position, interior-relative
    int16_t sel_row;     // selection row, from the top frame edge
    int16_t out_col;
    int16_t border_style;  // row of border_table
    int16_t border_attr;   // slot 0
    int16_t title_attr;    // slot 1
    int16_t bar_attr;      // slot 2
    int16_t text_attr;     // slot 3
    int16_t normal_attr;   // copy of text_attr
    Window* newer;
    Window* older;
    FormField* first_field;
    FormField* last_field;
};

enum { BORDER_STYLES = 5, BORDER_CHARS = 6 };
enum { SLOT_BORDER = 0, SLOT_TITLE = 1, SLOT_BAR = 2, SLOT_TEXT = 3, SLOT_ALL = 4 };

// Top-left, top-right, bottom-right, bottom-left, vertical, horizontal.
extern const uint8_t border_table[BORDER_STYLES][BORDER_CHARS];

extern Window* newest_window;
extern Window* oldest_window;

// The window itself, or the newest window for null (null when none).
Window* window_resolve(Window* w);
Window* window_new(int16_t column, int16_t row, int16_t height, int16_t width);
// A window's frame takes this many of its rows, and of its columns.
enum { WINDOW_FRAME_CELLS = 2 };
constexpr int16_t kWindowRowsMax = SCREEN_ROWS;
constexpr int16_t kWindowColumnsMax = SCREEN_COLUMNS;
// The Window record's size in the DOS program.
constexpr uint16_t DOS_WINDOW_RECORD = 56;
// The bytes window_new takes for the record: never fewer than the DOS
// program's, so that the 8086 build (2-byte pointers) fits what the
// checker says.
constexpr uint16_t WINDOW_RECORD = sizeof(Window) > DOS_WINDOW_RECORD ? sizeof(Window) : DOS_WINDOW_RECORD;
// Heap bytes that window_new takes for a window of this size (at most the
// screen's): the record and the save area; by default on this target,
// else with another target's block costs and record size.
__attribute__((always_inline)) inline constexpr uint16_t window_heap_need(int16_t height, int16_t width, HeapCosts c = HEAP_COSTS,
                                    uint16_t record = WINDOW_RECORD) {
    return static_cast<uint16_t>(
        heap_block_cost(record, c) +
        heap_block_cost(static_cast<uint16_t>((height < kWindowRowsMax ? height : kWindowRowsMax) *
                                              (width < kWindowColumnsMax ? width : kWindowColumnsMax) * 2),
                        c));
}
void window_color(Window* w, int16_t slot, int16_t background, int16_t foreground, int16_t extra);
void window_title(Window* w, const char* title);
Window* framed_window(int16_t column, int16_t row, int16_t height, int16_t width, int16_t style,
                      const char* title);
void window_show(Window* w);
void window_hide(Window* w);
void window_close(Window* w);

void window_link(Window* w);
void window_unlink(Window* w);
void window_save_under(Window* w);
void window_restore_under(Window* w);
void window_clear(Window* w);
void window_border(Window* w);
void window_title_line(Window* w);

// Puts back the screen row that the allocation message of window_new
// covered, if one was shown since the last call.
void window_message_clear();

// The window list back to empty (for a fresh start).
void window_reset();
