#include "platform/keyboard.h"

#include "machine/machine.h"

int16_t help_key = 0;
HelpHook help_hook = nullptr;
uint16_t help_busy = 0;

namespace {

Regs key_regs;

}  // namespace

int16_t read_key() {
    for (;;) {
        key_regs = regs_new();
        key_regs.ax = 0x0100;
        intr(0x16, &key_regs);
        if (key_regs.flags & FLAG_ZERO) {
            Regs idle = regs_new();
            intr(0x28, &idle);
            continue;
        }
        key_regs = regs_new();
        key_regs.ax = 0x0000;
        intr(0x16, &key_regs);
        uint8_t ascii = lo_byte(key_regs.ax);
        int16_t code = ascii != 0 ? ascii : static_cast<int16_t>(hi_byte(key_regs.ax) | 0x80);
        if (code == help_key && help_hook != nullptr && help_busy == 0) {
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
