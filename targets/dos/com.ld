/* Tiny-model .COM image: code, data and stack share one segment, and DOS
   loads the image at offset 100h behind the PSP.

   Resident part first: code, constants, data and the zero-initialised
   data (zeros in the file when start-up sections follow). Then the
   start-up part: sections the program needs only until it goes resident,
   renamed .startup.* by com_split.sh. The heap starts at __heap_start, the
   first byte of the start-up part, and overlays it once the program is
   resident. A program without start-up sections ends at its .bss, as
   before, and its heap starts there. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The file is an EXE header (32 bytes) and the image: DOS loads the image
   at PSP:0100h as it loads a .COM file, and gives the program at least the
   header's minimum beyond it. A kernel that gives a .COM file little more
   than its size when loading it high (Enhanced DR-DOS: the image and 1 KB)
   then still gives what the start-up code checks for, and what a program
   of the kit keeps resident. CS and SS are FFF0h, relative to the image
   one paragraph above the PSP: the PSP's segment, as for a .COM file. */
HEADER = 0x20;
LOAD = 0x100 - HEADER;

SECTIONS
{
    .header 0 : {
        SHORT(0x5A4D)
        SHORT(__file_size % 512)
        SHORT((__file_size + 511) / 512)
        SHORT(0)
        SHORT(HEADER / 16)
        SHORT(__min_paragraphs)
        SHORT(0xFFFF)
        SHORT(0xFFF0)
        SHORT(__initial_sp)
        SHORT(0)
        SHORT(0x100)
        SHORT(0xFFF0)
        SHORT(0x1C)
        SHORT(0)
        LONG(0)
    }
    . = 0x100;
    .text : AT(ADDR(.text) - LOAD) {
        KEEP(*(.text.entry))
        KEEP(*(.text.resident))
        *(.text .text.*)
    }
    .rodata : AT(ADDR(.rodata) - LOAD) { *(.rodata .rodata.*) }
    .init_array : AT(ADDR(.init_array) - LOAD) {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : AT(ADDR(.data) - LOAD) { *(.data .data.*) }
    /* Cleared by the start-up code. */
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    __heap_start = .;
    .startup __heap_start : AT(__heap_start - LOAD) {
        *(.startup.text .startup.text.*)
        *(.startup.rodata .startup.rodata.*)
        *(.startup.data .startup.data.*)
    }
    .startup.bss (NOLOAD) : ALIGN(4) {
        __startup_bss_start = .;
        *(.startup.bss .startup.bss.*)
        . = ALIGN(4);
        __startup_bss_end = .;
    }
    _end = .;

    /* The file's end, and the memory past the image the program needs from
       the start (the EXE header's minimum): what crt0.S checks for
       (__startup_end, and 128 bytes more: heap_reserve starts at 128 in a
       program that names no __startup_heap), or the resident block a
       resident program keeps (__resident_end), whichever ends later. The
       sizes are read through __startup_end alone: named here, inside
       SECTIONS, they would be PROVIDE's defaults. */
    __image_end = SIZEOF(.startup) > 0 ? __heap_start + SIZEOF(.startup) : ADDR(.data) + SIZEOF(.data);
    __file_size = __image_end - LOAD;
    __need = MAX(__startup_end + 0x80, __resident_end);
    __min_paragraphs = (__need - ALIGN(__image_end, 16) + 15) / 16;
    __initial_sp = ALIGN(__image_end, 2) + 0x100;

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
        *(.fini_array .fini_array.* .dtors .ctors)
    }
}

ASSERT(_end <= 0xD000, "image too large for the tiny model with its heap and stacks")
ASSERT(__heap_start % 4 == 0, "the heap must start 4-aligned")
/* A program that goes resident (its main defines the __resident_* sizes)
   keeps a block of heap_base + heap reserve + stack area, to the
   paragraph. Its start-up part and the stack crt0.S puts above it
   (__startup_stack) may reach past that block: the kit keeps them until
   DOS has ended the program resident. Such a program has no heap at load
   (crt0.S): its heap overlays the start-up part. */
PROVIDE(__resident_heap = 0);
PROVIDE(__resident_stacks = 0);
/* The stack crt0.S gives the program at load; a resident program sets its
   own (its main defines the symbol). */
PROVIDE(__startup_stack = 4096);
/* The figures, in the link map for bench/dos-size. */
__resident_heap_bytes = __resident_heap;
__resident_stack_bytes = __resident_stacks;
__startup_stack_bytes = __startup_stack;
__resident_end = (__heap_start + __resident_heap + __resident_stacks + 16) & ~15;
__startup_end = ((_end + 3) & ~3) + __startup_stack;
