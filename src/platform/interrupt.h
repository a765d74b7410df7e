// The platform layer's software interrupts: the BIOS calls of the screen,
// cursor and key primitives and the network shell's INT 21h calls.
#pragma once
#include "machine/machine.h"

// The register record these calls share; each call loads the registers it
// needs first.
extern Regs int_regs;

// Loads int_regs with AX, BX, CX and DX (the other registers as regs_new
// leaves them) and issues interrupt n.
void int_issue(uint8_t n, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);
