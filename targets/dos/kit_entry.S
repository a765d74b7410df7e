/* Interrupt entries of the resident kit, and two routines of the pop-up
   and removal kept here for size (kit_enter_session and
   kit_leave_session, kit_close_handles). Tiny model: the kit's data is
   reachable as CS:offset from any interrupted context.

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
#include "resident/tsr_numbers.h"

/* The keys of the BIOS type-ahead buffer a session puts aside (the
   standard buffer holds 15). */
    .equ SESSION_KEYS, 16

/* The vectors the kit hooks, in one order: their numbers, the kit's
   entries and the previous handlers (kit_old, one far pointer each). The
   keyboard's place holds INT 09h or, where the BIOS calls the keyboard
   intercept, INT 15h (tsr_go_resident decides). */
    .data
    .globl kit_hook_vectors, kit_hook_entries
kit_hook_vectors:
    .byte 0x08, 0x09, 0x10, 0x13, 0x25, 0x26, 0x28, TSR_MULTIPLEX_INT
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
   still as before this key. CF set: the kit takes the key. While the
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
    je 8f
    cmpb $0, %cs:kit+KIT_REMOVED
    jne 8f
    pushw $0x40
    popw %ds
    movb 0x17, %ah
    cmpb $0, %cs:kit+KIT_ACTIVE
    je 1f
    testb $0x04, %ah
    jz 8f
    andb $0x7F, %al
    cmpb $0x2E, %al
    je 7f
    cmpb $0x03, %al
    je 7f
    cmpb $0x46, %al
    je 7f
    jmp 8f
1:  testb $0x80, %al
    jnz 8f
    cmpb $0, %cs:kit+KIT_ENABLED
    je 8f
    .if TSR_POPUP > 0xFF
    .error "TSR_POPUP: tested in the low byte of the flags"
    .endif
    testb $TSR_POPUP, %cs:kit+KIT_FLAGS
    jz 8f
    cmpb %cs:kit+KIT_SCAN, %al
    jne 8f
    andb $0x0F, %ah
    cmpb %cs:kit+KIT_SHIFT, %ah
    jne 8f
    movb $1, %cs:kit+KIT_PENDING
    movb $0, %cs:kit+KIT_BUSY_ATTEMPTS
    pushw 0x1C
    popw %cs:kit_keys_end
7:  andb $0xFD, 0x96
    stc
    jmp 9f
8:  clc
9:  popw %ds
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
    pushw %bp
    pushw %ax
    pushf
    popw %ax
    movw %sp, %bp
    andw $0x08D5, %ax
    andw $~0x08D5, 8(%bp)
    orw %ax, 8(%bp)
    decb %cs:kit_bios_busy
    popw %ax
    popw %bp
    iret
.endm

    KIT_BUSY_ENTRY kit_int10, kit_old10
    KIT_BUSY_ENTRY kit_int13, kit_old13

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
   painted. Called with interrupts disabled. */
    .globl kit_stay_resident
kit_stay_resident:
#ifdef COM_REGPARM
    movw %dx, %di               /* from */
#else
    movw 8(%esp), %di           /* from */
    movw 12(%esp), %cx          /* words */
    movw 4(%esp), %ax           /* paragraphs */
#endif
    movw $0x100, %sp
    movw %ax, %dx
    movw $0x5AA5, %ax
    rep stosw
    movw $0x3100, %ax
    int $0x21
1:  hlt
    jmp 1b

/* void kit_call_on_stack(uint16_t sp, void (*fn)(), uint16_t interrupts):
   runs fn on the program's stack at SS:sp, with interrupts enabled when
   asked; nested kit entries meanwhile use the kit's stack below the
   caller's frame. With COM_REGPARM the arguments come in EAX, EDX, ECX. */
    .globl kit_call_on_stack
kit_call_on_stack:
    pushl %ebp
    movl %esp, %ebp
    pushw kit_entry_sp
    movw %sp, kit_entry_sp
#ifdef COM_REGPARM
    movzwl %ax, %eax            /* sp */
    movzwl %cx, %ecx            /* interrupts */
#else
    movzwl 8(%bp), %eax         /* sp */
    movl 12(%bp), %edx          /* fn */
    movzwl 16(%bp), %ecx        /* interrupts */
#endif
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

