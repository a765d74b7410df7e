/*
 * Keeps windows as heap records in a doubly linked list and draws them directly into video memory.
 * window_new allocates and links a window without drawing it; window_show saves the cells beneath,
 * then clears and frames it; window_hide puts those cells back, and window_close also frees the
 * window. A save area holds what the screen showed at that moment, so overlapping windows have to
 * come down in the reverse order of being shown. In the calls that use window_resolve, null stands
 * for the newest window.
 */
#include "twindow/window.h"

#include "machine/machine.h"
#include "platform/screen.h"
#include "rt/heap.h"
#include "rt/text.h"

// The columns follow the order of TOP_LEFT to HLINE below, which put_frame uses as the index; the
// two must change together.
const uint8_t border_table[BORDER_STYLES][BORDER_CHARS] = {
    {0xDA, 0xBF, 0xD9, 0xC0, 0xB3, 0xC4},  // single line
    {0xC9, 0xBB, 0xBC, 0xC8, 0xBA, 0xCD},  // double line
    {0xD6, 0xB7, 0xBD, 0xD3, 0xBA, 0xC4},  // double vertical, single horizontal
    {0xD5, 0xB8, 0xBE, 0xD4, 0xB3, 0xCD},  // single vertical, double horizontal
    {0xC2, 0xC2, 0xD9, 0xC0, 0xB3, 0xC4},  // single line, tees for top corners
};

static_assert(sizeof(void*) != 4 || sizeof(Window) == DOS_WINDOW_RECORD, "DOS_WINDOW_RECORD is the DOS record's size");
static_assert(sizeof(void*) > 4 || WINDOW_RECORD == DOS_WINDOW_RECORD, "both DOS programs take the DOS record's bytes");

// The ends of the list, both null when no window exists. older leads from newest_window towards
// oldest_window, newer the other way.
Window* newest_window = nullptr;
Window* oldest_window = nullptr;

namespace {

enum { TOP_LEFT = 0, TOP_RIGHT = 1, BOTTOM_RIGHT = 2, BOTTOM_LEFT = 3, VLINE = 4, HLINE = 5 };
// The high four bits are the background and the low four the foreground: 0x0F is bright white on
// black, 0x70 black on light grey.
enum { ATTR_DEFAULT = 0x0F, ATTR_BAR_DEFAULT = 0x70 };
enum { MONO_MODE = 7 };
constexpr int16_t kColumns = SCREEN_COLUMNS;
constexpr int16_t kRows = SCREEN_ROWS;

const char kNoTitle[] = "";
const char kAllocFailed[] = "We had a problem allocating in TWINDOW\n";
constexpr int16_t kMessageColumn = 10;
constexpr int16_t kMessageRow = 21;

// The allocation message is written over the interrupted program's
// screen; the cells it covers (its text, the line end only moving the
// cursor) are kept here until window_message_clear.
constexpr uint16_t kMessageCells = sizeof kAllocFailed - 2;
// sizeof also counts the line end and the zero byte; without them 38 cells remain, columns 10 to
// 47.
static_assert(kMessageColumn + kMessageCells <= SCREEN_COLUMNS, "the message fits its row");
uint16_t message_cells[kMessageCells];
int16_t message_row_saved = 0;
Window* message_over = nullptr;  // the newest window when it was written

// True when w was already open when the message was written: the message
// lies over it and must go before w does.
bool under_message(const Window* w) {
    // The walk meets no freed record: window_close calls window_message_clear, which empties
    // message_over, before it frees a window found here.
    for (const Window* o = message_over; o != nullptr; o = o->older)
        if (o == w) return true;
    return false;
}

// Cells off the screen are never touched.
void put_at(int16_t column, int16_t row, uint16_t cell) {
    if (on_screen(column, row))
        put_cell(video_segment, cell_offset(static_cast<uint16_t>(column), static_cast<uint16_t>(row)), cell);
}

// A style outside the table draws as style 0.
void put_frame(const Window* w, int16_t column, int16_t row, int16_t which) {
    int16_t style = w->border_style >= 0 && w->border_style < BORDER_STYLES ? w->border_style : 0;
    put_at(column, row, make_cell(border_table[style][which], static_cast<uint8_t>(w->border_attr)));
}

// Visits every on-screen cell of the window rectangle, row by row from the
// top, each row from the left: the order of save_buf.
template <typename Visit>
void each_cell(const Window* w, Visit visit) {
    // k also counts the cells off the screen, so a cell keeps its place in save_buf: row 2, column
    // 3 of a window 10 wide is 23.
    uint16_t k = 0;
    for (int16_t r = 0; r < w->height; ++r) {
        for (int16_t c = 0; c < w->width; ++c, ++k) {
            int16_t column = static_cast<int16_t>(w->left + c);
            int16_t row = static_cast<int16_t>(w->top + r);
            if (on_screen(column, row)) visit(cell_offset(static_cast<uint16_t>(column), static_cast<uint16_t>(row)), k);
        }
    }
}

// The visits of window_save_under and window_restore_under: a cell into
// the save area, and back.
struct SaveCell {
    uint16_t* buf;
    void operator()(uint16_t offset, uint16_t k) const { buf[k] = get_cell(video_segment, offset); }
};
struct RestoreCell {
    const uint16_t* buf;
    void operator()(uint16_t offset, uint16_t k) const { put_cell(video_segment, offset, buf[k]); }
};

// A window is at most the screen's size.
int16_t clamp_size(int16_t size, int16_t screen) { return size >= screen ? screen : size; }

}  // namespace

