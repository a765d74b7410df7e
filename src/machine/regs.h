/* The register record of a software interrupt (struct Regs in
   machine/machine.h) as the assembler sees it: the offset of each field,
   which machine.h asserts the structure keeps, and the status flags an
   interrupt takes from the record and gives back (CF PF AF ZF SF OF; IF,
   DF and TF stay the caller's). */
#pragma once

#define REGS_AX 0
#define REGS_BX 2
#define REGS_CX 4
#define REGS_DX 6
#define REGS_SI 8
#define REGS_DI 10
#define REGS_BP 12
#define REGS_DS 14
#define REGS_ES 16
#define REGS_FLAGS 18

#define FLAGS_STATUS 0x08D5
