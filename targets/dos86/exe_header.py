#!/usr/bin/env python3
"""Puts the EXE header of the 386 build's link script (targets/dos/com.ld) in
front of an 8086 program's flat image: DOS loads the image at PSP:0100h as it
loads a .COM file (CS = SS = FFF0h, relative to the image one paragraph above
the PSP), and gives the program at least the header's minimum beyond it, so
that a kernel that gives a .COM file little more than its size when loading
it high still gives what the start-up code checks for.

The minimum is the end of the start-up part, the heap it has at load and its
stack at load (the link map's __end and ___startup_stack, the heap of
rt/heap.h), and 128 bytes more, as com.ld's __startup_end + 80h. The 386
link also takes the resident block's end; this compiler sizes the resident
heap at run time, so tests/dos/cpu_check.py --build86 checks that the
minimum covers the block ORTOLANS.COM keeps.

Usage: exe_header.py PROGRAM.COM PROGRAM.map HEAP_H"""
import re
import sys

HEADER = 0x20


def main(com, map_path, heap_h):
    image = open(com, "rb").read()
    if image[:2] == b"MZ":
        raise SystemExit("exe_header.py: %s has a header already" % com)
    symbols = {}
    with open(map_path, errors="replace") as f:
        for line in f:
            fields = line.split()
            if len(fields) == 2 and fields[1] in ("__end", "___startup_stack") and ":" in fields[0]:
                symbols[fields[1]] = int(fields[0].split(":")[1], 16)
    if len(symbols) != 2:
        raise SystemExit("exe_header.py: no __end or ___startup_stack in %s" % map_path)
    with open(heap_h) as f:
        heap = int(re.search(r"STARTUP_HEAP_RESERVE = (\d+)", f.read()).group(1))
    image_end = 0x100 + len(image)
    end = max(image_end, symbols["__end"])
    need = ((end + 3) & ~3) + heap + symbols["___startup_stack"] + 0x80
    file_size = HEADER + len(image)
    words = [
        0x5A4D,
        file_size % 512,
        (file_size + 511) // 512,
        0,                                             # relocations
        HEADER // 16,
        (need - ((image_end + 15) & ~15) + 15) // 16,  # minimum paragraphs
        0xFFFF,
        0xFFF0,                                        # SS
        ((end + 1) & ~1) + 0x100,                      # SP
        0,
        0x100,                                         # IP
        0xFFF0,                                        # CS
        0x1C,
        0,
        0, 0,
    ]
    with open(com, "wb") as f:
        f.write(b"".join(w.to_bytes(2, "little") for w in words) + image)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
