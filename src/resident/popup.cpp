#include "resident/popup.h"

#include "machine/machine.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "resident/tsr.h"
#include "rt/doserr.h"
#include "twindow/msgbox.h"
#include "twindow/window.h"

uint8_t saved_mode = 0;
uint16_t saved_cursor = 0;
uint16_t saved_shape = 0;

namespace {

constexpr uint16_t kColourUnderline = 0x0607;
constexpr uint16_t kMonoUnderline = 0x0C0D;

// DOS's console lies under the windows: inside the pop-up a file report
// shows in the error box, with the bell, until the next key.
void report_in_box(const char* report) {
    error_box(report);
    read_key();
    error_box_close();
}

}  // namespace

void save_video_state() {
    saved_mode = static_cast<uint8_t>(video_mode());
    read_cursor(&saved_cursor, &saved_shape);
    if (saved_mode == 7 && saved_shape == kColourUnderline) saved_shape = kMonoUnderline;
}

void restore_cursor() {
    set_cursor_pos(lo_byte(saved_cursor), hi_byte(saved_cursor));
    set_cursor_shape(saved_shape);
}

void popup_main() {
    save_video_state();
    hide_cursor();
    report_hook = report_in_box;
    selection_loop();
    report_hook = nullptr;
    window_message_clear();
    restore_cursor();
}

void popup_reset() {
    saved_mode = 0;
    saved_cursor = 0;
    saved_shape = 0;
}