/* void kit_enter_session(): around the pop-up and the removal, the
   interrupted program's DOS state is put aside and the program's own made
   current. First, before any DOS call, with interrupts off: vectors 1Bh,
   23h and 24h are saved and pointed at the kit's handlers in the vector
   table (Ctrl+Break and Ctrl+C return at once, critical errors get
   kit_int24), and the keys typed for the interrupted program that still
   wait in the BIOS type-ahead buffer are put aside (keys_aside), so that
   no DOS call of the session sees a Ctrl+C among them nor the pop-up
   reads them. Then break checking is saved and turned off, and the
   current PSP, the DTA, the verify flag and DOS's extended error
   information (from DOS 3.10, kit_ext_error set: the registers function
   59h leaves, the parameter list of function 5D0Ah) are saved; the
   program's PSP and its DTA at PSP:0080h are made current.
   void kit_leave_session(): puts it all back: the DTA, the PSP, the
   verify flag, break checking and the extended error (the last DOS call,
   so that no other call overwrites it), then with interrupts off the
   three vectors and the keys put aside, ahead of any typed since.
   Both keep every register but the flags; DS = ES = CS on entry; the
   interrupt flag comes back as it was.
   In assembly for size alone: the same steps in C++, the saved state a
   static record, took 540 bytes more of the resident image than these
   two routines and their data (each DOS call builds and copies a register
   record), more than the image's 30 KiB leave room for. */
    .globl kit_enter_session, kit_leave_session
kit_enter_session:
    pushal
    pushw %es
    pushf
    cli
    xorw %ax, %ax
    movw %ax, %es
    xorw %si, %si
1:  movzbw session_vectors(%si), %di
    shlw $2, %di
    movw %si, %bx
    shlw $2, %bx
    movl %es:(%di), %eax
    movl %eax, session_saved(%bx)
    shrw $1, %bx
    movw session_handlers(%bx), %ax
    movw %ax, %es:(%di)
    movw %cs, %es:2(%di)
    incw %si
    cmpw $3, %si
    jb 1b
    call keys_aside
    popf
    movw $0x3300, %ax
    int $0x21
    movb %dl, session_break
    movw $0x3301, %ax
    xorb %dl, %dl
    int $0x21
    movb $0x51, %ah
    int $0x21
    movw %bx, session_psp
    movb $0x2F, %ah
    int $0x21
    movw %bx, session_dta
    movw %es, session_dta+2
    movb $0x54, %ah
    int $0x21
    movb %al, session_verify
    cmpb $0, kit_ext_error
    je 1f
    movb $0x59, %ah
    xorw %bx, %bx
    int $0x21
    /* AX BX CX DX SI DI DS ES into session_error, through the stack (the
       pop-up's, SS = CS). */
    pushw %es
    pushw %ds
    pushw %di
    pushw %si
    pushw %dx
    pushw %cx
    pushw %bx
    pushw %ax
    movw %sp, %si
    pushw %cs
    popw %ds
    pushw %cs
    popw %es
    movw $session_error, %di
    movw $8, %cx
    rep movsw
    addw $16, %sp
1:  movb $0x50, %ah
    movw psp_segment, %bx
    int $0x21
    pushw %ds
    movb $0x1A, %ah
    movw $0x80, %dx
    movw psp_segment, %ds
    int $0x21
    popw %ds
    popw %es
    popal
    retl

kit_leave_session:
    pushal
    pushw %es
    pushw %ds
    movb $0x1A, %ah
    ldsw session_dta, %dx
    int $0x21
    popw %ds
    movb $0x50, %ah
    movw session_psp, %bx
    int $0x21
    movb $0x2E, %ah
    movb session_verify, %al
    xorw %dx, %dx
    int $0x21
    movw $0x3301, %ax
    movb session_break, %dl
    int $0x21
    cmpb $0, kit_ext_error
    je 1f
    movw $0x5D0A, %ax
    movw $session_error, %dx
    int $0x21
1:  pushf
    cli
    xorw %ax, %ax
    movw %ax, %es
    xorw %si, %si
2:  movzbw session_vectors(%si), %di
    shlw $2, %di
    movw %si, %bx
    shlw $2, %bx
    movl session_saved(%bx), %eax
    movl %eax, %es:(%di)
    incw %si
    cmpw $3, %si
    jb 2b
    call keys_back
    popf
    popw %es
    popal
    retl

