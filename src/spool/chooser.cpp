#include "spool/chooser.h"

#include "help/help.h"
#include "machine/machine.h"
#include "platform/keyboard.h"
#include "platform/netshell.h"
#include "platform/screen.h"
#include "rt/format.h"
#include "rt/text.h"
#include "spool/printers.h"
#include "twindow/output.h"
#include "twindow/window.h"

const char chooser_help_topic[] = "getuser ";
uint16_t key_line_cells[79];
const char key_line_text[] =
    " ESC-Quit  F1-Help  F2-Local Capture  F3-Set Spool Flags  RET-Spool to Printer ";
// The 80 counts the zero byte, leaving one character for each of the 79 cells that draw_key_line
// walks in step.
static_assert(sizeof key_line_text == 80, "the key line is 79 characters");

namespace {

// Window geometry, in window rows and columns from the frame's top-left corner.
constexpr int16_t kHeight = CHOOSER_HEIGHT;
constexpr int16_t kWidth = CHOOSER_WIDTH;
constexpr int16_t kStyle = 2;
constexpr int16_t kFirstRow = 3;   // first list row
constexpr int16_t kLastRow = 13;   // last list row
// 13 - 3 + 1 = 11 rows.
constexpr int16_t kRows = kLastRow - kFirstRow + 1;
static_assert(kLastRow == kHeight - 2, "the list ends on the last interior row, where a window's scroll ends");
constexpr int16_t kColumnLine = 4;
constexpr int16_t kBarFirst = 5;
constexpr int16_t kMarkColumn = 2;
constexpr int16_t kUpMarkRow = 3;
constexpr int16_t kDownMarkRow = 10;
constexpr uint16_t kMoreAfter = CHOOSER_MORE_AFTER;
constexpr int16_t kTextColumn = 6;
// Text runs from column 6 to 43, short of the right frame edge at 44: 45 - 1 - 6 = 38 cells.
static_assert(kWidth - 1 - kTextColumn == DESCRIPTION_SHOWN, "the list keeps what a row shows");
static_assert(kMoreAfter < DESCRIPTION_SHOWN, "a description cut to its shown part keeps its more mark");

constexpr uint16_t kKeyLineRow = 24;
constexpr uint8_t kKeyLineAttr = 0x1E;
constexpr uint16_t kKeyLineCells = sizeof key_line_cells / sizeof key_line_cells[0];

constexpr uint8_t CH_HLINE = 196;
constexpr uint8_t CH_VLINE = 179;
constexpr uint8_t CH_TEE_RIGHT = 199;  // double vertical to single horizontal
constexpr uint8_t CH_TEE_LEFT = 182;
constexpr uint8_t CH_TEE_DOWN = 194;
constexpr uint8_t CH_TEE_UP = 193;
constexpr uint8_t CH_MORE = CHOOSER_MORE_MARK;
constexpr uint8_t CH_UP_MARK = 30;
constexpr uint8_t CH_DOWN_MARK = 31;

constexpr uint16_t kHelpColumn = 50;
constexpr uint16_t kHelpRow = 10;

uint16_t window_cell(const Window* w, int16_t column, int16_t row) {
    return cell_offset(static_cast<uint16_t>(w->left + column), static_cast<uint16_t>(w->top + row));
}

void put_frame_char(const Window* w, int16_t column, int16_t row, uint8_t ch) {
    put_cell(video_segment, window_cell(w, column, row), make_cell(ch, static_cast<uint8_t>(w->border_attr)));
}

// Item k on window row r: the column line, a blank, and the item's row.
void draw_item(Window* w, uint16_t k, int16_t r) {
    const PrinterEntry* entry = printer_entry(k);
    char row[DESCRIPTION_SHOWN + 1];
    chooser_row_text(entry != nullptr ? printer_text(entry) : "", row);
    // Window output counts from the interior's first cell, the geometry above from the frame's
    // corner, hence the 1 taken off both. The line lands in window column 4, the blank in 5 and
    // the text in 6.
    window_goto(w, kColumnLine - 1, static_cast<int16_t>(r - 1));
    window_printf(w, "%c %s", CH_VLINE, row);
}

// Rewrites the attributes of the bar's cells on window row sel_row.
void paint_bar(const Window* w, int16_t attr) {
    // Columns 5 to 43 in a window 45 wide, so the column line and the frame keep their colors.
    for (int16_t c = kBarFirst; c <= w->width - 2; ++c) {
        uint16_t offset = window_cell(w, c, w->sel_row);
        // The character is read back from the screen, so the bar moves without the row being drawn
        // again.
        uint16_t cell = get_cell(video_segment, offset);
        put_cell(video_segment, offset, make_cell(lo_byte(cell), static_cast<uint8_t>(attr)));
    }
}

void put_mark(Window* w, int16_t row, int16_t ch) {
    window_goto(w, kMarkColumn - 1, static_cast<int16_t>(row - 1));
    window_putc(w, ch);
}

void draw_key_line() {
    for (uint16_t i = 0; i < kKeyLineCells; ++i) {
        uint16_t offset = cell_offset(i, kKeyLineRow);
        // Each cell is saved just before it is overwritten; a second call without a restore
        // between would save the key line itself.
        key_line_cells[i] = get_cell(video_segment, offset);
        put_cell(video_segment, offset, make_cell(static_cast<uint8_t>(key_line_text[i]), kKeyLineAttr));
    }
}

void restore_key_line() {
    for (uint16_t i = 0; i < kKeyLineCells; ++i)
        put_cell(video_segment, cell_offset(i, kKeyLineRow), key_line_cells[i]);
}

// When the list was cut, the bottom frame edge says how much of it is
// shown, right of the column line's tee.
void draw_cut_mark(Window* w, uint16_t count) {
    if (printer_list_total <= count) return;
    // Interior row 13 is window row 14, the bottom frame edge.
    window_goto(w, kColumnLine + 1, static_cast<int16_t>(w->height - 2));
    window_printf(w, " %u of %u printers shown ", count, printer_list_total);
}

// The top edge says where the captured port prints now, from the shell's
// capture state (the record's longer form): " LPT1: printer 4 on FS2 ", or
// " LPT1: local printer " while it is not captured. Window output cuts a
// long server name at the window's edge. Out of line: smaller.
__attribute__((noinline)) void draw_capture_line(Window* w) {
    uint8_t t[CAPTURE_TABLE_SIZE];
    t[CAPTURE_LPT_ON] = 0;
    t[21] = 0;
    get_capture_table(t);
    unsigned port = t[21] + 1u;
    unsigned printer = t[3];
    bool on = t[CAPTURE_LPT_ON] != 0;
    uint8_t k = static_cast<uint8_t>(t[CAPTURE_CONNECTION] - 1);
    // The server's name, in the table's room now that its bytes are read.
    char* name = reinterpret_cast<char*>(t);
    name[0] = '\0';
    if (on && k < SERVER_ENTRIES) {
        FarPtr table = get_server_name_table();
        uint16_t at = static_cast<uint16_t>(table.off + k * SERVER_NAME_SIZE);
        for (uint16_t i = 0; i < SERVER_NAME_SIZE; ++i) name[i] = static_cast<char>(peekb(table.seg, at++));
        name[SERVER_NAME_SIZE - 1] = '\0';
    }
    w->out_col = 1;
    w->out_row = -1;
    window_printf(w, on ? " LPT%u: printer %u on %s " : " LPT%u: local printer ", port, printer, name);
}

void draw_table(const Window* w) {
    // The rule also covers column 4, so the tee there must be put after it.
    for (int16_t c = 1; c <= w->width - 2; ++c) put_frame_char(w, c, 2, CH_HLINE);
    put_frame_char(w, 0, 2, CH_TEE_RIGHT);
    put_frame_char(w, static_cast<int16_t>(w->width - 1), 2, CH_TEE_LEFT);
    for (int16_t r = kFirstRow; r <= kLastRow; ++r) put_frame_char(w, kColumnLine, r, CH_VLINE);
    put_frame_char(w, kColumnLine, 2, CH_TEE_DOWN);
    put_frame_char(w, kColumnLine, static_cast<int16_t>(w->height - 1), CH_TEE_UP);
}

// A key that moves the bar by item rows, and the list's first row by
// first: a page is the list's rows, and Home and End move past either end
// of a list of PRINTER_LIST_MAX, which move_bar brings back.
struct BarMove {
    uint8_t key;
    int8_t item;
    int8_t first;
};
constexpr int8_t kPast = 127;
static_assert(PRINTER_LIST_MAX < kPast, "Home and End reach either end of any list");
constexpr BarMove kBarMoves[] = {
    {KEY_UP, -1, 0},          {KEY_DOWN, 1, 0},       {KEY_PGUP, -kRows, -kRows},
    {KEY_PGDN, kRows, kRows}, {KEY_HOME, -kPast, -kPast}, {KEY_END, kPast, kPast},
};

// v brought into low to high; low where high is less.
int16_t clamp(int16_t v, int16_t low, int16_t high) {
    if (v > high) v = high;
    return v < low ? low : v;
}

// The bar to item, the list's first row to first where the list allows
// (both kept within the list, the bar's item on a shown row): the rows
// scroll with one BIOS call by the lines that change, and only the lines
// that come in are drawn.
void move_bar(Window* w, uint16_t* first_item, int16_t first, int16_t item, uint16_t count) {
    item = clamp(item, 0, static_cast<int16_t>(count - 1));
    first = clamp(first, 0, static_cast<int16_t>(count - kRows));
    first = clamp(first, static_cast<int16_t>(item - (kRows - 1)), item);
    int16_t shift = static_cast<int16_t>(first - static_cast<int16_t>(*first_item));
    if (shift != 0) {
        bool up = shift > 0;
        int16_t lines = up ? shift : static_cast<int16_t>(-shift);
        if (lines > kRows) lines = kRows;
        window_bios_scroll(w, kFirstRow, static_cast<uint16_t>((up ? SCROLL_UP : SCROLL_DOWN) | lines));
        int16_t from = up ? static_cast<int16_t>(kLastRow + 1 - lines) : kFirstRow;
        for (int16_t r = from; r < from + lines; ++r)
            draw_item(w, static_cast<uint16_t>(first + r - kFirstRow), r);
        *first_item = static_cast<uint16_t>(first);
        hide_cursor();
    }
    w->sel_row = static_cast<int16_t>(kFirstRow + item - first);
}

}  // namespace

