/* Interrupt entries of the resident kit (the session routines of the
   pop-up and the removal are in kit_session.S). Tiny model: the kit's data
   is reachable as CS:offset from any interrupted context.

   An entry that runs C++ switches to the kit's stack (unless the
   interrupted code already runs on one of the program's stacks, SS = CS),
   saves SS:ESP, the four data segment registers and the 32-bit general
   registers, sets DS = ES = CS, clears DF, zeroes ESP's high half, makes a
   32-bit call (a frame argument goes both in EAX and on the stack, for
   either calling convention), and restores all of it before a 16-bit IRET or a jump to the
   previous handler. Interrupts stay disabled on the kit's stack; only the
   pop-up, run through kit_call_on_stack, enables them. */
    .code16
#include "entry_frame.inc"
#include "kit_layout.h"
#include "machine/pc.h"
#include "machine/regs.h"
#include "resident/tsr_numbers.h"

/* The vectors the kit hooks, in one order: their numbers, the kit's
   entries and the previous handlers (kit_old, one far pointer each). The
   keyboard's place holds INT 09h or, where the BIOS calls the keyboard
   intercept, INT 15h (tsr_go_resident decides). */
    .data
    .globl kit_hook_vectors, kit_hook_entries
kit_hook_vectors:
    .byte KIT_HOOKED_VECTORS
    .if . - kit_hook_vectors != KIT_HOOK_COUNT
    .error "kit_hook_vectors: not KIT_HOOK_COUNT entries"
    .endif
    .balign 2
kit_hook_entries:
    .word kit_int08, kit_int09, kit_int10, kit_int13, kit_int25, kit_int26, kit_int28, kit_int2f
    .if . - kit_hook_entries != 2 * KIT_HOOK_COUNT
    .error "kit_hook_entries: not KIT_HOOK_COUNT entries"
    .endif

    .globl kit_old
    .globl kit_bios_busy, kit_entry_sp
    .balign 4
kit_old:
kit_old08:  .long 0
kit_old_kbd: .long 0
kit_old10:  .long 0
kit_old13:  .long 0
kit_old25:  .long 0
kit_old26:  .long 0
kit_old28:  .long 0
kit_old2f:  .long 0
    .if . - kit_old != 4 * KIT_HOOK_COUNT || kit_old_kbd - kit_old != 4 * KIT_HOOK_KEYBOARD
    .error "kit_old: not KIT_HOOK_COUNT entries, or kit_old_kbd not at KIT_HOOK_KEYBOARD"
    .endif
kit_tmp_esp: .long 0
kit_tmp_ss: .word 0
kit_tmp_ax: .word 0
kit_tmp_ret: .word 0
/* Set by tsr_go_resident to the top of the background stack area. */
kit_entry_sp: .word 0
kit_bios_busy: .byte 0
kit_answered: .byte 0

    /* Kept in the image from these entries on: com_split.sh tells the
       start-up code from what runs once the program is resident. */
    .section .text.resident, "ax"

/* The entry frame as near subroutines, one copy for all entries.
   Each changes stacks, so it takes its return address off the stack it
   was called on first and jumps to it at the end. They run with
   interrupts disabled, as the kit_tmp_* words require. */
kit_enter:
    popw %cs:kit_tmp_ret
    ENTRY_FRAME kit_tmp_ax, kit_tmp_ss, kit_tmp_esp, kit_entry_sp
    jmp *%cs:kit_tmp_ret

kit_leave:
    popw %cs:kit_tmp_ret
    LEAVE_FRAME
    jmp *%cs:kit_tmp_ret

/* INT 08h: the old handler first (it acknowledges the tick), then the
   kit's scheduling. */
    .globl kit_int08
kit_int08:
    pushf
    lcall *%cs:kit_old08
    call kit_enter
    calll kit_on_timer
    call kit_leave
    iret

/* INT 28h: DOS is idle; the old handler first, then the kit. */
    .globl kit_int28
kit_int28:
    pushf
    lcall *%cs:kit_old28
    call kit_enter
    calll kit_on_idle
    call kit_leave
    iret

