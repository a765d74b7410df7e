#include "help/help.h"

#include "machine/machine.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "rt/doserr.h"
#include "rt/stream.h"
#include "twindow/output.h"
#include "twindow/window.h"

namespace {

enum : int16_t { HELP_BG = 2, HELP_FG = 6, HELP_BRIGHT = 8 };

void put_text(Window* w, const char* text) {
    for (; *text != '\0'; ++text) window_putc(w, static_cast<uint8_t>(*text));
}

}  // namespace

void help_popup() {
    if (help_topic_count == 0 || help_selected >= help_topic_count || help_file == nullptr) return;
    const HelpTopic& topic = help_topics[help_selected];

    uint16_t column = 0;
    uint16_t row = 0;
    get_cursor_pos(&column, &row);
    set_cursor_pos(0, SCREEN_ROWS);

    Window* w = window_new(static_cast<int16_t>(help_left), static_cast<int16_t>(help_top), topic.height,
                           static_cast<int16_t>(topic.width));
    if (w == nullptr) {
        // No room for the window: the bell says that help was asked for.
        machine_bell();
        set_cursor_pos(column, row);
        return;
    }
    window_color(w, SLOT_ALL, HELP_BG, HELP_FG, HELP_BRIGHT);
    window_show(w);

    dos_errno = 0;
    if (stream_seek(help_file, topic.offset) != 0) report_error("cannot fseek");
    char line[HELP_LINE_SIZE];
    for (int16_t i = 3; i < topic.height; ++i) {
        help_read_line(line);
        put_text(w, line);
    }
    put_text(w, " [Help] to return");

    while (read_key() != help_key) machine_bell();

    window_close(w);
    set_cursor_pos(column, row);
}
