/* INT 28h, INT 08h and INT 2Ah entries of IDLEPRB: each counts the call
   (INT 2Ah only with AH = 84h, the keyboard busy loop) by the value of
   DOS's InDOS flag at that moment (0, 1, 2 or more) and passes it on to
   the previous handler. */
    .code16
    .data
    .globl ip_old28, ip_old08, ip_old2a, ip_indos, ip_count28, ip_count08, ip_count2a
    .balign 4
ip_old28:   .long 0
ip_old08:   .long 0
ip_old2a:   .long 0
ip_indos:   .long 0
ip_count28: .word 0, 0, 0
ip_count08: .word 0, 0, 0
ip_count2a: .word 0, 0, 0
    .text

.macro COUNT table
    pushw %ax
    pushw %bx
    pushw %es
    lesw %cs:ip_indos, %bx
    movb %es:(%bx), %al
    cmpb $2, %al
    jb 1f
    movb $2, %al
1:  xorb %ah, %ah
    shlw $1, %ax
    movw %ax, %bx
    incw %cs:\table(%bx)
    popw %es
    popw %bx
    popw %ax
.endm

    .globl ip_int28
ip_int28:
    COUNT ip_count28
    ljmp *%cs:ip_old28

    .globl ip_int08
ip_int08:
    COUNT ip_count08
    ljmp *%cs:ip_old08

    .globl ip_int2a
ip_int2a:
    pushf
    cmpb $0x84, %ah
    jne 2f
    COUNT ip_count2a
2:  popf
    ljmp *%cs:ip_old2a
