; Interrupt entries of the resident kit for the 8086 build, and
; kit_call_on_stack and kit_stay_resident (the session routines are in
; kit_session.asm): the same steps as targets/dos/kit_entry.S, in 8086
; instructions. Tiny model: the kit's data
; is reachable as CS:offset from any interrupted context.
;
; An entry that runs C++ switches to the kit's stack (unless the
; interrupted code already runs on one of the program's stacks, SS = CS),
; saves the interrupted registers in the frame of entry_frame.inc, which
; kit.cpp reads as struct EntryFrame, sets DS = ES = CS, clears DF, calls
; C++ and restores all of it before IRET or a jump to the previous handler.
; Interrupts stay disabled on the kit's stack; only the pop-up, run through
; kit_call_on_stack, enables them. kit_numbers.inc, made by the build from
; the kit's headers (resident/kit_rules.h, kit_layout.h, machine/pc.h...),
; holds their numbers.
        .8086
        include kit_numbers.inc
        include entry_frame.inc

DGROUP  group _TEXT,CONST,_DATA

_TEXT   segment word public 'CODE'
_TEXT   ends
CONST   segment word public 'DATA'
CONST   ends
_DATA   segment word public 'DATA'
_DATA   ends

        extrn   _kit:byte
        extrn   _kit_keys_end:word
        extrn   _crt_stack_top:word
        extrn   kit_on_timer_:near
        extrn   kit_on_idle_:near
        extrn   kit_on_multiplex_:near

        public  _kit_hook_vectors, _kit_hook_entries, _kit_old
        public  _kit_bios_busy, _kit_entry_sp
        public  kit_int08_, kit_int09_, kit_int10_, kit_int13_, kit_int15_
        public  kit_int25_, kit_int26_, kit_int28_, kit_int2f_
        public  kit_iret_, kit_int24_
        public  kit_call_on_stack_, kit_stay_resident_

; The vectors the kit hooks, in one order: their numbers, the kit's
; entries and the previous handlers (kit_old, one far pointer each). The
; keyboard's place holds INT 09h or, where the BIOS calls the keyboard
; intercept, INT 15h (tsr_go_resident decides).
_DATA   segment
_kit_hook_vectors db 08h, 09h, 10h, 13h, 25h, 26h, 28h, TSR_MULTIPLEX_INT ; KIT_HOOKED_VECTORS
hook_vectors_end label byte
        even
_kit_hook_entries dw kit_int08_, kit_int09_, kit_int10_, kit_int13_
        dw kit_int25_, kit_int26_, kit_int28_, kit_int2f_
hook_entries_end label byte
_kit_old label dword
kit_old08   dd 0
kit_old_kbd dd 0
kit_old10   dd 0
kit_old13   dd 0
kit_old25   dd 0
kit_old26   dd 0
kit_old28   dd 0
kit_old2f   dd 0
kit_old_end label byte
kit_tmp_sp  dw 0
kit_tmp_ss  dw 0
kit_tmp_ax  dw 0
kit_tmp_ret dw 0
; Set by tsr_go_resident to the top of the background stack area.
_kit_entry_sp dw 0
_kit_bios_busy db 0
kit_answered db 0
_DATA   ends

        if (hook_vectors_end - _kit_hook_vectors) ne KIT_HOOK_COUNT
        .err <kit_hook_vectors: not KIT_HOOK_COUNT entries>
        endif
        if (hook_entries_end - _kit_hook_entries) ne 2 * KIT_HOOK_COUNT
        .err <kit_hook_entries: not KIT_HOOK_COUNT entries>
        endif
        if (kit_old_end - _kit_old) ne 4 * KIT_HOOK_COUNT
        .err <kit_old: not KIT_HOOK_COUNT entries>
        endif
        if (kit_old_kbd - _kit_old) ne 4 * KIT_HOOK_KEYBOARD
        .err <kit_old_kbd: not at KIT_HOOK_KEYBOARD>
        endif


_TEXT   segment
        assume  cs:DGROUP, ds:DGROUP, es:nothing, ss:nothing

; The entry frame as near subroutines, one copy for all entries. Each
; changes stacks, so it takes its return address off the stack it was
; called on first and jumps to it at the end. They run with interrupts
; disabled, as the kit_tmp_* words require.
kit_enter:
        pop     cs:kit_tmp_ret
        ENTRY_FRAME kit_tmp_ax, kit_tmp_ss, kit_tmp_sp, _kit_entry_sp
        jmp     cs:kit_tmp_ret

kit_leave:
        pop     cs:kit_tmp_ret
        LEAVE_FRAME kit_tmp_ss, kit_tmp_sp
        jmp     cs:kit_tmp_ret

