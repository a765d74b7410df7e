/* Interrupt entries of the network shell emulator. Tiny model: the
   emulator's data is reachable as CS:offset from any interrupted context.

   Each entry switches to the emulator's stack unless the interrupted code
   already runs on it (SS = CS: a DOS call the emulator itself made), saves
   SS:ESP, the four data segment registers and the 32-bit general
   registers, sets DS = ES = CS, clears DF, zeroes ESP's high half and calls
   C++ with a pointer to the saved frame (struct EntryFrame). The C++ result
   decides: 1 returns to the caller with the frame's registers (IRET), 0
   chains to the previous handler with them. Interrupts stay disabled.
   While C++ runs, an entry that must switch stacks takes a second one: a
   DOS call the emulator makes may switch to DOS's own stack and, with
   interrupts enabled, reach a hooked vector again (FreeDOS writes PRN
   through INT 17h), and that entry must not build its frame over the one
   in use. Only the outer entry's C++ calls out, so two stacks suffice. */
    .code16
#include "entry_frame.inc"

    .data
    .globl ns_old21, ns_old17
    .balign 4
ns_old21:   .long 0
ns_old17:   .long 0
ns_tmp_esp: .long 0
ns_tmp_ss:  .word 0
ns_tmp_ax:  .word 0
ns_entry_sp: .word ns_stack_top
ns_decision: .byte 0

    .bss
    .balign 16
ns_stack:
    .space 1536
ns_stack_top:
ns_nested:
    .space 512
ns_nested_top:

    .text

.macro NS_HOOK name, handler, old
    .globl \name
\name:
    ENTRY_FRAME ns_tmp_ax, ns_tmp_ss, ns_tmp_esp, ns_entry_sp
    movzwl %sp, %eax
    pushw ns_entry_sp
    movw $ns_nested_top, ns_entry_sp
    pushl %eax
    calll \handler
    addw $4, %sp
    popw ns_entry_sp
    movb %al, ns_decision
    LEAVE_FRAME
    testb $1, %cs:ns_decision
    jnz 2f
    ljmp *%cs:\old
2:  iret
.endm

    NS_HOOK ns_int21, ns_on_int21, ns_old21
    NS_HOOK ns_int17, ns_on_int17, ns_old17
