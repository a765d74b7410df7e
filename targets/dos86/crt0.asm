; Entry of a .COM program built by Open Watcom for the 8086. DOS enters at
; CS:0100h with CS = DS = ES = SS = the PSP and the largest free block
; given to the program. Jumps to the start-up part behind the
; zero-initialised data, which checks that the image, the initial heap and
; the stack fit, moves the stack above them (crt_stack_top), clears the
; zero-initialised data and calls crt_main. Any 8086 will do: no
; processor check. Also the divide-error handler, the interrupt call of
; the machine layer (crt_intr) and the 32-bit multiply and divide the
; compiler calls (__U4M, __U4D). Tiny model: one group, DGROUP, for
; code and data.
        .8086

DGROUP  group _TEXT,CONST,CONST2,_DATA,XIB,XI,XIE,_BSS,c_common,_ENDBSS,STARTUP_TEXT,STARTUP_DATA,STARTUP_BSS,STARTUP_END

_TEXT   segment word public 'CODE'
_TEXT   ends
CONST   segment word public 'DATA'
CONST   ends
CONST2  segment word public 'DATA'
CONST2  ends
_DATA   segment word public 'DATA'
_DATA   ends
; The compiler's dynamic initialisers: far pointers to them, with a byte
; of priority in front of each, between XIB and XIE.
XIB     segment word public 'DATA'
_crt_init_start label byte
XIB     ends
XI      segment word public 'DATA'
XI      ends
XIE     segment word public 'DATA'
_crt_init_end label byte
XIE     ends
_BSS    segment word public 'BSS'
__bss_start label byte
_BSS    ends
; The compiler's zero-initialised globals that are not in _BSS.
c_common segment word public 'BSS'
c_common ends
_ENDBSS segment para public 'BSS'
__bss_end label byte
_ENDBSS ends
; What the program needs only until it goes resident: the start-up code
; here, the functions split_startup.py moves into STARTUP_TEXT, the data
; into STARTUP_DATA (apart, so that no data follows code there) and the
; zero-initialised data into STARTUP_BSS. The heap starts
; here and overlays them once the program is resident.
STARTUP_TEXT segment para public 'STARTUP'
___heap_start label byte
STARTUP_TEXT ends
STARTUP_DATA segment word public 'STARTUP'
STARTUP_DATA ends
STARTUP_BSS segment word public 'STARTUP'
__startup_bss_start label byte
STARTUP_BSS ends
STARTUP_END segment para public 'STARTUP'
__end   label byte
STARTUP_END ends

; The stack the program has at load (com86.cmake: STARTUP_STACK_BYTES of
; rt/startup.h for the resident program, 4096 bytes for the others), as an
; absolute symbol, as com.ld gives it to the 386 build.
        ifndef STARTUP_STACK
STARTUP_STACK equ 4096
        endif
        public  ___startup_stack
___startup_stack equ STARTUP_STACK

        public  _crt_stack_top, __end, ___heap_start, _crt_init_start, _crt_init_end
        extrn   crt_main_:near
        extrn   crt_bytes_needed_:near
        extrn   W?heap_reserve$NUS:word

_DATA   segment
_crt_stack_top dw 0
_DATA   ends

CONST   segment
no_memory_text db "Not enough memory", 13, 10, "$"
divide_text db "Divide error", 13, 10
divide_text_end label byte
CONST   ends

_TEXT   segment
        assume  cs:DGROUP, ds:DGROUP, es:DGROUP, ss:DGROUP
        org     100h
        public  _cstart_
_cstart_:
        jmp     crt_start
_TEXT   ends

STARTUP_TEXT segment
crt_start:
        cld
        ; A program that goes resident (com86.cmake: RESIDENT_HEAP) with
        ; a start-up part (the heap starts below __end) has no heap at
        ; load: its heap overlays that part, so it allocates nothing
        ; before it fixes its reserve, and its stack follows the image.
        ifdef RESIDENT_HEAP
        mov     ax, offset DGROUP:___heap_start
        cmp     ax, offset DGROUP:__end
        je      crt_heap_kept
        mov     W?heap_reserve$NUS, 0