void chooser_row_text(const char* text, char* row) {
    // Window output's tab stops count from the interior's first column.
    constexpr uint16_t kFirst = kTextColumn - 1;
    uint16_t n = 0;
    for (const char* p = text; *p != '\0' && n < DESCRIPTION_SHOWN; ++p) {
        if (*p != '\t') {
            row[n++] = *p;
            continue;
        }
        // At least one blank, even when already on a stop. If stops were 8 apart, a tab at n = 0
        // would give 3 blanks, since 5 + 3 = 8.
        do row[n++] = ' ';
        while ((kFirst + n) % WINDOW_TAB_STOP != 0 && n < DESCRIPTION_SHOWN);
    }
    // Counts the text's own characters, a tab as one. A text of 36 without tabs is padded to 38
    // cells and the mark takes the last.
    if (text_length(text) > kMoreAfter) {
        while (n < DESCRIPTION_SHOWN) row[n++] = ' ';
        row[DESCRIPTION_SHOWN - 1] = static_cast<char>(CH_MORE);
    }
    row[n] = '\0';
}

void chooser_reset() { mem_fill(key_line_cells, 0, sizeof key_line_cells); }

uint16_t chooser_heap_need(HeapCosts c, uint16_t window_record) {
    return static_cast<uint16_t>(
        window_heap_need(kHeight, kWidth, c, window_record) +
        help_window_need(chooser_help_topic, CHOOSER_HELP_ROWS, CHOOSER_HELP_COLUMNS, c, window_record));
}