Window* window_resolve(Window* w) { return w != nullptr ? w : newest_window; }

Window* window_new(int16_t column, int16_t row, int16_t height, int16_t width) {
    // Looked up for each new window, as the video mode may have changed since the last one.
    video_segment = screen_segment_for_mode();

    Window* w = static_cast<Window*>(heap_alloc(WINDOW_RECORD));
    if (w == nullptr) {
        // Only the first failure saves the cells: by a second one they would hold the message
        // itself, and clearing would put that back.
        if (!message_row_saved) {
            for (uint16_t c = 0; c < kMessageCells; ++c)
                message_cells[c] = get_cell(video_segment, cell_offset(static_cast<uint16_t>(kMessageColumn + c), kMessageRow));
            message_row_saved = 1;
            message_over = newest_window;
        }
        set_cursor_pos(kMessageColumn, kMessageRow);
        dos_write(STDOUT_HANDLE, kAllocFailed, text_length(kAllocFailed));
        return nullptr;
    }
    w->title = kNoTitle;
    w->height = clamp_size(height, kRows);
    w->width = clamp_size(width, kColumns);

    // A window that would pass the right or bottom edge is moved back, not cut: on 80 columns,
    // column 50 with width 42 becomes 38.
    int16_t left = column;
    if (left > kColumns - w->width) left = static_cast<int16_t>(kColumns - w->width);
    if (left < 0) left = 0;
    int16_t top = row;
    if (top > kRows - w->height) top = static_cast<int16_t>(kRows - w->height);
    if (top < 0) top = 0;
    w->left = left;
    w->top = top;

    w->out_row = 0;
    w->out_col = 0;
    w->sel_row = 1;
    w->border_style = 0;
    w->visible = 0;
    w->hidden = 0;
    w->newer = nullptr;
    w->older = nullptr;
    w->first_field = nullptr;
    w->last_field = nullptr;
    w->border_attr = ATTR_DEFAULT;
    w->title_attr = ATTR_DEFAULT;
    w->text_attr = ATTR_DEFAULT;
    w->normal_attr = ATTR_DEFAULT;
    w->bar_attr = ATTR_BAR_DEFAULT;

    // Two bytes a cell, character and attribute: a window of 20 rows and 50 columns takes 2000
    // bytes.
    w->save_buf = static_cast<uint16_t*>(heap_alloc(static_cast<uint16_t>(w->width * w->height * 2)));
    // The window is not linked yet, so giving its record back is enough. This failure writes no
    // message; the caller just gets null.
    if (w->save_buf == nullptr) {
        heap_free(w);
        return nullptr;
    }
    window_link(w);
    return w;
}

