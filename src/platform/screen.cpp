/*
 * Reads and writes text cells straight in video memory and drives the cursor and mode queries
 * through BIOS INT 10h. Cell access takes its segment from the caller and, off the monochrome
 * segment, goes one byte per retrace. The BIOS calls share one helper, and their answers are
 * picked out of the registers it leaves.
 */
#include "platform/screen.h"

#include "machine/machine.h"
#include "platform/interrupt.h"

uint16_t video_segment = 0;

namespace {

constexpr uint16_t kStatusPort = 0x3DA;
constexpr uint8_t kRetrace = 0x01;

// The first loop lets a retrace already under way run out, so the second returns at the start of a
// fresh one.
void wait_retrace() {
    while (inportb(kStatusPort) & kRetrace) {
    }
    while (!(inportb(kStatusPort) & kRetrace)) {
    }
}

// INT 10h, out of line: each caller passes four registers, not five.
void video_issue(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) { int_issue(0x10, ax, bx, cx, dx); }

// The registers the BIOS left.
inline const Regs& video_call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    video_issue(ax, bx, cx, dx);
    // A reference to the shared int_regs: take what is needed before the next interrupt call.
    return int_regs;
}

}  // namespace

void put_cell(uint16_t segment, uint16_t offset, uint16_t cell) {
    if (segment == MONO_SEGMENT) {
        pokew(segment, offset, cell);
        return;
    }
    wait_retrace();
    pokeb(segment, offset, lo_byte(cell));
    wait_retrace();
    pokeb(segment, static_cast<uint16_t>(offset + 1), hi_byte(cell));
}

uint16_t get_cell(uint16_t segment, uint16_t offset) {
    if (segment == MONO_SEGMENT) return peekw(segment, offset);
    wait_retrace();
    uint8_t ch = peekb(segment, offset);
    wait_retrace();
    uint8_t attr = peekb(segment, static_cast<uint16_t>(offset + 1));
    return make_cell(ch, attr);
}

void set_cursor_pos(uint16_t column, uint16_t row) {
    // DH is the row and DL the column: row 26, column 0 gives 1A00h.
    video_call(0x0200, 0, 0, static_cast<uint16_t>((row << 8) + column));
}

void get_cursor_pos(uint16_t* column, uint16_t* row) {
    uint16_t dx = video_call(0x0300, 0, 0, 0).dx;
    *column = lo_byte(dx);
    *row = hi_byte(dx);
}

void read_cursor(uint16_t* position, uint16_t* shape) {
    const Regs& r = video_call(0x0300, 0, 0, 0);
    *position = r.dx;
    *shape = r.cx;
}

void clear_screen() {
    uint8_t attr = hi_byte(video_call(0x0800, 0, 0, 0).ax);
    // A scroll by 0 lines blanks the window, here from 0 to 184Fh (row 24, column 79).
    video_call(0x0600, make_word(attr, 0), 0, make_word(SCREEN_ROWS - 1, SCREEN_COLUMNS - 1));
    video_call(0x0200, 0, 0, 0);
}

void set_cursor_shape(uint16_t shape) { video_call(0x0100, 0, shape, 0); }

uint16_t video_mode() {
    // AH returns the column count, so only AL is the mode.
    return lo_byte(video_call(0x0F00, 0, 0, 0).ax);
}

uint16_t screen_segment_for_mode() { return video_mode() == 7 ? MONO_SEGMENT : COLOR_SEGMENT; }

void hide_cursor() { set_cursor_pos(0, HIDDEN_CURSOR_ROW); }

void screen_reset() { video_segment = 0; }
