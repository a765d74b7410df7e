/*
 * Polls the BIOS for a key and turns it into one code, running the help hook on the way.
 */
#include "platform/keyboard.h"

#include "machine/machine.h"
#include "platform/interrupt.h"

int16_t help_key = 0;
HelpHook help_hook = nullptr;
uint16_t help_busy = 0;

int16_t read_key() {
    for (;;) {
        if (int_call(0x16, 0x0100).flags & FLAG_ZERO) {
            int_issue(0x28, 0);
            continue;
        }
        uint16_t key = int_call(0x16, 0x0000).ax;
        uint8_t ascii = lo_byte(key);
        // The down arrow has ASCII 0 and scan code 0x50, so 0x50 | 0x80 gives 208, KEY_DOWN.
        int16_t code = ascii != 0 ? ascii : static_cast<int16_t>(hi_byte(key) | 0x80);
        if (code == help_key && help_hook != nullptr && help_busy == 0) {
            // While this is 1, the hook's own read_key gets the help key back, which is how
            // help_popup closes.
            help_busy = 1;
            help_hook();
            help_busy = 0;
            continue;
        }
        return code;
    }
}

void keyboard_reset() {
    help_key = 0;
    help_hook = nullptr;
    help_busy = 0;
}