void window_color(Window* w, int16_t slot, int16_t background, int16_t foreground, int16_t extra) {
    // The monochrome mode takes only colors 0 and 7. Any other pair leaves the window's attributes
    // as they were.
    if (video_mode() == MONO_MODE && ((background != 0 && background != 7) || (foreground != 0 && foreground != 7)))
        return;
    w = window_resolve(w);
    if (w == nullptr) return;
    // Background 4, foreground 6 and extra 8 give 0x4E. The value is only stored: cells already
    // drawn keep their old attribute.
    int16_t value = static_cast<int16_t>((background << 4) | foreground | extra);
    switch (slot) {
    case SLOT_ALL:
        w->border_attr = value;
        w->title_attr = value;
        w->bar_attr = value;
        w->text_attr = value;
        break;
    case SLOT_BORDER: w->border_attr = value; break;
    case SLOT_TITLE: w->title_attr = value; break;
    case SLOT_BAR: w->bar_attr = value; break;
    case SLOT_TEXT: w->text_attr = value; break;
    default: break;
    }
    w->normal_attr = w->text_attr;
}

void window_title(Window* w, const char* title) {
    w = window_resolve(w);
    if (w == nullptr) return;
    // Only the pointer is kept, so the text must last as long as the window may draw it. A window
    // already shown gets the new title when its top line is next drawn.
    w->title = title;
    w->normal_attr = w->text_attr;
}

Window* framed_window(int16_t column, int16_t row, int16_t height, int16_t width, int16_t style,
                      const char* title) {
    // The window comes back linked but not shown, so the caller can still change it before
    // window_show. In monochrome mode both color calls are refused and the defaults from
    // window_new stay.
    Window* w = window_new(column, row, height, width);
    if (w == nullptr) return nullptr;
    window_color(w, SLOT_ALL, 1, 6, 8);
    window_color(w, SLOT_BAR, 7, 1, 8);
    window_title(w, title);
    w->border_style = style;
    return w;
}

void window_show(Window* w) {
    w = window_resolve(w);
    // A second save of a shown window would store its own cells as the ones beneath, and hiding it
    // would then leave it on the screen.
    if (w == nullptr || w->visible) return;
    w->visible = 1;
    w->hidden = 0;
    // The save must come before anything is drawn over these cells.
    window_save_under(w);
    window_clear(w);
    window_border(w);
}

void window_hide(Window* w) {
    w = window_resolve(w);
    if (w == nullptr || !w->visible) return;
    // The save area stays allocated, so the window can be shown again; its text is not kept, and
    // window_show starts with a blank interior.
    window_restore_under(w);
    w->hidden = 1;
    w->visible = 0;
}

void window_close(Window* w) {
    w = window_resolve(w);
    if (w == nullptr) return;
    // The message lies over the window and its saved cells show parts of it. Put back after the
    // window had gone, they would leave those parts on the screen.
    if (message_row_saved && under_message(w)) window_message_clear();
    window_hide(w);
    heap_free(w->save_buf);
    w->save_buf = nullptr;
    // Unlinking reads the record's neighbors, so the record is freed last.
    window_unlink(w);
    heap_free(w);
}

void window_link(Window* w) {
    // In an empty list older keeps the null that window_new gave it.
    if (newest_window != nullptr) {
        w->older = newest_window;
        newest_window->newer = w;
    }
    newest_window = w;
    if (oldest_window == nullptr) oldest_window = w;
}

