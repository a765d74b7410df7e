; The session routines of the pop-up and the removal (kit_enter_session,
; kit_leave_session) and the closing of the program's handles at removal
; (kit_close_handles) for the 8086 build, called from kit.cpp on the
; pop-up stack: the steps of targets/dos/kit_session.S in 8086
; instructions. Tiny model, DS = ES = CS. kit_numbers.inc, made by the
; build from the kit's headers, holds their numbers.

        include kit_numbers.inc

; The keys of the BIOS type-ahead buffer a session puts aside (the
; standard buffer holds 15).
SESSION_KEYS equ 16

DGROUP  group _TEXT,CONST,_DATA

_TEXT   segment word public 'CODE'
_TEXT   ends
CONST   segment word public 'DATA'
CONST   ends
_DATA   segment word public 'DATA'
_DATA   ends

        extrn   W?psp_segment$NUS:word
        extrn   kit_iret_:near
        extrn   kit_int24_:near

        public  _kit_ext_error, _kit_dos3, _kit_keys_end
        public  kit_enter_session_, kit_leave_session_, kit_close_handles_

; Whether DOS keeps extended error information (3.10 on) and PSP handle
; tables (3 on); where the keys typed before the hotkey end in the
; type-ahead buffer (kit_key, kit_entry.asm, sets it).
_DATA   segment
_kit_ext_error db 0
_kit_dos3 db 0
        even
_kit_keys_end dw 0
session_break db 0
session_verify db 0
        even
session_psp dw 0
session_dta dd 0
session_saved dd 0, 0, 0
session_key_bytes dw 0
session_keys dw SESSION_KEYS dup (0)
; The parameter list of function 5D0Ah: AX BX CX DX SI DI DS ES as
; function 59h left them, then the reserved word, computer and process
; ID, 0.
session_error dw 11 dup (0)
_DATA   ends

CONST   segment
session_vectors db 1Bh, 23h, 24h
        even
session_handlers dw kit_iret_, kit_iret_, kit_int24_
CONST   ends

_TEXT   segment
        assume  cs:DGROUP, ds:DGROUP, es:nothing, ss:nothing

; void kit_enter_session(): around the pop-up and the removal, the
; interrupted program's DOS state is put aside and the program's own made
; current. First, before any DOS call, with interrupts off: vectors 1Bh,
; 23h and 24h are saved and pointed at the kit's handlers in the vector
; table (Ctrl+Break and Ctrl+C return at once, critical errors get
; kit_int24), and the keys typed for the interrupted program that still
; wait in the BIOS type-ahead buffer are put aside (keys_aside), so that
; no DOS call of the session sees a Ctrl+C among them nor the pop-up
; reads them. Then break checking is saved and turned off, and the
; current PSP, the DTA, the verify flag and DOS's extended error
; information (from DOS 3.10, kit_ext_error set: the registers function
; 59h leaves, the parameter list of function 5D0Ah) are saved; the
; program's PSP and its DTA at PSP:0080h are made current.
; void kit_leave_session(): puts it all back: the DTA, the PSP, the
; verify flag, break checking and the extended error (the last DOS call,
; so that no other call overwrites it), then with interrupts off the
; three vectors and the keys put aside, ahead of any typed since.
; Both keep every register but the flags; DS = ES = CS on entry; the
; interrupt flag comes back as it was.
push_all macro
        push    ax
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    bp
        push    es
        endm
pop_all macro
        pop     es
        pop     bp
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        endm

kit_enter_session_:
        push_all
        pushf
        cli
        xor     ax, ax
        mov     es, ax
        xor     si, si
enter_vector:
        mov     bl, session_vectors[si]
        xor     bh, bh
        shl     bx, 1
        shl     bx, 1
        mov     di, si
        shl     di, 1
        shl     di, 1
        mov     ax, es:[bx]
        mov     word ptr session_saved[di], ax
        mov     ax, es:[bx+2]
        mov     word ptr session_saved[di+2], ax
        shr     di, 1
        mov     ax, session_handlers[di]
        mov     es:[bx], ax
        mov     es:[bx+2], cs
        inc     si
        cmp     si, 3
        jb      enter_vector
        call    keys_aside
        popf
        mov     ax, 3300h
        int     21h
        mov     session_break, dl
        mov     ax, 3301h
        xor     dl, dl
        int     21h
        mov     ah, 51h
        int     21h
        mov     session_psp, bx
        mov     ah, 2Fh
        int     21h
        mov     word ptr session_dta, bx
        mov     word ptr session_dta+2, es
        mov     ah, 54h
        int     21h
        mov     session_verify, al
        cmp     _kit_ext_error, 0
        je      enter_current
        mov     ah, 59h
        xor     bx, bx
        push    ds
        int     21h
        ; AX BX CX DX SI DI DS ES into session_error.
        push    ds
        push    cs
        pop     ds
        mov     session_error+0, ax
        mov     session_error+2, bx
        mov     session_error+4, cx
        mov     session_error+6, dx
        mov     session_error+8, si
        mov     session_error+10, di
        pop     session_error+12
        mov     session_error+14, es
        pop     ds
