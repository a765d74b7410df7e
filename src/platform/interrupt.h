// The platform layer's software interrupts: the BIOS calls of the screen,
// cursor and key primitives and the network shell's INT 21h calls.
#pragma once
#include "machine/machine.h"

// The register record every call below loads and returns. One record is
// enough because no call runs inside another: the program's code runs
// before it goes resident, or in a pop-up or removal, which the kit starts
// one at a time and never inside the program's own code. A result holds
// until the caller's next call.
extern Regs int_regs;

// Loads int_regs with AX, BX, CX and DX (the other registers as regs_new
// leaves them) and issues interrupt n.
void int_issue(uint8_t n, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);
// The same with ES given, for a buffer at ES:BX; DX 0.
void int_issue_es(uint8_t n, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t es);

// int_issue, and the registers the handler left. Inline, so that callers
// read the record at its fixed address: a reference returned out of line
// costs bytes in every caller. The calls for one interrupt (video_call,
// shell_call) are made the same way.
inline const Regs& int_call(uint8_t n, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    int_issue(n, ax, bx, cx, dx);
    return int_regs;
}

inline const Regs& int_call_es(uint8_t n, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t es) {
    int_issue_es(n, ax, bx, cx, es);
    return int_regs;
}