/* The hotkey watch. kit_key: AL a scan code, the shift state at 0040:0017
   still as before this key. CF set: the kit takes the key. The decision
   is kit_key's of resident/kit_rules.h (which the host's kit runs),
   written here again for the keyboard interrupt, which runs it on the
   interrupted program's stack without a C++ frame. While the
   pop-up runs (KIT_ACTIVE) it takes Ctrl+C, Ctrl+2 and Ctrl+Break, make
   and break codes: a BIOS may act on Break's break code (E0 C6), clearing
   the type-ahead and leaving 0000h there for DOS to read as ^C. Otherwise,
   while enabled and serving its hotkey, the hotkey's make code with
   exactly its shift keys (the lock toggles ignored), and sets the pop-up
   pending; kit_keys_end notes where the keys typed before it end in the
   BIOS type-ahead buffer (its tail). A key taken clears the BIOS's "last
   byte was E0" bit (0040:0096 bit 1), which the prefix of a gray key
   taken has set. Keeps every register but the flags. */
kit_key:
    pushw %ax
    pushw %ds
    cmpb $0, %cs:kit+KIT_RESIDENT
    je .Lkey_pass
    cmpb $0, %cs:kit+KIT_REMOVED
    jne .Lkey_pass
    pushw $BDA_SEG
    popw %ds
    movb BDA_SHIFT, %ah
    cmpb $0, %cs:kit+KIT_ACTIVE
    je .Lkey_hotkey
    /* The pop-up runs: Ctrl+C, Ctrl+2, Ctrl+Break, make or break. */
    testb $KIT_SHIFT_CTRL, %ah
    jz .Lkey_pass
    andb $~KIT_KEY_RELEASE, %al
    cmpb $KIT_SCAN_C, %al
    je .Lkey_take
    cmpb $KIT_SCAN_2, %al
    je .Lkey_take
    cmpb $KIT_SCAN_BREAK, %al
    je .Lkey_take
    jmp .Lkey_pass
.Lkey_hotkey:
    testb $KIT_KEY_RELEASE, %al
    jnz .Lkey_pass
    cmpb $0, %cs:kit+KIT_ENABLED
    je .Lkey_pass
    .if TSR_POPUP > 0xFF
    .error "TSR_POPUP: tested in the low byte of the flags"
    .endif
    testb $TSR_POPUP, %cs:kit+KIT_FLAGS
    jz .Lkey_pass
    cmpb %cs:kit+KIT_SCAN, %al
    jne .Lkey_pass
    andb $KIT_SHIFT_KEYS, %ah
    cmpb %cs:kit+KIT_SHIFT, %ah
    jne .Lkey_pass
    movb $1, %cs:kit+KIT_PENDING
    movb $0, %cs:kit+KIT_BUSY_ATTEMPTS
    pushw BDA_KBD_TAIL
    popw %cs:kit_keys_end
.Lkey_take:
    andb $0xFD, BDA_KBD_STATUS
    stc
    jmp .Lkey_done
.Lkey_pass:
    clc
.Lkey_done:
    popw %ds
    popw %ax
    ret

/* INT 15h AH=4Fh, where the BIOS's INT 09h calls it (tsr_go_resident puts
   this entry in INT 09h's place): the BIOS has read the scan code into
   AL; a key the kit takes goes back with CF clear, and the BIOS drops it
   and ends the interrupt itself. Everything else, a key the kit does not
   take included, goes on with the flags it came with (AH=4Fh comes with
   CF set, and a later intercept may keep the key only then). */
    .globl kit_int15
kit_int15:
    pushf
    cmpb $0x4F, %ah
    jne 9f
    call kit_key
    jnc 9f
    popf
    pushw %bp
    movw %sp, %bp
    andb $0xFE, 6(%bp)
    popw %bp
    iret
9:  popf
    ljmp *%cs:kit_old_kbd

/* INT 09h, where the BIOS has no keyboard intercept: the kit reads the
   scan code from port 60h before the BIOS. A key taken is acknowledged
   here (PC and XT keyboards through port 61h as well) and never reaches
   the old handler. */
    .globl kit_int09
kit_int09:
    pushw %ax
    inb $0x60, %al
    call kit_key
    jnc 9f
    pushw %ds
    pushw $0xF000
    popw %ds
    movb 0xFFFE, %ah
    popw %ds
    cmpb $0xFF, %ah
    je 3f
    cmpb $0xFE, %ah
    je 3f
    cmpb $0xFB, %ah
    jne 4f
3:  inb $0x61, %al
    movb %al, %ah
    orb $0x80, %al
    outb %al, $0x61
    movb %ah, %al
    outb %al, $0x61
4:  movb $0x20, %al
    outb %al, $0x20
    popw %ax
    iret
9:  popw %ax
    ljmp *%cs:kit_old_kbd

/* INT 2Fh: the kit's multiplex calls (AX = 5453h) go to kit_on_multiplex
   with the frame; it answers in the frame's registers (1) or passes the
   call on (0). Everything else goes straight on. A call passed on reaches
   the previous handler with the caller's flags. */
    .globl kit_int2f
