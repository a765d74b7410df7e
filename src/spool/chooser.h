// The printer chooser: the pop-up's main screen.
#pragma once
#include <stdint.h>

#include "rt/heap.h"
#include "rt/stream.h"
#include "spool/printers.h"
#include "twindow/window.h"

enum { CHOOSER_ESC = -27, CHOOSER_F2 = -188, CHOOSER_F3 = -189 };
// What RET on an empty list returns: no printer was chosen.
enum { CHOOSER_NONE = -1 };
// The chooser could not be shown: no heap for its window.
enum { CHOOSER_NO_ROOM = -2 };

// A description longer than CHOOSER_MORE_AFTER characters gets the more
// mark (code page 437 character 16) over the last cell of its row.
enum { CHOOSER_MORE_AFTER = 35, CHOOSER_MORE_MARK = 16 };
// The row of the list for a printer's text as the chooser draws it from
// the description's first column: its tabs as blanks to the window's tab
// stops, cut at the window's edge, and the more mark over the last cell
// when the text is long. row has room for DESCRIPTION_SHOWN characters and
// a zero byte.
void chooser_row_text(const char* text, char* row);
// The help topic of the chooser.
extern const char chooser_help_topic[];

extern uint16_t key_line_cells[79];
extern const char key_line_text[];

// The room kept for help on the list is at most a help window of this size,
// what the sample help file's topic takes (9 lines, the longest of 34
// characters and its line end): a larger topic costs no printers, its
// window is made smaller to fit when it is shown.
enum { CHOOSER_HELP_ROWS = 12, CHOOSER_HELP_COLUMNS = 37 };

// The chooser's window, in rows and columns.
enum { CHOOSER_HEIGHT = 15, CHOOSER_WIDTH = 45 };

// The heap the pop-up needs at most, and is given: help's file buffer, the
// list's slots for every record it may hold and its file buffer, the
// chooser's window and help over it (at most CHOOSER_HELP_ROWS by
// CHOOSER_HELP_COLUMNS). The capture flags dialog and help on its fields
// run once the list is freed, in less. By default on this target, else
// with another target's block costs and window record.
__attribute__((always_inline)) inline constexpr uint16_t popup_heap_reserve(HeapCosts c = HEAP_COSTS,
                                                             uint16_t window_record = WINDOW_RECORD) {
    return static_cast<uint16_t>(2 * heap_block_cost(STREAM_BUFFER_SIZE, c) +
                                 heap_block_cost(PRINTER_LIST_MAX * sizeof(PrinterSlot), c) +
                                 window_heap_need(CHOOSER_HEIGHT, CHOOSER_WIDTH, c, window_record) +
                                 window_heap_need(CHOOSER_HELP_ROWS, CHOOSER_HELP_COLUMNS, c, window_record));
}

// Heap bytes the chooser takes while it is open: its window and the help
// window of its topic, at most CHOOSER_HELP_ROWS by CHOOSER_HELP_COLUMNS
// (help_open has indexed the help file). By default on this target, else
// with another target's block costs and window record.
uint16_t chooser_heap_need(HeapCosts c = HEAP_COSTS, uint16_t window_record = WINDOW_RECORD);
int16_t choose_printer(const char* title, int16_t row, int16_t column, uint16_t count);
// The saved key line cells back to zero: the module's start state.
void chooser_reset();