enter_current:
        mov     ah, 50h
        mov     bx, W?psp_segment$NUS
        int     21h
        push    ds
        mov     ah, 1Ah
        mov     dx, 80h
        mov     ds, W?psp_segment$NUS
        int     21h
        pop     ds
        pop_all
        ret

kit_leave_session_:
        push_all
        push    ds
        mov     ah, 1Ah
        lds     dx, session_dta
        int     21h
        pop     ds
        mov     ah, 50h
        mov     bx, session_psp
        int     21h
        mov     ah, 2Eh
        mov     al, session_verify
        xor     dx, dx
        int     21h
        mov     ax, 3301h
        mov     dl, session_break
        int     21h
        cmp     _kit_ext_error, 0
        je      leave_vectors
        mov     ax, 5D0Ah
        mov     dx, offset DGROUP:session_error
        int     21h
leave_vectors:
        pushf
        cli
        xor     ax, ax
        mov     es, ax
        xor     si, si
leave_vector:
        mov     bl, session_vectors[si]
        xor     bh, bh
        shl     bx, 1
        shl     bx, 1
        mov     di, si
        shl     di, 1
        shl     di, 1
        mov     ax, word ptr session_saved[di]
        mov     es:[bx], ax
        mov     ax, word ptr session_saved[di+2]
        mov     es:[bx+2], ax
        inc     si
        cmp     si, 3
        jb      leave_vector
        call    keys_back
        popf
        pop_all
        ret

; The BIOS type-ahead buffer (0040:001A head, 001C tail, the buffer from
; 0040:0080 to 0040:0082, or 001E to 003E where those are not set), for
; keys_aside and keys_back: ES = 40h, BX = start, DX = end. Interrupts
; off.
key_buffer:
        mov     ax, 40h
        mov     es, ax
        mov     bx, es:[80h]
        mov     dx, es:[82h]
        test    bx, bx
        jz      key_buffer_standard
        cmp     dx, bx
        ja      key_buffer_done
key_buffer_standard:
        mov     bx, 1Eh
        mov     dx, 3Eh
key_buffer_done:
        ret

; keys_aside: the keys typed before the hotkey (from the head to
; kit_keys_end, unless the program has read them all: the tail comes
; first), oldest first, up to SESSION_KEYS of them, into session_keys;
; the buffer's head past them. The keys typed since stay for the pop-up.
; keys_back: puts them back in front of the head, newest first, while
; the buffer has room.
keys_aside:
        call    key_buffer
        mov     si, es:[1Ah]
        xor     di, di
aside_next:
        cmp     si, cs:_kit_keys_end
        je      aside_done
        cmp     si, es:[1Ch]
        je      aside_none
        cmp     di, 2 * SESSION_KEYS
        jae     aside_done
        mov     ax, es:[si]
        mov     session_keys[di], ax
        add     di, 2
        add     si, 2
        cmp     si, dx
        jb      aside_next
        mov     si, bx
        jmp     aside_next
aside_none:
        xor     di, di
        mov     si, es:[1Ah]
aside_done:
        mov     es:[1Ah], si
        mov     session_key_bytes, di
        ret

keys_back:
        call    key_buffer
        mov     si, es:[1Ah]
        mov     cx, session_key_bytes
back_next:
        jcxz    back_done
        mov     di, si
        cmp     di, bx
        ja      back_before
        mov     di, dx
back_before:
        sub     di, 2
        cmp     di, es:[1Ch]
        je      back_done
        mov     si, di
        sub     cx, 2
        mov     di, cx
        mov     ax, session_keys[di]
        mov     es:[si], ax
        jmp     back_next
back_done:
        mov     es:[1Ah], si
        ret

; void kit_close_handles(): closes every handle the program has open,
; the standard handles included (one may be a redirected file), with the
; program's PSP current meanwhile. From DOS 3 on (kit_dos3 set) the PSP
; has the table's size at 32h and its address at 34h; before, the table
; is the 20 bytes at PSP:18h. Keeps every register but the flags.
kit_close_handles_:
        push_all
        mov     ah, 51h
        int     21h
        push    bx
        mov     ah, 50h
        mov     bx, W?psp_segment$NUS
        int     21h
        mov     es, W?psp_segment$NUS
        mov     di, 18h
        mov     cx, 20
        cmp     _kit_dos3, 0
        je      close_table
        mov     cx, es:[32h]
        les     di, es:[34h]
        cmp     cx, 255
        jbe     close_table
        mov     cx, 255
close_table:
        xor     bx, bx
        jcxz    close_done
close_next:
        cmp     byte ptr es:[bx+di], 0FFh
        je      close_skip
        mov     ah, 3Eh
        int     21h
close_skip:
        inc     bx
        loop    close_next
close_done:
        pop     bx
        mov     ah, 50h
        int     21h
        pop_all
        ret
_TEXT   ends
        end
