#include "help/help.h"

#include "machine/machine.h"
#include "platform/keyboard.h"
#include "platform/sound.h"
#include "platform/screen.h"
#include "rt/doserr.h"
#include "rt/heap.h"
#include "rt/stream.h"
#include "twindow/output.h"
#include "twindow/window.h"

namespace {

enum { HELP_BG = 2, HELP_FG = 6, HELP_BRIGHT = 8 };

void put_text(Window* w, const char* text) {
    for (; *text != '\0'; ++text) window_putc(w, static_cast<uint8_t>(*text));
}

// Makes the window one that the room above the heap's blocks holds:
// columns go while it is more than three times as wide as it is high, else
// rows. Returns the body lines it shows: all of them when it fits as it
// is, else the first ones it has rows for; -1 when not even the frame
// around one row fits.
int16_t fit_window(int16_t* height, int16_t* width) {
    // The window's record and save area, as window_new takes them: exactly
    // what the chooser keeps for help over it.
    uint16_t room = heap_top_room();
    int16_t lines = static_cast<int16_t>(*height - HELP_FRAME_ROWS);
    int16_t h = *height < SCREEN_ROWS ? *height : static_cast<int16_t>(SCREEN_ROWS);
    int16_t w = *width < SCREEN_COLUMNS ? *width : static_cast<int16_t>(SCREEN_COLUMNS);
    while (window_heap_need(h, w) > room) {
        if (w > 3 * h) --w;
        else --h;
        lines = static_cast<int16_t>(h - HELP_FRAME_ROWS);
        if (lines < 0) return -1;
    }
    *height = h;
    *width = w;
    return lines;
}

}  // namespace

void help_popup() {
    if (help_topic_count == 0 || help_selected >= help_topic_count || help_file == nullptr) return;
    const HelpTopic& topic = help_topics[help_selected];

    uint16_t column = 0;
    uint16_t row = 0;
    get_cursor_pos(&column, &row);
    set_cursor_pos(0, HELP_HIDDEN_CURSOR_ROW);

    int16_t height = topic.height;
    int16_t width = static_cast<int16_t>(topic.width);
    // Too big for the heap: the first lines and columns that fit.
    int16_t lines = fit_window(&height, &width);
    Window* w = lines >= 0 ? window_new(static_cast<int16_t>(help_left), static_cast<int16_t>(help_top), height, width)
                           : nullptr;
    if (w == nullptr) {
        // No room for the window: the bell says that help was asked for.
        speaker_bell();
        set_cursor_pos(column, row);
        return;
    }
    window_color(w, SLOT_ALL, HELP_BG, HELP_FG, HELP_BRIGHT);
    window_show(w);

    dos_errno = 0;
    if (stream_seek(help_file, topic.offset) != 0) report_error("cannot fseek");
    char line[HELP_LINE_SIZE];
    for (int16_t i = 0; i < lines; ++i) {
        help_read_line(line);
        put_text(w, line);
    }
    put_text(w, help_prompt);

    // ESC closes help as the help key does (the screen below never sees it).
    for (int16_t key = read_key(); key != help_key && key != KEY_ESC; key = read_key()) speaker_bell();

    window_close(w);
    set_cursor_pos(column, row);
}
