/* INT 23h of BRKWAIT: counts the breaks DOS reports; IRET lets the
   interrupted DOS call go on. */
    .code16
    .data
    .globl brk_count
    .balign 2
brk_count: .word 0
    .text
    .globl brk_int23
brk_int23:
    incw %cs:brk_count
    iret
