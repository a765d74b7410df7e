/* void intr(uint8_t n, Regs* r): software interrupt n with the registers of
   the record (struct Regs in machine/machine.h: ax bx cx dx si di bp ds es
   flags, 2 bytes each, at offsets 0..18). The status flags (CF PF AF ZF SF
   OF) are loaded from the record; IF, DF and TF stay as they are. After the
   interrupt every field receives what the handler left. The interrupt
   number is patched into the INT instruction. Called with a 32-bit near
   call, the arguments on the stack (cdecl) or, with COM_REGPARM, in EAX
   and EDX; keeps EBX ESI EDI EBP, DS and ES. */
    .code16
    .text
    .globl _Z4intrhP4Regs
_Z4intrhP4Regs:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %es
#ifdef COM_REGPARM
    movb %al, intr_number       /* n */
    movw %dx, %si               /* r */
#else
    movw %sp, %bp
    movb 22(%bp), %al           /* n: after es(2) edi esi ebx ebp(16) ret(4) */
    movb %al, intr_number
    movw 26(%bp), %si           /* r */
#endif
    pushw %si

    pushf
    popw %ax
    andw $~0x08D5, %ax
    movw 18(%si), %dx
    andw $0x08D5, %dx
    orw %dx, %ax
    pushw %ax                   /* flags to load */
    pushw 14(%si)               /* ds */
    pushw 12(%si)               /* bp */
    movw 0(%si), %ax
    movw 2(%si), %bx
    movw 4(%si), %cx
    movw 6(%si), %dx
    movw 10(%si), %di
    movw 16(%si), %es
    movw 8(%si), %si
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
    movw %ax, 0(%si)
    movw %bx, 2(%si)
    movw %cx, 4(%si)
    movw %dx, 6(%si)
    movw %di, 10(%si)
    movw %es, 16(%si)
    popw 8(%si)                 /* si */
    popw 14(%si)                /* ds */
    popw 12(%si)                /* bp */
    popw 18(%si)                /* flags */
    addw $2, %sp
    popw %es
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