/* The BIOS type-ahead buffer (0040:001A head, 001C tail, the buffer from
   0040:0080 to 0040:0082, or 001E to 003E where those are not set), for
   keys_aside and keys_back: ES = 40h, BX = start, DX = end. Interrupts
   off. */
key_buffer:
    pushw $0x40
    popw %es
    movw %es:0x80, %bx
    movw %es:0x82, %dx
    testw %bx, %bx
    jz 1f
    cmpw %bx, %dx
    ja 2f
1:  movw $0x1E, %bx
    movw $0x3E, %dx
2:  ret

/* keys_aside: the keys typed before the hotkey (from the head to
   kit_keys_end, unless the program has read them all: the tail comes
   first), oldest first, up to SESSION_KEYS of them, into session_keys;
   the buffer's head past them. The keys typed since stay for the pop-up.
   keys_back: puts them back in front of the head, newest first, while
   the buffer has room. */
keys_aside:
    call key_buffer
    movw %es:0x1A, %si
    xorw %di, %di
1:  cmpw %cs:kit_keys_end, %si
    je 3f
    cmpw %es:0x1C, %si
    je 4f
    cmpw $2 * SESSION_KEYS, %di
    jae 3f
    movw %es:(%si), %ax
    movw %ax, session_keys(%di)
    addw $2, %di
    addw $2, %si
    cmpw %dx, %si
    jb 1b
    movw %bx, %si
    jmp 1b
4:  xorw %di, %di
    movw %es:0x1A, %si
3:  movw %si, %es:0x1A
    movw %di, session_key_bytes
    ret

keys_back:
    call key_buffer
    movw %es:0x1A, %si
    movw session_key_bytes, %cx
1:  jcxz 3f
    movw %si, %di
    cmpw %bx, %di
    ja 2f
    movw %dx, %di
2:  subw $2, %di
    cmpw %es:0x1C, %di
    je 3f
    movw %di, %si
    subw $2, %cx
    movw %cx, %di
    movw session_keys(%di), %ax
    movw %ax, %es:(%si)
    jmp 1b
3:  movw %si, %es:0x1A
    ret

/* void kit_close_handles(): closes every handle the program has open,
   the standard handles included (one may be a redirected file), with the
   program's PSP current meanwhile. From DOS 3 on (kit_dos3 set) the PSP
   has the table's size at 32h and its address at 34h; before, the table
   is the 20 bytes at PSP:18h. Keeps every register but the flags.
   In assembly for size alone: in C++ it took 180 bytes more of the
   resident image, which then no longer fits in 30 KiB. */
    .globl kit_close_handles
kit_close_handles:
    pushal
    pushw %es
    movb $0x51, %ah
    int $0x21
    pushw %bx
    movb $0x50, %ah
    movw psp_segment, %bx
    int $0x21
    movw psp_segment, %es
    movw $0x18, %di
    movw $20, %cx
    cmpb $0, kit_dos3
    je 1f
    movw %es:0x32, %cx
    lesw %es:0x34, %di
    cmpw $255, %cx
    jbe 1f
    movw $255, %cx
1:  xorw %bx, %bx
    jcxz 4f
2:  cmpb $0xFF, %es:(%bx,%di)
    je 3f
    movb $0x3E, %ah
    int $0x21
3:  incw %bx
    loop 2b
4:  popw %bx
    movb $0x50, %ah
    int $0x21
    popw %es
    popal
    retl

    .section .rodata
session_vectors:
    .byte 0x1B, 0x23, 0x24
    .balign 2
session_handlers:
    .word kit_iret, kit_iret, kit_int24

    .data
    .globl kit_ext_error, kit_dos3, kit_keys_end
kit_ext_error: .byte 0
kit_dos3: .byte 0
    .balign 2
kit_keys_end: .word 0
session_break: .byte 0
session_verify: .byte 0
    .balign 2
session_psp: .word 0
session_dta: .long 0
session_saved: .long 0, 0, 0
session_key_bytes: .word 0
session_keys: .fill SESSION_KEYS, 2, 0
/* The parameter list of function 5D0Ah: AX BX CX DX SI DI DS ES as
   function 59h left them, then the reserved word, computer and process
   ID, 0. */
session_error: .word 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
