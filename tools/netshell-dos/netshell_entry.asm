; Interrupt entries of the network shell emulator for the 8086 build: the
; steps of netshell_entry.S in 8086 instructions. Tiny model: the
; emulator's data is reachable as CS:offset from any interrupted context.
;
; Each entry switches to the emulator's stack unless the interrupted code
; already runs on it (SS = CS: a DOS call the emulator itself made), saves
; the interrupted registers in the frame of entry_frame.inc (struct
; NsFrame), sets DS = ES = CS, clears DF and calls C++ with a pointer to
; the frame (in AX). The C++ result decides: 1 returns to the caller with
; the frame's registers (IRET), 0 chains to the previous handler with
; them. Interrupts stay disabled. While C++ runs, an entry that must switch
; stacks takes a second one, as netshell_entry.S explains.
        .8086
        include entry_frame.inc

DGROUP  group _TEXT,_DATA,_BSS

_TEXT   segment word public 'CODE'
_TEXT   ends
_DATA   segment word public 'DATA'
_DATA   ends
_BSS    segment word public 'BSS'
_BSS    ends

        extrn   ns_on_int21_:near
        extrn   ns_on_int17_:near
        public  _ns_old21, _ns_old17, ns_int21_, ns_int17_

_BSS    segment
        even
ns_stack db 1536 dup (?)
ns_stack_top label byte
ns_nested db 512 dup (?)
ns_nested_top label byte
_BSS    ends

_DATA   segment
        even
_ns_old21   dd 0
_ns_old17   dd 0
ns_tmp_sp   dw 0
ns_tmp_ss   dw 0
ns_tmp_ax   dw 0
ns_entry_sp dw offset DGROUP:ns_stack_top
ns_decision db 0
_DATA   ends

_TEXT   segment
        assume  cs:DGROUP, ds:DGROUP

ns_hook macro name, handler, old
        local   served
name:
        ENTRY_FRAME ns_tmp_ax, ns_tmp_ss, ns_tmp_sp, ns_entry_sp
        mov     ax, sp
        push    ns_entry_sp
        mov     ns_entry_sp, offset DGROUP:ns_nested_top
        call    handler
        pop     ns_entry_sp
        mov     ns_decision, al
        LEAVE_FRAME ns_tmp_ss, ns_tmp_sp
        test    cs:ns_decision, 1
        jnz     served
        jmp     cs:old
served:
        iret
        endm

        ns_hook ns_int21_, ns_on_int21_, _ns_old21
        ns_hook ns_int17_, ns_on_int17_, _ns_old17
_TEXT   ends
        end
