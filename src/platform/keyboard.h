// The one key reader, ScanKey codes and the help hook.
#pragma once
#include <stdint.h>

// ScanKey: the BIOS ASCII byte when it is not 0, else the scan code + 128.
enum {
    KEY_BS = 8,
    KEY_TAB = 9,
    KEY_LF = 10,
    KEY_RET = 13,
    KEY_ESC = 27,
    KEY_F1 = 187,
    KEY_F2 = 188,
    KEY_F3 = 189,
    KEY_F10 = 196,
    KEY_HOME = 199,
    KEY_UP = 200,
    KEY_PGUP = 201,
    KEY_LEFT = 203,
    KEY_RIGHT = 205,
    KEY_END = 207,
    KEY_DOWN = 208,
    KEY_PGDN = 209,
    KEY_INS = 210,
    KEY_DEL = 211,
};

typedef void (*HelpHook)();

// The key that raises help_hook; 0 (no key) turns help off.
extern int16_t help_key;
extern HelpHook help_hook;
// 1 while read_key runs help_hook.
extern uint16_t help_busy;

// Waits for a key, issuing the DOS idle interrupt on every empty poll.
// The help key runs help_hook in place and is never returned (except to
// the key reads of help_hook itself).
int16_t read_key();

// Help state back to its start: no key, no hook, not busy.
void keyboard_reset();
