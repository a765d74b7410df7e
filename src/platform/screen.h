// Screen cells and the hardware cursor.
#pragma once
#include <stdint.h>

enum { MONO_SEGMENT = 0xB000, COLOR_SEGMENT = 0xB800 };
enum { SCREEN_COLUMNS = 80, SCREEN_ROWS = 25, ROW_BYTES = 160 };

// Segment of the text screen: MONO_SEGMENT in video mode 7, else
// COLOR_SEGMENT; 0 until a window chooses it.
extern uint16_t video_segment;
// video_segment back to its value at load.
void screen_reset();

// True for a cell of the 80 x 25 screen, false for one off it. Always
// inlined: a call costs more than the test.
__attribute__((always_inline)) inline bool on_screen(int16_t column, int16_t row) {
    return column >= 0 && column < SCREEN_COLUMNS && row >= 0 && row < SCREEN_ROWS;
}

inline uint16_t cell_offset(uint16_t column, uint16_t row) {
    return static_cast<uint16_t>(row * ROW_BYTES + column * 2);
}
inline uint16_t make_cell(uint8_t ch, uint8_t attr) {
    return static_cast<uint16_t>(ch | (attr << 8));
}

// One cell: character in the low byte, attribute in the high byte. Off the
// monochrome segment each byte waits for the start of a retrace.
void put_cell(uint16_t segment, uint16_t offset, uint16_t cell);
uint16_t get_cell(uint16_t segment, uint16_t offset);

void set_cursor_pos(uint16_t column, uint16_t row);
// Rows past the 25-row screen, where the hardware cursor is not seen
// (either does): the pop-up and the chooser park it on the second, help
// on the first.
enum { HIDDEN_CURSOR_ROW = SCREEN_ROWS + 1, HELP_HIDDEN_CURSOR_ROW = SCREEN_ROWS };
// The cursor to column 0 of HIDDEN_CURSOR_ROW.
void hide_cursor();
// The cursor of page 0 as the BIOS reports it: row in the high byte and
// column in the low byte; first scan line high, last low.
void read_cursor(uint16_t* position, uint16_t* shape);
// Blanks the whole text screen in the attribute at the cursor and puts the
// cursor at the top left.
void clear_screen();
void get_cursor_pos(uint16_t* column, uint16_t* row);
// High byte the first scan line, low byte the last.
void set_cursor_shape(uint16_t shape);
uint16_t video_mode();
// MONO_SEGMENT when video_mode() is 7, else COLOR_SEGMENT.
uint16_t screen_segment_for_mode();
