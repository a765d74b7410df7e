/* INT 70h entry of ISRHOLD: the first periodic interrupt of the real-time
   clock is held in service (interrupts enabled, no end of interrupt yet)
   until a key is in the BIOS's buffer, Alt has been pressed and released
   (with isr_until_alt set) or isr_limit ticks have passed; every later
   one is only acknowledged. With isr_release not FFFFh, the hold first
   asks the kit-based resident copy of that number to remove itself
   (INT 2Fh AX=5453h BX=12h, answered without DOS) and sets isr_moved when
   INT 08h no longer points where it did by the end of the hold. */
    .code16
    .data
    .globl isr_old70, isr_state, isr_limit, isr_held, isr_until_alt
    .balign 4
isr_old70: .long 0
isr_state: .word 0          /* 0 armed, 1 holding, 2 done */
isr_limit: .word 182
isr_held:  .word 0          /* ticks held */
isr_until_alt: .word 0      /* 1: until Alt is released, 2: Alt seen down */
    .globl isr_release, isr_moved
isr_release: .word 0xFFFF
isr_moved: .word 0
isr_timer: .long 0
    .text
    .globl isr_int70
isr_int70:
    pushw %ax
    pushw %bx
    pushw %ds
    movb $0x0C, %al         /* register C: read to acknowledge the clock */
    outb %al, $0x70
    inb $0x71, %al
    cmpw $0, %cs:isr_state
    jne 8f
    movw $1, %cs:isr_state
    movb $0x0B, %al         /* register B: periodic interrupt off */
    outb %al, $0x70
    inb $0x71, %al
    andb $0xBF, %al
    movb %al, %ah
    movb $0x0B, %al
    outb %al, $0x70
    movb %ah, %al
    outb %al, $0x71
    cmpw $0xFFFF, %cs:isr_release
    je 5f
    pushw %cx
    movw %cs:isr_release, %cx
    movw $0x5453, %ax
    movw $0x12, %bx
    int $0x2F
    popw %cx
5:  xorw %ax, %ax
    movw %ax, %ds
    movw 0x20, %ax
    movw %ax, %cs:isr_timer
    movw 0x22, %ax
    movw %ax, %cs:isr_timer+2
    pushw $0x40
    popw %ds
    movw 0x6C, %bx
    sti
1:  movw 0x1A, %ax
    cmpw 0x1C, %ax
    jne 2f
    cmpw $0, %cs:isr_until_alt
    je 3f
    testb $0x08, 0x17
    jz 4f
    movw $2, %cs:isr_until_alt
    jmp 3f
4:  cmpw $2, %cs:isr_until_alt
    je 2f
3:  movw 0x6C, %ax
    subw %bx, %ax
    cmpw %cs:isr_limit, %ax
    jb 1b
2:  cli
    movw 0x6C, %ax
    subw %bx, %ax
    movw %ax, %cs:isr_held
    xorw %ax, %ax
    movw %ax, %ds
    movw 0x20, %ax
    cmpw %ax, %cs:isr_timer
    jne 6f
    movw 0x22, %ax
    cmpw %ax, %cs:isr_timer+2
    je 7f
6:  movw $1, %cs:isr_moved
7:  movw $2, %cs:isr_state
8:  movb $0x20, %al
    outb %al, $0xA0
    outb %al, $0x20
    popw %ds
    popw %bx
    popw %ax
    iret
