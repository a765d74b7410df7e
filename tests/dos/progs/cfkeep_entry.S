/* The INT 15h and INT 2Fh entries of CFKEEP (see cfkeep.cpp). */
    .code16
    .data
    .globl cfkeep_old15, cfkeep_old2f
    .balign 4
cfkeep_old15: .long 0
cfkeep_old2f: .long 0
    .text
/* AX=CF00h: AX=CFCFh, BX the flags on entry. */
.macro CFKEEP_PROBE
    pushf
    cmpw $0xCF00, %ax
    jne 1f
    popw %bx
    movw $0xCFCF, %ax
    iret
1:  popf
.endm

    .globl cfkeep_int15
cfkeep_int15:
    CFKEEP_PROBE
    pushf
    cmpb $0x4F, %ah
    jne 2f
    popf
    jc 3f
    /* Entered with CF clear: the key is dropped. */
    pushw %bp
    movw %sp, %bp
    andb $0xFE, 6(%bp)
    popw %bp
    iret
2:  popf
3:  ljmp *%cs:cfkeep_old15

    .globl cfkeep_int2f
cfkeep_int2f:
    CFKEEP_PROBE
    ljmp *%cs:cfkeep_old2f
