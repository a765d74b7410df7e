/* Entry of a .COM program. DOS enters at CS:0100h with CS = DS = ES = SS =
   the PSP and the largest free block given to the program. Checks the
   processor (a 386 or later), checks that the image, the initial heap and
   the stack fit, moves the stack above them (crt_stack_top), clears the
   zero-initialised data and calls crt_main. */
    .code16
/* The compiler predefines i386 as a macro: .arch needs the name. */
#undef i386
    /* Up to the processor check's end only 8086 instructions: the
       assembler refuses any other. */
    .arch i8086
    .section .text.entry, "ax"
    .globl _start
_start:
    jmp cpu_check

    /* Needed only once: com.ld puts it with the start-up part. */
    .section .startup.text.crt0, "ax"
/* Below a 386: one line, exit code 1. */
old_cpu:
    popf
    movw $old_cpu_text, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21

/* FLAGS bits 12 to 15 cannot be cleared on an 8086 or 80186 and cannot
   be set on a 286 in real mode; a 386 keeps bits 12 to 14 as written.
   The caller's FLAGS come back as they were. */
cpu_check:
    pushf
    pushf
    popw %ax
    andw $0x0FFF, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je old_cpu
    movw $0x7000, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    testw $0x7000, %ax
    jz old_cpu
    popf

    .arch i386
start:
    cld
    /* Bytes needed from the PSP: static data, heap_reserve and the stack
       at load (__startup_stack, com.ld). A program that goes resident
       (it sets __resident_heap) with a start-up part (the heap starts
       below _end) has no heap at load: its heap overlays that part, so it
       allocates nothing before it fixes its reserve, and its stack
       follows the image. */
    movl $_end, %eax
    addl $3, %eax
    andl $0xFFFC, %eax
    cmpl $__heap_start, %eax
    je 1f
    movl $__resident_heap, %ecx
    jecxz 1f
    movw $0, heap_reserve
1:  movzwl heap_reserve, %ecx
    addl %ecx, %eax
    addl $__startup_stack, %eax
    andl $0xFFFFFFFE, %eax
    movl %eax, %edx
    addl $15, %edx
    shrl $4, %edx
    cmpl $0x0FFF, %edx
    ja no_memory
    /* Paragraphs the block really has: the top of memory (PSP:0002) less
       the PSP segment. */
    movw 2, %cx
    movw %cs, %bx
    subw %bx, %cx
    cmpw %dx, %cx
    jb no_memory

    movl %eax, %esp
    movw %ax, crt_stack_top
    movw $__bss_start, %di
    movw $__bss_end, %cx
    call clear
    movw $__startup_bss_start, %di
    movw $__startup_bss_end, %cx
    call clear
    /* The stack's bytes as STACK_PAINT (rt/startup.h), so that a resident
       program can tell how deep its start-up went. */
    movw %sp, %cx
    subw $__startup_stack, %cx
    movw %cx, %di
    negw %cx
    addw %sp, %cx
    shrw $1, %cx
    movw $0x5AA5, %ax
    rep stosw
    calll crt_main
    /* crt_main does not return. */
1:  hlt
    jmp 1b

clear:
    subw %di, %cx
    xorb %al, %al
    rep stosb
    ret

no_memory:
    movw $no_memory_text, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21

    .section .startup.rodata.crt0, "a"
no_memory_text:
    .ascii "Not enough memory\r\n$"
old_cpu_text:
    .ascii "This program needs a 386 or later processor\r\n$"

    .data
    .globl crt_stack_top
crt_stack_top:
    .word 0

/* Divide-error handler (vector 00h while the runtime owns it): reports the
   fault on standard error and ends the current program, as DOS does. */
    .section .text.resident, "ax"
    .globl crt_divide_error
crt_divide_error:
    sti
    pushw %cs
    popw %ds
    movw $divide_text, %dx
    movw $divide_text_end - divide_text, %cx
    movw $2, %bx
    movb $0x40, %ah
    int $0x21
    movw $0x4C03, %ax
    int $0x21

    .section .rodata
divide_text:
    .ascii "Divide error\r\n"
divide_text_end:
