#include "platform/bios.h"

Regs bios_regs;

void bios_call(uint8_t n, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    bios_regs = regs_new();
    bios_regs.ax = ax;
    bios_regs.bx = bx;
    bios_regs.cx = cx;
    bios_regs.dx = dx;
    intr(n, &bios_regs);
}
