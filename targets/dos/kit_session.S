/* The session routines of the pop-up and the removal (kit_enter_session,
   kit_leave_session) and the closing of the program's handles at removal
   (kit_close_handles), called from kit.cpp on the pop-up stack. Tiny
   model, DS = ES = CS. */
    .code16
#include "machine/pc.h"

/* The keys of the BIOS type-ahead buffer a session puts aside (the
   standard buffer holds 15). */
    .equ SESSION_KEYS, 16

    .section .text.resident, "ax"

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
    movw $DOS_BREAK << 8 | 0x00, %ax
    int $0x21                   /* get break checking */
    movb %dl, session_break
    movw $DOS_BREAK << 8 | 0x01, %ax
    xorb %dl, %dl
    int $0x21                   /* set break checking: off */
    movb $DOS_GET_PSP, %ah
    int $0x21                   /* get the current PSP */
    movw %bx, session_psp
    movb $DOS_GET_DTA, %ah
    int $0x21                   /* get the DTA */
    movw %bx, session_dta
    movw %es, session_dta+2
    movb $DOS_GET_VERIFY, %ah
    int $0x21                   /* get the verify flag */
    movb %al, session_verify
    cmpb $0, kit_ext_error
    je 1f
    movb $DOS_EXTENDED_ERROR, %ah
    xorw %bx, %bx
    int $0x21                   /* get the extended error */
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
1:  movb $DOS_SET_PSP, %ah
    movw psp_segment, %bx
    int $0x21                   /* set the current PSP: the program's */
    pushw %ds
    movb $DOS_SET_DTA, %ah
    movw $PSP_DTA, %dx
    movw psp_segment, %ds
    int $0x21                   /* set the DTA: the program's */
    popw %ds
    popw %es
    popal
    retl

kit_leave_session:
    pushal
    pushw %es
    pushw %ds
    movb $DOS_SET_DTA, %ah
    ldsw session_dta, %dx
    int $0x21                   /* set the DTA: the interrupted program's */
    popw %ds
    movb $DOS_SET_PSP, %ah
    movw session_psp, %bx
    int $0x21                   /* set the current PSP: the interrupted program's */
    movb $DOS_SET_VERIFY, %ah
    movb session_verify, %al
    xorw %dx, %dx
    int $0x21                   /* set the verify flag */
    movw $DOS_BREAK << 8 | 0x01, %ax
    movb session_break, %dl
    int $0x21                   /* set break checking: as it was */
    cmpb $0, kit_ext_error
    je 1f
    movw $DOS_SERVER << 8 | 0x0A, %ax
    movw $session_error, %dx
    int $0x21                   /* set the extended error */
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
    pushw $BDA_SEG
    popw %es
    movw %es:BDA_KBD_BUFFER, %bx
    movw %es:BDA_KBD_BUFFER_END, %dx
    testw %bx, %bx
    jz 1f
    cmpw %bx, %dx
    ja 2f
1:  movw $BDA_KBD_START, %bx
    movw $BDA_KBD_END, %dx
2:  ret

/* keys_aside: the keys typed before the hotkey (from the head to
   kit_keys_end, unless the program has read them all: the tail comes
   first), oldest first, up to SESSION_KEYS of them, into session_keys;
   the buffer's head past them. The keys typed since stay for the pop-up.
   keys_back: puts them back in front of the head, newest first, while
   the buffer has room. */
keys_aside:
    call key_buffer
    movw %es:BDA_KBD_HEAD, %si
    xorw %di, %di
1:  cmpw %cs:kit_keys_end, %si
    je 3f
    cmpw %es:BDA_KBD_TAIL, %si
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
    movw %es:BDA_KBD_HEAD, %si
3:  movw %si, %es:BDA_KBD_HEAD
    movw %di, session_key_bytes
    ret

keys_back:
    call key_buffer
    movw %es:BDA_KBD_HEAD, %si
    movw session_key_bytes, %cx
1:  jcxz 3f
    movw %si, %di
    cmpw %bx, %di
    ja 2f
    movw %dx, %di
2:  subw $2, %di
    cmpw %es:BDA_KBD_TAIL, %di
    je 3f
    movw %di, %si
    subw $2, %cx
    movw %cx, %di
    movw session_keys(%di), %ax
    movw %ax, %es:(%si)
    jmp 1b
3:  movw %si, %es:BDA_KBD_HEAD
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
    movb $DOS_GET_PSP, %ah
    int $0x21                   /* get the current PSP */
    pushw %bx
    movb $DOS_SET_PSP, %ah
    movw psp_segment, %bx
    int $0x21                   /* set the current PSP: the program's */
    movw psp_segment, %es
    movw $PSP_HANDLES, %di
    movw $20, %cx
    cmpb $0, kit_dos3
    je 1f
    movw %es:PSP_HANDLE_COUNT, %cx
    lesw %es:PSP_HANDLE_TABLE, %di
    cmpw $255, %cx
    jbe 1f
    movw $255, %cx
1:  xorw %bx, %bx
    jcxz 4f
2:  cmpb $0xFF, %es:(%bx,%di)
    je 3f
    movb $DOS_CLOSE, %ah
    int $0x21                   /* close handle BX */
3:  incw %bx
    loop 2b
4:  popw %bx
    movb $DOS_SET_PSP, %ah
    int $0x21                   /* set the current PSP: as it was */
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
