/* The watch loop of REGWATCH, where every register is under control.

   rw_watch() pushes a known pattern on the stack, then loops: rw_begin
   (C++: stop file, provoked error) and three phases (the first only when
   rw_idle says so), each loading the
   registers, segment registers, ESP and flags from rw_want and then
   giving the interrupted-program window: INT 28h, INT 16h AH=01h, and a
   spin of about two timer ticks in which only the timer interrupts. After each phase the registers
   are stored in rw_seen exactly as the phase left them and rw_check (C++)
   compares; rw_end (C++) checks the DOS state once per turn. A non-zero
   result of any of them ends the loop. DS stays the program's segment
   throughout; SS and SP are put back before C++ runs, so that a corrupted
   stack is reported, not run on. */
    .code16

    .data
    .globl rw_spin_blocks, rw_want, rw_seen, rw_seen_flags, rw_want_flags, rw_phase, rw_pattern, rw_idle
    .balign 4
/* eax ebx ecx edx esi edi ebp esp, then ds es fs gs ss (as in rw_seen) */
rw_want:  .fill 8, 4, 0
          .fill 5, 2, 0
rw_want_flags: .word 0x0202
    .balign 4
rw_seen:  .fill 8, 4, 0
          .fill 5, 2, 0             /* ds es fs gs ss */
rw_seen_flags: .word 0
rw_phase: .word 0
rw_spin_blocks: .word 1             /* spin blocks in the timer phase */
rw_idle:  .word 1                   /* 0: this turn gives no INT 28h */
rw_saved_esp: .long 0
rw_pattern: .word 0xA55A, 0x5AA5, 0x1234, 0xFEDC, 0x0F0F, 0xF0F0, 0x8001, 0x7FFE
            .word 0xC3C3, 0x3C3C, 0xBEEF, 0xCAFE, 0x0000, 0xFFFF, 0x6996, 0x9669

/* The spin's counters, a page away from any code (the resident part before
   .bss, the start-up part after it): QEMU translates code again after
   every write to its 4 KiB page, so a counter sharing a page with the loop
   makes the spin hundreds of times slower than its calibration. */
    .bss
    .balign 2
    .skip 4096
rw_spin:        .skip 2
rw_blocks_left: .skip 2
    .skip 4096

    .text

/* 65535 turns of a loop that touches no register. */
.macro SPIN_BLOCK
    movw $0xFFFF, %cs:rw_spin
1:  decw %cs:rw_spin
    jnz 1b
.endm

.macro LOAD
    movl rw_want+0, %eax
    movl rw_want+4, %ebx
    movl rw_want+8, %ecx
    movl rw_want+12, %edx
    movl rw_want+16, %esi
    movl rw_want+20, %edi
    movl rw_want+24, %ebp
    movw rw_want+34, %es
    movw rw_want+36, %fs
    movw rw_want+38, %gs
    movl rw_want+28, %esp
    pushw rw_want_flags
    popfw
.endm

.macro CHECK phase
    movl %eax, %cs:rw_seen+0
    movl %ebx, %cs:rw_seen+4
    movl %ecx, %cs:rw_seen+8
    movl %edx, %cs:rw_seen+12
    movl %esi, %cs:rw_seen+16
    movl %edi, %cs:rw_seen+20
    movl %ebp, %cs:rw_seen+24
    movl %esp, %cs:rw_seen+28
    movw %ds, %cs:rw_seen+32
    movw %es, %cs:rw_seen+34
    movw %fs, %cs:rw_seen+36
    movw %gs, %cs:rw_seen+38
    movw %ss, %cs:rw_seen+40
    pushfw
    popw %cs:rw_seen+42
    movw $\phase, %cs:rw_phase
    movw %cs, %ax
    movw %ax, %ss
    movzwl %cs:rw_want+28, %esp
    movw %ax, %ds
    movw %ax, %es
    cld
    calll rw_check
    testl %eax, %eax
    jnz rw_leave
.endm

/* One spin block, for calibrating rw_spin_blocks. */
    .globl rw_spin_once
rw_spin_once:
    SPIN_BLOCK
    retl

    .globl rw_watch
rw_watch:
    pushal
    pushw %fs
    pushw %gs
    movl %esp, rw_saved_esp
    movw $rw_pattern, %si
    movw $16, %cx
1:  pushw (%si)
    addw $2, %si
    loop 1b
    movw %sp, rw_want+28
    movw %ds, rw_want+32
    movw %ss, rw_want+40

rw_turn:
    calll rw_begin
    testl %eax, %eax
    jnz rw_leave

    cmpw $0, rw_idle
    je 3f
    LOAD
    int $0x28
    CHECK 1
3:

    LOAD
    movw $0x0100, %ax
    int $0x16
    CHECK 2

    movw rw_spin_blocks, %ax
    movw %ax, rw_blocks_left
    LOAD
2:  SPIN_BLOCK
    decw %cs:rw_blocks_left
    jnz 2b
    CHECK 3

    calll rw_end
    testl %eax, %eax
    jz rw_turn

rw_leave:
    movw %cs, %dx
    movw %dx, %ss
    movl %cs:rw_saved_esp, %esp
    movw %dx, %ds
    movw %dx, %es
    cld
    popw %gs
    popw %fs
    movl %eax, 28(%esp)        /* the result in the caller's EAX */
    popal
    retl