crt_heap_kept:
        endif
        ; Bytes needed from the PSP (static data, heap_reserve, the
        ; stack at load), worked out on the stack DOS gave.
        call    crt_bytes_needed_
        test    ax, ax
        jz      no_memory
        mov     dx, ax
        add     dx, 15
        mov     cl, 4
        shr     dx, cl
        ; Paragraphs the block really has: the top of memory (PSP:0002)
        ; less the PSP segment.
        mov     cx, ds:[2]
        mov     bx, cs
        sub     cx, bx
        cmp     cx, dx
        jb      no_memory
        cli
        mov     sp, ax
        sti
        mov     _crt_stack_top, ax
        mov     di, offset DGROUP:__bss_start
        mov     cx, offset DGROUP:__bss_end
        sub     cx, di
        xor     al, al
        rep     stosb
        mov     di, offset DGROUP:__startup_bss_start
        mov     cx, offset DGROUP:__end
        sub     cx, di
        rep     stosb
        ; The stack's bytes as STACK_PAINT (rt/startup.h), so that a
        ; resident program can tell how deep its start-up went.
        mov     di, sp
        sub     di, STARTUP_STACK
        mov     cx, STARTUP_STACK / 2
        mov     ax, 5AA5h
        rep     stosw
        call    crt_main_
@@hang: hlt
        jmp     @@hang

no_memory:
        mov     dx, offset DGROUP:no_memory_text
        mov     ah, 09h
        int     21h
        mov     ax, 4C01h
        int     21h
STARTUP_TEXT ends

_TEXT   segment

; Divide-error handler (vector 00h while the runtime owns it): reports the
; fault on standard error and ends the current program, as DOS does.
        public  crt_divide_error_
crt_divide_error_:
        sti
        push    cs
        pop     ds
        mov     dx, offset DGROUP:divide_text
        mov     cx, offset DGROUP:divide_text_end - offset DGROUP:divide_text
        mov     bx, 2
        mov     ah, 40h
        int     21h
        mov     ax, 4C03h
        int     21h

; void crt_intr(uint8_t n, Regs* r): software interrupt n (AL) with the
; registers of the record at DX (ax bx cx dx si di bp ds es flags, 2 bytes
; each). The status flags come from the record; IF, DF and TF stay. After
; the interrupt every field receives what the handler left. The number is
; patched into the INT instruction. Keeps every register but AX.
        public  crt_intr_
crt_intr_:
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    bp
        push    es
        push    ds
        mov     byte ptr cs:intr_number, al
        mov     si, dx
        push    si
        pushf
        pop     ax
        and     ax, not 08D5h
        mov     dx, [si+18]
        and     dx, 08D5h
        or      ax, dx
        push    ax
        push    word ptr [si+14]
        push    word ptr [si+12]
        mov     ax, [si+0]
        mov     bx, [si+2]
        mov     cx, [si+4]
        mov     dx, [si+6]
        mov     di, [si+10]
        mov     es, [si+16]
        mov     si, [si+8]
        pop     bp
        pop     ds
        popf
        db      0CDh
intr_number db 0
        pushf
        push    bp
        push    ds
        push    si
        push    cs
        pop     ds
        mov     bp, sp
        mov     si, [bp+8]
        mov     [si+0], ax
        mov     [si+2], bx
        mov     [si+4], cx
        mov     [si+6], dx
        mov     [si+10], di
        mov     [si+16], es
        pop     word ptr [si+8]
        pop     word ptr [si+14]
        pop     word ptr [si+12]
        pop     word ptr [si+18]
        add     sp, 2
        pop     ds
        pop     es
        pop     bp
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        ret

; __U4M: DX:AX * CX:BX -> DX:AX (the low 32 bits). Keeps BX and CX.
        public  __U4M
        public  __I4M
__U4M:
__I4M:
        push    si
        push    di
        mov     si, ax          ; a low
        mov     di, dx          ; a high
        mul     bx              ; a low * b low
        push    ax
        push    dx
        mov     ax, di
        mul     bx              ; a high * b low
        mov     di, ax
        mov     ax, si
        mul     cx              ; a low * b high
        add     di, ax
        pop     dx
        add     dx, di
        pop     ax
        pop     di
        pop     si
        ret

; __U4D: DX:AX / CX:BX -> quotient DX:AX, remainder CX:BX, unsigned, by
; shift and subtract.
        public  __U4D
__U4D:
        push    si
        push    di
        push    bp
        xor     si, si          ; remainder high
        xor     di, di          ; remainder low
        mov     bp, 32
@@bit:  shl     ax, 1
        rcl     dx, 1
        rcl     di, 1
        rcl     si, 1
        jc      @@sub           ; past 32 bits: above any divisor
        cmp     si, cx
        jb      @@next
        ja      @@sub
        cmp     di, bx
        jb      @@next
@@sub:  sub     di, bx
        sbb     si, cx
        inc     ax
@@next: dec     bp
        jnz     @@bit
        mov     bx, di
        mov     cx, si
        pop     bp
        pop     di
        pop     si
        ret
_TEXT   ends
        end     _cstart_
