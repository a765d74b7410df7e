/* INT 70h entry of ISRHOLD: the first periodic interrupt of the real-time
   clock is held in service (interrupts enabled, no end of interrupt yet)
   until a key is in the BIOS's buffer or isr_limit ticks have passed;
   every later one is only acknowledged. */
    .code16
    .data
    .globl isr_old70, isr_state, isr_limit, isr_held
    .balign 4
isr_old70: .long 0
isr_state: .word 0          /* 0 armed, 1 holding, 2 done */
isr_limit: .word 182
isr_held:  .word 0          /* ticks held */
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
    pushw $0x40
    popw %ds
    movw 0x6C, %bx
    sti
1:  movw 0x1A, %ax
    cmpw 0x1C, %ax
    jne 2f
    movw 0x6C, %ax
    subw %bx, %ax
    cmpw %cs:isr_limit, %ax
    jb 1b
2:  cli
    movw 0x6C, %ax
    subw %bx, %ax
    movw %ax, %cs:isr_held
    movw $2, %cs:isr_state
8:  movb $0x20, %al
    outb %al, $0xA0
    outb %al, $0x20
    popw %ds
    popw %bx
    popw %ax
    iret