kit_int2f:
    pushf
    cmpw $TSR_MULTIPLEX_AX, %ax
    jne 2f
    call kit_enter
    movzwl %sp, %eax
    movl %eax, %ebp
    pushl %eax
    calll kit_on_multiplex
    movl %ebp, %esp
    movb %al, kit_answered
    call kit_leave
    cmpb $0, %cs:kit_answered
    je 2f
    popf
    iret
2:  popf
    ljmp *%cs:kit_old2f

/* INT 10h and INT 13h: count the BIOS calls in progress. The caller gets
   the status flags the BIOS returned and keeps its own IF, DF and TF. */
.macro KIT_BUSY_ENTRY name, old
    .globl \name
\name:
    incb %cs:kit_bios_busy
    pushf
    lcall *%cs:\old
.endm

    KIT_BUSY_ENTRY kit_int10, kit_old10
    jmp kit_busy_return
    KIT_BUSY_ENTRY kit_int13, kit_old13
kit_busy_return:
    pushw %bp
    pushw %ax
    pushf
    popw %ax
    movw %sp, %bp
    andw $FLAGS_STATUS, %ax
    andw $~FLAGS_STATUS, 8(%bp)
    orw %ax, 8(%bp)
    decb %cs:kit_bios_busy
    popw %ax
    popw %bp
    iret

/* INT 25h and INT 26h (absolute disk read and write): counted as the BIOS
   calls are. Both return with RETF and the flags word of the INT left on
   the stack, which the caller removes: the one pushed for the old handler
   is dropped here, the caller's own stays for the caller, and the flags
   the old handler returned (CF: an error, AX its code) reach the caller. */
.macro KIT_DISK_ENTRY name, old
    .globl \name
\name:
    incb %cs:kit_bios_busy
    pushf
    lcall *%cs:\old
    pushf
    decb %cs:kit_bios_busy
    popf
    leaw 2(%esp), %sp
    lret
.endm

    KIT_DISK_ENTRY kit_int25, kit_old25
    KIT_DISK_ENTRY kit_int26, kit_old26

/* INT 1Bh and INT 23h while the pop-up runs, and INT 2Fh where DOS has no
   multiplex handler: return at once. */
    .globl kit_iret
kit_iret:
    iret

/* INT 24h while the pop-up runs: an action the call allows (AH bits 3,
   5 and 4 from DOS 3 on), never Abort: fail, else ignore, else retry.
   Before DOS 3 no bit is set: ignore. */
    .globl kit_int24
kit_int24:
    movb $3, %al
    testb $0x08, %ah
    jnz 1f
    movb $0, %al
    testb $0x20, %ah
    jnz 1f
    testb $0x10, %ah
    jz 1f
    incb %al
1:  iret

/* void kit_stay_resident(uint16_t paragraphs, uint16_t from, uint16_t words):
   fills words words from DS:from with the stack area's paint (5AA5h,
   STACK_PAINT in rt/startup.h), then ends the program resident (INT 21h
   AX=3100h, DX = paragraphs); does not return. It runs from here and on a
   stack in the PSP's command tail, which nothing reads any more: the
   start-up part, its stack and this call's caller may lie in the area
   painted. crt_stack_top becomes 0: the stack at load is left for good,
   and the heap takes no room from it any more. Called with interrupts
   disabled. */
    .globl kit_stay_resident
kit_stay_resident:
    movw %dx, %di               /* from */
    movw $0x100, %sp
    movw %ax, %dx
    movw $0x5AA5, %ax
    rep stosw
    movw %cx, crt_stack_top     /* CX = 0 */
    movw $DOS_KEEP << 8, %ax     /* keep the program resident */
    int $0x21
1:  hlt
    jmp 1b

/* void kit_call_on_stack(uint16_t sp, void (*fn)(), uint16_t interrupts):
   runs fn on the program's stack at SS:sp, with interrupts enabled when
   asked; nested kit entries meanwhile use the kit's stack below the
   caller's frame. The arguments come in EAX, EDX, ECX. */
    .globl kit_call_on_stack
kit_call_on_stack:
    pushl %ebp
    movl %esp, %ebp
    pushw kit_entry_sp
    movw %sp, kit_entry_sp
    movzwl %ax, %eax            /* sp */
    movzwl %cx, %ecx            /* interrupts */
    cli
    movl %eax, %esp
    pushl %ebp
    jcxz 1f
    sti
1:  calll *%edx
    cli
    popl %ebp
    leal -2(%ebp), %esp
    popw kit_entry_sp
    popl %ebp
    retl
