/* Only for com_split.sh: the same image, kept from the entries that run
   once the program is resident (section .text.resident: the kit's
   interrupt entries, the divide-error handler) instead of from _start.
   What --gc-sections removes here but keeps in com.ld is start-up only. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(crt_divide_error)

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.resident))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        *(SORT(.init_array.*))
        *(.init_array)
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    __heap_start = .;
    __startup_bss_start = .;
    __startup_bss_end = .;
    _end = .;

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
        *(.fini_array .fini_array.* .dtors .ctors)
    }
}