; INT 08h: the old handler first (it acknowledges the tick), then the
; kit's scheduling.
kit_int08_:
        pushf
        call    cs:kit_old08
        call    kit_enter
        call    kit_on_timer_
        call    kit_leave
        iret

; INT 28h: DOS is idle; the old handler first, then the kit.
kit_int28_:
        pushf
        call    cs:kit_old28
        call    kit_enter
        call    kit_on_idle_
        call    kit_leave
        iret

; The hotkey watch. kit_key: AL a scan code, the shift state at 0040:0017
; still as before this key. CF set: the kit takes the key. The decision
; is kit_key's of resident/kit_rules.h, written here again for the
; keyboard interrupt, which runs it on the interrupted program's stack
; without a C++ frame. While the
; pop-up runs (KIT_ACTIVE) it takes Ctrl+C, Ctrl+2 and Ctrl+Break, make
; and break codes: a BIOS may act on Break's break code (E0 C6), clearing
; the type-ahead and leaving 0000h there for DOS to read as ^C. Otherwise,
; while enabled and serving its hotkey, the hotkey's make code with
; exactly its shift keys (the lock toggles ignored), and sets the pop-up
; pending; kit_keys_end notes where the keys typed before it end in the
; BIOS type-ahead buffer (its tail). A key taken clears the BIOS's "last
; byte was E0" bit (0040:0096 bit 1), which the prefix of a gray key
; taken has set. Keeps every register but the flags.
kit_key:
        push    ax
        push    ds
        cmp     byte ptr cs:_kit+KIT_RESIDENT, 0
        je      key_pass
        cmp     byte ptr cs:_kit+KIT_REMOVED, 0
        jne     key_pass
        push    bx
        mov     bx, BDA_SEG
        mov     ds, bx
        pop     bx
        mov     ah, ds:[BDA_SHIFT]
        cmp     byte ptr cs:_kit+KIT_ACTIVE, 0
        je      key_idle
        test    ah, KIT_SHIFT_CTRL
        jz      key_pass
        and     al, 0FFh xor KIT_KEY_RELEASE
        cmp     al, KIT_SCAN_C
        je      key_take
        cmp     al, KIT_SCAN_2
        je      key_take
        cmp     al, KIT_SCAN_BREAK
        je      key_take
        jmp     key_pass
key_idle:
        test    al, KIT_KEY_RELEASE
        jnz     key_pass
        cmp     byte ptr cs:_kit+KIT_ENABLED, 0
        je      key_pass
        if TSR_POPUP gt 0FFh
        .err <TSR_POPUP: tested in the low byte of the flags>
        endif
        test    byte ptr cs:_kit+KIT_FLAGS, TSR_POPUP
        jz      key_pass
        cmp     al, byte ptr cs:_kit+KIT_SCAN
        jne     key_pass
        and     ah, KIT_SHIFT_KEYS
        cmp     ah, byte ptr cs:_kit+KIT_SHIFT
        jne     key_pass
        mov     byte ptr cs:_kit+KIT_PENDING, 1
        mov     byte ptr cs:_kit+KIT_BUSY_ATTEMPTS, 0
        push    word ptr ds:[BDA_KBD_TAIL]
        pop     cs:_kit_keys_end
key_take:
        and     byte ptr ds:[BDA_KBD_STATUS], 0FDh
        stc
        jmp     key_done
key_pass:
        clc
key_done:
        pop     ds
        pop     ax
        ret

; INT 15h AH=4Fh, where the BIOS's INT 09h calls it (tsr_go_resident puts
; this entry in INT 09h's place): the BIOS has read the scan code into
; AL; a key the kit takes goes back with CF clear, and the BIOS drops it
; and ends the interrupt itself. Everything else, a key the kit does not
; take included, goes on with the flags it came with (AH=4Fh comes with
; CF set, and a later intercept may keep the key only then).
kit_int15_:
        pushf
        cmp     ah, 4Fh
        jne     int15_on
        call    kit_key
        jnc     int15_on
        popf
        push    bp
        mov     bp, sp
        and     byte ptr [bp+6], 0FEh
        pop     bp
        iret
int15_on:
        popf
        jmp     cs:kit_old_kbd

; INT 09h, where the BIOS has no keyboard intercept: the kit reads the
; scan code from port 60h before the BIOS. A key taken is acknowledged
; here (PC and XT keyboards through port 61h as well) and never reaches
; the old handler.
kit_int09_:
        push    ax
        in      al, 60h
        call    kit_key
        jnc     int09_on
        push    ds
        mov     ax, 0F000h
        mov     ds, ax
        mov     ah, ds:[0FFFEh]
        pop     ds
        cmp     ah, 0FFh
        je      int09_xt
        cmp     ah, 0FEh
        je      int09_xt
        cmp     ah, 0FBh
        jne     int09_eoi
int09_xt:
        in      al, 61h
        mov     ah, al
        or      al, 80h
        out     61h, al
        mov     al, ah
        out     61h, al
