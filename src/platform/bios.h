// The one register record the screen, cursor and key primitives share for
// their BIOS calls; each call loads the registers it needs first.
#pragma once
#include "machine/machine.h"

extern Regs bios_regs;

// Loads AX, BX, CX and DX and issues interrupt n with bios_regs.
void bios_call(uint8_t n, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);
// The same with a register record of the caller's own.
void bios_call_on(Regs* record, uint8_t n, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);
