/*
 * Issues an interrupt from a freshly built register record, so no register value from an earlier
 * call carries over.
 */
#include "platform/bios.h"

Regs bios_regs;

void bios_call_on(Regs* record, uint8_t n, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    *record = regs_new();
    record->ax = ax;
    record->bx = bx;
    record->cx = cx;
    record->dx = dx;
    intr(n, record);
}

void bios_call(uint8_t n, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    bios_call_on(&bios_regs, n, ax, bx, cx, dx);
}
