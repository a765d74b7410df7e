/*
 * Shows one error message at a time in a window sized to its text, held in error_window from
 * error_box until error_box_close or the next error_box.
 */
#include "twindow/msgbox.h"

#include "platform/sound.h"
#include "rt/text.h"
#include "twindow/output.h"

Window* error_window = nullptr;

namespace {

enum { BOX_COLUMN = 50, BOX_ROW = 22, BOX_HEIGHT = 3, BOX_MIN_WIDTH = 10 };
enum { BOX_BG = 4, BOX_FG = 6, BOX_BRIGHT = 8 };

const char kErrorTitle[] = " ERROR! ";

}  // namespace

void error_box(const char* message) {
    // One box at a time: a box still up is taken down first.
    error_box_close();
    if (message == nullptr) message = "";
    uint16_t length = text_length(message);
    // Two columns go to the frame: 40 characters give a box 42 wide, which window_new moves left
    // as far as it must to fit.
    int16_t width = length >= 78 ? 80 : static_cast<int16_t>(length + 2);
    if (width < BOX_MIN_WIDTH) width = BOX_MIN_WIDTH;
    error_window = window_new(BOX_COLUMN, BOX_ROW, BOX_HEIGHT, width);
    if (error_window != nullptr) {
        window_color(error_window, SLOT_ALL, BOX_BG, BOX_FG, BOX_BRIGHT);
        window_title(error_window, kErrorTitle);
        window_show(error_window);
        for (const char* p = message; *p != '\0'; ++p) window_putc(error_window, static_cast<uint8_t>(*p));
    }
    speaker_bell();
}

void error_box_close() {
    // The test is needed: window_close takes null as the newest window.
    if (error_window != nullptr) window_close(error_window);
    error_window = nullptr;
}

void msgbox_reset() { error_window = nullptr; }
