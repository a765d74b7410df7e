/* dc_call(): INT dc_int (25h or 26h) for drive dc_drive, sector 0, one
   sector, DS:BX = dc_buffer. Both return with the flags of the INT still
   on the stack: dc_sp_delta gets SP after the call less SP before it (-2
   when the handler keeps to that), dc_flags and dc_ax what it returned.
   Called from C++ with a 32-bit call. */
    .code16
    .data
    .globl dc_int, dc_drive, dc_sp_delta, dc_flags, dc_ax, dc_buffer
dc_int:   .byte 0x25
dc_drive: .byte 0
    .balign 2
dc_sp_before: .word 0
dc_sp_delta: .word 0
dc_flags: .word 0
dc_ax:    .word 0
    .bss
dc_buffer: .fill 2048, 1, 0
    .text
    .globl dc_call
dc_call:
    pushal
    movb dc_drive, %al
    movw $1, %cx
    xorw %dx, %dx
    movw $dc_buffer, %bx
    movw %sp, dc_sp_before
    cmpb $0x26, dc_int
    je 1f
    int $0x25
    jmp 2f
1:  int $0x26
2:  pushf
    popw %cs:dc_flags
    movw %ax, %cs:dc_ax
    movw %sp, %ax
    subw %cs:dc_sp_before, %ax
    movw %ax, %cs:dc_sp_delta
    popf
    popal
    retl