int09_eoi:
        mov     al, 20h
        out     20h, al
        pop     ax
        iret
int09_on:
        pop     ax
        jmp     cs:kit_old_kbd

; INT 2Fh: the kit's multiplex calls (AX = 5453h) go to kit_on_multiplex
; with the frame (in AX); it answers in the frame's registers (1) or
; passes the call on (0). Everything else goes straight on. A call passed
; on reaches the previous handler with the caller's flags.
kit_int2f_:
        pushf
        cmp     ax, TSR_MULTIPLEX_AX
        jne     int2f_on
        call    kit_enter
        mov     ax, sp
        call    kit_on_multiplex_
        mov     kit_answered, al
        call    kit_leave
        cmp     cs:kit_answered, 0
        je      int2f_on
        popf
        iret
int2f_on:
        popf
        jmp     cs:kit_old2f

; INT 10h and INT 13h: count the BIOS calls in progress. The caller gets
; the status flags the BIOS returned and keeps its own IF, DF and TF.
busy_entry macro name, old
name:
        inc     cs:_kit_bios_busy
        pushf
        call    cs:old
        push    bp
        push    ax
        pushf
        pop     ax
        mov     bp, sp
        and     ax, FLAGS_STATUS
        and     word ptr [bp+8], not FLAGS_STATUS
        or      [bp+8], ax
        dec     cs:_kit_bios_busy
        pop     ax
        pop     bp
        iret
        endm

        busy_entry kit_int10_, kit_old10
        busy_entry kit_int13_, kit_old13

; INT 25h and INT 26h (absolute disk read and write): counted as the BIOS
; calls are. Both return with RETF and the flags word of the INT left on
; the stack, which the caller removes: the one pushed for the old handler
; takes the flags the old handler returned (CF: an error, AX its code),
; which then reach the caller, and is dropped; the caller's own stays for
; the caller.
disk_entry macro name, old
name:
        inc     cs:_kit_bios_busy
        pushf
        call    cs:old
        pushf
        dec     cs:_kit_bios_busy
        push    bp
        mov     bp, sp
        push    ax
        mov     ax, [bp+2]
        mov     [bp+4], ax
        pop     ax
        pop     bp
        popf
        popf
        retf
        endm

        disk_entry kit_int25_, kit_old25
        disk_entry kit_int26_, kit_old26

; INT 1Bh and INT 23h while the pop-up runs, and INT 2Fh where DOS has no
; multiplex handler: return at once.
kit_iret_:
        iret

; INT 24h while the pop-up runs: an action the call allows (AH bits 3,
; 5 and 4 from DOS 3 on), never Abort: fail, else ignore, else retry.
; Before DOS 3 no bit is set: ignore.
kit_int24_:
        mov     al, 3
        test    ah, 08h
        jnz     int24_done
        mov     al, 0
        test    ah, 20h
        jnz     int24_done
        test    ah, 10h
        jz      int24_done
        inc     al
int24_done:
        iret

; void kit_stay_resident(uint16_t paragraphs, uint16_t from, uint16_t words)
; (AX, DX, BX): fills words words from DS:from with the stack area's paint
; (5AA5h, STACK_PAINT in rt/startup.h), then ends the program resident
; (INT 21h AX=3100h, DX = paragraphs); does not return. It runs from here
; and on a stack in the PSP's command tail, which nothing reads any more:
; the start-up part, its stack and this call's caller may lie in the area
; painted. crt_stack_top becomes 0: the stack at load is left for good,
; and the heap takes no room from it any more. Called with interrupts
; disabled.
kit_stay_resident_:
        mov     di, dx
        mov     cx, bx
        mov     sp, 100h
        mov     dx, ax
        push    cs
        pop     es
        mov     ax, 5AA5h
        rep     stosw
        mov     _crt_stack_top, cx      ; CX = 0
        mov     ax, DOS_KEEP shl 8
        int     21h
stay_hang:
        hlt
        jmp     stay_hang

; void kit_call_on_stack(uint16_t sp, void (*fn)(), uint16_t interrupts)
; (AX, DX, BX): runs fn on the program's stack at SS:sp, with interrupts
; enabled when asked; nested kit entries meanwhile use the kit's stack
; below the caller's frame. Keeps every register but AX.
kit_call_on_stack_:
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    es
        push    bp
        mov     bp, sp
        push    _kit_entry_sp
        mov     _kit_entry_sp, sp
        cli
        mov     sp, ax
        push    bp
        test    bx, bx
        jz      call_now
        sti
call_now:
        call    dx
        cli
        pop     bp
        mov     sp, bp
        sub     sp, 2
        pop     _kit_entry_sp
        pop     bp
        pop     es
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        ret

_TEXT   ends
        end