int16_t choose_printer(const char* title, int16_t row, int16_t column, uint16_t count) {
    if (count > PRINTER_LIST_MAX) count = PRINTER_LIST_MAX;
    uint16_t cursor_column;
    uint16_t cursor_row;
    get_cursor_pos(&cursor_column, &cursor_row);

    Window* w = framed_window(column, row, kHeight, kWidth, kStyle, nullptr);
    if (w == nullptr) {
        // Nothing was drawn; window_new may have moved the cursor for its message.
        set_cursor_pos(cursor_column, cursor_row);
        return CHOOSER_NO_ROOM;
    }
    window_show(w);
    help_select_topic(chooser_help_topic, kHelpColumn, kHelpRow);
    draw_key_line();
    if (title != nullptr) window_center(w, title, 0, w->width);
    draw_table(w);
    draw_capture_line(w);
    draw_cut_mark(w, count);
    for (uint16_t k = 0; k < kRows && k < count; ++k) draw_item(w, k, static_cast<int16_t>(kFirstRow + k));
    w->sel_row = kFirstRow;
    uint16_t first_item = 0;
    hide_cursor();

    for (;;) {
        if (first_item > 0) put_mark(w, kUpMarkRow, CH_UP_MARK);
        if (first_item + kRows < count) put_mark(w, kDownMarkRow, CH_DOWN_MARK);
        hide_cursor();

        paint_bar(w, w->bar_attr);
        int16_t key = read_key();
        paint_bar(w, w->text_attr);
        put_mark(w, kUpMarkRow, ' ');
        put_mark(w, kDownMarkRow, ' ');
        hide_cursor();

        uint16_t bar_item = static_cast<uint16_t>(w->sel_row - kFirstRow + first_item);
        switch (key) {
        case KEY_ESC:
        case KEY_F2:
        case KEY_F3:
            window_close(w);
            set_cursor_pos(cursor_column, cursor_row);
            restore_key_line();
            return static_cast<int16_t>(-key);
        case KEY_RET:
            restore_key_line();
            window_close(w);
            set_cursor_pos(cursor_column, cursor_row);
            // An empty list has no item under the bar.
            if (count == 0) return CHOOSER_NONE;
            return static_cast<int16_t>(bar_item);
        default:
            // The keys that move the bar: how far it goes, and the list's first row.
            for (const BarMove* m = kBarMoves; m != kBarMoves + sizeof kBarMoves / sizeof kBarMoves[0]; ++m) {
                if (m->key != key) continue;
                move_bar(w, &first_item, static_cast<int16_t>(first_item + m->first),
                         static_cast<int16_t>(bar_item + m->item), count);
                break;
            }
            break;
        }
    }
}
