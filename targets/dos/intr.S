/* void intr(uint8_t n, Regs* r): software interrupt n with the registers of
   the record (struct Regs in machine/machine.h, at the REGS_* offsets of
   machine/regs.h). The status flags (FLAGS_STATUS: CF PF AF ZF SF OF) are
   loaded from the record; IF, DF and TF stay as they are. After the
   interrupt every field receives what the handler left. The interrupt
   number is patched into the INT instruction. Called with a 32-bit near
   call, the arguments in EAX and EDX (-mregparm=3); keeps EBX ESI EDI
   EBP, DS and ES. */
    .code16
#include "machine/regs.h"
    .text
    .globl intr
intr:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %es
    movb %al, intr_number       /* n */
    movw %dx, %si               /* r */
    pushw %si

    pushf
    popw %ax
    andw $~FLAGS_STATUS, %ax
    movw REGS_FLAGS(%si), %dx
    andw $FLAGS_STATUS, %dx
    orw %dx, %ax
    pushw %ax                   /* flags to load */
    pushw REGS_DS(%si)
    pushw REGS_BP(%si)
    movw REGS_AX(%si), %ax
    movw REGS_BX(%si), %bx
    movw REGS_CX(%si), %cx
    movw REGS_DX(%si), %dx
    movw REGS_DI(%si), %di
    movw REGS_ES(%si), %es
    movw REGS_SI(%si), %si
    popw %bp
    popw %ds
    popf
    .byte 0xCD                  /* int n */
intr_number:
    .byte 0

    pushf
    pushw %bp
    pushw %ds
    pushw %si
    pushw %cs
    popw %ds
    movw %sp, %bp
    movw 8(%bp), %si            /* r */
    movw %ax, REGS_AX(%si)
    movw %bx, REGS_BX(%si)
    movw %cx, REGS_CX(%si)
    movw %dx, REGS_DX(%si)
    movw %di, REGS_DI(%si)
    movw %es, REGS_ES(%si)
    popw REGS_SI(%si)
    popw REGS_DS(%si)
    popw REGS_BP(%si)
    popw REGS_FLAGS(%si)
    addw $2, %sp
    popw %es
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
