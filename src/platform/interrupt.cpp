/*
 * Rebuilds int_regs from regs_new before each interrupt, so registers a call does not set never
 * hold what the last handler left.
 */
#include "platform/interrupt.h"

Regs int_regs;

void int_issue(uint8_t n, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    int_regs = regs_new();
    int_regs.ax = ax;
    int_regs.bx = bx;
    int_regs.cx = cx;
    int_regs.dx = dx;
    intr(n, &int_regs);
}

void int_issue_es(uint8_t n, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t es) {
    int_regs = regs_new();
    int_regs.ax = ax;
    int_regs.bx = bx;
    int_regs.cx = cx;
    int_regs.es = es;
    intr(n, &int_regs);
}