// Works at any place in the list. The ends are moved while w still has its neighbors; for the only
// window both become null.
void window_unlink(Window* w) {
    if (w->newer != nullptr) w->newer->older = w->older;
    if (w->older != nullptr) w->older->newer = w->newer;
    if (oldest_window == w) oldest_window = w->newer;
    if (newest_window == w) newest_window = w->older;
    w->newer = nullptr;
    w->older = nullptr;
}

void window_save_under(Window* w) {
    // Overwrites the save area, so it may run only while the window is not on the screen.
    const SaveCell save = {w->save_buf};
    each_cell(w, save);
}

void window_restore_under(Window* w) {
    const RestoreCell restore = {w->save_buf};
    each_cell(w, restore);
}

void window_clear(Window* w) {
    uint16_t blank = make_cell(' ', static_cast<uint8_t>(w->text_attr));
    // The loops leave out the frame's rows and columns. out_row and out_col are not touched, so
    // output goes on where it was.
    for (int16_t r = 1; r <= w->height - 2; ++r)
        for (int16_t c = 1; c <= w->width - 2; ++c)
            put_at(static_cast<int16_t>(w->left + c), static_cast<int16_t>(w->top + r), blank);
}

void window_border(Window* w) {
    // right and bottom are the frame's own last cells: top 5 and height 10 give bottom 14. The
    // interior is not touched.
    int16_t right = static_cast<int16_t>(w->left + w->width - 1);
    int16_t bottom = static_cast<int16_t>(w->top + w->height - 1);
    put_frame(w, w->left, w->top, TOP_LEFT);
    window_title_line(w);
    put_frame(w, right, w->top, TOP_RIGHT);
    for (int16_t row = static_cast<int16_t>(w->top + 1); row < bottom; ++row) {
        put_frame(w, w->left, row, VLINE);
        put_frame(w, right, row, VLINE);
    }
    put_frame(w, w->left, bottom, BOTTOM_LEFT);
    for (int16_t column = static_cast<int16_t>(w->left + 1); column < right; ++column)
        put_frame(w, column, bottom, HLINE);
    put_frame(w, right, bottom, BOTTOM_RIGHT);
}

void window_title_line(Window* w) {
    int16_t j = 1;  // column relative to left
    int16_t end = static_cast<int16_t>(w->width - 1);
    if (w->title != nullptr) {
        int16_t n = static_cast<int16_t>(text_length(w->title));
        int16_t m = static_cast<int16_t>(w->width - 2);
        // Width 20 and a title of 8 leave 18 cells between the corners and a lead of 5; an odd
        // cell left over goes to the right. A title too long starts at the corner and is cut at
        // end.
        int16_t lead = n <= m ? static_cast<int16_t>((m - n) / 2) : 0;
        for (int16_t i = 0; i < lead; ++i, ++j) put_frame(w, static_cast<int16_t>(w->left + j), w->top, HLINE);
        for (const char* t = w->title; *t != '\0' && j < end; ++t, ++j)
            put_at(static_cast<int16_t>(w->left + j), w->top,
                   make_cell(static_cast<uint8_t>(*t), static_cast<uint8_t>(w->title_attr)));
    }
    // Fills what the title left, or the whole line when the title is null.
    for (; j < end; ++j) put_frame(w, static_cast<int16_t>(w->left + j), w->top, HLINE);
}

void window_reset() {
    // The records are only forgotten: nothing is freed and the screen stays as it is.
    newest_window = nullptr;
    oldest_window = nullptr;
    message_row_saved = 0;
    message_over = nullptr;
}

void window_message_clear() {
    // Without saved cells there is nothing to put back, so a call at any time does no harm.
    if (!message_row_saved) return;
    for (uint16_t c = 0; c < kMessageCells; ++c)
        put_cell(video_segment, cell_offset(static_cast<uint16_t>(kMessageColumn + c), kMessageRow), message_cells[c]);
    message_row_saved = 0;
    message_over = nullptr;
}
